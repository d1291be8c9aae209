#include "offline/local_db.h"

#include "offline/doc_index.h"
#include "offline/json_text.h"
#include "offline/read_apart.h"
#include "offline/secure_store.h"
#include "offline/table_catalogue.h"
#include "offline/value_rules.h"
#include "platform/backend/object_key.h"
#include "platform/crypto/crypto.h"
#include "platform/system/app_folders.h"
#include "platform/system/worker_thread.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <sqlite3.h>

#include <QCache>
#include <QHash>
#include <QMutex>
#include <QRecursiveMutex>
#include <QSet>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <exception>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace {
SqliteDb g_db;
// The connection of a read apart (LocalDb::readApart) on the thread running
// it, and the file it reads.
thread_local SqliteDb *t_apart = nullptr;
thread_local QString t_apartPath;
SqliteDb &reading() {
  return t_apart ? *t_apart : g_db;
}
QString g_dir;
QString g_dbPath;
bool g_keyTried = false;
std::unique_ptr<Crypto::GcmKey> g_key;
// Set once the open replica met a corruption error; cleared by the next open.
bool g_damaged = false;

const QByteArray kSealPrefix = QByteArrayLiteral("e1:");

Crypto::GcmKey *documentKey();

// ---- Indexed columns ----
// Beside each document the store keeps the values of its table's indexed
// columns (TableEntry::indexed) in v0..v7, each with a partial index on
// (tbl, vN), so a read looks up only the documents that can match.
constexpr int kSlots = TableCatalogue::kMaxIndexed;

QString slotName(int slot) {
  return QStringLiteral("v%1").arg(slot);
}

// The slot of a table's indexed column, or -1.
int slotOf(const TableEntry *e, const QString &column) {
  if (!e) return -1;
  for (int i = 0; i < e->indexed.size(); ++i)
    if (e->indexed[i].name == column) return i;
  return -1;
}

// The names of a table's indexed columns as kept in meta ("ix:<table>"), with
// the version of the way their values are kept (DocIndex::cellOf): a change of
// either fills them again at the next start.
QString layoutOf(const TableEntry &e) {
  QStringList names;
  for (const IndexedColumn &c : e.indexed)
    names << c.name;
  if (names.isEmpty()) return {};
  return names.join(QLatin1Char(',')) + QStringLiteral(";2");
}

// Binds a kept value; uncopied, its bytes must outlive the statement's run.
void bindCell(SqliteStatement &st, int index, const DocIndex::Cell &c, bool copied = true) {
  switch (c.kind) {
  case DocIndex::Cell::Kind::Null:
    st.bindNull(index);
    break;
  case DocIndex::Cell::Kind::Text:
    copied ? st.bind(index, c.bytes) : st.bindUncopied(index, c.bytes);
    break;
  case DocIndex::Cell::Kind::Instant:
    copied ? st.bindBlob(index, c.bytes) : st.bindBlobUncopied(index, c.bytes);
    break;
  }
}

// Binds the slots of a document from `first` on.
void bindSlots(SqliteStatement &st, int first, const TableEntry *e, const Row &row) {
  for (int i = 0; i < kSlots; ++i) {
    if (e && i < e->indexed.size())
      bindCell(st, first + i, DocIndex::cellOf(row.value(e->indexed[i].name)));
    else
      st.bindNull(first + i);
  }
}

const QString kSlotList = QStringLiteral("v0,v1,v2,v3,v4,v5,v6,v7");
const QString kSlotSet = QStringLiteral("v0=?,v1=?,v2=?,v3=?,v4=?,v5=?,v6=?,v7=?");

// One document as stored, on any connection (the store's own, or a writer apart).
void storeDoc(SqliteDb &db, const QString &table, const QString &key, const QByteArray &json,
              const Row &row) {
  auto st = db.prepare(QStringLiteral("INSERT OR REPLACE INTO docs(tbl,k,json,") + kSlotList +
                       QStringLiteral(") VALUES(?,?,?,?,?,?,?,?,?,?,?)"));
  st.bind(1, table).bind(2, key).bind(3, LocalDb::seal(table, json));
  bindSlots(st, 4, TableCatalogue::find(table), row);
  st.run();
}

// Runs work(from, to) over [0, count) in slices on several threads when
// there are at least 2 * perThread items, on the calling thread otherwise;
// returns when every slice has ended. The work must not throw.
void inSlices(qsizetype count, qsizetype perThread,
              const std::function<void(qsizetype, qsizetype)> &work) {
  const qsizetype threads =
      std::clamp<qsizetype>(count / perThread, 1, QThread::idealThreadCount());
  std::vector<std::thread> helpers;
  for (qsizetype t = 1; t < threads; ++t)
    helpers.emplace_back(work, count * t / threads, count * (t + 1) / threads);
  work(0, count / threads);
  for (std::thread &h : helpers)
    h.join();
}

// A document as it goes into the store: its key and text (sealed for a
// sealed table) in UTF-8 and the kept values of its table's indexed columns.
struct StoredForm {
  QByteArray key;
  QByteArray json;
  std::array<DocIndex::Cell, kSlots> cells;
};

// The stored forms of a table's documents, made in chunks by helper threads
// while the calling thread inserts the chunks already made. Encoding, sealing
// and reading the indexed values (date-times parsed) cost about as much as
// the inserts: the two overlap. A chunk not made when it is asked for is made
// by the asking thread itself, so a table too small for helpers needs none.
class StoredForms {
public:
  StoredForms(const QString &table, const TableEntry *e, const QList<std::pair<QString, Row>> &docs)
      : table_(table), docs_(docs), forms_(size_t(docs.size())),
        indexed_(e ? std::min<qsizetype>(e->indexed.size(), kSlots) : 0), entry_(e),
        sealed_(e && e->sealed), chunks_((docs.size() + kChunk - 1) / kChunk),
        made_(std::make_unique<std::atomic<bool>[]>(size_t(chunks_))) {
    if (sealed_) documentKey(); // made here once: the threads only use it
    const qsizetype helpers =
        std::clamp<qsizetype>(docs.size() / kPerHelper, 0, QThread::idealThreadCount() - 1);
    for (qsizetype t = 0; t < helpers; ++t)
      helpers_.emplace_back([this] {
        while (makeNext()) {
        }
      });
  }
  ~StoredForms() {
    next_ = chunks_; // nothing more to start
    for (std::thread &h : helpers_)
      h.join();
  }
  StoredForms(const StoredForms &) = delete;
  StoredForms &operator=(const StoredForms &) = delete;

  // The form of document i, once its chunk is made.
  const StoredForm &at(qsizetype i) {
    std::atomic<bool> &made = made_[size_t(i / kChunk)];
    while (!made.load(std::memory_order_acquire))
      if (!makeNext()) made.wait(false, std::memory_order_acquire);
    return forms_[size_t(i)];
  }

private:
  static constexpr qsizetype kChunk = 256;
  static constexpr qsizetype kPerHelper = 2000;

  // Makes the next chunk nobody has started; false when none is left.
  bool makeNext() {
    const qsizetype c = next_.fetch_add(1);
    if (c >= chunks_) return false;
    const qsizetype to = std::min(docs_.size(), (c + 1) * kChunk);
    for (qsizetype i = c * kChunk; i < to; ++i) {
      const Row &row = docs_[i].second;
      StoredForm &f = forms_[size_t(i)];
      f.key = docs_[i].first.toUtf8();
      f.json = JsonText::encode(row);
      if (sealed_) f.json = LocalDb::seal(table_, f.json);
      for (qsizetype k = 0; k < indexed_; ++k)
        f.cells[size_t(k)] = DocIndex::cellOf(row.value(entry_->indexed[k].name));
    }
    made_[size_t(c)].store(true, std::memory_order_release);
    made_[size_t(c)].notify_all();
    return true;
  }

  const QString &table_;
  const QList<std::pair<QString, Row>> &docs_;
  std::vector<StoredForm> forms_;
  const qsizetype indexed_;
  const TableEntry *entry_;
  const bool sealed_;
  const qsizetype chunks_;
  std::unique_ptr<std::atomic<bool>[]> made_;
  std::atomic<qsizetype> next_{0};
  std::vector<std::thread> helpers_;
};

// A table's documents replaced by these (later pairs of a key win).
void storeTable(SqliteDb &db, const QString &table, const QList<std::pair<QString, Row>> &docs) {
  StoredForms forms(table, TableCatalogue::find(table), docs);
  auto del = db.prepare(QStringLiteral("DELETE FROM docs WHERE tbl = ?"));
  del.bind(1, table).run();
  auto ins = db.prepare(QStringLiteral("INSERT OR REPLACE INTO docs(tbl,k,json,") + kSlotList +
                        QStringLiteral(") VALUES(?,?,?,?,?,?,?,?,?,?,?)"));
  const QByteArray tbl = table.toUtf8();
  for (qsizetype i = 0; i < docs.size(); ++i) {
    const StoredForm &f = forms.at(i);
    ins.bindUncopied(1, tbl).bindUncopied(2, f.key).bindUncopied(3, f.json);
    for (int c = 0; c < kSlots; ++c)
      bindCell(ins, 4 + c, f.cells[size_t(c)], false);
    ins.run();
    ins.reset();
  }
}

// Secret keys are sealed; false when a secret cannot be (nothing stored then).
bool storeMeta(SqliteDb &db, const QString &key, const std::optional<QString> &value) {
  if (!value) {
    auto st = db.prepare(QStringLiteral("DELETE FROM meta WHERE k = ?"));
    st.bind(1, key).run();
    return true;
  }
  QString stored = *value;
  if (LocalDb::isSecretKey(key)) {
    const auto sealed = SecureStore::seal(*value);
    if (!sealed) return false;
    stored = *sealed;
  }
  auto st = db.prepare(QStringLiteral("INSERT OR REPLACE INTO meta(k,v) VALUES(?,?)"));
  st.bind(1, key).bind(2, stored).run();
  return true;
}

// ---- Writes apart ----
// A writer apart commits on its own thread. Reads of this class hold
// g_apartLock while they run, and the writer commits while holding it too, then
// names the tables it wrote: no read sees its documents beside decoded ones
// from before. Reads never wait on SQLite's write lock (WAL), so neither side
// waits long.
QRecursiveMutex g_apartLock;
QSet<QString> g_apartTables;     // written apart, their decoded documents not yet dropped
bool g_apartHistory = false;     // the history must start again
std::atomic<quint64> g_opens{0}; // store openings, to notice a reopen during a write apart

// A writer apart commits in slices this long, so that a write of the store's
// own connection (a save from the window) never waits longer than about one.
constexpr qint64 kSliceMs = 25;
// How long a write of the store's own connection waits for the write lock.
constexpr qint64 kBusyMs = 10000;
// When the store's own connection last waited for the write lock (ms on a
// steady clock), or 0: a writer apart lets such a write pass between slices.
std::atomic<qint64> g_storeWaitedAt{0};

qint64 steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The store's connection waits for the write lock in steps of a millisecond
// (SQLite's own waits grow to 100 ms), saying that it waits.
int onStoreBusy(void *, int count) {
  static qint64 since = 0;
  const qint64 now = steadyMs();
  if (count == 0) since = now;
  if (now - since >= kBusyMs) return 0;
  g_storeWaitedAt = now;
  sqlite3_sleep(1);
  return 1;
}

// ---- Decoded documents ----
// Reading a document means opening (sealed tables) and parsing it, so the
// decoded documents last read or written are kept, within a memory budget,
// the least recently used leaving first. Every write of this class updates
// them; a rolled-back transaction forgets the ones it wrote; a change made
// around this class, a reopen or a restore forgets them all. A replaced table
// takes a new generation number, which leaves its old documents unreachable.
constexpr qsizetype kCacheBudget = 24 * 1024 * 1024; // bytes, roughly
QCache<QByteArray, Row> g_docs(kCacheBudget);
QHash<QString, quint64> g_generation;
quint64 g_nextGeneration = 1;

QByteArray cachePrefix(const QString &table) {
  quint64 &gen = g_generation[table];
  if (gen == 0) gen = g_nextGeneration++;
  return table.toUtf8() + '\x1f' + QByteArray::number(gen) + '\x1f';
}

qsizetype costOf(qsizetype jsonSize) {
  // A decoded document takes about twice its text, plus the object's own parts.
  return 2 * jsonSize + 160;
}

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
             const std::optional<Row> &after) {
  g_journal.push_back({++g_seq, {table, key, before, after}});
  if (g_journal.size() > kJournalSize) {
    g_horizon = g_journal.front().seq;
    g_journal.pop_front();
  }
}

// What a rollback of the current transaction must forget or put back.
std::vector<QByteArray> g_txKeys; // cache keys written
std::vector<std::pair<QString, quint64>>
    g_txGenerations; // tables replaced: their generation before
bool g_inTx = false;
// Set while this class itself changes docs, so the change hook knows it.
int g_ownWrite = 0;
// Set when docs changed behind the cache during the current transaction.
bool g_foreignChange = false;
bool g_ownRollback = false;
// Documents written around this class, whose indexed columns are filled
// before the next read or write.
QSet<qint64> g_foreignRows;

struct OwnWrite {
  OwnWrite() { ++g_ownWrite; }
  ~OwnWrite() { --g_ownWrite; }
};

void dropCache() {
  g_docs.clear();
  g_generation.clear();
  g_txKeys.clear();
  g_txGenerations.clear();
  forgetHistory();
}

void onRowChange(void *, int op, const char *, const char *table, sqlite3_int64 rowid) {
  if (g_ownWrite == 0 && qstrcmp(table, "docs") == 0) {
    g_docs.clear();
    g_foreignChange = true;
    forgetHistory();
    if (op != SQLITE_DELETE) g_foreignRows.insert(rowid);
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

// Held while this class reads documents; drops the decoded documents of
// tables written apart since the last read.
class ReadGuard {
public:
  ReadGuard() : lock_(&g_apartLock) {
    if (g_apartTables.isEmpty() && !g_apartHistory) return;
    for (const QString &t : std::as_const(g_apartTables)) {
      g_generation[t] = g_nextGeneration++;
      // A rollback of this thread's transaction must not bring the old ones back.
      std::erase_if(g_txGenerations, [&](const auto &g) { return g.first == t; });
    }
    g_apartTables.clear();
    if (g_apartHistory) forgetHistory();
    g_apartHistory = false;
  }

private:
  QMutexLocker<QRecursiveMutex> lock_;
};

void remember(const QByteArray &cacheKey, const Row &row, qsizetype jsonSize) {
  g_docs.insert(cacheKey, new Row(row), costOf(jsonSize));
}

// The decoded document of a stored text, from memory when it is there; none
// when it does not open or is no JSON object.
// A read of more documents than this keeps only its first ones in memory: the
// rest would only push them out again (a whole year's lines, say).
constexpr qsizetype kRememberPerRead = 20000;
// How much of the file reads may map.
constexpr qint64 kMapBytes = qint64(1) << 30;

std::optional<Row> decoded(const QByteArray &prefix, const QByteArray &key,
                           const QByteArray &stored, bool keep = true) {
  // A read apart leaves the window's memory of documents alone.
  const bool cached = !t_apart;
  const QByteArray cacheKey = prefix + key;
  if (cached)
    if (const Row *known = g_docs.object(cacheKey)) return *known;
  const auto json = LocalDb::unseal(stored);
  if (!json) return std::nullopt;
  auto row = JsonText::decodeObject(*json);
  if (row && keep && cached) remember(cacheKey, *row, json->size());
  return row;
}

// One document as stored now.
std::optional<Row> current(const QString &table, const QString &key) {
  const ReadGuard guard;
  const QByteArray prefix = cachePrefix(table);
  const QByteArray k = key.toUtf8();
  if (const Row *known = g_docs.object(prefix + k)) return *known;
  auto st = g_db.prepare(QStringLiteral("SELECT json FROM docs WHERE tbl = ? AND k = ?"));
  st.bind(1, table).bind(2, k);
  if (!st.step()) return std::nullopt;
  return decoded(prefix, k, st.bytes(0));
}

// Notes a document written inside a transaction, for a rollback to forget.
void written(const QByteArray &cacheKey) {
  if (g_inTx) g_txKeys.push_back(cacheKey);
}

void newGeneration(const QString &table) {
  quint64 &gen = g_generation[table];
  if (g_inTx) g_txGenerations.emplace_back(table, gen);
  gen = g_nextGeneration++;
}

void forgetTxWrites() {
  for (const QByteArray &k : g_txKeys)
    g_docs.remove(k);
  for (auto it = g_txGenerations.rbegin(); it != g_txGenerations.rend(); ++it)
    g_generation[it->first] = it->second;
  g_txKeys.clear();
  g_txGenerations.clear();
}

// How far the filling of indexed columns at open has come (read by the window
// while the store opens on another thread).
std::atomic<qint64> g_fillDone{0};
std::atomic<qint64> g_fillTotal{0};

// Fills the indexed columns of the given rows of docs from their documents.
void fillSlots(const QList<qint64> &rowids) {
  const OwnWrite own;
  auto sel = g_db.prepare(QStringLiteral("SELECT tbl, json FROM docs WHERE rowid = ?"));
  auto upd = g_db.prepare(QStringLiteral("UPDATE docs SET ") + kSlotSet +
                          QStringLiteral(" WHERE rowid = ?"));
  for (const qint64 rowid : rowids) {
    sel.bind(1, rowid);
    if (sel.step()) {
      const TableEntry *e = TableCatalogue::find(sel.text(0));
      const auto json = LocalDb::unseal(sel.bytes(1));
      const Row row = json ? JsonText::decodeObject(*json).value_or(Row()) : Row();
      bindSlots(upd, 1, e, row);
      upd.bind(kSlots + 1, rowid);
      upd.run();
      upd.reset();
    }
    sel.reset();
    ++g_fillDone;
  }
}

void fillForeignRows() {
  if (g_foreignRows.isEmpty()) return;
  const QList<qint64> rows(g_foreignRows.cbegin(), g_foreignRows.cend());
  g_foreignRows.clear();
  fillSlots(rows);
}

// Called with the key and stored text of each document a read finds; both
// are valid only during the call.
using Visit = std::function<void(QByteArrayView key, QByteArrayView stored)>;

void visitAll(SqliteStatement &st, const Visit &fn) {
  while (st.step())
    fn(st.view(0), st.view(1));
}

// Every document of a table, in the store's order (by key).
void wholeTable(const QString &table, const Visit &fn) {
  auto st = reading().prepare(QStringLiteral("SELECT k, json FROM docs WHERE tbl = ? ORDER BY k"));
  st.bind(1, table);
  visitAll(st, fn);
}

// The found documents decoded (from memory where they are there), by key.
class RowsFound {
public:
  explicit RowsFound(const QString &table)
      : prefix_(t_apart ? QByteArray() : cachePrefix(table)), cacheKey_(prefix_) {}

  Visit visitor() {
    return [this](QByteArrayView k, QByteArrayView stored) {
      cacheKey_.truncate(prefix_.size());
      cacheKey_ += k;
      if (const Row *known = t_apart ? nullptr : g_docs.object(cacheKey_))
        found_.push_back({k.toByteArray(), *known, {}});
      else
        found_.push_back({k.toByteArray(), std::nullopt, stored.toByteArray()});
    };
  }

  Rows rows() {
    std::sort(found_.begin(), found_.end(),
              [](const Found &a, const Found &b) { return a.key < b.key; });
    Rows out;
    out.reserve(qsizetype(found_.size()));
    for (Found &f : found_) {
      if (f.row)
        out.append(std::move(*f.row));
      else if (auto row = decoded(prefix_, f.key, f.stored, out.size() < kRememberPerRead))
        out.append(std::move(*row));
    }
    return out;
  }

private:
  struct Found {
    QByteArray key;
    std::optional<Row> row;
    QByteArray stored;
  };
  QByteArray prefix_;
  QByteArray cacheKey_;
  std::vector<Found> found_;
};

// The named columns of the found documents, read from their stored texts
// without decoding them whole or keeping them in memory. The texts are
// gathered as they come and read by several threads at once when there are
// many.
class ColumnsFound {
public:
  explicit ColumnsFound(const QStringList &names) {
    table_.columns = names;
    for (const QString &n : names)
      utf8_ << n.toUtf8();
  }

  Visit visitor() {
    return [this](QByteArrayView, QByteArrayView stored) {
      const QByteArray raw = QByteArray::fromRawData(stored.data(), stored.size());
      const auto json = LocalDb::unseal(raw);
      if (!json) return;
      // Texts are kept in large blocks, never moved once written.
      if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < json->size()) {
        blocks_.emplace_back();
        blocks_.back().reserve(std::max<qsizetype>(kBlockBytes, json->size()));
      }
      QByteArray &block = blocks_.back();
      docs_.push_back(QByteArrayView(block.constData() + block.size(), json->size()));
      block.append(*json);
    };
  }

  ColumnTable take() {
    const qsizetype width = utf8_.size(), count = qsizetype(docs_.size());
    if (width == 0 || count == 0) return std::move(table_);
    table_.cells.resize(count * width);
    std::vector<char> read(size_t(count), 0);
    const auto readRange = [&](qsizetype from, qsizetype to) {
      JsonText::TextMemo memo;
      for (qsizetype i = from; i < to; ++i) {
        const QByteArrayView doc = docs_[size_t(i)];
        const QByteArray text = QByteArray::fromRawData(doc.data(), doc.size());
        read[size_t(i)] = JsonText::readFields(text, utf8_, table_.cells.data() + i * width, &memo);
      }
    };
    inSlices(count, kDocsPerThread, readRange);
    blocks_.clear();
    docs_.clear();
    // A document that is no JSON object gives no row.
    if (std::find(read.begin(), read.end(), 0) != read.end()) {
      qsizetype to = 0;
      for (qsizetype i = 0; i < count; ++i)
        if (read[size_t(i)])
          for (qsizetype c = 0; c < width; ++c)
            table_.cells[to++] = std::move(table_.cells[i * width + c]);
      table_.cells.resize(to);
    }
    return std::move(table_);
  }

private:
  static constexpr qsizetype kBlockBytes = qsizetype(4) << 20;
  // Below this many documents per thread, one thread reads them all.
  static constexpr qsizetype kDocsPerThread = 20000;
  ColumnTable table_;
  QList<QByteArray> utf8_;
  std::vector<QByteArray> blocks_;
  std::vector<QByteArrayView> docs_;
};

// Tables and columns a database of this program must have.
struct TableShape {
  const char *name;
  const char *create;
  QStringList columns;
};

const QList<TableShape> &shapes() {
  static const QList<TableShape> s = {
      // v0..v7 have no declared type: they keep texts and bytes as given.
      {"docs",
       "CREATE TABLE IF NOT EXISTS docs(tbl TEXT NOT NULL, k TEXT NOT NULL, json TEXT NOT NULL, "
       "v0, v1, v2, v3, v4, v5, v6, v7, PRIMARY KEY(tbl,k));",
       {"tbl", "k", "json", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7"}},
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
      // The keys of the rows this desk added to the tables whose rows record a deed
      // (TableEntry::deedColumns), kept after they are sent: such a row on the backend is this
      // desk's own, never another desk's same deed.
      {"own_rows",
       "CREATE TABLE IF NOT EXISTS own_rows(tbl TEXT NOT NULL, k TEXT NOT NULL, "
       "PRIMARY KEY(tbl,k)) WITHOUT ROWID;",
       {"tbl", "k"}},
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

// SQLite takes an empty or missing file for a new database. An empty or
// missing replica in a data folder that already sealed documents or kept
// backups lost its content (and its outbox): it is not a first run.
bool lostAfterUse() {
  const QFileInfo file(g_dbPath);
  if (file.exists()) {
    if (file.size() > 0) return false;
    // Pages still in the write-ahead log of an empty file are not lost.
    if (QFileInfo(g_dbPath + QStringLiteral("-wal")).size() > 0) return false;
  }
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

QStringList columnsOf(SqliteDb &db, const QString &table) {
  auto st = db.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
  st.bind(1, table);
  QStringList cols;
  while (st.step())
    cols << st.text(0);
  return cols;
}

// A file of an earlier version has the documents without their indexed
// columns: they are added empty (the layouts check fills them), and indexed.
void addSlotColumns(SqliteDb &db) {
  if (columnsOf(db, QStringLiteral("docs")) ==
      QStringList{QStringLiteral("tbl"), QStringLiteral("k"), QStringLiteral("json")})
    for (int i = 0; i < kSlots; ++i)
      db.exec(QStringLiteral("ALTER TABLE docs ADD COLUMN ") + slotName(i));
  for (int i = 0; i < kSlots; ++i)
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS docs_%1 ON docs(tbl, %1) WHERE %1 IS NOT "
                           "NULL")
                .arg(slotName(i)));
}

// Tables whose indexed columns differ from the ones their documents were
// stored with (or that were stored before there were any) get them filled
// again, in one transaction per table. Any error leaves the table to the next start.
void checkLayouts() {
  QList<std::pair<const TableEntry *, QList<qint64>>> stale;
  qint64 total = 0;
  for (const TableEntry *e : TableCatalogue::all()) {
    const QString want = layoutOf(*e);
    if (LocalDb::getMeta(QStringLiteral("ix:") + e->name).value_or(QString()) == want) continue;
    QList<qint64> rows;
    auto st = g_db.prepare(QStringLiteral("SELECT rowid FROM docs WHERE tbl = ?"));
    st.bind(1, e->name);
    while (st.step())
      rows << st.int64(0);
    total += rows.size();
    stale.append({e, std::move(rows)});
  }
  g_fillDone = 0;
  g_fillTotal = total;
  for (const auto &[e, rows] : stale) {
    const QString want = layoutOf(*e);
    try {
      LocalDb::tx([&] {
        fillSlots(rows);
        LocalDb::setMeta(QStringLiteral("ix:") + e->name,
                         want.isEmpty() ? std::nullopt : std::optional(want));
      });
    } catch (const SqliteError &err) {
      if (err.isCorruption()) throw;
    }
  }
  g_fillTotal = 0;
}

void open() {
  if (lostAfterUse()) throw damaged();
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
    // Reads map the file instead of copying it page by page through system
    // calls: a year's documents read in half the time.
    db.exec(QStringLiteral("PRAGMA mmap_size=%1;").arg(kMapBytes));
    for (const auto &shape : shapes())
      db.exec(QString::fromLatin1(shape.create));
    addSlotColumns(db);
    Outbox::prepareCounts(db);
  } catch (const SqliteError &e) {
    if (e.isCorruption()) throw damaged();
    throw LocalDbError(QStringLiteral("تعذّر تجهيز قاعدة البيانات المحلية (%1): %2")
                           .arg(isolated(g_dbPath), e.message()));
  }
  // A file of another program may hold tables of the same names with other columns.
  for (const auto &shape : shapes()) {
    if (columnsOf(db, QString::fromLatin1(shape.name)) != shape.columns)
      throw LocalDbError(QStringLiteral("ملف قاعدة البيانات المحلية لا يخص هذا البرنامج: %1")
                             .arg(isolated(g_dbPath)));
  }
  g_db = std::move(db);
  ++g_opens;
  g_damaged = false;
  dropCache();
  SqliteDb::setCorruptionHandler(onCorruption);
  // A write apart may hold the file's write lock for a moment (a slice of a pull).
  sqlite3_busy_handler(g_db.handle(), onStoreBusy, nullptr);
  sqlite3_update_hook(g_db.handle(), onRowChange, nullptr);
  sqlite3_rollback_hook(g_db.handle(), onRollback, nullptr);
  g_foreignRows.clear();
  try {
    checkLayouts();
  } catch (const SqliteError &e) {
    if (e.isCorruption()) throw damaged();
    throw LocalDbError(QStringLiteral("تعذّر تجهيز قاعدة البيانات المحلية (%1): %2")
                           .arg(isolated(g_dbPath), e.message()));
  }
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
  // The window's connection belongs to the window's thread: a read apart uses
  // only its own, and only for the reads of documents.
  if (t_apart) throw std::logic_error("the store is used only to read documents in a read apart");
  // Nothing more is read from or written to a damaged file.
  if (g_damaged) throw SqliteError(SQLITE_CORRUPT, LocalDb::damagedMessage());
  if (!g_db.isOpen())
    throw SqliteError(SQLITE_MISUSE, QStringLiteral("local database is not open"));
}

// Ready for documents: open, and the indexed columns of documents written
// around this class filled in.
void requireDocs() {
  requireOpen();
  fillForeignRows();
}
} // namespace

QCoro::Task<void> LocalDb::init() {
  // The check of every page and, after an update, the filling of new indexed
  // columns take long on a replica of years: the window stays responsive.
  const QString folder = QDir(AppFolders::appSupport()).filePath(kFolderName);
  const std::function<void()> open = [folder] { initAt(folder); };
  co_await onWorkerThread(open);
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

std::optional<double> LocalDb::openProgress() {
  const qint64 total = g_fillTotal;
  if (total <= 0) return std::nullopt;
  return std::min(1.0, double(g_fillDone) / double(total));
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
  return storeMeta(g_db, key, value);
}

void LocalDb::put(const QString &table, const QString &key, const Row &row) {
  requireDocs();
  ++localWrites_;
  const QByteArray json = JsonText::encode(row);
  std::optional<Row> before = current(table, key);
  {
    const OwnWrite own;
    storeDoc(g_db, table, key, json, row);
  }
  const Row stored = asStored(row, json);
  const QByteArray cacheKey = cachePrefix(table) + key.toUtf8();
  remember(cacheKey, stored, json.size());
  written(cacheKey);
  journal(table, key, before, stored);
}

void LocalDb::remove(const QString &table, const QString &key) {
  requireDocs();
  ++localWrites_;
  std::optional<Row> before = current(table, key);
  auto st = g_db.prepare(QStringLiteral("DELETE FROM docs WHERE tbl = ? AND k = ?"));
  {
    const OwnWrite own;
    st.bind(1, table).bind(2, key).run();
  }
  const QByteArray cacheKey = cachePrefix(table) + key.toUtf8();
  g_docs.remove(cacheKey);
  written(cacheKey);
  journal(table, key, before, std::nullopt);
}

namespace {
// Held while a read of documents runs: on the window's connection the store
// made ready and the read guard; a read apart needs neither.
class ReadHold {
public:
  ReadHold() {
    if (t_apart) return;
    requireDocs();
    guard_.emplace();
  }

private:
  std::optional<ReadGuard> guard_;
};
} // namespace

Rows LocalDb::all(const QString &table) {
  const ReadHold hold;
  RowsFound found(table);
  wholeTable(table, found.visitor());
  return found.rows();
}

namespace {
using DocIndex::Cell;
using DocIndex::Span;

// Beyond this many documents a way to narrow a table is not counted further:
// the fewest is what matters, and counting costs as much as reading.
constexpr qint64 kCountCap = 4096;
// IN lists are cut to stay well inside SQLite's limit on parameters.
constexpr qsizetype kMostParams = 500;

void bindAll(SqliteStatement &st, int first, const QList<Cell> &params) {
  for (qsizetype i = 0; i < params.size(); ++i)
    bindCell(st, first + int(i), params[i]);
}

// A column's kept values that can pass every filter on it.
struct Way {
  int slot = -1;                         // an indexed column
  std::optional<QList<QByteArray>> keys; // or the document keys
  Span span;
  qint64 count = 0;
  // Each value stands in few documents (keys, ids of other rows): a list of
  // values leaves about as many documents as it has values.
  bool fewPerValue = false;
};

// Key lists and the points of a span, in pieces of at most kMostParams values.
QList<DocIndex::Sql> drivingPieces(const Way &w) {
  QList<DocIndex::Sql> out;
  if (w.keys) {
    for (qsizetype i = 0; i < w.keys->size(); i += kMostParams) {
      DocIndex::Sql piece;
      for (const QByteArray &k : w.keys->mid(i, kMostParams))
        piece.params << Cell{Cell::Kind::Text, k};
      QStringList marks(piece.params.size(), QStringLiteral("?"));
      piece.where = QStringLiteral("k IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
      out << piece;
    }
    return out;
  }
  const QString column = slotName(w.slot);
  for (const DocIndex::Sql &p : DocIndex::pieces(column, w.span)) {
    if (p.params.size() <= kMostParams || p.where.endsWith(QLatin1Char('?'))) {
      out << p;
      continue;
    }
    for (qsizetype i = 0; i < p.params.size(); i += kMostParams) {
      DocIndex::Sql piece;
      piece.params = p.params.mid(i, kMostParams);
      QStringList marks(piece.params.size(), QStringLiteral("?"));
      piece.where =
          column + QStringLiteral(" IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
      out << piece;
    }
  }
  return out;
}

// A null kept value is not in the partial indexes: such a span cannot drive.
bool canDrive(const Way &w) {
  if (w.keys) return true;
  return std::none_of(w.span.cbegin(), w.span.cend(), [](const DocIndex::Interval &i) {
    return !i.lo || i.lo->cell.kind == Cell::Kind::Null;
  });
}

// How many values the way looks up one by one (a range counts as one).
qint64 pointsOf(const Way &w) {
  if (w.keys) return w.keys->size();
  return std::count_if(w.span.cbegin(), w.span.cend(),
                       [](const DocIndex::Interval &i) { return i.isPoint(); }) +
         (std::all_of(w.span.cbegin(), w.span.cend(),
                      [](const DocIndex::Interval &i) { return i.isPoint(); })
              ? 0
              : 1);
}

QString indexHint(const Way &w) {
  return w.keys ? QString() : QStringLiteral(" INDEXED BY docs_") + slotName(w.slot);
}

// How many documents the way leaves, counted up to the cap.
qint64 countOf(const QString &table, const Way &w, qint64 cap) {
  qint64 n = 0;
  for (const DocIndex::Sql &p : drivingPieces(w)) {
    auto st = reading().prepare(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM docs") +
                                indexHint(w) + QStringLiteral(" WHERE tbl = ? AND ") + p.where +
                                QStringLiteral(" LIMIT ?)"));
    st.bind(1, table);
    bindAll(st, 2, p.params);
    st.bind(int(p.params.size()) + 2, cap - n + 1);
    if (st.step()) n += st.int64(0);
    if (n > cap) break;
  }
  return n;
}

// The ways the filters give to narrow the table.
QList<Way> waysOf(const TableEntry *e, const QList<BackendFilter> &filters) {
  QList<Way> ways;
  const bool singleKey = e && e->keyColumns.size() == 1;
  const QString keyColumn = singleKey ? e->keyColumns.first() : QString();
  std::optional<QList<QByteArray>> keys;
  QHash<int, Span> spans;
  QList<int> order;
  for (const BackendFilter &f : filters) {
    if (f.negated) continue;
    const bool byValue = f.op == BackendFilter::Op::Eq || f.op == BackendFilter::Op::In;
    const QJsonArray values =
        f.op == BackendFilter::Op::In ? f.value.toArray() : QJsonArray{f.value};
    if (byValue && singleKey && f.column == keyColumn) {
      if (const auto texts = DocIndex::keyTexts(values)) {
        if (!keys) {
          keys = *texts;
        } else {
          QList<QByteArray> both;
          std::set_intersection(keys->cbegin(), keys->cend(), texts->cbegin(), texts->cend(),
                                std::back_inserter(both));
          keys = both;
        }
      }
      continue;
    }
    const int slot = slotOf(e, f.column);
    if (slot < 0) continue;
    std::optional<Span> span =
        byValue ? std::optional(DocIndex::equalTo(values)) : DocIndex::passing(f.op, f.value);
    if (!span) continue;
    if (spans.contains(slot)) {
      spans[slot] = DocIndex::intersect(spans[slot], *span);
    } else {
      spans.insert(slot, *span);
      order << slot;
    }
  }
  if (keys) ways << Way{-1, keys, {}, 0, true};
  for (const int slot : order) {
    const IndexedColumn::Kind kind = e->indexed[slot].kind;
    const bool few = kind == IndexedColumn::Kind::Key || kind == IndexedColumn::Kind::ForeignId;
    ways << Way{slot, std::nullopt, spans.value(slot), 0, few};
  }
  return ways;
}

// The documents of the pieces, with the other ways' conditions.
void readWay(const QString &table, const Way &driver, const QList<Way> &others, const Visit &fn) {
  QString extra;
  QList<Cell> extraParams;
  for (const Way &w : others) {
    if (w.keys) continue;
    const DocIndex::Sql c = DocIndex::condition(slotName(w.slot), w.span);
    if (extraParams.size() + c.params.size() > kMostParams) continue;
    extra += QStringLiteral(" AND ") + c.where;
    extraParams << c.params;
  }
  for (const DocIndex::Sql &p : drivingPieces(driver)) {
    auto st = reading().prepare(QStringLiteral("SELECT k, json FROM docs") + indexHint(driver) +
                                QStringLiteral(" WHERE tbl = ? AND ") + p.where + extra);
    st.bind(1, table);
    bindAll(st, 2, p.params);
    bindAll(st, 2 + int(p.params.size()), extraParams);
    visitAll(st, fn);
  }
}

// The documents that may pass every filter (see LocalDb::candidates).
void mayPass(const QString &table, const QList<BackendFilter> &filters, const Visit &fn) {
  QList<Way> ways = waysOf(TableCatalogue::find(table), filters);
  ways.erase(std::remove_if(ways.begin(), ways.end(), [](const Way &w) { return !canDrive(w); }),
             ways.end());
  if (ways.isEmpty()) return wholeTable(table, fn);
  // The way that leaves the fewest documents drives the read; the others
  // narrow it further where SQLite can check them on the way.
  // Ways of one value or one range are counted first, up to the fewest so
  // far; a list of keys or ids costs a look-up each, so it is taken uncounted
  // when it has fewer values than the fewest documents counted.
  std::stable_sort(ways.begin(), ways.end(),
                   [](const Way &a, const Way &b) { return pointsOf(a) < pointsOf(b); });
  qsizetype best = 0;
  if (ways.size() > 1) {
    qint64 fewest = kCountCap + 1;
    for (qsizetype i = 0; i < ways.size(); ++i) {
      const qint64 points = pointsOf(ways[i]);
      if (points > 1 && ways[i].fewPerValue && points < fewest) {
        best = i;
        break;
      }
      ways[i].count = countOf(table, ways[i], std::min(fewest - 1, kCountCap));
      if (ways[i].count < fewest) {
        best = i;
        fewest = ways[i].count;
      }
    }
  }
  QList<Way> others = ways;
  others.removeAt(best);
  readWay(table, ways[best], others, fn);
}

bool isNullish(const QJsonValue &v) {
  return v.isNull() || v.isUndefined();
}

// A list of values made ready for many look-ups: whether a value equals one of
// them (ValueRules::equals) in one look-up, not a pass over the list. Null
// equals only null; two numbers compare by value; anything else by text form.
class ValueSet {
public:
  explicit ValueSet(const QJsonArray &values) {
    for (const QJsonValue &x : values) {
      if (isNullish(x)) {
        null_ = true;
        continue;
      }
      const QString text = ValueRules::textForm(x);
      texts_.insert(text);
      if (x.isDouble())
        numbers_.push_back(x);
      else
        notNumbers_.insert(text);
    }
    std::sort(numbers_.begin(), numbers_.end(), byDouble);
  }

  bool contains(const QJsonValue &v) const {
    if (isNullish(v)) return null_;
    if (!v.isDouble()) return texts_.contains(ValueRules::textForm(v));
    if (notNumbers_.contains(ValueRules::textForm(v))) return true;
    // Numbers of one double may still differ as whole numbers: each is checked.
    const auto [from, to] = std::equal_range(numbers_.cbegin(), numbers_.cend(), v, byDouble);
    return std::any_of(from, to, [&](const QJsonValue &x) { return ValueRules::equals(v, x); });
  }

private:
  static bool byDouble(const QJsonValue &a, const QJsonValue &b) {
    return a.toDouble() < b.toDouble();
  }

  bool null_ = false;
  QSet<QString> texts_;             // of every value but null
  QSet<QString> notNumbers_;        // of the values that are no numbers
  std::vector<QJsonValue> numbers_; // by value
};
} // namespace

Rows LocalDb::candidates(const QString &table, const QList<BackendFilter> &filters) {
  const ReadHold hold;
  RowsFound found(table);
  mayPass(table, filters, found.visitor());
  return found.rows();
}

ColumnTable LocalDb::columns(const QString &table, const QList<BackendFilter> &filters,
                             const QStringList &names) {
  const ReadHold hold;
  ColumnsFound found(names);
  mayPass(table, filters, found.visitor());
  return found.take();
}

QStringList LocalDb::candidateKeys(const QString &table, const QList<BackendFilter> &filters) {
  const ReadHold hold;
  QStringList keys;
  mayPass(table, filters,
          [&keys](QByteArrayView key, QByteArrayView) { keys << QString::fromUtf8(key); });
  return keys;
}

Rows LocalDb::allWhere(const QString &table, const QString &column, const QJsonArray &values) {
  const BackendFilter f{BackendFilter::Op::In, column, QJsonValue(values), false};
  const ValueSet wanted(values);
  Rows out;
  for (Row &r : candidates(table, {f}))
    if (wanted.contains(r.value(column))) out.append(std::move(r));
  return out;
}

void LocalDb::visitTexts(const QString &table, const std::optional<QStringList> &keys,
                         const TextVisit &fn) {
  const ReadHold hold;
  const Visit opened = [&fn](QByteArrayView key, QByteArrayView stored) {
    const auto json = unseal(QByteArray::fromRawData(stored.data(), stored.size()));
    fn(key, json ? *json : QByteArray());
  };
  if (!keys) return wholeTable(table, opened);
  Way byKey;
  byKey.keys.emplace();
  byKey.keys->reserve(keys->size());
  for (const QString &k : *keys)
    byKey.keys->append(k.toUtf8());
  readWay(table, byKey, {}, opened);
}

// Both read as a read of documents does: a slice a write apart committed since the last read
// ends the history first, or it would be left out of the changes.
quint64 LocalDb::changeMark() {
  const ReadGuard guard;
  return g_seq;
}

std::optional<QList<LocalDb::DocChange>> LocalDb::changesSince(quint64 mark) {
  const ReadGuard guard;
  if (mark < g_horizon || mark > g_seq) return std::nullopt;
  QList<DocChange> out;
  const auto first = std::upper_bound(g_journal.cbegin(), g_journal.cend(), mark,
                                      [](quint64 m, const JournalEntry &e) { return m < e.seq; });
  for (auto it = first; it != g_journal.cend(); ++it)
    out.append(it->change);
  return out;
}

void LocalDb::replaceTable(const QString &table, const QList<std::pair<QString, Row>> &docs) {
  requireDocs();
  ++localWrites_;
  {
    const OwnWrite own;
    storeTable(g_db, table, docs);
  }
  // The documents are read again when asked for; the old ones are out of reach.
  newGeneration(table);
  forgetHistory();
}

void LocalDb::tx(const std::function<void()> &fn) {
  requireDocs();
  // Takes the write lock at once: a write apart holding it is waited for
  // before anything is read, so what is read is still current when written.
  g_db.exec(QStringLiteral("BEGIN IMMEDIATE"));
  g_inTx = true;
  g_foreignChange = false;
  g_txKeys.clear();
  g_txGenerations.clear();
  try {
    fn();
    g_db.exec(QStringLiteral("COMMIT"));
    g_inTx = false;
    g_txKeys.clear();
    g_txGenerations.clear();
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
      forgetTxWrites();
    throw;
  }
}

namespace {
// The store's own writer, inside tx().
class HereWriter : public LocalDb::Writer {
public:
  void put(const QString &table, const QString &key, const Row &row) override {
    LocalDb::put(table, key, row);
  }
  void remove(const QString &table, const QString &key) override { LocalDb::remove(table, key); }
  void replaceTable(const QString &table, const QList<std::pair<QString, Row>> &docs) override {
    LocalDb::replaceTable(table, docs);
  }
  bool setMeta(const QString &key, const std::optional<QString> &value) override {
    return LocalDb::setMeta(key, value);
  }
  int outboxCountOwn(const QString &userId) override { return LocalDb::outboxCountOwn(userId); }
};

// A second connection's writes, on another thread, in slices of about
// kSliceMs, each its own transaction. Between two slices a write of the
// store's own connection that waits goes first; the next slice begins by
// asking goOn whether to go on (when it says no, the writes stop there).
class ApartWriter : public LocalDb::Writer {
public:
  struct Stopped {};

  ApartWriter(SqliteDb &db, quint64 opens, const std::function<bool(LocalDb::Writer &)> &goOn)
      : db_(db), opens_(opens), goOn_(goOn) {
    begin();
  }
  void put(const QString &table, const QString &key, const Row &row) override {
    turn();
    storeDoc(db_, table, key, JsonText::encode(row), row);
    tables_.insert(table);
  }
  // The documents are written over the old ones, then the ones the table no
  // longer has are removed: between slices a reader sees every document whole,
  // in its old or its new version, and none missing.
  void replaceTable(const QString &table, const QList<std::pair<QString, Row>> &docs) override {
    tables_.insert(table);
    QSet<QString> keep;
    keep.reserve(docs.size());
    for (const auto &[key, row] : docs) {
      turn();
      storeDoc(db_, table, key, JsonText::encode(row), row);
      keep.insert(key);
    }
    turn();
    QStringList gone;
    {
      auto st = db_.prepare(QStringLiteral("SELECT k FROM docs WHERE tbl = ?"));
      st.bind(1, table);
      while (st.step())
        if (const QString k = st.text(0); !keep.contains(k)) gone << k;
    }
    for (const QString &k : std::as_const(gone))
      remove(table, k);
  }
  void remove(const QString &table, const QString &key) override {
    turn();
    auto del = db_.prepare(QStringLiteral("DELETE FROM docs WHERE tbl = ? AND k = ?"));
    del.bind(1, table).bind(2, key).run();
    tables_.insert(table);
  }
  bool setMeta(const QString &key, const std::optional<QString> &value) override {
    turn();
    return storeMeta(db_, key, value);
  }
  int outboxCountOwn(const QString &userId) override { return Outbox::countOwn(db_, userId); }

  // Commits the slice written last.
  void commit() {
    const QMutexLocker lock(&g_apartLock);
    // The store was opened again meanwhile (a backup restored): this file is
    // no longer the replica.
    if (g_opens != opens_)
      throw SqliteError(SQLITE_ABORT, QStringLiteral("local database reopened"));
    db_.exec(QStringLiteral("COMMIT"));
    // The next read of the store drops what it decoded of these tables before.
    g_apartTables.unite(tables_);
    g_apartHistory = true;
  }

private:
  // Holds off the store's own writes from the start of a slice: what goOn
  // and the writes read (the outbox) stays as they saw it until its commit.
  void begin() {
    db_.exec(QStringLiteral("BEGIN IMMEDIATE"));
    slice_.start();
  }
  void turn() {
    if (slice_.elapsed() < kSliceMs) return;
    commit();
    // A write of the store that waits for the lock takes it before the next
    // slice: it stops waiting once it has it.
    while (steadyMs() - g_storeWaitedAt < 20)
      QThread::msleep(1);
    begin();
    if (goOn_ && !goOn_(*this)) throw Stopped{};
  }

  SqliteDb &db_;
  quint64 opens_;
  const std::function<bool(LocalDb::Writer &)> &goOn_;
  QSet<QString> tables_;
  QElapsedTimer slice_;
};
} // namespace

LocalDb::Writer &LocalDb::here() {
  static HereWriter writer;
  return writer;
}

QCoro::Task<bool> LocalDb::writeApart(std::function<void(Writer &)> fn,
                                      std::function<bool(Writer &)> goOn) {
  requireDocs();
  const QString path = g_dbPath;
  const quint64 opens = g_opens;
  bool whole = true;
  const std::function<void()> write = [&fn, &goOn, &whole, path, opens] {
    SqliteDb db;
    try {
      db = SqliteDb::open(path);
      db.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(kBusyMs));
      db.exec(QStringLiteral("PRAGMA mmap_size = %1").arg(kMapBytes));
      // Large writes re-read and re-write the same pages: a larger page cache.
      db.exec(QStringLiteral("PRAGMA cache_size = -65536"));
      ApartWriter writer(db, opens, goOn);
      try {
        fn(writer);
      } catch (const ApartWriter::Stopped &) {
        whole = false;
        db.exec(QStringLiteral("ROLLBACK")); // the slice had only begun
        return;
      }
      writer.commit();
    } catch (...) {
      try {
        if (db.isOpen()) db.exec(QStringLiteral("ROLLBACK"));
      } catch (...) {
      }
      throw;
    }
  };
  co_await onWorkerThread(write);
  co_return whole;
}

namespace {
int g_readsApart = 0; // the window's thread only
} // namespace

int readsApartInFlight() {
  return g_readsApart;
}

namespace {
// Runs read with a read-only connection of its own to the file at path, all
// in one read transaction.
void readWithOwnConnection(const QString &path, const std::function<void()> &read) {
  SqliteDb db = SqliteDb::open(path);
  db.exec(QStringLiteral("PRAGMA query_only = 1"));
  db.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(kBusyMs));
  db.exec(QStringLiteral("PRAGMA mmap_size = %1").arg(kMapBytes));
  db.exec(QStringLiteral("BEGIN"));
  t_apart = &db;
  t_apartPath = path;
  const auto leave = [&] {
    t_apart = nullptr;
    t_apartPath.clear();
  };
  try {
    read();
  } catch (...) {
    leave();
    db.exec(QStringLiteral("ROLLBACK"));
    throw;
  }
  leave();
  db.exec(QStringLiteral("COMMIT"));
}
} // namespace

QCoro::Task<void> readApart(const std::function<void()> &read) {
  requireDocs();
  documentKey(); // made here once: the thread apart only uses it
  const QString path = g_dbPath;
  const std::function<void()> apart = [&read, path] { readWithOwnConnection(path, read); };
  ++g_readsApart;
  struct Ended {
    ~Ended() { --g_readsApart; }
  } ended;
  co_await onWorkerThread(apart);
}

void readAlongside(const std::vector<std::function<void()>> &reads) {
  if (!t_apart) throw std::logic_error("reads alongside run only inside a read apart");
  const QString path = t_apartPath;
  std::vector<std::exception_ptr> errors(reads.size());
  std::vector<std::thread> threads;
  threads.reserve(reads.size());
  for (size_t i = 1; i < reads.size(); ++i)
    threads.emplace_back([&, i] {
      try {
        readWithOwnConnection(path, reads[i]);
      } catch (...) {
        errors[i] = std::current_exception();
      }
    });
  if (!reads.empty()) {
    try {
      reads[0]();
    } catch (...) {
      errors[0] = std::current_exception();
    }
  }
  for (std::thread &t : threads)
    t.join();
  for (const std::exception_ptr &e : errors)
    if (e) std::rethrow_exception(e);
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

QSet<QString> LocalDb::unsentInserts(const QString &table) {
  const ReadHold hold;
  QSet<QString> ids;
  // Read on the connection of the thread (a read apart's own): the conflicts as that read sees
  // the documents.
  auto st = reading().prepare(
      QStringLiteral("SELECT payload FROM conflicts WHERE tbl = ? AND op = 'insert'"));
  st.bind(1, table);
  while (st.step()) {
    if (st.isNull(0)) continue;
    const auto plain = unseal(st.bytes(0));
    if (!plain) continue;
    const QJsonValue payload = JsonText::decode(*plain);
    for (const QJsonValue &row : payload.isArray() ? payload.toArray() : QJsonArray{payload}) {
      const QJsonValue id = row.toObject().value(QStringLiteral("id"));
      if (id.isString() && !id.toString().isEmpty()) ids.insert(id.toString());
    }
  }
  return ids;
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
  ++g_opens; // a write apart still running no longer writes to the store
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
