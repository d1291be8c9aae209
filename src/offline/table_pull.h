#pragma once

#include "offline/local_db.h"

#include "offline/pull_rule.h"
#include "offline/row.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

// How the synchroniser pulls a mirrored table (one record per table, kept in
// the table catalogue), and the small rules around windows, cursors and timing.
namespace TablePull {

// The pulled tables in pull order (the table catalogue's).
const QList<Rule> &rules();
// The first pulled table with a watch, or null.
const Rule *watchedRule();

inline constexpr int kPageSize = 1000;
// Tables fetched at the same time: consecutive runs of this many, taken in turn.
inline constexpr int kGroupSize = 8;

inline constexpr qint64 kCursorLagSecs = 30;
inline constexpr qint64 kEmptyCursorLagSecs = 300;
inline constexpr qint64 kFullPullEverySecs = 5 * 60;
inline constexpr qint64 kPullDueSecs = 20;

// Calendar date as yyyy-MM-dd.
QString date(const QDateTime &t);
// An instant as ISO-8601 text in UTC with milliseconds and "Z".
QString isoUtc(const QDateTime &t);
// Reads ISO-8601 text; no zone means local time. Invalid when it does not read.
QDateTime parseInstant(const QString &text);

// The lower bound of the table's window at `now`, or empty without a window:
// an instant in UTC for created_at, the local calendar date for any other column.
QString windowBound(const Rule &rule, const QDateTime &now);

// The cursor to store after a fetch of a table with a cursor column, or nothing
// when the stored cursor stays. `fromCursor` tells whether the fetch used one.
std::optional<QString> newCursor(const Rule &rule, const Rows &rows, bool fromCursor,
                                 const QDateTime &now);

// newCursor, worked out apart from the window's thread for many rows: reading the instant of
// every row of years of payments holds the window for a tenth of a second. `rows` stays as it
// is until the task has ended.
QCoro::Task<std::optional<QString>> newCursorApart(const Rule &rule, const Rows &rows,
                                                   bool fromCursor, QDateTime now);

// Meta key of a table's change cursor.
QString cursorKey(const QString &hotelId, const QString &table);

bool fullPullDue(bool forceFull, const std::optional<QDateTime> &lastFullPullAt,
                 const QDateTime &now);
bool pullDue(const std::optional<QDateTime> &lastPullAt, bool dirty, const QDateTime &now);

// What one pull brought: per table the rows, whether they are merged into the
// table (fetched from a cursor) or replace it, and the table's new cursor.
struct Fetched {
  QString table;
  Rows rows;
  bool merge = false;
  std::optional<QString> cursor;

  // Where the rows differ from the documents held (compare()): the positions of the rows
  // to write, new or changed (the last row of a key, in fetch order), and for a replaced
  // table the keys of the documents it no longer has.
  struct Difference {
    QList<qsizetype> rows;
    QStringList gone;
  };
  // Unset when not compared: every row is written, and a replaced table rewritten whole.
  std::optional<Difference> difference;
};

struct PullResult {
  QString hotelId;
  QList<Fetched> tables;
  // Access answers as meta key and value, in the order they were asked.
  QList<std::pair<QString, QString>> access;
};

// Compares each fetched table with the documents held and keeps in it where they differ, so
// that writing the pull leaves alone the documents that already hold its rows. Gives the
// tables whose documents writing the pull changes. Only reads: it may run in a read apart.
QStringList compare(PullResult &result);
// Writes one fetched table: where compared, only what differs.
void write(const Fetched &fetched, LocalDb::Writer &into);
// Writes a pull: tables, cursors, access answers, "lastSync" and "hasData:".
// The caller runs it in one transaction.
void apply(const PullResult &result, const QDateTime &now, LocalDb::Writer &into);
// The same in one transaction of the store. Throws, with nothing applied, on failure.
void apply(const PullResult &result, const QDateTime &now);
// How many rows the pull brought.
qsizetype rowCount(const PullResult &result);
// How many documents writing the pull writes or removes.
qsizetype writeCount(const PullResult &result);
// From this many rows a pull is compared, and a table's new cursor worked out, and from this
// many documents to write it is written, apart from the window's thread.
constexpr qsizetype kRowsWrittenApart = 2000;

// "lastSync" text of a local time, without zone.
QString localStamp(const QDateTime &t);

// Per row the watch's value texts, then "true"/"false" for each flag column
// being set, joined with ":"; the rows sorted and joined with "|"; "-" for none.
QString signature(const Watch &watch, const Rows &rows);

} // namespace TablePull
