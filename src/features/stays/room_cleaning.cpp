/*
 * Tells for each asked room whether its cleaning follows a departure or an urgent repair. causes
 * reads the rooms' finished urgent work orders and checked-out stays, keeps the latest day of each
 * kind per room, and hands the two days to causeOf, which compares them.
 */
#include "features/stays/room_cleaning.h"

#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/service_values.h"
#include "offline/offline_client.h"

#include <QJsonArray>

namespace {

LocalQuery from(const QString &table) {
  return OfflineClient::instance().from(table);
}

// An invalid day is dropped, so a room missing from the map means that no dated event was found
// for it.
void keepLatest(QHash<QString, QDate> &latest, const QString &roomId, const QDate &day) {
  if (!day.isValid()) return;
  auto it = latest.find(roomId);
  if (it == latest.end())
    latest.insert(roomId, day);
  else if (day > *it)
    *it = day;
}

} // namespace

CleaningCause RoomCleaning::causeOf(std::optional<QDate> repairOpened,
                                    std::optional<QDate> lastDeparture) {
  // The comparison is strict, so a tie goes to the departure: with a departure on the 10th, a
  // repair opened on the 10th gives departure and one opened on the 11th gives repair.
  if (repairOpened && (!lastDeparture || *lastDeparture < *repairOpened))
    return CleaningCause::repair;
  return CleaningCause::departure;
}

QCoro::Task<QHash<QString, CleaningCause>> RoomCleaning::causes(QString providerId,
                                                                QStringList roomIds) {
  QHash<QString, CleaningCause> out;
  if (roomIds.isEmpty()) co_return out;
  const QJsonArray rooms = QJsonArray::fromStringList(roomIds);
  const LocalQuery ordersRead = from(QStringLiteral("hotel_work_orders"))
                                    .select(QStringLiteral("room_id, created_at"))
                                    .eq(QStringLiteral("provider_id"), providerId)
                                    .inFilter(QStringLiteral("room_id"), rooms)
                                    .eq(QStringLiteral("priority"), QStringLiteral("urgent"))
                                    .eq(QStringLiteral("status"), QStringLiteral("done"));
  const Rows orders = (co_await ordersRead).rows();
  const LocalQuery departuresRead = from(QStringLiteral("hotel_stays"))
                                        .select(QStringLiteral("room_id, check_out"))
                                        .eq(QStringLiteral("provider_id"), providerId)
                                        .inFilter(QStringLiteral("room_id"), rooms)
                                        .eq(QStringLiteral("status"), QStringLiteral("checked_out"));
  const Rows departures = (co_await departuresRead).rows();

  QHash<QString, QDate> repaired, left;
  for (const Row &o : orders) {
    // created_at is a moment while check_out is a day, so the moment becomes a business date
    // before the two are compared. An order whose time cannot be parsed is left out.
    const QDateTime opened = QDateTime::fromString(sv::text(o.value(QStringLiteral("created_at"))),
                                                   Qt::ISODateWithMs);
    if (opened.isValid())
      keepLatest(repaired, sv::text(o.value(QStringLiteral("room_id"))),
                 BusinessClock::businessDateAt(opened, BusinessClock::dayStartHour()));
  }
  for (const Row &s : departures)
    if (const auto day = sv::date(s.value(QStringLiteral("check_out"))))
      keepLatest(left, sv::text(s.value(QStringLiteral("room_id"))), *day);
  const auto dayOf = [](const QHash<QString, QDate> &days, const QString &id) {
    return days.contains(id) ? std::optional<QDate>(days.value(id)) : std::nullopt;
  };
  // Each asked room gets an entry; one with neither event comes out as departure.
  for (const QString &id : roomIds)
    out.insert(id, causeOf(dayOf(repaired, id), dayOf(left, id)));
  co_return out;
}
