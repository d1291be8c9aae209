// Sign-in, session switching and staff activation against the local stand-in
// of the backend, through the real HTTP client.
#include "offline/desktop_auth_test_access.h"
#include "offline/desktop_standin_fixture.h"

#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/session_vault.h"

#include <QDateTime>
#include <QTest>

namespace {

class DesktopAuthOnline : public test::DesktopStandInFixture {
protected:
  void SetUp() override {
    // Has to run first: `standIn` and `ownerId` used below come from the base, and the sign-in
    // state of DesktopAuth is reset there.
    DesktopStandInFixture::SetUp();
    standIn->putRows("providers",
                     {row({{"id", "h1"}, {"name", "فندق الواحة"}, {"account_id", ownerId}})});
    // The returned id goes into both the employee row and the role row, so that account, employee
    // and role belong to one person.
    employeeId = standIn->createUser("ali@example.test", "", "ali-backend-1");
    standIn->putRows("provider_employees", {row({{"id", employeeId},
                                                 {"provider_id", "h1"},
                                                 {"full_name", "علي"},
                                                 {"is_active", true}})});
    standIn->putRows("hotel_staff_roles", {row({{"id", "r1"},
                                                {"provider_id", "h1"},
                                                {"employee_id", employeeId},
                                                {"role", "reception"}})});
    connectDesk();
  }
  SignInResult login(const QString &name, const QString &password) {
    return test::run(DesktopAuth::adminLogin(name, password));
  }
  QString backendUser() const { return BackendClient::instance()->currentUserId(); }

  QString employeeId;
};

TEST_F(DesktopAuthOnline, OwnerSignsInOnlineThenOfflineOnlyWhenTheBackendIsGone) {
  const SignInResult online = login("owner", kOwnerPassword);
  ASSERT_TRUE(online.user) << online.err.value_or("").toStdString();
  EXPECT_FALSE(online.local);
  EXPECT_TRUE(online.user->isOwner);
  EXPECT_EQ(online.user->providerId, "h1");
  EXPECT_EQ(online.user->hotelName, "فندق الواحة");
  EXPECT_EQ(online.user->login, kOwnerEmail);
  EXPECT_EQ(backendUser(), ownerId);
  // The token is sealed under a key made from the uid and the password together. Opening it with
  // that key has to give the refresh token of the live session, otherwise a later switch back to
  // the owner would use a stale one.
  const auto sealed = LocalDb::getMeta("rtk:" + ownerId);
  ASSERT_TRUE(sealed);
  EXPECT_EQ(SessionVault::openToken(*sealed, SessionVault::vaultKey(ownerId, kOwnerPassword)),
            BackendClient::instance()->currentSession()->refreshToken);

  // A refusal by a reachable backend never falls back to the device's copy.
  EXPECT_EQ(login("owner", "Owner-pass-X").err, "بيانات الدخول غير صحيحة.");

  standIn->stop();
  // The name is typed in capitals on purpose: the device's register finds the owner without regard
  // to case.
  const SignInResult offline = login("OWNER", kOwnerPassword);
  ASSERT_TRUE(offline.user) << offline.err.value_or("").toStdString();
  EXPECT_TRUE(offline.local);
  // The good sign-in before it left no wrong attempts counted, so this first wrong password leaves
  // 4 of 5.
  EXPECT_EQ(login("owner", "Owner-pass-X").err, "كلمة المرور غير صحيح (4 محاولات متبقية).");
}

TEST_F(DesktopAuthOnline, SecondFactorIsAskedThenChecked) {
  signInOwner();
  // The factor is set up directly on the fixture's `client`, not through DesktopAuth, and is
  // verified once with a current code before the desk's sign-in is tried.
  const auto enrol = test::run(client->enrollTotp("Zentavo VEL", "VEL 1"));
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  test::run(client->challengeAndVerify(enrol.id, BackendStandIn::totpCode(enrol.secret, now)));

  EXPECT_EQ(login("owner", kOwnerPassword).err, "mfa_required");
  // A code for one hour ahead is 3600 / 30 = 120 of the usual time steps away, well outside what a
  // tolerance for clock drift would accept.
  const QString wrong = BackendStandIn::totpCode(enrol.secret, now + 3600);
  EXPECT_EQ(test::run(DesktopAuth::adminLogin("owner", kOwnerPassword, wrong)).err,
            "رمز التحقق غير صحيح");
  // The blanks around the code must be trimmed before it is sent, as they would be after a paste.
  const QString code = " " + BackendStandIn::totpCode(enrol.secret, now) + " ";
  EXPECT_TRUE(test::run(DesktopAuth::adminLogin("owner", kOwnerPassword, code)).user);
}

TEST_F(DesktopAuthOnline, ActivatedStaffTakeTheirSessionByPinAndTheOwnerGetsHisBack) {
  const SignInResult owner = login("owner", kOwnerPassword);
  ASSERT_TRUE(owner.user);
  DesktopAuth::setCurrentUser(owner.user);
  // The reply carries a magic link issued for the employee, not for the owner who asks, so the
  // session that comes from it is the employee's.
  standIn->setReply("function", "hotel-staff-session",
                    row({{"token_hash", standIn->issueMagicLink(employeeId)},
                         {"full_name", "علي"},
                         {"role", "reception"}}));
  standIn->setReply("function", "manage-provider-employee", row({{"ok", true}}));

  const ActivationResult r =
      test::run(DesktopAuth::activateStaff(employeeId, "482915", "h1", QString("ali")));
  EXPECT_TRUE(r.ok) << r.msg.value_or("").toStdString();
  EXPECT_EQ(r.msg, std::nullopt);
  // Activating an employee must leave the owner signed in at the backend, although a session for
  // somebody else was obtained on the way.
  EXPECT_EQ(backendUser(), ownerId);
  const LocalUser staff = *stored(employeeId);
  EXPECT_EQ(staff.login, "ali@example.test");
  EXPECT_EQ(DesktopAuth::byUsername("ALI")->uid, employeeId);

  // The lock screen: the receptionist enters by PIN and the session follows.
  DesktopAuth::logout();
  // The PIN has to be checked before the switch: logout takes away the key to the sealed token,
  // and verifyPin brings it back.
  ASSERT_EQ(DesktopAuth::verifyPin(staff, "482915"), std::nullopt);
  EXPECT_EQ(test::run(DesktopAuth::switchSession(staff)), std::nullopt);
  EXPECT_EQ(backendUser(), employeeId);

  DesktopAuth::logout();
  ASSERT_TRUE(login("owner", kOwnerPassword).user);
  EXPECT_EQ(test::run(DesktopAuth::switchSession(*stored(ownerId))), std::nullopt);
  EXPECT_EQ(backendUser(), ownerId);
  // A second round, after the owner has been back in between: the token kept from the first switch
  // must still open the receptionist's session.
  DesktopAuth::logout();
  ASSERT_EQ(DesktopAuth::verifyPin(staff, "482915"), std::nullopt);
  EXPECT_EQ(test::run(DesktopAuth::switchSession(staff)), std::nullopt);
  EXPECT_EQ(backendUser(), employeeId);
}

TEST_F(DesktopAuthOnline, StaffSignInWithTheirPinAsBackendPassword) {
  standIn->setReply("function", "manage-provider-employee", row({{"ok", true}}));
  const QString pinUser = standIn->createUser("sara@example.test", "", "739146", "sara");
  standIn->putRows(
      "provider_employees",
      {row({{"id", pinUser}, {"provider_id", "h1"}, {"full_name", "سارة"}, {"is_active", true}})});
  const SignInResult r = login("sara", "739146");
  ASSERT_TRUE(r.user) << r.err.value_or("").toStdString();
  EXPECT_FALSE(r.user->isAdmin());
  // No row in hotel_staff_roles was seeded for this user, so the sign-in succeeds with an empty
  // role and without admin rights.
  EXPECT_EQ(r.user->role, std::nullopt);
  // No activation step was run: signing in online with the PIN is enough to make the user
  // activated on this device.
  EXPECT_TRUE(DesktopAuth::isActivated(pinUser));
}

} // namespace
