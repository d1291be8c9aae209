/*
 * Wraps SQLite connections and statements in owning objects that throw SqliteError where the
 * library returns a code. A connection prepares a statement, which is bound, stepped and read
 * column by column, then reset for another run or finalised. Failures in exec, prepare, bind and
 * step go through fail, where one process-wide handler hears of corruption and may reword the
 * message. Column getters do not check for errors and need a current row.
 */
#include "platform/sqlite/sqlite_db.h"

#include <sqlite3.h>

#include <utility>

namespace {
SqliteDb::CorruptionHandler g_onCorruption;

bool isCorruptionCode(int rc) {
  // The low byte of an extended code is its primary code: 267 & 0xff is 11, SQLITE_CORRUPT.
  // SQLITE_IOERR_CORRUPTFS is compared whole because its primary code also covers ordinary I/O
  // errors.
  const int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT ||
         rc == SQLITE_IOERR_CORRUPTFS;
}

// The message is already a copy when the handler runs, so calls the handler makes on the
// connection cannot alter it.
[[noreturn]] void fail(sqlite3 *db, int rc, const QString &message) {
  if (g_onCorruption && isCorruptionCode(rc))
    if (auto replaced = g_onCorruption(db, rc)) throw SqliteError(rc, *replaced);
  throw SqliteError(rc, message);
}

[[noreturn]] void fail(sqlite3 *db, int rc) {
  const char *msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  fail(db, rc, QString::fromUtf8(msg ? msg : "sqlite error"));
}
} // namespace

SqliteError::SqliteError(int code, const QString &message)
    : std::runtime_error(message.toStdString()), code_(code) {}

bool SqliteError::isCorruption() const {
  return isCorruptionCode(code_);
}

// Applies to all connections at once; an empty handler turns the notice off.
void SqliteDb::setCorruptionHandler(CorruptionHandler handler) {
  g_onCorruption = std::move(handler);
}

SqliteDb::~SqliteDb() {
  close();
}

SqliteDb::SqliteDb(SqliteDb &&other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

SqliteDb &SqliteDb::operator=(SqliteDb &&other) noexcept {
  // Without this test, moving an object onto itself would close the handle it should keep.
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

SqliteDb SqliteDb::open(const QString &path) {
  sqlite3 *db = nullptr;
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // SQLite may return a handle even when opening fails. It holds the error text and still has to
  // be closed, in that order. This error is thrown directly, without telling the corruption
  // handler.
  if (rc != SQLITE_OK) {
    const QString msg = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    throw SqliteError(rc, msg);
  }
  // Without extended codes, SQLITE_IOERR_CORRUPTFS would arrive as a plain I/O error and
  // isCorruptionCode would miss it.
  sqlite3_extended_result_codes(db, 1);
  return SqliteDb(db);
}

// The v2 call delays the real closing until the last statement is finalised, so statements may
// outlive this object. Closing twice does nothing.
void SqliteDb::close() {
  if (db_) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

void SqliteDb::exec(const QString &sql) {
  char *err = nullptr;
  const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    // Copied before the free, which must itself come before fail because fail does not return.
    const QString msg = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
    sqlite3_free(err);
    fail(db_, rc, msg);
  }
}

// Compiles only the first statement in the text; exec is the one that runs several.
SqliteStatement SqliteDb::prepare(const QString &sql) {
  sqlite3_stmt *stmt = nullptr;
  const QByteArray utf8 = sql.toUtf8();
  const int rc = sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) fail(db_, rc);
  return SqliteStatement(db_, stmt);
}

qint64 SqliteDb::lastInsertRowId() const {
  return sqlite3_last_insert_rowid(db_);
}

int SqliteDb::changes() const {
  return sqlite3_changes(db_);
}

SqliteStatement::~SqliteStatement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

// The connection is only borrowed, so just the statement handle has to be cleared in the source.
SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}

SqliteStatement &SqliteStatement::bind(int index, const QString &value) {
  return bind(index, value.toUtf8());
}

// SQLITE_TRANSIENT makes SQLite take its own copy at once; SQLITE_STATIC leaves it reading the
// caller's memory.
SqliteStatement &SqliteStatement::bindText(int index, const QByteArray &utf8, bool copied) {
  const int rc = sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()),
                                   copied ? SQLITE_TRANSIENT : SQLITE_STATIC);
  if (rc != SQLITE_OK) fail(db_, rc);
  return *this;
}

SqliteStatement &SqliteStatement::bindBytes(int index, const QByteArray &bytes, bool copied) {
  // An empty QByteArray has no data pointer; SQLite takes null for NULL.
  static const char none = 0;
  const char *data = bytes.isEmpty() ? &none : bytes.constData();
  const int rc = sqlite3_bind_blob(stmt_, index, data, int(bytes.size()),
                                   copied ? SQLITE_TRANSIENT : SQLITE_STATIC);
  if (rc != SQLITE_OK) fail(db_, rc);
  return *this;
}

SqliteStatement &SqliteStatement::bind(int index, qint64 value) {
  const int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) fail(db_, rc);
  return *this;
}

SqliteStatement &SqliteStatement::bindNull(int index) {
  const int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) fail(db_, rc);
  return *this;
}

// A null QString becomes NULL, while an empty but non-null one is stored as empty text.
SqliteStatement &SqliteStatement::bindOptional(int index, const QString &value) {
  return value.isNull() ? bindNull(index) : bind(index, value);
}

bool SqliteStatement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_, rc);
}

void SqliteStatement::run() {
  while (step()) {
  }
}

// The result of sqlite3_reset is ignored because it repeats the error of the last step, which has
// already been thrown. Parameters not bound again are NULL in the next run.
void SqliteStatement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

// Ask before reading the value: once SQLite has converted a column, its reported type is
// undefined.
bool SqliteStatement::isNull(int col) const {
  return sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}

QString SqliteStatement::text(int col) const {
  if (isNull(col)) return {};
  // The text is fetched before its length, since fetching may convert the value and change the
  // byte count.
  const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, col));
  return QString::fromUtf8(p, sqlite3_column_bytes(stmt_, col));
}

QByteArray SqliteStatement::bytes(int col) const {
  const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, col));
  if (!p) return {};
  return QByteArray(p, sqlite3_column_bytes(stmt_, col));
}

// Resetting or destroying the statement ends the view too.
QByteArrayView SqliteStatement::view(int col) const {
  const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, col));
  if (!p) return {};
  return QByteArrayView(p, sqlite3_column_bytes(stmt_, col));
}

// NULL reads as 0; isNull tells the two apart.
qint64 SqliteStatement::int64(int col) const {
  return sqlite3_column_int64(stmt_, col);
}
