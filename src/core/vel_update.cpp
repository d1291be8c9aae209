/*
 * Asks the backend for the newest release and installs it on request. check() stores its outcome
 * in the single VelUpdate instance and emits changed(), from which listeners redraw themselves.
 * install() works on its own, without touching that state: it checks the link and the digest's
 * form, streams the installer into a private file while hashing it, compares the digest, starts
 * the file and ends the program through g_exit. Every failure in it leaves as an exception
 * carrying the text for the user.
 */
#include "core/vel_update.h"

#include "core/app_quit.h"
#include "offline/local_db.h"
#include "platform/backend/backend_client.h"
#include "platform/system/process_launcher.h"

#include <QCryptographicHash>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <memory>
#include <stdexcept>

namespace {
std::function<void(int)> g_exit = [](int code) { AppQuit::exit(code); };
bool g_allowLoopbackHttp = false;

constexpr int kCheckTimeoutMs = 12000;
constexpr int kConnectTimeoutMs = 20000;

const QString kDownloadBroken =
    QStringLiteral("انقطع الاتصال أثناء التنزيل. تحقق من الإنترنت وأعد المحاولة.");
const QString kDigestMismatch =
    QStringLiteral("فشل التحقق من سلامة الملف. أعد المحاولة، وإن تكرر الأمر تواصل مع الدعم.");

// Lets the backend send a field as text or as a number: 6 and "6" both give "6", and 1.5 gives
// "1.5". Null, missing, array and object values give an empty text.
QString textOf(const QJsonValue &v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) {
    const double d = v.toDouble();
    return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d);
  }
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return {};
}

[[noreturn]] void fail(const QString &text) {
  throw std::runtime_error(text.toStdString());
}

// The loopback exception needs both the test switch and one of the two exact host names; plain
// http to another host is refused even in tests.
bool linkAllowed(const QUrl &url) {
  if (url.scheme() == QLatin1String("https") && !url.host().isEmpty()) return true;
  const QString host = url.host();
  return g_allowLoopbackHttp && url.scheme() == QLatin1String("http") &&
         (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost"));
}
} // namespace

VelRelease VelRelease::from(const QJsonObject &json) {
  VelRelease r;
  r.version = textOf(json.value("version"));
  // A missing or unreadable build becomes 0, which is never above kBuild, so such a record is not
  // offered.
  r.build = textOf(json.value("build")).toInt();
  r.installerUrl = textOf(json.value("installer_url"));
  // Lower case, because install() accepts only lower-case digits and compares with the output of
  // toHex().
  r.sha256 = textOf(json.value("sha256")).toLower();
  r.notes = textOf(json.value("notes"));
  r.sizeBytes = textOf(json.value("size_bytes")).toLongLong();
  const QJsonValue force = json.value("force");
  // Missing, null and true make the release mandatory; every other value, such as false or a text,
  // makes it optional.
  r.force = force.isUndefined() || force.isNull() || (force.isBool() && force.toBool());
  return r;
}

VelUpdate &VelUpdate::instance() {
  static VelUpdate u;
  return u;
}

void VelUpdate::setDismissed(int build) {
  instance().dismissed_ = build;
  emit instance().changed();
}

QCoro::Task<bool> VelUpdate::check() {
  VelUpdate &u = instance();
  // A second caller returns at once without waiting for the running check; it learns the result
  // from changed().
  if (u.checking_) co_return true;
  u.checking_ = true;
  emit u.changed();
  // The first procedure; on any failure but a time-out the older one instead.
  std::optional<QJsonValue> reply;
  BackendClient *client = BackendClient::instance();
  // C++ does not allow co_await inside a catch handler, so the handlers only note that the older
  // procedure is to be tried.
  bool fallBack = false;
  if (client) {
    QJsonObject params;
    params.insert(QStringLiteral("p_build"), kBuild);
    try {
      reply = co_await client->rpc(QStringLiteral("vel_latest_release2"), params, kCheckTimeoutMs);
    } catch (const BackendNetworkError &e) {
      fallBack = !e.timedOut;
    } catch (const std::exception &) {
      fallBack = true;
    }
  }
  if (fallBack) {
    try {
      reply = co_await client->rpc(QStringLiteral("vel_latest_release"), {}, kCheckTimeoutMs);
    } catch (const std::exception &) {
      reply.reset();
    }
  }
  u.checking_ = false;
  // Reached with no client, after a time-out, or when both procedures failed. available_ and
  // lastCheck_ keep the values of the last good check, so a release found earlier stays on offer.
  if (!reply) {
    u.lastCheckFailed_ = true;
    emit u.changed();
    co_return false;
  }
  u.lastCheckFailed_ = false;
  u.lastCheck_ = QDateTime::currentDateTime();
  // A completed check replaces the earlier result even when the reply is no object or its build is
  // not above kBuild: build 6 offers nothing here, build 7 does.
  u.available_.reset();
  if (reply->isObject()) {
    const VelRelease r = VelRelease::from(reply->toObject());
    if (r.build > kBuild) u.available_ = r;
  }
  emit u.changed();
  co_return true;
}

QString VelUpdate::mb(qint64 bytes) {
  if (bytes <= 0) return {};
  return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

QString VelUpdate::installerFileName(const VelRelease &release) {
  // Only the version and the build name the file, and only in safe characters.
  static const QRegularExpression unsafe(QStringLiteral("[^0-9A-Za-z.-]"));
  // "../1.0..7" becomes "..1.0..7", then ".1.0.7", then "1.0.7", so the name cannot point to
  // another folder. As "%" is removed too, the version cannot disturb the second arg() below.
  QString version = release.version;
  version.remove(unsafe);
  version.replace(QRegularExpression(QStringLiteral("\\.{2,}")), QStringLiteral("."));
  while (version.startsWith(QLatin1Char('.')))
    version.remove(0, 1);
  return QStringLiteral("ZentavoVEL_Setup_%1_%2.run").arg(version).arg(release.build);
}

QString VelUpdate::downloadsFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
      .filePath(LocalDb::kFolderName + QStringLiteral("/updates"));
}

// The release is held by reference across every suspension, so the caller must keep it alive and
// unchanged until the task ends.
QCoro::Task<void> VelUpdate::install(const VelRelease &release,
                                     std::function<void(qint64, qint64)> progress) {
  const QUrl url(release.installerUrl);
  if (!linkAllowed(url)) fail(QStringLiteral("رابط المثبّت غير آمن، ولن يُنزَّل."));
  if (!QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(release.sha256).hasMatch())
    fail(kDigestMismatch);

  // Earlier downloads have served: the program runs again, so their installers ended.
  const QString parent = downloadsFolder();
  ProcessLauncher::PrivateProgram::discardAll(parent);
  // Another local user can neither read nor replace the file in its private
  // folder, and what is started is the file written here, held open since.
  const QString fileName = installerFileName(release);
  const std::unique_ptr<ProcessLauncher::PrivateProgram> file =
      ProcessLauncher::PrivateProgram::create(parent, fileName);
  if (!file) fail(QStringLiteral("تعذّر حفظ المثبّت في المجلد المؤقت."));

  QNetworkAccessManager nam;
  QNetworkRequest req(url);
  // Redirects are followed, but not from https down to http.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                   QNetworkRequest::NoLessSafeRedirectPolicy);
  QPointer<QNetworkReply> reply = nam.get(req);
  reply->setParent(nullptr);
  std::unique_ptr<QNetworkReply> owned(reply.data());

  // The connection must be made within 20 s; after that the download may take its time.
  bool connected = false;
  QTimer connectTimer;
  connectTimer.setSingleShot(true);
  // The timer is not stopped after the headers arrive; the flag makes its late timeout harmless.
  QObject::connect(&connectTimer, &QTimer::timeout, reply, [&] {
    if (!connected) reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] { connected = true; });
  connectTimer.start(kConnectTimeoutMs);

  // The digest of the bytes as they are written, not of a file read back later.
  QCryptographicHash hash(QCryptographicHash::Sha256);
  qint64 received = 0;
  qint64 expected = -1;
  bool statusChecked = false;
  QString failure;
  // Runs on every readyRead and once more after the end. The first call that sees an HTTP status
  // judges it, so no byte of an error page reaches the file.
  auto drain = [&] {
    if (!statusChecked) {
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (status == 0) return;
      statusChecked = true;
      if (status != 200) {
        // Set before abort(), which itself raises a network error; the first text recorded is the
        // one shown.
        failure = QStringLiteral("تعذّر تنزيل المثبّت (رمز %1).").arg(status);
        reply->abort();
        return;
      }
      const qint64 len = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
      // Without a Content-Length the header reads as 0, and the size from the release record
      // serves for the progress instead.
      expected = len >= 1 ? len : release.sizeBytes;
    }
    while (reply->bytesAvailable() > 0) {
      const QByteArray chunk = reply->read(64 * 1024);
      if (!file->write(chunk)) {
        failure = QStringLiteral("تعذّر حفظ المثبّت في المجلد المؤقت.");
        reply->abort();
        return;
      }
      hash.addData(chunk);
      received += chunk.size();
      if (progress) progress(received, expected);
    }
  };
  QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);
  // Awaiting finished after it was already emitted would never resume, hence the test.
  if (!reply->isFinished()) co_await qCoro(reply.data(), &QNetworkReply::finished);
  // Takes the bytes that arrived after the last readyRead.
  if (failure.isEmpty()) drain();
  const QNetworkReply::NetworkError err = reply->error();
  if (failure.isEmpty() && !statusChecked) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    failure = status ? QStringLiteral("تعذّر تنزيل المثبّت (رمز %1).").arg(status) : kDownloadBroken;
  }
  // A connection cut halfway has passed the status test with 200 and is caught only here.
  if (failure.isEmpty() && err != QNetworkReply::NoError) failure = kDownloadBroken;
  if (!failure.isEmpty()) {
    file->discard();
    fail(failure);
  }

  // The file is sealed before the digests are compared, and nothing is started unless both steps
  // succeed.
  if (!file->seal() || QString::fromLatin1(hash.result().toHex()) != release.sha256) {
    file->discard();
    fail(kDigestMismatch);
  }

  const QStringList arguments{QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                              QStringLiteral("/NORESTART"), QStringLiteral("/CLOSEAPPLICATIONS")};
  if (!file->startDetached(arguments)) fail(QStringLiteral("تعذّر تشغيل المثبّت."));
  // Gives the detached installer a short head start before this program ends.
  co_await QCoro::sleepFor(std::chrono::milliseconds(600));
  g_exit(0);
}

void VelUpdate::setExitHandler(std::function<void(int)> handler) {
  g_exit = std::move(handler);
}

void VelUpdate::allowLoopbackHttpForTests(bool allow) {
  g_allowLoopbackHttp = allow;
}

// Emits no changed(), and leaves the exit handler as it is.
void VelUpdate::resetForTests() {
  VelUpdate &u = instance();
  u.checking_ = false;
  u.lastCheck_.reset();
  u.available_.reset();
  u.dismissed_ = 0;
  u.lastCheckFailed_ = false;
  g_allowLoopbackHttp = false;
}
