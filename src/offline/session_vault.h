#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The cryptography of the session vault and of the local credentials. Texts
// are URL-safe Base64 with the trailing "=" written.
namespace SessionVault {
// The 256-bit key that seals a user's refresh token, from that user's secret.
QByteArray vaultKey(const QString &uid, const QString &secret);
// AES-256-GCM of the token: Base64url of nonce | ciphertext | tag. Empty on failure.
std::optional<QString> sealToken(const QString &token, const QByteArray &key);
// Empty when the text is damaged or sealed under another key.
std::optional<QString> openToken(const QString &stored, const QByteArray &key);
} // namespace SessionVault

namespace Credentials {
// 16 random bytes as Base64url (24 characters); empty when no random source.
std::optional<QString> newSalt();
// Password hash: Base64url of PBKDF2-SHA-256 (50,000 rounds) over the decoded salt.
QString passwordHash(const QString &password, const QString &pwSalt);
// PIN hash "p2:20000:" + Base64url of PBKDF2-SHA-256 (20,000 rounds) with the
// salt text itself as salt.
QString pinHash(const QString &pin, const QString &salt);
// The older PIN form: hex SHA-256 of salt + ":" + PIN. Only read, never written.
QString legacyPinHash(const QString &pin, const QString &salt);
// Compares without stopping at the first difference.
bool constantTimeEquals(const QString &a, const QString &b);
QString base64Url(const QByteArray &bytes);
// Exactly six ASCII digits and nothing else: the one rule of a PIN, for every
// form and service; a typed PIN is read through DesktopAuth::pinDigits first.
bool isSixDigits(const QString &text);
} // namespace Credentials
