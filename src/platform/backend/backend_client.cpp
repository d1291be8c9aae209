/*
 * Gives the value types, the query builder and the shared client that back the tables, accounts
 * and services of the program. Query methods only record state and return the same object for
 * chaining; nothing is sent until execute hands the finished query to the client's runQuery.
 * Conditions and sort columns add up, while the other settings overwrite what was there. Sessions
 * travel to and from JSON here, so a saved session and a server reply are read by the same code.
 * One process-wide client is held in a global owner that is replaced through setInstance.
 */
#include "platform/backend/backend_client.h"

#include <QDateTime>
#include <QJsonDocument>

// ---------------------------------------------------------------- records

BackendUser BackendUser::fromJson(const QJsonObject &json) {
  // Absent or non-text keys turn into empty strings, so an empty id is the sign that no user came.
  // The whole object is kept in raw, because toJson of a session writes the user back from it.
  BackendUser u;
  u.id = json.value(QLatin1String("id")).toString();
  u.email = json.value(QLatin1String("email")).toString();
  u.phone = json.value(QLatin1String("phone")).toString();
  u.raw = json;
  return u;
}

// With expiresAt 1000 and a margin of 10 the answer turns true when the clock reaches 990. An
// expiry left at 0 counts as expired.
bool BackendSession::isExpired(qint64 marginSecs) const {
  return expiresAt <= QDateTime::currentSecsSinceEpoch() + marginSecs;
}

BackendSession BackendSession::fromJson(const QJsonObject &json) {
  BackendSession s;
  s.accessToken = json.value(QLatin1String("access_token")).toString();
  s.refreshToken = json.value(QLatin1String("refresh_token")).toString();
  s.expiresAt = qint64(json.value(QLatin1String("expires_at")).toDouble());
  // A lifetime is turned into a moment by this device's clock: 3600 read at second 5000 gives
  // 8600. An absolute expires_at takes precedence, so a session written by toJson keeps its moment
  // however late it is read.
  if (s.expiresAt == 0 && json.contains(QLatin1String("expires_in")))
    s.expiresAt = QDateTime::currentSecsSinceEpoch() +
                  qint64(json.value(QLatin1String("expires_in")).toDouble());
  s.user = BackendUser::fromJson(json.value(QLatin1String("user")).toObject());
  return s;
}

// The user goes out as raw, so a change made to id, email or phone alone would be lost on the next
// read.
QJsonObject BackendSession::toJson() const {
  return QJsonObject{{QStringLiteral("access_token"), accessToken},
                     {QStringLiteral("refresh_token"), refreshToken},
                     {QStringLiteral("token_type"), QStringLiteral("bearer")},
                     {QStringLiteral("expires_at"), double(expiresAt)},
                     {QStringLiteral("user"), user.raw}};
}

BackendFactor BackendFactor::fromJson(const QJsonObject &json) {
  BackendFactor f;
  f.id = json.value(QLatin1String("id")).toString();
  f.factorType = json.value(QLatin1String("factor_type")).toString();
  f.friendlyName = json.value(QLatin1String("friendly_name")).toString();
  f.status = json.value(QLatin1String("status")).toString();
  return f;
}

// Meant for objects and lists: any other value would come out as an empty list.
QString BackendFunctionError::jsonText(const QJsonValue &v) {
  return QString::fromUtf8(v.isObject()
                               ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                               : QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
}

// ---------------------------------------------------------------- query

BackendQuery::BackendQuery(BackendClient *client, QString table)
    : client_(client), table_(std::move(table)) {}

BackendQuery &BackendQuery::select(const QString &columns) {
  columns_ = columns.isEmpty() ? QStringLiteral("*") : columns;
  columnsSet_ = true;
  // Order matters: select before insert leaves returning_ false and the write yields null, while
  // select after insert asks for the rows.
  if (operation_ != Operation::Select) returning_ = true;
  return *this;
}

BackendQuery &BackendQuery::addFilter(BackendFilter::Op op, const QString &column,
                                      const QJsonValue &value, bool negated) {
  filters_.append(BackendFilter{op, column, value, negated});
  return *this;
}

BackendQuery &BackendQuery::eq(const QString &c, const QJsonValue &v) {
  return addFilter(BackendFilter::Op::Eq, c, v);
}
BackendQuery &BackendQuery::neq(const QString &c, const QJsonValue &v) {
  return addFilter(BackendFilter::Op::Neq, c, v);
}
BackendQuery &BackendQuery::gt(const QString &c, const QJsonValue &v) {
  return addFilter(BackendFilter::Op::Gt, c, v);
}
BackendQuery &BackendQuery::gte(const QString &c, const QJsonValue &v) {
  return addFilter(BackendFilter::Op::Gte, c, v);
}
BackendQuery &BackendQuery::lt(const QString &c, const QJsonValue &v) {
  return addFilter(BackendFilter::Op::Lt, c, v);
}
BackendQuery &BackendQuery::lte(const QString &c, const QJsonValue &v) {
  return addFilter(BackendFilter::Op::Lte, c, v);
}
BackendQuery &BackendQuery::inFilter(const QString &c, const QJsonArray &values) {
  return addFilter(BackendFilter::Op::In, c, values);
}
BackendQuery &BackendQuery::isNull(const QString &c) {
  return addFilter(BackendFilter::Op::Is, c, QJsonValue::Null);
}
BackendQuery &BackendQuery::notNull(const QString &c) {
  return addFilter(BackendFilter::Op::Is, c, QJsonValue::Null, true);
}
// Negates whichever operator is named, so "eq" with 5 leaves the rows that are not equal to 5.
BackendQuery &BackendQuery::not_(const QString &c, const QString &op, const QJsonValue &v) {
  // An unknown operator is kept as "eq" negated would be wrong; the request
  // then fails at the service instead of silently matching other rows.
  const auto parsed = BackendFilter::opFromText(op);
  // Thrown while the query is being built, before any request exists.
  if (!parsed)
    throw BackendError(QStringLiteral("unknown filter operator: %1").arg(op),
                       QStringLiteral("PGRST100"));
  return addFilter(*parsed, c, v, true);
}

BackendQuery &BackendQuery::order(const QString &column, bool ascending,
                                  std::optional<bool> nullsFirst) {
  // The first column added is the main sort key; later ones settle ties.
  orders_.append(BackendOrder{column, ascending, nullsFirst});
  return *this;
}

BackendQuery &BackendQuery::range(qint64 from, qint64 to) {
  rangeFrom_ = from;
  // Both ends count: 20 to 29 gives offset 20 and 10 rows. A later limit replaces the count but
  // keeps the offset.
  limit_ = to - from + 1;
  return *this;
}

BackendQuery &BackendQuery::limit(qint64 count) {
  limit_ = count;
  return *this;
}

BackendQuery &BackendQuery::single() {
  shape_ = Shape::Single;
  return *this;
}

BackendQuery &BackendQuery::maybeSingle() {
  shape_ = Shape::MaybeSingle;
  return *this;
}

BackendQuery &BackendQuery::insert(const QJsonValue &rows) {
  operation_ = Operation::Insert;
  values_ = rows;
  return *this;
}

BackendQuery &BackendQuery::update(const QJsonObject &values) {
  operation_ = Operation::Update;
  values_ = values;
  return *this;
}

BackendQuery &BackendQuery::upsert(const QJsonValue &rows, const QString &onConflict,
                                   bool ignoreDuplicates) {
  operation_ = Operation::Upsert;
  values_ = rows;
  onConflict_ = onConflict;
  ignoreDuplicates_ = ignoreDuplicates;
  return *this;
}

// Rows are picked by the filters alone, so they belong to the same chain.
BackendQuery &BackendQuery::delete_() {
  operation_ = Operation::Delete;
  return *this;
}

BackendQuery &BackendQuery::timeout(int ms) {
  timeoutMs_ = ms;
  return *this;
}

// The task refers to this query, which must live until it ends; a temporary built within the same
// co_await expression does.
QCoro::Task<QJsonValue> BackendQuery::execute() const {
  if (!client_)
    throw BackendNetworkError(QStringLiteral("no backend client"), false,
                              BackendNetworkError::Reach::Never);
  co_return co_await client_->runQuery(*this);
}

// ---------------------------------------------------------------- client

namespace {
std::unique_ptr<BackendClient> g_instance;
}

BackendClient::~BackendClient() = default;

BackendClient *BackendClient::instance() {
  return g_instance.get();
}

void BackendClient::setInstance(BackendClient *client) {
  // Without this check, reset with the pointer already held would delete the client and keep a
  // dangling pointer.
  if (g_instance.get() == client) return;
  g_instance.reset(client);
}

QString BackendClient::currentUserId() const {
  const auto user = currentUser();
  return user ? user->id : QString();
}

QCoro::Task<BackendSession> BackendClient::challengeAndVerify(const QString &factorId,
                                                              const QString &code) {
  // The reply to the challenge names it, and the code is then checked against that id, so the two
  // calls cannot run side by side.
  const QString challenge = co_await challengeFactor(factorId);
  co_return co_await verifyFactor(factorId, challenge, code);
}
