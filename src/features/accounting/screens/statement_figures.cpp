/*
 * Works out which dates a statement and its comparison cover, and writes amounts, changes and
 * shares as text. The functions keep no state and take today as an argument, so the same input
 * gives the same result. chg, share and trend all round through percent and must rule out a zero
 * base before calling it.
 */
#include "features/accounting/screens/statement_figures.h"

#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"

namespace books {

// range and prevRange test for "last" and "year" and treat other keys as the current month, so a
// new choice needs a branch in both.
QList<std::pair<QString, QString>> periodChoices() {
  return {{QStringLiteral("month"), QStringLiteral("هذا الشهر")},
          {QStringLiteral("last"), QStringLiteral("الشهر الماضي")},
          {QStringLiteral("year"), QStringLiteral("هذه السنة")}};
}

DateRange range(const QString &key, QDate today) {
  const QDate first(today.year(), today.month(), 1);
  // On 15 March 2024 this is 1 to 29 February.
  if (key == QLatin1String("last")) return {first.addMonths(-1), first.addDays(-1)};
  if (key == QLatin1String("year")) return {QDate(today.year(), 1, 1), today};
  return {first, today};
}

DateRange prevRange(const QString &key, QDate today) {
  const QDate first(today.year(), today.month(), 1);
  // QDate::addMonths and addYears clamp the day to the end of a shorter month.
  if (key == QLatin1String("last")) return {first.addMonths(-2), first.addMonths(-1).addDays(-1)};
  if (key == QLatin1String("year")) return {QDate(today.year() - 1, 1, 1), today.addYears(-1)};
  return {first.addMonths(-1), today.addMonths(-1)};
}

QString percent(qint64 num, qint64 den) {
  // In tenths of a percent, in wide integers so that years of books times 1000
  // stay exact; an exact half goes away from zero.
  __int128 n = static_cast<__int128>(num) * 1000;
  __int128 d = den;
  // Moves the sign into n, so that the division and remainder below work on non-negative values.
  if (d < 0) n = -n, d = -d;
  const bool negative = n < 0;
  const __int128 a = negative ? -n : n;
  // For 1 of 16, 1000 / 16 is 62 with remainder 8; twice 8 reaches 16, so q is 63 and the text
  // 6.3.
  const __int128 q = a / d + ((a % d) * 2 >= d ? 1 : 0);
  return (negative ? QStringLiteral("-") : QString()) + QString::number(qint64(q / 10)) +
         QLatin1Char('.') + QString::number(int(q % 10));
}

QString chg(qint64 cur, qint64 prev) {
  if (cur == prev) return QStringLiteral("0");
  const qint64 d = cur - prev;
  QString text =
      (d > 0 ? QStringLiteral("+") : QStringLiteral("-")) + Money(d < 0 ? -d : d).screen();
  // Dividing by the size of prev keeps the percentage's sign equal to the change's: from -4000 to
  // -5000 gives -25.0%. percent writes the minus itself, so only the plus is added.
  if (prev != 0)
    text += QStringLiteral(" (") + (d > 0 ? QStringLiteral("+") : QString()) +
            percent(d, prev < 0 ? -prev : prev) + QStringLiteral("%)");
  return text;
}

QString share(qint64 cur, qint64 n) {
  if (n == 0) return QStringLiteral("—");
  return percent(cur, n) + QLatin1Char('%');
}

QString trend(qint64 cur, qint64 prev) {
  if (prev == 0) return QStringLiteral("—");
  const qint64 d = cur - prev;
  // The arrow carries the direction and the percentage is unsigned; equal amounts give an up arrow
  // with 0.0%.
  return QStringLiteral(" ") + (cur < prev ? QStringLiteral("▼") : QStringLiteral("▲")) +
         QStringLiteral(" ") + percent(d < 0 ? -d : d, prev < 0 ? -prev : prev) + QLatin1Char('%');
}

QString day(QDate date) {
  return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

} // namespace books
