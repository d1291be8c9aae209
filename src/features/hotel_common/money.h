#pragma once

#include <QJsonValue>
#include <QString>

#include <compare>
#include <optional>

// An amount of the hotel's currency, held as whole thousandths so that sums
// and comparisons are exact. Amounts enter as thousandths, as units from a
// formula or the replica, as a backend reply value or as typed text, and
// leave through one of the forms below; no other code formats money.
//
// Which form where:
//   screen()          a figure inside a screen's line or table cell
//   screenSymbol()    the same followed by the currency symbol, inside a sentence
//   screenIsolated()  a figure with its symbol that opens a label of its own
//   desk()            the front desk's whole units with the symbol
//   deskFigure()      the same without the symbol, where a sentence names it once
//   whole()           whole units alone, ungrouped: the marketplace's balance tile
//   plainSymbol()     the marketplace's fixed two decimals with the symbol
//   document()        printed invoices and contracts
//   plain()           spreadsheets, report sums, the day close's cells, the
//                     marketplace's booking rows and the home tiles' room rates
//   backend()         what the backend takes, the custody figures and the unit cost
//   entry()           the text an amount field starts with
//   brief()           the stay edit's previews: whole units bare, else plain()
class Money {
public:
  constexpr Money() = default;
  constexpr explicit Money(qint64 millis) : millis_(millis) {}

  static constexpr Money fromMillis(qint64 millis) { return Money(millis); }
  // Units to thousandths, halves away from zero, saturating at the ends of
  // the 64-bit range; NaN gives 0.
  static Money fromUnits(double units);
  // A backend amount (number or numeric text); null and absent give 0.
  // Throws FormatError when the value is not a number.
  static Money fromReply(const QJsonValue &value);
  // The same, reading anything that is not a number as 0: for a figure that
  // must not cost the whole reply.
  static Money fromReplyOrZero(const QJsonValue &value);
  // Typed text: digits (Arabic-Indic and Persian too), the point or the Arabic decimal
  // separator, at most three decimals, no sign; commas group thousands in
  // threes, or a single comma before one or two digits is the decimal point;
  // the empty text is 0; nothing when the text is not such an amount.
  static std::optional<Money> parse(const QString &typed);

  constexpr qint64 millis() const { return millis_; }
  // For a formula or a reply that wants units.
  double units() const { return double(millis_) / 1000.0; }
  constexpr bool isZero() const { return millis_ == 0; }
  constexpr Money abs() const { return Money(millis_ < 0 ? -millis_ : millis_); }

  constexpr Money operator-() const { return Money(-millis_); }
  constexpr Money operator+(Money other) const { return Money(millis_ + other.millis_); }
  constexpr Money operator-(Money other) const { return Money(millis_ - other.millis_); }
  constexpr Money &operator+=(Money other) {
    millis_ += other.millis_;
    return *this;
  }
  constexpr Money &operator-=(Money other) {
    millis_ -= other.millis_;
    return *this;
  }
  constexpr auto operator<=>(const Money &) const = default;

  // The profile's decimals (0, 2 or 3) and digit grouping, halves away from
  // zero. A negative amount starts with a left-to-right mark so that its sign
  // stays beside the digits in an Arabic line; an amount that rounds to zero
  // has no sign.
  QString screen() const;
  // screen(), a space and the currency symbol.
  QString screenSymbol() const;
  // The same with the figure isolated left to right: a label that starts with
  // it keeps its minus in front and still reads right to left.
  QString screenIsolated() const;
  // Whole units, halves away from zero, grouped and marked as screen(), then
  // a space and the currency symbol.
  QString desk() const;
  // desk() without the symbol.
  QString deskFigure() const;
  // Whole units, halves away from zero, and a leading minus; no grouping, no
  // direction mark, no symbol; an amount that rounds to zero has no sign.
  QString whole() const;
  // plain(), a space and the currency symbol; a negative amount starts with a
  // left-to-right mark.
  QString document() const;
  // Two decimals (halves away from zero), a point and a leading minus; no
  // grouping, no direction mark, no symbol; zero has no sign.
  QString plain() const;
  // plain(), a space and the currency symbol, whatever the profile's decimals
  // and grouping.
  QString plainSymbol() const;
  // Three decimals and a leading minus, as the backend takes amounts:
  // 12500 -> "12.500", -5 -> "-0.005".
  QString backend() const;
  // The shortest decimal text with at least one decimal: 150000 -> "150.0",
  // 33333 -> "33.333".
  QString entry() const;
  // Whole units without decimals ("450"), any other amount as plain().
  QString brief() const;

private:
  qint64 millis_ = 0;
};
