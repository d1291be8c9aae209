#pragma once

#include "features/shifts/shift_records.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// What the shifts screen and its dialogs work out from the rows, without
// widgets: periods, filters, key figures, days, and the texts of cells,
// nets and amount fields.
namespace shiftrules {

inline const QColor kInk = QColor::fromRgba(0xFF14213D);
inline const QColor kGreen = QColor::fromRgba(0xFF0D6B30);
inline const QColor kRed = QColor::fromRgba(0xFFDC2626);
inline const QColor kAmber = QColor::fromRgba(0xFFD97706);
inline const QColor kBlue = QColor::fromRgba(0xFF1E4FD8);
inline const QColor kGrey = QColor::fromRgba(0xFF6B7794);

// The period chips in their order: index and label.
const QList<std::pair<int, QString>> &periods();
// The first and last day of a period; any unknown index is today alone.
std::pair<QDate, QDate> dates(int period, const QDate &today);

// The rows of that status ("all": every row), newest opening first.
QList<HShiftRow> filtered(const QList<HShiftRow> &rows, const QString &status);

// The key figures, always over every row of the list.
struct Figures {
  int count = 0;
  qint64 sales = 0;
  int pending = 0;
  int open = 0;
};
Figures figures(const QList<HShiftRow> &rows);

// Rows grouped by the date of their opening on the hotel's clock, newest day first, each
// day keeping the rows' order.
struct Day {
  QDate date;
  QList<HShiftRow> rows;
  qint64 total() const;
};
QList<Day> days(const QList<HShiftRow> &rows);
// The weekday's name, a space and DD/MM/YYYY.
QString dayTitle(const QDate &date);

// "yyyy-MM-dd  HH:mm" on the hotel's clock; "—" for none.
QString dateTime(const std::optional<QDateTime> &at);

// The label of a payment key: cash, an electronic service, or the key as sent.
QString keyLabel(const QString &key);

// A text in its colour.
struct Shown {
  QString text;
  QColor color;
};
// The difference column of the table: only a confirmed row with a difference.
Shown diffCell(const HShiftRow &row);
// The status tag: text, background and text colour.
struct Tag {
  QString text;
  QColor background;
  QColor foreground;
};
Tag statusTag(const QString &status);
// Received minus expected as the confirmation shows it; the total row says
// "لا فرق" where a key's row says "—".
Shown net(qint64 received, qint64 expected, bool total = false);

// What an amount field starts with: the amount in units, no grouping, exactly
// as many decimals as reading it back needs.
QString startText(qint64 millis);
// A typed amount: as the amount fields read it, with a leading minus allowed
// (a shift whose refunds passed its takings owes a negative amount).
std::optional<qint64> readAmount(const QString &typed);

// How a money move was paid, in words.
QString moveWay(const QJsonObject &move);

} // namespace shiftrules
