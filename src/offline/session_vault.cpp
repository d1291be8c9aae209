/*
 * Derives keys and hashes from a user's secret and keeps that user's refresh token sealed under
 * such a key. AuthMeta holds a sealed token under "rtk:" plus the uid, and one stored before a key
 * was known under "rt:". setSecret() only notes the secret in pend and drops the cached key from
 * vk. The next key() call derives the new key and moves the stored token under it, with the help
 * of the former secret in prev. putRt() and getRt() both get their key from there.
 */
#include "offline/session_vault.h"

#include "offline/auth_meta.h"
#include "offline/desktop_auth.h"
#include "platform/crypto/crypto.h"

#include <QStringDecoder>

#include <algorithm>

namespace {
// The round counts shape the derived bytes, so changing one gives other keys or hashes for the
// same secret. Only the PIN hash carries its count in its text.
constexpr int kVaultRounds = 60000;
constexpr int kPasswordRounds = 50000;
constexpr int kPinRounds = 20000;
constexpr auto kB64Url = QByteArray::Base64UrlEncoding;

std::optional<QByteArray> fromBase64Url(const QString &text) {
  // Without the abort flag Qt skips illegal characters, and a damaged text would decode to
  // different bytes instead of failing.
  auto res = QByteArray::fromBase64Encoding(text.toLatin1(),
                                            kB64Url | QByteArray::AbortOnBase64DecodingErrors);
  if (res.decodingStatus != QByteArray::Base64DecodingStatus::Ok) return std::nullopt;
  return res.decoded;
}
} // namespace

namespace SessionVault {
QByteArray vaultKey(const QString &uid, const QString &secret) {
  // With the uid in the salt, two users who chose the same PIN still get different keys.
  return Crypto::pbkdf2Sha256(secret.toUtf8(), QByteArrayLiteral("qx-pk-shelf:") + uid.toUtf8(),
                              kVaultRounds, 32);
}

std::optional<QString> sealToken(const QString &token, const QByteArray &key) {
  const auto sealed = Crypto::aesGcmSeal(key, token.toUtf8());
  if (!sealed) return std::nullopt;
  return Credentials::base64Url(*sealed);
}

std::optional<QString> openToken(const QString &stored, const QByteArray &key) {
  const auto raw = fromBase64Url(stored);
  if (!raw || raw->size() < Crypto::kGcmNonceSize + Crypto::kGcmTagSize) return std::nullopt;
  const auto plain = Crypto::aesGcmOpen(key, *raw);
  if (!plain) return std::nullopt;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString out = utf8(*plain);
  if (utf8.hasError()) return std::nullopt;
  return out;
}
} // namespace SessionVault

namespace Credentials {
QString base64Url(const QByteArray &bytes) {
  return QString::fromLatin1(bytes.toBase64(kB64Url));
}

std::optional<QString> newSalt() {
  const auto bytes = Crypto::randomBytes(16);
  if (!bytes) return std::nullopt;
  return base64Url(*bytes);
}

QString passwordHash(const QString &password, const QString &pwSalt) {
  const QByteArray salt = fromBase64Url(pwSalt).value_or(QByteArray());
  return base64Url(Crypto::pbkdf2Sha256(password.toUtf8(), salt, kPasswordRounds, 32));
}

QString pinHash(const QString &pin, const QString &salt) {
  return QStringLiteral("p2:%1:").arg(kPinRounds) +
         base64Url(Crypto::pbkdf2Sha256(pin.toUtf8(), salt.toUtf8(), kPinRounds, 32));
}

QString legacyPinHash(const QString &pin, const QString &salt) {
  return QString::fromLatin1(
      Crypto::sha256(salt.toUtf8() + QByteArrayLiteral(":") + pin.toUtf8()).toHex());
}

bool isSixDigits(const QString &text) {
  // A loop, not a pattern: "$" would let a final line feed through.
  return text.size() == 6 &&
         std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool constantTimeEquals(const QString &a, const QString &b) {
  if (a.size() != b.size()) return false;
  char16_t diff = 0;
  // An XOR is zero only for equal characters, and the OR keeps each bit once set. For "ab" against
  // "ac" the steps give 0 and then 0x62 ^ 0x63 = 1, so diff ends at 1.
  for (qsizetype i = 0; i < a.size(); ++i)
    diff |= char16_t(a.at(i).unicode() ^ b.at(i).unicode());
  return diff == 0;
}
} // namespace Credentials

// --- DesktopAuth: the vault ---

void DesktopAuth::setSecret(const QString &uid, const QString &secret) {
  const auto it = pend.constFind(uid);
  // Setting the same secret again must not touch prev, which is there to open a token sealed
  // before the change.
  if (it != pend.constEnd() && *it != secret) prev.insert(uid, *it);
  pend.insert(uid, secret);
  vk.remove(uid);
}

std::optional<QByteArray> DesktopAuth::key(const QString &uid) {
  // A cached key means the move of the stored token below has already run for this secret;
  // setSecret() removes the entry to make it run again.
  if (const auto it = vk.constFind(uid); it != vk.constEnd()) return *it;
  const auto secret = pend.constFind(uid);
  if (secret == pend.constEnd()) return std::nullopt;
  const QByteArray k = SessionVault::vaultKey(uid, *secret);
  if (k.isEmpty()) return std::nullopt;
  // Bring a token stored under the previous secret, or before any key was
  // known, under the new key.
  std::optional<QString> token;
  const QString sealed = AuthMeta::get(QStringLiteral("rtk:") + uid).value_or(QString());
  if (!sealed.isEmpty()) {
    // GCM refuses a wrong key, so trying the new key first and the former one second tells which
    // of them sealed the token.
    token = SessionVault::openToken(sealed, k);
    const auto old = prev.constFind(uid);
    if (!token && old != prev.constEnd())
      token = SessionVault::openToken(sealed, SessionVault::vaultKey(uid, *old));
  } else {
    token = AuthMeta::get(QStringLiteral("rt:") + uid);
  }
  vk.insert(uid, k);
  prev.remove(uid);
  // If neither key opened the token, the stored text is left as it is.
  if (token && !token->isEmpty()) store(uid, *token, k);
  return k;
}

void DesktopAuth::putRt(const QString &uid, const QString &token) {
  if (uid.isEmpty() || token.isEmpty()) return;
  // key() may reseal the older token on the way; the store() call then overwrites it with the new
  // one.
  if (const auto k = key(uid)) {
    store(uid, token, *k);
    return;
  }
  // Without the user's secret an older sealed token stays; this one is dropped.
  if (AuthMeta::get(QStringLiteral("rtk:") + uid).value_or(QString()).isEmpty())
    AuthMeta::set(QStringLiteral("rt:") + uid, token);
}

void DesktopAuth::store(const QString &uid, const QString &token, const QByteArray &key) {
  const auto sealed = SessionVault::sealToken(token, key);
  if (!sealed) return;
  // The sealed copy is written before the plain one is removed, so a stop in between loses
  // nothing: getRt() looks at the sealed one first.
  AuthMeta::set(QStringLiteral("rtk:") + uid, *sealed);
  AuthMeta::remove(QStringLiteral("rt:") + uid);
}

std::optional<QString> DesktopAuth::getRt(const QString &uid) {
  const QString sealed = AuthMeta::get(QStringLiteral("rtk:") + uid).value_or(QString());
  if (sealed.isEmpty()) return AuthMeta::get(QStringLiteral("rt:") + uid);
  const auto k = key(uid);
  if (!k) return std::nullopt;
  // Read again, because key() may just have resealed the token under a new key, and the text
  // fetched above would no longer open.
  return SessionVault::openToken(AuthMeta::get(QStringLiteral("rtk:") + uid).value_or(QString()),
                                 *k);
}
