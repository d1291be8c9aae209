#pragma once

#include "features/accounting/hotel_accounting_service.h"

#include <QDate>
#include <QList>
#include <QString>

#include <utility>

// The pure rules of the statement sections: the periods a statement covers
// and the texts of its changes and shares.
namespace books {

// The statement period choices, in the order shown: key and label.
QList<std::pair<QString, QString>> periodChoices();

// The period of the statement choice ("month", "last" or "year"; anything
// else is "month") on the given day.
DateRange range(const QString &key, QDate today);
// What that period is compared with: the same span a month ("month"), the
// month before ("last") or a year ("year") earlier, clamped to the month's
// end.
DateRange prevRange(const QString &key, QDate today);

// num / den * 100 with one decimal, halves away from zero; den must not be 0.
// A negative quotient keeps its minus sign even when it rounds to 0.0.
QString percent(qint64 num, qint64 den);
// The change from prev to cur: "0", or the signed difference and, when prev
// is not 0, its percentage of prev: "+1.000 (+25.0%)".
QString chg(qint64 cur, qint64 prev);
// cur as a share of n: "12.5%", or "—" when n is 0.
QString share(qint64 cur, qint64 n);
// The change line of a key figure: " ▲ 25.0%" / " ▼ 10.0%", or "—" when prev
// is 0.
QString trend(qint64 cur, qint64 prev);

// yyyy-MM-dd.
QString day(QDate date);

} // namespace books
