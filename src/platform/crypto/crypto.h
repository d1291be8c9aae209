#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <mutex>
#include <optional>
#include <vector>

struct evp_cipher_ctx_st;

// Thin wrappers over OpenSSL. Every function is safe to call with any input:
// failures come back as an empty optional, never as an exception.
namespace Crypto {

QByteArray sha256(const QByteArray &data);
QByteArray hmacSha256(const QByteArray &key, const QByteArray &data);
// Standard Base64 with "=" padding, both ways. Decoding is strict: any
// character outside the alphabet, a misplaced "=" or a bad length gives empty.
QByteArray toBase64(const QByteArray &data);
std::optional<QByteArray> fromBase64(QByteArrayView text);

// PBKDF2 with HMAC-SHA-256.
QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations,
                        int length = 32);
// Bytes from the operating system's secure random source.
std::optional<QByteArray> randomBytes(int count);

inline constexpr int kGcmNonceSize = 12;
inline constexpr int kGcmTagSize = 16;

// AES-256-GCM with a 96-bit nonce, no associated data. Returns ciphertext
// followed by the 16-byte tag.
std::optional<QByteArray> aesGcmEncrypt(const QByteArray &key, const QByteArray &nonce,
                                        const QByteArray &plaintext);
// Takes ciphertext followed by the tag; empty when the tag does not verify.
std::optional<QByteArray> aesGcmDecrypt(const QByteArray &key, const QByteArray &nonce,
                                        const QByteArray &cipherAndTag);

// Seals with a fresh random nonce: nonce | ciphertext | tag.
std::optional<QByteArray> aesGcmSeal(const QByteArray &key, const QByteArray &plaintext);
std::optional<QByteArray> aesGcmOpen(const QByteArray &key, const QByteArray &sealed);

// The same sealing under one fixed key, keeping the cipher set up between
// calls: for sealing many values in a row (documents of a whole table). One
// key may be used from several threads at once (a pull seals a table's
// documents on several threads, a read apart opens documents while the window
// does): each call takes a keyed cipher of its own from the key's pool, made
// by copying the first when none is free, and gives it back.
class GcmKey {
public:
  explicit GcmKey(const QByteArray &key);
  ~GcmKey();
  GcmKey(const GcmKey &) = delete;
  GcmKey &operator=(const GcmKey &) = delete;

  bool isValid() const { return enc_ && dec_; }
  // nonce | ciphertext | tag, with a fresh random nonce.
  std::optional<QByteArray> seal(const QByteArray &plaintext);
  std::optional<QByteArray> open(const QByteArray &sealed);

private:
  class Lease;
  // The keyed ciphers the pool's ones are copied from; never used by a call.
  ::evp_cipher_ctx_st *enc_ = nullptr;
  ::evp_cipher_ctx_st *dec_ = nullptr;
  std::vector<::evp_cipher_ctx_st *> idleEnc_;
  std::vector<::evp_cipher_ctx_st *> idleDec_;
  std::mutex pool_;
};

} // namespace Crypto
