/*
 * Answers backend calls from memory, with tables, tokens and handlers that a test fills
 * beforehand. Sessions are made in open(), which trades a refresh token for a new one; procedures
 * and functions go through call(), account calls through accountCall(), and both note the call
 * before running its handler. These paths and the table reads first pass reachable(), which throws
 * while `offline` is set. The coroutines wait for nothing, so a result or error is ready as soon
 * as the call returns.
 */
#pragma once

#include "platform/backend/backend_client.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>

#include <functional>

// An in-memory backend for unit tests: accounts with rotating refresh tokens,
// tables read by equality filters, and scripted procedures and edge functions.
// While `offline` is set every call fails as a network failure.
class FakeBackend : public BackendClient {
public:
  using Handler = std::function<QJsonValue(const QJsonValue &body)>;

  // Looked at on each call, so a test can flip it midway. probeHealth() answers false instead of
  // throwing, and the current session stays readable.
  bool offline = false;
  // Table name to rows. A name that was never filled reads as an empty table, not as an error.
  QHash<QString, QList<QJsonObject>> tables;
  // A handler gets the body and returns the answer; it may throw to play a failing function. A
  // name without a handler ends in a 404.
  QHash<QString, Handler> functions;
  QHash<QString, Handler> procedures;
  // Account calls beyond sessions ("signInWithEmail", "signInWithPhone",
  // "verifyPhoneOtp", "updateUser", "listFactors", "enrollTotp",
  // "challengeFactor", "verifyFactor", "unenrollFactor", "signOut"), with their
  // arguments in order. Unset: the call is not part of the fake.
  std::function<QJsonValue(const QString &name, const QJsonArray &args)> account;
  // Every call of a function or procedure, in order: name and body.
  QList<std::pair<QString, QJsonValue>> calls;

  // A refresh token that opens a session of the user.
  QString issueToken(const QString &uid, const QString &email = {}, const QString &phone = {}) {
    // Replaces the stored user as a whole, so an email or phone left out here is blank afterwards.
    // open() passes both on for that reason.
    users_[uid] = BackendUser{uid, email, phone, {}};
    // The counter keeps tokens of one user apart: "rt-u1-1", then "rt-u1-2". Link hashes draw on
    // the same counter, so a link issued next would be "mh-u1-3".
    const QString token = QStringLiteral("rt-%1-%2").arg(uid).arg(++serial_);
    tokens_[token] = uid;
    return token;
  }
  // Gives a hash that verifyTokenHash() accepts once. It stores no user details; those come from
  // issueToken().
  QString issueMagicLink(const QString &uid) {
    const QString hash = QStringLiteral("mh-%1-%2").arg(uid).arg(++serial_);
    links_[hash] = uid;
    return hash;
  }
  // Signs in directly, as a session restored at start-up would be.
  void signInAs(const QString &uid) {
    // A token already waiting for the user is used first, which keeps the email and phone given
    // with it. A fresh one is issued only when none is left.
    open(tokens_.key(uid).isEmpty() ? issueToken(uid) : tokens_.key(uid));
  }
  // Zero is the start of the epoch, so the session counts as long expired. Its refresh token is
  // untouched and can still be traded for a new session.
  void expireSession() { session_.expiresAt = 0; }
  // Every refresh token of the user stops working (signed out elsewhere).
  void revokeTokensOf(const QString &uid) {
    // erase() returns the entry after the removed one, so the loop steps on by itself only where
    // it keeps an entry. The open session is not closed; setSession() refuses the removed tokens
    // from now on.
    for (auto it = tokens_.begin(); it != tokens_.end();)
      it = it.value() == uid ? tokens_.erase(it) : std::next(it);
  }
  // Names in call order with repeats, account calls included.
  QStringList callNames() const {
    QStringList n;
    for (const auto &c : calls)
      n << c.first;
    return n;
  }

  QString url() const override { return QStringLiteral("http://fake"); }
  QString anonKey() const override { return QStringLiteral("anon"); }

  QCoro::Task<BackendSession> setSession(const QString &refreshToken) override {
    reachable();
    // Must come before open(), which takes the token out without asking whether it was known.
    if (!tokens_.contains(refreshToken))
      throw BackendAuthError(QStringLiteral("Invalid Refresh Token"),
                             QStringLiteral("refresh_token_not_found"), {}, {}, 400);
    co_return open(refreshToken);
  }
  QCoro::Task<BackendSession> refreshSession() override {
    reachable();
    co_return open(session_.refreshToken);
  }
  QCoro::Task<void> signOut(SignOutScope scope) override {
    // A scripted sign-out may throw, and then the session below stays as it was. The scope is
    // passed on as its number.
    if (account) accountCall("signOut", {int(scope)});
    if (scope == SignOutScope::Others) co_return; // this device stays signed in
    // Cleared before the signal goes out, so a listener that asks for the current session no
    // longer finds the old one.
    session_ = {};
    emit sessionChanged(AuthEvent::SignedOut, session_);
    co_return;
  }
  std::optional<BackendSession> currentSession() const override {
    if (!session_.isValid()) return std::nullopt;
    return session_;
  }
  std::optional<BackendUser> currentUser() const override {
    if (!session_.isValid()) return std::nullopt;
    return session_.user;
  }
  QCoro::Task<BackendSession> verifyTokenHash(const QString &tokenHash, OtpType) override {
    reachable();
    // take() removes the hash, so a link works once. A second use and an unknown hash both give an
    // empty uid and end in the same error.
    const QString uid = links_.take(tokenHash);
    if (uid.isEmpty())
      throw BackendAuthError(QStringLiteral("Token has expired or is invalid"),
                             QStringLiteral("otp_expired"), {}, {}, 403);
    co_return open(issueToken(uid, users_.value(uid).email));
  }

  QCoro::Task<QJsonValue> runQuery(const BackendQuery &query) override {
    reachable();
    QJsonArray rows;
    // A row must meet all filters, and without filters every row passes. JSON equality minds the
    // type: the text "5" does not match the number 5. Rows come back whole, in the order the test
    // stored them.
    for (const QJsonObject &row : tables.value(query.table())) {
      bool match = true;
      for (const BackendFilter &f : query.filters())
        match = match && row.value(f.column) == f.value;
      if (match) rows.append(row);
    }
    // This shape gets an array even when nothing matched. The others expect at most one row: none
    // gives null, two or more give the error.
    if (query.shape() == BackendQuery::Shape::Many) co_return rows;
    if (rows.size() > 1)
      throw BackendError(QStringLiteral("more than one row"), QStringLiteral("PGRST116"));
    co_return rows.isEmpty() ? QJsonValue() : rows.first();
  }
  QCoro::Task<QJsonValue> rpc(const QString &name, const QJsonObject &params, int) override {
    co_return call(procedures, name, params);
  }
  QCoro::Task<QJsonValue> invokeFunction(const QString &name, const QJsonValue &body,
                                         int) override {
    co_return call(functions, name, body);
  }

  // --- account calls, answered by `account`
  QCoro::Task<BackendSession> signInWithEmail(const QString &e, const QString &p) override {
    co_return BackendSession::fromJson(accountCall("signInWithEmail", {e, p}).toObject());
  }
  QCoro::Task<BackendSession> signInWithPhone(const QString &ph, const QString &p) override {
    co_return BackendSession::fromJson(accountCall("signInWithPhone", {ph, p}).toObject());
  }
  QCoro::Task<BackendSession> verifyPhoneOtp(const QString &ph, const QString &code,
                                             OtpType) override {
    co_return BackendSession::fromJson(accountCall("verifyPhoneOtp", {ph, code}).toObject());
  }
  QCoro::Task<BackendUser> updateUser(std::optional<QString> pw,
                                      std::optional<QString> ph) override {
    // A value not given becomes null, so the arguments keep their places: a change of phone alone
    // arrives as null, then the phone.
    co_return BackendUser::fromJson(accountCall("updateUser", {pw ? QJsonValue(*pw) : QJsonValue(),
                                                               ph ? QJsonValue(*ph) : QJsonValue()})
                                        .toObject());
  }
  QCoro::Task<QList<BackendFactor>> listFactors() override {
    QList<BackendFactor> out;
    // An answer that is not an array reads as a list without factors.
    for (const QJsonValue &f : accountCall("listFactors", {}).toArray())
      out << BackendFactor::fromJson(f.toObject());
    co_return out;
  }
  QCoro::Task<BackendTotpEnrollment> enrollTotp(const QString &issuer,
                                                const QString &name) override {
    const QJsonObject o = accountCall("enrollTotp", {issuer, name}).toObject();
    co_return BackendTotpEnrollment{
        o.value("id").toString(), o.value("uri").toString(), o.value("secret").toString(), {}};
  }
  QCoro::Task<QString> challengeFactor(const QString &id) override {
    co_return accountCall("challengeFactor", {id}).toString();
  }
  QCoro::Task<BackendSession> verifyFactor(const QString &id, const QString &ch,
                                           const QString &code) override {
    co_return BackendSession::fromJson(accountCall("verifyFactor", {id, ch, code}).toObject());
  }
  QCoro::Task<void> unenrollFactor(const QString &id) override {
    accountCall("unenrollFactor", {id});
    co_return;
  }

  // --- not used by these tests
  QCoro::Task<QJsonValue> invokeFunctionGet(const QString &, const QUrlQuery &, int) override {
    // With no co_return in the body this is a plain function, so the error leaves the call itself
    // and not the awaited task. The same goes for the other bodies that only throw.
    throw unused();
  }
  QCoro::Task<QString> upload(const QString &, const QString &, const QByteArray &,
                              const BackendUploadOptions &, int) override {
    throw unused();
  }
  QCoro::Task<QByteArray> download(const QString &, const QString &, int) override {
    throw unused();
  }
  QString publicUrl(const QString &, const QString &) const override { return {}; }
  QCoro::Task<QString> signedUrl(const QString &, const QString &, int, int) override {
    throw unused();
  }
  QCoro::Task<bool> probeHealth() override { co_return !offline; }

private:
  // Returns the error for the caller to throw; a body that ends in a throw needs no return value.
  static BackendError unused() {
    return BackendError(QStringLiteral("not part of the fake"), QStringLiteral("FAKE"));
  }
  QJsonValue accountCall(const QString &name, const QJsonArray &args) {
    // Comes before the note in `calls`, so a call made while offline leaves no trace there. A call
    // without a script is noted and then fails.
    reachable();
    calls.append({name, args});
    if (!account) throw unused();
    return account(name, args);
  }
  void reachable() const {
    if (offline) throw BackendNetworkError(QStringLiteral("connection refused"));
  }
  QJsonValue call(const QHash<QString, Handler> &handlers, const QString &name,
                  const QJsonValue &body) {
    reachable();
    // Noted before the lookup, so a name that ends in the 404 still shows up in `calls`.
    calls.append({name, body});
    const auto it = handlers.constFind(name);
    if (it == handlers.constEnd())
      throw BackendFunctionError(QStringLiteral("not found"), 404, QJsonValue());
    return (*it)(body);
  }
  // The old token is used up and a new one given, as the hosted service does.
  BackendSession open(const QString &token) {
    const QString uid = tokens_.take(token);
    // Email and phone are read back from the stored user because issueToken() overwrites that
    // entry.
    const QString next = issueToken(uid, users_.value(uid).email, users_.value(uid).phone);
    // The access token is built from the new refresh token: "rt-u1-2" gives "at-rt-u1-2". The
    // session lasts 3600 seconds from now.
    session_ = BackendSession{QStringLiteral("at-") + next, next,
                              QDateTime::currentSecsSinceEpoch() + 3600, users_.value(uid)};
    // Sent after session_ is set, so listeners read the new session. A refresh is announced as
    // SignedIn too, since it also ends here.
    emit sessionChanged(AuthEvent::SignedIn, session_);
    return session_;
  }

  // Refresh token to user id. An entry leaves when open() spends it or revokeTokensOf() drops it.
  QHash<QString, QString> tokens_;
  QHash<QString, QString> links_;
  QHash<QString, BackendUser> users_;
  BackendSession session_;
  int serial_ = 0;
};
