/*
 * Seals small values under a key derived from a per-user key file, the machine id and the user id.
 * protect and unprotect both obtain it from derivedKey, which reads or creates the file on first
 * use and afterwards answers from memory. The cached key is tied to the file's path, so a changed
 * configuration folder causes a new load.
 */
#include "platform/crypto/data_protection.h"

#include "platform/crypto/crypto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DataProtection {
namespace {
constexpr char kVersion = 1;
constexpr int kKeySize = 32;

std::optional<QByteArray> g_key; // derived key, once loaded
QString g_keyPath;               // file the cached key came from

// The first non-empty id wins. With none, an empty id still enters the derivation, so one that
// appears later changes the derived key.
QByteArray machineId() {
  for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    QFile f(QString::fromLatin1(path));
    if (f.open(QIODevice::ReadOnly)) {
      const QByteArray id = f.readAll().trimmed();
      if (!id.isEmpty()) return id;
    }
  }
  return {};
}

bool readAll(int fd, QByteArray &out) {
  char buf[256];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buf, int(n));
    if (out.size() > 4096) return false;
  }
}

// Reads the user's key file, making it on first use. A file that exists but is
// unreadable or malformed is never replaced: that would orphan every value
// sealed under it.
std::optional<QByteArray> loadFileKey(const QString &path) {
  const QByteArray native = QFile::encodeName(path);
  // O_NOFOLLOW makes a symbolic link at the path fail with an error other than ENOENT, so no new
  // key is made for it.
  int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && errno == ENOENT) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) return std::nullopt;
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const auto fresh = Crypto::randomBytes(kKeySize);
    if (!fresh) return std::nullopt;
    // O_EXCL settles a race between two first starts: the loser gets EEXIST and reads the winner's
    // file below instead of overwriting it.
    const int wfd =
        ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (wfd >= 0) {
      const bool ok =
          ::write(wfd, fresh->constData(), size_t(fresh->size())) == kKeySize && ::fsync(wfd) == 0;
      ::close(wfd);
      // A partly written file must go, since later loads would refuse its size and never replace
      // it.
      if (!ok) {
        ::unlink(native.constData());
        return std::nullopt;
      }
      return fresh;
    }
    if (errno != EEXIST) return std::nullopt;
    fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  }
  if (fd < 0) return std::nullopt;
  QByteArray key;
  const bool ok = readAll(fd, key);
  ::close(fd);
  if (!ok || key.size() != kKeySize) return std::nullopt;
  return key;
}

std::optional<QByteArray> derivedKey() {
  const QString path = keyFilePath();
  if (g_key && g_keyPath == path) return g_key;
  const auto fileKey = loadFileKey(path);
  if (!fileKey) return std::nullopt;
  // The NUL separators keep neighbouring fields apart: id "ab1" with user 2 and id "ab" with user
  // 12 would otherwise both read "ab12". Changing any part makes existing sealed values
  // unreadable.
  const QByteArray context = QByteArray("velmora-dp1") + '\0' + machineId() + '\0' +
                             QByteArray::number(qulonglong(::getuid()));
  g_key = Crypto::hmacSha256(*fileKey, context);
  g_keyPath = path;
  return g_key;
}
} // namespace

QString keyFilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/ZentavoVEL/device.key");
}

void resetForTests() {
  g_key.reset();
  g_keyPath.clear();
}

std::optional<QByteArray> protect(const QByteArray &plain) {
  const auto key = derivedKey();
  if (!key) return std::nullopt;
  const auto body = Crypto::aesGcmSeal(*key, plain);
  if (!body) return std::nullopt;
  // The version byte stays outside the encrypted body, so unprotect can turn away another format
  // before it loads the key.
  return QByteArray(1, kVersion) + *body;
}

std::optional<QByteArray> unprotect(const QByteArray &sealed) {
  if (sealed.isEmpty() || sealed.at(0) != kVersion) return std::nullopt;
  const auto key = derivedKey();
  if (!key) return std::nullopt;
  return Crypto::aesGcmOpen(*key, sealed.mid(1));
}

} // namespace DataProtection
