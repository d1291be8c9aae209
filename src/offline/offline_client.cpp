#include "offline/offline_client.h"

#include "offline/local_db.h"
#include "offline/outbox.h"
#include "offline/value_rules.h"
#include "platform/backend/backend_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {
OfflineClient::OnlineFn g_online;
std::function<bool()> g_needsLink;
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
void OfflineClient::setNeedsLink(std::function<bool()> fn) {
  g_needsLink = std::move(fn);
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
  g_needsLink = {};
  g_onLocalWrite = {};
  g_userId = {};
  g_remoteRpc = {};
  g_remoteDownload = {};
}

namespace {
// Answers of the access questions from the cache the last access refresh wrote.
std::optional<QJsonValue> accessAnswer(const QString &name, const QJsonObject &params) {
  const QString uid = OfflineClient::currentUserId();
  if (name == QLatin1String("hotel_role")) {
    const auto role = LocalDb::getMeta(uid + QStringLiteral(":role"));
    return role && !role->isEmpty() ? QJsonValue(*role) : QJsonValue();
  }
  if (name == QLatin1String("hotel_can")) {
    const QString perm = ValueRules::textForm(params.value(QStringLiteral("perm")));
    return QJsonValue(LocalDb::getMeta(uid + QStringLiteral(":perm:") + perm) ==
                      QStringLiteral("1"));
  }
  if (name == QLatin1String("owns_provider"))
    return QJsonValue(LocalDb::getMeta(uid + QStringLiteral(":owner")) == QStringLiteral("1"));
  return std::nullopt;
}

// Writes the whole file and makes sure it reached the disk before returning.
void writeFileDurably(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw std::runtime_error(QStringLiteral("تعذّر حفظ الملف %1: %2")
                                 .arg(QDir::toNativeSeparators(path), file.errorString())
                                 .toStdString());
}
} // namespace

QCoro::Task<QJsonValue> OfflineClient::rpc(const QString &name, const QJsonObject &params) const {
  if (const auto answer = accessAnswer(name, params)) co_return *answer;
  if (!online() || !g_remoteRpc) throw BackendError(kOfflineMessage, kOfflineCode);
  if (g_needsLink && g_needsLink()) throw BackendError(kNeedsLinkMessage, kNeedsLinkCode);
  const RemoteRpcFn remote = g_remoteRpc;
  co_return co_await remote(name, params);
}

QCoro::Task<QJsonValue> OfflineClient::rpcWithin(const QString &name, const QJsonObject &params,
                                                 std::chrono::milliseconds limit) const {
  // The call and the clock race on one timer: the call, when it ends first,
  // fires the timer at once. The state outlives a call that ends late.
  struct Race {
    QTimer timer;
    std::optional<QJsonValue> value;
    std::exception_ptr error;
  };
  auto race = std::make_shared<Race>();
  race->timer.setSingleShot(true);
  race->timer.start(limit);
  const auto runner = [](std::shared_ptr<Race> r,
                         QCoro::Task<QJsonValue> call) -> QCoro::Task<void> {
    try {
      r->value = co_await std::move(call);
    } catch (...) {
      r->error = std::current_exception();
    }
    if (r->timer.isActive()) r->timer.start(0);
  };
  QCoro::Task<QJsonValue> call = rpc(name, params);
  runner(race, std::move(call)); // runs on; its end fires the timer
  if (!race->value && !race->error) co_await &race->timer;
  if (race->error) std::rethrow_exception(race->error);
  if (race->value) co_return *race->value;
  race->timer.stop(); // a late end must not count as an answer
  throw BackendNetworkError(kNoAnswerMessage, true);
}

QCoro::Task<QString> OfflineBucket::uploadBinary(const QString &path,
                                                 const QByteArray &bytes) const {
  writeFileDurably(LocalDb::filePath(bucket_, path), bytes);
  // Only the place is queued: the synchroniser uploads the file's content at
  // push time, so the last content written under a path is what is sent.
  LocalDb::enqueue(Outbox::kStorageTable, QStringLiteral("upload"),
                   QJsonObject{{QStringLiteral("bucket"), bucket_}, {QStringLiteral("path"), path}},
                   {});
  OfflineClient::notifyLocalWrite();
  co_return path;
}

QCoro::Task<QByteArray> OfflineBucket::download(const QString &path) const {
  const QString local = LocalDb::filePath(bucket_, path);
  if (QFile file(local); file.exists()) {
    if (!file.open(QIODevice::ReadOnly))
      throw std::runtime_error(QStringLiteral("تعذّر قراءة الملف %1: %2")
                                   .arg(QDir::toNativeSeparators(local), file.errorString())
                                   .toStdString());
    co_return file.readAll();
  }
  if (!g_remoteDownload) throw BackendNetworkError(OfflineClient::kOfflineMessage);
  const OfflineClient::RemoteDownloadFn remote = g_remoteDownload;
  const QByteArray bytes = co_await remote(bucket_, path);
  writeFileDurably(local, bytes);
  co_return bytes;
}
