#pragma once

// A BackendClient held in memory for the synchroniser's unit tests: tables of
// rows with the filters the synchroniser sends, scripted refusals, a session
// that tests set, and a log of every request.

#include "platform/backend/backend_client.h"

#include <QHash>
#include <QJsonArray>

#include <functional>

class SyncFakeBackend : public BackendClient {
public:
  struct Request {
    QString table; // "_rpc:<name>", "_upload:<bucket>/<path>" for the others
    BackendQuery::Operation op = BackendQuery::Operation::Select;
    QJsonValue values;
    BackendQuery query;
    int timeoutMs = 0;
  };

  bool healthy = true;
  // Each query, rpc and upload waits this long before it is served.
  int delayMs = 0;
  int probes = 0;
  std::optional<BackendSession> session;
  // Called by refreshSession; may throw. Default: the session gets a new expiry.
  std::function<void()> onRefresh;
  // Called before every query, rpc and upload is served; may throw to refuse it.
  std::function<void(const Request &)> before;
  std::function<QJsonValue(const QString &name, const QJsonObject &params)> rpcHandler;
  QHash<QString, QList<QJsonObject>> tables;
  QHash<QString, QByteArray> files;
  QList<Request> log;

  void signIn(const QString &userId, qint64 expiresInSecs = 3600);
  int countOf(const QString &table, BackendQuery::Operation op) const;
  int rpcCount(const QString &name) const;

  QString url() const override { return QStringLiteral("http://fake"); }
  QString anonKey() const override { return QStringLiteral("anon"); }
  QCoro::Task<BackendSession> signInWithEmail(const QString &, const QString &) override;
  QCoro::Task<BackendSession> signInWithPhone(const QString &, const QString &) override;
  QCoro::Task<BackendSession> refreshSession() override;
  QCoro::Task<BackendSession> setSession(const QString &) override;
  QCoro::Task<void> signOut(SignOutScope) override;
  std::optional<BackendSession> currentSession() const override { return session; }
  std::optional<BackendUser> currentUser() const override;
  QCoro::Task<BackendSession> verifyTokenHash(const QString &, OtpType) override;
  QCoro::Task<BackendSession> verifyPhoneOtp(const QString &, const QString &, OtpType) override;
  QCoro::Task<BackendUser> updateUser(std::optional<QString>, std::optional<QString>) override;
  QCoro::Task<QList<BackendFactor>> listFactors() override;
  QCoro::Task<BackendTotpEnrollment> enrollTotp(const QString &, const QString &) override;
  QCoro::Task<QString> challengeFactor(const QString &) override;
  QCoro::Task<BackendSession> verifyFactor(const QString &, const QString &,
                                           const QString &) override;
  QCoro::Task<void> unenrollFactor(const QString &) override;
  QCoro::Task<QJsonValue> runQuery(const BackendQuery &query) override;
  QCoro::Task<QJsonValue> rpc(const QString &name, const QJsonObject &params,
                              int timeoutMs) override;
  QCoro::Task<QJsonValue> invokeFunction(const QString &, const QJsonValue &, int) override;
  QCoro::Task<QJsonValue> invokeFunctionGet(const QString &, const QUrlQuery &, int) override;
  QCoro::Task<QString> upload(const QString &bucket, const QString &path, const QByteArray &bytes,
                              const BackendUploadOptions &options, int timeoutMs) override;
  QCoro::Task<QByteArray> download(const QString &, const QString &, int) override;
  QString publicUrl(const QString &, const QString &) const override { return {}; }
  QCoro::Task<QString> signedUrl(const QString &, const QString &, int, int) override;
  QCoro::Task<bool> probeHealth() override;

private:
  bool matches(const QJsonObject &row, const QList<BackendFilter> &filters) const;
};
