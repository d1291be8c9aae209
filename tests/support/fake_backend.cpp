/*
 * Answers the backend's calls from memory, so tests need no service. Table, procedure, function,
 * account and upload calls go through enter(), which refuses them when offline and logs them; then
 * the before hook runs, and only then is data read or changed. Session calls work on tokens_,
 * links_ and session, and open() is where a token becomes a signed-in session and is announced.
 * Calls that are not table queries are logged under prefixed names, which the counting methods
 * rely on.
 */
#include "support/fake_backend.h"

#include <QDateTime>
#include <QSet>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>

namespace test {

namespace {

BackendError unsupported() {
  return BackendError(QStringLiteral("not part of the fake"), QStringLiteral("FAKE"));
}

BackendFunctionError notFound() {
  return BackendFunctionError(QStringLiteral("not found"), 404, QJsonValue());
}

// Values compare as the service's query text spells them.
QString text(const QJsonValue &v) {
  // A number and a string of the same spelling are equal: 300 and "300" both read 300. Null, a
  // missing column, arrays and objects give an empty string, so matches() tests for null
  // separately.
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toDouble());
  if (v.isBool()) return v.toBool() ? "true" : "false";
  return {};
}

// Filters are joined by AND, and a row passes when there are none. Greater and less follow the
// order of text, which suits ISO dates: 2024-01-09 comes before 2024-01-10.
bool matches(const QJsonObject &row, const QList<BackendFilter> &filters) {
  for (const BackendFilter &f : filters) {
    const QJsonValue v = row.value(f.column);
    bool ok = true;
    switch (f.op) {
    case BackendFilter::Op::Eq:
      ok = text(v) == text(f.value) && !v.isNull();
      break;
    case BackendFilter::Op::Neq:
      ok = text(v) != text(f.value);
      break;
    case BackendFilter::Op::Gt:
      ok = !v.isNull() && text(v) > text(f.value);
      break;
    case BackendFilter::Op::Gte:
      ok = !v.isNull() && !v.isUndefined() && text(v) >= text(f.value);
      break;
    case BackendFilter::Op::Lt:
      ok = !v.isNull() && text(v) < text(f.value);
      break;
    case BackendFilter::Op::Lte:
      ok = !v.isNull() && text(v) <= text(f.value);
      break;
    case BackendFilter::Op::In: {
      // Starting from false, an empty list matches no row.
      ok = false;
      for (const QJsonValue &x : f.value.toArray())
        ok = ok || text(x) == text(v);
      break;
    }
    case BackendFilter::Op::Is:
      // The filter's value is not looked at: a missing column counts as null, and negated this
      // asks for a column that has a value.
      ok = v.isNull() || v.isUndefined();
      break;
    }
    if (f.negated) ok = !ok;
    if (!ok) return false;
  }
  return true;
}

QJsonArray rowsOf(const QJsonValue &values) {
  return values.isArray() ? values.toArray() : QJsonArray{values};
}

} // namespace

// Picks out of the log the calls whose name has one of the three prefixes and cuts it off:
// _rpc:book is given as book. Table queries and uploads are left out.
QList<std::pair<QString, QJsonValue>> FakeBackend::calls() const {
  QList<std::pair<QString, QJsonValue>> out;
  for (const Request &r : log)
    for (const char *kind : {"_rpc:", "_fn:", "_auth:"})
      if (r.table.startsWith(QLatin1String(kind)))
        out.append({r.table.mid(int(qstrlen(kind))), r.values});
  return out;
}

QStringList FakeBackend::callNames() const {
  QStringList names;
  for (const auto &c : calls())
    names << c.first;
  return names;
}

int FakeBackend::countOf(const QString &table, BackendQuery::Operation op) const {
  return int(std::count_if(log.begin(), log.end(),
                           [&](const Request &r) { return r.table == table && r.op == op; }));
}

// rpc() logs itself as a Select, so the count has to ask for that operation.
int FakeBackend::rpcCount(const QString &name) const {
  return countOf(QStringLiteral("_rpc:") + name, BackendQuery::Operation::Select);
}

// --- sessions

QString FakeBackend::issueToken(const QString &uid, const QString &email, const QString &phone) {
  users_[uid] = BackendUser{uid, email, phone, {}};
  // The serial keeps tokens apart when one user gets several: rt-u1-1, then rt-u1-2.
  const QString token = QStringLiteral("rt-%1-%2").arg(uid).arg(++serial_);
  tokens_[token] = uid;
  return token;
}

QString FakeBackend::issueMagicLink(const QString &uid) {
  const QString hash = QStringLiteral("mh-%1-%2").arg(uid).arg(++serial_);
  links_[hash] = uid;
  return hash;
}

// A token already issued to the user is used up; without one a fresh one is made, since open()
// needs a known token to find its user.
void FakeBackend::signInAs(const QString &uid) {
  const QString token = tokens_.key(uid);
  open(token.isEmpty() ? issueToken(uid) : token);
}

// The refresh token is not put in tokens_, so refreshSession() only extends this session and
// setSession() refuses the token. No sessionChanged is emitted.
void FakeBackend::holdSession(const QString &uid, qint64 expiresInSecs) {
  BackendSession s;
  s.accessToken = QStringLiteral("access-") + uid;
  s.refreshToken = QStringLiteral("refresh-") + uid;
  s.expiresAt = QDateTime::currentSecsSinceEpoch() + expiresInSecs;
  s.user.id = uid;
  session = s;
}

void FakeBackend::expireSession() {
  // Only the time changes; the refresh token stays, so refreshSession() can bring the session
  // back.
  if (session) session->expiresAt = 0;
}

void FakeBackend::revokeTokensOf(const QString &uid) {
  for (auto it = tokens_.begin(); it != tokens_.end();)
    it = it.value() == uid ? tokens_.erase(it) : std::next(it);
}

// take() makes a token good for one use: opening with rt-u1-1 removes it and leaves a session
// whose refresh token is rt-u1-2. Callers must pass a token that is in tokens_, as an unknown one
// would open a session for an empty user.
BackendSession FakeBackend::open(const QString &token) {
  const QString uid = tokens_.take(token);
  const QString next = issueToken(uid, users_.value(uid).email, users_.value(uid).phone);
  session = BackendSession{QStringLiteral("at-") + next, next,
                           QDateTime::currentSecsSinceEpoch() + 3600, users_.value(uid)};
  // Emitted once the session is in place, so a listener that asks for it gets the new one.
  emit sessionChanged(AuthEvent::SignedIn, *session);
  return *session;
}

void FakeBackend::reachable() const {
  if (offline) throw BackendNetworkError(QStringLiteral("connection refused"));
}

// An offline call is refused before it is logged, so the log holds only requests that got through.
// The request comes back as a copy, which stays valid while later calls add to the log.
FakeBackend::Request FakeBackend::enter(const Request &request) {
  reachable();
  log.append(request);
  return request;
}

QCoro::Task<BackendSession> FakeBackend::refreshSession() {
  reachable();
  // Runs before the session is looked at, so a test can drop or change it in the middle of a
  // refresh.
  if (onRefresh) onRefresh();
  if (!session) throw BackendAuthError(QStringLiteral("no session"), QStringLiteral("no_session"));
  // A session opened from a refresh token rotates it; a held one only lives longer.
  const QString token = session->refreshToken;
  if (tokens_.contains(token)) co_return open(token);
  session->expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
  const BackendSession copy = *session;
  co_return copy;
}

QCoro::Task<BackendSession> FakeBackend::setSession(const QString &refreshToken) {
  reachable();
  if (!tokens_.contains(refreshToken))
    throw BackendAuthError(QStringLiteral("Invalid Refresh Token"),
                           QStringLiteral("refresh_token_not_found"), {}, {}, 400);
  co_return open(refreshToken);
}

QCoro::Task<void> FakeBackend::signOut(SignOutScope scope) {
  // Without an account handler accountCall() would throw, so sign-out then skips it and is not
  // logged.
  if (account) accountCall("signOut", {int(scope)});
  if (scope == SignOutScope::Others) co_return; // this device stays signed in
  session.reset();
  emit sessionChanged(AuthEvent::SignedOut, BackendSession{});
}

std::optional<BackendSession> FakeBackend::currentSession() const {
  if (!session || !session->isValid()) return std::nullopt;
  return session;
}

std::optional<BackendUser> FakeBackend::currentUser() const {
  if (!session || !session->isValid()) return std::nullopt;
  return session->user;
}

QCoro::Task<BackendSession> FakeBackend::verifyTokenHash(const QString &tokenHash, OtpType) {
  reachable();
  // Taken out as it is read, so a link works once; a second try gets otp_expired.
  const QString uid = links_.take(tokenHash);
  if (uid.isEmpty())
    throw BackendAuthError(QStringLiteral("Token has expired or is invalid"),
                           QStringLiteral("otp_expired"), {}, {}, 403);
  co_return open(issueToken(uid, users_.value(uid).email));
}

// --- account calls, answered by `account`

QJsonValue FakeBackend::accountCall(const QString &name, const QJsonArray &args) {
  const Request r =
      enter({QStringLiteral("_auth:") + name, BackendQuery::Operation::Select, args, {}});
  if (before) before(r);
  if (!account) throw unsupported();
  return account(name, args);
}

QCoro::Task<BackendSession> FakeBackend::signInWithEmail(const QString &email,
                                                         const QString &password) {
  co_return BackendSession::fromJson(accountCall("signInWithEmail", {email, password}).toObject());
}

QCoro::Task<BackendSession> FakeBackend::signInWithPhone(const QString &phone,
                                                         const QString &password) {
  co_return BackendSession::fromJson(accountCall("signInWithPhone", {phone, password}).toObject());
}

QCoro::Task<BackendSession> FakeBackend::verifyPhoneOtp(const QString &phone, const QString &code,
                                                        OtpType) {
  co_return BackendSession::fromJson(accountCall("verifyPhoneOtp", {phone, code}).toObject());
}

QCoro::Task<BackendUser> FakeBackend::updateUser(std::optional<QString> password,
                                                 std::optional<QString> phone) {
  // A value not given is passed as null, which the handler can tell from an empty string.
  const QJsonArray args{password ? QJsonValue(*password) : QJsonValue(),
                        phone ? QJsonValue(*phone) : QJsonValue()};
  co_return BackendUser::fromJson(accountCall("updateUser", args).toObject());
}

QCoro::Task<QList<BackendFactor>> FakeBackend::listFactors() {
  QList<BackendFactor> out;
  for (const QJsonValue &f : accountCall("listFactors", {}).toArray())
    out << BackendFactor::fromJson(f.toObject());
  co_return out;
}

QCoro::Task<BackendTotpEnrollment> FakeBackend::enrollTotp(const QString &issuer,
                                                           const QString &name) {
  const QJsonObject o = accountCall("enrollTotp", {issuer, name}).toObject();
  co_return BackendTotpEnrollment{
      o.value("id").toString(), o.value("uri").toString(), o.value("secret").toString(), {}};
}

QCoro::Task<QString> FakeBackend::challengeFactor(const QString &factorId) {
  co_return accountCall("challengeFactor", {factorId}).toString();
}

QCoro::Task<BackendSession> FakeBackend::verifyFactor(const QString &factorId,
                                                      const QString &challengeId,
                                                      const QString &code) {
  co_return BackendSession::fromJson(
      accountCall("verifyFactor", {factorId, challengeId, code}).toObject());
}

QCoro::Task<void> FakeBackend::unenrollFactor(const QString &factorId) {
  accountCall("unenrollFactor", {factorId});
  co_return;
}

// --- tables

QJsonValue FakeBackend::select(const BackendQuery &q) const {
  QList<QJsonObject> out;
  for (const auto &row : tables.value(q.table()))
    if (matches(row, q.filters())) out.append(row);
  if (!q.orders().isEmpty()) {
    const BackendOrder o = q.orders().first();
    // The stable sort keeps rows of equal value in the order they were stored.
    std::stable_sort(out.begin(), out.end(), [&](const QJsonObject &a, const QJsonObject &b) {
      const QString x = text(a.value(o.column)), y = text(b.value(o.column));
      return o.ascending ? x < y : x > y;
    });
  }
  const qint64 from = q.rangeFrom().value_or(0);
  // Five matches with a start of 3 and a limit of 10: 5 - 3 leaves 2, so rows 3 and 4 are given. A
  // start past the end makes the count negative, and the loop gives nothing.
  qint64 count = out.size() - from;
  if (q.limitCount()) count = std::min(count, *q.limitCount());
  QJsonArray rows;
  for (qint64 i = from; i < from + count && i < out.size(); ++i)
    rows.append(out[int(i)]);
  if (q.shape() == BackendQuery::Shape::Many) return rows;
  // For the shapes other than Many, no row gives null, one gives the object itself, and more is an
  // error.
  if (rows.size() > 1)
    throw BackendError(QStringLiteral("more than one row"), QStringLiteral("PGRST116"));
  return rows.isEmpty() ? QJsonValue() : rows.first();
}

QJsonArray FakeBackend::write(const BackendQuery &q) {
  auto &rows = tables[q.table()];
  using Op = BackendQuery::Operation;
  switch (q.operation()) {
  case Op::Select:
    return {};
  case Op::Insert: {
    const QJsonArray in = rowsOf(q.values());
    // Rows earlier in the same list count as stored.
    QSet<QString> ids;
    for (const auto &old : rows)
      ids.insert(text(old.value("id")));
    // The ids are checked before a row is added, so a duplicate leaves the table as it was. Rows
    // without an id are not checked.
    for (const QJsonValue &v : in) {
      const QJsonValue id = v.toObject().value("id");
      if (id.isNull() || id.isUndefined()) continue;
      if (ids.contains(text(id)))
        throw BackendError(QStringLiteral("duplicate key value violates unique constraint"),
                           QStringLiteral("23505"), {}, {}, 409);
      ids.insert(text(id));
    }
    for (const QJsonValue &v : in)
      rows.append(v.toObject());
    return {};
  }
  case Op::Upsert: {
    QStringList keys = q.onConflict().split(',', Qt::SkipEmptyParts);
    for (QString &k : keys)
      k = k.trimmed();
    if (keys.isEmpty()) keys = {QStringLiteral("id")};
    for (const QJsonValue &v : rowsOf(q.values())) {
      const QJsonObject row = v.toObject();
      // Looked up anew for each row, since append() can move the list's storage and an earlier row
      // of the same write may be the match.
      const auto old = std::find_if(rows.begin(), rows.end(), [&](const QJsonObject &o) {
        return std::all_of(keys.begin(), keys.end(), [&](const QString &k) {
          return text(o.value(k)) == text(row.value(k));
        });
      });
      if (old == rows.end()) {
        rows.append(row);
        continue;
      }
      // Merged column by column: a stored {id, name, note} given {id, name} keeps its note.
      for (auto it = row.begin(); it != row.end(); ++it)
        old->insert(it.key(), it.value());
    }
    return {};
  }
  case Op::Update: {
    const QJsonObject values = q.values().toObject();
    QJsonArray changed;
    for (auto &row : rows)
      if (matches(row, q.filters())) {
        for (auto it = values.begin(); it != values.end(); ++it)
          row.insert(it.key(), it.value());
        changed.append(row);
      }
    return changed;
  }
  case Op::Delete:
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const QJsonObject &row) { return matches(row, q.filters()); }),
               rows.end());
    return {};
  }
  return {};
}

QCoro::Task<QJsonValue> FakeBackend::runQuery(const BackendQuery &q) {
  // Logged before the delay, so a test can see the request while it is still waiting; the tables
  // are read or changed after the delay and the hook, so changes made meanwhile count.
  const Request r = enter({q.table(), q.operation(), q.values(), q, q.timeoutMs()});
  if (delayMs > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
  if (before) before(r);
  if (q.operation() == BackendQuery::Operation::Select) co_return select(q);
  const QJsonArray changed = write(q);
  // A write asked for its rows back gives them, as the service does.
  if (q.returning() && q.operation() == BackendQuery::Operation::Update) co_return changed;
  co_return QJsonValue();
}

// --- procedures, functions, storage

QCoro::Task<QJsonValue> FakeBackend::rpc(const QString &name, const QJsonObject &params,
                                         int timeoutMs) {
  const Request r = enter(
      {QStringLiteral("_rpc:") + name, BackendQuery::Operation::Select, params, {}, timeoutMs});
  if (delayMs > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
  if (before) before(r);
  // A procedure set by name wins over rpcHandler, and without either the call fails as a 404.
  const auto it = procedures.constFind(name);
  if (it != procedures.constEnd()) co_return (*it)(params);
  if (!rpcHandler) throw notFound();
  co_return rpcHandler(name, params);
}

QCoro::Task<QJsonValue> FakeBackend::invokeFunction(const QString &name, const QJsonValue &body,
                                                    int timeoutMs) {
  const Request r =
      enter({QStringLiteral("_fn:") + name, BackendQuery::Operation::Select, body, {}, timeoutMs});
  if (before) before(r);
  const auto it = functions.constFind(name);
  if (it == functions.constEnd()) throw notFound();
  co_return (*it)(body);
}

QCoro::Task<QString> FakeBackend::upload(const QString &bucket, const QString &path,
                                         const QByteArray &bytes, const BackendUploadOptions &,
                                         int timeoutMs) {
  const Request r = enter({QStringLiteral("_upload:") + bucket + "/" + path,
                           BackendQuery::Operation::Insert,
                           {},
                           {},
                           timeoutMs});
  if (before) before(r);
  // Stored under bucket/path, while the caller gets the path without the bucket. The bytes are not
  // in the log entry.
  files.insert(bucket + "/" + path, bytes);
  co_return path;
}

QCoro::Task<bool> FakeBackend::probeHealth() {
  // Counted even when offline, and answered with false rather than an error; the state is read
  // after the delay, so going offline during it counts.
  ++probes;
  if (delayMs > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
  co_return !offline && healthy;
}

QCoro::Task<QJsonValue> FakeBackend::invokeFunctionGet(const QString &, const QUrlQuery &, int) {
  throw unsupported();
}

QCoro::Task<QByteArray> FakeBackend::download(const QString &, const QString &, int) {
  throw unsupported();
}

QCoro::Task<QString> FakeBackend::signedUrl(const QString &, const QString &, int, int) {
  throw unsupported();
}

} // namespace test
