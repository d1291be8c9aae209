#pragma once

#include "offline/local_query.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

// Local file store of one bucket: uploads are written to the data folder and
// queued for the synchroniser; downloads are served from the local copy first.
class OfflineBucket {
public:
  explicit OfflineBucket(QString bucket) : bucket_(std::move(bucket)) {}
  QString name() const { return bucket_; }

  // Writes the bytes (flushed) as the object's local file, then queues the
  // upload. Gives the object path. An object path that would leave the
  // bucket's folder is refused with std::invalid_argument before anything is written.
  QCoro::Task<QString> uploadBinary(const QString &path, const QByteArray &bytes) const;
  // The local copy when there is one; otherwise the backend's object, kept locally.
  QCoro::Task<QByteArray> download(const QString &path) const;

private:
  QString bucket_;
};

class OfflineStorage {
public:
  OfflineBucket from(const QString &bucket) const { return OfflineBucket(bucket); }
};

// How one remote procedure is sent. The default is the safe one: it changes
// data, goes through the local client and waits without a limit.
struct RpcOptions {
  enum class Effect { Changes, Reads };
  enum class Road {
    // Through the local client: needs the synchroniser's last probe online,
    // and while the backend session is another user's nothing goes this way,
    // reads included (they would read another hotel's figures into the
    // replica's screens).
    Local,
    // Straight to the backend client with the signed-in session, tried
    // whatever the last probe said unless the caller asks for the refusal.
    Direct,
  };

  Effect effect = Effect::Changes;
  Road road = Road::Local;
  std::chrono::milliseconds limit{0}; // 0: no limit
  bool refuseOffline = true;

  static RpcOptions reads() { return RpcOptions{Effect::Reads}; }
  static RpcOptions changes() { return RpcOptions{}; }
  RpcOptions within(std::chrono::milliseconds ms) const {
    RpcOptions o = *this;
    o.limit = ms;
    return o;
  }
  RpcOptions direct() const {
    RpcOptions o = *this;
    o.road = Road::Direct;
    o.refuseOffline = false;
    return o;
  }
  // Whether the re-link guard refuses this call while the session is another user's.
  bool guarded() const { return effect == Effect::Changes || road == Road::Local; }
};

// The process-wide local client that services use in place of the backend
// client: table queries on the local replica, remote procedures, file storage.
//
// The start-up wiring fills the seams below with the synchroniser, the backend
// client and the sign-in; until then procedures other than the access answers
// fail as offline, and writes are queued without an owner.
class OfflineClient {
public:
  static OfflineClient &instance();

  LocalQuery from(const QString &table) const { return LocalQuery(table); }

  // Every remote procedure of the program goes through here (see RpcOptions).
  // On the local road "hotel_role", "hotel_can" and "owns_provider" are
  // answered from the access cache in meta, online or not; every other
  // procedure goes to the backend only while the synchroniser saw it online,
  // and fails at once with "OFFLINE" otherwise. The direct road goes straight
  // to the backend client. A call that changes data is refused with
  // "NEEDS_LINK" on either road while the backend session is another user's.
  // Past the limit it fails with BackendNetworkError (timedOut) so that a hung
  // request cannot hold a screen busy; a late answer is dropped. The backend's
  // answer or error reaches the caller unchanged, except that a procedure it
  // answers "not found" (HTTP 404) always carries the code "PGRST202".
  QCoro::Task<QJsonValue> call(QString name, QJsonObject params, RpcOptions options) const;

  OfflineStorage storage() const { return {}; }

  // What a procedure has just changed on the backend, kept in the replica at
  // once as the next pull would bring it: the values merged into the table's
  // document with that id, with no outbox entry (the backend holds them
  // already). Nothing when the replica has no such document.
  static void mirrorBackend(const QString &table, const QString &id, const Row &values);

  // --- Seams ---
  using OnlineFn = std::function<bool()>;
  using LocalWriteFn = std::function<void()>;
  using UserIdFn = std::function<QString()>;
  using RemoteRpcFn = std::function<QCoro::Task<QJsonValue>(QString name, QJsonObject params)>;
  using RemoteDownloadFn = std::function<QCoro::Task<QByteArray>(QString bucket, QString path)>;

  // Whether the synchroniser's last probe saw the backend (false when unset).
  static void setOnline(OnlineFn fn);
  // True while the backend session belongs to another user than the one
  // signed in here (the synchroniser installs it).
  static void setNeedsLink(std::function<bool()> fn);
  // Told after every committed local write and queued upload.
  static void setOnLocalWrite(LocalWriteFn fn);
  // The signed-in user's id; the empty text when nobody is signed in.
  static void setCurrentUserId(UserIdFn fn);
  // The backend's remote procedures, with the signed-in user's session.
  static void setRemoteRpc(RemoteRpcFn fn);
  // The backend's storage download.
  static void setRemoteDownload(RemoteDownloadFn fn);

  static bool online();
  static QString currentUserId();
  static void notifyLocalWrite();

  // Clears every seam.
  static void resetForTests();

  // Code and message of a procedure refused while offline.
  static inline const QString kOfflineCode = QStringLiteral("OFFLINE");
  static inline const QString kOfflineMessage =
      QStringLiteral("هذه العملية تحتاج اتصالًا بالإنترنت.");
  // Code and message of a procedure refused while the backend session belongs
  // to another user than the one signed in here: nothing is done on the
  // backend in another person's name.
  static inline const QString kNeedsLinkCode = QStringLiteral("NEEDS_LINK");
  static inline const QString kNeedsLinkMessage = QStringLiteral(
      "الجلسة على الخادم ليست لحسابك — أعد ربط الحساب من «ربط الحساب» ثم حاول مجددًا.");
  // Message of a procedure that got no answer within its limit.
  static inline const QString kNoAnswerMessage =
      QStringLiteral("لم يصل رد من الخادم في الوقت المحدد.");

private:
  OfflineClient() = default;
};
