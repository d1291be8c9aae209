/*
 * Decides when mirrored tables are due and from what bound they are fetched, and writes what a
 * pull brought into the local store. newCursor() reads the fetched rows for the next cursor,
 * compare() may note in the result where those rows differ from the documents held, and apply()
 * writes tables, cursors, access answers and stamps. The write relies on a noted difference, so no
 * other write to those tables may come between compare() and apply(). signature() condenses
 * watched rows into one comparable text.
 */
#include "offline/table_pull.h"

#include "offline/doc_key.h"
#include "offline/json_text.h"
#include "offline/local_db.h"
#include "offline/table_catalogue.h"
#include "platform/system/worker_thread.h"

#include <QHash>
#include <QJsonValue>
#include <QTimeZone>

#include <algorithm>
#include <functional>
#include <vector>

namespace TablePull {

const QList<Rule> &rules() {
  return TableCatalogue::pullRules();
}

const Rule *watchedRule() {
  for (const Rule &s : rules())
    if (s.watch) return &s;
  return nullptr;
}

QString date(const QDateTime &t) {
  return t.date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString isoUtc(const QDateTime &t) {
  return t.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime parseInstant(const QString &text) {
  if (text.size() < 10) return {};
  QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
  return t;
}

QString windowBound(const Rule &rule, const QDateTime &now) {
  if (rule.windowColumn.isEmpty()) return {};
  // Counts days of 86400 seconds: 30 days before 31 May 12:00 is 1 May 12:00 when no clock change
  // lies between. The qint64 keeps a window above 24855 days from overflowing an int.
  const QDateTime bound = now.toLocalTime().addSecs(-qint64(rule.windowDays) * 24 * 3600);
  if (rule.windowColumn == QLatin1String("created_at")) return isoUtc(bound);
  return date(bound);
}

std::optional<QString> newCursor(const Rule &rule, const Rows &rows, bool fromCursor,
                                 const QDateTime &now) {
  if (!rule.hasCursor()) return std::nullopt;
  if (rows.isEmpty()) {
    // An empty fetch from a cursor only says that nothing changed, so the cursor stays. An empty
    // full fetch has no row to date from, so its cursor starts 300 seconds before `now`.
    if (fromCursor) return std::nullopt;
    return isoUtc(now.addSecs(-kEmptyCursorLagSecs));
  }
  QDateTime latest;
  for (const Row &r : rows) {
    const QJsonValue v = r.value(rule.cursorColumn);
    // Cells that are null, not text or unreadable are passed over; if no row gives an instant, the
    // stored cursor stays.
    if (!v.isString()) continue;
    const QDateTime t = parseInstant(v.toString());
    if (t.isValid() && (!latest.isValid() || t > latest)) latest = t;
  }
  if (!latest.isValid()) return std::nullopt;
  // Stepping back makes the next fetch overlap this one, so rows that turn up slightly late are
  // still met: a latest stamp of 10:00:45 stores 10:00:15.
  return isoUtc(latest.addSecs(-kCursorLagSecs));
}

QCoro::Task<std::optional<QString>> newCursorApart(const Rule &rule, const Rows &rows,
                                                   bool fromCursor, QDateTime now) {
  if (!rule.hasCursor() || rows.size() < kRowsWrittenApart)
    co_return newCursor(rule, rows, fromCursor, now);
  std::optional<QString> cursor;
  // The references point into this coroutine's frame and to the caller's rule and rows. The await
  // below keeps the frame alive until the work ends.
  const std::function<void()> work = [&] { cursor = newCursor(rule, rows, fromCursor, now); };
  co_await onWorkerThread(work);
  co_return cursor;
}

QString cursorKey(const QString &hotelId, const QString &table) {
  return QStringLiteral("cur:") + hotelId + QLatin1Char(':') + table;
}

bool fullPullDue(bool forceFull, const std::optional<QDateTime> &lastFullPullAt,
                 const QDateTime &now) {
  return forceFull || !lastFullPullAt || lastFullPullAt->secsTo(now) >= kFullPullEverySecs;
}

bool pullDue(const std::optional<QDateTime> &lastPullAt, bool dirty, const QDateTime &now) {
  return !lastPullAt || lastPullAt->secsTo(now) >= kPullDueSecs || dirty;
}

QString localStamp(const QDateTime &t) {
  return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

namespace {
// A full pull rewrites tens of megabytes of documents; with SQLite's small
// default page cache most of that time goes to re-reading and re-writing the
// same pages. The cache is raised for the apply and put back afterwards.
class LargePageCache {
public:
  LargePageCache() {
    try {
      auto st = LocalDb::db().prepare(QStringLiteral("PRAGMA cache_size"));
      if (st.step()) previous_ = st.int64(0);
      // SQLite reads a negative size as KiB: 65536 of them are 64 MiB.
      LocalDb::db().exec(QStringLiteral("PRAGMA cache_size = -65536"));
    } catch (...) {
      // A failure costs only speed: the apply goes on, and with no previous size the destructor
      // changes nothing.
      previous_.reset();
    }
  }
  ~LargePageCache() {
    if (!previous_) return;
    try {
      LocalDb::db().exec(QStringLiteral("PRAGMA cache_size = %1").arg(*previous_));
    } catch (...) {
    }
  }

private:
  std::optional<qint64> previous_;
};
} // namespace

namespace {
// Whether the stored text holds the row: the same text, or a text that reads as the same row.
bool holds(const QByteArray &json, const Row &row) {
  if (json.isEmpty()) return false; // a document that does not open
  // The same row may be stored with its text written differently, so only a text mismatch pays for
  // decoding.
  if (JsonText::encode(row) == json) return true;
  const std::optional<Row> stored = JsonText::decodeObject(json);
  return stored && *stored == row;
}

// Compares one fetched table with the documents held; true when writing it changes them.
bool compareTable(Fetched &f) {
  const QStringList &keys = TableCatalogue::of(f.table).keyColumns;
  // Where rows share a key, the last is the one a write of them all leaves.
  QHash<QString, qsizetype> last;
  last.reserve(f.rows.size());
  for (qsizetype i = 0; i < f.rows.size(); ++i)
    last.insert(keyOf(keys, f.rows[i]), i);
  // Marks rows by position. For fetched keys A, B, A, `last` holds A at 2 and B at 1; if the store
  // already has B's row, only position 2 is written.
  std::vector<char> held(size_t(f.rows.size()), 0);
  Fetched::Difference d;
  const LocalDb::TextVisit visit = [&](QByteArrayView key, const QByteArray &json) {
    const QString k = QString::fromUtf8(key);
    const auto found = last.constFind(k);
    if (found == last.cend()) {
      if (!f.merge) d.gone << k;
      return;
    }
    if (holds(json, f.rows[*found])) held[size_t(*found)] = 1;
  };
  // A merged table is read only at the rows' keys, a replaced one whole.
  const std::optional<QStringList> at =
      f.merge ? std::optional<QStringList>(last.keys()) : std::nullopt;
  // With no rows a merge has nothing to read. A replaced table is still read, since each document
  // held is then gone.
  if (!f.merge || !last.isEmpty()) LocalDb::visitTexts(f.table, at, visit);
  for (const qsizetype i : std::as_const(last))
    if (!held[size_t(i)]) d.rows << i;
  // QHash gives its values in no fixed order; sorting restores the fetch order.
  std::sort(d.rows.begin(), d.rows.end());
  const bool changes = !d.rows.isEmpty() || !d.gone.isEmpty();
  f.difference = std::move(d);
  return changes;
}
} // namespace

QStringList compare(PullResult &result) {
  QStringList changed;
  for (Fetched &f : result.tables)
    if (compareTable(f)) changed << f.table;
  return changed;
}

void write(const Fetched &f, LocalDb::Writer &into) {
  const QStringList &keys = TableCatalogue::of(f.table).keyColumns;
  if (f.difference) {
    for (const qsizetype i : f.difference->rows)
      into.put(f.table, keyOf(keys, f.rows[i]), f.rows[i]);
    for (const QString &key : f.difference->gone)
      into.remove(f.table, key);
  } else if (f.merge) {
    for (const Row &row : f.rows)
      into.put(f.table, keyOf(keys, row), row);
  } else {
    QList<std::pair<QString, Row>> docs;
    docs.reserve(f.rows.size());
    for (const Row &row : f.rows)
      docs.append({keyOf(keys, row), row});
    into.replaceTable(f.table, docs);
  }
}

void apply(const PullResult &result, const QDateTime &now, LocalDb::Writer &into) {
  for (const Fetched &f : result.tables)
    write(f, into);
  // Cursors go in beside the rows they were worked out from: a cursor kept without its rows would
  // make later fetches pass over them. A table without a new cursor keeps the old one.
  for (const Fetched &f : result.tables)
    if (f.cursor) into.setMeta(cursorKey(result.hotelId, f.table), *f.cursor);
  for (const auto &[key, value] : result.access)
    into.setMeta(key, value);
  into.setMeta(QStringLiteral("lastSync"), localStamp(now));
  into.setMeta(QStringLiteral("hasData:") + result.hotelId, QStringLiteral("1"));
}

void apply(const PullResult &result, const QDateTime &now) {
  // Built before the transaction and so destroyed after it: the old cache size returns after a
  // commit and a rollback alike.
  LargePageCache cache;
  LocalDb::tx([&] { apply(result, now, LocalDb::here()); });
}

qsizetype rowCount(const PullResult &result) {
  qsizetype n = 0;
  for (const Fetched &f : result.tables)
    n += f.rows.size();
  return n;
}

qsizetype writeCount(const PullResult &result) {
  qsizetype n = 0;
  for (const Fetched &f : result.tables)
    n += f.difference ? f.difference->rows.size() + f.difference->gone.size() : f.rows.size();
  return n;
}

QString signature(const Watch &watch, const Rows &rows) {
  if (rows.isEmpty()) return QStringLiteral("-");
  const auto isSet = [](const QJsonValue &v) {
    return v.isUndefined() || v.isNull() ? QStringLiteral("false") : QStringLiteral("true");
  };
  const auto text = [](const QJsonValue &v) {
    if (v.isString()) return v.toString();
    // Seventeen significant digits tell any two different doubles apart.
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QStringLiteral("null");
  };
  QStringList parts;
  parts.reserve(rows.size());
  for (const Row &r : rows) {
    QStringList cells;
    for (const QString &c : watch.values)
      cells << text(r.value(c));
    for (const QString &c : watch.flags)
      cells << isSet(r.value(c));
    parts << cells.join(QLatin1Char(':'));
  }
  // Fetch order must not change the signature: with one value and one flag, row b unset and row a
  // set give "a:true|b:false" either way round.
  std::sort(parts.begin(), parts.end()); // code-unit order
  return parts.join(QLatin1Char('|'));
}

} // namespace TablePull
