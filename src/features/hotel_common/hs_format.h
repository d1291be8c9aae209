#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

// A value that should have been a number (or a picture, ...) was not one.
class FormatError : public std::runtime_error {
public:
  explicit FormatError(const QString &message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromUtf8(what()); }
};

// Money is held as whole thousandths of the currency unit.

// Display text of an amount with the present hotel's decimals and digit
// grouping. Negative amounts, and amounts grouped with blanks, start with a
// left-to-right mark so that the sign and the groups stay beside their digits
// inside an Arabic line; an amount that rounds to zero is shown without sign.
QString fmtMillis(qint64 millis);

// Typed amount (Arabic-Indic digits and the Arabic decimal separator allowed)
// to thousandths; 0 for an empty text; nothing when the text is not an amount.
std::optional<qint64> parseMillis(const QString &text);

// Whole thousandths as decimal text with three places, as the backend takes
// amounts: 12500 -> "12.500", -5 -> "-0.005".
QString millisText(qint64 millis);

// Units to thousandths, halves away from zero; nothing gives 0.
qint64 toMillis(std::optional<double> units);

// Reads an error as the sentence a screen shows for it.
QString directErr(std::exception_ptr error);

// Small helpers that many screens and services share.
namespace hs {

// The same as toMillis.
inline qint64 millis(std::optional<double> units) {
  return toMillis(units);
}
// A backend amount (number or numeric text) to thousandths; null gives 0.
// Throws FormatError when the text is not a number.
qint64 m(const QJsonValue &value);
// A backend number (number or numeric text); null and non-numbers give 0.0.
double n(const QJsonValue &value);

// yyyy-MM-dd with the year padded to four digits.
QString d(const QDateTime &when);
// yyyy-MM-dd with the year written in full, without padding.
QString dt(const QDateTime &when);
// HH:mm.
QString hm(const QDateTime &when);
// At least two digits: 7 -> "07".
QString two(qint64 value);

} // namespace hs
