/*
 * Turns the figures, dates and codes of a report into the texts and chart points that are printed.
 * The functions that read stored values accept missing or malformed ones and answer with a fixed
 * fallback instead of throwing, so one odd row does not stop a report. The formatting functions
 * build on each other: m() on n(), share() on pct(), the labels on tr(). Language and currency are
 * asked of the hotel profile at each call; only constant lookup tables are kept.
 */
#include "features/ready_reports/report_format.h"

#include "features/documents/report/report_doc.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/money.h"
#include "features/hotel_common/payment_methods.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace rf {

QString tr(const QString &ar, const QString &en) {
  return HotelProfile::tr(ar, en);
}

QString n(double units) {
  // Money's plain form (two decimals, halves away from zero, no sign on a zero) with its whole
  // part grouped by commas; a minus keeps to its digits in a right-to-left line.
  QString figure = Money::fromUnits(units).plain();
  const bool negative = figure.startsWith(u'-');
  // The minus is taken off before grouping so that it is not counted as a digit: "-123.00" would
  // otherwise become "-,123.00".
  if (negative) figure.remove(0, 1);
  // Commas go in from right to left, so an insertion does not shift the positions still to come.
  // In "1234567.89" the point is at 7, so they go in at 4 and then 1, giving "1,234,567.89".
  // Stopping above 0 keeps "123.00" free of a leading comma.
  for (qsizetype at = figure.indexOf(u'.') - 3; at > 0; at -= 3)
    figure.insert(at, u',');
  return negative ? QChar(0x200E) + (u'-' + figure) : figure;
}

QString m(double units) {
  return n(units) + u' ' + HotelProfile::currencySymbol();
}

QString pct(double percent) {
  return QString::number(percent, 'f', 1) + u'%';
}

QString count(qint64 value) {
  return QString::number(value);
}

QString rate(double percent) {
  QString text = QString::number(percent, 'f', 3);
  // The three fixed decimals guarantee a point, so the loop cannot eat the zeros of the whole
  // part: "10.000" shrinks to "10." and then to "10", "12.400" to "12.4". A tiny negative such as
  // -0.0001 ends as "-0", which the last line turns into "0".
  while (text.endsWith(u'0'))
    text.chop(1);
  if (text.endsWith(u'.')) text.chop(1);
  return text == u"-0"_s ? u"0"_s : text;
}

double num(const QJsonValue &value) {
  if (value.isDouble()) return value.toDouble();
  if (value.isString()) {
    bool ok = false;
    const double x = value.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(x) ? x : 0;
  }
  return 0;
}

QString ds(const QJsonValue &value) {
  QString t;
  if (value.isString())
    t = value.toString();
  else if (value.isDouble())
    t = QString::number(value.toDouble());
  // Cutting to ten characters drops the time from a text such as "2024-03-05T10:00". Whether those
  // characters form a real date is not checked here; nights() does that when it parses them.
  return t.size() < 10 ? u"—"_s : t.left(10);
}

QString text(const QJsonValue &value) {
  // An object or an array matches none of the branches and therefore ends as a dash, like null.
  QString t;
  if (value.isString())
    t = value.toString();
  else if (value.isDouble())
    t = QString::number(value.toDouble());
  else if (value.isBool())
    t = value.toBool() ? u"true"_s : u"false"_s;
  return t.isEmpty() ? u"—"_s : t;
}

QString period(const HotelReport &report) {
  return report.from.toString(u"yyyy-MM-dd"_s) + u" ← "_s + report.to.toString(u"yyyy-MM-dd"_s);
}

QString cat(const QString &category) {
  if (!HotelProfile::isEn()) return category;
  static const QMap<QString, QString> english{{u"كهرباء"_s, u"Electricity"_s},
                                              {u"رواتب"_s, u"Salaries"_s},
                                              {u"صيانة"_s, u"Maintenance"_s},
                                              {u"مشتريات"_s, u"Purchases"_s}};
  // The stored Arabic name is the lookup key, and a category outside the table is returned as it
  // stands.
  return english.value(category, category);
}

QString pay(const QString &method) {
  if (HotelProfile::isEn()) {
    static const QMap<QString, QString> english{
        {u"cash"_s, u"Cash"_s},
        {u"card"_s, u"Bank card"_s},
        {u"wallet"_s, u"Digital wallet"_s},
        {u"company_transfer"_s, u"Company transfer"_s},
        {u"agency_credit"_s, u"Agency credit"_s},
        {u"pos"_s, u"POS"_s},
        {u"bank"_s, u"Bank transfer"_s},
        {u"cheque"_s, u"Cheque"_s},
        {u"card_online"_s, u"Online card"_s},
        {u"other"_s, u"Other"_s}};
    // A method that is not in the English table falls through to the shared labels and, failing
    // those, to its stored code, so an unknown method still shows up in the report.
    if (english.contains(method)) return english.value(method);
  }
  if (method == u"other"_s) return u"أخرى (تحويل/شيك/إلكتروني)"_s;
  if (kAllPayLabels().contains(method)) return kAllPayLabels().value(method);
  return method;
}

QString stStatus(const QString &status) {
  if (status == u"in_house"_s) return tr(u"مقيم"_s, u"In-house"_s);
  if (status == u"checked_out"_s) return tr(u"غادر"_s, u"Checked out"_s);
  if (status == u"cancelled"_s) return tr(u"ملغى"_s, u"Cancelled"_s);
  // Any status other than the three above reads as confirmed, an empty one included.
  return tr(u"مؤكد"_s, u"Confirmed"_s);
}

QString service(const QString &category) {
  if (category == u"restaurant"_s) return tr(u"مطعم ومشروبات"_s, u"Restaurant & drinks"_s);
  if (category == u"laundry"_s) return tr(u"مغسلة"_s, u"Laundry"_s);
  if (category == u"minibar"_s) return tr(u"ميني بار"_s, u"Minibar"_s);
  if (category == u"other"_s) return tr(u"خدمات أخرى"_s, u"Other services"_s);
  return category;
}

QString source(const QString &source) {
  if (source == u"platform"_s) return tr(u"زنتافو"_s, u"Zentavo"_s);
  return tr(u"الاستقبال"_s, u"Front desk"_s);
}

int nights(const QJsonObject &stay) {
  // ds() removes the time and gives a dash for a missing value; the dash does not parse, so a stay
  // lacking either date counts as one night. 5 to 8 March gives 3, while leaving on the day of
  // arrival or before it gives 1.
  const QDate in = QDate::fromString(ds(stay.value(u"check_in"_s)), Qt::ISODate);
  const QDate out = QDate::fromString(ds(stay.value(u"check_out"_s)), Qt::ISODate);
  if (!in.isValid() || !out.isValid()) return 1;
  const qint64 days = in.daysTo(out);
  if (days < 1) return 1;
  // The limit is applied while the count is still 64 bits wide, so the conversion to int cannot
  // overflow.
  return int(std::min<qint64>(days, 10000));
}

QList<QPair<QString, double>> json(const QJsonValue &value) {
  QJsonValue v = value;
  // The map may arrive as JSON text. It is parsed first, so that both forms continue as an object
  // below.
  if (v.isString()) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
    v = doc.object();
  }
  if (!v.isObject()) return {};
  // A stored object keeps no order of its own: the day-close groups come in their usual order,
  // any other key after them by name.
  static const QStringList groups{u"cash"_s, u"card"_s, u"wallet"_s, u"company_transfer"_s,
                                  u"other"_s};
  QList<QPair<QString, double>> out;
  const QJsonObject o = v.toObject();
  QStringList keys = o.keys();
  // Unlisted keys all get the same rank, one past the last group, and keys() delivers them by
  // name, an order the stable sort preserves. For example bank, card, cash, cheque rank 5, 1, 0, 5
  // and come out as cash, card, bank, cheque.
  std::stable_sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
    const qsizetype ia = groups.contains(a) ? groups.indexOf(a) : groups.size();
    const qsizetype ib = groups.contains(b) ? groups.indexOf(b) : groups.size();
    return ia < ib;
  });
  for (const QString &key : keys) {
    const QJsonValue item = o.value(key);
    // A null amount counts as zero and keeps its line, unlike a text or an object, which empties
    // the whole result.
    if (item.isNull()) {
      out.append({key, 0.0});
    } else if (item.isDouble()) {
      out.append({key, item.toDouble()});
    } else {
      return {}; // a value that is not a number spoils the map
    }
  }
  return out;
}

QList<RPoint> series(const HotelReport &report,
                     const std::function<double(const MetricsTotals &)> &valueOf) {
  const QList<SeriesPoint> &points = report.metrics.series;
  const qsizetype total = points.size();
  if (total == 0) return {};
  // Adding 39 before dividing rounds the step up: 40 points give step 1 and all are drawn, 41 give
  // step 2 and 21 columns, 90 give step 3 and 30 columns. Each column shows the value of the one
  // point it lands on.
  const qsizetype step = std::clamp<qsizetype>((total + 39) / 40, 1, 1000);
  QList<RPoint> out;
  for (qsizetype i = 0; i < total; i += step) {
    const QDate bucket = points[i].bucket;
    const int label = report.days <= 62 ? bucket.day() : bucket.month();
    out.append({QString::number(label), valueOf(points[i].totals)});
  }
  return out;
}

QString columnValue(double value) {
  // Only values from 1000 up are shortened. Negative ones are written out whatever their size, so
  // -1500 stays "-1500".
  if (value >= 1000) return QString::number(value / 1000, 'f', 1) + u'k';
  return QString::number(value, 'f', 0);
}

QString share(double part, double whole) {
  // The test also keeps a period without any amounts from dividing by zero.
  return whole > 0 ? pct(part / whole * 100) : u"—"_s;
}

QString shareTotal(double whole) {
  // A fixed text instead of a sum of the printed shares: three equal parts print as 33.3% each,
  // which would add up to 99.9%.
  return whole > 0 ? u"100.0%"_s : u"—"_s;
}

QList<QPair<QString, double>> largestFirst(QList<QPair<QString, double>> amounts) {
  std::stable_sort(amounts.begin(), amounts.end(),
                   [](const auto &a, const auto &b) { return a.second > b.second; });
  return amounts;
}

RNote emptyNote(const QString &ar, const QString &en) {
  return RNote{tr(ar, en)};
}

} // namespace rf
