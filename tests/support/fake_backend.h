#pragma once

// The one BackendClient of the unit tests, held in memory: tables of rows read
// and written with the filters the service knows, scripted procedures, edge
// functions and account calls, accounts with rotating refresh tokens, uploads
// kept as bytes, and a log of every request. `offline` makes every call fail as
// a network failure; `before` may refuse any single request.

#include "platform/backend/backend_client.h"

#include <QHash>
#include <QJsonArray>

#include <functional>

namespace test {

class FakeBackend : public BackendClient {
public:
  using Handler = std::function<QJsonValue(const QJsonValue &body)>;

  struct Request {
    // The table, or "_rpc:<name>", "_fn:<name>", "_auth:<name>",
    // "_upload:<bucket>/<path>" for the other requests.
    QString table;
    BackendQuery::Operation op = BackendQuery::Operation::Select;
    QJsonValue values; // written rows, procedure parameters, function body, call arguments
    BackendQuery query;
    int timeoutMs = 0;
  };

  // Every call fails as a network failure and the health probe says no.
  bool offline = false;
  // What the health probe says while not offline.
  bool healthy = true;
  // Each query, procedure and probe waits this long before it is served.
  int delayMs = 0;
  int probes = 0;
  std::optional<BackendSession> session;
  // Called by refreshSession; may throw.
  std::function<void()> onRefresh;
  // Called before every request is served; may throw to refuse it.
  std::function<void(const Request &)> before;

  QHash<QString, QList<QJsonObject>> tables;
  QHash<QString, QByteArray> files; // "<bucket>/<path>" -> bytes
  QHash<QString, Handler> functions;
  QHash<QString, Handler> procedures;
  // Answers the procedures that `procedures` does not name. Unset: they are
  // not found (404), as an unknown procedure is.
  std::function<QJsonValue(const QString &name, const QJsonObject &params)> rpcHandler;
  // Account calls beyond sessions ("signInWithEmail", "signInWithPhone",
  // "verifyPhoneOtp", "updateUser", "listFactors", "enrollTotp",
  // "challengeFactor", "verifyFactor", "unenrollFactor", "signOut"), with their
  // arguments in order. Unset: the call is not part of the fake.
  std::function<QJsonValue(const QString &name, const QJsonArray &args)> account;

  QList<Request> log;

  // Procedure, function and account calls in order: name and body.
  QList<std::pair<QString, QJsonValue>> calls() const;
  QStringList callNames() const;
  int countOf(const QString &table, BackendQuery::Operation op) const;
  int rpcCount(const QString &name) const;

  // A refresh token that opens a session of the user.
  QString issueToken(const QString &uid, const QString &email = {}, const QString &phone = {});
  QString issueMagicLink(const QString &uid);
  // Signs in through a refresh token, announced, as a session restored at
  // start-up would be.
  void signInAs(const QString &uid);
  // A session that is simply there, unannounced; refreshing it only moves its
  // expiry.
  void holdSession(const QString &uid, qint64 expiresInSecs = 3600);
  void expireSession();
  // Every refresh token of the user stops working (signed out elsewhere).
  void revokeTokensOf(const QString &uid);

  QString url() const override { return QStringLiteral("http://fake"); }
  QString anonKey() const override { return QStringLiteral("anon"); }

  QCoro::Task<BackendSession> signInWithEmail(const QString &email,
                                              const QString &password) override;
  QCoro::Task<BackendSession> signInWithPhone(const QString &phone,
                                              const QString &password) override;
  QCoro::Task<BackendSession> refreshSession() override;
  QCoro::Task<BackendSession> setSession(const QString &refreshToken) override;
  QCoro::Task<void> signOut(SignOutScope scope) override;
  std::optional<BackendSession> currentSession() const override;
  std::optional<BackendUser> currentUser() const override;
  QCoro::Task<BackendSession> verifyTokenHash(const QString &tokenHash, OtpType) override;
  QCoro::Task<BackendSession> verifyPhoneOtp(const QString &phone, const QString &code,
                                             OtpType) override;
  QCoro::Task<BackendUser> updateUser(std::optional<QString> password,
                                      std::optional<QString> phone) override;
  QCoro::Task<QList<BackendFactor>> listFactors() override;
  QCoro::Task<BackendTotpEnrollment> enrollTotp(const QString &issuer,
                                                const QString &name) override;
  QCoro::Task<QString> challengeFactor(const QString &factorId) override;
  QCoro::Task<BackendSession> verifyFactor(const QString &factorId, const QString &challengeId,
                                           const QString &code) override;
  QCoro::Task<void> unenrollFactor(const QString &factorId) override;

  QCoro::Task<QJsonValue> runQuery(const BackendQuery &query) override;
  QCoro::Task<QJsonValue> rpc(const QString &name, const QJsonObject &params,
                              int timeoutMs) override;
  QCoro::Task<QJsonValue> invokeFunction(const QString &name, const QJsonValue &body,
                                         int timeoutMs) override;
  QCoro::Task<QJsonValue> invokeFunctionGet(const QString &, const QUrlQuery &, int) override;
  QCoro::Task<QString> upload(const QString &bucket, const QString &path, const QByteArray &bytes,
                              const BackendUploadOptions &options, int timeoutMs) override;
  QCoro::Task<QByteArray> download(const QString &, const QString &, int) override;
  QString publicUrl(const QString &, const QString &) const override { return {}; }
  QCoro::Task<QString> signedUrl(const QString &, const QString &, int, int) override;
  QCoro::Task<bool> probeHealth() override;

private:
  void reachable() const;
  // Logs the request, unless offline makes it fail first.
  Request enter(const Request &request);
  QJsonValue accountCall(const QString &name, const QJsonArray &args);
  QJsonValue select(const BackendQuery &q) const;
  // The rows an update changed, as they are once changed; none for the other writes.
  QJsonArray write(const BackendQuery &q);
  // The old token is used up and a new one given, as the hosted service does.
  BackendSession open(const QString &token);

  QHash<QString, QString> tokens_; // refresh token -> user id
  QHash<QString, QString> links_;  // magic-link hash -> user id
  QHash<QString, BackendUser> users_;
  int serial_ = 0;
};

} // namespace test
