/*
 * Follows a refresh token through its two places in the meta table: "rt:" plus the user id while
 * no secret is known, and "rtk:" plus the id once it is sealed under a key made from the user id
 * and the PIN or password. The tests set or drop the secret, store a token, and then read both
 * rows to see which one holds it. Signing out drops the key but keeps the sealed row, so the right
 * secret must come back before the token can be read.
 */
#include "test_support.h"

#include "offline/desktop_auth_test_access.h"

#include "offline/local_db.h"
#include "offline/session_vault.h"
#include "support/pin_cases.h"

#include <gtest/gtest.h>

namespace {

// Members are built in this order and destroyed in reverse, so the database outlives the sign-in
// state.
class SessionVaultStore : public ::testing::Test {
protected:
  test::FreshDb db;
  AuthFixtureState auth;
};

TEST(SessionVaultCrypto, SealedTokenOpensOnlyUnderItsKey) {
  const QByteArray k = SessionVault::vaultKey("u1", "482915");
  EXPECT_EQ(k.size(), 32);
  // The user id goes into the key, so two users with the same PIN do not share one.
  EXPECT_NE(k, SessionVault::vaultKey("u2", "482915"));
  const QString sealed = *SessionVault::sealToken("refresh-1", k);
  EXPECT_NE(sealed, *SessionVault::sealToken("refresh-1", k));
  EXPECT_EQ(SessionVault::openToken(sealed, k), "refresh-1");
  EXPECT_FALSE(SessionVault::openToken(sealed, SessionVault::vaultKey("u1", "482916")));

  QString damaged = sealed;
  // Picks a letter that surely differs from the one in place, or the text might stay undamaged.
  damaged[10] = damaged[10] == u'A' ? u'B' : u'A';
  for (const QString &bad : {damaged, QString("short"), QString("***"), QString()}) {
    SCOPED_TRACE(bad.toStdString());
    EXPECT_FALSE(SessionVault::openToken(bad, k)) << bad.toStdString();
  }
}

// The one PIN rule: six ASCII digits, nothing before or after them (not even a final line
// feed), no other script's digits; Arabic-Indic ones count once read as their digits.
TEST(Credentials, APinIsExactlySixAsciiDigitsOnceItsArabicIndicDigitsAreRead) {
  for (const test::PinCase &c : test::kPinCases) {
    const QString typed = QString::fromUtf8(c.typed);
    SCOPED_TRACE(typed.toStdString());
    EXPECT_EQ(Credentials::isSixDigits(DesktopAuth::pinDigits(typed)), c.pin);
  }
  // Unread, Arabic-Indic digits are not ASCII ones.
  EXPECT_FALSE(Credentials::isSixDigits(QStringLiteral("٣٨٥٢٩٧")));
}

TEST_F(SessionVaultStore, TokenKeptBeforeTheSecretMovesIntoTheVault) {
  DesktopAuthTestAccess::putRt("s1", "refresh-early");
  EXPECT_EQ(LocalDb::getMeta("rt:s1"), "refresh-early");

  DesktopAuthTestAccess::setSecret("s1", "482915");
  ASSERT_TRUE(DesktopAuthTestAccess::key("s1"));
  EXPECT_EQ(DesktopAuthTestAccess::getRt("s1"), "refresh-early");
  // The plain row must be gone once the token is sealed, or the token could still be read without
  // the secret.
  EXPECT_FALSE(LocalDb::getMeta("rt:s1"));
  const auto sealed = LocalDb::getMeta("rtk:s1");
  ASSERT_TRUE(sealed);
  EXPECT_EQ(SessionVault::openToken(*sealed, SessionVault::vaultKey("s1", "482915")),
            "refresh-early");
}

TEST_F(SessionVaultStore, WithoutTheSecretANewTokenDoesNotReplaceASealedOne) {
  DesktopAuthTestAccess::setSecret("s1", "482915");
  DesktopAuthTestAccess::putRt("s1", "refresh-1");
  DesktopAuth::logout();
  // No key is held now, so "refresh-2" can be neither sealed nor put in the plain row beside the
  // sealed one; it is dropped, and "refresh-1" is what the secret brings back.
  DesktopAuthTestAccess::putRt("s1", "refresh-2");
  EXPECT_FALSE(LocalDb::getMeta("rt:s1"));
  // Signed out, the key is gone and the token cannot be read.
  EXPECT_FALSE(DesktopAuthTestAccess::getRt("s1"));
  DesktopAuthTestAccess::setSecret("s1", "482915");
  EXPECT_EQ(DesktopAuthTestAccess::getRt("s1"), "refresh-1");
}

TEST_F(SessionVaultStore, ChangingTheSecretReKeysTheStoredToken) {
  DesktopAuthTestAccess::setSecret("s1", "482915");
  DesktopAuthTestAccess::putRt("s1", "refresh-1");
  // The old key is still held here, so the token can be opened and sealed again under the new one.
  DesktopAuthTestAccess::setSecret("s1", "739146");
  EXPECT_EQ(DesktopAuthTestAccess::getRt("s1"), "refresh-1");
  const QString sealed = *LocalDb::getMeta("rtk:s1");
  EXPECT_EQ(SessionVault::openToken(sealed, SessionVault::vaultKey("s1", "739146")), "refresh-1");
  EXPECT_FALSE(SessionVault::openToken(sealed, SessionVault::vaultKey("s1", "482915")));

  // A wrong secret after sign-out reads as no token, and the sealed one stays.
  DesktopAuth::logout();
  DesktopAuthTestAccess::setSecret("s1", "000000");
  EXPECT_FALSE(DesktopAuthTestAccess::getRt("s1"));
  // Sealing the same token twice gives different texts, so equality proves the row was not
  // rewritten.
  EXPECT_EQ(LocalDb::getMeta("rtk:s1"), sealed);
}

TEST_F(SessionVaultStore, ChangePinReKeysTheVault) {
  const LocalUser u = makeUser("s1");
  DesktopAuth::setPin(u, "482915");
  DesktopAuthTestAccess::putRt("s1", "refresh-1");
  ASSERT_EQ(DesktopAuth::changePin(u, "482915", "739146"), std::nullopt);
  DesktopAuth::logout();
  // Besides checking the PIN, this brings back the vault key that the sign-out dropped; getRt
  // depends on it.
  ASSERT_EQ(DesktopAuth::verifyPin(u, "739146"), std::nullopt);
  EXPECT_EQ(DesktopAuthTestAccess::getRt("s1"), "refresh-1");
}

} // namespace
