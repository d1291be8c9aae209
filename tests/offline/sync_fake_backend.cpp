/*
 * Stands in for the backend in synchroniser tests, with tables kept in memory as lists of JSON
 * rows. Queries and rpc calls are logged first, then wait for the set delay, then pass the before
 * hook, and only then touch data or call a handler. A hook that throws therefore plays a failed
 * request that is still counted and changes nothing. Sign-in, factor, function and download calls
 * end in an error.
 */
#include "sync_fake_backend.h"

#include <QDateTime>

#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace {
[[noreturn]] void unsupported() {
  throw BackendError(QStringLiteral("not supported by the fake"), QStringLiteral("fake"));
}

// Gives a value the text form used for comparing, so a number equals its digits in a string. Order
// is text order too: "10" comes before "9", while ISO times of one format keep their time order.
// Null, missing, array and object values become empty text.
QString text(const QJsonValue &v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toDouble());
  if (v.isBool()) return v.toBool() ? "true" : "false";
  return {};
}
} // namespace

// Tokens are built from the id, such as "access-u1", so a test can tell whose session it sees. A
// negative expiresInSecs gives a session that has already expired.
void SyncFakeBackend::signIn(const QString &userId, qint64 expiresInSecs) {
  BackendSession s;
  s.accessToken = QStringLiteral("access-") + userId;
  s.refreshToken = QStringLiteral("refresh-") + userId;
  s.expiresAt = QDateTime::currentSecsSinceEpoch() + expiresInSecs;
  s.user.id = userId;
  session = s;
}

int SyncFakeBackend::countOf(const QString &table, BackendQuery::Operation op) const {
  return int(std::count_if(log.begin(), log.end(),
                           [&](const Request &r) { return r.table == table && r.op == op; }));
}

// Rpc calls are logged as selects on a table named "_rpc:" plus the name, so the same counter
// serves both.
int SyncFakeBackend::rpcCount(const QString &name) const {
  return countOf(QStringLiteral("_rpc:") + name, BackendQuery::Operation::Select);
}

QCoro::Task<BackendSession> SyncFakeBackend::refreshSession() {
  // The hook comes before the session check, so it can take the session away or throw, and the
  // refresh then fails.
  if (onRefresh) onRefresh();
  if (!session) throw BackendAuthError(QStringLiteral("no session"), QStringLiteral("no_session"));
  // Only the expiry moves, to one hour from now; both tokens stay the same.
  session->expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
  const BackendSession copy = *session;
  co_return copy;
}

std::optional<BackendUser> SyncFakeBackend::currentUser() const {
  if (!session) return std::nullopt;
  return session->user;
}

// Filters are joined with "and": the first one that fails rejects the row, and an empty list
// accepts any row.
bool SyncFakeBackend::matches(const QJsonObject &row, const QList<BackendFilter> &filters) const {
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
      // A missing column reads as empty text and would pass against an empty bound without the
      // undefined test.
      ok = !v.isNull() && !v.isUndefined() && text(v) >= text(f.value);
      break;
    case BackendFilter::Op::Lt:
      ok = !v.isNull() && text(v) < text(f.value);
      break;
    case BackendFilter::Op::Lte:
      ok = !v.isNull() && text(v) <= text(f.value);
      break;
    case BackendFilter::Op::In: {
      // Starts from false, so an empty list matches no row.
      ok = false;
      for (const QJsonValue &x : f.value.toArray())
        ok = ok || text(x) == text(v);
      break;
    }
    case BackendFilter::Op::Is:
      // The filter's value is not looked at: this is a null test, and a missing column counts as
      // null.
      ok = v.isNull() || v.isUndefined();
      break;
    }
    // Turns the finished result around, so a negated Is keeps rows that have a value, and a
    // negated Eq also keeps rows where the column is null.
    if (f.negated) ok = !ok;
    if (!ok) return false;
  }
  return true;
}

QCoro::Task<QJsonValue> SyncFakeBackend::runQuery(const BackendQuery &q) {
  Request r{q.table(), q.operation(), q.values(), q, q.timeoutMs()};
  log.append(r);
  if (delayMs > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
  if (before) before(r);
  // Looked up after the wait and the hook, since both may let other code change the tables. A name
  // not seen before starts as an empty table.
  auto &rows = tables[q.table()];
  using Op = BackendQuery::Operation;
  switch (q.operation()) {
  case Op::Select: {
    QList<QJsonObject> out;
    for (const auto &row : rows)
      if (matches(row, q.filters())) out.append(row);
    if (!q.orders().isEmpty()) {
      // Only the first order counts. The stable sort leaves rows with equal values in the order in
      // which they were added.
      const BackendOrder o = q.orders().first();
      std::stable_sort(out.begin(), out.end(), [&](const QJsonObject &a, const QJsonObject &b) {
        const QString x = text(a.value(o.column)), y = text(b.value(o.column));
        return o.ascending ? x < y : x > y;
      });
    }
    qint64 from = q.rangeFrom().value_or(0);
    // With 5 matches, an offset of 2 and a limit of 2, count goes from 3 down to 2 and rows 2 and
    // 3 are returned. An offset past the end makes count negative, and the loop does not run.
    qint64 count = out.size() - from;
    if (q.limitCount()) count = std::min(count, *q.limitCount());
    QJsonArray arr;
    for (qint64 i = from; i < from + count && i < out.size(); ++i)
      arr.append(out[int(i)]);
    co_return arr;
  }
  case Op::Insert: {
    const QJsonArray in = q.values().isArray() ? q.values().toArray() : QJsonArray{q.values()};
    // The batch is compared with the stored rows before anything is appended, so a clash leaves
    // the table as it was. 23505 is PostgreSQL's code for a unique violation; rows without an id
    // are not compared.
    for (const QJsonValue &v : in) {
      const QJsonObject row = v.toObject();
      for (const auto &old : rows)
        if (!row.value("id").isNull() && !row.value("id").isUndefined() &&
            text(old.value("id")) == text(row.value("id")))
          throw BackendError(QStringLiteral("duplicate key value violates unique constraint"),
                             QStringLiteral("23505"), {}, {}, 409);
    }
    for (const QJsonValue &v : in)
      rows.append(v.toObject());
    co_return QJsonValue();
  }
  case Op::Upsert: {
    const QJsonArray in = q.values().isArray() ? q.values().toArray() : QJsonArray{q.values()};
    // A conflict list such as "a, b" is split and trimmed; an empty one falls back to "id".
    QStringList keys = q.onConflict().split(',', Qt::SkipEmptyParts);
    for (QString &k : keys)
      k = k.trimmed();
    if (keys.isEmpty()) keys = {QStringLiteral("id")};
    for (const QJsonValue &v : in) {
      const QJsonObject row = v.toObject();
      bool found = false;
      for (auto &old : rows) {
        bool same = true;
        for (const QString &k : keys)
          same = same && text(old.value(k)) == text(row.value(k));
        if (same) {
          // Merges into the stored row, so columns that the new row does not name keep their
          // values.
          for (auto it = row.begin(); it != row.end(); ++it)
            old.insert(it.key(), it.value());
          found = true;
          break;
        }
      }
      if (!found) rows.append(row);
    }
    co_return QJsonValue();
  }
  case Op::Update: {
    const QJsonObject values = q.values().toObject();
    // Filters see the row before its own change, and an update that matches nothing is no error.
    for (auto &row : rows)
      if (matches(row, q.filters()))
        for (auto it = values.begin(); it != values.end(); ++it)
          row.insert(it.key(), it.value());
    co_return QJsonValue();
  }
  case Op::Delete:
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const QJsonObject &row) { return matches(row, q.filters()); }),
               rows.end());
    co_return QJsonValue();
  }
  co_return QJsonValue();
}

QCoro::Task<QJsonValue> SyncFakeBackend::rpc(const QString &name, const QJsonObject &params,
                                             int timeoutMs) {
  Request r{QStringLiteral("_rpc:") + name, BackendQuery::Operation::Select, params, {}, timeoutMs};
  log.append(r);
  if (delayMs > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
  if (before) before(r);
  // Without a handler the answer is a null value, not an error.
  co_return rpcHandler ? rpcHandler(name, params) : QJsonValue();
}

QCoro::Task<QString> SyncFakeBackend::upload(const QString &bucket, const QString &path,
                                             const QByteArray &bytes, const BackendUploadOptions &,
                                             int) {
  // Logged as an insert under "_upload:bucket/path", so uploads can be counted with countOf. There
  // is no delay here, but the hook can still throw and keep the file out.
  Request r{
      QStringLiteral("_upload:") + bucket + "/" + path, BackendQuery::Operation::Insert, {}, {}};
  log.append(r);
  if (before) before(r);
  files.insert(bucket + "/" + path, bytes);
  co_return path;
}

QCoro::Task<bool> SyncFakeBackend::probeHealth() {
  // Counted before the wait, so a probe still under way is included. The health flag is read after
  // it, so a change made meanwhile shows in the answer.
  ++probes;
  if (delayMs > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
  co_return healthy;
}

QCoro::Task<BackendSession> SyncFakeBackend::signInWithEmail(const QString &, const QString &) {
  // Throws, so the next line is never reached; yet co_return is what makes this a coroutine, and
  // the error then reaches the caller through the awaited task. The other unsupported calls follow
  // the same pattern.
  unsupported();
  co_return {};
}
QCoro::Task<BackendSession> SyncFakeBackend::signInWithPhone(const QString &, const QString &) {
  unsupported();
  co_return {};
}
QCoro::Task<BackendSession> SyncFakeBackend::setSession(const QString &) {
  unsupported();
  co_return {};
}
QCoro::Task<void> SyncFakeBackend::signOut(SignOutScope) {
  // Drops the session whatever the scope; currentUser() is then empty and refreshSession() throws.
  session.reset();
  co_return;
}
QCoro::Task<BackendSession> SyncFakeBackend::verifyTokenHash(const QString &, OtpType) {
  unsupported();
  co_return {};
}
QCoro::Task<BackendSession> SyncFakeBackend::verifyPhoneOtp(const QString &, const QString &,
                                                            OtpType) {
  unsupported();
  co_return {};
}
QCoro::Task<BackendUser> SyncFakeBackend::updateUser(std::optional<QString>,
                                                     std::optional<QString>) {
  unsupported();
  co_return {};
}
QCoro::Task<QList<BackendFactor>> SyncFakeBackend::listFactors() {
  unsupported();
  co_return {};
}
QCoro::Task<BackendTotpEnrollment> SyncFakeBackend::enrollTotp(const QString &, const QString &) {
  unsupported();
  co_return {};
}
QCoro::Task<QString> SyncFakeBackend::challengeFactor(const QString &) {
  unsupported();
  co_return {};
}
QCoro::Task<BackendSession> SyncFakeBackend::verifyFactor(const QString &, const QString &,
                                                          const QString &) {
  unsupported();
  co_return {};
}
QCoro::Task<void> SyncFakeBackend::unenrollFactor(const QString &) {
  unsupported();
  co_return;
}
QCoro::Task<QJsonValue> SyncFakeBackend::invokeFunction(const QString &, const QJsonValue &, int) {
  // Throws before a request is built, so function calls leave no trace in the log.
  unsupported();
  co_return {};
}
QCoro::Task<QJsonValue> SyncFakeBackend::invokeFunctionGet(const QString &, const QUrlQuery &,
                                                           int) {
  unsupported();
  co_return {};
}
QCoro::Task<QByteArray> SyncFakeBackend::download(const QString &, const QString &, int) {
  // Bytes stored by upload() do not come back through here.
  unsupported();
  co_return {};
}
QCoro::Task<QString> SyncFakeBackend::signedUrl(const QString &, const QString &, int, int) {
  unsupported();
  co_return {};
}
