#include "offline/offline_client.h"

#include "offline/doc_key.h"
#include "offline/failure_text.h"
#include "offline/local_db.h"
#include "offline/outbox.h"
#include "offline/value_rules.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/backend_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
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

namespace {
// The function lives in this frame: a closure's captures must outlive its call,
// which may run on after a caller stopped waiting.
QCoro::Task<QJsonValue> queued(OfflineClient::RemoteRpcFn remote, QString name,
                               QJsonObject params) {
  co_return co_await remote(name, params);
}

QCoro::Task<QJsonValue> direct(QString name, QJsonObject params, std::chrono::milliseconds limit) {
  BackendClient *client = BackendClient::instance();
  if (!client) throw BackendNetworkError(OfflineClient::kOfflineMessage);
  co_return co_await client->rpc(name, params, int(limit.count()));
}

// The call and the clock race on one timer: the call, when it ends first,
// fires the timer at once. The state outlives a call that ends late.
QCoro::Task<QJsonValue> withinLimit(QCoro::Task<QJsonValue> call, std::chrono::milliseconds limit) {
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
  runner(race, std::move(call)); // runs on; its end fires the timer
  if (!race->value && !race->error) co_await &race->timer;
  if (race->error) std::rethrow_exception(race->error);
  if (race->value) co_return *race->value;
  race->timer.stop(); // a late end must not count as an answer
  throw BackendNetworkError(OfflineClient::kNoAnswerMessage, true);
}
} // namespace

QCoro::Task<QJsonValue> OfflineClient::call(QString name, QJsonObject params,
                                            RpcOptions options) const {
  const bool local = options.road == RpcOptions::Road::Local;
  if (local)
    if (const auto answer = accessAnswer(name, params)) co_return *answer;
  if (options.refuseOffline && (!online() || (local && !g_remoteRpc)))
    throw BackendError(kOfflineMessage, kOfflineCode);
  if (options.guarded() && g_needsLink && g_needsLink())
    throw BackendError(kNeedsLinkMessage, kNeedsLinkCode);
  if (local && !g_remoteRpc) throw BackendError(kOfflineMessage, kOfflineCode);
  // No ?: over the tasks: GCC 12 mishandles a class temporary chosen that way in a coroutine.
  QCoro::Task<QJsonValue> sent = [&] {
    if (local) return queued(g_remoteRpc, name, params);
    return direct(name, params, options.limit);
  }();
  try {
    if (options.limit.count() <= 0) co_return co_await std::move(sent);
    QCoro::Task<QJsonValue> raced = withinLimit(std::move(sent), options.limit);
    co_return co_await std::move(raced);
  } catch (const BackendError &e) {
    // A procedure path the backend answers "not found" is a procedure it does
    // not have, however the answer is worded: one code for it everywhere. A
    // procedure that ran and raised "no data found" (P0002, which the backend
    // also sends as 404) keeps its own words.
    static const QRegularExpression raised(QStringLiteral("^[0-9A-Z]{5}$"));
    const bool raisedByProcedure = raised.match(e.code).hasMatch() && !e.code.startsWith(u"PGRST");
    if (e.httpStatus != 404 || e.code == FailureText::kUnknownProcedure || raisedByProcedure) throw;
    throw BackendError(e.message, FailureText::kUnknownProcedure, e.details, e.hint, e.httpStatus);
  }
}

void OfflineClient::mirrorBackend(const QString &table, const QString &id, const Row &values) {
  LocalDb::tx([&] {
    for (Row doc : LocalDb::allWhere(table, QStringLiteral("id"), QJsonArray{id})) {
      for (auto it = values.begin(); it != values.end(); ++it)
        doc.insert(it.key(), it.value());
      LocalDb::put(table, keyOf(table, doc), doc);
    }
  });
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
