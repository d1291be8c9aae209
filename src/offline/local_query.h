#pragma once

#include "offline/row.h"
#include "platform/backend/backend_filter.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>

// What an awaited query gives: nothing (null), one row, or a list of rows.
// Reads without single()/maybeSingle() give a list; single() gives a row;
// maybeSingle() gives a row or null; writes give null unless select() was
// called after the write, then their rows shaped like a read.
class QueryResult {
public:
  QueryResult() = default;
  explicit QueryResult(Row row) : kind_(Kind::One), row_(std::move(row)) {}
  explicit QueryResult(Rows rows) : kind_(Kind::Many), rows_(std::move(rows)) {}
  explicit QueryResult(ColumnTable table) : kind_(Kind::Table), table_(std::move(table)) {}

  bool isNull() const { return kind_ == Kind::Null; }
  bool isRow() const { return kind_ == Kind::One; }
  bool isList() const { return kind_ == Kind::Many || kind_ == Kind::Table; }

  // The list; one row gives a list of it, null an empty list.
  Rows rows() const;
  // The row; the first of a list, an empty row when null or empty.
  Row row() const;
  // The row, or nothing when null or an empty list.
  std::optional<Row> maybeRow() const;
  // The columns of a read by column (LocalQuery::byColumn); empty otherwise.
  ColumnTable table() const;
  // As JSON: null, an object or an array.
  QJsonValue toJson() const;

  operator Rows() const { return rows(); }
  operator Row() const { return row(); }

private:
  enum class Kind { Null, One, Many, Table };
  Kind kind_ = Kind::Null;
  Row row_;
  Rows rows_;
  ColumnTable table_;
};

// A date checked by a table's no-overlap constraint that is not a yyyy-MM-dd
// date; the write is refused.
class LocalFormatError : public std::runtime_error {
public:
  explicit LocalFormatError(const QString &message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromStdString(what()); }
};

// One user action whose writes are separate awaited queries (a stay's extension and its
// change-log row): each of its queries is given the same tie (LocalQuery::partOf), and their
// outbox entries carry it, so that the synchroniser keeps or refuses them together
// (Outbox::kActionKey). runTogether ties its writes by itself. A tie made by default ties
// nothing: each write stands alone.
class ActionTie {
public:
  ActionTie() = default;
  // A tie for a new action.
  static ActionTie fresh();
  const QString &id() const { return id_; }

private:
  QString id_;
};

struct UpsertOptions {
  // Comma-separated conflict columns; the table's key columns when absent.
  std::optional<QString> onConflict;
  // A row that matches an existing document is skipped instead of merged.
  bool ignoreDuplicates = false;
};

// One query on one table of the local replica, built by chained calls
// (OfflineClient::instance().from(table).select().eq("id", id).single()).
//
// It runs only when awaited (co_await, or exec()), once, on a later turn of the
// event loop; every await of it (and of its copies) shares that one result or
// error. A query that is never awaited does nothing, writes included.
//
// Writes follow the table's entry in the table catalogue (defaults, generated
// values, constraints, after-write rules).
//
// Failures: BackendError ("PGRST116" for a missing single row, "23505", "23P01",
// "23514" for a refused write), LocalFormatError, or the database's error. A
// refused write leaves the documents and the outbox as they were.
class LocalQuery {
public:
  explicit LocalQuery(const QString &table);

  // Column list ("*" by default; "id, owner(name)" keeps "owner", an embedded resource).
  // After insert/update/upsert it also makes the write return its rows.
  LocalQuery &select(const QString &columns = QStringLiteral("*"));

  LocalQuery &eq(const QString &column, const QJsonValue &value);
  LocalQuery &neq(const QString &column, const QJsonValue &value);
  LocalQuery &gt(const QString &column, const QJsonValue &value);
  LocalQuery &gte(const QString &column, const QJsonValue &value);
  LocalQuery &lt(const QString &column, const QJsonValue &value);
  LocalQuery &lte(const QString &column, const QJsonValue &value);
  LocalQuery &inFilter(const QString &column, const QJsonArray &values);
  // The builder's "not" ("not" is a C++ keyword): not_("check_out", "is", null)
  // keeps the rows where check_out is set. An operator the backend does not
  // know matches no row.
  LocalQuery &not_(const QString &column, const QString &op, const QJsonValue &value);

  // A read that gives the selected columns by position (QueryResult::table)
  // instead of rows, reading them from the stored texts without decoding the
  // documents whole: for reads of many documents. Needs a column list.
  LocalQuery &byColumn();

  // Several calls order by several keys, the first call the primary one.
  LocalQuery &order(const QString &column, bool ascending = true);
  LocalQuery &limit(int count);
  LocalQuery &single();
  LocalQuery &maybeSingle();

  LocalQuery &insert(const Row &row);
  LocalQuery &insert(const Rows &rows);
  LocalQuery &update(const Row &values);
  LocalQuery &upsert(const Row &row, const UpsertOptions &options = {});
  LocalQuery &upsert(const Rows &rows, const UpsertOptions &options = {});
  // The builder's "delete" ("delete" is a C++ keyword).
  LocalQuery &delete_();
  // An update made from a state the person read: it applies only where the row still holds that
  // value (an equality filter). Here, an update that finds no such row is refused with
  // BackendError "STALE" (Outbox::kStaleCode), nothing written or queued; on the backend, an
  // update applied to no row is refused the same way and shown in the sync centre. A value read
  // empty (null) is a condition too: the column must still be null (whenStillEmpty). An
  // undefined value (a column not read) is none.
  LocalQuery &whenStill(const QString &column, const QJsonValue &value);
  // The same for a column the person read empty: the update applies only while it is still
  // null (an "is null" filter).
  LocalQuery &whenStillEmpty(const QString &column);
  // The write is one of the action's (ActionTie); a read ignores it.
  LocalQuery &partOf(const ActionTie &tie);
  // A read leaves out the rows inserted here that the backend refused or holds beside a refused
  // write (LocalDb::unsentInserts): never recorded, they count in no figure. This read keeps
  // them, for a screen that lists them as not done.
  LocalQuery &withUnsent();

  QString table() const;
  // Filters and orders in call order, in the backend client's vocabulary.
  const QList<BackendFilter> &filters() const;
  const QList<BackendOrder> &orders() const;

  // Runs the writes now, in their order, in one local transaction: all of
  // them are stored and queued, or (the first failure thrown) none. Each
  // query's result can be awaited afterwards. For writes that only stand
  // together, such as a stay and its first payment. They are one action for
  // the synchroniser too: the tie of the first of them that has one, else a new one.
  static void runTogether(const QList<LocalQuery> &writes);

  // Starts the query (when not yet started) and gives its shared result; a
  // task that is dropped still runs the query to its end.
  QCoro::Task<QueryResult> exec() const;

  // Runs a read at once on the calling thread and gives its result, the query
  // itself left unstarted: for reads apart from the window (readApart), where
  // the event loop that runs awaited queries does not turn. Throws
  // std::logic_error for a write.
  QueryResult readHere() const;

  // Queries started and not yet run to their end, reads apart (readApart)
  // included; a query's awaiting code resumes on a later turn of the event
  // loop.
  static int inFlight();

  class Awaiter {
  public:
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> awaiting);
    QueryResult await_resume();

  private:
    friend class LocalQuery;
    struct State;
    explicit Awaiter(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };
  Awaiter operator co_await() const;

private:
  bool started() const;
  LocalQuery &addFilter(const BackendFilter &filter);
  std::shared_ptr<Awaiter::State> state_;
};
