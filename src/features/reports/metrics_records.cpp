/*
 * Makes the occupancy and revenue records and does the date arithmetic of periods and chart
 * buckets. Totals come either from raw counts, with the ratios worked out by HotelMetricsCalc, or
 * from a JSON reply, with the ratios taken as sent. Reading a reply is strict about its dates,
 * names and lists and throws there, but lets a missing count or amount in the totals read as 0.
 * Weeks start on Saturday in both the buckets and the periods.
 */
#include "features/reports/metrics_records.h"

#include "features/hotel_common/money.h"
#include "features/hotel_common/service_values.h"
#include "offline/reply.h"

#include <QJsonArray>
#include <QTimeZone>

#include <cmath>

namespace {

qint64 count(const QJsonValue &v) {
  // A value that is not a number, a missing one included, counts as 0; a fraction is cut, so 3.9
  // gives 3.
  if (!v.isDouble()) return 0;
  return qint64(std::trunc(v.toDouble()));
}

QString requireText(const Row &json, const char *key) {
  const QJsonValue v = json.value(QLatin1String(key));
  if (!v.isString()) throw sv::FormatError(QStringLiteral("%1: text expected").arg(key));
  return v.toString();
}

QDate requireDay(const Row &json, const char *key) {
  return sv::requireDate(json.value(QLatin1String(key)), key);
}

} // namespace

MetricsTotals MetricsTotals::fromCounts(qint64 available, qint64 sold, qint64 outOfService,
                                        qint64 revenue) {
  MetricsTotals t;
  t.availableRoomNights = available;
  t.soldRoomNights = sold;
  t.outOfServiceNights = outOfService;
  t.roomRevenue = revenue;
  t.occupancy = HotelMetricsCalc::occupancy(available, sold);
  t.adr = HotelMetricsCalc::adr(revenue, sold);
  // RevPAR is the same division as ADR over the available nights. Revenue of 900000 thousandths
  // with 6 nights sold of 10 gives an ADR of 150000, a RevPAR of 90000 and an occupancy of 0.6.
  t.revpar = HotelMetricsCalc::adr(revenue, available);
  return t;
}

MetricsTotals MetricsTotals::fromJson(const Row &json) {
  MetricsTotals t;
  t.availableRoomNights = count(json.value("available_room_nights"));
  t.soldRoomNights = count(json.value("sold_room_nights"));
  t.outOfServiceNights = count(json.value("out_of_service_nights"));
  t.roomRevenue = Money::fromReplyOrZero(json.value("room_revenue")).millis();
  t.occupancy = json.value("occupancy").toDouble(0.0);
  t.adr = Money::fromReplyOrZero(json.value("adr")).millis();
  t.revpar = Money::fromReplyOrZero(json.value("revpar")).millis();
  return t;
}

// One shared instance that lasts as long as the program, so the reference may be kept.
const MetricsTotals &MetricsTotals::zero() {
  static const MetricsTotals z;
  return z;
}

MetricsRange MetricsRange::fromJson(const Row &json) {
  // The three dates are read only to reject a malformed reply; the record does not keep them.
  requireDay(json, "from");
  requireDay(json, "to");
  requireDay(json, "data_through");
  MetricsRange r;
  r.current = MetricsTotals::fromJson(reply::map(json.value("current"), QStringLiteral("current")));
  r.roomRevenueGross = Money::fromReplyOrZero(json.value("room_revenue_gross")).millis();
  for (const QJsonValue &v :
       reply::list(json.value(QLatin1String("by_type")), QStringLiteral("by_type"))) {
    const Row m = reply::map(v, QStringLiteral("by_type"));
    r.byType.append({requireText(m, "name"), MetricsTotals::fromJson(m)});
  }
  for (const QJsonValue &v :
       reply::list(json.value(QLatin1String("by_source")), QStringLiteral("by_source"))) {
    const Row m = reply::map(v, QStringLiteral("by_source"));
    SourceMetrics s;
    s.source = requireText(m, "source");
    const QJsonValue sold = m.value("sold_room_nights");
    // Stricter than count(): here a missing number fails the whole reply instead of reading as 0.
    if (!sold.isDouble()) throw sv::FormatError("sold_room_nights: number expected");
    s.soldRoomNights = qint64(std::trunc(sold.toDouble()));
    s.roomRevenue = Money::fromReplyOrZero(m.value("room_revenue")).millis();
    s.roomRevenueGross = Money::fromReplyOrZero(m.value("room_revenue_gross")).millis();
    r.bySource.append(s);
  }
  for (const QJsonValue &v :
       reply::list(json.value(QLatin1String("series")), QStringLiteral("series"))) {
    const Row m = reply::map(v, QStringLiteral("series"));
    r.series.append({requireDay(m, "bucket"), MetricsTotals::fromJson(m)});
  }
  return r;
}

// A source with no figures comes back under the asked name with zeros, so callers can print it
// without a check.
SourceMetrics MetricsRange::source(const QString &name) const {
  for (const SourceMetrics &s : bySource)
    if (s.source == name) return s;
  SourceMetrics none;
  none.source = name;
  return none;
}

qint64 HotelMetricsCalc::adr(qint64 amount, qint64 count) {
  // No nights gives 0 instead of a division by zero.
  if (count < 1) return 0;
  return std::llround(double(amount) / double(count));
}

double HotelMetricsCalc::occupancy(qint64 available, qint64 sold) {
  if (available < 1) return 0.0;
  // Rounded to four decimals: 2 nights sold of 3 give 0.6667.
  return std::round(double(sold) * 10000.0 / double(available)) / 10000.0;
}

MetricsBucket metricsBucketOf(QDate from, QDate to) {
  // The span is one less than the number of days: 32 days make a span of 31 and still get daily
  // points, 33 get weekly ones.
  const qint64 span = from.daysTo(to);
  if (span > 130)
    return MetricsBucket::month;
  return span > 31 ? MetricsBucket::week : MetricsBucket::day;
}

QDate metricsBucketStart(MetricsBucket bucket, QDate day) {
  switch (bucket) {
  case MetricsBucket::month:
    return QDate(day.year(), day.month(), 1);
  case MetricsBucket::week:
    // Qt numbers Monday 1 to Sunday 7, so a Wednesday (3) goes back 4 days to its Saturday.
    return day.addDays(-((day.dayOfWeek() + 1) % 7));
  case MetricsBucket::day:
    break;
  }
  return day;
}

PeriodRange MetricsPeriod::range(const QString &kind, QDate d) {
  // The fields are filled by position: from, prevFrom, prevTo, to. The last day of the period
  // comes last, after both previous dates.
  if (kind == QLatin1String("day")) return {d, d.addDays(-1), d.addDays(-1), d};
  if (kind == QLatin1String("week")) {
    // Monday 1 .. Sunday 7: back 0 days on a Saturday, 1 on a Sunday, 6 on a Friday.
    const QDate from = d.addDays(-((d.dayOfWeek() + 1) % 7));
    return {from, from.addDays(-7), from.addDays(-1), from.addDays(6)};
  }
  if (kind == QLatin1String("year"))
    return {QDate(d.year(), 1, 1), QDate(d.year() - 1, 1, 1), QDate(d.year() - 1, 12, 31),
            QDate(d.year(), 12, 31)};
  // The last day comes from the length of the month: for February 2024 it is the 1st plus 28 days,
  // the 29th. It may lie after the given day.
  const QDate from(d.year(), d.month(), 1);
  return {from, from.addMonths(-1), from.addDays(-1), from.addDays(d.daysInMonth() - 1)};
}
