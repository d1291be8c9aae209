#include "offline/local_query.h"

struct LocalQuery::Awaiter::State {
  QString table;
  QJsonArray filters;
};

Rows QueryResult::rows() const {
  if (kind_ == Kind::Many) return rows_;
  if (kind_ == Kind::One) return Rows{row_};
  return {};
}
Row QueryResult::row() const {
  if (kind_ == Kind::One) return row_;
  if (kind_ == Kind::Many && !rows_.isEmpty()) return rows_.first();
  return {};
}
std::optional<Row> QueryResult::maybeRow() const {
  if (kind_ == Kind::One) return row_;
  if (kind_ == Kind::Many && !rows_.isEmpty()) return rows_.first();
  return std::nullopt;
}
QJsonValue QueryResult::toJson() const {
  if (kind_ == Kind::One) return row_;
  if (kind_ == Kind::Many) {
    QJsonArray a;
    for (const Row &r : rows_)
      a.append(r);
    return a;
  }
  return QJsonValue::Null;
}

LocalQuery::LocalQuery(const QString &table) : state_(std::make_shared<Awaiter::State>()) {
  state_->table = table;
}
LocalQuery &LocalQuery::select(const QString &) {
  return *this;
}
LocalQuery &LocalQuery::eq(const QString &, const QJsonValue &) {
  return *this;
}
LocalQuery &LocalQuery::neq(const QString &, const QJsonValue &) {
  return *this;
}
LocalQuery &LocalQuery::gt(const QString &, const QJsonValue &) {
  return *this;
}
LocalQuery &LocalQuery::gte(const QString &, const QJsonValue &) {
  return *this;
}
LocalQuery &LocalQuery::lt(const QString &, const QJsonValue &) {
  return *this;
}
LocalQuery &LocalQuery::lte(const QString &, const QJsonValue &) {
  return *this;
}
LocalQuery &LocalQuery::inFilter(const QString &, const QJsonArray &) {
  return *this;
}
LocalQuery &LocalQuery::not_(const QString &, const QString &, const QJsonValue &) {
  return *this;
}
LocalQuery &LocalQuery::order(const QString &, bool) {
  return *this;
}
LocalQuery &LocalQuery::limit(int) {
  return *this;
}
LocalQuery &LocalQuery::single() {
  return *this;
}
LocalQuery &LocalQuery::maybeSingle() {
  return *this;
}
LocalQuery &LocalQuery::insert(const Row &) {
  return *this;
}
LocalQuery &LocalQuery::insert(const Rows &) {
  return *this;
}
LocalQuery &LocalQuery::update(const Row &) {
  return *this;
}
LocalQuery &LocalQuery::upsert(const Row &, const UpsertOptions &) {
  return *this;
}
LocalQuery &LocalQuery::upsert(const Rows &, const UpsertOptions &) {
  return *this;
}
LocalQuery &LocalQuery::delete_() {
  return *this;
}
QString LocalQuery::table() const {
  return state_->table;
}
QJsonArray LocalQuery::filters() const {
  return state_->filters;
}

QCoro::Task<QueryResult> LocalQuery::exec() const {
  LocalQuery self = *this;
  co_return co_await self;
}

bool LocalQuery::Awaiter::await_ready() const noexcept {
  return true;
}
void LocalQuery::Awaiter::await_suspend(std::coroutine_handle<> awaiting) {
  awaiting.resume();
}
QueryResult LocalQuery::Awaiter::await_resume() {
  return {};
}
LocalQuery::Awaiter LocalQuery::operator co_await() const {
  return Awaiter(state_);
}
