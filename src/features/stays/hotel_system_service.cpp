/*
 * Reads and writes a hotel's rooms, stays, guests, folio money, work orders, settings and day
 * closes through the offline client. Plain functions build queries and coroutines await them, so a
 * built write can also join others in one runTogether call. When a work order affects a room,
 * readRoom gathers the facts as they will stand after the change and roomStatusOf turns them into
 * one status. Check-in and room moves ask gateOf instead, which reports the first thing holding
 * the room. Amounts pass through sv::amount before they are written.
 */
#include "features/stays/hotel_system_service.h"

#include "features/hotel_common/hotel_roles_service.h"
#include "features/hotel_common/payment_methods.h"
#include "features/hotel_common/service_values.h"
#include "offline/offline_client.h"
#include "offline/reply.h"

#include <QJsonArray>
#include <QTimeZone>

namespace {

LocalQuery from(const QString &table) {
  return OfflineClient::instance().from(table);
}

// Makes an upsert match on provider_id, so a hotel keeps one row and a second save updates it.
UpsertOptions onProvider() {
  UpsertOptions o;
  o.onConflict = QStringLiteral("provider_id");
  return o;
}

using reply::nullIfEmpty;
using reply::orNull;

// The device's local date some days back, as the text check_out is compared with.
QString localDateDaysAgo(int days) {
  // Reads the device's clock, not BusinessClock, which dayWindow and addExpense use. With 1 day on
  // 10 May this gives 9 May, so a gte filter keeps rows dated 9 May or later.
  return sv::d(QDateTime::currentDateTime().addDays(-days).date());
}

// paymentInsert calls this before it builds a row, so a method without a label is refused there
// and not stored.
void requireMethod(const QString &method) {
  if (!kAllPayLabels().contains(method)) sv::refuse(QStringLiteral("طريقة الدفع غير معروفة."));
}

// Replaces each amount in the caller's map with what sv::amount makes of it. The flag is turned
// round on the way: counted amounts pass false, expected ones pass true, as closeDay does for its
// three totals.
void requireDayCloseAmounts(QMap<QString, double> &amounts, bool counted) {
  for (double &v : amounts)
    v = sv::amount(v, !counted);
}

// [start, start + 24 h) of a business day that starts at that hour on the
// hotel clock, as stored timestamps.
std::pair<QString, QString> dayWindow(const QDate &date, int dayStartHour) {
  // With a start hour of 6, the window for 10 May runs from 06:00 on the 10th up to, but not
  // including, 06:00 on the 11th. A payment at 02:00 on the 11th therefore still belongs to the
  // 10th, and one at exactly 06:00 falls in the next window.
  const QDateTime start = BusinessClock::midnightUtc(date).addSecs(qint64(dayStartHour) * 3600);
  return {sv::iso(start), sv::iso(start.addSecs(24 * 3600))};
}

// What a list of stays needs; identity papers, nationality and e-mail are left to the detail
// columns, read for one stay at a time.
const QString kStayColumns = QStringLiteral(
    "id, booking_id, room_type_id, room_id, guest_name, guest_phone, check_in, check_out, "
    "status, total, paid, source");
// Read by fetchStayDetail for a single stay. doc_image_path holds the path that uploadDocImage
// returns, once saveGuestDetails has stored it.
const QString kStayDetailColumns = QStringLiteral(
    "id, provider_id, room_type_id, room_id, guest_name, guest_phone, guest_email, nationality, "
    "doc_type, doc_number, doc_image_path, check_in, check_out, status, total, paid, source, "
    "contract_no");
// The last entry nests the profile's name and phone inside each booking row, so no second read is
// needed for them.
const QString kPlatformBookingColumns = QStringLiteral(
    "id, room_type_id, check_in, check_out, amount, status, paid_at, accepted_at, customer_name, "
    "booking_code, adults_count, children_count, rooms_count, payment_method, created_at, "
    "profiles(full_name, phone)");
// Adds the deadline, the two reasons and who cancelled to the platform columns, because
// fetchZvBookings does not filter by status and so returns refused and cancelled bookings as well.
const QString kZvBookingColumns = QStringLiteral(
    "id, room_type_id, check_in, check_out, amount, status, paid_at, accepted_at, "
    "payment_deadline, rejection_reason, cancellation_reason, customer_name, booking_code, "
    "adults_count, children_count, rooms_count, payment_method, cancelled_by, created_at, "
    "profiles(full_name, phone)");

// The statuses platformBookingsQuery lets through; a booking in another status drops out of that
// list.
const QJsonArray kOpenBookingStatuses{QStringLiteral("pending"), QStringLiteral("confirmed"),
                                      QStringLiteral("in_progress")};

// stay_id, amount of the given stays' rows of a table; the stay list comes
// first, so it is what narrows the table.
// Read by column: only those two fields of each document are read.
LocalQuery amountsOfStays(const QString &table, const QString &providerId,
                          const QJsonArray &stayIds) {
  return from(table)
      .select("id, stay_id, amount")
      .inFilter("stay_id", stayIds)
      .eq("provider_id", providerId)
      .byColumn();
}

// Takes the query by value so that the coroutine frame keeps it alive while it is awaited. Callers
// such as fetchStays can then pass a temporary and return the task without being coroutines
// themselves.
QCoro::Task<Rows> rowsOf(LocalQuery q) {
  const QueryResult rows = co_await q;
  co_return rows.rows();
}

} // namespace

// --- Reads ---

QCoro::Task<Rows> HotelSystemService::fetchRooms(QString providerId) {
  co_return (co_await from("hotel_rooms")
                 .select("id, room_type_id, room_number, floor, status")
                 .eq("provider_id", providerId)
                 .order("floor")
                 .order("room_number"))
      .rows();
}

QCoro::Task<Rows> HotelSystemService::fetchRoomTypes(QString providerId) {
  co_return (co_await from("room_types")
                 .select("id, name, price_per_night, total_rooms, capacity")
                 .eq("provider_id", providerId)
                 .eq("is_active", true)
                 .order("price_per_night"))
      .rows();
}

// Takes inactive types too, unlike fetchRoomTypes, so a stay in a type no longer offered still
// finds its name.
QCoro::Task<QMap<QString, QString>> HotelSystemService::fetchRoomTypeNames(QString providerId) {
  const Rows rows =
      (co_await from("room_types").select("id, name").eq("provider_id", providerId)).rows();
  QMap<QString, QString> names;
  for (const Row &r : rows)
    names.insert(sv::text(r.value("id")), sv::text(r.value("name")));
  co_return names;
}

// Keeps stays whose check-out is at most 60 days back, whatever their status. The query is
// returned unrun, so a caller can use it in other ways than fetchStays does.
LocalQuery HotelSystemService::staysQuery(const QString &providerId, const QJsonArray &onlyIds) {
  LocalQuery q = from("hotel_stays")
                     .select(kStayColumns)
                     .eq("provider_id", providerId)
                     .gte("check_out", localDateDaysAgo(60));
  // An empty list means no narrowing, not an empty result: every recent stay of the hotel is
  // returned. The return value is dropped here, so this relies on the builder changing in place.
  if (!onlyIds.isEmpty()) q.inFilter("id", onlyIds);
  q.order("check_in");
  return q;
}

QCoro::Task<Rows> HotelSystemService::fetchStays(QString providerId, QJsonArray onlyIds) {
  return rowsOf(staysQuery(providerId, onlyIds));
}

// Looks the stay up by id alone, with no provider filter, and asks for a single row because the id
// is expected to exist.
QCoro::Task<Row> HotelSystemService::fetchStayDetail(QString stayId) {
  co_return (co_await from("hotel_stays").select(kStayDetailColumns).eq("id", stayId).single())
      .row();
}

QCoro::Task<Rows> HotelSystemService::fetchStayGuests(QString stayId) {
  try {
    co_return (co_await from("hotel_stay_guests")
                   .select("full_name, doc_number, position")
                   .eq("stay_id", stayId)
                   .order("position"))
        .rows();
  } catch (...) {
    // Companions are an extra to the stay, so a failed read gives an empty list and does not stop
    // the caller. To the caller it looks the same as a stay without companions.
    co_return Rows{};
  }
}

// Only bookings that name a room type count here. Check-out may be as early as yesterday, so a
// booking whose last day has just passed stays in the list one day longer.
LocalQuery HotelSystemService::platformBookingsQuery(const QString &providerId) {
  return from("bookings")
      .select(kPlatformBookingColumns)
      .eq("provider_id", providerId)
      .not_("room_type_id", "is", QJsonValue::Null)
      .inFilter("status", kOpenBookingStatuses)
      .gte("check_out", localDateDaysAgo(1))
      .order("check_in");
}

QCoro::Task<Rows> HotelSystemService::fetchPlatformBookings(QString providerId) {
  return rowsOf(platformBookingsQuery(providerId));
}

// The range includes its start and leaves out its end, so two ranges that meet do not return a
// booking twice. Without an end it is open. The underscore in from_ keeps the parameter from
// hiding the from() helper used in the body.
QCoro::Task<Rows> HotelSystemService::fetchZvBookings(QString providerId, QDateTime from_,
                                                      std::optional<QDateTime> to) {
  LocalQuery q = from("bookings")
                     .select(kZvBookingColumns)
                     .eq("provider_id", providerId)
                     .not_("room_type_id", "is", QJsonValue::Null)
                     .gte("created_at", sv::iso(from_));
  if (to) q.lt("created_at", sv::iso(*to));
  // Newest first before the limit, so when a range holds more than 500 bookings it is the oldest
  // that are left out.
  q.order("created_at", false).limit(500);
  co_return (co_await q).rows();
}

// None stands for every way of not knowing the rate: no provider row, no value, text that is no
// number, or a failed read. A stored 0 is returned as 0, so callers must not treat the two alike.
QCoro::Task<std::optional<double>> HotelSystemService::fetchCommissionRate(QString providerId) {
  try {
    const auto row =
        (co_await from("providers").select("commission_rate").eq("id", providerId).maybeSingle())
            .maybeRow();
    if (!row) co_return std::nullopt;
    const QJsonValue v = row->value("commission_rate");
    if (v.isNull() || v.isUndefined()) co_return std::nullopt;
    bool ok = false;
    const double rate = sv::text(v).trimmed().toDouble(&ok);
    if (!ok) co_return std::nullopt;
    co_return rate;
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<QByteArray> HotelSystemService::downloadDocImage(QString path) {
  co_return co_await OfflineClient::instance().storage().from(kDocsBucket).download(path);
}

// --- Stays, rooms and guests ---

LocalQuery HotelSystemService::stayInsert(const QDate &checkIn, const QDate &checkOut,
                                          const QString &guestName,
                                          const std::optional<QString> &guestPhone,
                                          const QString &providerId, const QString &roomTypeId,
                                          double total, const QString &source,
                                          const QString &status, const AddStayOptions &o) {
  // Validity is settled first, because the comparison below means nothing for an invalid date.
  // Equal dates pass: 10 May to 10 May is accepted, 10 May to 9 May is refused.
  if (!checkIn.isValid() || !checkOut.isValid())
    sv::refuse(QStringLiteral("تاريخ الوصول أو المغادرة غير صالح."));
  if (checkOut < checkIn)
    sv::refuse(QStringLiteral("لا يمكن أن يسبق تاريخ المغادرة تاريخ الوصول."));
  total = sv::amount(total);
  const double paid = sv::amount(o.paid);
  // The isfinite test has to be there for NaN, which is neither below 0 nor above 100 and would
  // pass the two comparisons. Both ends are allowed, so 0 and 100 are valid.
  if (!std::isfinite(o.discountPercent) || o.discountPercent < 0 || o.discountPercent > 100)
    sv::refuse(QStringLiteral("نسبة الخصم يجب أن تكون بين 0 و100."));

  // These columns are written for every stay, with null where an optional value is absent. No room
  // id means a stay that has not been given a room yet.
  Row row{
      {"provider_id", providerId},
      {"booking_id", orNull(o.bookingId)},
      {"room_type_id", roomTypeId},
      {"room_id", orNull(o.roomId)},
      {"guest_name", guestName},
      {"guest_phone", orNull(guestPhone)},
      {"check_in", sv::d(checkIn)},
      {"check_out", sv::d(checkOut)},
      {"status", status},
      {"total", total},
      {"paid", paid},
      {"source", source},
  };
  // From here on a column is sent only when it has a value, so the row of a plain stay does not
  // mention it. A discount of 0 counts as no discount and is left out too.
  if (o.docType) row.insert("doc_type", *o.docType);
  if (!o.docNumber.isEmpty()) row.insert("doc_number", o.docNumber);
  if (o.agencyId) row.insert("agency_id", *o.agencyId);
  if (o.categoryId) row.insert("category_id", *o.categoryId);
  if (o.groupId) row.insert("group_id", *o.groupId);
  if (o.discountPercent > 0) row.insert("discount_percent", o.discountPercent);
  if (!o.discountNote.isEmpty()) row.insert("discount_note", o.discountNote);
  if (o.id) row.insert("id", *o.id);
  // Returned unrun and tied to the caller's action, so it can be awaited alone, as addStay does,
  // or grouped with other writes.
  return from("hotel_stays").insert(row).partOf(o.tie);
}

QCoro::Task<QString> HotelSystemService::addStay(QDate checkIn, QDate checkOut, QString guestName,
                                                 std::optional<QString> guestPhone,
                                                 QString providerId, QString roomTypeId,
                                                 double total, QString source, QString status,
                                                 AddStayOptions o) {
  // A refusal thrown while the insert is built happens inside this coroutine, so the caller gets
  // it when awaiting the task. Code that calls stayInsert directly gets it at once.
  LocalQuery q = stayInsert(checkIn, checkOut, guestName, guestPhone, providerId, roomTypeId, total,
                            source, status, o);
  // Asks for the id back from the insert itself, so callers get the id as stored whether or not
  // the options supplied one.
  const Row stored = (co_await q.select("id").single()).row();
  co_return sv::text(stored.value("id"));
}

// Builds one insert for all companions, so they are sent as a single write. The main guest is not
// among them; that name lives on the stay row.
LocalQuery HotelSystemService::stayGuestsInsert(const QString &providerId, const QString &stayId,
                                                const QList<Companion> &companions) {
  Rows rows;
  // Raised before use, so positions start at 1 and follow the list: two companions get 1 and 2.
  // fetchStayGuests sorts by this column, which is what keeps the order as entered.
  int position = 0;
  for (const Companion &c : companions) {
    Row r{{"provider_id", providerId},
          {"stay_id", stayId},
          {"full_name", c.fullName},
          {"position", ++position}};
    if (!c.docNumber.isEmpty()) r.insert("doc_number", c.docNumber);
    rows.append(r);
  }
  return from("hotel_stay_guests").insert(rows);
}

QCoro::Task<void> HotelSystemService::addStayGuests(QString providerId, QString stayId,
                                                    QList<Companion> companions) {
  // Without companions there is nothing to write, and no insert of zero rows is sent.
  if (companions.isEmpty()) co_return;
  co_await stayGuestsInsert(providerId, stayId, companions);
}

// Overwrites the guest's details as a whole: a field passed empty clears what was stored. Pass the
// current value for anything that should stay.
QCoro::Task<void> HotelSystemService::saveGuestDetails(QString stayId, QString docNumber,
                                                       QString docType, QString email,
                                                       QString fullName, QString nationality,
                                                       QString phone,
                                                       std::optional<QString> docImagePath) {
  // Phone, e-mail, nationality and document number become null when empty, while the name and
  // document type are written just as given.
  Row values{
      {"guest_name", fullName},
      {"guest_phone", nullIfEmpty(phone)},
      {"guest_email", nullIfEmpty(email)},
      {"nationality", nullIfEmpty(nationality)},
      {"doc_type", docType},
      {"doc_number", nullIfEmpty(docNumber)},
  };
  // Unlike the fields above, a missing image path leaves the stored one untouched, so details can
  // be edited without uploading the document again.
  if (docImagePath) values.insert("doc_image_path", *docImagePath);
  co_await from("hotel_stays").update(values).eq("id", stayId);
}

// Picks out the columns a later write must still find unchanged. A stay read as confirmed with no
// room_id gives status confirmed and room_id null. An empty row gives an empty state, and
// stayUpdate then adds no condition.
Row HotelSystemService::stateOf(const Row &stay) {
  Row state;
  if (stay.isEmpty()) return state;
  // A stay with no room yet is read so: its room must still be empty.
  for (const char *column : {"status", "room_id"}) {
    const QJsonValue v = stay.value(QLatin1String(column));
    state.insert(QLatin1String(column), v.isUndefined() ? QJsonValue(QJsonValue::Null) : v);
  }
  return state;
}

// Builds a partial update: only the columns in values change. Each entry of readState becomes a
// condition on the stored row, which guards against overwriting what another desk wrote since the
// read.
LocalQuery HotelSystemService::stayUpdate(const QString &stayId, Row values, const Row &readState) {
  for (const char *money : {"total", "paid"})
    if (values.contains(QLatin1String(money))) {
      // Money has to arrive as a JSON number; text or null is refused here and not converted. The
      // checked amount then replaces the one passed in.
      const QJsonValue v = values.value(QLatin1String(money));
      if (!v.isDouble()) sv::refuse(QStringLiteral("المبلغ غير صالح."));
      values.insert(QLatin1String(money), sv::amount(v.toDouble()));
    }
  // The order is checked when the update carries both dates. As in stayInsert, the same day for
  // both is accepted.
  const auto in = sv::date(values.value("check_in")), out = sv::date(values.value("check_out"));
  if (in && out && *out < *in)
    sv::refuse(QStringLiteral("لا يمكن أن يسبق تاريخ المغادرة تاريخ الوصول."));
  LocalQuery q = from("hotel_stays").update(values).eq("id", stayId);
  for (auto it = readState.begin(); it != readState.end(); ++it)
    q.whenStill(it.key(), it.value());
  return q;
}

// Shared by setRoomStatus and the work order methods, which send it together with the order's own
// write.
LocalQuery HotelSystemService::roomStatusUpdate(const QString &roomId, const QString &status) {
  const Row values{{"status", status}};
  return from("hotel_rooms").update(values).eq("id", roomId);
}

// The tie marks this write as part of a larger action. An empty readState makes it unconditional.
QCoro::Task<void> HotelSystemService::updateStay(QString stayId, Row values, ActionTie tie,
                                                 Row readState) {
  co_await stayUpdate(stayId, std::move(values), readState).partOf(tie);
}

// Stores the status exactly as given, without asking roomStatusOf; callers that want the status
// the facts lead to get it from statusAfter.
QCoro::Task<void> HotelSystemService::setRoomStatus(QString roomId, QString status, ActionTie tie) {
  co_await roomStatusUpdate(roomId, status).partOf(tie);
}

// The order of the tests is the rule: the first fact that holds wins. A room with a guest in house
// and an urgent order is maintenance, not occupied. One awaiting cleaning with a confirmed stay is
// cleaning, and shows as reserved only after the cleaning is done.
QString HotelSystemService::roomStatusOf(const RoomFacts &f) {
  if (f.urgentOrder || f.closedByHand) return QStringLiteral("maintenance");
  if (f.guestInHouse) return QStringLiteral("occupied");
  if (f.awaitsCleaning) return QStringLiteral("cleaning");
  if (f.stayPlaced) return QStringLiteral("reserved");
  return QStringLiteral("available");
}

namespace {

using RoomFacts = HotelSystemService::RoomFacts;
using RoomChange = HotelSystemService::RoomChange;

// The stored status travels beside the facts so that statusAfter can tell whether anything would
// change.
struct RoomRead {
  QString stored;
  RoomFacts facts;
};

// The room's stored status and its facts once the change is stored; none without the room.
QCoro::Task<std::optional<RoomRead>> readRoom(QString roomId, RoomChange change) {
  // Nothing is written here. The rows are read as they stand now and the change is laid over them,
  // so the status can be worked out before the writes go out and be sent along with them.
  const LocalQuery roomRead = from("hotel_rooms").select("status").eq("id", roomId);
  const Rows room = (co_await roomRead).rows();
  if (room.isEmpty()) co_return std::nullopt;
  // Only these two statuses hold a room; a cancelled or departed stay has no say in its status.
  const QJsonArray holding{QStringLiteral("confirmed"), QStringLiteral("in_house")};
  const LocalQuery staysRead =
      from("hotel_stays").select("id, status").eq("room_id", roomId).inFilter("status", holding);
  const Rows stays = (co_await staysRead).rows();
  // Ordinary orders do not close a room, so only urgent ones are read. Their status is checked in
  // the loop below, where every status except done counts as open.
  const LocalQuery ordersRead = from("hotel_work_orders")
                                    .select("id, status")
                                    .eq("room_id", roomId)
                                    .eq("priority", QStringLiteral("urgent"));
  const Rows orders = (co_await ordersRead).rows();

  RoomRead r{room.first().value("status").toString(), {}};
  RoomFacts &f = r.facts;
  // Records whether an urgent order was open before the change, including the very order the
  // change is about. The facts must leave that order out, so the two are kept apart.
  bool urgentBefore = false;
  for (const Row &o : orders) {
    if (o.value("status").toString() == QLatin1String("done")) continue;
    urgentBefore = true;
    if (!change.orderId || o.value("id").toString() != *change.orderId) f.urgentOrder = true;
  }
  // A new order is not among the rows read yet, so the change has to bring it in.
  f.urgentOrder = f.urgentOrder || change.urgentOrder;
  // Maintenance does not say why it was set; with no open urgent order behind it, it is taken as
  // closed by hand and kept through unrelated changes. Say the room is in maintenance for urgent
  // order 7 and order 7 is being finished: urgentOrder is false but urgentBefore is true, so
  // closedByHand is false and the room is released. Testing urgentOrder here would keep it shut.
  const bool down = r.stored == QLatin1String("maintenance");
  f.closedByHand = change.closedByHand.value_or(down && !urgentBefore);
  // A value in the change wins, even false; without one, a room stored as cleaning goes on waiting
  // for it.
  f.awaitsCleaning = change.awaitsCleaning.value_or(r.stored == QLatin1String("cleaning"));
  // Used for the stays read and for the change's own status alike. A status other than these two
  // sets nothing.
  const auto count = [&f](const QString &status) {
    if (status == QLatin1String("in_house")) f.guestInHouse = true;
    if (status == QLatin1String("confirmed")) f.stayPlaced = true;
  };
  // The stay being changed is skipped in the count, since its stored status is about to be
  // replaced. If it was in house and will not be any more, the guest is leaving the room.
  bool departs = false;
  for (const Row &s : stays) {
    const QString status = s.value("status").toString();
    if (!change.stayId || s.value("id").toString() != *change.stayId)
      count(status);
    else if (status == QLatin1String("in_house") && change.stayStatus != status)
      departs = true;
  }
  // Counts the changed stay by its new status. It need not be among the rows read, so a stay only
  // now being put in this room is counted as well.
  count(change.stayStatus);
  // A departure leaves the room to be cleaned unless the change itself says otherwise. For
  // example, an in-house stay changed to another status, with no other guest and no maintenance,
  // gives cleaning.
  if (departs && !change.awaitsCleaning) f.awaitsCleaning = true;
  co_return r;
}

} // namespace

QCoro::Task<std::optional<QString>>
HotelSystemService::statusAfter(QString roomId, RoomChange change, bool always) {
  // None has two meanings here: the room was not found, or its status would not change and always
  // is false. In both cases the caller has no room write to add.
  const std::optional<RoomRead> r = co_await readRoom(roomId, std::move(change));
  if (!r) co_return std::nullopt;
  const QString status = roomStatusOf(r->facts);
  if (!always && status == r->stored) co_return std::nullopt;
  co_return status;
}

// Stores the order and, when it concerns a room, the room's resulting status in the same batch.
// The place is free text for orders that belong to no room.
QCoro::Task<void> HotelSystemService::addWorkOrder(QString providerId, QString place,
                                                   std::optional<QString> roomId, QString title,
                                                   bool urgent) {
  QList<LocalQuery> writes{
      HotelRolesService::orderInsert(providerId, place, roomId, title, urgent)};
  if (roomId) {
    // The backend's rule moves the room for an urgent order only.
    RoomChange change;
    change.urgentOrder = urgent;
    // The urgent flag also serves as always: an urgent order writes the room even if it is already
    // in maintenance, while an ordinary one does so only when the facts give another status than
    // the stored one.
    if (const auto status = co_await statusAfter(*roomId, change, urgent))
      writes << roomStatusUpdate(*roomId, *status);
  }
  LocalQuery::runTogether(writes);
}

// Changes the order and, when that finishes it, the room as well. The order is read first because
// its room, priority and present status decide what else has to be written.
QCoro::Task<void> HotelSystemService::setWorkOrderStatus(QString orderId, QString status) {
  const LocalQuery orderRead =
      from("hotel_work_orders").select("room_id, priority, status").eq("id", orderId);
  const Rows order = (co_await orderRead).rows();
  LocalQuery orderWrite = HotelRolesService::orderStatusUpdate(orderId, status);
  // From the status this desk holds: one another desk set meanwhile is refused, not overwritten.
  if (!order.isEmpty()) orderWrite.whenStill("status", order.first().value("status"));
  QList<LocalQuery> writes{orderWrite};
  const QJsonValue roomId = order.isEmpty() ? QJsonValue() : order.first().value("room_id");
  // An order already done does not count as finishing again. Otherwise setting done twice could
  // send a room that has since been cleaned back to cleaning.
  const bool finishes = !order.isEmpty() && status == QLatin1String("done") &&
                        order.first().value("status").toString() != QLatin1String("done");
  if (finishes && roomId.isString() && !roomId.toString().isEmpty()) {
    const bool urgent = order.first().value("priority").toString() == QLatin1String("urgent");
    RoomChange change;
    change.orderId = orderId;
    // A finished urgent repair leaves the room to be cleaned.
    if (urgent) change.awaitsCleaning = true;
    // Passing true for always writes the room even when its status stays the same, so the only
    // reason for none here is a room that was not found. The status is worked out afresh: with a
    // second urgent order still open, the room stays in maintenance.
    if (const auto after = co_await statusAfter(roomId.toString(), change, true))
      writes << roomStatusUpdate(roomId.toString(), *after);
  }
  LocalQuery::runTogether(writes);
}

namespace {

// The sentences of one road that puts a guest in house: %1 the guest, %2 the room's number, %3
// the guest still in house there.
struct RefusalWords {
  QString otherGuest, maintenance, cleaning;
};

// What the gate lets a guest in house into a room by, from the guests in house there (id,
// guest_name) and the room's stored status: the first thing that holds the room, or nothing.
enum class RoomGate { open, otherGuest, maintenance, cleaning };

// The stay's own row is passed over, so a guest already in the room does not block themselves. The
// guest in house is tested first, before maintenance, which is the reverse of roomStatusOf: here
// the answer must name who is still there. Only the first other guest found is reported.
RoomGate gateOf(const Rows &inHouse, const QString &status, const QString &stayId,
                QString *otherGuest = nullptr) {
  for (const Row &other : inHouse)
    if (other.value("id").toString() != stayId) {
      if (otherGuest) *otherGuest = other.value("guest_name").toString();
      return RoomGate::otherGuest;
    }
  // Only these two stored statuses hold a room. An occupied status with no other guest in house,
  // or a reserved one, does not, so the decision rests on the stays themselves.
  if (status == QLatin1String("maintenance")) return RoomGate::maintenance;
  if (status == QLatin1String("cleaning")) return RoomGate::cleaning;
  return RoomGate::open;
}

// Why the guest cannot go in house in the room, read afresh, in those words; none when it can
// take them.
QCoro::Task<std::optional<QString>> roomRefusal(QString roomId, QString stayId, QString guest,
                                                QString roomNumber, RefusalWords words) {
  // Both reads are made at the moment of asking, since a room list on the screen may be older than
  // another desk's check-out or cleaning.
  const LocalQuery inHouseRead = from("hotel_stays")
                                     .select("id, guest_name")
                                     .eq("room_id", roomId)
                                     .eq("status", QStringLiteral("in_house"));
  const Rows inHouse = (co_await inHouseRead).rows();
  const LocalQuery roomRead = from("hotel_rooms").select("status").eq("id", roomId);
  const Rows room = (co_await roomRead).rows();
  const QString status = room.isEmpty() ? QString() : room.first().value("status").toString();
  QString other;
  switch (gateOf(inHouse, status, stayId, &other)) {
  case RoomGate::otherGuest:
    // One arg call with three texts fills all the places in a single pass, so a guest's name that
    // happens to contain %2 is left as it is. Chained calls would replace it.
    co_return words.otherGuest.arg(guest, roomNumber, other);
  case RoomGate::maintenance:
    co_return words.maintenance.arg(guest, roomNumber);
  case RoomGate::cleaning:
    co_return words.cleaning.arg(guest, roomNumber);
  case RoomGate::open:
    break;
  }
  co_return std::nullopt;
}

} // namespace

// Asks before a check-in whether the room can take the guest. A returned text is the finished
// sentence to show; none means go ahead. It only reads, so the check-in itself is a separate step
// for the caller.
QCoro::Task<std::optional<QString>> HotelSystemService::checkInRefusal(QString roomId,
                                                                       QString stayId,
                                                                       QString guest,
                                                                       QString roomNumber) {
  static const RefusalWords words{
      QStringLiteral("لم يُسجَّل دخول %1: الغرفة %2 ما زالت مشغولة بالنزيل %3 الذي لم يسجّل "
                     "مغادرته بعد."),
      QStringLiteral("لم يُسجَّل دخول %1: الغرفة %2 مغلقة للصيانة."),
      QStringLiteral("لم يُسجَّل دخول %1: الغرفة %2 بانتظار التنظيف، علّمها «تم التنظيف» أولًا.")};
  return roomRefusal(roomId, stayId, guest, roomNumber, words);
}

// The same gate as checkInRefusal with sentences about a move, so both roads apply the same rules
// to a room.
QCoro::Task<std::optional<QString>>
HotelSystemService::moveRefusal(QString roomId, QString stayId, QString guest, QString roomNumber) {
  static const RefusalWords words{
      QStringLiteral("لم يُنقل %1 إلى الغرفة %2: ما زالت مشغولة بالنزيل %3 الذي لم يسجّل "
                     "مغادرته بعد."),
      QStringLiteral("لم يُنقل %1 إلى الغرفة %2: الغرفة مغلقة للصيانة."),
      QStringLiteral("لم يُنقل %1 إلى الغرفة %2: الغرفة بانتظار التنظيف، علّمها «تم التنظيف» "
                     "أولًا.")};
  return roomRefusal(roomId, stayId, guest, roomNumber, words);
}

// Answers for all the hotel's rooms with two reads, where asking moveRefusal room by room would
// take two for each. Both decide through gateOf, so a room missing from this set would also pass
// there on the same data.
QCoro::Task<QSet<QString>> HotelSystemService::roomsRefusingMove(QString providerId,
                                                                 QString stayId) {
  const LocalQuery inHouseRead = from("hotel_stays")
                                     .select("id, guest_name, room_id")
                                     .eq("provider_id", providerId)
                                     .eq("status", QStringLiteral("in_house"));
  // Groups the guests by room. A stay in house without a room falls under the empty key, which
  // matches no room's id and so blocks none.
  QHash<QString, Rows> inHouse;
  for (const Row &s : (co_await inHouseRead).rows())
    inHouse[s.value("room_id").toString()] << s;
  const LocalQuery roomsRead =
      from("hotel_rooms").select("id, status").eq("provider_id", providerId);
  QSet<QString> refused;
  for (const Row &r : (co_await roomsRead).rows()) {
    const QString id = r.value("id").toString();
    // A room with nobody in house gives an empty list here, leaving its stored status to decide.
    if (gateOf(inHouse.value(id), r.value("status").toString(), stayId) != RoomGate::open)
      refused.insert(id);
  }
  co_return refused;
}

QCoro::Task<void> HotelSystemService::addRoom(QString providerId, QString roomTypeId,
                                              QString roomNumber, int floor) {
  const Row row{{"provider_id", providerId},
                {"room_type_id", roomTypeId},
                {"room_number", roomNumber},
                {"floor", floor}};
  co_await from("hotel_rooms").insert(row);
}

// Only stores the image. The stay does not point to it until the returned path is passed to
// saveGuestDetails as docImagePath.
QCoro::Task<QString> HotelSystemService::uploadDocImage(QString providerId, QString stayId,
                                                        QByteArray bytes) {
  // Built from the ids alone, so stay s7 of provider p1 has p1/s7.jpg and a later image of that
  // stay goes to the same path.
  const QString path = providerId + "/" + stayId + ".jpg";
  co_await OfflineClient::instance().storage().from(kDocsBucket).uploadBinary(path, bytes);
  co_return path;
}

// --- Money ---

LocalQuery HotelSystemService::paymentInsert(const QString &providerId, const QString &stayId,
                                             const QString &method,
                                             const std::optional<QString> &agencyId,
                                             double amount) {
  // All checks come before the row is built, so a refused payment leaves nothing behind to send.
  requireMethod(method);
  amount = sv::amount(amount);
  // Credit has to name the agency that owes it. This raises the error the backend's check
  // constraint would give, with PostgreSQL's code for a check violation, so the caller learns of
  // it now and not when the row is sent.
  if (method == QLatin1String("agency_credit") && (!agencyId || agencyId->isEmpty()))
    throw BackendError(
        QStringLiteral("new row violates check constraint (agency_credit requires agency_id)"),
        QStringLiteral("23514"));
  Row row{{"provider_id", providerId}, {"stay_id", stayId}, {"method", method}, {"amount", amount}};
  if (agencyId) row.insert("agency_id", *agencyId);
  return from("hotel_payments").insert(row);
}

// Adds the payment row only; the paid column of the stay is not touched here.
QCoro::Task<void> HotelSystemService::addPayment(QString providerId, QString stayId, QString method,
                                                 std::optional<QString> agencyId, double amount) {
  co_await paymentInsert(providerId, stayId, method, agencyId, amount);
}

// Adds an extra to the stay's folio. The stay's total is not changed, so what a guest owes has to
// be worked out from both.
QCoro::Task<void> HotelSystemService::addCharge(QString providerId, QString stayId,
                                                QString category, QString note, double amount) {
  amount = sv::amount(amount);
  const Row row{{"provider_id", providerId},
                {"stay_id", stayId},
                {"category", category},
                {"amount", amount},
                {"note", nullIfEmpty(note)}};
  co_await from("hotel_folio_charges").insert(row);
}

// The folio's own lists, here and in fetchCharges, ask for withUnsent(); the sums over many stays
// do not.
QCoro::Task<Rows> HotelSystemService::fetchPayments(QString stayId) {
  co_return (co_await from("hotel_payments")
                 .select("id, method, amount, created_at")
                 .eq("stay_id", stayId)
                 .order("created_at")
                 .withUnsent())
      .rows();
}

QCoro::Task<Rows> HotelSystemService::fetchCharges(QString stayId) {
  co_return (co_await from("hotel_folio_charges")
                 .select("id, category, amount, note, created_at")
                 .eq("stay_id", stayId)
                 .order("created_at")
                 .withUnsent())
      .rows();
}

// Covers every payment of the hotel with no limit in time. When the stays are known,
// fetchPaymentsOfStays reads far less.
QCoro::Task<Rows> HotelSystemService::fetchAllPayments(QString providerId) {
  co_return (
      co_await from("hotel_payments").select("stay_id, amount").eq("provider_id", providerId))
      .rows();
}

QCoro::Task<Rows> HotelSystemService::fetchAllCharges(QString providerId) {
  co_return (
      co_await from("hotel_folio_charges").select("stay_id, amount").eq("provider_id", providerId))
      .rows();
}

LocalQuery HotelSystemService::paymentsOfStaysQuery(const QString &providerId,
                                                    const QJsonArray &stayIds) {
  return amountsOfStays(QStringLiteral("hotel_payments"), providerId, stayIds);
}

LocalQuery HotelSystemService::chargesOfStaysQuery(const QString &providerId,
                                                   const QJsonArray &stayIds) {
  return amountsOfStays(QStringLiteral("hotel_folio_charges"), providerId, stayIds);
}

QCoro::Task<Rows> HotelSystemService::fetchPaymentsOfStays(QString providerId, QJsonArray stayIds) {
  return rowsOf(paymentsOfStaysQuery(providerId, stayIds));
}

QCoro::Task<Rows> HotelSystemService::fetchChargesOfStays(QString providerId, QJsonArray stayIds) {
  return rowsOf(chargesOfStaysQuery(providerId, stayIds));
}

QCoro::Task<QMap<QString, double>>
HotelSystemService::fetchReceiptsByMethod(QString providerId, QDate date, int dayStartHour) {
  // created_at is compared as text in the form sv::iso gives, so both ends of the window have to
  // come from the same helper.
  const auto [start, end] = dayWindow(date, dayStartHour);
  const Rows rows = (co_await from("hotel_payments")
                         .select("method, amount")
                         .eq("provider_id", providerId)
                         .gte("created_at", start)
                         .lt("created_at", end))
                        .rows();
  // Several methods may share one day-close key, so amounts are added up by key. A key seen for
  // the first time starts at 0: payments of 100 and 50 under one key give 150. Methods with no
  // payments that day are absent from the map, not zero.
  QMap<QString, double> sums;
  for (const Row &r : rows) {
    const QString method = sv::text(r.value("method"));
    // Credit given to an agency is no money received.
    if (method == QLatin1String("agency_credit")) continue;
    sums[dayCloseKeyOf(method)] += sv::n(r.value("amount"));
  }
  co_return sums;
}

QCoro::Task<double> HotelSystemService::fetchExtrasForDay(QString providerId, QDate date,
                                                          int dayStartHour) {
  // The same window as fetchReceiptsByMethod, so with equal date and start hour both figures
  // describe the same business day.
  const auto [start, end] = dayWindow(date, dayStartHour);
  const Rows rows = (co_await from("hotel_folio_charges")
                         .select("amount")
                         .eq("provider_id", providerId)
                         .gte("created_at", start)
                         .lt("created_at", end))
                        .rows();
  double sum = 0.0;
  for (const Row &r : rows)
    sum += sv::n(r.value("amount"));
  co_return sum;
}

// Goes back 90 days from the device's date, with the latest first; older expenses stay stored but
// are not listed.
QCoro::Task<Rows> HotelSystemService::fetchExpenses(QString providerId) {
  co_return (co_await from("hotel_expenses")
                 .select("id, category, amount, note, expense_date")
                 .eq("provider_id", providerId)
                 .gte("expense_date", localDateDaysAgo(90))
                 .order("expense_date", false))
      .rows();
}

QCoro::Task<void> HotelSystemService::addExpense(QString providerId, QString category, QString note,
                                                 double amount) {
  // The amount is checked before the row is built, as for payments and charges.
  amount = sv::amount(amount);
  // Of the hotel's business day, as the backend dates an expense written without one.
  const Row row{{"provider_id", providerId},
                {"category", category},
                {"amount", amount},
                {"note", nullIfEmpty(note)},
                {"expense_date", sv::d(BusinessClock::today())}};
  co_await from("hotel_expenses").insert(row);
}

QCoro::Task<HotelSystemService::Settings> HotelSystemService::fetchSettings(QString providerId) {
  const auto row = (co_await from("hotel_system_settings")
                        .select("enabled, accept_platform_requests")
                        .eq("provider_id", providerId)
                        .maybeSingle())
                       .maybeRow();
  // A hotel that has never saved its settings has no row and gets the defaults of Settings.
  Settings s;
  if (!row) co_return s;
  // A missing or non-boolean value falls back separately for each column: the system counts as
  // off, platform requests as accepted.
  s.enabled = row->value("enabled").toBool(false);
  s.acceptPlatform = row->value("accept_platform_requests").toBool(true);
  co_return s;
}

// Writes both switches each time, so a caller changing one must pass the present value of the
// other.
QCoro::Task<void> HotelSystemService::saveSettings(QString providerId, bool acceptPlatform,
                                                   bool enabled) {
  const Row row{{"provider_id", providerId},
                {"enabled", enabled},
                {"accept_platform_requests", acceptPlatform},
                {"updated_at", sv::iso(QDateTime::currentDateTimeUtc())}};
  co_await from("hotel_system_settings").upsert(row, onProvider());
}

// None means that no close is stored for that date, which is how a caller can tell an open day
// from a closed one.
QCoro::Task<std::optional<Row>> HotelSystemService::fetchDayClose(QString providerId, QDate date) {
  co_return (co_await from("hotel_day_closes")
                 .select()
                 .eq("provider_id", providerId)
                 .eq("business_date", sv::d(date))
                 .maybeSingle())
      .maybeRow();
}

// Counted minus expected, so a shortage is negative: 950 and 300 counted against 1000 and 300
// expected gives -50. Only the totals are compared, so 50 short in one method and 50 over in
// another give 0; the two maps stored with the close show such a case.
double HotelSystemService::dayCloseDifference(const QMap<QString, double> &actual,
                                              const QMap<QString, double> &expected) {
  double counted = 0, due = 0;
  for (double v : actual)
    counted += v;
  for (double v : expected)
    due += v;
  return counted - due;
}

// The maps come by value, so the checks below change this copy and not the caller's. The
// difference is worked out here from the checked amounts and is not taken from the caller.
QCoro::Task<void> HotelSystemService::closeDay(QMap<QString, double> actual, QDate date,
                                               QMap<QString, double> expected, QString providerId,
                                               double extrasTotal, double receiptsTotal,
                                               double roomRevenue) {
  if (!date.isValid()) sv::refuse(QStringLiteral("تاريخ يوم الإغلاق غير صالح."));
  requireDayCloseAmounts(actual, true);
  requireDayCloseAmounts(expected, false);
  // Goes through pointers so that the checked amounts replace the parameters themselves, which the
  // row below is built from.
  for (double *v : {&extrasTotal, &receiptsTotal, &roomRevenue})
    *v = sv::amount(*v, true);
  const auto toJson = [](const QMap<QString, double> &m) {
    QJsonObject o;
    for (auto it = m.cbegin(); it != m.cend(); ++it)
      o.insert(it.key(), it.value());
    return o;
  };
  // The two maps are stored as JSON objects keyed by method, next to the totals, so the close
  // keeps its own figures even if payments are added later. It is a plain insert, so nothing here
  // replaces a close already stored.
  const Row row{
      {"provider_id", providerId},       {"business_date", sv::d(date)},
      {"room_revenue", roomRevenue},     {"extras_total", extrasTotal},
      {"receipts_total", receiptsTotal}, {"expected", toJson(expected)},
      {"actual", toJson(actual)},        {"difference", dayCloseDifference(actual, expected)}};
  co_await from("hotel_day_closes").insert(row);
}
