#include "standin_tokens.h"

#include "platform/crypto/crypto.h"

#include <QDateTime>
#include <QJsonDocument>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

namespace standin::tokens {
namespace {
// Not stored beside a hash: with another count, the hashes already kept would no longer match.
constexpr int kPasswordIterations = 20000;

QByteArray random(int count) {
  const auto bytes = Crypto::randomBytes(count);
  if (!bytes) throw std::runtime_error("no secure random source");
  return *bytes;
}
} // namespace

QByteArray base64Url(const QByteArray &bytes) {
  return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray fromBase64Url(const QByteArray &text) {
  return QByteArray::fromBase64(text, QByteArray::Base64UrlEncoding);
}

QByteArray signJwt(const QJsonObject &claims, const QByteArray &secret) {
  const QByteArray head = base64Url(R"({"alg":"HS256","typ":"JWT"})");
  const QByteArray body = base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
  const QByteArray signingInput = head + '.' + body;
  return signingInput + '.' + base64Url(Crypto::hmacSha256(secret, signingInput));
}

// The signature is checked over the text as received, before the body is parsed. Claims are filled
// in for an expired token too, and left untouched for an invalid one. A missing exp reads as 0 and
// so as expired; an exp equal to the current second has already run out.
JwtCheck verifyJwt(const QByteArray &token, const QByteArray &secret, QJsonObject *claims) {
  const QList<QByteArray> parts = token.split('.');
  if (parts.size() != 3) return JwtCheck::Invalid;
  const QByteArray expected = Crypto::hmacSha256(secret, parts[0] + '.' + parts[1]);
  const QByteArray given = fromBase64Url(parts[2]);
  if (given.size() != expected.size() ||
      CRYPTO_memcmp(given.constData(), expected.constData(), size_t(expected.size())) != 0)
    return JwtCheck::Invalid;
  const QJsonObject c = QJsonDocument::fromJson(fromBase64Url(parts[1])).object();
  if (claims) *claims = c;
  if (qint64(c.value(QLatin1String("exp")).toDouble()) <= QDateTime::currentSecsSinceEpoch())
    return JwtCheck::Expired;
  return JwtCheck::Valid;
}

QString randomToken(int bytes) {
  return QString::fromLatin1(base64Url(random(bytes)));
}

// The first half of the random bytes chooses the kind of each character, the second half the
// character itself. Look-alikes such as l, I, O, 0 and 1 are left out of the sets. Below three
// characters not every kind fits.
QString randomPassword(int length) {
  static const char lower[] = "abcdefghjkmnpqrstuvwxyz";
  static const char upper[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";
  static const char digits[] = "23456789";
  const char *sets[] = {lower, upper, digits};
  const int sizes[] = {int(sizeof lower) - 1, int(sizeof upper) - 1, int(sizeof digits) - 1};
  const QByteArray r = random(length * 2);
  QString out;
  for (int i = 0; i < length; ++i) {
    const int set = i < 3 ? i : quint8(r[i]) % 3; // one of each kind first
    out += QLatin1Char(sets[set][quint8(r[length + i]) % sizes[set]]);
  }
  // Move the three fixed kinds away from the front.
  for (int i = 0; i < 3 && length > 3; ++i) {
    // Bytes 0 to 2 were not used to choose a kind, so they can choose the places: with length 8
    // and a byte of 13, j is 3 + 13 % 5 = 6. Swapping keeps one of each kind.
    const int j = 3 + quint8(r[i]) % (length - 3);
    const QChar t = out[i];
    out[i] = out[j];
    out[j] = t;
  }
  return out;
}

QString randomCode() {
  const QByteArray r = random(4);
  const quint32 n = (quint32(quint8(r[0])) << 24) | (quint32(quint8(r[1])) << 16) |
                    (quint32(quint8(r[2])) << 8) | quint32(quint8(r[3]));
  return QStringLiteral("%1").arg(n % 1000000, 6, 10, QLatin1Char('0'));
}

QString hashPassword(const QString &password, const QByteArray &salt) {
  return QString::fromLatin1(
      Crypto::pbkdf2Sha256(password.toUtf8(), salt, kPasswordIterations).toBase64());
}

bool checkPassword(const QString &password, const QByteArray &salt, const QString &hash) {
  const QByteArray a = hashPassword(password, salt).toLatin1();
  const QByteArray b = hash.toLatin1();
  return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

bool sameSecret(const QString &given, const QString &kept) {
  // Both digests have one length, so the comparison takes as long for any text.
  const QByteArray a = Crypto::sha256(given.toUtf8());
  const QByteArray b = Crypto::sha256(kept.toUtf8());
  return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QString sha256Hex(const QString &text) {
  return QString::fromLatin1(Crypto::sha256(text.toUtf8()).toHex());
}

QString base32(const QByteArray &bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  QString out;
  quint32 buffer = 0;
  int bits = 0;
  for (char c : bytes) {
    buffer = (buffer << 8) | quint8(c);
    bits += 8;
    while (bits >= 5) {
      out += QLatin1Char(alphabet[(buffer >> (bits - 5)) & 31]);
      bits -= 5;
    }
  }
  // Left-over bits are filled up with zeros, without '=' padding: the byte 0xFF gives 31 ('7') and
  // then 28 ('4').
  if (bits > 0) out += QLatin1Char(alphabet[(buffer << (5 - bits)) & 31]);
  return out;
}

// Spaces, dashes and '=' are passed over, and fewer than 8 bits left at the end are dropped, so
// "74" gives the byte 0xFF again.
QByteArray fromBase32(const QString &text) {
  QByteArray out;
  quint32 buffer = 0;
  int bits = 0;
  for (QChar ch : text.toUpper()) {
    const char c = char(ch.toLatin1());
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= '2' && c <= '7')
      v = c - '2' + 26;
    else
      continue;
    buffer = (buffer << 5) | quint32(v);
    bits += 5;
    if (bits >= 8) {
      out += char((buffer >> (bits - 8)) & 0xff);
      bits -= 8;
    }
  }
  return out;
}

QString totp(const QByteArray &secret, qint64 unixTime) {
  const quint64 counter = quint64(unixTime / 30);
  unsigned char msg[8];
  for (int i = 7; i >= 0; --i)
    msg[7 - i] = (counter >> (i * 8)) & 0xff;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha1(), secret.constData(), secret.size(), msg, sizeof msg, mac, &len);
  if (len < 20) return {};
  // The low four bits of the last byte give a start from 0 to 15, so the four bytes read end at
  // index 18 at the latest, inside SHA-1's 20. The top bit is masked off, leaving 31 bits.
  const int offset = mac[len - 1] & 0x0f;
  const quint32 bin = (quint32(mac[offset] & 0x7f) << 24) | (quint32(mac[offset + 1]) << 16) |
                      (quint32(mac[offset + 2]) << 8) | quint32(mac[offset + 3]);
  return QStringLiteral("%1").arg(bin % 1000000, 6, 10, QLatin1Char('0'));
}

bool totpMatches(const QString &base32Secret, const QString &code, qint64 now) {
  const QByteArray key = fromBase32(base32Secret);
  for (int step = -1; step <= 1; ++step)
    if (totp(key, now + step * 30) == code) return true;
  return false;
}

} // namespace standin::tokens
