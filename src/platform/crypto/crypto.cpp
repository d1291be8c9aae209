/*
 * Hashes, encodes, derives keys and encrypts through OpenSSL on QByteArray buffers. Sealing comes
 * in two forms with the same layout, so under one key either can open what the other made:
 * aesGcmSeal sets up a context for a single call, while GcmKey keeps keyed contexts for many.
 * GcmKey holds one template context per direction, and its seal and open borrow a working one
 * through a Lease, which hands it back when the call returns. The pool's mutex covers only the
 * idle lists, so encryption itself runs in parallel.
 */
#include "platform/crypto/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>

namespace Crypto {
namespace {
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The deleter frees the context on every early return of the callers; a failed allocation gives a
// null pointer, which they test for.
CipherCtx newCtx() {
  return CipherCtx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

const unsigned char *u(const QByteArray &b) {
  return reinterpret_cast<const unsigned char *>(b.constData());
}
// This overload goes through data(), which detaches, so what OpenSSL writes never lands in another
// array sharing the buffer.
unsigned char *u(QByteArray &b) {
  return reinterpret_cast<unsigned char *>(b.data());
}
} // namespace

QByteArray sha256(const QByteArray &data) {
  QByteArray out(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
  SHA256(u(data), size_t(data.size()), u(out));
  return out;
}

// Qt's own Base64 codec works a character at a time; sealed documents are
// decoded by the ten thousand on every read, so OpenSSL's block codec is used.
QByteArray toBase64(const QByteArray &data) {
  // EVP_EncodeBlock also writes a terminating NUL.
  QByteArray out(4 * ((data.size() + 2) / 3) + 1, Qt::Uninitialized);
  // For 4 bytes the buffer is 4 * 2 + 1 = 9 long and n is 8, so the resize drops the terminating
  // NUL.
  const int n = EVP_EncodeBlock(u(out), u(data), int(data.size()));
  out.resize(n);
  return out;
}

std::optional<QByteArray> fromBase64(QByteArrayView text) {
  const qsizetype len = text.size();
  if (len == 0) return QByteArray();
  if (len % 4 != 0) return std::nullopt;
  // Only the last two characters may be padding. In "QQ=A" one sign is counted, but it still lies
  // within the first three characters, so the check below refuses the text.
  int pad = 0;
  if (text[len - 1] == '=') ++pad;
  if (text[len - 2] == '=') ++pad;
  if (text.first(len - pad).contains('=')) return std::nullopt;
  for (const char ch : text.first(len - pad)) {
    // EVP_DecodeBlock skips white space; a stored value never holds any.
    if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') return std::nullopt;
  }
  QByteArray out(len / 4 * 3, Qt::Uninitialized);
  const int n =
      EVP_DecodeBlock(u(out), reinterpret_cast<const unsigned char *>(text.data()), int(len));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as decoded zero bytes: "QQ==" gives n = 3 with pad = 2, and one
  // real byte remains.
  out.resize(n - pad);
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
  // Failure is reported as an empty array rather than an empty optional, so callers have to test
  // the size before using the result as a key.
  if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), u(salt), int(salt.size()),
                        iterations, EVP_sha256(), length, u(out)) != 1)
    return {};
  return out;
}

std::optional<QByteArray> randomBytes(int count) {
  QByteArray out(count, Qt::Uninitialized);
  // A count of 0 skips the generator and succeeds with an empty array, which is distinct from the
  // empty optional of a failure.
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
  // The order matters: the nonce length can only be set once the context has a cipher, and must be
  // set before the nonce is read.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kGcmNonceSize, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, u(key), u(nonce)) != 1)
    return std::nullopt;
  // With empty plaintext len stays 0 and the result is just the 16-byte tag.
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
  // The size check keeps ctLen from going negative; exactly 16 bytes means an empty ciphertext,
  // whose tag is still verified.
  if (key.size() != 32 || nonce.size() != kGcmNonceSize || cipherAndTag.size() < kGcmTagSize)
    return std::nullopt;
  const int ctLen = int(cipherAndTag.size()) - kGcmTagSize;
  auto ctx = newCtx();
  if (!ctx) return std::nullopt;
  QByteArray out(ctLen, Qt::Uninitialized);
  // A separate copy, because the control call below takes a non-const pointer.
  QByteArray tag = cipherAndTag.right(kGcmTagSize);
  int len = 0;
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kGcmNonceSize, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, u(key), u(nonce)) != 1)
    return std::nullopt;
  if (ctLen > 0 && EVP_DecryptUpdate(ctx.get(), u(out), &len, u(cipherAndTag), ctLen) != 1)
    return std::nullopt;
  // The expected tag must be set before the final call, which does the comparison. Until that
  // succeeds the bytes in out are unverified, so a mismatch returns nothing of them.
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
  // The shortest sealed value is 12 + 16 = 28 bytes, that of an empty plaintext.
  if (sealed.size() < kGcmNonceSize + kGcmTagSize) return std::nullopt;
  return aesGcmDecrypt(key, sealed.left(kGcmNonceSize), sealed.mid(kGcmNonceSize));
}

// A keyed cipher of the pool for the length of one call.
class GcmKey::Lease {
public:
  // The direction selects both the idle list and the template, since a context is set up either to
  // encrypt or to decrypt. The inner block releases the lock before the copy, so other threads
  // need not wait for it.
  Lease(GcmKey &key, bool sealing)
      : key_(key), idle_(sealing ? key.idleEnc_ : key.idleDec_),
        from_(sealing ? key.enc_ : key.dec_) {
    {
      const std::lock_guard hold(key_.pool_);
      if (!idle_.empty()) {
        ctx_ = idle_.back();
        idle_.pop_back();
        return;
      }
    }
    // The original is only read here, so copies may be made side by side.
    ctx_ = EVP_CIPHER_CTX_new();
    // After a failed copy get() returns null, the calling seal or open gives up, and the
    // destructor adds nothing to the pool.
    if (ctx_ && EVP_CIPHER_CTX_copy(ctx_, from_) != 1) {
      EVP_CIPHER_CTX_free(ctx_);
      ctx_ = nullptr;
    }
  }
  // A context goes back even when its call failed half way: the next call starts by setting a new
  // nonce, which restarts the message under the same key. Each list thus grows no longer than the
  // largest number of simultaneous calls in its direction.
  ~Lease() {
    if (!ctx_) return;
    const std::lock_guard hold(key_.pool_);
    idle_.push_back(ctx_);
  }
  Lease(const Lease &) = delete;
  Lease &operator=(const Lease &) = delete;

  EVP_CIPHER_CTX *get() const { return ctx_; }

private:
  GcmKey &key_;
  std::vector<EVP_CIPHER_CTX *> &idle_;
  EVP_CIPHER_CTX *from_;
  EVP_CIPHER_CTX *ctx_ = nullptr;
};

// Keys both templates without a nonce, as each call supplies its own. It is all or nothing: a
// wrong key size or any failed step leaves both pointers null, and isValid() is then false.
GcmKey::GcmKey(const QByteArray &key) {
  if (key.size() != 32) return;
  enc_ = EVP_CIPHER_CTX_new();
  dec_ = EVP_CIPHER_CTX_new();
  const bool ok = enc_ && dec_ &&
                  EVP_EncryptInit_ex(enc_, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                  EVP_CIPHER_CTX_ctrl(enc_, EVP_CTRL_GCM_SET_IVLEN, kGcmNonceSize, nullptr) == 1 &&
                  EVP_EncryptInit_ex(enc_, nullptr, nullptr, u(key), nullptr) == 1 &&
                  EVP_DecryptInit_ex(dec_, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                  EVP_CIPHER_CTX_ctrl(dec_, EVP_CTRL_GCM_SET_IVLEN, kGcmNonceSize, nullptr) == 1 &&
                  EVP_DecryptInit_ex(dec_, nullptr, nullptr, u(key), nullptr) == 1;
  if (!ok) {
    EVP_CIPHER_CTX_free(enc_);
    EVP_CIPHER_CTX_free(dec_);
    enc_ = dec_ = nullptr;
  }
}

// Only idle contexts and the templates are freed here, so no seal or open may still be running
// when the key is destroyed.
GcmKey::~GcmKey() {
  for (EVP_CIPHER_CTX *c : idleEnc_)
    EVP_CIPHER_CTX_free(c);
  for (EVP_CIPHER_CTX *c : idleDec_)
    EVP_CIPHER_CTX_free(c);
  EVP_CIPHER_CTX_free(enc_);
  EVP_CIPHER_CTX_free(dec_);
}

std::optional<QByteArray> GcmKey::seal(const QByteArray &plaintext) {
  if (!isValid()) return std::nullopt;
  const Lease lease(*this, true);
  EVP_CIPHER_CTX *enc = lease.get();
  if (!enc) return std::nullopt;
  // The whole block is built in place. For 100 bytes of plaintext it is 128 long: nonce at 0 to
  // 11, ciphertext at 12 to 111, tag at 112 to 127.
  QByteArray out(kGcmNonceSize + plaintext.size() + kGcmTagSize, Qt::Uninitialized);
  unsigned char *nonce = u(out);
  if (RAND_bytes(nonce, kGcmNonceSize) != 1) return std::nullopt;
  // The key stays set; only the nonce changes.
  if (EVP_EncryptInit_ex(enc, nullptr, nullptr, nullptr, nonce) != 1) return std::nullopt;
  int len = 0;
  if (!plaintext.isEmpty() && EVP_EncryptUpdate(enc, nonce + kGcmNonceSize, &len, u(plaintext),
                                                int(plaintext.size())) != 1)
    return std::nullopt;
  int fin = 0;
  if (EVP_EncryptFinal_ex(enc, nonce + kGcmNonceSize + len, &fin) != 1) return std::nullopt;
  if (EVP_CIPHER_CTX_ctrl(enc, EVP_CTRL_GCM_GET_TAG, kGcmTagSize,
                          nonce + kGcmNonceSize + plaintext.size()) != 1)
    return std::nullopt;
  return out;
}

std::optional<QByteArray> GcmKey::open(const QByteArray &sealed) {
  if (!isValid() || sealed.size() < kGcmNonceSize + kGcmTagSize) return std::nullopt;
  const Lease lease(*this, false);
  EVP_CIPHER_CTX *dec = lease.get();
  if (!dec) return std::nullopt;
  const int ctLen = int(sealed.size()) - kGcmNonceSize - kGcmTagSize;
  const auto *in = u(sealed);
  // The nonce is the front of the sealed block, so the block's start can be passed directly; the
  // key set in the template stays in force.
  if (EVP_DecryptInit_ex(dec, nullptr, nullptr, nullptr, in) != 1) return std::nullopt;
  QByteArray out(ctLen, Qt::Uninitialized);
  int len = 0;
  if (ctLen > 0 && EVP_DecryptUpdate(dec, u(out), &len, in + kGcmNonceSize, ctLen) != 1)
    return std::nullopt;
  QByteArray tag = sealed.right(kGcmTagSize);
  if (EVP_CIPHER_CTX_ctrl(dec, EVP_CTRL_GCM_SET_TAG, kGcmTagSize, u(tag)) != 1)
    return std::nullopt;
  int fin = 0;
  if (EVP_DecryptFinal_ex(dec, u(out) + len, &fin) != 1) return std::nullopt;
  return out;
}

} // namespace Crypto
