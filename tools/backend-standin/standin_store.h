#pragma once

#include "platform/sqlite/sqlite_db.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace standin {

// The stand-in's own SQLite file: the rows of every table (as JSON, in the
// order they were first written), accounts, sessions, factors, one-time
// codes, canned replies, stored objects and a few settings.
class Store {
public:
  explicit Store(const QString &path);

  SqliteDb &db() { return db_; }
  QString meta(const QString &key) const;
  void setMeta(const QString &key, const QString &value);

  QList<QJsonObject> rows(const QString &table) const;
  // How many times a table's rows were asked for (the work requests make).
  qint64 tableReads() const { return tableReads_; }
  // The row stored under that id, read alone.
  std::optional<QJsonObject> row(const QString &table, const QString &id) const;
  // Stores a new row and gives it as stored: a stay gets its hotel's next
  // number (`contract_no`).
  QJsonObject insertRow(const QString &table, const QJsonObject &row);
  // Rewrites the row stored under oldId (its place in the order stays).
  void updateRow(const QString &table, const QString &oldId, const QJsonObject &row);
  void deleteRow(const QString &table, const QString &id);
  void replaceTable(const QString &table, const QList<QJsonObject> &rows);
  // Runs fn in one transaction; an exception rolls it back and passes on.
  void tx(const std::function<void()> &fn);

private:
  QJsonObject numbered(const QString &table, QJsonObject row);

  mutable SqliteDb db_;
  // The rows of each table read since it was last written, as parsed: a
  // reader paging through a large table parses it once, not once a page.
  mutable QHash<QString, QList<QJsonObject>> parsed_;
  mutable qint64 tableReads_ = 0;
};

QString rowId(const QJsonObject &row);
QString nowIso();
QString newUuid();

} // namespace standin
