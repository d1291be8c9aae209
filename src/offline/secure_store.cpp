/*
 * Seals texts with the platform's data protection and keeps one random pepper, sealed the same
 * way, in a file. The first pepper() call loads or creates that file through loadPepper(), which
 * itself uses seal() and open(), and the outcome is cached in globals here. setPepperFolder() must
 * come before that call, because the file's path is built from the folder it sets.
 */
#include "offline/secure_store.h"

#include "platform/crypto/crypto.h"
#include "platform/crypto/data_protection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {
QString g_folder;
bool g_pepperTried = false;
std::optional<QByteArray> g_pepper;

std::optional<QByteArray> strictBase64(const QByteArray &text) {
  return Crypto::fromBase64(text);
}

// QSaveFile writes to a temporary file that replaces the target only in commit(), so a failed
// write leaves the old file whole. A write error also shows up in the result of commit().
bool writeSealedPepper(const QString &path, const QString &sealed) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  f.write(sealed.toUtf8());
  return f.commit();
}

std::optional<QByteArray> loadPepper() {
  const QString path = SecureStore::pepperFile();
  // exists() follows links and is false for a dangling one. The second test makes such a link
  // count as present, so it fails to open below instead of leading to a fresh pepper.
  if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QString stored = QString::fromUtf8(f.readAll()).trimmed();
    f.close();
    const auto opened = SecureStore::open(stored);
    if (!opened || opened->isEmpty()) return std::nullopt;
    const auto bytes = strictBase64(opened->toLatin1());
    if (!bytes || bytes->isEmpty()) return std::nullopt;
    // A pepper left in plain text by an older run is sealed now.
    if (!SecureStore::isSealed(stored))
      if (const auto sealed = SecureStore::seal(*opened)) writeSealedPepper(path, *sealed);
    return bytes;
  }
  const auto fresh = Crypto::randomBytes(32);
  if (!fresh) return std::nullopt;
  const auto sealed = SecureStore::seal(QString::fromLatin1(fresh->toBase64()));
  // A pepper that cannot be kept sealed on disk is not used: documents sealed
  // under it would be lost at the next start.
  if (!sealed || !QDir().mkpath(g_folder) || !writeSealedPepper(path, *sealed)) return std::nullopt;
  return fresh;
}
} // namespace

std::optional<QString> SecureStore::seal(const QString &text) {
  const auto block = DataProtection::protect(text.toUtf8());
  if (!block) return std::nullopt;
  return kPrefix + QString::fromLatin1(block->toBase64());
}

std::optional<QString> SecureStore::open(const QString &text) {
  if (!isSealed(text)) return text;
  const auto raw = strictBase64(text.mid(kPrefix.size()).toLatin1());
  if (!raw) return std::nullopt;
  const auto plain = DataProtection::unprotect(*raw);
  if (!plain) return std::nullopt;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString out = utf8(*plain);
  // The decoder converts only when its result is assigned to a QString, so the error can be asked
  // for only after that line.
  if (utf8.hasError()) return std::nullopt;
  return out;
}

std::optional<QByteArray> SecureStore::pepper() {
  if (!g_pepperTried) {
    g_pepper = loadPepper();
    // A failed load is remembered as well: later calls return nothing without trying again, until
    // setPepperFolder() clears the flag.
    g_pepperTried = true;
  }
  return g_pepper;
}

void SecureStore::setPepperFolder(const QString &folder) {
  g_folder = folder;
  g_pepper.reset();
  g_pepperTried = false;
}

QString SecureStore::pepperFile() {
  return QDir(g_folder).filePath(QStringLiteral(".dk"));
}
