#include "standin_store.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUuid>

namespace standin {

// Numeric ids go through qint64 because QString::number on a double would turn 1000000 into
// "1e+06". An id that is neither number nor string gives an empty text.
QString rowId(const QJsonObject &row) {
  const QJsonValue v = row.value(QLatin1String("id"));
  if (v.isDouble()) return QString::number(qint64(v.toDouble()));
  return v.toString();
}

QString nowIso() {
  return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString newUuid() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

Store::Store(const QString &path) : db_(SqliteDb::open(path)) {
  // IF NOT EXISTS lets an existing database be opened again with its data kept. "rows" has no
  // primary key of its own, so SQLite's implicit rowid remains to record the order of insertion.
  db_.exec(QStringLiteral(
      "PRAGMA journal_mode=WAL;"
      "PRAGMA synchronous=NORMAL;"
      "CREATE TABLE IF NOT EXISTS meta(k TEXT PRIMARY KEY, v TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS rows(tbl TEXT NOT NULL, id TEXT NOT NULL, json TEXT NOT NULL,"
      " UNIQUE(tbl, id));"
      "CREATE TABLE IF NOT EXISTS users(id TEXT PRIMARY KEY, email TEXT, phone TEXT,"
      " username TEXT, pw_salt TEXT NOT NULL, pw_hash TEXT NOT NULL, created_at TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS sessions(id TEXT PRIMARY KEY, user_id TEXT NOT NULL,"
      " refresh_hash TEXT NOT NULL, aal TEXT NOT NULL, revoked INTEGER NOT NULL DEFAULT 0);"
      "CREATE TABLE IF NOT EXISTS used_refresh(hash TEXT PRIMARY KEY, session_id TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS factors(id TEXT PRIMARY KEY, user_id TEXT NOT NULL,"
      " friendly_name TEXT, secret TEXT NOT NULL, status TEXT NOT NULL, created_at TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS challenges(id TEXT PRIMARY KEY, factor_id TEXT NOT NULL,"
      " expires_at INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS otps(kind TEXT NOT NULL, target TEXT NOT NULL,"
      " user_id TEXT NOT NULL, secret TEXT NOT NULL, expires_at INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS replies(kind TEXT NOT NULL, name TEXT NOT NULL,"
      " status INTEGER NOT NULL, body TEXT NOT NULL, delay_ms INTEGER NOT NULL,"
      " PRIMARY KEY(kind, name));"
      "CREATE TABLE IF NOT EXISTS objects(bucket TEXT NOT NULL, path TEXT NOT NULL,"
      " content_type TEXT, cache_control TEXT, data TEXT NOT NULL, owner TEXT,"
      " PRIMARY KEY(bucket, path));"));
}

// A missing key gives an empty string, which numbered() reads as 0.
QString Store::meta(const QString &key) const {
  auto st = db_.prepare(QStringLiteral("SELECT v FROM meta WHERE k=?"));
  st.bind(1, key);
  return st.step() ? st.text(0) : QString();
}

void Store::setMeta(const QString &key, const QString &value) {
  auto st = db_.prepare(QStringLiteral("INSERT OR REPLACE INTO meta(k, v) VALUES(?, ?)"));
  st.bind(1, key).bind(2, value);
  st.run();
}

QList<QJsonObject> Store::rows(const QString &table) const {
  // Counts calls, including those answered from parsed_.
  ++tableReads_;
  if (const auto it = parsed_.constFind(table); it != parsed_.constEnd()) return *it;
  // An updated row keeps its rowid and so its place in the list.
  auto st = db_.prepare(QStringLiteral("SELECT json FROM rows WHERE tbl=? ORDER BY rowid"));
  st.bind(1, table);
  QList<QJsonObject> out;
  while (st.step())
    out << QJsonDocument::fromJson(st.bytes(0)).object();
  parsed_.insert(table, out);
  return out;
}

// Asks the database directly, so it neither fills parsed_ nor counts as a table read.
std::optional<QJsonObject> Store::row(const QString &table, const QString &id) const {
  auto st = db_.prepare(QStringLiteral("SELECT json FROM rows WHERE tbl=? AND id=?"));
  st.bind(1, table).bind(2, id);
  if (!st.step()) return std::nullopt;
  return QJsonDocument::fromJson(st.bytes(0)).object();
}

// A stay's number as the backend keeps it: a whole number above zero, else none.
static qint64 stayNumber(const QJsonValue &v) {
  // Fractions are cut off: 7.9 gives 7, and 0.5 gives 0, which means no number.
  if (v.isDouble()) return v.toDouble() > 0 ? qint64(v.toDouble()) : 0;
  bool ok = false;
  const qint64 n = v.isString() ? v.toString().trimmed().toLongLong(&ok) : 0;
  return ok && n > 0 ? n : 0;
}

// The backend numbers every stay of a hotel as it is stored, one after the
// other from 1 (its contract and invoice number); a number given with the row
// stands and the next ones follow it.
QJsonObject Store::numbered(const QString &table, QJsonObject row) {
  if (table != QLatin1String("hotel_stays")) return row;
  const QString key =
      QStringLiteral("stay_no:") + row.value(QLatin1String("provider_id")).toString();
  // With the counter at 4, a stay without a number gets 5; one that brings 9 moves the counter to
  // 9, so the next gets 10.
  const qint64 last = meta(key).toLongLong();
  qint64 no = stayNumber(row.value(QLatin1String("contract_no")));
  if (no == 0) {
    no = last + 1;
    row.insert(QStringLiteral("contract_no"), no);
  }
  // A given number below the counter leaves it alone, so later stays don't reuse numbers already
  // passed.
  if (no > last) setMeta(key, QString::number(no));
  return row;
}

// Returns the row as stored, since a stay may have gained its contract_no here. The insert doesn't
// replace: an id already present in the table breaks the UNIQUE rule.
QJsonObject Store::insertRow(const QString &table, const QJsonObject &given) {
  const QJsonObject row = numbered(table, given);
  parsed_.remove(table);
  auto st = db_.prepare(QStringLiteral("INSERT INTO rows(tbl, id, json) VALUES(?, ?, ?)"));
  st.bind(1, table).bind(2, rowId(row)).bind(3, QJsonDocument(row).toJson(QJsonDocument::Compact));
  st.run();
  return row;
}

// Replaces the whole JSON, without merging fields. oldId finds the record because the new row may
// carry a different id.
void Store::updateRow(const QString &table, const QString &oldId, const QJsonObject &row) {
  parsed_.remove(table);
  auto st = db_.prepare(QStringLiteral("UPDATE rows SET id=?, json=? WHERE tbl=? AND id=?"));
  st.bind(1, rowId(row))
      .bind(2, QJsonDocument(row).toJson(QJsonDocument::Compact))
      .bind(3, table)
      .bind(4, oldId);
  st.run();
}

void Store::deleteRow(const QString &table, const QString &id) {
  parsed_.remove(table);
  auto st = db_.prepare(QStringLiteral("DELETE FROM rows WHERE tbl=? AND id=?"));
  st.bind(1, table).bind(2, id);
  st.run();
}

void Store::replaceTable(const QString &table, const QList<QJsonObject> &rows) {
  // Needed here for an empty list, when no insertRow call follows to drop the old copy.
  parsed_.remove(table);
  // Opens its own transaction, and SQLite doesn't nest BEGIN, so this must not be called from
  // inside tx().
  tx([&] {
    auto del = db_.prepare(QStringLiteral("DELETE FROM rows WHERE tbl=?"));
    del.bind(1, table);
    del.run();
    for (const QJsonObject &r : rows)
      insertRow(table, r);
  });
}

void Store::tx(const std::function<void()> &fn) {
  // IMMEDIATE takes the write lock at the start, so no other connection can write between what fn
  // reads and what it then writes.
  db_.exec(QStringLiteral("BEGIN IMMEDIATE"));
  try {
    fn();
  } catch (...) {
    db_.exec(QStringLiteral("ROLLBACK"));
    parsed_.clear(); // what was read inside may be gone
    throw;
  }
  db_.exec(QStringLiteral("COMMIT"));
}

} // namespace standin
