/*
 * Converts loosely typed server values into text, dates and lists, and gives the custody screen
 * its labels, colours and messages. Readers turn missing values into empty text instead of
 * failing. The settlement check works in whole thousandths from the typed text to the difference,
 * and formats amounts only for the line it shows.
 */
#include "features/treasury/custody/custody_records.h"

#include "core/ui/hs_style.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"
#include "offline/reply.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace custody {

QString cur() {
  return HotelProfile::currencySymbol();
}

QString text(const QJsonValue &value) {
  switch (value.type()) {
  case QJsonValue::String:
    return value.toString();
  case QJsonValue::Null:
  case QJsonValue::Undefined:
    return {};
  case QJsonValue::Bool:
    return value.toBool() ? u"true"_s : u"false"_s;
  case QJsonValue::Double: {
    const double x = value.toDouble();
    // Whole numbers print without exponent or fraction, so a numeric id 12.0 becomes "12". Below
    // 1e15 a double holds every integer exactly and the cast cannot overflow; from there on the
    // general format applies, and 1e15 itself becomes "1e+15".
    if (x == std::floor(x) && std::abs(x) < 1e15) return QString::number(qint64(x));
    return QString::number(x, 'g', 15);
  }
  case QJsonValue::Array:
    return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
  case QJsonValue::Object:
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
  }
  return {};
}

bool present(const QJsonValue &value) {
  return !reply::absent(value);
}

QString day(const QJsonValue &value) {
  if (!present(value)) return {};
  QString s = text(value).trimmed();
  // The database writes "+03" where ISO-8601 wants "+03:00".
  static const QRegularExpression shortZone(u"([+-]\\d\\d)$"_s);
  // The length test protects plain dates: "2024-05-01" has 10 characters and ends in "-01", which
  // the pattern would take for a zone. A longer "2024-05-01 10:00:00+03" ends in "+03:00"
  // afterwards, and a zone already written with minutes does not match.
  if (s.size() > 10) s.replace(shortZone, u"\\1:00"_s);
  const QDateTime when = BusinessClock::hotelTime(s);
  if (when.isValid()) return hs::dt(when);
  const QDate date = QDate::fromString(s, Qt::ISODate); // a date alone is that day
  return date.isValid() ? hs::dt(date.startOfDay()) : QString();
}

QList<QJsonObject> list(const QJsonValue &value) {
  return reply::entries(value);
}

bool granted(const QJsonObject &answer, const QString &key) {
  return reply::isTrue(answer.value(key));
}

Choices employees(const QJsonObject &custodyReply) {
  Choices out;
  for (const QJsonObject &e : list(custodyReply.value("employees"_L1))) {
    const QString id = text(e.value("id"_L1));
    const QString name = text(e.value("name"_L1));
    // A linear search over the list keeps the reply's order, which a sorted map would lose.
    // Entries without an id all share the empty key and so collapse into one.
    auto at = std::find_if(out.begin(), out.end(), [&](const auto &p) { return p.first == id; });
    if (at == out.end())
      out.append({id, name});
    else
      at->second = name;
  }
  return out;
}

QString badAmountText() {
  return u"اكتب المبلغ أرقامًا موجبة بثلاث خانات عشرية على الأكثر"_s;
}

SettleCheck settleCheck(qint64 held, const QString &spentText, const QString &actualText) {
  SettleCheck c;
  const std::optional<Money> spent = Money::parse(spentText);
  const std::optional<Money> actual = Money::parse(actualText);
  // On unreadable input expected and diff stay 0, which looks like a match, so callers must test
  // readable before using either.
  if (!spent || !actual) {
    c.line = badAmountText();
    c.color = HsC::red;
    return c;
  }
  c.readable = true;
  // With 100000 held, "60" spent and "39.5" counted, expected is 40000 and diff is 39500 - 40000 =
  // -500, a shortage of half a unit. The sign chooses the note added below, and only an exact 0 is
  // green.
  c.expected = held - spent->millis();
  c.diff = actual->millis() - c.expected;
  c.line = u"المتوقع: "_s + Money(c.expected).backend() + u" — الفرق: "_s +
           Money(c.diff).backend() + u' ' + cur();
  if (c.diff < 0) c.line += u"  (عجز يُرحَّل إلى فروقات الصندوق)"_s;
  if (c.diff > 0) c.line += u"  (زيادة تُرحَّل إلى فروقات الصندوق)"_s;
  c.color = c.diff == 0 ? HsC::green : HsC::amber;
  return c;
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const Choices &settleCategories() {
  static const Choices c{{u"purchase"_s, u"مشتريات ومستلزمات"_s},
                         {u"maint"_s, u"صيانة"_s},
                         {u"utility"_s, u"كهرباء وماء ووقود"_s},
                         {u"salary"_s, u"رواتب"_s},
                         {u"other"_s, u"أخرى"_s}};
  return c;
}

const Choices &conditions() {
  static const Choices c{{u"new"_s, u"جديد"_s},
                         {u"used"_s, u"مستعمل"_s},
                         {u"damaged"_s, u"تالف"_s},
                         {u"lost"_s, u"مفقود"_s}};
  return c;
}

QString conditionLabel(const QString &key) {
  for (const auto &[k, label] : conditions())
    if (k == key) return label;
  return {};
}

QColor conditionColor(const QString &key) {
  if (key == "new"_L1) return HsC::green;
  if (key == "used"_L1) return HsC::blue;
  if (key == "damaged"_L1) return HsC::amber;
  // Red covers "lost" and also any key outside the table, for which conditionLabel gives no text.
  return HsC::red;
}

QString statusLabel(const QString &status) {
  if (status == "assigned"_L1) return u"مع موظف"_s;
  if (status == "lost"_L1) return u"مفقود"_s;
  if (status == "retired"_L1) return u"خارج الخدمة"_s;
  // Any status not named above, an empty one included, reads as in the store; statusColor gives it
  // the muted colour, which "retired" shares.
  return u"في المخزن"_s;
}

QColor statusColor(const QString &status) {
  if (status == "assigned"_L1) return HsC::amber;
  if (status == "lost"_L1) return HsC::red;
  return HsC::muted;
}

QString printMessage(const QString &code) {
  // These two codes are matched by prefix, and what follows the colon is ignored. The others must
  // match whole.
  if (code.startsWith("direct:"_L1)) return u"أُرسل المستند إلى الطابعة الافتراضية"_s;
  if (code.startsWith("saved:"_L1)) return u"تم حفظ الملف"_s;
  if (code == "nodefault"_L1)
    return u"لا توجد طابعة افتراضية في ويندوز، فُتحت نافذة اختيار الطابعة"_s;
  if (code == "error"_L1) return u"تعذّر إنشاء المستند"_s;
  return {};
}

} // namespace custody
