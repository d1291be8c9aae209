/*
 * Puts the entry screens' questions to the backend and turns the failures it catches into plain
 * results: false, nothing, or an Arabic sentence to show. Calls go straight to the shared
 * BackendClient, except that saving a user name goes through OfflineClient and the local-data
 * check only reads LocalDb. No state is kept here; a saved name is handed to DesktopAuth.
 */
#include "offline/login_service.h"

#include "offline/desktop_auth.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "platform/backend/backend_client.h"

namespace {
constexpr int kResetTimeoutMs = 20000;
const QString kRequestFailed = QStringLiteral("تعذّر تنفيذ الطلب.");
} // namespace

QCoro::Task<bool> LoginService::backendReachable() {
  BackendClient *client = BackendClient::instance();
  if (!client) co_return false;
  co_return co_await client->probeHealth();
}

QCoro::Task<std::optional<QString>> LoginService::loginKind(QString username) {
  BackendClient *client = BackendClient::instance();
  if (!client) co_return std::nullopt;
  std::optional<QString> kind;
  try {
    QJsonObject params;
    params.insert(QStringLiteral("p_username"), username);
    const QJsonValue reply = co_await client->rpc(QStringLiteral("vel_login_kind"), params, 6000);
    // A reply that is not text reads as an empty string and so gives "password"; only an exception
    // leaves the kind unset.
    kind = reply.toString() == u"pin" ? QStringLiteral("pin") : QStringLiteral("password");
  } catch (...) {
  }
  co_return kind;
}

bool LoginService::hasLocalData(const QString &providerId) {
  // A missing key compares unequal to "1", so a hotel never pulled here gives false.
  return LocalDb::getMeta(QStringLiteral("hasData:") + providerId) == QStringLiteral("1");
}

QCoro::Task<std::optional<QString>> LoginService::resetPassword(QJsonObject body) {
  BackendClient *client = BackendClient::instance();
  QJsonValue reply;
  std::optional<QString> failure;
  try {
    if (!client) throw BackendNetworkError(QStringLiteral("no backend client"));
    reply = co_await client->invokeFunction(QStringLiteral("vel-password-reset"), body,
                                            kResetTimeoutMs);
  } catch (const BackendFunctionError &e) {
    // A body that is not an object yields no "error" text, and the general sentence is used.
    const QJsonValue err = e.body.toObject().value(QStringLiteral("error"));
    failure = err.isString() ? err.toString() : kRequestFailed;
  } catch (const std::exception &) {
    failure = QStringLiteral("تعذّر الاتصال بالخادم. هذه الخدمة تحتاج إنترنت.");
  }
  if (failure) co_return failure;
  const QJsonObject obj = reply.toObject();
  // Strict comparison: the text "true" or the number 1 does not count as success.
  if (obj.value(QStringLiteral("ok")) == QJsonValue(true)) co_return std::nullopt;
  const QJsonValue err = obj.value(QStringLiteral("error"));
  co_return err.isString() ? err.toString() : kRequestFailed;
}

// Taken by value, so the coroutine frame still holds the uid and the name after the await.
QCoro::Task<QString> LoginService::saveUsername(LocalUser user, QString name) {
  const QString notSaved = QStringLiteral("تعذّر الحفظ، تحقق من الاتصال.");
  QString failure;
  try {
    QJsonObject params;
    params.insert(QStringLiteral("p_pid"), user.providerId);
    params.insert(QStringLiteral("p_username"), name);
    // The direct road skips the last probe's verdict, but as a change the call can still be
    // refused with NEEDS_LINK, whose message is then shown.
    co_await OfflineClient::instance().call(QStringLiteral("vel_username_set"), params,
                                            RpcOptions::changes().direct());
  } catch (const BackendNetworkError &) {
    failure = notSaved;
  } catch (const BackendError &e) {
    // A refusal without words is still a refusal: the name is not kept.
    failure = e.message.isEmpty() ? notSaved : e.message;
  } catch (const std::exception &) {
    failure = notSaved;
  }
  // Empty means saved, which is why a refusal without words was given a text above.
  if (failure.isEmpty()) {
    DesktopAuth::setUsernameLocal(user.uid, name);
    DesktopAuth::setNeedsUsername(false);
  }
  co_return failure;
}

QCoro::Task<bool> LoginService::linkBackend(QString login, QString password) {
  BackendClient *client = BackendClient::instance();
  if (!client) co_return false;
  try {
    if (login.startsWith(u'+'))
      co_await client->signInWithPhone(login, password);
    else
      co_await client->signInWithEmail(login, password);
  } catch (...) {
    // A wrong password and a lost connection look the same to the caller.
    co_return false;
  }
  co_return true;
}
