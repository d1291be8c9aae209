/*
 * Asks the backend for the staff activity log, either as a summary of one period or as one page of
 * entries. Both requests start from periodParams, which takes the period's bounds from range and
 * writes them as UTC text, and both go out through call. Nothing is remembered from one page to
 * the next, so paging rests on the id the caller passes as before. Failures are not caught here:
 * they reach the caller, which can turn them into a sentence with errorText.
 */
#include "features/folio/activity_log_service.h"

#include "features/hotel_common/business_clock.h"
#include "offline/failure_text.h"
#include "offline/offline_client.h"
#include "platform/backend/backend_error.h"

#include <QJsonArray>

namespace HotelActivityService {

namespace {

QString utcText(const QDateTime &t) {
  return t.toUTC().toString(Qt::ISODateWithMs);
}

// The log is kept on the backend only: read straight from there.
QCoro::Task<QJsonValue> call(QString name, QJsonObject params) {
  co_return co_await OfflineClient::instance().call(name, params, RpcOptions::reads().direct());
}

QJsonObject periodParams(const QString &pid, const QString &period) {
  const auto [from, to] = range(period);
  QJsonObject p;
  p.insert(QStringLiteral("p_pid"), pid);
  p.insert(QStringLiteral("p_from"), utcText(from));
  p.insert(QStringLiteral("p_to"), utcText(to));
  return p;
}

} // namespace

std::pair<QDateTime, QDateTime> range(const QString &period, const QDateTime &now) {
  // A period is made of the hotel's calendar days, whatever zone the device is set to.
  const QDate today = BusinessClock::hotelDateAt(now);
  const auto from = [](const QDate &day) { return BusinessClock::midnightUtc(day); };
  const QDateTime tomorrow = from(today.addDays(1));
  if (period == QStringLiteral("أمس")) return {from(today.addDays(-1)), from(today)};
  // Today is one of the seven days: on 2026-03-07 the range runs from the midnight that opens
  // 2026-03-01 to the one that opens 2026-03-08.
  if (period == QStringLiteral("آخر 7 أيام")) return {from(today.addDays(-6)), tomorrow};
  if (period == QStringLiteral("هذا الشهر"))
    return {from(QDate(today.year(), today.month(), 1)), tomorrow};
  // A text that matches none of the names above also ends here, so an unknown period reads as
  // today.
  return {from(today), tomorrow};
}

QString when(const QJsonValue &createdAt, const QDateTime &now) {
  // The time, "today" and "yesterday" all read on the hotel's clock.
  const QDateTime at = BusinessClock::hotelTime(createdAt.toString());
  if (!at.isValid()) return {};
  const QString clock = at.toString(QStringLiteral("HH:mm"));
  if (at.date() == BusinessClock::hotelDateAt(now)) return QStringLiteral("اليوم ") + clock;
  if (at.date() == BusinessClock::hotelDateAt(now.addSecs(-24 * 3600)))
    return QStringLiteral("أمس ") + clock;
  return at.toString(QStringLiteral("yyyy-MM-dd ")) + clock;
}

QString errorText(std::exception_ptr error) {
  // Built once, on first use. Code 42501 is PostgreSQL's insufficient privilege, so it gets its
  // own sentence instead of the one about the connection.
  static const FailureText log = [] {
    const QString needsNet = QStringLiteral("تعذّر تحميل السجل: يلزم اتصال بالإنترنت.");
    FailureText f;
    f.codes = {{QStringLiteral("42501"), QStringLiteral("ليست لديك صلاحية سجل النشاط.")}};
    f.unavailable = QStringLiteral("سجل النشاط غير متاح على الخادم حاليًا.");
    f.offline = f.refusal = f.network = f.other = needsNet;
    f.unknown = needsNet;
    return f;
  }();
  return log(error);
}

QCoro::Task<QJsonObject> summary(QString pid, QString period) {
  const QJsonObject params = periodParams(pid, period);
  const QJsonValue reply = co_await call(QStringLiteral("hotel_activity_summary"), params);
  co_return reply.toObject();
}

QCoro::Task<QList<QJsonObject>> list(QString pid, ActivityFilter filter,
                                     std::optional<qint64> before) {
  QJsonObject params = periodParams(pid, filter.period);
  // No actor goes out as an explicit JSON null, while an unset kind or search goes out as an empty
  // string.
  params.insert(QStringLiteral("p_actor"), filter.actor ? QJsonValue(*filter.actor) : QJsonValue());
  params.insert(QStringLiteral("p_kind"), filter.kind);
  params.insert(QStringLiteral("p_q"), filter.search.trimmed());
  params.insert(QStringLiteral("p_limit"), kPageSize);
  params.insert(QStringLiteral("p_before"), before ? QJsonValue(*before) : QJsonValue());
  const QJsonValue reply = co_await call(QStringLiteral("hotel_activity_list"), params);
  QList<QJsonObject> out;
  // A reply that is not an array gives an empty list, because toArray then returns an empty array.
  for (const QJsonValue &v : reply.toArray())
    out.append(v.toObject());
  co_return out;
}

} // namespace HotelActivityService
