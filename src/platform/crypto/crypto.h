#pragma once

#include <QByteArray>

#include <optional>

// Thin wrappers over OpenSSL. Every function is safe to call with any input:
// failures come back as an empty optional, never as an exception.
namespace Crypto {

QByteArray sha256(const QByteArray &data);
QByteArray hmacSha256(const QByteArray &key, const QByteArray &data);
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

} // namespace Crypto
