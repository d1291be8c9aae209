/*
 * Carries out the client's work over HTTP: sign-in, tables, procedures, functions and storage.
 * Requests go through call, which runs send and turns statuses from 300 up into the error type of
 * the service; the health probe uses send directly. Before a request that carries the session,
 * send has ensureFresh renew a token close to its end, and then picks the bearer token. New,
 * changed and ended sessions pass through setSessionState, which stores them, arms the refresh
 * timer and tells listeners, in that order. Refreshes of the current session run one at a time in
 * refreshWithin, whose later callers wait for the running one and share its outcome.
 */
#include "platform/backend/http_backend_client.h"

#include "platform/crypto/data_protection.h"
#include "platform/system/signal_wait.h"
#include "platform/system/worker_thread.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QSettings>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Health probe limits: 4 s to connect plus 5 s for the answer.
constexpr int kProbeTimeoutMs = 9000;
// A refresh that failed for network reasons is tried again after this.
constexpr int kRefreshRetryMs = 15000;

// Maybe is the cautious default; a caller that knows its request was not written passes Never.
BackendNetworkError timedOut(
    BackendNetworkError::Reach reach = BackendNetworkError::Reach::Maybe) {
  return BackendNetworkError(QStringLiteral("The backend did not answer in time"), true, reach);
}


// A wait of at most ms milliseconds; without a limit when ms is 0 or less.
std::chrono::milliseconds waitLimit(qint64 ms) {
  // Two spellings of "no limit" meet here: 0 from a time-out option and -1 from a deadline that is
  // forever.
  return std::chrono::milliseconds(ms > 0 ? ms : -1);
}

QByteArray jsonBytes(const QJsonValue &v) {
  if (v.isObject()) return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
  if (v.isArray()) return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
  // Scalars: let the array writer spell them, then strip the brackets.
  QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
  // The number 5 is written as [5], and dropping the first and last byte leaves 5. A text keeps
  // its quotes and escapes.
  return a.mid(1, a.size() - 2);
}

// Any JSON text, scalars included; nullopt when it is not JSON.
std::optional<QJsonValue> parseJson(const QByteArray &body) {
  // A reply without a body counts as null and not as malformed JSON, so a caller can tell it from
  // a broken reply.
  if (body.trimmed().isEmpty()) return QJsonValue(QJsonValue::Null);
  QJsonParseError err;
  // The brackets turn a bare scalar into a document Qt can read. They would also let "1,2" through
  // as a list of two, which is why exactly one element is demanded below.
  const auto doc = QJsonDocument::fromJson("[" + body + "]", &err);
  if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
    return std::nullopt;
  return doc.array().at(0);
}

// From this size a reply is parsed apart from the window's thread: a page of a thousand stays
// (half a megabyte) takes milliseconds to parse, and a pull's tables page at the same time, so
// that several pages' replies arrive between two turns of the event loop.
constexpr qsizetype kParsedApartBytes = 64 * 1024;

// parseJson, on a worker thread for a large reply. The body is taken by reference (no class
// temporary in an awaited call, GCC 12): it stays as it is until the task has ended.
QCoro::Task<std::optional<QJsonValue>> parseJsonApart(const QByteArray &body) {
  // One byte below the limit is still parsed in place; 65536 bytes and more go to the worker.
  if (body.size() < kParsedApartBytes) co_return parseJson(body);
  std::optional<QJsonValue> parsed;
  // The function writes to parsed in this frame, which stays suspended until the worker has
  // finished, so the references remain valid and nothing reads parsed at the same time.
  const std::function<void()> parse = [&] { parsed = parseJson(body); };
  co_await onWorkerThread(parse);
  co_return parsed;
}

// Malformed JSON, lists and scalars all give an empty object. Lookups by the callers then yield
// empty strings, and each caller decides what a missing field means.
QJsonObject parseObject(const QByteArray &body) {
  const auto v = parseJson(body);
  return v && v->isObject() ? v->toObject() : QJsonObject();
}

// Text form of a value inside a filter or query parameter.
QString valueText(const QJsonValue &v) {
  switch (v.type()) {
  case QJsonValue::Null:
  case QJsonValue::Undefined:
    return QStringLiteral("null");
  case QJsonValue::Bool:
    return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  case QJsonValue::Double: {
    const double d = v.toDouble();
    // Whole numbers go out without a fraction or exponent, so 5.0 becomes 5 and 1000000 stays
    // 1000000. The bound lies just under 2^53, up to which a double holds each whole number
    // exactly.
    if (d == double(qint64(d)) && std::abs(d) < 9.0e15) return QString::number(qint64(d));
    // Seventeen digits bring back the same double when read: 0.1 goes out as 0.10000000000000001,
    // and 2.5 stays 2.5.
    return QString::number(d, 'g', 17);
  }
  case QJsonValue::String:
    return v.toString();
  default:
    return QString::fromUtf8(jsonBytes(v));
  }
}

// Items of an in-list are quoted when they hold characters with a meaning there.
QString listItem(const QJsonValue &v) {
  QString t = valueText(v);
  static const QString reserved = QStringLiteral(",()\":\\ ");
  bool quote = false;
  for (QChar c : t)
    if (reserved.contains(c)) quote = true;
  if (!quote) return t;
  // Backslashes are doubled first; the other way round, those added in front of quotes would be
  // doubled too. The text a"b becomes "a\"b", and a,b becomes "a,b", so its comma does not split
  // the list.
  t.replace(QLatin1String("\\"), QLatin1String("\\\\"))
      .replace(QLatin1String("\""), QLatin1String("\\\""));
  return QLatin1Char('"') + t + QLatin1Char('"');
}

// Column lists go out without the blanks people write between names.
QString compactColumns(const QString &columns) {
  QString out;
  bool quoted = false;
  for (QChar c : columns) {
    // Blanks inside a quoted name belong to the name: id, "full name" becomes id,"full name".
    if (c == QLatin1Char('"')) quoted = !quoted;
    if (!quoted && c.isSpace()) continue;
    out += c;
  }
  return out;
}

// Each segment is encoded by itself, so slashes keep separating while other special characters are
// escaped. Empty segments drop out: "/a//b c" becomes "a/b%20c".
QString encodePath(const QString &path) {
  QStringList parts;
  for (const QString &p : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
    parts << QString::fromLatin1(QUrl::toPercentEncoding(p));
  return parts.join(QLatin1Char('/'));
}

// Collects the parameters already percent-encoded and in the order added. A key may occur more
// than once, which two filters on the same column rely on.
class QueryString {
public:
  void add(const QString &key, const QString &value) {
    if (!text_.isEmpty()) text_ += '&';
    // The listed characters carry the filter syntax and stay readable, as in id=in.(1,2). An
    // ampersand, plus sign or quote in a value is escaped and so cannot start another parameter.
    text_ += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value, "(),.:*-_");
  }
  QUrl apply(QUrl url) const {
    // The text is encoded already, so strict mode takes it as it stands instead of trying to
    // repair it. Without parameters the address keeps no trailing question mark.
    if (!text_.isEmpty()) url.setQuery(QString::fromLatin1(text_), QUrl::StrictMode);
    return url;
  }

private:
  QByteArray text_;
};

QString otpTypeText(BackendClient::OtpType type) {
  switch (type) {
  case BackendClient::OtpType::MagicLink:
    return QStringLiteral("magiclink");
  case BackendClient::OtpType::PhoneChange:
    return QStringLiteral("phone_change");
  case BackendClient::OtpType::Sms:
    return QStringLiteral("sms");
  case BackendClient::OtpType::Email:
    return QStringLiteral("email");
  }
  // Reached only by a value outside the enumeration, as each listed type returns above.
  return {};
}

} // namespace

HttpBackendClient::HttpBackendClient(HttpBackendOptions options, QObject *parent)
    : BackendClient(parent), options_(std::move(options)) {
  // Paths are appended with their own leading slash, so the base must not end in one; several are
  // removed as well.
  while (options_.url.endsWith(QLatin1Char('/')))
    options_.url.chop(1);
  refreshTimer_.setSingleShot(true);
  connect(&refreshTimer_, &QTimer::timeout, this, [this] { refreshSoon(); });
  // A saved session is taken up without sessionChanged, since nobody can be connected during
  // construction. Code that starts later has to ask for the current user instead of waiting for
  // the signal.
  restore();
}

HttpBackendClient::~HttpBackendClient() = default;

void HttpBackendClient::initialize(const QString &url, const QString &anonKey) {
  HttpBackendOptions options;
  options.url = url;
  options.anonKey = anonKey;
  // Ownership passes to the global holder, which deletes the client installed before; pointers to
  // that one must no longer be used.
  setInstance(new HttpBackendClient(options));
}

std::optional<BackendUser> HttpBackendClient::currentUser() const {
  if (!session_) return std::nullopt;
  return session_->user;
}

// Expects a path that begins with a slash and whose variable parts have been through encodePath.
QUrl HttpBackendClient::endpoint(const QString &path) const {
  return QUrl(options_.url + path);
}

// ---------------------------------------------------------------- transport

QCoro::Task<HttpBackendClient::Answer> HttpBackendClient::send(QByteArray verb, QUrl url,
                                                               Headers headers, QByteArray body,
                                                               int timeoutMs, bool withSession,
                                                               bool strictSession) {
  // The limit covers the refresh the request may wait for: what the refresh leaves is the
  // request's own time.
  const QDeadlineTimer deadline =
      timeoutMs > 0 ? QDeadlineTimer(timeoutMs) : QDeadlineTimer(QDeadlineTimer::Forever);
  // The renewal comes before the token is read below, so the request carries the new token.
  if (withSession) {
    // A refresh that fails leaves this request unsent.
    std::optional<BackendNetworkError> unsent;
    try {
      co_await ensureFresh(strictSession, deadline);
    } catch (const BackendNetworkError &e) {
      // The refresh itself may have reached the backend, but this request did not. The copy is
      // marked Never so that mayHaveArrived answers for the request the caller made, and a write
      // can be repeated without being done twice.
      unsent = e;
      unsent->reach = BackendNetworkError::Reach::Never;
    }
    if (unsent) throw *unsent;
  }
  // With a limit of 5000 and a refresh that took 3000, about 2000 ms remain for the request.
  const qint64 leftMs = deadline.remainingTime(); // -1: no limit
  if (leftMs == 0) throw timedOut(BackendNetworkError::Reach::Never); // before it left
  QNetworkRequest req(url);
  req.setRawHeader("apikey", options_.anonKey.toUtf8());
  // The session is looked at again here because a refused refresh may have dropped it; the public
  // key then takes its place.
  const QString bearer = withSession && session_ ? session_->accessToken : options_.anonKey;
  req.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
  // Redirects are not followed, so a 3xx reaches call as it is and is reported there as a refusal.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  for (const auto &[name, value] : headers)
    req.setRawHeader(name, value);
  // An upload names its own type; other bodies without one are JSON.
  if (!body.isEmpty() && !req.hasRawHeader("Content-Type"))
    req.setRawHeader("Content-Type", "application/json");

  // Whether a failed request may have reached the backend is told by Qt's own account of the
  // writing: HTTP/1.1 reports the request sent as its first bytes go to the socket. No route
  // to the host, a refused connection, a connect still being made when the limit passed or a
  // request still waiting for a free connection have written nothing. HTTP/2 does not report
  // it, so requests go over HTTP/1.1; a request without a body is given no body device, with
  // which Qt would write its head without reporting it, and says its length as Qt would.
  req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  if (body.isEmpty()) req.setHeader(QNetworkRequest::ContentLengthHeader, 0);
  // Deletion is put off to the event loop, because this frame may end while the reply is still
  // emitting the signal that resumed it.
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
      body.isEmpty() ? nam_.sendCustomRequest(req, verb)
                     : nam_.sendCustomRequest(req, verb, body),
      [](QNetworkReply *r) { r->deleteLater(); });
  // Shared: the reply outlives this frame until its deletion.
  const auto sent = std::make_shared<bool>(false);
  QObject::connect(reply.get(), &QNetworkReply::requestSent, reply.get(), [sent] { *sent = true; });
  const auto reach = [&] {
    return *sent ? BackendNetworkError::Reach::Maybe : BackendNetworkError::Reach::Never;
  };
  // An answer that came in as the limit passed is still taken.
  const bool finished =
      reply->isFinished() ||
      co_await SignalWait::within(reply.get(), &QNetworkReply::finished, waitLimit(leftMs)) ||
      reply->isFinished();
  if (!finished) {
    // What the network thread has already reported (the request sent, or its answer) is taken
    // before the request is given up.
    QCoreApplication::sendPostedEvents(reply.get(), QEvent::MetaCall);
    // Asked again because the events just delivered may have completed the reply; it is then read
    // like any other.
    if (!reply->isFinished()) {
      const BackendNetworkError error = timedOut(reach());
      reply->abort();
      throw error;
    }
  }
  // Qt also reports an error for 4xx and 5xx, so the status decides: with one, the backend
  // answered and call judges the answer; without one, the connection failed and a network error is
  // due.
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid() || status.toInt() == 0)
    throw BackendNetworkError(reply->errorString(), reply->error() == QNetworkReply::TimeoutError,
                              reach());
  Answer a;
  a.status = status.toInt();
  a.body = reply->readAll();
  a.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
  co_return a;
}

QCoro::Task<HttpBackendClient::Answer> HttpBackendClient::call(Service service, QByteArray verb,
                                                               QUrl url, Headers headers,
                                                               QByteArray body, int timeoutMs,
                                                               bool withSession) {
  // Tables, procedures and storage fail when the session can no longer be renewed; the remaining
  // services carry on with the public key.
  const bool strict = service == Service::Rest || service == Service::Storage;
  Answer a = co_await send(std::move(verb), std::move(url), std::move(headers), std::move(body),
                           timeoutMs, withSession, strict);
  if (a.status < 300) co_return a;

  const QJsonObject o = parseObject(a.body);
  const QString statusText = QString::number(a.status);
  switch (service) {
  case Service::Auth: {
    // The reply may name its text in several ways, and the first one that is filled wins. A body
    // with error "invalid_grant" and error_description "x" gives message "x" and code
    // "invalid_grant"; an empty body with status 400 gives "Authentication refused (400)" and code
    // "400".
    QString msg = o.value(QLatin1String("msg")).toString();
    if (msg.isEmpty()) msg = o.value(QLatin1String("error_description")).toString();
    if (msg.isEmpty()) msg = o.value(QLatin1String("message")).toString();
    if (msg.isEmpty()) msg = QStringLiteral("Authentication refused (%1)").arg(statusText);
    QString code = o.value(QLatin1String("error_code")).toString();
    if (code.isEmpty()) code = o.value(QLatin1String("error")).toString();
    if (code.isEmpty()) code = statusText;
    throw BackendAuthError(msg, code, {}, {}, a.status);
  }
  case Service::Functions:
    // A body that is not JSON is kept as text, so the caller still sees what the function said.
    throw BackendFunctionError(QStringLiteral("Edge Function returned a non-2xx status code"),
                               a.status, parseJson(a.body).value_or(QString::fromUtf8(a.body)));
  case Service::Storage: {
    QString msg = o.value(QLatin1String("message")).toString();
    if (msg.isEmpty()) msg = QStringLiteral("Storage refused the request (%1)").arg(statusText);
    throw BackendStorageError(msg, o.value(QLatin1String("error")).toString(), {}, {}, a.status);
  }
  case Service::Rest:
  case Service::Plain: {
    QString msg = o.value(QLatin1String("message")).toString();
    // Without a message field the start of the raw body serves as one, cut at 400 bytes so that a
    // long error page does not fill the message.
    if (msg.isEmpty()) msg = QString::fromUtf8(a.body.left(400));
    QString code = o.value(QLatin1String("code")).toString();
    if (code.isEmpty()) code = statusText;
    // Details and hint may be absent, null, a text or a structure. The first two become an empty
    // string, and a structure is kept as JSON text.
    auto text = [&](const char *key) {
      const QJsonValue v = o.value(QLatin1String(key));
      return v.isString() ? v.toString() : v.isNull() || v.isUndefined() ? QString() : valueText(v);
    };
    throw BackendError(msg, code, text("details"), text("hint"), a.status);
  }
  }
  // Each service throws its own error above, so this is reached only by a value outside the
  // enumeration.
  throw BackendError(QStringLiteral("refused"), statusText, {}, {}, a.status);
}

// ---------------------------------------------------------------- session

void HttpBackendClient::setSessionState(std::optional<BackendSession> session, AuthEvent event) {
  session_ = std::move(session);
  persist();
  scheduleRefresh();
  emit sessionChanged(event, session_.value_or(BackendSession{}));
}

void HttpBackendClient::persist() const {
  // An empty key means the session lives in memory only; restore keeps to the same rule.
  if (options_.storageKey.isEmpty()) return;
  QSettings settings;
  if (!session_) {
    settings.remove(options_.storageKey);
    return;
  }
  // The refresh token is a secret: kept only sealed to this user and machine.
  const auto sealed = DataProtection::protect(QJsonDocument(session_->toJson()).toJson());
  // When sealing fails, the older entry is removed too; otherwise the next start would bring back
  // a session that has since been replaced.
  if (sealed)
    settings.setValue(options_.storageKey, QString::fromLatin1(sealed->toBase64()));
  else
    settings.remove(options_.storageKey);
}

void HttpBackendClient::restore() {
  if (options_.storageKey.isEmpty()) return;
  QSettings settings;
  const QString stored = settings.value(options_.storageKey).toString();
  if (stored.isEmpty()) return;
  const auto plain = DataProtection::unprotect(QByteArray::fromBase64(stored.toLatin1()));
  // An entry that cannot be unsealed, for instance one from another user or machine, means
  // starting signed out.
  if (!plain) return;
  const BackendSession s = BackendSession::fromJson(QJsonDocument::fromJson(*plain).object());
  // The access token is not asked for, since a refresh can fetch a new one. Without the refresh
  // token or the user id the session could not be carried on.
  if (s.user.id.isEmpty() || s.refreshToken.isEmpty()) return;
  session_ = s;
  scheduleRefresh();
}

void HttpBackendClient::scheduleRefresh() {
  refreshTimer_.stop();
  if (!session_) return;
  // Before the margin, or half-way for sessions shorter than it.
  const qint64 left = session_->expiresAt * 1000 - QDateTime::currentMSecsSinceEpoch();
  // With a margin of 60 s, 3600 s left gives max(3540, 1800), so 3540 s; 40 s left gives max(-20,
  // 20), so 20 s. For an expired session both are negative and the clamp below makes the timer
  // fire at once.
  const qint64 due = std::max(left - qint64(options_.refreshMarginSecs) * 1000, left / 2);
  // The cap of a day keeps the milliseconds within an int, which ends at about 24.8 days. A
  // session that lasts longer is simply refreshed early.
  refreshTimer_.start(int(std::clamp<qint64>(due, 0, 24ll * 3600 * 1000)));
}

void HttpBackendClient::refreshSoon() {
  // A refresh already running sets the timer again when it succeeds, so a second one is not
  // needed.
  if (!session_ || refreshing_) return;
  // Runs on its own with nobody awaiting it. The client is passed as a parameter, because
  // parameters are kept in the coroutine's frame while captures would go with the lambda.
  [](HttpBackendClient *self) -> QCoro::Task<void> {
    // The client may be deleted during the wait; the guard is then null and the timer is left
    // alone.
    QPointer<HttpBackendClient> guard(self);
    try {
      co_await self->refreshSession();
    } catch (const BackendNetworkError &) {
      // The one-shot timer has already fired, so without this start no further attempt would come
      // by itself.
      if (guard && guard->session_) guard->refreshTimer_.start(kRefreshRetryMs);
    } catch (...) {
    }
  }(this);
}

// Does nothing while more than 10 seconds remain, which leaves the token time to arrive before it
// ends. Network errors pass through to send. A refused refresh either becomes "JWT expired" or is
// swallowed, in which case send finds the state of the session and chooses the key.
QCoro::Task<void> HttpBackendClient::ensureFresh(bool strict, QDeadlineTimer deadline) {
  if (!session_ || !session_->isExpired(10)) co_return;
  int limitMs = options_.requestLimitMs;
  if (!deadline.isForever()) {
    // The refresh may use no more than the request has left; a request without a limit falls back
    // on the client's own.
    limitMs = int(deadline.remainingTime());
    if (limitMs <= 0) throw timedOut();
  }
  try {
    co_await refreshWithin(limitMs);
  } catch (const BackendAuthError &e) {
    // The session is over (and dropped). Tables and storage would have refused
    // the expired token: say so as the service does. Sign-in functions and
    // the like go on with the public key.
    if (strict)
      throw BackendError(QStringLiteral("JWT expired"), QStringLiteral("PGRST301"), e.message, {},
                         401);
  }
}

QCoro::Task<BackendSession> HttpBackendClient::tokenGrant(const QString &grant,
                                                          const QJsonObject &body, int timeoutMs) {
  QueryString q;
  q.add(QStringLiteral("grant_type"), grant);
  // Goes out without the session: otherwise send would call ensureFresh for an expired token and
  // wait for the very refresh this request belongs to.
  const Answer a = co_await call(Service::Auth, "POST", q.apply(endpoint("/auth/v1/token")), {},
                                 jsonBytes(body), timeoutMs, false);
  BackendSession s = BackendSession::fromJson(parseObject(a.body));
  // A success status is not enough: without an access token and a user id there is nothing to sign
  // in with, so the current session is not replaced by it.
  if (!s.isValid())
    throw BackendAuthError(QStringLiteral("The backend gave no session"),
                           QStringLiteral("no_session"));
  co_return s;
}

// Takes its texts by value because the callers return the task without awaiting it; references to
// their temporaries would be dead by the time the reply arrives.
QCoro::Task<BackendSession> HttpBackendClient::signInWithPassword(QString loginKey, QString login,
                                                                  QString password) {
  const QJsonObject body{{loginKey, login}, {QStringLiteral("password"), password}};
  BackendSession s = co_await tokenGrant(QStringLiteral("password"), body, options_.requestLimitMs);
  // The state changes only after a valid reply, so a failed sign-in leaves an existing session in
  // place.
  setSessionState(s, AuthEvent::SignedIn);
  co_return s;
}

QCoro::Task<BackendSession> HttpBackendClient::signInWithEmail(const QString &email,
                                                               const QString &password) {
  return signInWithPassword(QStringLiteral("email"), email, password);
}

QCoro::Task<BackendSession> HttpBackendClient::signInWithPhone(const QString &phone,
                                                               const QString &password) {
  return signInWithPassword(QStringLiteral("phone"), phone, password);
}

// The token is a copy, as the session it came from is replaced on the way. A refused token ends
// the session only if it is still the current one: when another sign-in took over during the wait,
// or setSession tried a foreign token, the present session stays.
QCoro::Task<BackendSession> HttpBackendClient::refreshWith(QString refreshToken, AuthEvent event,
                                                           int timeoutMs) {
  // Only a refusal of the token ends the session: a refresh with no answer in time is a
  // network failure (timed out), and the session stays for the next attempt.
  try {
    const QJsonObject body{{QStringLiteral("refresh_token"), refreshToken}};
    BackendSession s = co_await tokenGrant(QStringLiteral("refresh_token"), body, timeoutMs);
    setSessionState(s, event);
    co_return s;
  } catch (const BackendAuthError &) {
    // The service no longer accepts the token: the session is over.
    if (event == AuthEvent::TokenRefreshed && session_ && session_->refreshToken == refreshToken)
      setSessionState(std::nullopt, AuthEvent::SignedOut);
    // Passed on even when the session was dropped, so that whoever asked for the refresh learns
    // why.
    throw;
  }
}

QCoro::Task<BackendSession> HttpBackendClient::refreshSession() {
  return refreshWithin(options_.requestLimitMs);
}

// The first caller does the exchange; those who come while it runs wait for refreshFinished.
// Several requests that find the token expired together thus cause one refresh.
QCoro::Task<BackendSession> HttpBackendClient::refreshWithin(int limitMs) {
  if (refreshing_) {
    // The running refresh ends within its own limit; this caller waits at most its own. A
    // refresh that ended as the limit passed is still taken.
    const bool ended = co_await SignalWait::within(this, &HttpBackendClient::refreshFinished,
                                                   waitLimit(limitMs)) ||
                       !refreshing_;
    // Only this caller gives up; the running refresh goes on and may still renew the session for
    // others.
    if (!ended) throw timedOut();
    // The error is kept in a member so that each waiter can throw it; it stays until the next
    // refresh begins.
    if (refreshError_) std::rethrow_exception(refreshError_);
    // The session may be gone although the refresh went well, for example by a sign-out before
    // this waiter resumed.
    if (!session_)
      throw BackendAuthError(QStringLiteral("Auth session missing!"),
                             QStringLiteral("session_missing"), {}, {}, 401);
    const BackendSession shared = *session_; // a copy: co_return would move out of the member
    co_return shared;
  }
  if (!session_)
    throw BackendAuthError(QStringLiteral("Auth session missing!"),
                           QStringLiteral("session_missing"), {}, {}, 401);
  // Set before the first wait, so a caller arriving in the meantime joins this refresh.
  refreshing_ = true;
  refreshError_ = nullptr;
  std::optional<BackendSession> result;
  try {
    // Failures are caught and stored first, because the flag must be cleared and the waiters woken
    // in either case; leaving here directly would block later refreshes.
    result = co_await refreshWith(session_->refreshToken, AuthEvent::TokenRefreshed, limitMs);
  } catch (...) {
    refreshError_ = std::current_exception();
  }
  // Cleared before the signal: a waiter resumed by it may ask for a refresh again and must not
  // wait for one that has ended.
  refreshing_ = false;
  emit refreshFinished();
  if (refreshError_) std::rethrow_exception(refreshError_);
  co_return *result;
}

QCoro::Task<BackendSession> HttpBackendClient::setSession(const QString &refreshToken) {
  // Uses the given token, not the current one, so it does not join a running refresh. The SignedIn
  // event also tells refreshWith to keep the present session if this token is refused.
  co_return co_await refreshWith(refreshToken, AuthEvent::SignedIn, options_.requestLimitMs);
}

QCoro::Task<void> HttpBackendClient::signOut(SignOutScope scope) {
  if (!session_) co_return;
  const QString scopeText = scope == SignOutScope::Local    ? QStringLiteral("local")
                            : scope == SignOutScope::Others ? QStringLiteral("others")
                                                            : QStringLiteral("global");
  QueryString q;
  q.add(QStringLiteral("scope"), scopeText);
  std::exception_ptr failure;
  try {
    co_await call(Service::Auth, "POST", q.apply(endpoint("/auth/v1/logout")), {}, {},
                  options_.requestLimitMs);
  } catch (const BackendAuthError &) {
    // An already ended session signs out locally all the same.
  } catch (...) {
    // Kept for later, because the local session has to be dropped first for the scopes Local and
    // Global.
    failure = std::current_exception();
  }
  if (scope != SignOutScope::Others) setSessionState(std::nullopt, AuthEvent::SignedOut);
  // For Local and Global the device is signed out by now, so a lost connection is not reported.
  // For Others the request was the whole point and nothing changed here, so the caller has to
  // know.
  if (failure && scope == SignOutScope::Others) std::rethrow_exception(failure);
}

// Three outcomes: a full session signs in; a reply with just a user, while signed in, updates that
// user and keeps the tokens; any other success changes nothing. The returned session is not valid
// in the last two, so callers check isValid before they use its tokens.
QCoro::Task<BackendSession> HttpBackendClient::verify(const QJsonObject &body) {
  const Answer a = co_await call(Service::Auth, "POST", endpoint("/auth/v1/verify"), {},
                                 jsonBytes(body), options_.requestLimitMs);
  const QJsonObject o = parseObject(a.body);
  BackendSession s = BackendSession::fromJson(o);
  if (s.isValid()) {
    setSessionState(s, AuthEvent::SignedIn);
  } else if (session_ && o.contains(QLatin1String("user"))) {
    session_->user = BackendUser::fromJson(o.value(QLatin1String("user")).toObject());
    // Passing the member makes a copy, which is then stored again; this saves the changed user and
    // announces it.
    setSessionState(session_, AuthEvent::UserUpdated);
  }
  co_return s;
}

QCoro::Task<BackendSession> HttpBackendClient::verifyTokenHash(const QString &tokenHash,
                                                               OtpType type) {
  const QJsonObject body{{QStringLiteral("type"), otpTypeText(type)},
                         {QStringLiteral("token_hash"), tokenHash}};
  // Awaited here instead of returned, because verify refers to body, which lives in this frame.
  co_return co_await verify(body);
}

QCoro::Task<BackendSession> HttpBackendClient::verifyPhoneOtp(const QString &phone,
                                                              const QString &token, OtpType type) {
  const QJsonObject body{{QStringLiteral("type"), otpTypeText(type)},
                         {QStringLiteral("phone"), phone},
                         {QStringLiteral("token"), token}};
  co_return co_await verify(body);
}

QCoro::Task<BackendUser> HttpBackendClient::updateUser(std::optional<QString> password,
                                                       std::optional<QString> phone) {
  QJsonObject body;
  // Unset members are left out of the request, while an empty text that is set is sent as such.
  if (password) body.insert(QStringLiteral("password"), *password);
  if (phone) body.insert(QStringLiteral("phone"), *phone);
  const Answer a = co_await call(Service::Auth, "PUT", endpoint("/auth/v1/user"), {},
                                 jsonBytes(body), options_.requestLimitMs);
  BackendUser u = BackendUser::fromJson(parseObject(a.body));
  // Another account may have signed in during the wait, and a reply without a user has an empty
  // id; in both cases the session keeps its own user.
  if (session_ && u.id == session_->user.id) {
    session_->user = u;
    setSessionState(session_, AuthEvent::UserUpdated);
  }
  co_return u;
}

// ---------------------------------------------------------------- second factor

QCoro::Task<QList<BackendFactor>> HttpBackendClient::listFactors() {
  // The factors are part of the user object, so they are read fresh from the service and not from
  // the stored session. An account without any gives an empty list.
  const Answer a = co_await call(Service::Auth, "GET", endpoint("/auth/v1/user"), {}, {},
                                 options_.requestLimitMs);
  const QJsonObject user = parseObject(a.body);
  QList<BackendFactor> out;
  for (const QJsonValue &f : user.value(QLatin1String("factors")).toArray())
    out << BackendFactor::fromJson(f.toObject());
  co_return out;
}

QCoro::Task<BackendTotpEnrollment> HttpBackendClient::enrollTotp(const QString &issuer,
                                                                 const QString &friendlyName) {
  const QJsonObject body{{QStringLiteral("factor_type"), QStringLiteral("totp")},
                         {QStringLiteral("issuer"), issuer},
                         {QStringLiteral("friendly_name"), friendlyName}};
  const Answer a = co_await call(Service::Auth, "POST", endpoint("/auth/v1/factors"), {},
                                 jsonBytes(body), options_.requestLimitMs);
  const QJsonObject o = parseObject(a.body);
  // The id stands at the top of the reply and the other three inside totp. Missing fields come
  // back empty, so the caller checks them before showing a code.
  const QJsonObject totp = o.value(QLatin1String("totp")).toObject();
  co_return BackendTotpEnrollment{o.value(QLatin1String("id")).toString(),
                                  totp.value(QLatin1String("uri")).toString(),
                                  totp.value(QLatin1String("secret")).toString(),
                                  totp.value(QLatin1String("qr_code")).toString()};
}

QCoro::Task<QString> HttpBackendClient::challengeFactor(const QString &factorId) {
  // The braces are an empty JSON object: being a body, they also get the JSON content type in
  // send.
  const Answer a = co_await call(
      Service::Auth, "POST", endpoint("/auth/v1/factors/" + encodePath(factorId) + "/challenge"),
      {}, "{}", options_.requestLimitMs);
  co_return parseObject(a.body).value(QLatin1String("id")).toString();
}

QCoro::Task<BackendSession> HttpBackendClient::verifyFactor(const QString &factorId,
                                                            const QString &challengeId,
                                                            const QString &code) {
  const QJsonObject body{{QStringLiteral("challenge_id"), challengeId},
                         {QStringLiteral("code"), code}};
  const Answer a = co_await call(Service::Auth, "POST",
                                 endpoint("/auth/v1/factors/" + encodePath(factorId) + "/verify"),
                                 {}, jsonBytes(body), options_.requestLimitMs);
  BackendSession s = BackendSession::fromJson(parseObject(a.body));
  // Passing the second factor brings a whole session with new tokens, which replaces the present
  // one. A success without a session leaves the state alone and returns one that is not valid.
  if (s.isValid()) setSessionState(s, AuthEvent::MfaVerified);
  co_return s;
}

QCoro::Task<void> HttpBackendClient::unenrollFactor(const QString &factorId) {
  // The reply is not looked at, as a refusal has already been thrown by call. The stored session
  // and its user object stay as they were.
  co_await call(Service::Auth, "DELETE", endpoint("/auth/v1/factors/" + encodePath(factorId)), {},
                {}, options_.requestLimitMs);
}

// ---------------------------------------------------------------- tables

QCoro::Task<QJsonValue> HttpBackendClient::runQuery(const BackendQuery &query) {
  using Op = BackendQuery::Operation;
  QueryString q;
  Headers headers;
  QByteArray verb = "GET";
  QByteArray body;
  const Op op = query.operation();
  const bool reading = op == Op::Select;
  // A write asked for its rows back is treated like a read from here on: it names columns, minds
  // the shape and parses the reply.
  const bool wantRows = reading || query.returning();

  if (wantRows) q.add(QStringLiteral("select"), compactColumns(query.columns()));
  if (op == Op::Insert || op == Op::Upsert) {
    verb = "POST";
    body = jsonBytes(query.values());
    if (query.values().isArray()) {
      // Rows with differing keys need the union of their columns named.
      QStringList cols;
      // The set answers whether a name was seen and the list keeps the order of first sight:
      // [{"a":1},{"a":2,"b":3}] gives columns=a,b.
      QSet<QString> seen;
      for (const QJsonValue &r : query.values().toArray())
        for (const QString &k : r.toObject().keys())
          if (!seen.contains(k)) {
            seen.insert(k);
            cols << k;
          }
      if (!cols.isEmpty()) q.add(QStringLiteral("columns"), cols.join(QLatin1Char(',')));
    }
    if (op == Op::Upsert && !query.onConflict().isEmpty())
      q.add(QStringLiteral("on_conflict"), compactColumns(query.onConflict()));
  } else if (op == Op::Update) {
    // The body holds the new values; which rows get them is decided by the filters below.
    verb = "PATCH";
    body = jsonBytes(query.values());
  } else if (op == Op::Delete) {
    verb = "DELETE";
  }

  for (const BackendFilter &f : query.filters()) {
    QString value;
    // A list of "a" and "b c" gives in.(a,"b c"); only items that need quotes get them.
    if (f.op == BackendFilter::Op::In) {
      QStringList items;
      for (const QJsonValue &v : f.value.toArray())
        items << listItem(v);
      value = QLatin1Char('(') + items.join(QLatin1Char(',')) + QLatin1Char(')');
    } else {
      value = valueText(f.value);
    }
    // A negated Eq on id with 5 becomes id=not.eq.5. Each filter is a parameter of its own, and
    // the service joins them with "and".
    q.add(f.column, (f.negated ? QStringLiteral("not.") : QString()) + BackendFilter::opText(f.op) +
                        QLatin1Char('.') + value);
  }
  if (!query.orders().isEmpty()) {
    QStringList parts;
    for (const BackendOrder &o : query.orders()) {
      QString p = o.column + (o.ascending ? QStringLiteral(".asc") : QStringLiteral(".desc"));
      // Nothing is added when the place of nulls is unset, which leaves it to the service. Two
      // orders may read as name.desc.nullslast,id.asc.
      if (o.nullsFirst)
        p += *o.nullsFirst ? QStringLiteral(".nullsfirst") : QStringLiteral(".nullslast");
      parts << p;
    }
    q.add(QStringLiteral("order"), parts.join(QLatin1Char(',')));
  }
  // The rows 20 to 29 go out as offset=20 and limit=10; a plain limit goes out without an offset.
  if (query.rangeFrom()) q.add(QStringLiteral("offset"), QString::number(*query.rangeFrom()));
  if (query.limitCount()) q.add(QStringLiteral("limit"), QString::number(*query.limitCount()));

  QStringList prefer;
  if (!reading)
    prefer << (query.returning() ? QStringLiteral("return=representation")
                                 : QStringLiteral("return=minimal"));
  if (op == Op::Upsert)
    prefer << (query.ignoreDuplicates() ? QStringLiteral("resolution=ignore-duplicates")
                                        : QStringLiteral("resolution=merge-duplicates"));
  // The wishes share one header, such as return=minimal,resolution=merge-duplicates for an upsert
  // without select.
  if (!prefer.isEmpty()) headers.append({"Prefer", prefer.join(QLatin1Char(',')).toUtf8()});
  // For Single the service itself is asked for one object and refuses any other number of rows.
  // MaybeSingle asks for a list, since no row at all is a good answer there, and counts below.
  const bool objectShape = wantRows && query.shape() == BackendQuery::Shape::Single;
  headers.append({QByteArray("Accept"), QByteArray(objectShape ? "application/vnd.pgrst.object+json"
                                                               : "application/json")});

  const Answer a =
      co_await call(Service::Rest, verb, q.apply(endpoint("/rest/v1/" + encodePath(query.table()))),
                    headers, body, query.timeoutMs());
  // Comes before parsing, as a write that asked for no rows has nothing to read.
  if (!wantRows) co_return QJsonValue(QJsonValue::Null);
  const std::optional<QJsonValue> parsed = co_await parseJsonApart(a.body);
  if (!parsed)
    throw BackendError(QStringLiteral("The backend answered with malformed JSON"),
                       QStringLiteral("PGRST102"), {}, {}, a.status);
  // The query is read again after the waits, so the caller's object must live until the task ends.
  if (query.shape() == BackendQuery::Shape::MaybeSingle) {
    const QJsonArray rows = parsed->toArray();
    // Two rows raise the same code and status the service uses for Single, so callers handle one
    // error for both shapes. The rows have all been fetched by then, as no limit is added for this
    // shape.
    if (rows.size() > 1)
      throw BackendError(
          QStringLiteral("JSON object requested, multiple (or no) rows returned"),
          QStringLiteral("PGRST116"),
          QStringLiteral("Results contain %1 rows, application/vnd.pgrst.object+json "
                         "requires 1 row")
              .arg(rows.size()),
          {}, 406);
    co_return rows.isEmpty() ? QJsonValue(QJsonValue::Null) : rows.at(0);
  }
  co_return *parsed;
}

// ---------------------------------------------------------------- rpc, functions

QCoro::Task<QJsonValue> HttpBackendClient::rpc(const QString &name, const QJsonObject &params,
                                               int timeoutMs) {
  const Answer a =
      co_await call(Service::Rest, "POST", endpoint("/rest/v1/rpc/" + encodePath(name)), {},
                    jsonBytes(params), timeoutMs);
  // A procedure without a result gives null for its empty body; a reply that is not JSON comes
  // back as text rather than as an error.
  co_return parseJson(a.body).value_or(QString::fromUtf8(a.body));
}

QCoro::Task<QJsonValue> HttpBackendClient::invokeFunction(const QString &name,
                                                          const QJsonValue &body, int timeoutMs) {
  const QByteArray bytes = body.isUndefined() ? QByteArray("{}") : jsonBytes(body);
  const Answer a =
      co_await call(Service::Functions, "POST", endpoint("/functions/v1/" + encodePath(name)), {},
                    bytes, timeoutMs);
  co_return parseJson(a.body).value_or(QString::fromUtf8(a.body));
}

QCoro::Task<QJsonValue>
HttpBackendClient::invokeFunctionGet(const QString &name, const QUrlQuery &query, int timeoutMs) {
  QueryString q;
  // The items are taken decoded because add encodes them again; encoded ones would be escaped
  // twice, %20 turning into %2520.
  for (const auto &[k, v] : query.queryItems(QUrl::FullyDecoded))
    q.add(k, v);
  const Answer a =
      co_await call(Service::Functions, "GET",
                    q.apply(endpoint("/functions/v1/" + encodePath(name))), {}, {}, timeoutMs);
  co_return parseJson(a.body).value_or(QString::fromUtf8(a.body));
}

// ---------------------------------------------------------------- storage

QCoro::Task<QString> HttpBackendClient::upload(const QString &bucket, const QString &path,
                                               const QByteArray &bytes,
                                               const BackendUploadOptions &options, int timeoutMs) {
  Headers headers;
  // Named here because send would otherwise label the bytes as JSON.
  headers.append({"Content-Type", options.contentType.toUtf8()});
  headers.append({"Cache-Control", "max-age=" + options.cacheControl.toUtf8()});
  // Without overwriting asked for, an object already at this path makes the service refuse, which
  // arrives as BackendStorageError.
  headers.append({QByteArray("x-upsert"), QByteArray(options.upsert ? "true" : "false")});
  co_await call(Service::Storage, "POST",
                endpoint("/storage/v1/object/" + encodePath(bucket) + "/" + encodePath(path)),
                headers, bytes, timeoutMs);
  co_return path;
}

QCoro::Task<QByteArray> HttpBackendClient::download(const QString &bucket, const QString &path,
                                                    int timeoutMs) {
  const Answer a =
      co_await call(Service::Storage, "GET",
                    endpoint("/storage/v1/object/" + encodePath(bucket) + "/" + encodePath(path)),
                    {}, {}, timeoutMs);
  // The bytes are handed over as received, with no look at their type.
  co_return a.body;
}

// Puts the link together without a request, so it says nothing about whether the object exists or
// its bucket is open to the public.
QString HttpBackendClient::publicUrl(const QString &bucket, const QString &path) const {
  return options_.url + "/storage/v1/object/public/" + encodePath(bucket) + "/" + encodePath(path);
}

QCoro::Task<QString> HttpBackendClient::signedUrl(const QString &bucket, const QString &path,
                                                  int expiresInSecs, int timeoutMs) {
  const QByteArray body = jsonBytes(QJsonObject{{QStringLiteral("expiresIn"), expiresInSecs}});
  const Answer a = co_await call(
      Service::Storage, "POST",
      endpoint("/storage/v1/object/sign/" + encodePath(bucket) + "/" + encodePath(path)), {}, body,
      timeoutMs);
  // The reply holds a path below the storage root, so the base address and "/storage/v1" are put
  // in front.
  const QString signedPath = parseObject(a.body).value(QLatin1String("signedURL")).toString();
  // A missing link is turned into an error here; otherwise the caller would get the bare storage
  // address and take it for a link.
  if (signedPath.isEmpty())
    throw BackendStorageError(QStringLiteral("The backend gave no signed link"),
                              QStringLiteral("invalid_response"), {}, {}, a.status);
  co_return options_.url + "/storage/v1" + signedPath;
}

QCoro::Task<bool> HttpBackendClient::probeHealth() {
  try {
    // Uses send because call would throw for a refusal, and a refusal still proves the backend is
    // there: 401 gives true, 503 gives false. It goes without the session, so a probe never starts
    // a refresh.
    const Answer a =
        co_await send("GET", endpoint("/auth/v1/health"), {}, {}, kProbeTimeoutMs, false);
    co_return a.status < 500;
  } catch (...) {
    // No connection and a passed limit both mean "not reachable", which keeps the promise that
    // this never throws.
    co_return false;
  }
}
