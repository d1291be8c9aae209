/*
 * Checks Base64 coding and AES-GCM sealing: round trips, refusal of malformed or altered input,
 * and one key object shared by two threads.
 */
#include "platform/crypto/crypto.h"

#include <atomic>
#include <thread>
#include <gtest/gtest.h>

namespace {

TEST(Base64, RoundTripsEveryPaddingLength) {
  // Lengths 0 to 7 cover each remainder modulo 3, so zero, one and two padding signs all occur;
  // bytes from 0xF0 up also have the high bit set.
  for (int n = 0; n < 8; ++n) {
    QByteArray data;
    for (int i = 0; i < n; ++i)
      data.append(char(0xF0 + i));
    const QByteArray text = Crypto::toBase64(data);
    EXPECT_EQ(text, data.toBase64()) << n;
    EXPECT_EQ(Crypto::fromBase64(text), data) << n;
  }
}

TEST(Base64, RefusesAnythingButTheStandardForm) {
  for (const char *bad :
       {"QQ", "QQ=", "Q===", "QQ=A", "QQ==QQ==", "Q Q=", "QQ-_", "QUJD\n", "@@@@"})
    EXPECT_EQ(Crypto::fromBase64(QByteArrayView(bad)), std::nullopt) << bad;
}

TEST(GcmKey, SealsFreshAndRefusesAWrongKeyOrTamperedBytes) {
  const QByteArray key(32, 'k');
  Crypto::GcmKey gcm(key);
  const auto a = gcm.seal("payload");
  const auto b = gcm.seal("payload");
  ASSERT_TRUE(a && b);
  // Equal plaintext must not give equal sealed bytes, or the output would reveal repeats.
  EXPECT_NE(*a, *b);
  EXPECT_EQ(gcm.open(*a), QByteArray("payload"));
  EXPECT_EQ(Crypto::aesGcmOpen(key, *b), QByteArray("payload"))
      << "same layout as the one-shot form";
  Crypto::GcmKey other(QByteArray(32, 'x'));
  EXPECT_EQ(other.open(*a), std::nullopt);
  QByteArray tampered = *a;
  // One flipped bit is enough for the authentication check to fail.
  tampered[12] = char(tampered[12] ^ 0x01);
  EXPECT_EQ(gcm.open(tampered), std::nullopt);
  EXPECT_EQ(gcm.open(*a), QByteArray("payload")) << "a failed open leaves the key usable";
}

} // namespace

// A read apart opens documents on its thread while the window opens others
// with the same key: every value still comes back whole.
TEST(GcmKey, OneKeyServesSeveralThreadsAtOnce) {
  Crypto::GcmKey gcm(QByteArray(32, 'k'));
  std::atomic<int> wrong = 0;
  const auto work = [&](char mark) {
    for (int i = 0; i < 2000; ++i) {
      // Length, letter and counter vary, so a value mixed up between threads or rounds would not
      // compare equal.
      const QByteArray plain = QByteArray(64 + i % 50, mark) + QByteArray::number(i);
      const auto sealed = gcm.seal(plain);
      const auto opened = sealed ? gcm.open(*sealed) : std::nullopt;
      if (!opened || *opened != plain) ++wrong;
    }
  };
  std::thread other(work, 'a');
  work('b');
  other.join();
  EXPECT_EQ(wrong.load(), 0);
}
