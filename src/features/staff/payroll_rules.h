#pragma once

#include "features/hotel_common/money.h"
#include "features/staff/hotel_payroll_service.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The payroll screen's rules without widgets: how typed values are read and
// held within their bounds, how months and leave days count, and the words and
// colours of the sheet. No payroll figure is computed here.
namespace payroll {

// What a typed amount that is not a number is told.
QString badAmount();
// A typed amount: blanks around it, an optional leading minus, then what
// Money::parse reads (a single comma before one or two digits is the decimal
// point, commas in threes group thousands). The empty text is 0; nothing for
// anything that is not such an amount.
std::optional<Money> readAmount(const QString &typed);
// The policy's work days: a whole number (26 when the text is not one) held
// within 1 to 31.
qint64 workDays(const QString &typed);
// The policy's absence factor: read as an amount (1 when it is not one) held
// within 0 to 5.
double absenceFactor(const QString &typed);
// An amount on the payroll screen: whole units bare (1500, -200), anything
// else with two decimals (1500.50); no grouping, no symbol.
QString amountText(Money amount);
QString factorText(double factor);

// The leave's days, both ends included.
qint64 leaveDays(const QDate &from, const QDate &to);
// The first day of the month `by` months from the month of `month`.
QDate shiftMonth(const QDate &month, int by);
// The month's Arabic name and its year ("يناير 2027").
QString monthTitle(const QDate &month);

// The sheet may be approved and paid: idle, not approved, with lines and a
// total above 0.
bool canApprove(bool busy, const PayRun &run);
// The policy card's line for a basis, the work days and the factor.
QString policyLine(const QString &basis, qint64 workDays, double factor);

// (key, label) in the order the screen offers them.
const QList<std::pair<QString, QString>> &leaveKinds();
const QList<std::pair<QString, QString>> &bases();
// A kind's label; a kind outside the list as it is.
QString kindLabel(const QString &kind);
// A status's label and tag colour; one outside the list as it is, in amber.
QString statusLabel(const QString &status);
QColor statusColor(const QString &status);

} // namespace payroll
