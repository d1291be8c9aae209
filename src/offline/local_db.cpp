#include "offline/local_db.h"

#include "offline/json_text.h"
#include "offline/secure_store.h"
#include "offline/table_catalogue.h"
#include "offline/value_rules.h"
#include "platform/backend/object_key.h"
#include "platform/crypto/crypto.h"
#include "platform/system/app_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

namespace {
SqliteDb g_db;
QString g_dir;
QString g_dbPath;
bool g_keyTried = false;
std::unique_ptr<Crypto::GcmKey> g_key;
// Set once the open replica met a corruption error; cleared by the next open.
bool g_damaged = false;

const QByteArray kSealPrefix = QByteArrayLiteral("e1:");

// ---- Decoded documents ----
// Reading a table decodes (and for sealed tables opens) every document; the
// client reads whole tables for every query. So the decoded documents of a
// table are kept once read, in the store's own order (by key), and kept equal
// to the database by every write of this class, undone with a rolled-back
// transaction, and dropped on reopen or on any change made around this class.
// Keys of the documents by the text form of one column's value: equal text
// forms are exactly the values the query filters call equal.
struct ColumnIndex {
  QHash<QString, QSet<QByteArray>> byText;
  QSet<QByteArray> nulls; // missing or null
};

// The documents by one column's text, in text order, for range reads: the
// column's texts compare as the query filters compare a text with a text
// bound. Documents whose column holds a number, a flag, a list or a map are
// kept apart (a range filter compares those by their text forms); those with
// a missing or null column are left out (no range filter passes them).
struct TextOrder {
  std::vector<std::pair<QString, QByteArray>> texts; // by text, then key
  QSet<QByteArray> others;
};

struct TableCache {
  QList<QByteArray> keys;              // sorted as SQLite orders the keys (bytes of the UTF-8 text)
  Rows rows;                           // parallel to keys
  QHash<QString, ColumnIndex> indexes; // built on first use
  QHash<QString, TextOrder> orders;    // built on first use
};

std::optional<QString> indexText(const QJsonValue &v) {
  if (v.isNull() || v.isUndefined()) return std::nullopt;
  return ValueRules::textForm(v);
}

void indexAdd(ColumnIndex &ix, const QString &column, const QByteArray &key, const Row &row) {
  if (const auto t = indexText(row.value(column)))
    ix.byText[*t].insert(key);
  else
    ix.nulls.insert(key);
}

void indexRemove(ColumnIndex &ix, const QString &column, const QByteArray &key, const Row &row) {
  if (const auto t = indexText(row.value(column))) {
    const auto it = ix.byText.find(*t);
    if (it != ix.byText.end() && it->remove(key) && it->isEmpty()) ix.byText.erase(it);
  } else {
    ix.nulls.remove(key);
  }
}
void orderAdd(TextOrder &o, const QString &column, const QByteArray &key, const Row &row) {
  const QJsonValue v = row.value(column);
  if (v.isString()) {
    std::pair<QString, QByteArray> item{v.toString(), key};
    o.texts.insert(std::lower_bound(o.texts.begin(), o.texts.end(), item), std::move(item));
  } else if (!v.isNull() && !v.isUndefined()) {
    o.others.insert(key);
  }
}

void orderRemove(TextOrder &o, const QString &column, const QByteArray &key, const Row &row) {
  const QJsonValue v = row.value(column);
  if (v.isString()) {
    const std::pair<QString, QByteArray> item{v.toString(), key};
    const auto it = std::lower_bound(o.texts.begin(), o.texts.end(), item);
    if (it != o.texts.end() && *it == item) o.texts.erase(it);
  } else {
    o.others.remove(key);
  }
}

QHash<QString, TableCache> g_cache;

// ---- History of document writes ----
// Readers that keep what they built from the tables ask which documents were
// written since they read them. The history lives in memory; anything that
// changes documents without saying which (a whole table replaced, a write
// around this class, a reopen) starts it again.
struct JournalEntry {
  quint64 seq;
  LocalDb::DocChange change;
};
std::deque<JournalEntry> g_journal;
quint64 g_seq = 0;     // the newest write's number
quint64 g_horizon = 0; // marks before this one cannot be answered
constexpr size_t kJournalSize = 4096;

void forgetHistory() {
  g_horizon = ++g_seq;
  g_journal.clear();
}

void journal(const QString &table, const QString &key, const std::optional<Row> &before,
             bool beforeKnown, const std::optional<Row> &after) {
  g_journal.push_back({++g_seq, {table, key, beforeKnown, before, after}});
  if (g_journal.size() > kJournalSize) {
    g_horizon = g_journal.front().seq;
    g_journal.pop_front();
  }
}

// One change to undo when the transaction rolls back.
struct Undo {
  QString table;
  QByteArray key;              // empty with wholeTable
  std::optional<Row> previous; // the document before, if it was cached
  bool wholeTable = false;
  std::optional<TableCache> previousTable;
};
std::vector<Undo> g_undo;
bool g_inTx = false;
// Set while this class itself changes docs, so the change hook knows it.
int g_ownWrite = 0;
// Set when docs changed behind the cache during the current transaction.
bool g_foreignChange = false;
bool g_ownRollback = false;

struct OwnWrite {
  OwnWrite() { ++g_ownWrite; }
  ~OwnWrite() { --g_ownWrite; }
};

void dropCache() {
  g_cache.clear();
  g_undo.clear();
  forgetHistory();
}

void onRowChange(void *, int, const char *, const char *table, sqlite3_int64) {
  if (g_ownWrite == 0 && qstrcmp(table, "docs") == 0) {
    g_cache.clear();
    g_foreignChange = true;
    forgetHistory();
  }
}

void onRollback(void *) {
  // A rollback this class did not start (a raw ROLLBACK, an automatic one)
  // may have undone cached writes.
  if (!g_ownRollback) dropCache();
}

bool hasNonFinite(const QJsonValue &v) {
  switch (v.type()) {
  case QJsonValue::Double:
    return !std::isfinite(v.toDouble());
  case QJsonValue::Array: {
    const QJsonArray a = v.toArray();
    return std::any_of(a.begin(), a.end(), [](const QJsonValue &x) { return hasNonFinite(x); });
  }
  case QJsonValue::Object: {
    const QJsonObject o = v.toObject();
    return std::any_of(o.begin(), o.end(), [](const QJsonValue &x) { return hasNonFinite(x); });
  }
  default:
    return false;
  }
}

// The row exactly as reading it back from its JSON text would give it.
Row asStored(const Row &row, const QByteArray &json) {
  if (!hasNonFinite(QJsonValue(row))) return row;
  return JsonText::decodeObject(json).value_or(Row());
}

qsizetype lowerBoundKey(const TableCache &c, const QByteArray &key) {
  return std::lower_bound(c.keys.cbegin(), c.keys.cend(), key) - c.keys.cbegin();
}

// Sets (or with no row removes) one document, indexes included; gives the
// document it replaced.
std::optional<Row> setDoc(TableCache &c, const QByteArray &key, const std::optional<Row> &row) {
  const qsizetype at = lowerBoundKey(c, key);
  const bool found = at < c.keys.size() && c.keys[at] == key;
  std::optional<Row> previous;
  if (found) previous = c.rows[at];
  // An index of a column the write leaves as it was stays as it is.
  const auto unchanged = [&](const QString &column) {
    if (!previous || !row) return false;
    const QJsonValue before = previous->value(column);
    const QJsonValue after = row->value(column);
    return before.type() == after.type() && indexText(before) == indexText(after);
  };
  if (found) {
    for (auto ix = c.indexes.begin(); ix != c.indexes.end(); ++ix)
      if (!unchanged(ix.key())) indexRemove(*ix, ix.key(), key, *previous);
    for (auto o = c.orders.begin(); o != c.orders.end(); ++o)
      if (!unchanged(o.key())) orderRemove(*o, o.key(), key, *previous);
  }
  if (row) {
    if (found) {
      c.rows[at] = *row;
    } else {
      c.keys.insert(at, key);
      c.rows.insert(at, *row);
    }
    for (auto ix = c.indexes.begin(); ix != c.indexes.end(); ++ix)
      if (!unchanged(ix.key())) indexAdd(*ix, ix.key(), key, *row);
    for (auto o = c.orders.begin(); o != c.orders.end(); ++o)
      if (!unchanged(o.key())) orderAdd(*o, o.key(), key, *row);
  } else if (found) {
    c.keys.remove(at);
    c.rows.remove(at);
  }
  return previous;
}

// Sets one document in the decoded copy, when the table has one, and notes
// the write in the history with the document it replaced (when known).
void cacheSet(const QString &table, const QString &key, const std::optional<Row> &row) {
  const QByteArray bytes = key.toUtf8();
  const auto it = g_cache.find(table);
  if (it == g_cache.end()) {
    journal(table, key, std::nullopt, false, row);
    return;
  }
  auto previous = setDoc(*it, bytes, row);
  journal(table, key, previous, true, row);
  if (g_inTx) g_undo.push_back({table, bytes, std::move(previous), false, std::nullopt});
}

void cacheReplaceTable(const QString &table, TableCache fresh) {
  if (g_inTx) {
    const auto it = g_cache.find(table);
    g_undo.push_back({table,
                      {},
                      std::nullopt,
                      true,
                      it == g_cache.end() ? std::nullopt : std::optional(std::move(*it))});
  }
  g_cache.insert(table, std::move(fresh));
}

void undoAll() {
  for (auto it = g_undo.rbegin(); it != g_undo.rend(); ++it) {
    if (it->wholeTable) {
      if (it->previousTable)
        g_cache.insert(it->table, std::move(*it->previousTable));
      else
        g_cache.remove(it->table);
      continue;
    }
    const auto t = g_cache.find(it->table);
    if (t != g_cache.end()) setDoc(*t, it->key, it->previous);
  }
  g_undo.clear();
}

const TableCache &loadTable(const QString &table) {
  if (const auto it = g_cache.constFind(table); it != g_cache.cend()) return *it;
  auto st = g_db.prepare(QStringLiteral("SELECT k, json FROM docs WHERE tbl = ?"));
  st.bind(1, table);
  QList<std::pair<QByteArray, Row>> loaded;
  while (st.step()) {
    const auto json = LocalDb::unseal(st.bytes(1));
    if (!json) continue;
    if (auto row = JsonText::decodeObject(*json)) loaded.append({st.bytes(0), std::move(*row)});
  }
  // The key index already gives this order; sorting keeps it whatever plan SQLite picks.
  std::stable_sort(loaded.begin(), loaded.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  TableCache c;
  c.keys.reserve(loaded.size());
  c.rows.reserve(loaded.size());
  for (auto &[k, r] : loaded) {
    c.keys.append(std::move(k));
    c.rows.append(std::move(r));
  }
  // Loaded inside a transaction, it may hold writes a rollback would undo.
  if (g_inTx) g_undo.push_back({table, {}, std::nullopt, true, std::nullopt});
  return *g_cache.insert(table, std::move(c));
}

// Tables and columns a database of this program must have.
struct TableShape {
  const char *name;
  const char *create;
  QStringList columns;
};

const QList<TableShape> &shapes() {
  static const QList<TableShape> s = {
      {"docs",
       "CREATE TABLE IF NOT EXISTS docs(tbl TEXT NOT NULL, k TEXT NOT NULL, json TEXT NOT NULL, "
       "PRIMARY KEY(tbl,k));",
       {"tbl", "k", "json"}},
      {"outbox",
       "CREATE TABLE IF NOT EXISTS outbox(seq INTEGER PRIMARY KEY AUTOINCREMENT, tbl TEXT NOT "
       "NULL, "
       "op TEXT NOT NULL, payload TEXT, filters TEXT, extra TEXT, created_at TEXT NOT NULL, "
       "tries INTEGER NOT NULL DEFAULT 0, last_error TEXT);",
       {"seq", "tbl", "op", "payload", "filters", "extra", "created_at", "tries", "last_error"}},
      {"conflicts",
       "CREATE TABLE IF NOT EXISTS conflicts(id INTEGER PRIMARY KEY AUTOINCREMENT, tbl TEXT NOT "
       "NULL, "
       "op TEXT NOT NULL, payload TEXT, filters TEXT, extra TEXT, code TEXT, error TEXT, "
       "created_at TEXT NOT NULL, failed_at TEXT NOT NULL);",
       {"id", "tbl", "op", "payload", "filters", "extra", "code", "error", "created_at",
        "failed_at"}},
      {"meta", "CREATE TABLE IF NOT EXISTS meta(k TEXT PRIMARY KEY, v TEXT);", {"k", "v"}},
  };
  return s;
}

// The document key: SHA-256 of the fixed label and the pepper. Null when the
// pepper is unavailable, and then nothing is sealed or opened this run.
Crypto::GcmKey *documentKey() {
  if (!g_keyTried) {
    g_keyTried = true;
    if (const auto pepper = SecureStore::pepper()) {
      auto key = std::make_unique<Crypto::GcmKey>(
          Crypto::sha256(QByteArrayLiteral("qx-lamp-k7|") + *pepper));
      if (key->isValid()) g_key = std::move(key);
    }
  }
  return g_key.get();
}

// A file path shown inside an Arabic sentence keeps its own left-to-right order.
QString isolated(const QString &path) {
  return QChar(0x2068) + QDir::toNativeSeparators(path) + QChar(0x2069);
}

LocalDbError damaged() {
  g_damaged = true;
  return LocalDbError(LocalDb::damagedMessage(), true);
}

// SQLite takes an empty file for a new database. An empty replica in a data
// folder that already sealed documents or kept backups lost its content.
bool emptiedAfterUse() {
  const QFileInfo file(g_dbPath);
  if (!file.exists() || file.size() > 0) return false;
  // Pages still in the write-ahead log are not lost.
  if (QFileInfo(g_dbPath + QStringLiteral("-wal")).size() > 0) return false;
  if (QFileInfo::exists(SecureStore::pepperFile())) return true;
  const QDir backups(QDir(g_dir).filePath(QStringLiteral("backups")));
  return !backups.entryList({QStringLiteral("*.db")}, QDir::Files | QDir::Hidden).isEmpty();
}

// The damage reaches whoever made the call, and the frame through LocalDbHealth.
std::optional<QString> onCorruption(sqlite3 *db, int) {
  if (!g_db.isOpen() || db != g_db.handle()) return std::nullopt;
  if (!g_damaged) {
    g_damaged = true;
    emit LocalDbHealth::instance().damaged();
  }
  return LocalDb::damagedMessage();
}

void open() {
  if (emptiedAfterUse()) throw damaged();
  SqliteDb db;
  try {
    db = SqliteDb::open(g_dbPath);
  } catch (const SqliteError &e) {
    throw LocalDbError(QStringLiteral("تعذّر فتح قاعدة البيانات المحلية (%1): %2")
                           .arg(isolated(g_dbPath), e.message()));
  }
  try {
    // Every page, before anything is written: about 30 ms for a hotel's year
    // (65,000 documents), against a damaged page met later by a read.
    auto check = db.prepare(QStringLiteral("PRAGMA quick_check(1)"));
    if (!check.step() || check.text(0) != QLatin1String("ok")) throw damaged();
  } catch (const SqliteError &e) {
    if (e.isCorruption()) throw damaged();
    throw LocalDbError(QStringLiteral("تعذّر تجهيز قاعدة البيانات المحلية (%1): %2")
                           .arg(isolated(g_dbPath), e.message()));
  }
  try {
    db.exec(QStringLiteral("PRAGMA journal_mode=WAL;"));
    db.exec(QStringLiteral("PRAGMA synchronous=NORMAL;"));
    for (const auto &shape : shapes())
      db.exec(QString::fromLatin1(shape.create));
    Outbox::prepareCounts(db);
  } catch (const SqliteError &e) {
    if (e.isCorruption()) throw damaged();
    throw LocalDbError(QStringLiteral("تعذّر تجهيز قاعدة البيانات المحلية (%1): %2")
                           .arg(isolated(g_dbPath), e.message()));
  }
  // A file of another program may hold tables of the same names with other columns.
  for (const auto &shape : shapes()) {
    auto st = db.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    st.bind(1, QString::fromLatin1(shape.name));
    QStringList cols;
    while (st.step())
      cols << st.text(0);
    if (cols != shape.columns)
      throw LocalDbError(QStringLiteral("ملف قاعدة البيانات المحلية لا يخص هذا البرنامج: %1")
                             .arg(isolated(g_dbPath)));
  }
  g_db = std::move(db);
  g_damaged = false;
  dropCache();
  SqliteDb::setCorruptionHandler(onCorruption);
  sqlite3_update_hook(g_db.handle(), onRowChange, nullptr);
  sqlite3_rollback_hook(g_db.handle(), onRollback, nullptr);
}

// Seals the documents of the sensitive tables that are still plain. Any error
// ends the work quietly; the next start goes on from there.
void encMigrate() {
  if (!documentKey()) return;
  const OwnWrite own; // same documents, only sealed
  try {
    for (const QString &table : TableCatalogue::sealedTables()) {
      QList<std::pair<QString, QByteArray>> plain;
      {
        auto sel = g_db.prepare(
            QStringLiteral("SELECT k, json FROM docs WHERE tbl = ? AND json NOT LIKE 'e1:%'"));
        sel.bind(1, table);
        while (sel.step())
          plain.append({sel.text(0), sel.bytes(1)});
      }
      if (plain.isEmpty()) continue;
      LocalDb::tx([&] {
        auto upd = g_db.prepare(QStringLiteral("UPDATE docs SET json = ? WHERE tbl = ? AND k = ?"));
        for (const auto &[k, json] : plain) {
          upd.bind(1, LocalDb::seal(table, json)).bind(2, table).bind(3, k);
          upd.run();
          upd.reset();
        }
      });
    }
  } catch (...) {
  }
}

void requireOpen() {
  // Nothing more is read from or written to a damaged file.
  if (g_damaged) throw SqliteError(SQLITE_CORRUPT, LocalDb::damagedMessage());
  if (!g_db.isOpen())
    throw SqliteError(SQLITE_MISUSE, QStringLiteral("local database is not open"));
}
} // namespace

QCoro::Task<void> LocalDb::init() {
  initAt(QDir(AppFolders::appSupport()).filePath(kFolderName));
  co_return;
}

void LocalDb::initAt(const QString &dataFolder) {
  g_db.close();
  dropCache();
  g_dir = QDir::cleanPath(QDir(dataFolder).absolutePath());
  QDir root;
  for (const char *sub : {"files", "backups"})
    if (!root.mkpath(QDir(g_dir).filePath(QString::fromLatin1(sub))))
      throw LocalDbError(
          QStringLiteral("تعذّر إنشاء مجلد بيانات البرنامج: %1").arg(isolated(g_dir)));
  g_dbPath = QDir(g_dir).filePath(QStringLiteral("vel.db"));
  SecureStore::setPepperFolder(g_dir);
  g_key.reset();
  g_keyTried = false;
  open();
  encMigrate();
  if (g_damaged) throw LocalDbError(damagedMessage(), true);
}

LocalDbHealth &LocalDbHealth::instance() {
  static LocalDbHealth health;
  return health;
}

bool LocalDb::isDamaged() {
  return g_damaged;
}

QString LocalDb::damagedMessage() {
  return QStringLiteral("ملف قاعدة البيانات المحلية تالف أو ليس قاعدة بيانات لهذا البرنامج: %1")
      .arg(isolated(g_dbPath));
}

bool LocalDb::isOpen() {
  return g_db.isOpen();
}
QString LocalDb::dir() {
  return g_dir;
}
QString LocalDb::dbPath() {
  return g_dbPath;
}

bool LocalDb::isSecretKey(const QString &key) {
  return key == QLatin1String("users") || key.startsWith(QLatin1String("rt:")) ||
         key.startsWith(QLatin1String("rtk:"));
}

std::optional<QString> LocalDb::getMeta(const QString &key) {
  requireOpen();
  auto st = g_db.prepare(QStringLiteral("SELECT v FROM meta WHERE k = ?"));
  st.bind(1, key);
  if (!st.step() || st.isNull(0)) return std::nullopt;
  const QString stored = st.text(0);
  if (!isSecretKey(key)) return stored;
  const auto opened = SecureStore::open(stored);
  if (!opened) return std::nullopt;
  // A secret left in the clear by an older run is sealed on its first read.
  if (!SecureStore::isSealed(stored)) setMeta(key, *opened);
  return opened;
}

bool LocalDb::setMeta(const QString &key, const std::optional<QString> &value) {
  requireOpen();
  if (!value) {
    auto st = g_db.prepare(QStringLiteral("DELETE FROM meta WHERE k = ?"));
    st.bind(1, key).run();
    return true;
  }
  QString stored = *value;
  if (isSecretKey(key)) {
    const auto sealed = SecureStore::seal(*value);
    if (!sealed) return false;
    stored = *sealed;
  }
  auto st = g_db.prepare(QStringLiteral("INSERT OR REPLACE INTO meta(k,v) VALUES(?,?)"));
  st.bind(1, key).bind(2, stored).run();
  return true;
}

void LocalDb::put(const QString &table, const QString &key, const Row &row) {
  requireOpen();
  const QByteArray json = JsonText::encode(row);
  auto st = g_db.prepare(QStringLiteral("INSERT OR REPLACE INTO docs(tbl,k,json) VALUES(?,?,?)"));
  {
    const OwnWrite own;
    st.bind(1, table).bind(2, key).bind(3, seal(table, json)).run();
  }
  cacheSet(table, key, asStored(row, json));
}

Rows LocalDb::all(const QString &table) {
  requireOpen();
  return loadTable(table).rows;
}

namespace {

// The documents of the keys, in the store's order.
Rows rowsOfKeys(const TableCache &c, const QSet<QByteArray> &hits) {
  Rows out;
  if (hits.size() * 8 > c.keys.size()) {
    // Most of the table: one pass in order.
    for (qsizetype i = 0; i < c.keys.size(); ++i)
      if (hits.contains(c.keys[i])) out.append(c.rows[i]);
    return out;
  }
  QList<QByteArray> keys(hits.cbegin(), hits.cend());
  std::sort(keys.begin(), keys.end());
  out.reserve(keys.size());
  for (const QByteArray &k : keys)
    out.append(c.rows[lowerBoundKey(c, k)]);
  return out;
}

TableCache &cachedTable(const QString &table) {
  loadTable(table);
  return g_cache[table];
}

const ColumnIndex &columnIndex(TableCache &c, const QString &column) {
  auto ix = c.indexes.find(column);
  if (ix == c.indexes.end()) {
    ix = c.indexes.insert(column, ColumnIndex());
    for (qsizetype i = 0; i < c.keys.size(); ++i)
      indexAdd(*ix, column, c.keys[i], c.rows[i]);
  }
  return *ix;
}

const TextOrder &textOrder(TableCache &c, const QString &column) {
  auto o = c.orders.find(column);
  if (o == c.orders.end()) {
    TextOrder fresh;
    for (qsizetype i = 0; i < c.keys.size(); ++i) {
      const QJsonValue v = c.rows[i].value(column);
      if (v.isString())
        fresh.texts.emplace_back(v.toString(), c.keys[i]);
      else if (!v.isNull() && !v.isUndefined())
        fresh.others.insert(c.keys[i]);
    }
    std::sort(fresh.texts.begin(), fresh.texts.end());
    o = c.orders.insert(column, std::move(fresh));
  }
  return *o;
}

// The key sets of the documents whose column equals one of the values.
std::vector<const QSet<QByteArray> *> bucketsOf(const ColumnIndex &ix, const QJsonArray &values) {
  std::vector<const QSet<QByteArray> *> buckets;
  for (const QJsonValue &v : values) {
    const auto t = indexText(v);
    if (!t) {
      buckets.push_back(&ix.nulls);
    } else if (const auto b = ix.byText.constFind(*t); b != ix.byText.cend()) {
      buckets.push_back(&*b);
    }
  }
  return buckets;
}

Rows rowsOfBuckets(const TableCache &c, const std::vector<const QSet<QByteArray> *> &buckets) {
  // One value that every document has (a hotel's own tables): the whole table as it is.
  if (buckets.size() == 1 && buckets.front()->size() == c.keys.size()) return c.rows;
  QSet<QByteArray> united;
  if (buckets.size() > 1)
    for (const QSet<QByteArray> *b : buckets)
      united.unite(*b);
  return rowsOfKeys(c, buckets.size() == 1 ? *buckets.front() : united);
}

using TextSpan = std::pair<std::vector<std::pair<QString, QByteArray>>::const_iterator,
                           std::vector<std::pair<QString, QByteArray>>::const_iterator>;

TextSpan spanOf(const TextOrder &o, const LocalDb::TextRange &range) {
  const auto textLess = [](const std::pair<QString, QByteArray> &item, const QString &t) {
    return item.first < t;
  };
  const auto lessText = [](const QString &t, const std::pair<QString, QByteArray> &item) {
    return t < item.first;
  };
  auto first = o.texts.cbegin();
  auto last = o.texts.cend();
  if (range.from)
    first = range.fromIncluded ? std::lower_bound(first, last, *range.from, textLess)
                               : std::upper_bound(first, last, *range.from, lessText);
  if (range.to)
    last = range.toIncluded ? std::upper_bound(first, last, *range.to, lessText)
                            : std::lower_bound(first, last, *range.to, textLess);
  if (last < first) last = first;
  return {first, last};
}

Rows rowsInRange(const TableCache &c, const TextOrder &o, const LocalDb::TextRange &range) {
  const auto [first, last] = spanOf(o, range);
  QSet<QByteArray> hits = o.others;
  hits.reserve(hits.size() + (last - first));
  for (auto it = first; it != last; ++it)
    hits.insert(it->second);
  return rowsOfKeys(c, hits);
}

} // namespace

Rows LocalDb::allWhere(const QString &table, const QString &column, const QJsonArray &values) {
  requireOpen();
  TableCache &c = cachedTable(table);
  return rowsOfBuckets(c, bucketsOf(columnIndex(c, column), values));
}

Rows LocalDb::allInRange(const QString &table, const QString &column, const TextRange &range) {
  requireOpen();
  TableCache &c = cachedTable(table);
  return rowsInRange(c, textOrder(c, column), range);
}

Rows LocalDb::allNarrowed(const QString &table, const QList<Narrowing> &ways, qsizetype *chosen) {
  requireOpen();
  TableCache &c = cachedTable(table);
  // Every index first: building one may move the others in memory.
  for (const Narrowing &w : ways)
    w.values ? (void)columnIndex(c, w.column) : (void)textOrder(c, w.column);
  qsizetype best = -1;
  qsizetype fewest = 0;
  std::vector<const QSet<QByteArray> *> bestBuckets;
  for (qsizetype i = 0; i < ways.size(); ++i) {
    const Narrowing &w = ways[i];
    qsizetype count = 0;
    std::vector<const QSet<QByteArray> *> buckets;
    if (w.values) {
      buckets = bucketsOf(columnIndex(c, w.column), *w.values);
      for (const QSet<QByteArray> *b : buckets)
        count += b->size();
    } else {
      const TextOrder &o = textOrder(c, w.column);
      const auto [first, last] = spanOf(o, w.range);
      count = (last - first) + o.others.size();
    }
    if (best < 0 || count < fewest) {
      best = i;
      fewest = count;
      bestBuckets = std::move(buckets);
    }
  }
  if (chosen) *chosen = best;
  if (best < 0) return c.rows;
  const Narrowing &w = ways[best];
  if (w.values) return rowsOfBuckets(c, bestBuckets);
  return rowsInRange(c, textOrder(c, w.column), w.range);
}

quint64 LocalDb::changeMark() {
  return g_seq;
}

std::optional<QList<LocalDb::DocChange>> LocalDb::changesSince(quint64 mark) {
  if (mark < g_horizon || mark > g_seq) return std::nullopt;
  QList<DocChange> out;
  const auto first = std::upper_bound(g_journal.cbegin(), g_journal.cend(), mark,
                                      [](quint64 m, const JournalEntry &e) { return m < e.seq; });
  for (auto it = first; it != g_journal.cend(); ++it)
    out.append(it->change);
  return out;
}

void LocalDb::replaceTable(const QString &table, const QList<std::pair<QString, Row>> &docs) {
  requireOpen();
  QList<std::pair<QByteArray, Row>> fresh;
  fresh.reserve(docs.size());
  {
    const OwnWrite own;
    auto del = g_db.prepare(QStringLiteral("DELETE FROM docs WHERE tbl = ?"));
    del.bind(1, table).run();
    auto ins =
        g_db.prepare(QStringLiteral("INSERT OR REPLACE INTO docs(tbl,k,json) VALUES(?,?,?)"));
    const QByteArray tbl = table.toUtf8();
    for (const auto &[key, row] : docs) {
      const QByteArray json = JsonText::encode(row);
      ins.bind(1, tbl).bind(2, key).bind(3, seal(table, json));
      ins.run();
      ins.reset();
      fresh.append({key.toUtf8(), asStored(row, json)});
    }
  }
  // Later pairs of the same key replace earlier ones, as in the table.
  std::stable_sort(fresh.begin(), fresh.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  TableCache c;
  for (auto &[k, r] : fresh) {
    if (!c.keys.isEmpty() && c.keys.last() == k) {
      c.rows.last() = std::move(r);
    } else {
      c.keys.append(std::move(k));
      c.rows.append(std::move(r));
    }
  }
  cacheReplaceTable(table, std::move(c));
  forgetHistory();
}

void LocalDb::tx(const std::function<void()> &fn) {
  requireOpen();
  g_db.exec(QStringLiteral("BEGIN"));
  g_inTx = true;
  g_foreignChange = false;
  g_undo.clear();
  try {
    fn();
    g_db.exec(QStringLiteral("COMMIT"));
    g_inTx = false;
    g_undo.clear();
  } catch (...) {
    g_inTx = false;
    g_ownRollback = true;
    try {
      g_db.exec(QStringLiteral("ROLLBACK"));
    } catch (...) {
    }
    g_ownRollback = false;
    if (g_foreignChange)
      dropCache();
    else
      undoAll();
    throw;
  }
}

QString LocalDb::filePath(const QString &bucket, const QString &objectPath) {
  const QStringList parts = objectPath.split(QLatin1Char('/'));
  if (!isSafeObjectKey(bucket, objectPath))
    throw std::invalid_argument(
        QStringLiteral("مسار الملف غير صالح: %1/%2").arg(bucket, objectPath).toStdString());
  return QDir::toNativeSeparators(g_dir + QStringLiteral("/files/") + bucket + QLatin1Char('/') +
                                  parts.join(QLatin1Char('/')));
}

const QStringList &LocalDb::sealedTables() {
  return TableCatalogue::sealedTables();
}

bool LocalDb::isSealedTable(const QString &table) {
  const TableEntry *e = TableCatalogue::find(table);
  return e && e->sealed;
}

QByteArray LocalDb::seal(const QString &table, const QByteArray &json) {
  if (!isSealedTable(table)) return json;
  Crypto::GcmKey *key = documentKey();
  if (!key) return json;
  const auto sealed = key->seal(json);
  if (!sealed) return json;
  return kSealPrefix + Crypto::toBase64(*sealed);
}

QString LocalDb::seal(const QString &table, const QString &json) {
  return QString::fromUtf8(seal(table, json.toUtf8()));
}

std::optional<QByteArray> LocalDb::unseal(const QByteArray &stored) {
  if (!stored.startsWith(kSealPrefix)) return stored;
  Crypto::GcmKey *key = documentKey();
  if (!key) return std::nullopt;
  const auto raw = Crypto::fromBase64(QByteArrayView(stored).sliced(kSealPrefix.size()));
  if (!raw || raw->size() < Crypto::kGcmNonceSize) return std::nullopt;
  auto plain = key->open(*raw);
  if (!plain || !plain->isValidUtf8()) return std::nullopt;
  return plain;
}

SqliteDb &LocalDb::db() {
  requireOpen();
  return g_db;
}

void LocalDb::reopen() {
  g_db.close();
  dropCache();
  open();
}

void LocalDb::close() {
  g_db.close();
  dropCache();
}

void LocalDb::resetForTests() {
  g_damaged = false;
  g_db.close();
  dropCache();
  g_dir.clear();
  g_dbPath.clear();
  g_key.reset();
  g_keyTried = false;
  SecureStore::setPepperFolder(QString());
}

void LocalDb::remove(const QString &table, const QString &key) {
  requireOpen();
  auto st = g_db.prepare(QStringLiteral("DELETE FROM docs WHERE tbl = ? AND k = ?"));
  {
    const OwnWrite own;
    st.bind(1, table).bind(2, key).run();
  }
  cacheSet(table, key, std::nullopt);
}
