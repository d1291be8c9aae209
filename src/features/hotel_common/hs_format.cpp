#include "features/hotel_common/hs_format.h"

#include "features/hotel_common/hotel_profile.h"
#include "platform/backend/backend_error.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

constexpr QChar kLeftToRightMark(0x200E);

// Rounds to the nearest whole number, halves away from zero, saturating at
// the ends of the 64-bit range; NaN gives 0.
qint64 roundAway(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 9.2233720368547758e18) return std::numeric_limits<qint64>::max();
  if (x <= -9.2233720368547758e18) return std::numeric_limits<qint64>::min();
  return std::llround(x);
}

// Reads a JSON value's text form as a decimal number.
std::optional<double> numberOf(const QJsonValue &value) {
  if (value.isDouble()) return value.toDouble();
  if (!value.isString()) return std::nullopt;
  bool ok = false;
  const double x = value.toString().trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(x)) return std::nullopt;
  return x;
}

} // namespace

QString fmtMillis(qint64 millis) {
  // The magnitude in unsigned arithmetic, so the most negative value is fine too.
  const quint64 m = millis < 0 ? 0 - static_cast<quint64>(millis) : static_cast<quint64>(millis);
  const int dec = HotelProfile::current().numDec();
  quint64 whole = 0;
  quint64 fraction = 0;
  if (dec == 0) {
    whole = (m + 500) / 1000;
  } else if (dec == 2) {
    const quint64 c = m + 5;
    whole = c / 1000;
    fraction = (c / 10) % 100;
  } else {
    whole = m / 1000;
    fraction = m % 1000;
  }
  // An amount that rounds to zero shows no sign.
  const bool negative = millis < 0 && (whole != 0 || fraction != 0);
  const QString grouped = HotelProfile::groupDigits(QString::number(whole));
  QString out;
  // In a right-to-left line a leading minus, or digit groups split by blanks,
  // would be laid out away from the digits without a strong left-to-right start.
  if (negative || grouped.contains(QLatin1Char(' '))) out += kLeftToRightMark;
  if (negative) out += QLatin1Char('-');
  out += grouped;
  if (dec > 0)
    out += QLatin1Char('.') + QStringLiteral("%1").arg(fraction, dec, 10, QLatin1Char('0'));
  return out;
}

std::optional<qint64> parseMillis(const QString &text) {
  QString s = text.trimmed();
  s.replace(QChar(0x066B), QLatin1Char('.'));
  s.remove(QLatin1Char(','));
  for (QChar &c : s) {
    if (c.unicode() >= 0x0660 && c.unicode() <= 0x0669) c = QChar(u'0' + (c.unicode() - 0x0660));
  }
  if (s.isEmpty()) return 0;
  static const QRegularExpression amount(u"^([0-9]+)(?:\\.([0-9]{1,3}))?$"_s);
  const auto match = amount.match(s);
  if (!match.hasMatch()) return std::nullopt;
  bool ok = false;
  const qint64 whole = match.captured(1).toLongLong(&ok);
  const qint64 fraction = match.captured(2).leftJustified(3, QLatin1Char('0')).toLongLong();
  // Amounts beyond the 64-bit range of thousandths are refused.
  constexpr qint64 maxValue = std::numeric_limits<qint64>::max();
  if (!ok || whole > maxValue / 1000 || (whole == maxValue / 1000 && fraction > maxValue % 1000))
    return std::nullopt;
  return whole * 1000 + fraction;
}

qint64 toMillis(std::optional<double> units) {
  return units ? roundAway(*units * 1000.0) : 0;
}

QString millisText(qint64 millis) {
  const quint64 m = millis < 0 ? 0 - quint64(millis) : quint64(millis);
  return QString::asprintf("%s%llu.%03llu", millis < 0 ? "-" : "", m / 1000, m % 1000);
}

QString directErr(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const BackendError &e) {
    if (e.code == QLatin1String("OFFLINE")) return u"هذه الشاشة تحتاج اتصالًا بالإنترنت."_s;
    return e.message.isEmpty() ? u"تعذّر تنفيذ العملية"_s : e.message;
  } catch (...) {
  }
  return u"تعذّر تنفيذ العملية، تحقق من الاتصال بالإنترنت"_s;
}

namespace hs {

qint64 m(const QJsonValue &value) {
  if (value.isNull() || value.isUndefined()) return 0;
  const std::optional<double> x = numberOf(value);
  if (!x) throw FormatError(u"not a number"_s);
  return roundAway(*x * 1000.0);
}

double n(const QJsonValue &value) {
  if (value.isNull() || value.isUndefined()) return 0.0;
  return numberOf(value).value_or(0.0);
}

QString d(const QDateTime &when) {
  const QDate day = when.date();
  return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

QString dt(const QDateTime &when) {
  const QDate day = when.date();
  return QString::asprintf("%d-%02d-%02d", day.year(), day.month(), day.day());
}

QString hm(const QDateTime &when) {
  const QTime t = when.time();
  return QString::asprintf("%02d:%02d", t.hour(), t.minute());
}

QString two(qint64 value) {
  return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

} // namespace hs
