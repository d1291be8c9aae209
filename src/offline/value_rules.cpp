/*
 * Gives JSON values a text form, an equality and an ordering. compare() works on SortKeys, which
 * keep a value's text and, where it reads as one, its instant: two numbers are compared as
 * numbers, two instants by time and other pairs by text form. equals() leaves instants aside, so
 * 10:00Z and 13:00+03:00 of one day are unequal there yet compare as 0. zoneFreeInstant() reads
 * the same date-times without using the device's time zone.
 */
#include "offline/value_rules.h"

#include "offline/json_text.h"

#include <QCborValue>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QTime>
#include <QTimeZone>

#include <cmath>
#include <optional>

namespace ValueRules {
namespace {
// Qt keeps whole numbers as integers and everything else as doubles.
bool isInteger(const QJsonValue &v) {
  return QCborValue::fromJsonValue(v).isInteger();
}

// A double the way a decimal is written back by the backend's clients: the
// shortest digits, plain notation between 1e-7 and 1e21 (whole values keep
// ".0"), exponent notation outside.
QString decimalText(double d) {
  if (std::isnan(d)) return QStringLiteral("NaN");
  if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  if (d == 0) return std::signbit(d) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
  const QByteArray e = QByteArray::number(d, 'e', QLocale::FloatingPointShortest);
  const int ePos = e.indexOf('e');
  QByteArray mantissa = e.left(ePos);
  const int exp = e.mid(ePos + 1).toInt();
  const bool negative = mantissa.startsWith('-');
  if (negative) mantissa.remove(0, 1);
  const QByteArray digits = QByteArray(mantissa).replace(".", "");
  const int k = int(digits.size());
  const int n = exp + 1; // position of the decimal point after the first digit
  QByteArray out;
  // Places the point among the digits. 1234.5 has digits 12345 and exponent 3, so n is 4 and the
  // second branch splits after 1234. 1e19 has n 20 and gains 19 zeros and ".0". 0.05 has n -1 and
  // gets one zero after "0.". 1e-7 has n -6 and falls through to exponent notation.
  if (k <= n && n <= 21) {
    out = digits + QByteArray(n - k, '0') + ".0";
  } else if (0 < n && n <= 21) {
    out = digits.left(n) + '.' + digits.mid(n);
  } else if (-6 < n && n <= 0) {
    out = "0." + QByteArray(-n, '0') + digits;
  } else {
    out = digits.left(1);
    if (k > 1) out += '.' + digits.mid(1);
    out += 'e';
    out += (n - 1 >= 0 ? "+" : "-");
    out += QByteArray::number(std::abs(n - 1));
  }
  if (negative) out.prepend('-');
  return QString::fromLatin1(out);
}

// Gives -1 for a text too short or a character that is no ASCII digit. The range is left open:
// "99" reads as 99.
int digitsAt(const QString &s, qsizetype at, int count) {
  if (at + count > s.size()) return -1;
  int v = 0;
  for (int i = 0; i < count; ++i) {
    const QChar c = s.at(at + i);
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
    v = v * 10 + (c.unicode() - '0');
  }
  return v;
}

qint64 daysFromCivil(qint64 y, qint64 m, qint64 d) {
  // Months outside 1..12 roll into the neighbouring years, days into months.
  y += (m - 1) >= 0 ? (m - 1) / 12 : -((12 - m) / 12);
  m = ((m - 1) % 12 + 12) % 12 + 1;
  // Counts January and February to the year before, so that a leap day ends its year. 1970-01-01
  // becomes day 306 of year 1969, and the sum below is 719468 - 719468 = 0.
  y -= m <= 2;
  const qint64 era = (y >= 0 ? y : y - 399) / 400;
  const qint64 yoe = y - era * 400;
  const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
  const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + (d - 1);
}

// The instant of an ISO-8601 date-time
// (yyyy-MM-dd[T ]HH[:mm[:ss[.ffffff]]][Z|±HH[:mm]]); a text without a zone is
// local time.
std::optional<Instant> parseInstant(const QString &s, bool zoneLessAsUtc = false) {
  qsizetype i = 0;
  int sign = 1;
  if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
    sign = s[i] == QLatin1Char('-') ? -1 : 1;
    ++i;
  }
  qsizetype yStart = i;
  // isDigit() also accepts the digits of other scripts; the bound of 128 keeps to ASCII.
  while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128)
    ++i;
  const qsizetype yLen = i - yStart;
  if (yLen < 4 || yLen > 6) return std::nullopt;
  const qint64 year = sign * s.mid(yStart, yLen).toLongLong();
  const auto optSep = [&](QChar c) {
    if (i < s.size() && s[i] == c) ++i;
  };
  optSep(QLatin1Char('-'));
  const int month = digitsAt(s, i, 2);
  if (month < 0) return std::nullopt;
  i += 2;
  optSep(QLatin1Char('-'));
  const int day = digitsAt(s, i, 2);
  if (day < 0) return std::nullopt;
  i += 2;
  int hour = 0, minute = 0, second = 0;
  qint32 micros = 0;
  bool hasZone = false;
  qint64 offsetMinutes = 0;
  if (i < s.size()) {
    if (s[i] != QLatin1Char('T') && s[i] != QLatin1Char(' ')) return std::nullopt;
    ++i;
    hour = digitsAt(s, i, 2);
    if (hour < 0) return std::nullopt;
    i += 2;
    const auto timePart = [&](int &out) {
      // `i` moves only on success, so in "10:3" it stays at the colon and the final length check
      // refuses the text.
      qsizetype j = i;
      if (j < s.size() && s[j] == QLatin1Char(':')) ++j;
      const int v = digitsAt(s, j, 2);
      if (v < 0) return false;
      out = v;
      i = j + 2;
      return true;
    };
    if (timePart(minute) && timePart(second) && i < s.size() &&
        (s[i] == QLatin1Char('.') || s[i] == QLatin1Char(','))) {
      ++i;
      const qsizetype fStart = i;
      while (i < s.size() && s[i].unicode() >= '0' && s[i].unicode() <= '9')
        ++i;
      if (i == fStart) return std::nullopt;
      // Keeps six digits and cuts the rest: ".5" gives 500000, ".1234567" gives 123456.
      QString frac = s.mid(fStart, qMin<qsizetype>(i - fStart, 6));
      while (frac.size() < 6)
        frac += QLatin1Char('0');
      micros = frac.toInt();
    }
    if (i < s.size() && s[i] == QLatin1Char(' ')) ++i;
    if (i < s.size()) {
      if (s[i] == QLatin1Char('Z') || s[i] == QLatin1Char('z')) {
        hasZone = true;
        ++i;
      } else if (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')) {
        const int zSign = s[i] == QLatin1Char('-') ? -1 : 1;
        ++i;
        const int zh = digitsAt(s, i, 2);
        if (zh < 0) return std::nullopt;
        i += 2;
        int zm = 0;
        qsizetype j = i;
        if (j < s.size() && s[j] == QLatin1Char(':')) ++j;
        if (const int v = digitsAt(s, j, 2); v >= 0) {
          zm = v;
          i = j + 2;
        }
        hasZone = true;
        // The sign covers hours and minutes together: "-03:30" is -210 minutes.
        offsetMinutes = zSign * (zh * 60 + zm);
      }
    }
  }
  if (i != s.size()) return std::nullopt;
  const qint64 days = daysFromCivil(year, month, day);
  qint64 secs = days * 86400 + hour * 3600 + minute * 60 + second;
  if (hasZone) {
    // A positive offset is ahead of UTC, so 10:00+03:00 becomes 07:00 UTC.
    secs -= offsetMinutes * 60;
  } else if (!zoneLessAsUtc) {
    // Local wall time: let Qt find the offset in force then.
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
    // The fields were counted as if in UTC; taking them out again and rebuilding them as local
    // time gives the real instant. Without a valid local time the UTC count stays.
    const QDateTime local(utc.date(), utc.time(), Qt::LocalTime);
    if (local.isValid()) secs = local.toSecsSinceEpoch();
  }
  return Instant{secs, micros};
}

// A cheap test before parsing. A plain date, or a text with a space in place of the T, does not
// pass, though parseInstant() reads both.
bool looksLikeInstant(const QString &s) {
  return s.size() > 10 && s.contains(QLatin1Char('T'));
}

int numberCompare(const QJsonValue &a, const QJsonValue &b) {
  // Doubles merge neighbours above 2^53: 9007199254740992 and 9007199254740993 would come out
  // equal, so integers are compared as integers.
  if (isInteger(a) && isInteger(b)) {
    const qint64 x = a.toInteger(), y = b.toInteger();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  const double x = a.toDouble(), y = b.toDouble();
  return x < y ? -1 : (x > y ? 1 : 0);
}

bool isNullish(const QJsonValue &v) {
  return v.isNull() || v.isUndefined();
}
} // namespace

QString textForm(const QJsonValue &v) {
  switch (v.type()) {
  case QJsonValue::String:
    return v.toString();
  case QJsonValue::Double:
    return isInteger(v) ? QString::number(v.toInteger()) : decimalText(v.toDouble());
  case QJsonValue::Bool:
    return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  case QJsonValue::Array:
  case QJsonValue::Object:
    return QString::fromUtf8(JsonText::encode(v));
  default:
    return QStringLiteral("null");
  }
}

bool equals(const QJsonValue &a, const QJsonValue &b) {
  if (a.isString() && b.isString()) return a.toString() == b.toString();
  // Settled before the text forms, because null and the text "null" share one.
  if (isNullish(a) || isNullish(b)) return isNullish(a) && isNullish(b);
  if (a.isDouble() && b.isDouble()) return numberCompare(a, b) == 0;
  // Values of different types meet here: the number 5 equals the text "5".
  return textForm(a) == textForm(b);
}

SortKey SortKey::of(const QJsonValue &v) {
  SortKey k;
  k.value = v;
  // A number's text stays empty; compare() makes it only when the other side is not a number.
  if (v.isDouble()) return k;
  k.text = textForm(v);
  if (looksLikeInstant(k.text)) k.instant = parseInstant(k.text);
  return k;
}

int compare(const SortKey &a, const SortKey &b) {
  if (a.value.isDouble() && b.value.isDouble()) return numberCompare(a.value, b.value);
  // Numbers never look like instants, so only prepared texts can be compared as such.
  if (a.instant && b.instant) {
    const auto c = *a.instant <=> *b.instant;
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  // In a mixed pair the number is compared by its text: 10 against "9" comes first, as "1" sorts
  // before "9".
  const QString ta = a.value.isDouble() ? textForm(a.value) : a.text;
  const QString tb = b.value.isDouble() ? textForm(b.value) : b.text;
  const int c = QString::compare(ta, tb, Qt::CaseSensitive);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compare(const QJsonValue &a, const QJsonValue &b) {
  // Prepares both keys on each call; a caller that compares the same values repeatedly can keep
  // their SortKeys instead.
  return compare(SortKey::of(a), SortKey::of(b));
}

std::optional<Instant> zoneFreeInstant(const QString &text) {
  if (!looksLikeInstant(text)) return std::nullopt;
  // The flag reads a text without a zone as UTC; a zone written in the text still counts.
  return parseInstant(text, true);
}
} // namespace ValueRules
