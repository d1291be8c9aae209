/*
 * Reads and writes the hotel tables behind a stay edit through OfflineClient: a stay's history,
 * the cancellation policy, the next booking of its room, the rooms free for its dates and the
 * early checkout setting. The methods share no state and can be called in any order. Reads of
 * history, policy and the setting fall back to empty or default values on failure, while the
 * availability reads and both writes let the exception reach the caller.
 */
#include "features/front_desk/services/stay_edit_service.h"

#include "features/hotel_common/service_values.h"
#include "offline/offline_client.h"

#include <QJsonArray>
#include <QSet>

namespace {

LocalQuery from(const QString &table) {
  return OfflineClient::instance().from(table);
}

// Keeps the first ten characters, so an ISO timestamp is cut to its date and the time of day plays
// no part in the comparisons.
QString day(const Row &stay, const char *column) {
  return sv::text(stay.value(QLatin1String(column))).left(10);
}

// A missing, null or empty room all mean that no room is assigned, so such stays are never
// compared by an empty id.
std::optional<QString> roomOf(const Row &stay) {
  const QJsonValue v = stay.value("room_id");
  if (!v.isString() || v.toString().isEmpty()) return std::nullopt;
  return v.toString();
}

// Only stays in these statuses occupy a room. nextConflict() and freeRooms() share the list so
// that they agree on what blocks one.
const QJsonArray kHoldingStatuses{QStringLiteral("confirmed"), QStringLiteral("in_house")};

} // namespace

// A failed read gives the same empty list as a stay without changes.
QCoro::Task<Rows> StayEditService::changes(QString stayId) {
  try {
    co_return (co_await from("hotel_stay_changes")
                   .select()
                   .eq("stay_id", stayId)
                   .order("created_at", false))
        .rows();
  } catch (...) {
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
    // A value that is not a string leaves the default policy in place.
    if (policy.isString()) p.policy = policy.toString();
  } catch (...) {
    // A fresh object, not p, which may already hold freeDays when a later step throws.
    co_return CancelPolicy{};
  }
  co_return p;
}

// Gives the check-in of the next other stay holding the same room. The bound includes the
// check-out day: for a stay leaving on the 12th, a booking that starts on the 12th is returned, as
// it takes the very next night. Without an assigned room there is nothing to conflict with.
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
  // Two stays overlap when each begins before the other ends. For a stay from the 10th to the
  // 12th, one from the 11th to the 13th blocks its room, while one starting on the 12th does not,
  // so a room can change guests on the same day.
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
    // The stay overlaps itself, so its own row is skipped.
    if (room && sv::text(b.value("id")) != self) taken.insert(*room);
  }
  const auto current = roomOf(stay);
  Rows out;
  for (const Row &r : rooms) {
    const QString id = sv::text(r.value("id"));
    // The current room is left out even though no one else holds it, because moving there would
    // change nothing.
    if (taken.contains(id) || (current && id == *current)) continue;
    if (r.value("status").toString() == QLatin1String("maintenance")) continue;
    out.append(r);
  }
  co_return out;
}

QCoro::Task<void> StayEditService::log(QString providerId, QString stayId, QString kind,
                                       QString detail, Row before, double newTotal, double oldTotal,
                                       StayLogOptions o) {
  sv::amount(newTotal);
  sv::amount(oldTotal);
  sv::amount(o.fee);
  sv::amount(o.refund);
  Row row{
      {"provider_id", providerId},
      {"stay_id", stayId},
      {"kind", kind},
      {"detail", detail},
      {"old_check_in", before.value("check_in")},
      {"old_check_out", before.value("check_out")},
  };
  // Without an after row the new dates are left out of the record altogether, and the same goes
  // for rooms that are not given.
  if (o.after) {
    row.insert("new_check_in", o.after->value("check_in"));
    row.insert("new_check_out", o.after->value("check_out"));
  }
  if (o.oldRoom) row.insert("old_room_id", *o.oldRoom);
  if (o.newRoom) row.insert("new_room_id", *o.newRoom);
  row.insert("old_total", oldTotal);
  row.insert("new_total", newTotal);
  // Positive when the stay becomes dearer: from 300 to 450 gives 150, from 300 to 50 gives -250.
  row.insert("delta", newTotal - oldTotal);
  row.insert("fee", o.fee);
  row.insert("refund", o.refund);
  // A reason of blanks only counts as none.
  const QString reason = o.reason.trimmed();
  if (!reason.isEmpty()) row.insert("reason", reason);
  co_await from("hotel_stay_changes").insert(row);
}

// No settings row and a failed read both give 0.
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
  // Both ends are allowed: 0 and 10 pass, -1 and 11 are refused before a query is made.
  if (nights < 0 || nights > 10)
    sv::refuse(QStringLiteral("عدد ليالي رسوم المغادرة المبكرة يجب أن يكون بين 0 و10."));
  // An upsert, not an update: on a hotel without a settings row an update
  // would store the value nowhere while reporting success.
  const Row row{{"provider_id", providerId}, {"early_checkout_nights", nights}};
  // Naming the conflict column makes a second save for the same provider update its row instead of
  // adding another.
  UpsertOptions onProvider;
  onProvider.onConflict = QStringLiteral("provider_id");
  co_await from("hotel_system_settings").upsert(row, onProvider);
}
