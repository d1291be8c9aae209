/*
 * Checks the desk's sign-in, its fallback to the device's own register, the lockouts and the
 * switching of the backend session, against a fake backend in memory. A sign-in asks `vel-login`,
 * whose reply either becomes a message or carries a refresh token; the session from that token
 * decides which user is registered on the device. Refresh tokens are kept in LocalDb's meta
 * entries: `rtk:` plus the uid when sealed under a key from the password or PIN, `rt:` plus the
 * uid when in the clear. The fake is the global BackendClient, so it is installed before the
 * session vault starts and removed before the static state is reset. Tests change the fake's
 * tables, functions and `offline` flag to set up their situation.
 */
#include "test_support.h"

#include "offline/desktop_auth_test_access.h"
#include "support/fake_backend.h"

#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/session_vault.h"

#include <gtest/gtest.h>

namespace {

const QString kOwnerPassword = QStringLiteral("Palm#2024");
// The answer when the backend cannot be reached and the device's register has no match for the
// typed name.
const QString kNoInternet =
    QStringLiteral("لا يوجد اتصال بالإنترنت. أول دخول لك على هذا الجهاز يحتاج إنترنت.");

// A hotel "h1" with its owner "o1", a manager "m1", a receptionist "s1" and a
// disabled employee "s9"; "vel-login" accepts each with its own password.
class SignIn : public ::testing::Test {
protected:
  void SetUp() override {
    fake = new test::FakeBackend;
    BackendClient::setInstance(fake);
    // Comes after setInstance, because the vault listens to the installed client for new sessions
    // and stores their tokens.
    DesktopAuth::startSessionVault();
    fake->tables["providers"] = {
        row({{"id", "h1"}, {"name", "فندق النخيل"}, {"account_id", "o1"}})};
    fake->tables["provider_employees"] = {
        row({{"id", "m1"}, {"provider_id", "h1"}, {"full_name", "منى"}, {"is_active", true}}),
        row({{"id", "s1"}, {"provider_id", "h1"}, {"full_name", "علي"}, {"is_active", true}}),
        row({{"id", "s9"}, {"provider_id", "h1"}, {"full_name", "سالم"}, {"is_active", false}}),
    };
    fake->tables["hotel_staff_roles"] = {
        row({{"provider_id", "h1"}, {"employee_id", "m1"}, {"role", "manager"}}),
        row({{"provider_id", "h1"}, {"employee_id", "s1"}, {"role", "reception"}}),
    };
    // Maps the typed name to a uid and a password. The owner has two names; "ali" and "ali7" are
    // the same employee, once with a six-digit PIN and once with a long password; "ghost" has an
    // account but no employee row.
    accounts = {{"owner@hotel.ly", {"o1", kOwnerPassword}},
                {"+218912345678", {"o1", kOwnerPassword}},
                {"mona", {"m1", "Mona!pass1"}},
                {"ali", {"s1", "482915"}},
                {"ali7", {"s1", "ali-long-password"}},
                {"salem", {"s9", "135790"}},
                {"ghost", {"g1", "135790"}}};
    fake->functions["vel-login"] = [this](const QJsonValue &body) -> QJsonValue {
      const QJsonObject b = body.toObject();
      // An unknown name and a wrong password get the same reply, so the desk cannot tell them
      // apart.
      const auto it = accounts.constFind(b.value("username").toString());
      if (it == accounts.constEnd() || it->second != b.value("password").toString())
        return row({{"ok", false}, {"error", "invalid"}});
      // The owner's e-mail is in mixed case so that a test can see the register keep it in lower
      // case. The others have no e-mail, just a telephone made from the uid: "m1" gives
      // 218900000m1.
      const QString email = it->first == "o1" ? "Owner@Hotel.ly" : "";
      const QString phone = it->first == "o1" ? "" : "218900000" + it->first;
      return row({{"ok", true}, {"refresh_token", fake->issueToken(it->first, email, phone)}});
    };
    // A successful sign-in also calls this procedure to write its log, so the fake needs an answer
    // for it.
    fake->procedures["vel_login_log_add"] = [](const QJsonValue &) { return QJsonValue(); };
  }
  void TearDown() override {
    BackendClient::setInstance(nullptr);
    OfflineClient::resetForTests();
  }

  SignInResult login(const QString &name, const QString &password,
                     const std::optional<QString> &totp = std::nullopt) {
    return test::await(DesktopAuth::adminLogin(name, password, totp));
  }

  // Members are built in this order and destroyed in reverse, so the database is there before
  // DesktopAuth is first reset and still there when it is reset at the end.
  test::FreshDb db;
  AuthFixtureState auth;
  test::FakeBackend *fake = nullptr;
  QHash<QString, std::pair<QString, QString>> accounts;
};

TEST_F(SignIn, BackendRepliesBecomeTheirMessages) {
  struct Case {
    QJsonValue reply;
    QString message;
  };
  // A lock is told in minutes: 15 when `secs` is missing, 1 for 30 seconds, and 3 for 181 seconds,
  // so a single second over does not add a minute. `ok` must be a real boolean, since the string
  // "true" counts as a refusal. An accepted sign-in without a token has its own message, and a
  // token the backend refuses shows the backend's text.
  const Case cases[] = {
      {row({{"ok", false}, {"error", "mfa_required"}}), "mfa_required"},
      {row({{"ok", false}, {"error", "bad_totp"}}), "رمز التحقق غير صحيح"},
      {row({{"ok", false}, {"error", "locked"}}), "تم قفل المحاولات مؤقتاً. حاول بعد 15 دقيقة."},
      {row({{"ok", false}, {"error", "locked"}, {"secs", 30}}),
       "تم قفل المحاولات مؤقتاً. حاول بعد 1 دقيقة."},
      {row({{"ok", false}, {"error", "locked"}, {"secs", 181}}),
       "تم قفل المحاولات مؤقتاً. حاول بعد 3 دقيقة."},
      {row({{"ok", false}, {"error", "nope"}}), "بيانات الدخول غير صحيحة."},
      {QJsonValue("not a map"), "بيانات الدخول غير صحيحة."},
      {row({{"ok", "true"}}), "بيانات الدخول غير صحيحة."},
      {row({{"ok", true}}), "تعذّر تسجيل الدخول."},
      {row({{"ok", true}, {"refresh_token", "forged"}}), "Invalid Refresh Token"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    fake->functions["vel-login"] = [&c](const QJsonValue &) { return c.reply; };
    const SignInResult r = login("owner@hotel.ly", kOwnerPassword);
    EXPECT_EQ(r.err, c.message) << c.message.toStdString();
    EXPECT_FALSE(r.user);
  }
  // Nobody may be registered by these replies, not even by the two that say `ok` but bring no
  // usable token.
  EXPECT_TRUE(DesktopAuth::users().isEmpty());
}

TEST_F(SignIn, SendsTheCodeOnlyWhenGivenAndTelephonesWithoutSpacing) {
  QJsonObject seen;
  // Keeps the request body for the checks and then refuses, so the sign-in ends there and nothing
  // is registered.
  fake->functions["vel-login"] = [&seen](const QJsonValue &body) {
    seen = body.toObject();
    return row({{"ok", false}, {"error", "bad_totp"}});
  };
  login("  091-234 (5678) ", "pw", QString("  123456 "));
  // A name that looks like a telephone number loses its blanks, dash and brackets: "  091-234
  // (5678) " is sent as 0912345678.
  EXPECT_EQ(seen.value("username"), "0912345678");
  EXPECT_EQ(seen.value("totp"), "123456");
  login(" Mona ", "pw", QString("  "));
  // Any other name is trimmed but keeps its case. A code of blanks is empty once trimmed, and then
  // the field is left out instead of being sent empty.
  EXPECT_EQ(seen.value("username"), "Mona");
  EXPECT_FALSE(seen.contains("totp"));
}

TEST_F(SignIn, OwnerOnlineIsRegisteredWithPasswordAndSealedToken) {
  // A user of another hotel is dropped: the device serves one hotel.
  DesktopAuthTestAccess::upsert(makeUser("x1", "h2"));
  // Belongs to the owner's hotel, so this record must survive the sign-in that drops "x1".
  DesktopAuthTestAccess::upsert(makeUser("s1", "h1"));

  const SignInResult r = login("owner@hotel.ly", kOwnerPassword);
  ASSERT_TRUE(r.user) << r.err->toStdString();
  EXPECT_FALSE(r.local);
  EXPECT_EQ(r.user->uid, "o1");
  EXPECT_TRUE(r.user->isOwner);
  EXPECT_TRUE(r.user->isAdmin());
  EXPECT_EQ(r.user->login, "owner@hotel.ly");
  EXPECT_EQ(r.user->name, "فندق النخيل");
  EXPECT_EQ(r.user->hotelName, "فندق النخيل");
  EXPECT_EQ(r.user->uname, "owner@hotel.ly");
  EXPECT_FALSE(r.user->role);
  EXPECT_TRUE(r.user->hasPassword());
  EXPECT_FALSE(stored("x1"));
  EXPECT_TRUE(stored("s1"));

  // The live session's token is in the vault, sealed under the password.
  const auto sealed = LocalDb::getMeta("rtk:o1");
  ASSERT_TRUE(sealed);
  EXPECT_EQ(SessionVault::openToken(*sealed, SessionVault::vaultKey("o1", kOwnerPassword)),
            fake->currentSession()->refreshToken);
  // While the password is known, no copy of the token may lie in the clear beside the sealed one.
  EXPECT_FALSE(LocalDb::getMeta("rt:o1"));
  ASSERT_TRUE(fake->callNames().contains("vel_login_log_add"));
  // The log is the last call of the sign-in. The assertion before it makes sure that there is a
  // call to read.
  const QJsonObject log = fake->calls().last().second.toObject();
  EXPECT_EQ(log.value("p_pid"), "h1");
  EXPECT_EQ(log.value("p_version"), "1.0.5");
  EXPECT_FALSE(log.value("p_device").toString().isEmpty());
}

TEST_F(SignIn, OfflineOwnerSignsInWithWhatWasTypedOrTheAccountLogin) {
  // Both names lead to "o1", but the second sign-in replaces the typed name kept from the first.
  // The session carries an e-mail and no telephone, so the number is unknown to the device once it
  // is offline.
  ASSERT_TRUE(login("+218912345678", kOwnerPassword).user);
  ASSERT_TRUE(login("owner@hotel.ly", kOwnerPassword).user);
  fake->offline = true;

  // Offline, the case and the blanks around the name do not matter.
  for (const QString &typed : {QString("OWNER@hotel.LY"), QString(" owner@hotel.ly ")}) {
    const SignInResult r = login(typed, kOwnerPassword);
    ASSERT_TRUE(r.user) << typed.toStdString() << " " << r.err.value_or("").toStdString();
    EXPECT_TRUE(r.local);
    EXPECT_EQ(r.user->uid, "o1");
  }
  EXPECT_EQ(login("+218912345678", kOwnerPassword).err, kNoInternet);
  EXPECT_EQ(login("nobody@hotel.ly", kOwnerPassword).err, kNoInternet);
  EXPECT_EQ(login("owner@hotel.ly", "wrong").err, "كلمة المرور غير صحيح (4 محاولات متبقية).");
  // A correct password clears the count of wrong ones.
  EXPECT_TRUE(login("owner@hotel.ly", kOwnerPassword).user);
  EXPECT_EQ(login("owner@hotel.ly", "wrong").err, "كلمة المرور غير صحيح (4 محاولات متبقية).");
}

TEST_F(SignIn, OfflineOwnerOfATelephoneAccountSignsInWithEitherForm) {
  // Accepts whatever is typed and gives a session with a telephone but no e-mail. The register
  // then holds the number as login and the typed Sara.Owner as a second name.
  fake->functions["vel-login"] = [this](const QJsonValue &) {
    return QJsonValue(
        row({{"ok", true}, {"refresh_token", fake->issueToken("o1", "", "218912345678")}}));
  };
  const SignInResult online = login("Sara.Owner", kOwnerPassword);
  ASSERT_TRUE(online.user);
  EXPECT_EQ(online.user->login, "+218912345678");
  fake->offline = true;
  // The different spellings have to come down to +218912345678. For example "091 234-5678" becomes
  // 0912345678, and its leading 0 then gives way to the country code 218; in "00218912345678" the
  // leading 00 stands for the plus sign.
  for (const char *typed : {"sara.owner", "SARA.OWNER", "091 234-5678", "00218912345678",
                            "218912345678", "+218 91 234 5678"})
    EXPECT_TRUE(login(typed, kOwnerPassword).local) << typed;
}

TEST_F(SignIn, OfflineFallbackOnlyWhenTheBackendCannotBeReached) {
  // One online sign-in first, so that the register has a password to compare with in the cases
  // below.
  ASSERT_TRUE(login("owner@hotel.ly", kOwnerPassword).user);
  struct Case {
    std::function<QJsonValue(const QJsonValue &)> reply;
    bool local;
  };
  // The first four cases give no verdict on the password: a refused connection, a timeout, a 502
  // and a server error inside a normal reply. There the device may answer by itself. "invalid" and
  // "locked" are verdicts, and the correct password stored on the device must not override them.
  const Case cases[] = {
      {[](const QJsonValue &) -> QJsonValue { throw BackendNetworkError("refused"); }, true},
      {[](const QJsonValue &) -> QJsonValue { throw BackendNetworkError("late", true); }, true},
      {[](const QJsonValue &) -> QJsonValue {
         throw BackendFunctionError("bad gateway", 502, QJsonValue());
       },
       true},
      {[](const QJsonValue &) {
         return QJsonValue(row({{"ok", false}, {"error", "server"}}));
       },
       true},
      {[](const QJsonValue &) {
         return QJsonValue(row({{"ok", false}, {"error", "invalid"}}));
       },
       false},
      {[](const QJsonValue &) {
         return QJsonValue(row({{"ok", false}, {"error", "locked"}}));
       },
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "reply " << &c - cases);
    fake->functions["vel-login"] = c.reply;
    const SignInResult r = login("owner@hotel.ly", kOwnerPassword);
    EXPECT_EQ(r.user.has_value(), c.local) << r.err.value_or("").toStdString();
    EXPECT_EQ(r.local, c.local);
  }
  // Without a backend client at all the device's register answers too.
  BackendClient::setInstance(nullptr);
  EXPECT_TRUE(login("owner@hotel.ly", kOwnerPassword).local);
}

TEST_F(SignIn, OfflineLockOutStopsComparingPasswords) {
  ASSERT_TRUE(login("mona", "Mona!pass1").user);
  fake->offline = true;
  // Four wrong passwords use up the attempts that may still fail freely; the fifth, below, starts
  // the pause of 30 seconds.
  for (int i = 0; i < 4; ++i)
    login("mona", "wrong");
  EXPECT_EQ(login("mona", "wrong").err, "كلمة المرور خاطئ. تم إيقاف المحاولات 30 ثانية.");
  // The right password is refused too while the pause lasts. The message ends with the time left,
  // which depends on when the test gets here, so its beginning is what gets compared.
  const auto waiting = login("mona", "Mona!pass1").err;
  ASSERT_TRUE(waiting);
  EXPECT_TRUE(waiting->startsWith("محاولات كثيرة خاطئة، انتظر ")) << waiting->toStdString();
}

TEST_F(SignIn, ManagerGetsRoleAndRights) {
  const SignInResult r = login("mona", "Mona!pass1");
  ASSERT_TRUE(r.user);
  // The role comes from the hotel_staff_roles row of "m1". Being a manager sets `admin` without
  // making the user an owner.
  EXPECT_EQ(r.user->role, "manager");
  EXPECT_EQ(r.user->admin, true);
  EXPECT_FALSE(r.user->isOwner);
  EXPECT_EQ(r.user->name, "منى");
  EXPECT_EQ(r.user->hotelName, "فندق النخيل");
  // Without an e-mail, the login is the session's telephone with a plus sign in front.
  EXPECT_EQ(r.user->login, "+218900000m1");
}

TEST_F(SignIn, StaffOnlineWithTheirPinAreRegisteredAndUnlocked) {
  // Starts with another PIN and locks the card by three wrong ones. The online sign-in below has
  // to lift that lock and put the PIN just used in place of the old one.
  DesktopAuth::setPin(makeUser("s1"), "111111");
  for (const char *pin : {"000001", "000002", "000003"})
    DesktopAuth::verifyPin(makeUser("s1"), pin);
  ASSERT_TRUE(DesktopAuth::isLocked("s1"));

  const SignInResult r = login("ali", "482915");
  ASSERT_TRUE(r.user);
  EXPECT_FALSE(r.user->isAdmin());
  EXPECT_EQ(r.user->role, "reception");
  EXPECT_FALSE(DesktopAuth::isLocked("s1"));
  EXPECT_EQ(DesktopAuth::byUsername("ali")->uid, "s1");
  // The device now accepts the PIN that the backend confirmed, not the 111111 set at the start.
  EXPECT_EQ(DesktopAuth::verifyPin(*stored("s1"), "482915"), std::nullopt);
  EXPECT_TRUE(LocalDb::getMeta("rtk:s1"));
}

TEST_F(SignIn, StaffWithoutASixDigitPinOrDisabledAreRefusedAndSignedOut) {
  // The password is right and "s1" is an active employee; the refusal is about its form, because
  // the lock screen works with six digits.
  EXPECT_EQ(login("ali7", "ali-long-password").err, "الموظف يدخل برمزه المكوّن من 6 أرقام.");
  EXPECT_FALSE(fake->currentSession());
  // One is a disabled employee and the other has no employee row. `vel-login` accepts both
  // passwords, so the refusal comes after the token was issued and must not leave a session
  // behind.
  for (const char *unlinked : {"salem", "ghost"}) {
    EXPECT_EQ(login(unlinked, "135790").err, "هذا الحساب غير مرتبط بفندق أو معطّل.");
    EXPECT_FALSE(fake->currentSession());
  }
  EXPECT_TRUE(DesktopAuth::users().isEmpty());
}

TEST_F(SignIn, NeedsUsernameFollowsTheReply) {
  fake->functions["vel-login"] = [this](const QJsonValue &) {
    return QJsonValue(row({{"ok", true},
                           {"needs_username", true},
                           {"refresh_token", fake->issueToken("o1", "owner@hotel.ly")}}));
  };
  const SignInResult r = login("owner@hotel.ly", "x");
  ASSERT_TRUE(r.user);
  EXPECT_TRUE(DesktopAuth::needsUsername());
  // The typed name is not kept as the user name when the reply says that one still has to be
  // chosen.
  EXPECT_FALSE(r.user->uname);
}

TEST_F(SignIn, PasswordChangedOnlineIsTakenUpByTheDevice) {
  ASSERT_TRUE(login("owner@hotel.ly", kOwnerPassword).user);
  // Has to change two things together: the password the device compares with offline, and the key
  // under which the stored token is sealed. If the token stayed under the old key, the new
  // password could not open it.
  test::await(DesktopAuth::updateLocalPassword("New#Pass9"));
  const auto sealed = LocalDb::getMeta("rtk:o1");
  ASSERT_TRUE(sealed);
  EXPECT_TRUE(SessionVault::openToken(*sealed, SessionVault::vaultKey("o1", "New#Pass9")));
  fake->offline = true;
  EXPECT_TRUE(login("owner@hotel.ly", "New#Pass9").local);
  EXPECT_FALSE(login("owner@hotel.ly", kOwnerPassword).user);
}

TEST_F(SignIn, CurrentUserIdReachesTheLocalClient) {
  LocalUser u = makeUser("s1");
  DesktopAuth::setCurrentUser(u);
  EXPECT_EQ(OfflineClient::currentUserId(), "s1");
  DesktopAuth::logout();
  EXPECT_FALSE(DesktopAuth::currentUser());
  // After logout the local client holds an empty id, so it no longer acts for the last user.
  EXPECT_EQ(OfflineClient::currentUserId(), "");
}

// --- session switching ---

class SwitchSession : public SignIn {};

TEST_F(SwitchSession, ResultsForEachSituation) {
  const LocalUser staff = makeUser("s1");
  // The PIN is set but no token has been stored yet, which is the "no_token" case.
  DesktopAuth::setPin(staff, "482915");
  EXPECT_EQ(test::await(DesktopAuth::switchSession(staff)), "no_token");

  DesktopAuthTestAccess::putRt("s1", fake->issueToken("s1"));
  EXPECT_EQ(test::await(DesktopAuth::switchSession(staff)), std::nullopt);
  EXPECT_EQ(fake->currentUserId(), "s1");
  // The rotated token that came with the switch is the one kept.
  EXPECT_EQ(DesktopAuthTestAccess::getRt("s1"), fake->currentSession()->refreshToken);
  // Switching to the user whose session is already active succeeds as well.
  EXPECT_EQ(test::await(DesktopAuth::switchSession(staff)), std::nullopt);

  const LocalUser other = makeUser("s2");
  DesktopAuth::setPin(other, "739146");
  // A token stored for "s2" that opens the session of "s3": the switch compares the uid it gets
  // with the one it wanted and reports a mismatch.
  DesktopAuthTestAccess::putRt("s2", fake->issueToken("s3"));
  EXPECT_EQ(test::await(DesktopAuth::switchSession(other)), "mismatch");

  DesktopAuthTestAccess::putRt("s2", "revoked");
  EXPECT_EQ(test::await(DesktopAuth::switchSession(other)), "failed");
  fake->offline = true;
  // This token is good, but the backend is out of reach. The result is the same "failed" as for
  // the revoked one.
  DesktopAuthTestAccess::putRt("s2", fake->issueToken("s2"));
  EXPECT_EQ(test::await(DesktopAuth::switchSession(other)), "failed");
}

TEST_F(SwitchSession, TokenStoredBeforeThePinWasKnownWorksAfterThePin) {
  const LocalUser staff = makeUser("s1");
  DesktopAuth::setPin(staff, "482915");
  // Logout takes away the key to the vault, so the token that arrives next cannot be sealed.
  DesktopAuth::logout();
  fake->signInAs("s1"); // the listener keeps it in the clear form only
  EXPECT_FALSE(LocalDb::getMeta("rtk:s1"));
  ASSERT_TRUE(LocalDb::getMeta("rt:s1"));
  // Puts another user in session, so that the switch below really has to change it.
  fake->signInAs("o1");

  ASSERT_EQ(DesktopAuth::verifyPin(staff, "482915"), std::nullopt);
  EXPECT_EQ(test::await(DesktopAuth::switchSession(staff)), std::nullopt);
  EXPECT_EQ(fake->currentUserId(), "s1");
  // Once the PIN has given the key, the switch moves the token to its sealed entry and removes the
  // clear one.
  EXPECT_FALSE(LocalDb::getMeta("rt:s1"));
  EXPECT_TRUE(LocalDb::getMeta("rtk:s1"));
}

TEST_F(SwitchSession, SendsAPinChangedOfflineAndClearsTheMarkWhenAccepted) {
  const LocalUser staff = makeUser("s1");
  DesktopAuth::setPin(staff, "482915");
  DesktopAuthTestAccess::putRt("s1", fake->issueToken("s1"));
  fake->offline = true;
  // Offline, the change is made on the device and marked under "pinsync:s1". The token was sealed
  // under the old PIN and must stay usable under the new one, otherwise the switch below would
  // fail.
  ASSERT_EQ(DesktopAuth::changePin(staff, "482915", "739146"), std::nullopt);
  fake->offline = false;

  QJsonValue answer = row({{"ok", false}});
  // Captures `answer` by reference, so the assignment further down changes the reply without
  // installing a new function.
  fake->functions["hotel-staff-pin"] = [&answer](const QJsonValue &) { return answer; };
  // A PIN the backend did not accept does not stop the switch. The mark stays, and the next switch
  // sends the PIN again.
  EXPECT_EQ(test::await(DesktopAuth::switchSession(staff)), std::nullopt);
  EXPECT_EQ(fake->calls().last().second.toObject().value("pin"), "739146");
  EXPECT_EQ(LocalDb::getMeta("pinsync:s1"), "1");

  answer = row({{"ok", true}});
  EXPECT_EQ(test::await(DesktopAuth::switchSession(staff)), std::nullopt);
  EXPECT_FALSE(LocalDb::getMeta("pinsync:s1"));
}

TEST_F(SwitchSession, CardLocksAreReportedOnceAndLiftedWhenOpened) {
  const LocalUser staff = makeUser("s1");
  DesktopAuth::setPin(staff, "482915");
  for (const char *pin : {"000001", "000002", "000003"})
    DesktopAuth::verifyPin(staff, pin);
  QJsonValue stillLocked = true;
  fake->procedures["hotel_staff_report_lock"] = [](const QJsonValue &) { return QJsonValue(); };
  // The reply `true` means the card is still locked at the backend, `false` that it has been
  // opened there.
  fake->procedures["hotel_staff_lock_open"] = [&stillLocked](const QJsonValue &) {
    return stillLocked;
  };

  // The first run reports the lock and notes this under "hlr:s1". Later runs see the note and ask
  // whether the lock was opened, which is why the report appears once in the list of calls at the
  // end.
  test::await(DesktopAuth::syncLocks());
  EXPECT_EQ(fake->callNames(), QStringList({"hotel_staff_report_lock"}));
  EXPECT_EQ(fake->calls().first().second.toObject().value("p_emp"), "s1");
  EXPECT_EQ(LocalDb::getMeta("hlr:s1"), "1");
  test::await(DesktopAuth::syncLocks());
  EXPECT_TRUE(DesktopAuth::isLocked("s1"));
  stillLocked = false;
  test::await(DesktopAuth::syncLocks());
  EXPECT_FALSE(DesktopAuth::isLocked("s1"));
  EXPECT_EQ(fake->callNames(), QStringList({"hotel_staff_report_lock", "hotel_staff_lock_open",
                                            "hotel_staff_lock_open"}));
}

} // namespace
