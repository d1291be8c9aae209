#pragma once

#include "features/reports/hotel_report.h"

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>

struct RNote;
struct RPoint;

// The texts every ready report is written with. Wording follows the hotel profile's language at
// the time of the call; figures are ASCII digits with "," groups whatever the profile holds.
namespace rf {

// The English text when the profile language is "en", else the Arabic one.
QString tr(const QString &ar, const QString &en);
// Two decimals, "," between groups of three, a leading minus: 1234567.891 -> 1,234,567.89.
QString n(double units);
// n(), a space and the currency symbol.
QString m(double units);
// A percentage with one decimal and "%" (12.34 -> 12.3%).
QString pct(double percent);
// A whole number as written in counts.
QString count(qint64 value);
// A percent without decimals when whole, else with its decimals ("10", "12.4").
QString rate(double percent);
// A row value as a decimal; null, absent or not a number gives 0.
double num(const QJsonValue &value);
// The first ten characters of a value's text; a shorter text (null too) gives "—".
QString ds(const QJsonValue &value);
// A value's text, or "—" when absent, null or empty.
QString text(const QJsonValue &value);
// "from ← to", yyyy-MM-dd.
QString period(const HotelReport &report);
// An expense category, in English for the four known ones when the profile is English.
QString cat(const QString &category);
// A payment method's label.
QString pay(const QString &method);
// A stay's status as the reports name it.
QString stStatus(const QString &status);
// A service category of the folio extras; an unknown one as stored.
QString service(const QString &category);
// A booking source: the marketplace, or the front desk for any other.
QString source(const QString &source);
// The nights of a stay row (check_in, check_out): at least 1, at most 10000.
int nights(const QJsonObject &stay);
// A stored map of method to amount (a JSON text or an object); anything else gives none.
QList<QPair<QString, double>> json(const QJsonValue &value);
// The points of a column chart over the metrics series, at most 40: days of the month as
// labels, or month numbers when the period is longer than 62 days.
QList<RPoint> series(const HotelReport &report, const std::function<double(const MetricsTotals &)> &valueOf);
// A column value: 1500 -> "1.5k", 950 -> "950".
QString columnValue(double value);
// part / whole as a share with one decimal, "—" when the whole is not above zero.
QString share(double part, double whole);
// The share cell of a total row: "100.0%", or "—" when the whole is not above zero.
QString shareTotal(double whole);
// The amounts listed largest first (ties keep their order).
QList<QPair<QString, double>> largestFirst(QList<QPair<QString, double>> amounts);
// A note block of the two texts.
RNote emptyNote(const QString &ar, const QString &en);

} // namespace rf
