#pragma once

#include "platform/backend/backend_client.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QTimer>

#include <exception>

struct HttpBackendOptions {
  QString url;     // base address, e.g. http://127.0.0.1:54321
  QString anonKey; // the public key
  // Preference key under which the session is kept (sealed). Empty: memory only.
  QString storageKey = QStringLiteral("backend/session_v1");
  // Seconds before expiry at which the session is refreshed.
  int refreshMarginSecs = 60;
  // Limit in milliseconds of what is sent without a limit of its own: the refresh the timer
  // starts, refreshSession(), the refresh a request without a limit waits for, and the account
  // calls (sign-in, sign-out, verification, user, second factor). As long as the
  // synchroniser's limit of one request (OfflineSync::kRequestLimitMs). 0: no limit.
  int requestLimitMs = 30000;
};

// BackendClient over HTTP: the hosted service's REST, RPC, auth, storage and
// edge-function protocol.
//
// The session is kept in the preference store (QSettings) sealed with
// DataProtection; when it cannot be sealed it lives in memory only. It is
// refreshed by a timer shortly before it expires and, failing that, before
// the next request that needs it. An authentication refusal of the refresh
// drops the session (signed out); a network failure keeps it, and so does a
// refresh the service took and did not answer in time (BackendNetworkError,
// timed out): the next request or sync cycle refreshes again.
//
// Time limits: a request's limit covers the whole request, the refresh of the
// session it waits for included. The refresh it starts takes from that limit,
// and the request itself is sent with what is left (none left: timed out); so
// refresh and request together end within the one limit. A refresh already
// running (the timer's, another request's) is awaited at most that limit too,
// and runs on within its own. A refresh asked for without a limit, and every
// account call, has HttpBackendOptions::requestLimitMs.
class HttpBackendClient : public BackendClient {
  Q_OBJECT
public:
  explicit HttpBackendClient(HttpBackendOptions options, QObject *parent = nullptr);
  ~HttpBackendClient() override;

  // Creates the client for the backend address and public key, restores the
  // kept session and makes it BackendClient::instance().
  static void initialize(const QString &url, const QString &anonKey);

  QString url() const override { return options_.url; }
  QString anonKey() const override { return options_.anonKey; }

  QCoro::Task<BackendSession> signInWithEmail(const QString &email,
                                              const QString &password) override;
  QCoro::Task<BackendSession> signInWithPhone(const QString &phone,
                                              const QString &password) override;
  QCoro::Task<BackendSession> refreshSession() override;
  QCoro::Task<BackendSession> setSession(const QString &refreshToken) override;
  QCoro::Task<void> signOut(SignOutScope scope = SignOutScope::Local) override;
  std::optional<BackendSession> currentSession() const override { return session_; }
  std::optional<BackendUser> currentUser() const override;
  QCoro::Task<BackendSession> verifyTokenHash(const QString &tokenHash, OtpType type) override;
  QCoro::Task<BackendSession> verifyPhoneOtp(const QString &phone, const QString &token,
                                             OtpType type) override;
  QCoro::Task<BackendUser> updateUser(std::optional<QString> password,
                                      std::optional<QString> phone) override;

  QCoro::Task<QList<BackendFactor>> listFactors() override;
  QCoro::Task<BackendTotpEnrollment> enrollTotp(const QString &issuer,
                                                const QString &friendlyName) override;
  QCoro::Task<QString> challengeFactor(const QString &factorId) override;
  QCoro::Task<BackendSession> verifyFactor(const QString &factorId, const QString &challengeId,
                                           const QString &code) override;
  QCoro::Task<void> unenrollFactor(const QString &factorId) override;

  QCoro::Task<QJsonValue> runQuery(const BackendQuery &query) override;
  QCoro::Task<QJsonValue> rpc(const QString &name, const QJsonObject &params,
                              int timeoutMs) override;
  QCoro::Task<QJsonValue> invokeFunction(const QString &name, const QJsonValue &body,
                                         int timeoutMs) override;
  QCoro::Task<QJsonValue> invokeFunctionGet(const QString &name, const QUrlQuery &query,
                                            int timeoutMs) override;

  QCoro::Task<QString> upload(const QString &bucket, const QString &path, const QByteArray &bytes,
                              const BackendUploadOptions &options, int timeoutMs) override;
  QCoro::Task<QByteArray> download(const QString &bucket, const QString &path,
                                   int timeoutMs) override;
  QString publicUrl(const QString &bucket, const QString &path) const override;
  QCoro::Task<QString> signedUrl(const QString &bucket, const QString &path, int expiresInSecs,
                                 int timeoutMs) override;

  QCoro::Task<bool> probeHealth() override;

  // The answer of one HTTP exchange (internal, public for the helpers).
  struct Answer {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
  };

signals:
  void refreshFinished();

private:
  enum class Service { Auth, Rest, Functions, Storage, Plain };

  // withSession: send the session's token (refreshed first when due), else
  // the public key. strictSession: a session the service no longer refreshes
  // fails the request as the service would fail its token ("PGRST301");
  // otherwise the request goes out with the public key.
  QCoro::Task<Answer> send(QByteArray verb, QUrl url, QList<QPair<QByteArray, QByteArray>> headers,
                           QByteArray body, int timeoutMs, bool withSession = true,
                           bool strictSession = false);
  // Sends and raises the service's refusal for any status >= 300.
  QCoro::Task<Answer> call(Service service, QByteArray verb, QUrl url,
                           QList<QPair<QByteArray, QByteArray>> headers, QByteArray body,
                           int timeoutMs, bool withSession = true);
  // Refreshes a session due for it, or waits for the refresh that runs, until the deadline
  // (a deadline that never passes: within the client's own limit).
  QCoro::Task<void> ensureFresh(bool strict, QDeadlineTimer deadline);
  // refreshSession within limitMs (0: no limit): the refresh started here has that limit,
  // and a refresh already running is awaited at most that long.
  QCoro::Task<BackendSession> refreshWithin(int limitMs);
  QCoro::Task<BackendSession> signInWithPassword(QString loginKey, QString login, QString password);
  QCoro::Task<BackendSession> tokenGrant(const QString &grant, const QJsonObject &body,
                                         int timeoutMs);
  QCoro::Task<BackendSession> refreshWith(QString refreshToken, AuthEvent event, int timeoutMs);
  QCoro::Task<BackendSession> verify(const QJsonObject &body);
  void refreshSoon();

  QUrl endpoint(const QString &path) const;
  void setSessionState(std::optional<BackendSession> session, AuthEvent event);
  void persist() const;
  void restore();
  void scheduleRefresh();

  HttpBackendOptions options_;
  QNetworkAccessManager nam_;
  std::optional<BackendSession> session_;
  QTimer refreshTimer_;
  bool refreshing_ = false;
  std::exception_ptr refreshError_;
};
