/*
 * Exercises the register of users kept on the device: how logins are normalised, how PINs are
 * judged, hashed and changed, how wrong tries lead to locks, and how secrets are sealed. The tests
 * put users in through upsert or setPin, act through DesktopAuth, then look at both the record
 * read back and the meta keys behind it. The state lives in a database made anew for each fixture,
 * except for the clock value, which is a global that the lock-out test moves forward by hand.
 */
#include "test_support.h"

#include "offline/desktop_auth_test_access.h"

#include "offline/auth_meta.h"
#include "offline/local_db.h"
#include "platform/crypto/data_protection.h"

#include <QCryptographicHash>
#include <QFile>

#include <openssl/evp.h>

#include <gtest/gtest.h>

namespace {

// Reads the table directly, so a test sees the text as stored, still sealed, and not what the
// register opens from it. A key without a row gives an empty string.
QString rawMeta(const QString &key) {
  auto st = LocalDb::db().prepare(QStringLiteral("SELECT v FROM meta WHERE k=?"));
  st.bind(1, key);
  return st.step() ? st.text(0) : QString();
}

// In milliseconds. Nothing sets it back between tests, so a test that uses this clock should rely
// on differences and not on the starting value.
qint64 g_now = 1'700'000'000'000;
qint64 testClock() {
  return g_now;
}

class LocalUsers : public ::testing::Test {
protected:
  // Members are built in this order and destroyed in reverse, so the database is there for the
  // whole life of the auth state.
  test::FreshDb db;
  AuthFixtureState auth;
};

struct LoginCase {
  const char *typed;
  const char *expected;
};

TEST(NormalizeLogin, GivesTheStoredFormOfTelephonesAndLeavesAddressesAlone) {
  // Separators are dropped first, then the prefix decides: a leading 00 turns into +, a single
  // leading 0 gives way to +218, and a bare 218 or nine-digit number is completed. So 091-234 5678
  // becomes 0912345678 and then +218912345678. Text with an @ is only trimmed and keeps its
  // capitals.
  const LoginCase cases[] = {
      {"091-234 5678", "+218912345678"},       {"00218 91 234 5678", "+218912345678"},
      {"218912345678", "+218912345678"},       {"912345678", "+218912345678"},
      {"+44 (20) 7946-0958", "+442079460958"}, {"  Owner@Hotel.ly  ", "Owner@Hotel.ly"},
      {"00 44 20 7946 0958", "+442079460958"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(DesktopAuth::normalizeLogin(QString::fromUtf8(c.typed)),
              QString::fromUtf8(c.expected))
        << c.typed;
  }
}

TEST(WeakPin, RefusesRepeatsRunsAndWrongLengths) {
  // A run may go up or down and may wrap between 9 and 0: 789012 passes through 9, 0 and 109876
  // through 0, 9. Steps of two (024680) and pairs (112233) are accepted. A length other than six
  // is weak whatever the digits are, and so is the empty text.
  const std::pair<const char *, bool> cases[] = {
      {"000000", true}, {"777777", true},  {"123456", true},  {"789012", true},  {"901234", true},
      {"654321", true}, {"109876", true},  {"210987", true},  {"12345", true},   {"1234567", true},
      {"", true},       {"135790", false}, {"120398", false}, {"112233", false}, {"024680", false},
  };
  for (const auto &[pin, weak] : cases) {
    SCOPED_TRACE(pin);
    EXPECT_EQ(DesktopAuth::weakPin(QString::fromLatin1(pin)), weak) << pin;
  }
}

TEST_F(LocalUsers, RegisterIsSealedAndKeepsEveryField) {
  LocalUser u = makeUser("u1", "h1", true);
  u.login = "+218912345678";
  u.hotelName = "فندق النخيل";
  u.role = "manager";
  u.uname = "sara";
  DesktopAuthTestAccess::upsert(u);

  // The stored text must carry the prefix of a sealed value, while users() must still open it to a
  // record equal to the one put in.
  EXPECT_TRUE(rawMeta("users").startsWith("dp1:"));
  ASSERT_EQ(DesktopAuth::users().size(), 1);
  EXPECT_EQ(DesktopAuth::users().first(), u);
  // The key names are checked apart from the round trip, which would still succeed if writing and
  // reading changed a name together.
  for (const char *key : {"uid", "name", "login", "providerId", "hotelName", "isOwner", "admin",
                          "role", "salt", "pinHash", "pwSalt", "pwHash", "uname"})
    EXPECT_TRUE(u.toJson().contains(QLatin1String(key))) << key;
}

TEST_F(LocalUsers, UpsertOfARecordWithoutHashesKeepsTheStoredOnes) {
  LocalUser staff = makeUser("s1");
  staff.uname = "ali";
  staff.role = "reception";
  DesktopAuth::setPin(staff, "482915");
  const LocalUser before = *stored("s1");

  // This record has the same uid but no hashes, uname or role. Its name must win, while the fields
  // it lacks must not wipe the stored ones, or the user could no longer sign in with the PIN.
  LocalUser fresh = makeUser("s1");
  fresh.name = "علي الجديد";
  DesktopAuthTestAccess::upsert(fresh);

  const LocalUser after = *stored("s1");
  EXPECT_EQ(after.name, "علي الجديد");
  EXPECT_EQ(after.pinHash, before.pinHash);
  EXPECT_EQ(after.salt, before.salt);
  EXPECT_EQ(after.uname, "ali");
  EXPECT_EQ(after.role, "reception");
}

TEST_F(LocalUsers, ByUsernameFindsOnlyStaffWithAPin) {
  LocalUser owner = makeUser("o1", "h1", std::nullopt);
  owner.isOwner = true;
  owner.uname = "boss";
  LocalUser manager = makeUser("m1", "h1", true);
  manager.uname = "mona";
  LocalUser noPin = makeUser("s0");
  noPin.uname = "nopin";
  LocalUser staff = makeUser("s1");
  staff.uname = "Ali";
  // The staff user is not in this list because setPin stores a user the register does not have
  // yet. The manager gets a PIN below as well, so his absence from the lookup comes from being a
  // manager and not from a missing PIN.
  for (const LocalUser &u : {owner, manager, noPin})
    DesktopAuthTestAccess::upsert(u);
  DesktopAuth::setPin(staff, "482915");
  DesktopAuth::setPin(manager, "482915");

  // The lookup trims and ignores case on both sides: "  ALI " finds "Ali". A name of blanks finds
  // nobody.
  EXPECT_EQ(DesktopAuth::byUsername("  ALI ")->uid, "s1");
  EXPECT_FALSE(DesktopAuth::byUsername("boss"));
  EXPECT_FALSE(DesktopAuth::byUsername("mona"));
  EXPECT_FALSE(DesktopAuth::byUsername("nopin"));
  EXPECT_FALSE(DesktopAuth::byUsername("   "));
  EXPECT_TRUE(DesktopAuth::isActivated("s1"));
  EXPECT_FALSE(DesktopAuth::isActivated("m1"));
}

TEST_F(LocalUsers, RemoveUserDropsTheUserAndTheStoredTokens) {
  DesktopAuthTestAccess::upsert(makeUser("a"));
  DesktopAuthTestAccess::upsert(makeUser("b"));
  DesktopAuthTestAccess::putRt("a", "token-a");
  DesktopAuth::removeUser("a");
  ASSERT_EQ(DesktopAuth::users().size(), 1);
  EXPECT_EQ(DesktopAuth::users().first().uid, "b");
  // The tokens lie under meta keys of their own, outside the user record, so removing the record
  // alone would leave them behind.
  EXPECT_FALSE(LocalDb::getMeta("rt:a"));
  EXPECT_FALSE(LocalDb::getMeta("rtk:a"));
}

TEST_F(LocalUsers, PinHashIsPbkdf2OverTheSaltText) {
  DesktopAuth::setPin(makeUser("s1"), "482915");
  const LocalUser u = *stored("s1");
  ASSERT_TRUE(u.salt);
  EXPECT_EQ(u.salt->size(), 24);
  unsigned char out[32];
  // The salt enters PBKDF2 as the bytes of its text, without being decoded first. Decoding it
  // would give another hash, and PINs already stored would stop matching.
  const QByteArray salt = u.salt->toUtf8();
  ASSERT_EQ(PKCS5_PBKDF2_HMAC("482915", 6, reinterpret_cast<const unsigned char *>(salt.data()),
                              salt.size(), 20000, EVP_sha256(), 32, out),
            1);
  // The stored form joins the scheme, the rounds and the URL-safe base64 of the output with
  // colons. The padding is kept, so 32 bytes give 44 characters.
  const QByteArray expected =
      QByteArray(reinterpret_cast<char *>(out), 32).toBase64(QByteArray::Base64UrlEncoding);
  EXPECT_EQ(*u.pinHash, "p2:20000:" + QString::fromLatin1(expected));
}

TEST_F(LocalUsers, ThreeWrongPinsLockTheCardUntilUnlocked) {
  const LocalUser u = makeUser("s1");
  DesktopAuth::setPin(u, "482915");
  EXPECT_EQ(DesktopAuth::verifyPin(u, "000001"),
            "الرمز غير صحيح (2 محاولة متبقية قبل قفل البطاقة).");
  EXPECT_EQ(DesktopAuth::verifyPin(u, "000002"),
            "الرمز غير صحيح (1 محاولة متبقية قبل قفل البطاقة).");
  const QString locked = "بطاقتك مقفلة بعد 3 محاولات خاطئة. راجع المدير ليفتحها.";
  EXPECT_EQ(DesktopAuth::verifyPin(u, "000003"), locked);
  EXPECT_TRUE(DesktopAuth::isLocked("s1"));
  // The lock replaces the count: pf: is gone once hlr: is set. From here on the right PIN gets the
  // same refusal as a wrong one.
  EXPECT_EQ(LocalDb::getMeta("hlr:s1"), "0");
  EXPECT_FALSE(LocalDb::getMeta("pf:s1"));
  EXPECT_EQ(DesktopAuth::verifyPin(u, "482915"), locked);

  DesktopAuth::unlockLocal("s1");
  EXPECT_FALSE(DesktopAuth::isLocked("s1"));
  EXPECT_FALSE(LocalDb::getMeta("hlr:s1"));
  EXPECT_EQ(DesktopAuth::verifyPin(u, "482915"), std::nullopt);
}

TEST_F(LocalUsers, ACorrectPinClearsTheCount) {
  const LocalUser u = makeUser("s1");
  DesktopAuth::setPin(u, "482915");
  // verifyPin gives a message when it refuses and no value when it accepts, so a true result here
  // means refused.
  EXPECT_TRUE(DesktopAuth::verifyPin(u, "111111"));
  EXPECT_EQ(DesktopAuth::verifyPin(u, "482915"), std::nullopt);
  EXPECT_FALSE(LocalDb::getMeta("pf:s1"));
  // Two tries left shows that the count began again; had the first wrong PIN still counted, only
  // one would be left.
  EXPECT_EQ(DesktopAuth::verifyPin(u, "111111"),
            "الرمز غير صحيح (2 محاولة متبقية قبل قفل البطاقة).");
}

TEST_F(LocalUsers, AccountWithoutPinIsToldToAskTheManager) {
  const LocalUser u = makeUser("s1");
  DesktopAuthTestAccess::upsert(u);
  EXPECT_EQ(DesktopAuth::verifyPin(u, "482915"),
            "لا يوجد رمز لهذا الحساب. اطلب من المدير تفعيل رمزك.");
}

TEST_F(LocalUsers, LegacyPinHashIsReplacedByTheNewFormWithTheSameSalt) {
  LocalUser u = makeUser("s1");
  u.salt = "c2FsdHNhbHRzYWx0c2FsdA==";
  // The older form is the bare hex SHA-256 of the salt, a colon and the PIN, with no scheme prefix
  // to tell it by.
  u.pinHash = QString::fromLatin1(
      QCryptographicHash::hash("c2FsdHNhbHRzYWx0c2FsdA==:482915", QCryptographicHash::Sha256)
          .toHex());
  DesktopAuthTestAccess::upsert(u);
  EXPECT_TRUE(DesktopAuth::verifyPin(u, "482916"));
  // A successful check is the moment to rehash, since the new form needs the plain PIN and this
  // one has just been proved right. The wrong PIN before it must not cause a rewrite.
  EXPECT_EQ(DesktopAuth::verifyPin(u, "482915"), std::nullopt);
  const LocalUser after = *stored("s1");
  EXPECT_EQ(after.salt, u.salt);
  EXPECT_TRUE(after.pinHash->startsWith("p2:20000:"));
  EXPECT_EQ(DesktopAuth::verifyPin(after, "482915"), std::nullopt);
}

TEST_F(LocalUsers, ChangePinChecksTheOldPinAndTheNewLength) {
  const LocalUser staff = makeUser("s1");
  DesktopAuth::setPin(staff, "482915");
  const QString hash = *stored("s1")->pinHash;

  // A wrong old PIN counts towards the lock just as in verifyPin, so changing the PIN gives no
  // extra guesses.
  EXPECT_EQ(DesktopAuth::changePin(staff, "000000", "739146"),
            "الرمز غير صحيح (2 محاولة متبقية قبل قفل البطاقة).");
  // The old PIN is right each time, so the refusal concerns the new one: five digits, seven
  // digits, a letter among the digits, and a letter after five Arabic-Indic digits.
  for (const char *bad : {"73914", "7391467", "73a146", "٧٣٩١٤a"})
    EXPECT_EQ(DesktopAuth::changePin(staff, "482915", QString::fromUtf8(bad)),
              "الرمز الجديد 6 أرقام.")
        << bad;
  EXPECT_EQ(*stored("s1")->pinHash, hash);
  EXPECT_FALSE(LocalDb::getMeta("pinsync:s1"));

  EXPECT_EQ(DesktopAuth::changePin(staff, "482915", "739146"), std::nullopt);
  // The mark is set only by an accepted change of a staff PIN: the refused tries above left none,
  // and neither does the manager's change below.
  EXPECT_EQ(LocalDb::getMeta("pinsync:s1"), "1");
  // The caller's copy still holds the old hash: the register decides.
  EXPECT_TRUE(DesktopAuth::verifyPin(staff, "482915"));
  EXPECT_EQ(DesktopAuth::verifyPin(staff, "739146"), std::nullopt);

  const LocalUser manager = makeUser("m1", "h1", true);
  DesktopAuth::setPin(manager, "482915");
  EXPECT_EQ(DesktopAuth::changePin(manager, "482915", "739146"), std::nullopt);
  EXPECT_FALSE(LocalDb::getMeta("pinsync:m1"));
}

TEST_F(LocalUsers, PasswordLockoutsGrowAndSurviveARestart) {
  DesktopAuthTestAccess::setClock(&testClock);
  const QString wrong = "كلمة المرور غير صحيح (%1 محاولات متبقية).";
  const char *spans[] = {"30 ثانية", "2 دقيقة", "10 دقيقة", "30 دقيقة", "30 دقيقة"};
  // The same spans in seconds. The fifth round repeats the fourth to show that the length stops
  // growing at 30 minutes.
  const qint64 lengths[] = {30, 120, 600, 1800, 1800};
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(DesktopAuthTestAccess::fail("m1"), wrong.arg(4 - i));
    EXPECT_EQ(DesktopAuthTestAccess::fail("m1"),
              QStringLiteral("كلمة المرور خاطئ. تم إيقاف المحاولات %1.")
                  .arg(QString::fromUtf8(spans[round])));
    EXPECT_EQ(DesktopAuthTestAccess::lockMsg("m1"),
              QStringLiteral("محاولات كثيرة خاطئة، انتظر %1 ثانية.").arg(lengths[round]));
    // The level and the end are kept in meta; the count of wrong tries is not.
    DesktopAuthTestAccess::forgetInMemoryLockouts();
    // Stops 1500 ms before the end, where the message says 1 second because the rest is rounded
    // down. In the first round that is 28500 of 30000 ms. The next 1500 ms land exactly on the
    // end, which already counts as free.
    g_now += lengths[round] * 1000 - 1500;
    EXPECT_EQ(DesktopAuthTestAccess::lockMsg("m1"), "محاولات كثيرة خاطئة، انتظر 1 ثانية.");
    g_now += 1500;
    EXPECT_EQ(DesktopAuthTestAccess::lockMsg("m1"), std::nullopt);
  }
  // A correct password (or unlock) starts again from the shortest lock-out.
  DesktopAuth::unlockLocal("m1");
  // Four wrong tries only warn and the fifth locks. Without the unlock, this lock-out would last
  // 30 minutes.
  for (int i = 0; i < 4; ++i)
    DesktopAuthTestAccess::fail("m1");
  EXPECT_EQ(DesktopAuthTestAccess::fail("m1"), "كلمة المرور خاطئ. تم إيقاف المحاولات 30 ثانية.");
}

TEST_F(LocalUsers, UnreadableLockValuesCountAsAbsent) {
  DesktopAuthTestAccess::setClock(&testClock);
  LocalDb::setMeta("lock:m1", "x|y");
  EXPECT_EQ(DesktopAuthTestAccess::lockMsg("m1"), std::nullopt);
  // A count that is no number must not block the user or use up tries: the first wrong PIN still
  // leaves two.
  LocalDb::setMeta("pf:s1", "many");
  DesktopAuth::setPin(makeUser("s1"), "482915");
  EXPECT_EQ(DesktopAuth::verifyPin(makeUser("s1"), "000000"),
            "الرمز غير صحيح (2 محاولة متبقية قبل قفل البطاقة).");
}

// Where the device cannot seal, secrets stay in memory for this run only.
TEST_F(LocalUsers, SecretsThatCannotBeSealedStayInMemory) {
  test::TempFolder home;
  // A plain file stands where a folder would be needed, so nothing can be created below it and
  // sealing fails.
  QFile blocker(home.file("cfg"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QByteArray old = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", home.file("cfg/below-a-file").toUtf8());
  DataProtection::resetForTests();

  DesktopAuth::setPin(makeUser("s1"), "482915");
  DesktopAuthTestAccess::putRt("s2", "token-2");
  // Nothing may reach the table, not even as plain text, while the reads below still find the
  // values during this run.
  EXPECT_TRUE(rawMeta("users").isEmpty());
  EXPECT_TRUE(rawMeta("rt:s2").isEmpty());
  EXPECT_TRUE(AuthMeta::heldInMemory("users"));
  EXPECT_EQ(DesktopAuth::verifyPin(makeUser("s1"), "482915"), std::nullopt);
  EXPECT_EQ(DesktopAuthTestAccess::getRt("s2"), "token-2");

  // The environment is shared by the whole process, so later tests need the old value back. The
  // checks above use EXPECT, which carries on after a failure; an ASSERT there would return early
  // and leave the broken path set.
  qputenv("XDG_CONFIG_HOME", old);
  DataProtection::resetForTests();
}

} // namespace
