/*
 * Keeps the local queue of writes waiting for the backend and the store of writes that were
 * refused, both as SQLite rows with sealed payloads. A write enters through enqueue, is read in
 * seq order, and leaves by plain removal, by a move to the conflicts or through one of the settle
 * methods. Conflicts either return to the end of the queue or are dropped, together with the
 * documents that nothing else still writes. The action named in the extra values ties writes
 * together, so a refused write takes the queued rest of its action with it. prepareCounts must run
 * on the connection before the totals are read, since they come from a temporary table.
 */
#include "offline/outbox.h"

#include "offline/doc_key.h"
#include "offline/json_text.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/table_catalogue.h"
#include "offline/value_rules.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace {
quint64 g_generation = 0;
} // namespace

namespace Outbox {
const QStringList &droppedTables() {
  return TableCatalogue::droppedTables();
}

// Counts both tables once, then lets triggers keep the totals, so reading a total costs one row
// instead of a table scan. The temporary table and triggers belong to this connection alone and
// vanish with it.
void prepareCounts(SqliteDb &db) {
  // Row triggers see every way a row comes and goes (bulk deletes included);
  // the temporary table takes part in the same transaction as the write.
  db.exec(QStringLiteral(
      "DROP TABLE IF EXISTS temp.store_counts;"
      "CREATE TEMP TABLE store_counts(outbox INTEGER NOT NULL, conflicts INTEGER NOT NULL);"
      "INSERT INTO temp.store_counts VALUES((SELECT COUNT(*) FROM main.outbox),"
      " (SELECT COUNT(*) FROM main.conflicts));"
      "CREATE TEMP TRIGGER IF NOT EXISTS outbox_added AFTER INSERT ON outbox"
      " BEGIN UPDATE store_counts SET outbox = outbox + 1; END;"
      "CREATE TEMP TRIGGER IF NOT EXISTS outbox_removed AFTER DELETE ON outbox"
      " BEGIN UPDATE store_counts SET outbox = outbox - 1; END;"
      "CREATE TEMP TRIGGER IF NOT EXISTS conflict_added AFTER INSERT ON conflicts"
      " BEGIN UPDATE store_counts SET conflicts = conflicts + 1; END;"
      "CREATE TEMP TRIGGER IF NOT EXISTS conflict_removed AFTER DELETE ON conflicts"
      " BEGIN UPDATE store_counts SET conflicts = conflicts - 1; END;"));
  // Raised after each preparation, so a caller that remembers the number can tell that the counts
  // were built anew.
  ++g_generation;
}

quint64 storeGeneration() {
  return g_generation;
}

// Columns whose values the update was made from; elements that are not strings are passed over,
// and a missing key gives an empty list.
QStringList conditionOf(const QJsonObject &extra) {
  QStringList out;
  for (const QJsonValue &c : extra.value(kConditionKey).toArray())
    if (c.isString()) out << c.toString();
  return out;
}

// A missing, non-numeric or negative count reads as 0.
int leftUnanswered(const QJsonObject &extra) {
  return qMax(0, extra.value(kLeftKey).toInt(0));
}

// Only an update with a condition qualifies: when it applies to no row, an earlier send whose
// answer was lost may be the reason, and the count of such sends helps to tell.
bool countsSends(const OutboxEntry &entry) {
  return entry.op == QLatin1String("update") && !conditionOf(entry.extra).isEmpty();
}

bool yields(const QJsonObject &extra) {
  return extra.value(kYieldsKey).toBool();
}

// An empty result means the write belongs to no action; ofAction then finds nothing, so writes
// without an action are never tied to each other.
QString actionOf(const QJsonObject &extra) {
  const QJsonValue act = extra.value(kActionKey);
  return act.isString() ? act.toString() : QString();
}

// Turns a queued write into conditions on the rows it may change: within one Match every column
// must fit, and a Match without columns fits every row of the table. Doubt therefore widens the
// result, so that a row is rather taken as touched than missed.
void QueuedDocs::add(const OutboxEntry &e) {
  if (e.table == kStorageTable) return;
  QList<Match> &matches = byTable_[e.table];
  // The row is identified by the columns the backend resolves conflicts on, else by the table's
  // key. With onConflict "a, b", a row {a:1, b:2, c:3} gives a in [1] and b in [2].
  if (e.op == QLatin1String("insert") || e.op == QLatin1String("upsert")) {
    QStringList columns;
    for (const QString &c : e.extra.value(QStringLiteral("onConflict"))
                                .toString()
                                .split(QLatin1Char(','), Qt::SkipEmptyParts))
      columns << c.trimmed();
    if (columns.isEmpty()) columns = keyColumnsOf(e.table);
    // A payload that no longer opens names no column: every document of the table.
    const QJsonArray rows = e.payload.isArray() ? e.payload.toArray() : QJsonArray{e.payload};
    for (const QJsonValue &r : rows) {
      const QJsonObject row = r.toObject();
      Match m;
      // A key column the row lacks adds no condition, which makes the match wider rather than
      // dropping it.
      for (const QString &c : std::as_const(columns))
        if (row.contains(c)) m.append({c, QJsonArray{row.value(c)}});
      matches.append(m);
    }
    return;
  }
  const QJsonObject sets = e.op == QLatin1String("update") ? e.payload.toObject() : QJsonObject();
  // The state an update was made from says which row it meant, not which it changes: the row
  // may hold another state by now.
  const QStringList state = conditionOf(e.extra);
  Match m;
  for (const QJsonValue &fv : e.filters) {
    const QJsonArray f = fv.toArray();
    const QString kind = f.at(0).toString();
    const QString column = f.at(1).toString();
    // A column the update sets is left out as well: with a filter state = "open" and a payload
    // state = "closed", the row already changed here would no longer fit its own filter.
    if (sets.contains(column) || state.contains(column)) continue;
    // Other kinds of filter add no condition, so the match covers at least the rows the update
    // means.
    if (kind == QLatin1String("eq"))
      m.append({column, QJsonArray{f.at(2)}});
    else if (kind == QLatin1String("in"))
      m.append({column, f.at(2).toArray()});
  }
  matches.append(m);
}

// For example, id in [4, 7] with hotel in [1] fits a row with id 7 and hotel 1, but not one with
// id 7 and hotel 2. A table without queued writes is never touched.
bool QueuedDocs::touches(const QString &table, const Row &row) const {
  const auto found = byTable_.constFind(table);
  if (found == byTable_.cend()) return false;
  return std::any_of(found->begin(), found->end(), [&](const Match &m) {
    return std::all_of(m.begin(), m.end(), [&](const std::pair<QString, QJsonArray> &c) {
      const QJsonValue v = row.value(c.first);
      return std::any_of(c.second.begin(), c.second.end(),
                         [&](const QJsonValue &x) { return ValueRules::equals(v, x); });
    });
  });
}

// Gives one list of filters for each queued match, to be looked up separately, as a row needs to
// fit only one of them. An empty inner list stands for the whole table.
QList<QList<BackendFilter>> QueuedDocs::lookups(const QString &table) const {
  QList<QList<BackendFilter>> out;
  for (const Match &m : byTable_.value(table)) {
    QList<BackendFilter> filters;
    for (const auto &[column, values] : m) {
      BackendFilter f;
      f.column = column;
      if (values.size() == 1) {
        f.value = values.first();
      } else {
        f.op = BackendFilter::Op::In;
        f.value = values;
      }
      filters.append(f);
    }
    out.append(filters);
  }
  return out;
}
} // namespace Outbox

namespace {
// The readers below take columns by position, so the order here must stay in step with entryOf,
// requeue and conflicts().
const QString kOutboxColumns =
    QStringLiteral("seq, tbl, op, payload, filters, extra, created_at, tries");
const QString kConflictColumns =
    QStringLiteral("id, tbl, op, payload, filters, extra, code, error, created_at, failed_at");

QString nowIso() {
  return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// A payload column opened and decoded; null when missing or it does not open.
QJsonValue openPayload(const SqliteStatement &st, int col) {
  // A payload that cannot be opened does not stop the reading of the queue; the entry comes back
  // with a null payload, which QueuedDocs::add then treats as touching the whole table when it is
  // an insert or upsert.
  if (st.isNull(col)) return QJsonValue::Null;
  const auto plain = LocalDb::unseal(st.bytes(col));
  if (!plain) return QJsonValue::Null;
  return JsonText::decode(*plain);
}

// Filters and extra are always written by this program as JSON; anything else
// is a damaged row and is reported, not guessed at.
QJsonDocument decodeStrict(const QByteArray &text, const char *what) {
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
  if (err.error != QJsonParseError::NoError)
    throw std::runtime_error(std::string("outbox ") + what + ": " +
                             err.errorString().toStdString());
  return doc;
}

// A null column means no filters. Text that is not JSON throws, because an update sent without its
// filters could reach rows it was not meant for.
QJsonArray filtersOf(const SqliteStatement &st, int col) {
  if (st.isNull(col)) return {};
  const QJsonDocument doc = decodeStrict(st.bytes(col), "filters");
  return doc.array();
}

QJsonObject extraOf(const SqliteStatement &st, int col) {
  if (st.isNull(col)) return {};
  const QJsonDocument doc = decodeStrict(st.bytes(col), "extra");
  return doc.object();
}

// Lenient reading for ownership questions: undecodable means no owner.
QJsonObject extraOrEmpty(const SqliteStatement &st, int col) {
  if (st.isNull(col)) return {};
  return JsonText::decodeObject(st.bytes(col)).value_or(QJsonObject());
}

// Expects the eight columns of kOutboxColumns in that order. dropIgnored feeds it conflicts too,
// by selecting the id in place of seq and 0 in place of tries.
OutboxEntry entryOf(const SqliteStatement &st) {
  OutboxEntry e;
  e.seq = st.int64(0);
  e.table = st.text(1);
  e.op = st.text(2);
  e.payload = openPayload(st, 3);
  e.filters = filtersOf(st, 4);
  e.extra = extraOf(st, 5);
  e.createdAt = st.text(6);
  e.tries = int(st.int64(7));
  return e;
}

QList<OutboxEntry> entries(const QString &sql, const QList<qint64> &params = {}) {
  auto st = LocalDb::db().prepare(sql);
  for (int i = 0; i < params.size(); ++i)
    st.bind(i + 1, params[i]);
  QList<OutboxEntry> out;
  while (st.step())
    out.append(entryOf(st));
  return out;
}

int count(const QString &sql) {
  auto st = LocalDb::db().prepare(sql);
  return st.step() ? int(st.int64(0)) : 0;
}

// Copies the stored bytes as they are and keeps null apart from an empty value.
void bindOrNull(SqliteStatement &st, int index, const SqliteStatement &from, int col) {
  if (from.isNull(col))
    st.bindNull(index);
  else
    st.bind(index, from.bytes(col));
}

// The rows of the outbox (key "seq") or the conflicts (key "id") whose extra values name
// the action, oldest first. The text search only narrows; each row found is read.
QList<qint64> ofAction(const char *table, const char *key, const QString &act) {
  QList<qint64> out;
  if (act.isEmpty()) return out;
  auto st = LocalDb::db().prepare(
      QStringLiteral("SELECT %1, extra FROM %2 WHERE instr(extra, ?) > 0 ORDER BY %1")
          .arg(QLatin1String(key), QLatin1String(table)));
  st.bind(1, act);
  // The name may also occur inside another value or a longer name, so the decoded action is
  // compared exactly before the row counts.
  while (st.step())
    if (Outbox::actionOf(extraOrEmpty(st, 1)) == act) out << st.int64(0);
  return out;
}

// A queued entry, as stored, moves among the conflicts with that code.
void moveAs(qint64 seq, const QString &code, const QString &error) {
  // The row is copied inside SQLite, so the sealed payload is never opened and one that cannot be
  // read survives the move. Copy and removal are two statements: callers wrap them in a
  // transaction, or a failure between them would leave the write in both tables.
  auto ins = LocalDb::db().prepare(QStringLiteral(
      "INSERT INTO conflicts(tbl,op,payload,filters,extra,code,error,created_at,failed_at)"
      " SELECT tbl,op,payload,filters,extra,?,?,created_at,? FROM outbox WHERE seq = ?"));
  ins.bind(1, code).bind(2, error).bind(3, nowIso()).bind(4, seq).run();
  LocalDb::removeOutbox(seq);
}

// A queued entry, as stored, moves beside a refused write of its action.
void hold(qint64 seq) {
  moveAs(seq, Outbox::kHeldCode, QStringLiteral("not sent: a write of the same action was refused"));
}

// Sets the count of an entry's sends that left without an answer.
void setLeft(qint64 seq, int delta) {
  QJsonObject extra;
  {
    auto st = LocalDb::db().prepare(QStringLiteral("SELECT extra FROM outbox WHERE seq = ?"));
    st.bind(1, seq);
    // The entry may have left the queue meanwhile; there is then nothing to mark.
    if (!st.step()) return;
    extra = extraOrEmpty(st, 0);
  }
  // The count never falls below 0, and at 0 the key goes entirely: 1 with -1 removes it, 1 with +1
  // stores 2.
  const int left = qMax(0, Outbox::leftUnanswered(extra) + delta);
  if (left == 0)
    extra.remove(Outbox::kLeftKey);
  else
    extra.insert(Outbox::kLeftKey, left);
  auto up = LocalDb::db().prepare(QStringLiteral("UPDATE outbox SET extra = ? WHERE seq = ?"));
  up.bind(1, JsonText::encode(extra)).bind(2, seq).run();
}

// The conflict with that id and the others of its action, oldest first.
QList<qint64> withItsAction(qint64 id) {
  QString act;
  {
    auto st = LocalDb::db().prepare(QStringLiteral("SELECT extra FROM conflicts WHERE id = ?"));
    st.bind(1, id);
    if (st.step()) act = Outbox::actionOf(extraOrEmpty(st, 0));
  }
  const QList<qint64> all = ofAction("conflicts", "id", act);
  // A conflict without an action stands alone. An id that no longer exists also comes back as
  // itself, so callers must cope with finding no row.
  return all.isEmpty() ? QList<qint64>{id} : all;
}

void dropConflict(qint64 id) {
  auto st = LocalDb::db().prepare(QStringLiteral("DELETE FROM conflicts WHERE id = ?"));
  st.bind(1, id).run();
}

// Queues a stored conflict again; payload (sealed as stored) and created_at carry over.
void requeue(const SqliteStatement &conflict, const std::optional<QByteArray> &newExtra) {
  // The entry gets a new seq and so goes behind everything already queued. The columns not listed,
  // the count of tries among them, start from their defaults.
  auto ins = LocalDb::db().prepare(QStringLiteral(
      "INSERT INTO outbox(tbl,op,payload,filters,extra,created_at) VALUES(?,?,?,?,?,?)"));
  ins.bind(1, conflict.bytes(1)).bind(2, conflict.bytes(2));
  bindOrNull(ins, 3, conflict, 3);
  bindOrNull(ins, 4, conflict, 4);
  if (newExtra)
    ins.bind(5, *newExtra);
  else
    bindOrNull(ins, 5, conflict, 5);
  ins.bind(6, conflict.bytes(8));
  ins.run();
}
} // namespace

// Stores the write with the payload sealed and stamped with the current user, and returns its seq.
qint64 LocalDb::enqueue(const QString &table, const QString &op, const QJsonValue &payload,
                        const QJsonArray &filters, const QJsonObject &extra) {
  ++localWrites_;
  QJsonObject ex = extra;
  // Replaces any uid the caller passed: ownership, as countOwn and requeueAutoConflicts judge it,
  // is that of the user signed in when the write was made.
  ex.insert(QStringLiteral("uid"), OfflineClient::currentUserId());
  auto st = db().prepare(QStringLiteral(
      "INSERT INTO outbox(tbl,op,payload,filters,extra,created_at) VALUES(?,?,?,?,?,?)"));
  st.bind(1, table)
      .bind(2, op)
      .bind(3, seal(table, JsonText::encode(payload)))
      .bind(4, JsonText::encode(QJsonValue(filters)))
      .bind(5, JsonText::encode(ex))
      .bind(6, nowIso());
  st.run();
  // Read before noteOwnRows, whose own insert could change the connection's last row id.
  const qint64 seq = db().lastInsertRowId();
  noteOwnRows(table, op, payload);
  return seq;
}

// Remembers the keys of rows first written on this desk, for addedHere to answer later. Only
// inserts and upserts into tables with deed columns are noted; a key noted twice stays one row.
void LocalDb::noteOwnRows(const QString &table, const QString &op, const QJsonValue &payload) {
  if (op != QLatin1String("insert") && op != QLatin1String("upsert")) return;
  const TableEntry *entry = TableCatalogue::find(table);
  if (!entry || entry->deedColumns.isEmpty()) return;
  auto st = db().prepare(QStringLiteral("INSERT OR IGNORE INTO own_rows(tbl,k) VALUES(?,?)"));
  for (const QJsonValue &v : payload.isArray() ? payload.toArray() : QJsonArray{payload}) {
    const Row row = v.toObject();
    if (row.isEmpty()) continue;
    st.bind(1, table).bind(2, keyOf(entry->keyColumns, row)).run();
    st.reset();
  }
}

bool LocalDb::addedHere(const QString &table, const QString &key) {
  auto st = db().prepare(QStringLiteral("SELECT 1 FROM own_rows WHERE tbl = ? AND k = ?"));
  st.bind(1, table).bind(2, key);
  return st.step();
}

// Pages by the last seq seen rather than by an offset, so entries removed between two reads shift
// nothing: after a page ending at seq 40, the next starts at the first seq above 40.
QList<OutboxEntry> LocalDb::outboxAfter(qint64 afterSeq, int limit) {
  return entries(QStringLiteral("SELECT ") + kOutboxColumns +
                     QStringLiteral(" FROM outbox WHERE seq > ? ORDER BY seq LIMIT ?"),
                 {afterSeq, qint64(limit)});
}

QList<OutboxEntry> LocalDb::outbox() {
  return entries(QStringLiteral("SELECT ") + kOutboxColumns +
                 QStringLiteral(" FROM outbox ORDER BY seq"));
}

void LocalDb::removeOutbox(qint64 seq) {
  auto st = db().prepare(QStringLiteral("DELETE FROM outbox WHERE seq = ?"));
  st.bind(1, seq).run();
}

// Removes all of them or none: a failure part way rolls the transaction back, so the entries of
// one request stay together in the queue.
void LocalDb::removeOutbox(const QList<qint64> &seqs) {
  if (seqs.isEmpty()) return;
  tx([&] {
    auto st = db().prepare(QStringLiteral("DELETE FROM outbox WHERE seq = ?"));
    for (const qint64 seq : seqs) {
      st.bind(1, seq).run();
      st.reset();
    }
  });
}

// Counts a failed try and keeps the entry queued; the error text is cut to kMaxErrorLength
// characters.
void LocalDb::bumpTry(qint64 seq, const QString &error) {
  auto st = db().prepare(
      QStringLiteral("UPDATE outbox SET tries = tries + 1, last_error = ? WHERE seq = ?"));
  st.bind(1, error.left(Outbox::kMaxErrorLength)).bind(2, seq).run();
}

// Must be called outside a transaction, as SQLite refuses to change the synchronous setting inside
// one. The setting returns to NORMAL on both ways out, otherwise each later write would pay for
// the full sync.
void LocalDb::markLeaving(qint64 seq) {
  // Synced to the disk before the request leaves, not only written: a power cut right after
  // the backend applied it must not lose the mark.
  db().exec(QStringLiteral("PRAGMA synchronous=FULL"));
  try {
    setLeft(seq, +1);
  } catch (...) {
    db().exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    throw;
  }
  db().exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
}

// Takes back one markLeaving, for a send that is known not to have left.
void LocalDb::markNotLeft(qint64 seq) {
  setLeft(seq, -1);
}

// The entry itself is dropped, and the next queued write of its action carries the doubt in its
// place. With 7, 8 and 9 in one action and 7 unsure, 7 goes, 8 becomes a conflict with kUnsureCode
// and 9 is held beside it. If nothing of the action remains, no conflict arises.
void LocalDb::settleUnsure(const OutboxEntry &entry, const QString &error) {
  tx([&] {
    removeOutbox(entry.seq);
    const QList<qint64> tied = ofAction("outbox", "seq", Outbox::actionOf(entry.extra));
    for (qsizetype i = 0; i < tied.size(); ++i) {
      if (i == 0)
        moveAs(tied[i], Outbox::kUnsureCode, error);
      else
        hold(tied[i]);
    }
  });
}

// Settles an entry found to have been applied by an earlier send. Time has passed since then, so
// the action's later updates are tied to the state they were made from and will not overwrite what
// has changed on the row meanwhile.
void LocalDb::settleArrived(const OutboxEntry &entry) {
  tx([&] {
    removeOutbox(entry.seq);
    for (const qint64 seq : ofAction("outbox", "seq", Outbox::actionOf(entry.extra))) {
      auto st = db().prepare(QStringLiteral("SELECT op, filters, extra FROM outbox WHERE seq = ?"));
      st.bind(1, seq);
      if (!st.step() || st.text(0) != QLatin1String("update")) continue;
      QJsonObject extra = extraOf(st, 2);
      const QJsonObject was = extra.value(Outbox::kWasKey).toObject();
      // Without a recorded earlier state there is nothing to compare with, and an update that
      // already has a condition keeps it.
      if (was.isEmpty() || !Outbox::conditionOf(extra).isEmpty()) continue;
      QJsonArray filters = filtersOf(st, 1);
      QJsonArray state;
      // A former {by: null, state: "open"} adds the filters is(by, null) and eq(state, "open").
      // Null needs "is", because an equality with null holds for no row in SQL.
      for (auto it = was.begin(); it != was.end(); ++it) {
        filters.append(it.value().isNull() ? QJsonArray{QStringLiteral("is"), it.key(), QJsonValue()}
                                           : QJsonArray{QStringLiteral("eq"), it.key(), it.value()});
        state.append(it.key());
      }
      // Naming the columns as a condition also makes QueuedDocs::add ignore their filters when it
      // works out which rows the update touches.
      extra.insert(Outbox::kConditionKey, state);
      extra.insert(Outbox::kYieldsKey, true);
      auto up = db().prepare(QStringLiteral("UPDATE outbox SET filters = ?, extra = ? WHERE seq = ?"));
      up.bind(1, JsonText::encode(QJsonValue(filters)))
          .bind(2, JsonText::encode(extra))
          .bind(3, seq)
          .run();
    }
  });
}

// Writes the entry as the caller holds it, sealing the payload again, and holds back the queued
// rest of its action in the same transaction.
void LocalDb::moveToConflict(const OutboxEntry &entry, const QString &code, const QString &error) {
  tx([&] {
    auto ins = db().prepare(
        QStringLiteral("INSERT INTO conflicts(tbl,op,payload,filters,extra,code,error,created_at,"
                       "failed_at) VALUES(?,?,?,?,?,?,?,?,?)"));
    ins.bind(1, entry.table)
        .bind(2, entry.op)
        .bind(3, seal(entry.table, JsonText::encode(entry.payload)))
        .bind(4, JsonText::encode(QJsonValue(entry.filters)))
        .bind(5, JsonText::encode(entry.extra))
        .bind(6, code)
        .bind(7, error)
        .bind(8, entry.createdAt)
        .bind(9, nowIso());
    ins.run();
    // The refused write is inserted first and thus gets a lower id than the writes held after it,
    // an order requeueAutoConflicts relies on. It must also be out of the queue before the search
    // below, or it would be held a second time.
    removeOutbox(entry.seq);
    for (const qint64 seq : ofAction("outbox", "seq", Outbox::actionOf(entry.extra)))
      hold(seq);
  });
}

// Asked before a send, because the caller's copy of the entry may be out of date: Gone when it has
// left the queue, Held when its action has a conflict and it has just been moved there, Send
// otherwise.
Outbox::Hold LocalDb::holdBack(const OutboxEntry &entry) {
  const QString act = Outbox::actionOf(entry.extra);
  if (act.isEmpty()) return Outbox::Hold::Send;
  Outbox::Hold out = Outbox::Hold::Send;
  tx([&] {
    bool queued = false;
    {
      auto st = db().prepare(QStringLiteral("SELECT 1 FROM outbox WHERE seq = ?"));
      st.bind(1, entry.seq);
      queued = st.step();
    }
    if (!queued) {
      out = Outbox::Hold::Gone;
    } else if (!ofAction("conflicts", "id", act).isEmpty()) {
      hold(entry.seq);
      out = Outbox::Hold::Held;
    }
  });
  return out;
}

namespace {
// Where the skipped upserts of a table are kept (sealed like its documents).
QString skippedKey(const QString &table) {
  return QStringLiteral("skipped:") + table;
}

// Keeps the newest kMaxSkipped records: with one more than that, mid(1) drops the oldest. An empty
// list clears the stored value.
void keepSkipped(const QString &table, const Rows &kept) {
  if (kept.isEmpty()) {
    LocalDb::setMeta(skippedKey(table), std::nullopt);
    return;
  }
  QJsonArray list;
  for (const Row &r : kept.mid(qMax<qsizetype>(0, kept.size() - Outbox::kMaxSkipped)))
    list.append(r);
  const QString text = QString::fromUtf8(JsonText::encode(list));
  LocalDb::setMeta(skippedKey(table), LocalDb::seal(table, text));
}
} // namespace

// Gives records of the form {row, held}, oldest first, and an empty list when nothing is stored or
// it does not open.
Rows LocalDb::skippedWrites(const QString &table) {
  const auto stored = getMeta(skippedKey(table));
  const auto plain = stored ? unseal(stored->toUtf8()) : std::nullopt;
  Rows out;
  if (!plain) return out;
  for (const QJsonValue &v : JsonText::decode(*plain).toArray())
    out << v.toObject();
  return out;
}

// For an upsert the backend skipped because it already held the row: the local document and the
// queue entry go, while what was written and what the backend holds are kept side by side. One
// transaction covers it, so the written row is not lost between the steps.
void LocalDb::settleSkipped(const OutboxEntry &entry, const Row &held) {
  const Row row = entry.payload.toObject();
  tx([&] {
    remove(entry.table, keyOf(entry.table, row));
    removeOutbox(entry.seq);
    Rows kept = skippedWrites(entry.table);
    kept << Row{{QStringLiteral("row"), row}, {QStringLiteral("held"), held}};
    keepSkipped(entry.table, kept);
  });
}

// Removes each record whose written row has that key, as the same row may have been skipped more
// than once.
void LocalDb::forgetSkipped(const QString &table, const QString &key) {
  tx([&] {
    Rows kept = skippedWrites(table);
    kept.removeIf([&](const Row &r) {
      return keyOf(table, r.value(QStringLiteral("row")).toObject()) == key;
    });
    keepSkipped(table, kept);
  });
}

int LocalDb::outboxCount() {
  return count(QStringLiteral("SELECT outbox FROM temp.store_counts"));
}

int LocalDb::outboxCountOwn(const QString &userId) {
  return Outbox::countOwn(db(), userId);
}

// Reads every entry, since the owner lies inside the JSON. An entry with a missing, empty or
// undecodable owner counts for whoever asks: for user "a", the owners "a", "" and "b" give 2.
int Outbox::countOwn(SqliteDb &db, const QString &userId) {
  auto st = db.prepare(QStringLiteral("SELECT extra FROM outbox"));
  int n = 0;
  while (st.step()) {
    const QJsonValue uid = extraOrEmpty(st, 0).value(QStringLiteral("uid"));
    const bool otherUser = uid.isString() && !uid.toString().isEmpty() && uid.toString() != userId;
    if (!otherUser) ++n;
  }
  return n;
}

int LocalDb::conflictCount() {
  return count(QStringLiteral("SELECT conflicts FROM temp.store_counts"));
}

// Newest first, for display. A payload that does not open appears as null, while damaged filters
// or extra values throw.
Rows LocalDb::conflicts() {
  auto st = db().prepare(QStringLiteral("SELECT ") + kConflictColumns +
                         QStringLiteral(" FROM conflicts ORDER BY id DESC"));
  Rows out;
  while (st.step()) {
    Row c;
    c.insert(QStringLiteral("id"), st.int64(0));
    c.insert(QStringLiteral("table"), st.text(1));
    c.insert(QStringLiteral("op"), st.text(2));
    c.insert(QStringLiteral("payload"), openPayload(st, 3));
    c.insert(QStringLiteral("filters"), filtersOf(st, 4));
    c.insert(QStringLiteral("extra"), extraOf(st, 5));
    c.insert(QStringLiteral("code"), st.isNull(6) ? QJsonValue() : QJsonValue(st.text(6)));
    c.insert(QStringLiteral("error"), st.isNull(7) ? QJsonValue() : QJsonValue(st.text(7)));
    c.insert(QStringLiteral("created_at"), st.text(8));
    c.insert(QStringLiteral("failed_at"), st.text(9));
    out.append(c);
  }
  return out;
}

namespace {
// The backend's code of an insert refused for a key it already holds.
const QString kDuplicateCode = QStringLiteral("23505");

// The document holding that inserted row, when the replica has one.
std::optional<QString> heldKey(const QString &table, const Row &row) {
  QList<BackendFilter> filters;
  for (const QString &column : keyColumnsOf(table)) {
    // Without its full key the row cannot be matched to one document, so none is named.
    if (!row.contains(column)) return std::nullopt;
    BackendFilter f;
    f.column = column;
    f.value = row.value(column);
    filters << f;
  }
  const QString key = keyOf(table, row);
  // The look-up gives candidates only; the exact key decides.
  if (!LocalDb::candidateKeys(table, filters).contains(key)) return std::nullopt;
  return key;
}

// Inside the ignore's transaction: the conflicts with those ids (every one when none are named)
// go, and with them the documents of their inserts that the backend never recorded, as far as
// this desk can tell.
QList<OutboxEntry> dropIgnored(const std::optional<QList<qint64>> &ids) {
  QList<OutboxEntry> out;
  QStringList codes;
  // Each conflict as the write it was (its seq the conflict's id), then its code.
  const QString all = QStringLiteral("SELECT id, tbl, op, payload, filters, extra, created_at, 0, "
                                     "code FROM conflicts ORDER BY id");
  {
    auto st = LocalDb::db().prepare(all);
    while (st.step()) {
      if (ids && !ids->contains(st.int64(0))) continue;
      out << entryOf(st);
      codes << (st.isNull(8) ? QString() : st.text(8));
    }
  }
  // They must be gone before the remaining writers are gathered, or each ignored insert would
  // count as still writing its own row and no document would be removed.
  for (const OutboxEntry &w : std::as_const(out))
    dropConflict(w.seq);
  // What still writes rows here: the queued entries and the conflicts left.
  Outbox::QueuedDocs still;
  for (const OutboxEntry &e : LocalDb::outbox())
    still.add(e);
  {
    auto st = LocalDb::db().prepare(all);
    while (st.step())
      still.add(entryOf(st));
  }
  for (qsizetype i = 0; i < out.size(); ++i) {
    const OutboxEntry &w = out[i];
    // An upsert's row may be one the backend held before; an insert refused as a duplicate may
    // be there, sent before with its answer lost.
    if (w.op != QLatin1String("insert") || codes[i] == kDuplicateCode) continue;
    if (!TableCatalogue::find(w.table)) continue;
    for (const QJsonValue &v : w.payload.isArray() ? w.payload.toArray() : QJsonArray{w.payload}) {
      const Row row = v.toObject();
      // Another queued write or remaining conflict still concerns this row, so its document stays.
      if (row.isEmpty() || still.touches(w.table, row)) continue;
      const std::optional<QString> key = heldKey(w.table, row);
      if (!key) continue;
      LocalDb::remove(w.table, *key);
    }
  }
  return out;
}
} // namespace

// Ignoring one conflict ignores its whole action. In the returned entries seq holds the former
// conflict id, not a place in the outbox.
QList<OutboxEntry> LocalDb::deleteConflict(qint64 id) {
  QList<OutboxEntry> ignored;
  tx([&] { ignored = dropIgnored(withItsAction(id)); });
  return ignored;
}

// Passing no list selects every conflict, whereas an empty list would select none.
QList<OutboxEntry> LocalDb::deleteAllConflicts() {
  QList<OutboxEntry> ignored;
  tx([&] { ignored = dropIgnored(std::nullopt); });
  return ignored;
}

// Queues the whole action again in id order, so its writes keep their sequence under the new seqs.
// The extra values stay as they are, so the count of automatic retries is not reset.
void LocalDb::requeueConflict(qint64 id) {
  tx([&] {
    for (const qint64 one : withItsAction(id)) {
      {
        auto st = db().prepare(QStringLiteral("SELECT ") + kConflictColumns +
                               QStringLiteral(" FROM conflicts WHERE id = ?"));
        st.bind(1, one);
        if (!st.step()) continue;
        requeue(st, std::nullopt);
      }
      dropConflict(one);
    }
  });
}

void LocalDb::requeueAllConflicts() {
  tx([&] {
    auto st = db().prepare(QStringLiteral("SELECT ") + kConflictColumns +
                           QStringLiteral(" FROM conflicts ORDER BY id"));
    while (st.step())
      requeue(st, std::nullopt);
    // Deleted in one go only after the loop, so the rows being read do not change under the open
    // statement.
    db().exec(QStringLiteral("DELETE FROM conflicts"));
  });
}

// Queues again what may succeed without the person's help and returns how many writes that was,
// held ones included.
int LocalDb::requeueAutoConflicts(const QString &userId) {
  int queued = 0;
  tx([&] {
    // The actions with a refused write among the conflicts, and those of them queued again.
    QSet<QString> refused, going;
    {
      auto scan = db().prepare(QStringLiteral("SELECT extra, code FROM conflicts"));
      while (scan.step()) {
        const QString act = Outbox::actionOf(extraOrEmpty(scan, 0));
        if (!act.isEmpty() && scan.text(1) != Outbox::kHeldCode) refused << act;
      }
    }
    auto st = db().prepare(QStringLiteral("SELECT ") + kConflictColumns +
                           QStringLiteral(" FROM conflicts ORDER BY id"));
    QList<qint64> done;
    while (st.step()) {
      QJsonObject extra = extraOrEmpty(st, 5);
      const QString act = Outbox::actionOf(extra);
      // A held write goes with the refused one of its action, which comes before it.
      if (refused.contains(act) && st.text(6) == Outbox::kHeldCode) {
        // Sent only when a refused write of its action is going too; if that one stays behind, as
        // stale, unsure or out of retries, the held write waits with it.
        if (!going.contains(act)) continue;
        requeue(st, std::nullopt);
        done << st.int64(0);
        continue;
      }
      // An update made from a state its row no longer holds is refused again whenever sent.
      if (st.text(6) == Outbox::kStaleCode) continue;
      // Writes that wait for the person to look are sent only when the person says so.
      if (st.text(6) == Outbox::kUnsureCode) continue;
      const QJsonValue uid = extra.value(QStringLiteral("uid"));
      // Another user's write is left for that user; a write without an owner, or a call with an
      // empty userId, passes.
      if (!userId.isEmpty() && uid.isString() && !uid.toString().isEmpty() &&
          uid.toString() != userId)
        continue;
      const qint64 tries = qint64(extra.value(QStringLiteral("autoTries")).toDouble(0));
      // The count travels in the extra values through the queue and back into the conflicts, so it
      // limits the retries over the write's whole life, not those of one run.
      if (tries >= Outbox::kMaxAutoTries) continue;
      extra.insert(QStringLiteral("autoTries"), tries + 1);
      requeue(st, JsonText::encode(extra));
      done << st.int64(0);
      if (!act.isEmpty()) going << act;
    }
    for (const qint64 id : done)
      dropConflict(id);
    queued = int(done.size());
  });
  return queued;
}

// Deletes the conflicts of dropped tables and returns their number. IS NOT is used because <> with
// a null code gives null, which would leave those rows out. With no such tables the list is empty,
// which SQLite accepts and matches to nothing.
int LocalDb::purgeUselessConflicts() {
  const QStringList &tables = Outbox::droppedTables();
  QStringList marks;
  for (qsizetype i = 0; i < tables.size(); ++i)
    marks << QStringLiteral("?");
  // A write held for its action is kept for it.
  const QString in = QStringLiteral(" WHERE tbl IN (") + marks.join(QLatin1Char(',')) +
                     QStringLiteral(") AND code IS NOT ?");
  // The held code takes the place after the table names: with three tables it is parameter 4.
  const auto bindAll = [&](SqliteStatement &st) {
    for (int i = 0; i < tables.size(); ++i)
      st.bind(i + 1, tables[i]);
    st.bind(int(tables.size()) + 1, Outbox::kHeldCode);
  };
  auto sel = db().prepare(QStringLiteral("SELECT COUNT(*) c FROM conflicts") + in);
  bindAll(sel);
  const int n = sel.step() ? int(sel.int64(0)) : 0;
  if (n > 0) {
    auto del = db().prepare(QStringLiteral("DELETE FROM conflicts") + in);
    bindAll(del);
    del.run();
  }
  return n;
}
