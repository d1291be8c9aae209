#include "features/hotel_common/money.h"

#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/hs_format.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

constexpr QChar kLeftToRightMark(0x200E);
constexpr QChar kLeftToRightIsolate(0x2066);
constexpr QChar kPopIsolate(0x2069);

// Rounds to the nearest whole number, halves away from zero, saturating at
// the ends of the 64-bit range; NaN gives 0.
qint64 roundAway(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 9.2233720368547758e18) return std::numeric_limits<qint64>::max();
  if (x <= -9.2233720368547758e18) return std::numeric_limits<qint64>::min();
  return std::llround(x);
}

// The magnitude in unsigned arithmetic, so that the most negative value is fine too.
quint64 magnitude(qint64 millis) {
  return millis < 0 ? 0 - static_cast<quint64>(millis) : static_cast<quint64>(millis);
}

// Grouped whole digits with their sign. In a right-to-left line a leading
// minus would be laid out away from the digits without a strong left-to-right
// start; the groups themselves stay together (see HotelProfile::groupDigits).
QString markedFigure(bool negative, quint64 whole, const QString &decimals) {
  const QString grouped = HotelProfile::groupDigits(QString::number(whole));
  if (!negative) return grouped + decimals;
  return kLeftToRightMark + QLatin1Char('-') + grouped + decimals;
}

QString withSymbol(const QString &figure) {
  return figure + QLatin1Char(' ') + HotelProfile::currencySymbol();
}

} // namespace

Money Money::fromUnits(double units) {
  return Money(roundAway(units * 1000.0));
}

Money Money::fromReply(const QJsonValue &value) {
  if (value.isNull() || value.isUndefined()) return Money();
  if (value.isDouble()) return fromUnits(value.toDouble());
  bool ok = false;
  const double x = value.isString() ? value.toString().trimmed().toDouble(&ok) : 0.0;
  if (!ok || !std::isfinite(x)) throw FormatError(u"not a number"_s);
  return fromUnits(x);
}

Money Money::fromReplyOrZero(const QJsonValue &value) {
  return fromUnits(hs::n(value));
}

std::optional<Money> Money::parse(const QString &typed) {
  QString s = typed.trimmed();
  s.replace(QChar(0x066B), QLatin1Char('.'));
  // The Arabic-Indic digits and their Persian forms.
  for (QChar &c : s) {
    for (const char16_t zero : {u'\u0660', u'\u06F0'})
      if (c.unicode() >= zero && c.unicode() <= zero + 9) c = QChar(u'0' + (c.unicode() - zero));
  }
  if (s.contains(QLatin1Char(','))) {
    // Commas group thousands ("1,234.5", as amounts are shown); a single comma
    // that does not start a group of three is the decimal point ("50,5").
    // Anything else is not read at all rather than read wrong.
    static const QRegularExpression grouped(u"^[0-9]{1,3}(?:,[0-9]{3})+(?:\\.[0-9]+)?$"_s);
    static const QRegularExpression decimalComma(u"^[0-9]+,[0-9]{1,2}$"_s);
    if (grouped.match(s).hasMatch())
      s.remove(QLatin1Char(','));
    else if (decimalComma.match(s).hasMatch())
      s.replace(QLatin1Char(','), QLatin1Char('.'));
    else
      return std::nullopt;
  }
  if (s.isEmpty()) return Money();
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
  return Money(whole * 1000 + fraction);
}

QString Money::screen() const {
  const quint64 m = magnitude(millis_);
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
  const bool negative = millis_ < 0 && (whole != 0 || fraction != 0);
  const QString decimals =
      dec > 0 ? QLatin1Char('.') + u"%1"_s.arg(fraction, dec, 10, QLatin1Char('0')) : QString();
  return markedFigure(negative, whole, decimals);
}

QString Money::screenSymbol() const {
  return withSymbol(screen());
}

QString Money::screenIsolated() const {
  return withSymbol(kLeftToRightIsolate + screen() + kPopIsolate);
}

QString Money::desk() const {
  return withSymbol(deskFigure());
}

QString Money::deskFigure() const {
  const quint64 units = (magnitude(millis_) + 500) / 1000;
  return markedFigure(millis_ < 0 && units > 0, units, QString());
}

QString Money::whole() const {
  const quint64 units = (magnitude(millis_) + 500) / 1000;
  return (millis_ < 0 && units > 0 ? u"-"_s : QString()) + QString::number(units);
}

QString Money::document() const {
  const QString figure = plain();
  return withSymbol(figure.startsWith(QLatin1Char('-')) ? kLeftToRightMark + figure : figure);
}

QString Money::plain() const {
  const quint64 cents = (magnitude(millis_) + 5) / 10;
  return u"%1%2.%3"_s.arg(millis_ < 0 && cents > 0 ? u"-"_s : QString())
      .arg(cents / 100)
      .arg(cents % 100, 2, 10, QLatin1Char('0'));
}

QString Money::plainSymbol() const {
  return withSymbol(plain());
}

QString Money::backend() const {
  const quint64 m = magnitude(millis_);
  return QString::asprintf("%s%llu.%03llu", millis_ < 0 ? "-" : "", m / 1000, m % 1000);
}

QString Money::brief() const {
  if (millis_ % 1000 == 0) return QString::number(millis_ / 1000);
  return plain();
}

QString Money::entry() const {
  const quint64 m = magnitude(millis_);
  QString fraction = QString::number(m % 1000).rightJustified(3, QLatin1Char('0'));
  while (fraction.size() > 1 && fraction.endsWith(QLatin1Char('0')))
    fraction.chop(1);
  return u"%1%2.%3"_s.arg(millis_ < 0 ? u"-"_s : QString()).arg(m / 1000).arg(fraction);
}
