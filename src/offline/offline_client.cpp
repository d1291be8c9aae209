#include "offline/offline_client.h"

#include "offline/local_db.h"
#include "platform/backend/backend_error.h"

namespace {
OfflineClient::OnlineFn g_online;
OfflineClient::LocalWriteFn g_onLocalWrite;
OfflineClient::UserIdFn g_userId;
OfflineClient::RemoteRpcFn g_remoteRpc;
OfflineClient::RemoteDownloadFn g_remoteDownload;
} // namespace

OfflineClient &OfflineClient::instance() {
  static OfflineClient client;
  return client;
}

void OfflineClient::setOnline(OnlineFn fn) {
  g_online = std::move(fn);
}
void OfflineClient::setOnLocalWrite(LocalWriteFn fn) {
  g_onLocalWrite = std::move(fn);
}
void OfflineClient::setCurrentUserId(UserIdFn fn) {
  g_userId = std::move(fn);
}
void OfflineClient::setRemoteRpc(RemoteRpcFn fn) {
  g_remoteRpc = std::move(fn);
}
void OfflineClient::setRemoteDownload(RemoteDownloadFn fn) {
  g_remoteDownload = std::move(fn);
}

bool OfflineClient::online() {
  return g_online && g_online();
}
QString OfflineClient::currentUserId() {
  return g_userId ? g_userId() : QString();
}
void OfflineClient::notifyLocalWrite() {
  if (g_onLocalWrite) g_onLocalWrite();
}

void OfflineClient::resetForTests() {
  g_online = {};
  g_onLocalWrite = {};
  g_userId = {};
  g_remoteRpc = {};
  g_remoteDownload = {};
}

QCoro::Task<QJsonValue> OfflineClient::rpc(const QString &name, const QJsonObject &params) const {
  Q_UNUSED(params);
  Q_UNUSED(name);
  throw BackendError(kOfflineMessage, kOfflineCode);
  co_return QJsonValue();
}

QCoro::Task<QString> OfflineBucket::uploadBinary(const QString &path,
                                                 const QByteArray &bytes) const {
  Q_UNUSED(bytes);
  co_return path;
}

QCoro::Task<QByteArray> OfflineBucket::download(const QString &path) const {
  Q_UNUSED(path);
  co_return QByteArray();
}
