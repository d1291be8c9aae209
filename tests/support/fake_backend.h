#pragma once

#include "platform/backend/backend_client.h"

#include <functional>

namespace test {

// A backend whose remote procedures and edge functions answer from handlers;
// every other call is refused as unreachable. Install with
// BackendClient::setInstance(new FakeBackend).
class FakeBackend : public BackendClient {
public:
  using Handler = std::function<QJsonValue(const QString &name, const QJsonValue &params)>;
  Handler rpcHandler;
  Handler functionHandler;
  QStringList calls; // names of the procedures and functions called, in order

  QString url() const override { return QStringLiteral("http://fake.invalid"); }
  QString anonKey() const override { return QStringLiteral("fake"); }

  QCoro::Task<BackendSession> signInWithEmail(const QString &, const QString &) override {
    co_return unreachable<BackendSession>();
  }
  QCoro::Task<BackendSession> signInWithPhone(const QString &, const QString &) override {
    co_return unreachable<BackendSession>();
  }
  QCoro::Task<BackendSession> refreshSession() override { co_return unreachable<BackendSession>(); }
  QCoro::Task<BackendSession> setSession(const QString &) override {
    co_return unreachable<BackendSession>();
  }
  QCoro::Task<void> signOut(SignOutScope) override { co_return; }
  std::optional<BackendSession> currentSession() const override { return session; }
  std::optional<BackendUser> currentUser() const override {
    return session ? std::optional<BackendUser>(session->user) : std::nullopt;
  }
  QCoro::Task<BackendSession> verifyTokenHash(const QString &, OtpType) override {
    co_return unreachable<BackendSession>();
  }
  QCoro::Task<BackendSession> verifyPhoneOtp(const QString &, const QString &, OtpType) override {
    co_return unreachable<BackendSession>();
  }
  QCoro::Task<BackendUser> updateUser(std::optional<QString>, std::optional<QString>) override {
    co_return unreachable<BackendUser>();
  }
  QCoro::Task<QList<BackendFactor>> listFactors() override {
    co_return unreachable<QList<BackendFactor>>();
  }
  QCoro::Task<BackendTotpEnrollment> enrollTotp(const QString &, const QString &) override {
    co_return unreachable<BackendTotpEnrollment>();
  }
  QCoro::Task<QString> challengeFactor(const QString &) override {
    co_return unreachable<QString>();
  }
  QCoro::Task<BackendSession> verifyFactor(const QString &, const QString &,
                                           const QString &) override {
    co_return unreachable<BackendSession>();
  }
  QCoro::Task<void> unenrollFactor(const QString &) override { co_return; }
  QCoro::Task<QJsonValue> runQuery(const BackendQuery &) override {
    co_return unreachable<QJsonValue>();
  }

  QCoro::Task<QJsonValue> rpc(const QString &name, const QJsonObject &params, int) override {
    calls << name;
    if (!rpcHandler) throw BackendNetworkError(QStringLiteral("unreachable"));
    co_return rpcHandler(name, params);
  }
  QCoro::Task<QJsonValue> invokeFunction(const QString &name, const QJsonValue &body,
                                         int) override {
    calls << name;
    if (!functionHandler) throw BackendNetworkError(QStringLiteral("unreachable"));
    co_return functionHandler(name, body);
  }
  QCoro::Task<QJsonValue> invokeFunctionGet(const QString &name, const QUrlQuery &, int) override {
    calls << name;
    co_return unreachable<QJsonValue>();
  }
  QCoro::Task<QString> upload(const QString &, const QString &, const QByteArray &,
                              const BackendUploadOptions &, int) override {
    co_return unreachable<QString>();
  }
  QCoro::Task<QByteArray> download(const QString &, const QString &, int) override {
    co_return unreachable<QByteArray>();
  }
  QString publicUrl(const QString &, const QString &) const override { return {}; }
  QCoro::Task<QString> signedUrl(const QString &, const QString &, int, int) override {
    co_return unreachable<QString>();
  }
  QCoro::Task<bool> probeHealth() override { co_return online; }

  bool online = false;
  std::optional<BackendSession> session;

private:
  template <typename T> static T unreachable() {
    throw BackendNetworkError(QStringLiteral("unreachable"));
  }
};

} // namespace test
