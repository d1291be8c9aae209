/*
 * Runs the activation of an employee on this device against a fake backend, with a manager signed
 * in. The manager's session asks for a one-time link, the client becomes the employee for a moment
 * to get a token for the vault, and then it returns to the manager, who sends the new PIN to the
 * backend. The tests break this chain at different points and check the message, the stored user,
 * the sealed token and whose session is current at the end. Failures before the employee's session
 * is obtained must leave the device as it was, while later ones only add a warning.
 */
#include "test_support.h"

#include "offline/desktop_auth_test_access.h"
#include "support/fake_backend.h"

#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/offline_sync.h"
#include "offline/session_vault.h"
#include "offline/sync_test_access.h"
#include "support/json_text.h"

#include <gtest/gtest.h>

namespace {

// Manager "m1" of hotel "h1" signed in online; "hotel-staff-session" hands out
// a one-time link for employee "s1".
class ActivateStaff : public ::testing::Test {
protected:
  void SetUp() override {
    fake = new test::FakeBackend;
    BackendClient::setInstance(fake);
    DesktopAuth::startSessionVault();
    LocalUser manager = makeUser("m1", "h1", true);
    manager.hotelName = "فندق النخيل";
    DesktopAuthTestAccess::upsert(manager);
    DesktopAuthTestAccess::setSecret("m1", "Mona!pass1");
    fake->signInAs("m1");
    // The local user and the backend session are separate states, and activation looks at both, so
    // the fixture sets both to "m1".
    DesktopAuth::setCurrentUser(manager);
    // Mixed case on purpose: the stored login is expected in lower case.
    fake->issueToken("s1", "Ali@Hotel.ly");
    fake->functions["hotel-staff-session"] = [this](const QJsonValue &body) -> QJsonValue {
      sessionBody = body.toObject();
      return row({{"token_hash", fake->issueMagicLink("s1")},
                  {"full_name", "علي"},
                  {"role", "reception"}});
    };
    fake->functions["manage-provider-employee"] = [this](const QJsonValue &body) {
      resetBody = body.toObject();
      return QJsonValue(row({{"ok", true}}));
    };
  }
  void TearDown() override {
    BackendClient::setInstance(nullptr);
    OfflineClient::resetForTests();
  }

  // Waits for the coroutine to finish, so the checks after it see the final state.
  ActivationResult activate(const QString &pin, const QString &username = "ali") {
    return test::await(DesktopAuth::activateStaff("s1", pin, "h1", username));
  }

  test::FreshDb db;
  AuthFixtureState auth;
  test::FakeBackend *fake = nullptr;
  QJsonObject sessionBody;
  QJsonObject resetBody;
};

TEST_F(ActivateStaff, RegistersTheEmployeeWithASealedSessionAndReturnsToTheManager) {
  // The employee is already known here without a PIN, so activation has to fill in an existing
  // user.
  DesktopAuthTestAccess::upsert(makeUser("s1"));
  LocalDb::setMeta("hl:s1", "2026-01-01T10:00:00.000");

  const ActivationResult r = activate("482915");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.msg, std::nullopt);
  // The first request names the hotel and the employee; the PIN travels only in the second one.
  EXPECT_EQ(sessionBody, row({{"provider_id", "h1"}, {"employee_id", "s1"}}));
  EXPECT_EQ(resetBody,
            row({{"action", "reset_password"}, {"employeeId", "s1"}, {"password", "482915"}}));

  const LocalUser u = *stored("s1");
  EXPECT_FALSE(u.isAdmin());
  EXPECT_EQ(u.name, "علي");
  EXPECT_EQ(u.login, "ali@hotel.ly");
  EXPECT_EQ(u.hotelName, "فندق النخيل");
  EXPECT_EQ(u.role, "reception");
  EXPECT_EQ(u.uname, "ali");
  EXPECT_TRUE(u.pinHash->startsWith("p2:20000:"));
  EXPECT_TRUE(DesktopAuth::isActivated("s1"));
  EXPECT_FALSE(DesktopAuth::isLocked("s1"));
  EXPECT_EQ(LocalDb::getMeta("emp:h1:s1"), "s1");
  // The client was signed in as "s1" in between, so this shows that the manager's session was put
  // back.
  EXPECT_EQ(fake->currentUserId(), "m1");

  EXPECT_FALSE(LocalDb::getMeta("rt:s1"));
  const auto sealed = LocalDb::getMeta("rtk:s1");
  ASSERT_TRUE(sealed);
  // Opening with a key made from the PIN proves which secret sealed the token, not just that a row
  // exists.
  EXPECT_TRUE(SessionVault::openToken(*sealed, SessionVault::vaultKey("s1", "482915")));

  // The employee's session can be taken up later from the PIN alone.
  DesktopAuth::logout();
  // Must come before switchSession: the sign-out dropped the vault key, and the PIN check restores
  // it so that the token can be opened.
  ASSERT_EQ(DesktopAuth::verifyPin(u, "482915"), std::nullopt);
  EXPECT_EQ(test::await(DesktopAuth::switchSession(u)), std::nullopt);
  EXPECT_EQ(fake->currentUserId(), "s1");
}

// Typed in Arabic-Indic digits, the PIN reaches the backend and the register as its digits.
TEST_F(ActivateStaff, ArabicIndicDigitsGoOutAsAsciiDigits) {
  DesktopAuthTestAccess::upsert(makeUser("s1"));
  EXPECT_TRUE(activate("٤٨٢٩١٥").ok);
  EXPECT_EQ(resetBody.value("password"), QJsonValue("482915"));
  // Checked with ASCII digits, so the hash must have been made from the converted PIN and not from
  // the typed characters.
  EXPECT_EQ(DesktopAuth::verifyPin(*stored("s1"), "482915"), std::nullopt);
}

TEST_F(ActivateStaff, RefusesWithoutAManagerOrWithABadPinAndChangesNothing) {
  const QString manager = "يلزم أن تكون مسجّلاً كمدير.";
  const QString badPin = "الرمز 6 أرقام.";
  struct Case {
    std::optional<LocalUser> current;
    QString pin;
    QString message;
  };
  const auto m1 = DesktopAuth::currentUser();
  // The first two cases have a good PIN but no manager: nobody signed in, then an ordinary
  // employee. The rest keep the manager and spoil the PIN with five digits, seven digits, a
  // letter, or nothing.
  const Case cases[] = {
      {std::nullopt, "482915", manager},
      {makeUser("s2"), "482915", manager},
      {m1, "48291", badPin},
      {m1, "4829150", badPin},
      {m1, "48a915", badPin},
      {m1, "", badPin},
  };
  const auto before = DesktopAuth::users();
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.pin.toStdString() << ": " << c.message.toStdString());
    DesktopAuth::setCurrentUser(c.current);
    const ActivationResult r = activate(c.pin);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.msg, c.message) << c.pin.toStdString();
  }
  // No request at all means that the refusals come before the backend is asked.
  EXPECT_TRUE(fake->calls().isEmpty());
  EXPECT_EQ(DesktopAuth::users(), before);
}

TEST_F(ActivateStaff, WithoutANetwork) {
  fake->offline = true;
  // The manager's session is already current here, so it is the request itself that fails.
  EXPECT_EQ(activate("482915").msg, "تعذّر الاتصال بالخادم. التفعيل يحتاج إنترنت.");

  // The manager's session cannot be made current at all.
  fake->offline = false;
  // With another user's session in the client, activation first has to switch to the manager,
  // which cannot be done offline; hence a different message.
  fake->signInAs("s7");
  fake->offline = true;
  EXPECT_EQ(activate("482915").msg,
            "جلسة المدير غير مفعّلة. اتصل بالإنترنت ثم أعد تسجيل الدخول كمدير.");
  EXPECT_FALSE(stored("s1"));
}

TEST_F(ActivateStaff, FunctionErrorsBecomeTheirMessages) {
  // Known codes have their own text. An unknown one is shown in brackets, as with "quota", and a
  // reply without an error code, or one that is not an object, gets the general text.
  const std::pair<QJsonValue, QString> cases[] = {
      {row({{"error", "forbidden"}}), "ليست لديك صلاحية تفعيل الموظفين."},
      {row({{"error", "employee_not_found"}}), "الموظف غير موجود أو موقوف."},
      {row({{"error", "reactivate_owner_only"}}),
       "هذا الموظف مفعّل من قبل؛ إعادة تفعيله أو تغيير رمزه من صلاحيات المالك فقط."},
      {row({{"error", "manager_uses_password"}}), "المدير يدخل بكلمة المرور ولا يحتاج رمزاً."},
      {row({{"error", "no_email"}}), "حساب الموظف لا يملك بريداً إلكترونياً."},
      {row({{"error", "unauthorized"}}), "انتهت جلسة المدير. أعد تسجيل الدخول بالإنترنت."},
      {row({{"error", "quota"}}), "تعذّر التفعيل (quota)."},
      {row({{"message", "x"}}), "تعذّر التفعيل."},
      {QJsonValue("<html>bad gateway</html>"), "تعذّر التفعيل."},
  };
  for (const auto &[body, message] : cases) {
    SCOPED_TRACE(test::jsonText(body));
    fake->functions["hotel-staff-session"] = [&body](const QJsonValue &) -> QJsonValue {
      throw BackendFunctionError("refused", 400, body);
    };
    const ActivationResult r = activate("482915");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.msg, message) << message.toStdString();
  }
  // This call succeeds but brings no token_hash, so there is no link to redeem, and that has its
  // own message.
  fake->functions["hotel-staff-session"] = [](const QJsonValue &) {
    return QJsonValue(row({{"ok", true}}));
  };
  EXPECT_EQ(activate("482915").msg, "تعذّر التفعيل. حاول مرة أخرى.");
  EXPECT_FALSE(stored("s1"));
}

TEST_F(ActivateStaff, WarnsWhenTheManagerSessionOrThePinCannotBeSpread) {
  // The employee is already registered here when the PIN is refused by the backend, so the result
  // stays ok and only carries a warning.
  fake->functions["manage-provider-employee"] = [](const QJsonValue &) -> QJsonValue {
    throw BackendFunctionError("refused", 500, QJsonValue());
  };
  ActivationResult r = activate("482915");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.msg, "فُعّل الموظف على هذا الجهاز، لكن تعذّر تعميم رمزه على الأجهزة الأخرى. "
                   "أعد تعيين الرمز لاحقاً.");

  fake->functions["hotel-staff-session"] = [this](const QJsonValue &) -> QJsonValue {
    // Revoked while the link is being handed out: the manager can still ask for it, but cannot
    // come back afterwards.
    fake->revokeTokensOf("m1");
    return row({{"token_hash", fake->issueMagicLink("s1")}});
  };
  // Drops the calls of the first activation, which did include the PIN request, so the check below
  // sees only the second.
  fake->log.clear();
  r = activate("739146");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.msg, "تم تفعيل الموظف، لكن تعذّر استرجاع جلسة المدير؛ أعد تسجيل دخولك كمدير.");
  // Sending the PIN needs the manager's session, so it is not tried once that session is lost.
  EXPECT_FALSE(fake->callNames().contains("manage-provider-employee"));
  EXPECT_TRUE(stored("s1")->hasPin());
}

// The synchroniser's cycle may come while the client holds the employee's
// session for a moment: it neither takes that session for the manager's
// account to be re-linked, nor switches back with the token the activation is
// about to use.
TEST_F(ActivateStaff, ASyncCycleMeanwhileLeavesTheHandOverAlone) {
  OfflineSync::resetForTests();
  OfflineSyncTestAccess::setHotel("h1");
  int cycles = 0;
  // Runs a whole cycle inside the signal, at the very moment the employee's session becomes
  // current. The return to "m1" also raises the signal and is passed over by the id check.
  QObject::connect(fake, &BackendClient::sessionChanged, fake,
                   [&](BackendClient::AuthEvent, const BackendSession &s) {
                     if (s.user.id != "s1") return;
                     ++cycles;
                     test::await(OfflineSync::instance().cycle());
                   });
  const ActivationResult r = activate("482915");
  // Without this count the test would also pass if no cycle had run during the hand-over.
  EXPECT_EQ(cycles, 1);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.msg, std::nullopt);
  EXPECT_FALSE(OfflineSync::instance().needsLink());
  EXPECT_EQ(fake->currentUserId(), "m1");
  EXPECT_TRUE(fake->callNames().contains("manage-provider-employee"));

  // Once it is over, a cycle passes the session check.
  test::await(OfflineSync::instance().cycle());
  EXPECT_FALSE(OfflineSync::instance().needsLink());
  OfflineSync::resetForTests();
}

TEST_F(ActivateStaff, AFailedReactivationKeepsTheWorkingToken) {
  ASSERT_TRUE(activate("482915").ok);
  const QString sealed = *LocalDb::getMeta("rtk:s1");

  // The fake never issued this hash, so redeeming it fails after the link request itself went
  // well.
  fake->functions["hotel-staff-session"] = [](const QJsonValue &) {
    return QJsonValue(row({{"token_hash", "used-up"}}));
  };
  const ActivationResult r = activate("739146");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(LocalDb::getMeta("rtk:s1"), sealed);

  DesktopAuth::logout();
  const LocalUser u = *stored("s1");
  // The first PIN must still work: the failed attempt with "739146" may replace neither the hash
  // nor the sealed token.
  ASSERT_EQ(DesktopAuth::verifyPin(u, "482915"), std::nullopt);
  EXPECT_EQ(test::await(DesktopAuth::switchSession(u)), std::nullopt);
}

TEST_F(ActivateStaff, RefreshesAnExpiredManagerSession) {
  // Activation has to renew the manager's session before it can ask for the link.
  fake->expireSession();
  EXPECT_TRUE(activate("482915").ok);
  EXPECT_EQ(fake->currentUserId(), "m1");
}

} // namespace
