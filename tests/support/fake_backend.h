#pragma once

#include "platform/backend/backend_client.h"

#include <QJsonArray>

#include <functional>

namespace test {

// A backend that answers from handlers: remote procedures, edge functions and
// authentication calls by name. A call without a handler is refused as
// unreachable. Install with BackendClient::setInstance(new FakeBackend).
class FakeBackend : public BackendClient {
public:
  using Handler = std::function<QJsonValue(const QString &name, const QJsonValue &params)>;
  using AuthHandler = std::function<QJsonValue(const QString &name, const QJsonArray &args)>;
  Handler rpcHandler;
  Handler functionHandler;
  // "signInWithEmail", "signInWithPhone", "signOut", "verifyPhoneOtp", "updateUser",
  // "listFactors", "enrollTotp", "challengeFactor", "verifyFactor", "unenrollFactor".
  AuthHandler authHandler;
  QStringList calls; // every call by name, in order
  bool online = false;
  std::optional<BackendSession> session;

  QString url() const override { return QStringLiteral("http://fake.invalid"); }
  QString anonKey() const override { return QStringLiteral("fake"); }

  QCoro::Task<BackendSession> signInWithEmail(const QString &e, const QString &p) override {
    co_return BackendSession::fromJson(auth("signInWithEmail", {e, p}).toObject());
  }
  QCoro::Task<BackendSession> signInWithPhone(const QString &ph, const QString &p) override {
    co_return BackendSession::fromJson(auth("signInWithPhone", {ph, p}).toObject());
  }
  QCoro::Task<BackendSession> refreshSession() override { co_return unreachable<BackendSession>(); }
  QCoro::Task<BackendSession> setSession(const QString &) override {
    co_return unreachable<BackendSession>();
  }
  QCoro::Task<void> signOut(SignOutScope scope) override {
    auth("signOut", {int(scope)});
    co_return;
  }
  std::optional<BackendSession> currentSession() const override { return session; }
  std::optional<BackendUser> currentUser() const override {
    return session ? std::optional<BackendUser>(session->user) : std::nullopt;
  }
  QCoro::Task<BackendSession> verifyTokenHash(const QString &, OtpType) override {
    co_return unreachable<BackendSession>();
  }
  QCoro::Task<BackendSession> verifyPhoneOtp(const QString &ph, const QString &code,
                                             OtpType) override {
    co_return BackendSession::fromJson(auth("verifyPhoneOtp", {ph, code}).toObject());
  }
  QCoro::Task<BackendUser> updateUser(std::optional<QString> pw,
                                      std::optional<QString> ph) override {
    co_return BackendUser::fromJson(auth("updateUser", {pw ? QJsonValue(*pw) : QJsonValue(),
                                                        ph ? QJsonValue(*ph) : QJsonValue()})
                                        .toObject());
  }
  QCoro::Task<QList<BackendFactor>> listFactors() override {
    QList<BackendFactor> out;
    for (const QJsonValue &f : auth("listFactors", {}).toArray())
      out << BackendFactor::fromJson(f.toObject());
    co_return out;
  }
  QCoro::Task<BackendTotpEnrollment> enrollTotp(const QString &issuer,
                                                const QString &name) override {
    const QJsonObject o = auth("enrollTotp", {issuer, name}).toObject();
    co_return BackendTotpEnrollment{
        o.value("id").toString(), o.value("uri").toString(), o.value("secret").toString(), {}};
  }
  QCoro::Task<QString> challengeFactor(const QString &id) override {
    co_return auth("challengeFactor", {id}).toString();
  }
  QCoro::Task<BackendSession> verifyFactor(const QString &id, const QString &ch,
                                           const QString &code) override {
    co_return BackendSession::fromJson(auth("verifyFactor", {id, ch, code}).toObject());
  }
  QCoro::Task<void> unenrollFactor(const QString &id) override {
    auth("unenrollFactor", {id});
    co_return;
  }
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

private:
  QJsonValue auth(const QString &name, const QJsonArray &args) {
    calls << name;
    if (!authHandler) throw BackendNetworkError(QStringLiteral("unreachable"));
    return authHandler(name, args);
  }
  template <typename T> static T unreachable() {
    throw BackendNetworkError(QStringLiteral("unreachable"));
  }
};

} // namespace test
