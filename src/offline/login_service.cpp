#include "offline/login_service.h"

#include "offline/local_db.h"
#include "platform/backend/backend_client.h"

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
    kind = reply.toString() == u"pin" ? QStringLiteral("pin") : QStringLiteral("password");
  } catch (...) {
  }
  co_return kind;
}

bool LoginService::hasLocalData(const QString &providerId) {
  return LocalDb::getMeta(QStringLiteral("hasData:") + providerId) == QStringLiteral("1");
}
