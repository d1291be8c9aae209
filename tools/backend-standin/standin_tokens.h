#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Signed tokens, password hashes and one-time codes of the stand-in.
namespace standin::tokens {

QByteArray base64Url(const QByteArray &bytes);
QByteArray fromBase64Url(const QByteArray &text);

// HS256 JSON Web Token.
QByteArray signJwt(const QJsonObject &claims, const QByteArray &secret);
enum class JwtCheck { Valid, Invalid, Expired };
JwtCheck verifyJwt(const QByteArray &token, const QByteArray &secret, QJsonObject *claims);

// Random text of the URL-safe alphabet made of `bytes` random bytes.
QString randomToken(int bytes);
// A password people can type: letters and digits, at least one of each kind.
QString randomPassword(int length);
// Six random decimal digits.
QString randomCode();

QString hashPassword(const QString &password, const QByteArray &salt);
bool checkPassword(const QString &password, const QByteArray &salt, const QString &hash);
// Whether a typed one-time code is the kept one, in a time that does not
// depend on where the two differ.
bool sameSecret(const QString &given, const QString &kept);
QString sha256Hex(const QString &text);

QString base32(const QByteArray &bytes);
QByteArray fromBase32(const QString &text);
// RFC 6238: 30-second steps, 6 digits, HMAC-SHA-1.
QString totp(const QByteArray &secret, qint64 unixTime);
// True when code is the base32 secret's code of the step before, at or after now.
bool totpMatches(const QString &base32Secret, const QString &code, qint64 now);

} // namespace standin::tokens
