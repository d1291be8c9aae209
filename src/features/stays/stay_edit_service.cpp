/*
 * Gathers what a stay edit needs from the local store and later writes the chosen edit back. load
 * collects room types, free rooms, the next guest, the fee settings and the folio figures, and
 * settles them into the inputs from which the preview is computed. apply takes those inputs with
 * the user's state and the preview, builds the list of writes for the mode, and runs them together
 * at the end. It returns nothing on success and a text for the user otherwise. The smaller setters
 * and readers serve the same fee settings and change log.
 */
#include "features/stays/stay_edit_service.h"

#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/service_values.h"
#include "features/reports/hotel_reports_service.h"
#include "features/stays/hotel_system_service.h"
#include "offline/offline_client.h"
#include "offline/sync_center_service.h"
#include "platform/backend/backend_error.h"

#include <QJsonArray>
#include <QSet>

namespace {

LocalQuery from(const QString &table) {
  return OfflineClient::instance().from(table);
}

// The first ten characters of an ISO date or timestamp are its day, so the queries below compare
// days even if the column also carries a time.
QString day(const Row &stay, const char *column) {
  return sv::text(stay.value(QLatin1String(column))).left(10);
}

// A missing, null or empty room_id all count as no room.
std::optional<QString> roomOf(const Row &stay) {
  const QJsonValue v = stay.value("room_id");
  if (!v.isString() || v.toString().isEmpty()) return std::nullopt;
  return v.toString();
}

// Only stays in these statuses occupy a room in the conflict and free-room searches; a cancelled
// or departed stay blocks no dates.
const QJsonArray kHoldingStatuses{QStringLiteral("confirmed"), QStringLiteral("in_house")};

// Joins message, code and details because runErrorFor looks for its marks anywhere in the text.
// The pointer has to be rethrown to learn the type it holds; an unknown type gives an empty text,
// which ends in the general message.
QString errorTextOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const BackendError &e) {
    return e.message + QLatin1Char(' ') + e.code + QLatin1Char(' ') + e.details;
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return {};
  }
}

// The stay's state the edit was made from: its status and room, and the column it changes
// from a value read (the departure of an extension), when given.
Row madeFrom(const Row &stay, const char *changed = nullptr) {
  Row state = HotelSystemService::stateOf(stay);
  // A change of dates passes check_out here, since its new departure was counted from the one that
  // was read.
  if (changed) state.insert(QLatin1String(changed), stay.value(QLatin1String(changed)));
  return state;
}

Row valuesOf(std::initializer_list<std::pair<const char *, QJsonValue>> pairs) {
  Row r;
  for (const auto &[k, v] : pairs)
    r.insert(QLatin1String(k), v);
  return r;
}

QString refundReason(const QString &reason) {
  const QString head = QStringLiteral("استرداد إلغاء الحجز");
  return reason.isEmpty() ? head : head + QStringLiteral(" — ") + reason;
}

Row datesRow(const QJsonValue &checkIn, const QString &checkOut) {
  return valuesOf({{"check_in", checkIn}, {"check_out", checkOut}});
}

// A change-log row of the stay.
Row changeRow(const QString &providerId, const QString &stayId, const QString &kind,
              const QString &detail, const Row &before, double newTotal, double oldTotal,
              StayLogOptions o) {
  // Both totals pass through sv::amount before the delta is taken, so the stored delta agrees with
  // the two totals stored beside it.
  newTotal = sv::amount(newTotal);
  oldTotal = sv::amount(oldTotal);
  o.fee = sv::amount(o.fee);
  o.refund = sv::amount(o.refund);
  Row row{
      {"provider_id", providerId},
      {"stay_id", stayId},
      {"kind", kind},
      {"detail", detail},
      {"old_check_in", before.value("check_in")},
      {"old_check_out", before.value("check_out")},
  };
  // Without an after row, as for a cancellation, the log row carries no new dates.
  if (o.after) {
    row.insert("new_check_in", o.after->value("check_in"));
    row.insert("new_check_out", o.after->value("check_out"));
  }
  if (o.oldRoom) row.insert("old_room_id", *o.oldRoom);
  if (o.newRoom) row.insert("new_room_id", *o.newRoom);
  row.insert("old_total", oldTotal);
  row.insert("new_total", newTotal);
  row.insert("delta", newTotal - oldTotal);
  row.insert("fee", o.fee);
  row.insert("refund", o.refund);
  const QString reason = o.reason.trimmed();
  if (!reason.isEmpty()) row.insert("reason", reason);
  return row;
}

} // namespace

QCoro::Task<Rows> StayEditService::changes(QString stayId) {
  try {
    co_return (co_await from("hotel_stay_changes")
                   .select()
                   .eq("stay_id", stayId)
                   .order("created_at", false)
                   .withUnsent())
        .rows();
  } catch (...) {
    // A failed read looks the same to the caller as a stay without changes.
    co_return Rows{};
  }
}

QCoro::Task<StayEditService::CancelPolicy> StayEditService::policy(QString providerId) {
  CancelPolicy p;
  try {
    const auto row = (co_await from("providers")
                          .select("cancellation_policy, cancellation_free_days")
                          .eq("id", providerId)
                          .maybeSingle())
                         .maybeRow();
    if (!row) co_return p;
    p.freeDays = int(sv::i(row->value("cancellation_free_days")));
    const QJsonValue policy = row->value("cancellation_policy");
    if (policy.isString()) p.policy = policy.toString();
  } catch (...) {
    // A fresh value is returned rather than p, so a failure cannot hand out a policy filled in
    // halfway.
    co_return CancelPolicy{};
  }
  co_return p;
}

// Finds the first other stay in the same room that begins on or after this one's check-out. One
// that begins on that very day is returned too, and leaves 0 nights for an extension.
QCoro::Task<std::optional<QDate>> StayEditService::nextConflict(Row stay) {
  const auto room = roomOf(stay);
  if (!room) co_return std::nullopt;
  // Fetch two: the stay itself may be the first from its own check-out on.
  const Rows rows = (co_await from("hotel_stays")
                         .select("id, check_in")
                         .eq("room_id", *room)
                         .inFilter("status", kHoldingStatuses)
                         .gte("check_in", day(stay, "check_out"))
                         .order("check_in")
                         .limit(2))
                        .rows();
  const QString self = sv::text(stay.value("id"));
  for (const Row &r : rows) {
    // The stay finds itself here only when its check-in is not before its check-out, as with a
    // stay that leaves on its arrival day.
    if (sv::text(r.value("id")) == self) continue;
    co_return sv::date(r.value("check_in"));
  }
  co_return std::nullopt;
}

QCoro::Task<Rows> StayEditService::freeRooms(QString providerId, Row stay) {
  const Rows rooms = (co_await from("hotel_rooms")
                          .select("id, room_number, room_type_id, status")
                          .eq("provider_id", providerId)
                          .order("room_number"))
                         .rows();
  // Two stays overlap when each begins before the other ends. Both comparisons are strict, so a
  // room whose guest leaves on the 15th is free for a stay that begins on the 15th.
  const Rows busy = (co_await from("hotel_stays")
                         .select("id, room_id")
                         .eq("provider_id", providerId)
                         .inFilter("status", kHoldingStatuses)
                         .lt("check_in", day(stay, "check_out"))
                         .gt("check_out", day(stay, "check_in")))
                        .rows();
  const QString self = sv::text(stay.value("id"));
  QSet<QString> taken;
  for (const Row &b : busy) {
    const auto room = roomOf(b);
    // The stay's own row does not mark its room as taken; the current room is left out below by
    // its id instead, because moving into it would change nothing.
    if (room && sv::text(b.value("id")) != self) taken.insert(*room);
  }
  const auto current = roomOf(stay);
  // A guest in house moves only through the gate of a check-in (apply asks it again as it
  // writes): the list offers only the rooms it lets through, so the two cannot disagree.
  const bool inHouse = stay.value("status").toString() == QLatin1String("in_house");
  QSet<QString> refused;
  if (inHouse) refused = co_await HotelSystemService::roomsRefusingMove(providerId, self);
  Rows out;
  for (const Row &r : rooms) {
    const QString id = sv::text(r.value("id"));
    if (taken.contains(id) || (current && id == *current)) continue;
    // Maintenance rules a room out for every stay, while the refused set is filled only for a
    // guest in house.
    if (r.value("status").toString() == QLatin1String("maintenance") || refused.contains(id))
      continue;
    out.append(r);
  }
  co_return out;
}

QCoro::Task<void> StayEditService::log(QString providerId, QString stayId, QString kind,
                                       QString detail, Row before, double newTotal, double oldTotal,
                                       StayLogOptions o) {
  // Writes one log row by itself, tied to the action given in the options. apply does not use this
  // method: it builds its row with the same helper but adds it to its own list, so that the row is
  // stored together with the edit.
  const Row row = changeRow(providerId, stayId, kind, detail, before, newTotal, oldTotal, o);
  co_await from("hotel_stay_changes").insert(row).partOf(o.tie);
}

// The result multiplies the nightly rate in the fee for shortening a stay in house, so 0, which
// also stands for a missing row or a failed read, means no fee.
QCoro::Task<int> StayEditService::earlyCheckoutNights(QString providerId) {
  try {
    const auto row = (co_await from("hotel_system_settings")
                          .select("early_checkout_nights")
                          .eq("provider_id", providerId)
                          .maybeSingle())
                         .maybeRow();
    if (!row) co_return 0;
    co_return int(sv::i(row->value("early_checkout_nights")));
  } catch (...) {
    co_return 0;
  }
}

QCoro::Task<void> StayEditService::setEarlyCheckoutNights(QString providerId, int nights) {
  // Both ends are allowed, and 0 switches the fee off.
  if (nights < 0 || nights > 10)
    sv::refuse(QStringLiteral("عدد ليالي رسوم المغادرة المبكرة يجب أن يكون بين 0 و10."));
  // An upsert, not an update: on a hotel without a settings row an update
  // would store the value nowhere while reporting success.
  const Row row{{"provider_id", providerId}, {"early_checkout_nights", nights}};
  UpsertOptions onProvider;
  // The provider is the conflict key, so saving again changes the hotel's existing row instead of
  // adding a second one.
  onProvider.onConflict = QStringLiteral("provider_id");
  co_await from("hotel_system_settings").upsert(row, onProvider);
}

QCoro::Task<StayEditInputs> StayEditService::load(QString providerId, QString roomLabel, Row stay,
                                                  bool canOverrideFee, QDate today) {
  StayEditInputs in;
  in.providerId = providerId;
  in.roomLabel = roomLabel;
  in.canOverrideFee = canOverrideFee;
  in.stay = stay;
  in.today = today;
  in.currency = HotelProfile::currencySymbol();
  const QString stayId = sv::text(stay.value("id"));
  // The reads run one after another and the first failure skips those after it. If the free rooms
  // cannot be read, for example, the room types are kept while the next guest, the early nights
  // and the policy stay at their defaults.
  try {
    in.roomTypes = co_await HotelSystemService::fetchRoomTypes(providerId);
    in.freeRooms = co_await freeRooms(providerId, stay);
    in.nextConflict = co_await nextConflict(stay);
    in.earlyNights = co_await earlyCheckoutNights(providerId);
    in.policy = co_await policy(providerId);
  } catch (...) {
    // What was read stays; the rest keeps its default.
  }
  // Read on its own: a cancellation refunds from it, so it is never guessed.
  try {
    const Rows charges = co_await HotelSystemService::fetchCharges(stayId);
    const Rows payments = co_await HotelSystemService::fetchPayments(stayId);
    const Rows adjustments = co_await HotelReportsService::fetchStayAdjustments(stayId);
    // A charge, payment or refund the backend refused is not the guest's: the folio leaves it
    // out too.
    const Rows conflicts = SyncCenterService::conflicts();
    // The conflicts are fetched once and shared by the three filters, so charges, payments and
    // adjustments are judged by the same list.
    const auto recorded = [&conflicts](const Rows &rows, const QString &table) {
      return recordedRows(rows, SyncCenterService::unsentIds(table, conflicts));
    };
    in.account = stayFigures(stay, recorded(charges, QStringLiteral("hotel_folio_charges")),
                             recorded(payments, QStringLiteral("hotel_payments")),
                             recorded(adjustments, QStringLiteral("hotel_adjustments")));
  } catch (...) {
    // This makes computeStayEdit answer a cancellation with a message instead of a refund to rely
    // on; the other modes do not look at the flag.
    in.paidKnown = false;
  }
  // Comes after the reads because it looks up the current type among the room types. It also runs
  // when reads failed, so dates, nights and rate are set in any case.
  in.settle();
  co_return in;
}

// Turns the joined error text into one message for the user. The tests run from the most specific
// mark down, and the first match decides; a text without a known mark gets the general message.
QString StayEditService::runErrorFor(const QString &text) {
  if (text.contains(Outbox::kStaleCode))
    return QStringLiteral("تغيّرت هذه الإقامة في أثناء ذلك، فلم يُحفظ التعديل. أغلق النافذة "
                          "وافتحها من جديد.");
  // 23P01 is PostgreSQL's code for a violated exclusion constraint, raised here when two stays
  // would hold one room on the same dates.
  if (text.contains(QLatin1String("23P01")) || text.contains(QLatin1String("no_room_overlap")))
    return QStringLiteral("الغرفة محجوزة لنزيل آخر في هذه الفترة.");
  // Limits of the user's rights are recognised by words inside the error message itself, so a
  // rewording at its source would lead to the general message below.
  if (text.contains(QStringLiteral("الخصم")) || text.contains(QStringLiteral("حدّك")) ||
      text.contains(QStringLiteral("صلاحية")))
    return QStringLiteral("ليست لديك صلاحية كافية لهذا الاسترداد. يلزم المدير.");
  return QStringLiteral("تعذّر تنفيذ التعديل، حاول مرة أخرى.");
}

// The preview must have been computed from these same inputs and this state, since its dates,
// total, fee and refund are stored as they are. Room mode also needs a preview that has a room,
// because p.room is read without a test. Any mode other than extend, shorten and room is carried
// out as a cancellation.
QCoro::Task<std::optional<QString>> StayEditService::apply(StayEditInputs in, StayEditState state,
                                                           StayEditPreview p, bool refundStored,
                                                           std::function<bool()> refundDone) {
  const QString stayId = sv::text(in.stay.value("id"));
  const QJsonValue oldRoom = in.stay.value("room_id");
  const bool hadRoom = oldRoom.isString() && !oldRoom.toString().isEmpty();
  const QString oldRoomId = hadRoom ? oldRoom.toString() : QString();
  // The stay, its rooms, the change-log row and a refund are stored with their outbox entries
  // in one transaction: all of them or none. Their order is the order the backend gets them.
  QList<LocalQuery> writes;
  // Declared outside the try block because the callback after it depends on it.
  bool refunds = false;

  try {
    if (state.mode == QLatin1String("extend") || state.mode == QLatin1String("shorten")) {
      Row values;
      values.insert("check_out", sv::d(p.newCheckOut));
      values.insert("total", p.newTotal);
      // The departure read at load goes along with the status and room as the state this edit was
      // made from, because the new date and total were both reckoned from it.
      writes << HotelSystemService::stayUpdate(stayId, values, madeFrom(in.stay, "check_out"));
      // The dates change nothing that holds the room: it keeps the rule's status.
      if (hadRoom)
        if (const auto status = co_await HotelSystemService::statusAfter(oldRoomId, {}))
          writes << HotelSystemService::roomStatusUpdate(oldRoomId, *status);
      StayLogOptions o;
      o.after = datesRow(in.stay.value("check_in"), sv::d(p.newCheckOut));
      o.fee = state.mode == QLatin1String("shorten") ? p.fee : 0;
      writes << from("hotel_stay_changes")
                    .insert(changeRow(in.providerId, stayId, state.mode, p.summary, in.stay,
                                      p.newTotal, in.total, o));
    } else if (state.mode == QLatin1String("room")) {
      const QString newRoom = sv::text(p.room->value("id"));
      // A guest in house moves only into a room that could take a check-in.
      if (in.inHouse) {
        const std::optional<QString> refusal = co_await HotelSystemService::moveRefusal(
            newRoom, stayId, sv::text(in.stay.value("guest_name")),
            sv::text(p.room->value("room_number")));
        // No write has run yet, so leaving here changes nothing. The refusal is already a text for
        // the user and does not pass through runErrorFor.
        if (refusal) co_return *refusal;
      }
      // What the room it leaves and the room it enters become by the rule, read while the
      // stay still holds the first.
      using RoomChange = HotelSystemService::RoomChange;
      std::optional<QString> left;
      if (hadRoom)
        left = co_await HotelSystemService::statusAfter(oldRoomId, RoomChange::leaving(stayId));
      const std::optional<QString> taken = co_await HotelSystemService::statusAfter(
          newRoom, RoomChange::placing(stayId, sv::text(in.stay.value("status"))));
      Row values;
      values.insert("room_id", newRoom);
      values.insert("room_type_id", state.selectedType);
      values.insert("total", p.newTotal);
      writes << HotelSystemService::stayUpdate(stayId, values, madeFrom(in.stay));
      if (left) writes << HotelSystemService::roomStatusUpdate(oldRoomId, *left);
      if (taken) writes << HotelSystemService::roomStatusUpdate(newRoom, *taken);
      StayLogOptions o;
      // A move keeps the dates, so the log row shows the same dates as old and new.
      o.after = in.stay;
      if (hadRoom) o.oldRoom = oldRoomId;
      o.newRoom = newRoom;
      writes << from("hotel_stay_changes")
                    .insert(changeRow(in.providerId, stayId, "room", p.summary, in.stay, p.newTotal,
                                      in.total, o));
    } else {
      // What the room it leaves becomes by the rule, read before anything is written.
      std::optional<QString> left;
      if (hadRoom)
        left = co_await HotelSystemService::statusAfter(
            oldRoomId, HotelSystemService::RoomChange::leaving(stayId));
      // A refund the caller reports as already stored is not added a second time, while the log
      // row below still names its amount.
      refunds = p.refund > 0 && !refundStored;
      Row values;
      values.insert("status", "cancelled");
      // The fee is all the guest still owes for the room. With 200 paid and a fee of 80, the total
      // becomes 80 and the refund of 120 is added as an adjustment of its own.
      values.insert("total", p.fee);
      writes << HotelSystemService::stayUpdate(stayId, values, madeFrom(in.stay));
      if (left) writes << HotelSystemService::roomStatusUpdate(oldRoomId, *left);
      StayLogOptions o;
      o.fee = p.fee;
      o.refund = p.refund;
      o.reason = state.reasonText;
      writes << from("hotel_stay_changes")
                    .insert(changeRow(in.providerId, stayId, "cancel", p.summary, in.stay, p.fee,
                                      in.total, o));
      // The refund goes last: the push sends an action's writes in order and holds those after
      // a refused one, so a refused cancellation never leaves its refund on the backend.
      if (refunds)
        writes << HotelReportsService::adjustmentInsert(
            in.providerId, stayId, "refund", refundReason(state.reasonText.trimmed()), p.refund);
    }
    // The queries gathered above run only here. A read that fails earlier therefore ends in the
    // handler below with nothing stored.
    LocalQuery::runTogether(writes);
  } catch (...) {
    co_return runErrorFor(errorTextOf(std::current_exception()));
  }
  // Reached only after the writes succeeded, and called only if this run added a refund, so the
  // caller can pass refundStored next time. It stands outside the try block, so an exception from
  // the callback is not reported as a failed edit when the edit is already stored.
  if (refunds && refundDone) refundDone();
  co_return std::nullopt;
}
