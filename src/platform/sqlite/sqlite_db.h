#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

// The error the database library reports: its result code and message.
class SqliteError : public std::runtime_error {
public:
  SqliteError(int code, const QString &message);
  int code() const { return code_; }
  QString message() const { return QString::fromStdString(what()); }
  // The file is damaged or is no database (SQLITE_CORRUPT, SQLITE_NOTADB and kin).
  bool isCorruption() const;

private:
  int code_;
};

class SqliteStatement;

// One open SQLite connection. Closed when the object goes away.
class SqliteDb {
public:
  SqliteDb() = default;
  ~SqliteDb();
  SqliteDb(const SqliteDb &) = delete;
  SqliteDb &operator=(const SqliteDb &) = delete;
  SqliteDb(SqliteDb &&other) noexcept;
  SqliteDb &operator=(SqliteDb &&other) noexcept;

  // Opens (and creates when missing) the file read-write.
  static SqliteDb open(const QString &path);

  // Told of every corruption error on any connection before it is thrown, so
  // that the owner of a connection learns of damage whoever made the call;
  // gives the message to throw instead of SQLite's, or none to keep it.
  using CorruptionHandler = std::function<std::optional<QString>(sqlite3 *db, int code)>;
  static void setCorruptionHandler(CorruptionHandler handler);

  bool isOpen() const { return db_ != nullptr; }
  void close();
  // Runs one or more statements without parameters.
  void exec(const QString &sql);
  SqliteStatement prepare(const QString &sql);
  qint64 lastInsertRowId() const;
  int changes() const;
  sqlite3 *handle() const { return db_; }

private:
  explicit SqliteDb(sqlite3 *db) : db_(db) {}
  sqlite3 *db_ = nullptr;
};

// A prepared statement with positional parameters (1-based), finalised on destruction.
class SqliteStatement {
public:
  SqliteStatement(sqlite3 *db, sqlite3_stmt *stmt) : db_(db), stmt_(stmt) {}
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement &) = delete;
  SqliteStatement &operator=(const SqliteStatement &) = delete;
  SqliteStatement(SqliteStatement &&other) noexcept;

  SqliteStatement &bind(int index, const QString &value);
  SqliteStatement &bind(int index, const QByteArray &utf8) { return bindText(index, utf8, true); }
  SqliteStatement &bind(int index, qint64 value);
  SqliteStatement &bind(int index, int value) { return bind(index, qint64(value)); }
  SqliteStatement &bindNull(int index);
  // Bytes kept as a BLOB (texts bind as TEXT).
  SqliteStatement &bindBlob(int index, const QByteArray &bytes) {
    return bindBytes(index, bytes, true);
  }
  // As bind and bindBlob, without a copy: the bytes must stay as they are
  // until the statement has run and been reset or bound again.
  SqliteStatement &bindUncopied(int index, const QByteArray &utf8) {
    return bindText(index, utf8, false);
  }
  SqliteStatement &bindBlobUncopied(int index, const QByteArray &bytes) {
    return bindBytes(index, bytes, false);
  }
  // Binds a QString, or NULL when the string is null.
  SqliteStatement &bindOptional(int index, const QString &value);

  // Advances to the next row; false when the statement is done.
  bool step();
  // Runs a statement that returns no rows.
  void run();
  // Resets for another run with fresh bindings.
  void reset();

  bool isNull(int col) const;
  QString text(int col) const;
  QByteArray bytes(int col) const;
  // The column's bytes without copying them: valid until the next step.
  QByteArrayView view(int col) const;
  qint64 int64(int col) const;

private:
  SqliteStatement &bindText(int index, const QByteArray &utf8, bool copied);
  SqliteStatement &bindBytes(int index, const QByteArray &bytes, bool copied);

  sqlite3 *db_;
  sqlite3_stmt *stmt_;
};
