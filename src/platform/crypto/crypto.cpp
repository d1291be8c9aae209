#include "platform/crypto/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>

namespace Crypto {
namespace {
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherCtx newCtx() {
  return CipherCtx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

const unsigned char *u(const QByteArray &b) {
  return reinterpret_cast<const unsigned char *>(b.constData());
}
unsigned char *u(QByteArray &b) {
  return reinterpret_cast<unsigned char *>(b.data());
}
} // namespace

QByteArray sha256(const QByteArray &data) {
  QByteArray out(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
  SHA256(u(data), size_t(data.size()), u(out));
  return out;
}

QByteArray hmacSha256(const QByteArray &key, const QByteArray &data) {
  QByteArray out(32, Qt::Uninitialized);
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.constData(), int(key.size()), u(data), size_t(data.size()), u(out), &len);
  out.resize(int(len));
  return out;
}

QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations,
                        int length) {
  QByteArray out(length, Qt::Uninitialized);
  if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), u(salt), int(salt.size()),
                        iterations, EVP_sha256(), length, u(out)) != 1)
    return {};
  return out;
}

std::optional<QByteArray> randomBytes(int count) {
  QByteArray out(count, Qt::Uninitialized);
  if (count > 0 && RAND_bytes(u(out), count) != 1) return std::nullopt;
  return out;
}

std::optional<QByteArray> aesGcmEncrypt(const QByteArray &key, const QByteArray &nonce,
                                        const QByteArray &plaintext) {
  if (key.size() != 32 || nonce.size() != kGcmNonceSize) return std::nullopt;
  auto ctx = newCtx();
  if (!ctx) return std::nullopt;
  QByteArray out(plaintext.size() + kGcmTagSize, Qt::Uninitialized);
  int len = 0;
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kGcmNonceSize, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, u(key), u(nonce)) != 1)
    return std::nullopt;
  if (!plaintext.isEmpty() &&
      EVP_EncryptUpdate(ctx.get(), u(out), &len, u(plaintext), int(plaintext.size())) != 1)
    return std::nullopt;
  int fin = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), u(out) + len, &fin) != 1) return std::nullopt;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagSize,
                          u(out) + plaintext.size()) != 1)
    return std::nullopt;
  return out;
}

std::optional<QByteArray> aesGcmDecrypt(const QByteArray &key, const QByteArray &nonce,
                                        const QByteArray &cipherAndTag) {
  if (key.size() != 32 || nonce.size() != kGcmNonceSize || cipherAndTag.size() < kGcmTagSize)
    return std::nullopt;
  const int ctLen = int(cipherAndTag.size()) - kGcmTagSize;
  auto ctx = newCtx();
  if (!ctx) return std::nullopt;
  QByteArray out(ctLen, Qt::Uninitialized);
  QByteArray tag = cipherAndTag.right(kGcmTagSize);
  int len = 0;
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kGcmNonceSize, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, u(key), u(nonce)) != 1)
    return std::nullopt;
  if (ctLen > 0 && EVP_DecryptUpdate(ctx.get(), u(out), &len, u(cipherAndTag), ctLen) != 1)
    return std::nullopt;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagSize, u(tag)) != 1)
    return std::nullopt;
  int fin = 0;
  if (EVP_DecryptFinal_ex(ctx.get(), u(out) + len, &fin) != 1) return std::nullopt;
  return out;
}

std::optional<QByteArray> aesGcmSeal(const QByteArray &key, const QByteArray &plaintext) {
  const auto nonce = randomBytes(kGcmNonceSize);
  if (!nonce) return std::nullopt;
  const auto body = aesGcmEncrypt(key, *nonce, plaintext);
  if (!body) return std::nullopt;
  return *nonce + *body;
}

std::optional<QByteArray> aesGcmOpen(const QByteArray &key, const QByteArray &sealed) {
  if (sealed.size() < kGcmNonceSize + kGcmTagSize) return std::nullopt;
  return aesGcmDecrypt(key, sealed.left(kGcmNonceSize), sealed.mid(kGcmNonceSize));
}

} // namespace Crypto
