#pragma once

#include "http_server.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace standin {

class Store;

// A refusal in the service's format ({message, code, details, hint}).
struct PgError {
  int status;
  QString code;
  QString message;
  QString details;
  QString hint;

  HttpResponse response() const;
};

// Who is asking, from the bearer token.
struct Caller {
  bool authenticated = false;
  QString uid;
  QString sessionId;
  QString aal;
  QJsonObject claims;
};

// What the service answers a write that its row rules refuse.
PgError rowRuleRefusal(const QString &table);

// Key columns that are unique besides the id, per table.
QStringList keyColumns(const QString &table);

// A rule the service's database keeps on a table's rows besides its primary
// key and the key columns above.
struct RowConstraint {
  enum class Kind {
    Unique,    // "23505", 409: no two rows share the values of `columns`
    Exclusion, // "23P01", 409: no two taking-part rows with the same value of
               // columns[0] have overlapping date ranges [columns[1], columns[2])
    Check,     // "23514", 400: every row holds
  };
  Kind kind = Kind::Check;
  QString table;
  QString name;
  QStringList columns;
  // Exclusion: whether a row takes part. Check: whether a row passes.
  std::function<bool(const QJsonObject &row)> holds;
};

// Every such rule, as the service declares it.
const QList<RowConstraint> &rowConstraints();

// What the service's columns give a new row that leaves them out: values, and
// the columns that take the service's current date (yyyy-MM-dd, UTC).
struct ColumnDefaults {
  QJsonObject values;
  QStringList today;
};

// Every table's defaults, as the service declares them.
const QHash<QString, ColumnDefaults> &columnDefaults();

// One table's rows as a write request holds them while it writes, with the
// columns its keys and rules compare indexed: a row written is compared only
// with the rows that share its values there, so that a request writing n rows
// reads the table once and takes time linear in n.
class TableRows {
public:
  TableRows(QString table, QList<QJsonObject> rows);

  const QList<QJsonObject> &rows() const { return rows_; }
  // The first row alike `row` on every one of `columns` (a NULL is alike
  // nothing), or -1.
  qsizetype find(const QJsonObject &row, const QStringList &columns) const;
  // Throws the service's refusal when `row`, written to the table, breaks its
  // primary key, its key columns or one of its rules against the rows held
  // (the one at `self`, when given, is the row itself).
  void check(const QJsonObject &row, qsizetype self = -1) const;
  // Holds `row` in place of the one at `at`, or after the others when `at` is -1; gives its place.
  qsizetype put(const QJsonObject &row, qsizetype at = -1);

private:
  // The places of the rows by the text of their values in some columns.
  struct Index {
    QStringList columns;
    QHash<QString, QList<qsizetype>> at;
  };
  Index &index(const QStringList &columns) const;
  // The rows that may be alike `row` on `columns`, in table order (the caller compares them).
  QList<qsizetype> candidates(const QJsonObject &row, const QStringList &columns) const;

  QString table_;
  QList<QJsonObject> rows_;
  mutable QHash<QString, Index> indexes_; // by the columns joined
};

// TableRows::check of one row against `others` (the row stored there under
// selfId, when given, is the row itself).
void checkRow(const QString &table, const QJsonObject &row, const QList<QJsonObject> &others,
              const QString &selfId);

// Three-way comparison of a row value with a filter's text, as the database
// would compare them after casting the text to the column's type; nullopt
// when either side is NULL or they do not compare.
std::optional<int> compareWithText(const QJsonValue &value, const QString &text);

// What one caller may read and change of a table's rows. Empty members allow
// everything.
struct RowRules {
  // Whether the caller sees (and may change) this row: a row not seen is not
  // read, embedded, updated or deleted.
  std::function<bool(const QString &table, const QJsonObject &row)> visible;
  // The row as the caller reads it (columns they may not read left out).
  std::function<QJsonObject(const QString &table, const QJsonObject &row)> shown;
  // Throws a PgError when the caller may not write `after` over `before`
  // (before null: a new row; after null: a deletion).
  std::function<void(const QString &table, const QJsonObject *before, const QJsonObject *after)>
      writable;
  // Fills what the service fills on a new row from the caller (its author).
  std::function<void(const QString &table, QJsonObject &row)> stamp;
};

// The stored rows of a table that a request's filters select.
QList<QJsonObject> rowsMatching(const Store &store, const QString &table, const HttpRequest &req);

// Answers /rest/v1/<table> (GET, POST, PATCH, DELETE) over the store's rows.
// relations: table -> embedded name -> the foreign-key column.
HttpResponse restTable(Store &store, const QString &table, const HttpRequest &req,
                       const QJsonObject &relations, const RowRules &rules = {});

} // namespace standin
