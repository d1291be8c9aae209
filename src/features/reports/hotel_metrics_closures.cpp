// The hotel's room closures and day start hour in the local replica.
#include "features/hotel_common/hotel_settings_store.h"
#include "features/reports/hotel_metrics_service.h"
#include "offline/offline_client.h"
#include "offline/reply.h"

#include <QDateTime>

namespace {

// Used by the three closure methods, so the table name stands in one place.
LocalQuery closuresTable() {
  return OfflineClient::instance().from(QStringLiteral("hotel_room_closures"));
}

// Months and days keep their leading zeros, so text order is also date order: the 9th is written
// 09 and sorts before 10.
QString ymd(const QDate &d) {
  return d.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// The hour is stored as passed, so a 0 stays 0; dayStartHour falls back to 6 only for a missing
// row or value.
QCoro::Task<void> HotelMetricsService::saveDayStartHour(QString providerId, int hour) {
  Row row;
  row.insert(QStringLiteral("provider_id"), providerId);
  row.insert(QStringLiteral("day_start_hour"), hour);
  row.insert(QStringLiteral("updated_at"),
             QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
  co_await HotelSettingsStore::upsertSettings(row);
}

QCoro::Task<QList<QJsonObject>> HotelMetricsService::closures(QString providerId) {
  const QueryResult result =
      co_await closuresTable()
          .select(QStringLiteral("id, room_id, kind, reason, from_date, to_date, auto"))
          .eq(QStringLiteral("provider_id"), providerId)
          .order(QStringLiteral("from_date"), false);
  co_return result.rows();
}

QCoro::Task<void> HotelMetricsService::addClosure(QString providerId, QString roomId, QString kind,
                                                  QString reason, QDate firstNight,
                                                  std::optional<QDate> lastNight) {
  // Trimmed before the test below, so a reason of spaces alone counts as blank and becomes null.
  const QString why = reason.trimmed();
  Row row;
  row.insert(QStringLiteral("provider_id"), providerId);
  row.insert(QStringLiteral("room_id"), roomId);
  row.insert(QStringLiteral("kind"), kind);
  row.insert(QStringLiteral("reason"), why.isEmpty() ? QJsonValue() : QJsonValue(why));
  row.insert(QStringLiteral("from_date"), ymd(firstNight));
  // localInput reads a null to_date as a closure without an end, so an absent last night must not
  // become a text value here.
  row.insert(QStringLiteral("to_date"), lastNight ? QJsonValue(ymd(*lastNight)) : QJsonValue());
  co_await closuresTable().insert(row);
}

QCoro::Task<void> HotelMetricsService::reopen(QJsonObject closure, QDate day) {
  const QString id = closure.value(QLatin1String("id")).toString();
  // The first ten characters are the date part, so a value that also carries a time can still be
  // read.
  const QDate from =
      QDate::fromString(closure.value(QLatin1String("from_date")).toString().left(10), Qt::ISODate);
  // One whose first night cannot be read is left alone: deleting it could
  // take back nights that have passed.
  if (!from.isValid()) throw reply::FormatError(QStringLiteral("from_date: date expected"));
  // to_date is itself a closed night, hence the day before. With day the 10th, a closure from the
  // 3rd now runs from the 3rd to the 9th; one from the 10th or later has no earlier night to keep
  // and goes to the delete below.
  if (from < day) {
    Row values;
    values.insert(QStringLiteral("to_date"), ymd(day.addDays(-1)));
    co_await closuresTable().update(values).eq(QStringLiteral("id"), id);
  } else {
    co_await closuresTable().delete_().eq(QStringLiteral("id"), id);
  }
}
