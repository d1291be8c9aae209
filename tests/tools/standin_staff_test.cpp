// The stand-in's staff functions and procedures driven by the program's own
// services over HTTP: the owner adds a receptionist who then signs in with
// the new PIN, job titles and jobs are kept, and a receptionist may not add
// staff. Then the staff page's own roads end to end: the wizard's create call
// and what follows it, the sign-in of a suspended or locked employee, the
// username, PIN and card-unlock calls, and the activity log.
#include "platform/backend/standin_fixture.h"

#include "features/folio/activity_log_service.h"
#include "features/hotel_common/hotel_staff_roles.h"
#include "features/staff/hotel_jobs_service.h"
#include "features/staff/hotel_payroll_service.h"
#include "features/staff/staff_accounts_service.h"
#include "features/staff/staff_onboarding.h"
#include "features/staff/staff_rules.h"
#include "features/treasury/hotel_treasury_service.h"
#include "offline/desktop_auth.h"
#include "offline/login_service.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/offline_sync.h"
#include "platform/backend/backend_error.h"
#include "support/qstring_print.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kPid = u"5b1e7c3a-93d2-4f7e-a0c4-2d6f81b4e9aa"_s;

class StaffStandInTest : public test::StandInFixture {
protected:
  void SetUp() override {
    StandInFixture::SetUp();
    QJsonObject seed{
        {"tables",
         QJsonObject{{"providers", QJsonArray{QJsonObject{
                                       {"id", kPid}, {"account_id", ownerId}, {"name", "فندق"}}}}}},
        {"role_presets", QJsonObject{{"manager", QJsonArray{"*"}},
                                     {"reception", QJsonArray{"res", "ci", "trer"}}}}};
    ASSERT_TRUE(standIn->seed(seed).isEmpty());
    signInOwner();
    OfflineClient::resetForTests();
    OfflineClient::setOnline([] { return true; });
    BackendClient *owner = client.release();
    BackendClient::setInstance(owner);
    OfflineClient::setRemoteRpc(
        [owner](QString name, QJsonObject params) { return owner->rpc(name, params); });
  }
  void TearDown() override {
    OfflineClient::resetForTests();
    BackendClient::setInstance(nullptr);
    StandInFixture::TearDown();
  }

  // What the program's sign-in function answers for that username and password.
  QJsonObject signIn(const QString &username, const QString &password) {
    auto fresh = makeClient();
    QJsonObject body{{"username", username}, {"password", password}};
    return test::run(fresh->invokeFunction("vel-login", body)).toObject();
  }
};

TEST_F(StaffStandInTest, TheOwnerAddsAReceptionistWhoSignsInWithTheNewPin) {
  const QString pin = staff::genPin();
  QJsonObject body{{"action", "create"},
                   {"fullName", "رنا الكيلاني"},
                   {"phone", "+218912223344"},
                   {"password", pin},
                   {"canManageBookings", true},
                   {"canManageFinance", false}};
  const QJsonValue made = test::run(StaffAccountsService::createEmployee(body));
  const QString id = made.toObject().value("id").toString();
  ASSERT_FALSE(id.isEmpty());
  test::run(StaffAccountsService::setUsername(kPid, id, " Rana.K "));
  const StaffLogins logins = test::run(StaffAccountsService::logins(kPid));
  EXPECT_EQ(logins.unames.value(id), u"rana.k"_s);

  // The job: a title typed in is created, then given.
  const QString job = test::run(HotelJobsService::add(kPid, "مسؤول المسبح"));
  test::run(HotelJobsService::setStaffJob(kPid, id, job, true));
  test::run(HotelJobsService::setHours(kPid, id, u"07:00"_s, u"15:00"_s));
  const auto info = test::run(HotelJobsService::staffInfo(kPid));
  EXPECT_EQ(info.value(id).label, u"مسؤول المسبح"_s);
  EXPECT_TRUE(info.value(id).hasLogin);
  EXPECT_EQ(info.value(id).workStart, u"07:00"_s);

  const QJsonObject in = signIn("RANA.K", pin);
  EXPECT_EQ(in.value("ok"), QJsonValue(true)) << QJsonDocument(in).toJson().toStdString();
  EXPECT_FALSE(in.value("access_token").toString().isEmpty());

  // The same number twice is refused, in words that name the number.
  const auto refused =
      test::errorOf<BackendFunctionError>(StaffAccountsService::createEmployee(body));
  EXPECT_TRUE(staff::createFailure(std::make_exception_ptr(refused), "x", "y")
                  .first.contains(u"الرقم"_s));
}

TEST_F(StaffStandInTest, FiveWrongPinsLockTheSignIn) {
  const QString pin = u"583920"_s;
  QJsonObject body{{"action", "create"}, {"fullName", "سالم"}, {"password", pin}};
  const QString id = test::run(StaffAccountsService::createEmployee(body)).toObject().value("id").toString();
  test::run(StaffAccountsService::setUsername(kPid, id, "salem.w"));
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(signIn("salem.w", "111222").value("error"), QJsonValue("invalid"));
  EXPECT_EQ(signIn("salem.w", "111222").value("error"), QJsonValue("locked"));
  EXPECT_EQ(signIn("salem.w", pin).value("error"), QJsonValue("locked"));
}

TEST_F(StaffStandInTest, ATreasuryGivenToAnEmployeeNamesHim) {
  QJsonObject body{{"action", "create"}, {"fullName", "نادر الشريف"}, {"password", "583920"}};
  const QString id =
      test::run(StaffAccountsService::createEmployee(body)).toObject().value("id").toString();
  test::run(StaffAccountsService::setTreasury(kPid, id, u"new"_s, std::nullopt));
  const QList<QJsonObject> made = standIn->rows(u"hotel_treasuries"_s);
  ASSERT_EQ(made.size(), 1);
  const HTreSummary summary = test::run(HotelTreasuryService::summary(kPid));
  const HTre *tre = summary.find(made.at(0).value("id").toString());
  ASSERT_TRUE(tre);
  EXPECT_EQ(tre->owner, std::optional<QString>(u"نادر الشريف"_s));
  EXPECT_EQ(test::run(StaffAccountsService::treInfo(kPid)).names.value(id), tre->name);
}

// The owner of this hotel may change its employees, not move one to a hotel that is not theirs.
// A PIN the employee changed on a desk reaches the backend as the desk sends it, and becomes
// the employee's sign-in there; an owner gets back in by a code sent to the telephone.
TEST_F(StaffStandInTest, ANewPinAndAPasswordResetReachTheBackend) {
  QJsonObject body{{"action", "create"}, {"fullName", "سالم"}, {"phone", "+218912223344"},
                   {"password", "583920"}};
  const QString id = test::run(StaffAccountsService::createEmployee(body)).toObject().value("id").toString();
  test::run(StaffAccountsService::setUsername(kPid, id, "salem.w"));
  auto salem = makeClient();
  test::run(salem->setSession(signIn("salem.w", "583920").value("refresh_token").toString()));
  // A PIN is six digits and nothing after them: with a final line feed the six
  // digits alone would never sign in.
  for (const QString &bad : {u"58392a"_s, u"123456\n"_s, u"12345"_s, u"١٢٣٤٥٦"_s})
    EXPECT_EQ(test::errorOf<BackendFunctionError>(
                  salem->invokeFunction("hotel-staff-pin", QJsonObject{{"pin", bad}}))
                  .httpStatus,
              400)
        << bad.toStdString();
  EXPECT_EQ(test::run(salem->invokeFunction("hotel-staff-pin", QJsonObject{{"pin", "736152"}}))
                .toObject()
                .value("ok"),
            QJsonValue(true));
  EXPECT_EQ(signIn("salem.w", "583920").value("error"), QJsonValue("invalid"));
  EXPECT_EQ(signIn("salem.w", "736152").value("ok"), QJsonValue(true));
  // The owner has a password, not a PIN.
  EXPECT_EQ(test::errorOf<BackendFunctionError>(
                BackendClient::instance()->invokeFunction("hotel-staff-pin", QJsonObject{{"pin", "736152"}}))
                .httpStatus,
            403);

  const auto reset = [](QJsonObject b) { return test::run(LoginService::resetPassword(std::move(b))); };
  // An employee without the manager's role, or nobody, is answered alike and sent nothing.
  EXPECT_EQ(reset({{"action", "request"}, {"identifier", "salem.w"}}), std::nullopt);
  EXPECT_EQ(reset({{"action", "request"}, {"identifier", "nobody"}}), std::nullopt);
  EXPECT_TRUE(standIn->lastPhoneCode("+218912223344").isEmpty());
  EXPECT_EQ(reset({{"action", "request"}, {"identifier", "0910000001"}}), std::nullopt);
  const QString code = standIn->lastPhoneCode(kOwnerPhone);
  ASSERT_EQ(code.size(), 6);
  const QString wrong = code == "000000" ? "111111" : "000000";
  const QJsonObject confirm{{"action", "confirm"}, {"identifier", "+218910000001"}};
  const auto with = [&](const QString &c, const QString &password) {
    QJsonObject b = confirm;
    b.insert("code", c);
    b.insert("new_password", password);
    return reset(b);
  };
  EXPECT_EQ(with(wrong, "New-pass-9"), u"رمز التحقق غير صحيح أو انتهت صلاحيته."_s);
  EXPECT_EQ(with(code, "newpass9"), u"كلمة المرور 6 خانات على الأقل: حرف كبير وصغير ورقم."_s);
  EXPECT_EQ(with(code, "New-pass-9"), std::nullopt);
  EXPECT_EQ(with(code, "Other-pass-9"), u"رمز التحقق غير صحيح أو انتهت صلاحيته."_s);
  EXPECT_NO_THROW(test::run(makeClient()->signInWithEmail(kOwnerEmail, "New-pass-9")));
}

// A guesser of the owner's reset code: five wrong codes in an hour, across all
// the codes of the account, lock the reset; three codes an hour at most; the
// lock names the minutes left and ends with the hour, on the stand-in's clock.
TEST_F(StaffStandInTest, AResetCodeGuesserIsRefusedWithinAFewTriesAndNeverReachesTheCode) {
  const QDateTime start = QDateTime::currentDateTimeUtc();
  QDateTime now = start;
  standIn->setClock([&now] { return now; });
  const auto reset = [](QJsonObject b) { return test::run(LoginService::resetPassword(std::move(b))); };
  const auto request = [&] { return reset({{"action", "request"}, {"identifier", "owner"}}); };
  const auto confirm = [&](const QString &code) {
    return reset({{"action", "confirm"}, {"identifier", "owner"}, {"code", code},
                  {"new_password", "New-pass-9"}});
  };
  const QString wrongCode = u"رمز التحقق غير صحيح أو انتهت صلاحيته."_s;
  const QString locked = u"تم قفل المحاولات مؤقتاً. حاول بعد %1 دقيقة."_s;
  const auto other = [](const QString &code) { return code == "000000" ? u"111111"_s : u"000000"_s; };

  ASSERT_EQ(request(), std::nullopt);
  const QString first = standIn->lastPhoneCode(kOwnerPhone);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(confirm(other(first)), wrongCode) << i;
  EXPECT_EQ(confirm(other(first)), locked.arg(60));
  EXPECT_EQ(confirm(first), locked.arg(60)); // the right code no longer opens it

  // A fresh code does not give fresh tries, and a fourth code in the hour is refused.
  now = start.addSecs(10 * 60);
  ASSERT_EQ(request(), std::nullopt);
  EXPECT_EQ(confirm(standIn->lastPhoneCode(kOwnerPhone)), locked.arg(50));
  EXPECT_EQ(request(), std::nullopt);
  EXPECT_EQ(request(), locked.arg(50));
  EXPECT_NO_THROW(test::run(makeClient()->signInWithEmail(kOwnerEmail, kOwnerPassword)));

  // Once the hour is over the owner gets back in.
  now = start.addSecs(61 * 60);
  ASSERT_EQ(request(), std::nullopt);
  EXPECT_EQ(confirm(standIn->lastPhoneCode(kOwnerPhone)), std::nullopt);
  EXPECT_NO_THROW(test::run(makeClient()->signInWithEmail(kOwnerEmail, "New-pass-9")));
}

TEST_F(StaffStandInTest, ACompletedResetEndsEverySessionOfTheAccount) {
  const QString before = BackendClient::instance()->currentSession()->refreshToken;
  ASSERT_FALSE(before.isEmpty());
  const auto reset = [](QJsonObject b) { return test::run(LoginService::resetPassword(std::move(b))); };
  ASSERT_EQ(reset({{"action", "request"}, {"identifier", "owner"}}), std::nullopt);
  ASSERT_EQ(reset({{"action", "confirm"}, {"identifier", "owner"},
                   {"code", standIn->lastPhoneCode(kOwnerPhone)}, {"new_password", "New-pass-9"}}),
            std::nullopt);
  EXPECT_EQ(test::errorOf<BackendAuthError>(makeClient()->setSession(before)).httpStatus, 400);
}

// An owner, a manager, a receptionist and a name nobody has are answered
// alike, with the same work behind each answer, and limited alike.
TEST_F(StaffStandInTest, AResetIsAnsweredAlikeForAnOwnerAManagerAReceptionistAndNobody) {
  const auto staffMember = [&](const QString &phone, const QString &role) {
    const QString id = standIn->createUser({}, phone, u"Staff-pass-1"_s);
    QList<QJsonObject> people = standIn->rows(u"provider_employees"_s);
    people << QJsonObject{{"id", id}, {"provider_id", kPid}, {"full_name", role}, {"is_active", true}};
    standIn->putRows(u"provider_employees"_s, people);
    QList<QJsonObject> roles = standIn->rows(u"hotel_staff_roles"_s);
    roles << QJsonObject{{"id", role}, {"provider_id", kPid}, {"employee_id", id}, {"role", role}};
    standIn->putRows(u"hotel_staff_roles"_s, roles);
  };
  staffMember(u"+218912220001"_s, u"manager"_s);
  staffMember(u"+218912220002"_s, u"reception"_s);
  const auto request = [](const QString &who) {
    return test::run(LoginService::resetPassword({{"action", "request"}, {"identifier", who}}));
  };
  QList<qint64> reads;
  for (const QString &who : {u"0910000001"_s, u"0912220001"_s, u"0912220002"_s, u"0912220003"_s}) {
    const qint64 before = standIn->tableReads();
    SCOPED_TRACE(who.toStdString());
    EXPECT_EQ(request(who), std::nullopt);
    reads << standIn->tableReads() - before;
    EXPECT_EQ(request(who), std::nullopt);
    EXPECT_EQ(request(who), std::nullopt);
    EXPECT_EQ(request(who), u"تم قفل المحاولات مؤقتاً. حاول بعد 60 دقيقة."_s);
  }
  EXPECT_EQ(reads, QList<qint64>(4, reads.first()));
  EXPECT_EQ(standIn->lastPhoneCode(u"+218912220001"_s).size(), 6); // the manager's code went out
  EXPECT_TRUE(standIn->lastPhoneCode(u"+218912220002"_s).isEmpty());
}

// A PIN is a password: wrong ones count on the token road as on vel-login,
// toward the one lock of the account, which holds on both roads.
TEST_F(StaffStandInTest, WrongPinsOnEitherRoadLockTheAccountOnBoth) {
  const QDateTime start = QDateTime::currentDateTimeUtc();
  QDateTime now = start;
  standIn->setClock([&now] { return now; });
  const QString email = u"salem@example.test"_s, pin = u"583920"_s;
  standIn->createUser(email, {}, pin, u"salem.w"_s);
  const auto token = [&](const QString &password) {
    try {
      test::run(makeClient()->signInWithEmail(email, password));
    } catch (const BackendAuthError &e) {
      return e.code;
    }
    return u"ok"_s;
  };
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(token(u"111222"_s), u"invalid_credentials"_s) << i;
  EXPECT_EQ(signIn("salem.w", "111222").value("error"), QJsonValue("invalid"));
  EXPECT_EQ(token(u"111222"_s), u"over_request_rate_limit"_s);
  EXPECT_EQ(token(pin), u"over_request_rate_limit"_s);
  EXPECT_EQ(signIn("salem.w", pin).value("error"), QJsonValue("locked"));
  now = start.addSecs(16 * 60);
  EXPECT_EQ(token(pin), u"ok"_s);
  EXPECT_EQ(signIn("salem.w", pin).value("ok"), QJsonValue(true));
}

TEST_F(StaffStandInTest, AnEmployeeIsNotMovedToAnotherHotel) {
  QJsonObject body{{"action", "create"}, {"fullName", "وليد"}, {"password", "583920"}};
  test::run(StaffAccountsService::createEmployee(body));
  QString row;
  for (const QJsonObject &r : standIn->rows("provider_employees"))
    if (r.value("full_name") == "وليد") row = r.value("id").toString();
  ASSERT_FALSE(row.isEmpty());
  const auto patch = [&](const QJsonObject &values) {
    BackendQuery write = BackendClient::instance()->from(u"provider_employees"_s);
    write.update(values).eq(u"id"_s, row);
    return write.execute();
  };
  EXPECT_EQ(test::errorOf<BackendError>(
                patch({{"provider_id", "0f0e0d0c-0000-4000-8000-00000000aaaa"}}))
                .code,
            u"42501"_s);
  test::run(patch({{"full_name", "وليد سالم"}})); // a change inside the hotel stays allowed
  for (const QJsonObject &r : standIn->rows("provider_employees"))
    if (r.value("id") == row) {
      EXPECT_EQ(r.value("provider_id"), kPid);
      EXPECT_EQ(r.value("full_name"), "وليد سالم");
    }
}

TEST_F(StaffStandInTest, AReceptionistMayNotAddStaffNorReadLogins) {
  const QString pin = u"583920"_s;
  QJsonObject body{{"action", "create"}, {"fullName", "هدى"}, {"password", pin}};
  const QString id = test::run(StaffAccountsService::createEmployee(body)).toObject().value("id").toString();
  test::run(StaffAccountsService::setUsername(kPid, id, "huda"));
  QList<QJsonObject> roles = standIn->rows("hotel_staff_roles");
  roles.append({{"id", "r1"}, {"provider_id", kPid}, {"employee_id", id}, {"role", "reception"}});
  standIn->putRows("hotel_staff_roles", roles);

  auto huda = makeClient();
  const QJsonObject session = signIn("huda", pin);
  test::run(huda->setSession(session.value("refresh_token").toString()));
  BackendClient *raw = huda.get();
  BackendClient::setInstance(huda.release());
  Q_UNUSED(raw);
  const auto refused = test::errorOf<BackendFunctionError>(StaffAccountsService::createEmployee(body));
  EXPECT_EQ(refused.httpStatus, 403);
  EXPECT_EQ(test::errorOf<BackendError>(StaffAccountsService::logins(kPid)).code, u"42501"_s);
}

// The staff page as the owner runs it on a desk: signed in through the
// program's own sign-in, the replica pulled, the procedures sent by whichever
// client is the program's at the time.
class StaffDeskTest : public StaffStandInTest {
protected:
  void SetUp() override {
    StaffStandInTest::SetUp();
    DesktopAuth::resetForTests();
    OfflineClient::setRemoteRpc([](QString name, QJsonObject params) -> QCoro::Task<QJsonValue> {
      co_return co_await BackendClient::instance()->rpc(name, params);
    });
    QList<QJsonObject> outlets{{{"id", "o-cafe"},
                                {"provider_id", kPid},
                                {"name", "المقهى"},
                                {"code", "CAF"},
                                {"kind", "items"},
                                {"active", true}}};
    standIn->putRows("hotel_outlets", outlets);
    OfflineSync::resetForTests();
    ownerDesk();
    // The synchroniser's probe is what tells the local client it is online.
    OfflineClient::setOnline([] { return true; });
  }
  void TearDown() override {
    OfflineSync::instance().stop();
    logsArrived();
    OfflineSync::resetForTests();
    DesktopAuth::resetForTests();
    StaffStandInTest::TearDown();
  }

  // A sign-in's log and the synchroniser's requests are sent without waiting:
  // they must end before their client is replaced, or they die with it.
  static void logsArrived() {
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return DesktopAuth::loginLogsInFlight() == 0 && OfflineSync::instance().idle(); },
        20000));
  }
  // The desk is locked, as the home shell does: the synchroniser stops and
  // nobody is signed in, so no cycle judges or switches the next sign-in's session.
  static void lockDesk() {
    OfflineSync::instance().stop();
    logsArrived();
    DesktopAuth::logout();
  }
  // The owner signs in on this desk and enters, as the login screen does: the
  // program's client is his, the hotel pulled and the synchroniser his.
  void ownerDesk() {
    lockDesk();
    BackendClient::setInstance(makeClient().release());
    const SignInResult in = test::run(DesktopAuth::adminLogin(kOwnerEmail, kOwnerPassword));
    ASSERT_TRUE(in.user) << in.err.value_or("").toStdString();
    DesktopAuth::setCurrentUser(in.user);
    ASSERT_TRUE(test::await(OfflineSync::instance().initialPull(kPid)));
    OfflineSync::instance().start(kPid);
  }
  // Somebody types a login and a password at a locked desk's sign-in screen and
  // enters; the synchroniser stays stopped until the owner is back.
  SignInResult signInAtDesk(const QString &login, const QString &password) {
    lockDesk();
    BackendClient::setInstance(makeClient().release());
    const SignInResult in = test::run(DesktopAuth::adminLogin(login, password));
    if (in.user) DesktopAuth::setCurrentUser(in.user);
    return in;
  }
  // What the wizard makes: the account, then its follow-ups.
  QString addEmployee(const QString &name, const QString &pin, staff::WizardResult result,
                      staff::Onboarded *done = nullptr) {
    QJsonObject body{{"action", "create"}, {"fullName", name}, {"password", pin},
                     {"canManageBookings", true}, {"canManageFinance", false}};
    const QString id = test::run(StaffAccountsService::createEmployee(body)).toObject().value("id").toString();
    EXPECT_FALSE(id.isEmpty());
    const staff::ResolveJob resolve = [](std::optional<QString> jobId,
                                         QString label) -> QCoro::Task<QString> {
      if (jobId) co_return *jobId;
      const QString pid = kPid;
      const QString made = co_await HotelJobsService::add(pid, label);
      co_return made;
    };
    const staff::Onboarded made = test::run(staff::onboard(kPid, id, result, resolve));
    if (done) *done = made;
    test::run(StaffAccountsService::syncNow());
    EXPECT_EQ(LocalDb::outboxCount(), 0);
    return id;
  }
  static staff::WizardResult receptionist(const QString &uname) {
    return {{"role", "reception"}, {"jobId", "std-rec-2"}, {"jobLabel", ""}, {"track", "1"},
            {"hs", "08:00"}, {"he", "16:00"}, {"base", "1200"}, {"housing", "0"},
            {"transport", "0"}, {"other", "0"}, {"outlet", QJsonValue()},
            {"outRole", "cashier"}, {"treMode", "none"}, {"treId", QJsonValue()},
            {"uname", uname}};
  }
  std::optional<HotelStaffMember> member(const QString &id) {
    for (const HotelStaffMember &m : test::run(HotelStaffRoles::fetchStaff(kPid)))
      if (m.id == id) return m;
    return std::nullopt;
  }

  test::FreshDb db;
};

TEST_F(StaffDeskTest, TheWizardsCreateCallAndItsFollowUpsReachTheBackend) {
  staff::WizardResult wanted = receptionist(u"Ali.B"_s);
  wanted.insert(u"role"_s, u"outlet"_s);
  wanted.insert(u"jobId"_s, QJsonValue());
  wanted.insert(u"jobLabel"_s, u"  بائع المقهى "_s);
  wanted.insert(u"outlet"_s, u"o-cafe"_s);
  staff::Onboarded done;
  const QString pin = staff::genPin();
  const QString id = addEmployee(u"علي البوسيفي"_s, pin, wanted, &done);
  EXPECT_EQ(done.failures, QStringList());
  EXPECT_EQ(done.username, u"Ali.B"_s);

  // The replica and the backend both know him now, with each follow-up.
  EXPECT_EQ(member(id).value_or(HotelStaffMember{}).role.value_or(QString()), u"outlet"_s);
  const auto job = test::run(HotelJobsService::staffInfo(kPid)).value(id);
  EXPECT_EQ(job.label, u"بائع المقهى"_s);
  EXPECT_EQ(job.workStart, u"08:00"_s);
  bool atCafe = false;
  for (const QJsonObject &r : standIn->rows("hotel_outlet_staff"))
    atCafe = atCafe || (r.value("employee_id") == QJsonValue(id) && r.value("role") == "cashier");
  EXPECT_TRUE(atCafe);
  EXPECT_EQ(test::run(StaffAccountsService::logins(kPid)).unames.value(id), u"ali.b"_s);

  // He signs in with the wizard's PIN and is the sale point's employee.
  const SignInResult in = signInAtDesk(u"ali.b"_s, pin);
  ASSERT_TRUE(in.user) << in.err.value_or("").toStdString();
  EXPECT_EQ(in.user->uid, id);
  EXPECT_EQ(in.user->role, u"outlet"_s);

  // A follow-up that fails is named, and the ones after it still run.
  ownerDesk();
  staff::WizardResult broken = receptionist(u"huda.k"_s);
  broken.insert(u"role"_s, u"outlet"_s);
  broken.insert(u"outlet"_s, u"o-gone"_s);
  const QString second = addEmployee(u"هدى"_s, u"583920"_s, broken, &done);
  EXPECT_EQ(done.failures, QStringList{u"تعذّر ربطه بنقطة الخدمة"_s});
  EXPECT_EQ(test::run(StaffAccountsService::logins(kPid)).unames.value(second), u"huda.k"_s);
}

TEST_F(StaffDeskTest, TheWizardsPayReachesTheSalaryFileAsTyped) {
  staff::WizardResult typed = receptionist(u"rana"_s);
  typed.insert(u"base"_s, u"1,500"_s);
  typed.insert(u"housing"_s, u"12,500.75"_s);
  const QString id = addEmployee(u"رنا"_s, u"583920"_s, typed);

  std::optional<PayStaff> file;
  for (const PayStaff &f : test::run(HotelPayrollService::staff(kPid)))
    if (f.employeeId == id) file = f;
  ASSERT_TRUE(file);
  EXPECT_EQ(file->baseSalary.millis(), 1500000);
  EXPECT_EQ(file->housing.millis(), 12500750);
}

TEST_F(StaffDeskTest, ASuspendedOrLockedEmployeeCannotSignIn) {
  const QString id = addEmployee(u"سالم"_s, u"583920"_s, receptionist(u"salem"_s));
  ASSERT_TRUE(signInAtDesk(u"salem"_s, u"583920"_s).user);

  // Suspended by the owner: the replica learns it from the pull, the sign-in refuses.
  ownerDesk();
  test::run(StaffAccountsService::setActive(kPid, id, false));
  test::run(StaffAccountsService::syncNow());
  EXPECT_EQ(member(id).value_or(HotelStaffMember{}).isActive, false);
  const SignInResult suspended = signInAtDesk(u"salem"_s, u"583920"_s);
  EXPECT_FALSE(suspended.user);
  EXPECT_EQ(suspended.err, u"هذا الحساب غير مرتبط بفندق أو معطّل."_s);
  EXPECT_EQ(BackendClient::instance()->currentUserId(), QString());

  // Nor can he be given a PIN on a desk while suspended.
  ownerDesk();
  const ActivationResult pin =
      test::run(StaffAccountsService::activate(kPid, id, u"736152"_s, u"salem"_s));
  EXPECT_FALSE(pin.ok);
  EXPECT_EQ(pin.msg, u"الموظف غير موجود أو موقوف."_s);

  // Reactivated, he is let in again.
  test::run(StaffAccountsService::setActive(kPid, id, true));
  ASSERT_TRUE(signInAtDesk(u"salem"_s, u"583920"_s).user);

  // Five wrong PINs block the name for a quarter of an hour, the right one
  // included (a second later, less than 15 whole minutes are left).
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(signInAtDesk(u"salem"_s, u"111222"_s).err, u"بيانات الدخول غير صحيحة."_s);
  const QString locked = u"تم قفل المحاولات مؤقتاً. حاول بعد %1 دقيقة."_s;
  EXPECT_EQ(signInAtDesk(u"salem"_s, u"111222"_s).err, locked.arg(15));
  const QString later = signInAtDesk(u"salem"_s, u"583920"_s).err.value_or(QString());
  EXPECT_TRUE(later == locked.arg(15) || later == locked.arg(14)) << later.toStdString();
}

TEST_F(StaffDeskTest, UsernamePinAndCardUnlockReachTheBackend) {
  const QString id = addEmployee(u"منى"_s, u"583920"_s, receptionist(u"mona"_s));
  const QString other = addEmployee(u"مريم"_s, u"649271"_s, receptionist(u"maryam"_s));

  // The username dialog: a name another account holds, in any case, is refused in its words.
  const auto taken = test::errorOf<BackendError>(StaffAccountsService::setUsername(kPid, other, u"MONA"_s));
  EXPECT_EQ(taken.message, u"اسم المستخدم مستخدم لحساب آخر."_s);
  test::run(StaffAccountsService::setUsername(kPid, other, u"Maryam.S"_s));
  EXPECT_EQ(test::run(StaffAccountsService::logins(kPid)).unames.value(other), u"maryam.s"_s);

  // The PIN dialog: this desk registers her, and her account takes the new PIN everywhere.
  const ActivationResult pin =
      test::run(StaffAccountsService::activate(kPid, id, u"736152"_s, u"mona"_s));
  EXPECT_TRUE(pin.ok) << pin.msg.value_or("").toStdString();
  EXPECT_TRUE(StaffAccountsService::hasPin(kPid, id));
  EXPECT_FALSE(signInAtDesk(u"mona"_s, u"583920"_s).user);
  EXPECT_TRUE(signInAtDesk(u"mona"_s, u"736152"_s).user);

  // Three wrong PINs lock her card on this desk; the sign-in screen reports it.
  ownerDesk();
  const std::optional<LocalUser> mona = DesktopAuth::byUsername(u"mona"_s);
  ASSERT_TRUE(mona);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(DesktopAuth::verifyPin(*mona, u"000000"_s).has_value());
  ASSERT_TRUE(DesktopAuth::isLocked(mona->uid));
  const QString lockedOut = u"بطاقتك مقفلة بعد 3 محاولات خاطئة. راجع المدير ليفتحها."_s;
  EXPECT_EQ(DesktopAuth::verifyPin(*mona, u"736152"_s), lockedOut);
  test::run(DesktopAuth::syncLocks());

  // The owner sees the lock with the desk's name and opens it on the backend;
  // the desk learns it at its next exchange.
  const StaffLogins locked = test::run(StaffAccountsService::logins(kPid));
  EXPECT_EQ(locked.locks.value(id).value("device").toString(), DesktopAuth::deviceLabel());
  test::run(StaffAccountsService::unlock(kPid, id));
  EXPECT_FALSE(test::run(StaffAccountsService::logins(kPid)).locks.contains(id));
  EXPECT_TRUE(DesktopAuth::isLocked(mona->uid));
  test::run(DesktopAuth::syncLocks());
  EXPECT_FALSE(DesktopAuth::isLocked(mona->uid));
  EXPECT_EQ(DesktopAuth::verifyPin(*mona, u"736152"_s), std::nullopt);
}

TEST_F(StaffDeskTest, AReceptionistMayNotSuspendUnlockNorGiveRoles) {
  const QString id = addEmployee(u"منى"_s, u"583920"_s, receptionist(u"mona"_s));
  const QString other = addEmployee(u"مريم"_s, u"649271"_s, receptionist(u"maryam"_s));
  ASSERT_TRUE(signInAtDesk(u"mona"_s, u"583920"_s).user);

  EXPECT_EQ(test::errorOf<BackendError>(StaffAccountsService::setActive(kPid, other, false)).code,
            u"42501"_s);
  EXPECT_EQ(test::errorOf<BackendError>(StaffAccountsService::unlock(kPid, other)).code,
            u"42501"_s);
  EXPECT_EQ(test::errorOf<BackendError>(StaffAccountsService::setUsername(kPid, other, u"m2"_s)).code,
            u"42501"_s);
  // Her own promotion, written on the backend directly, is refused as well.
  QJsonObject promote{{"provider_id", kPid}, {"employee_id", id}, {"role", "manager"}};
  BackendQuery write = BackendClient::instance()->from(u"hotel_staff_roles"_s);
  write.upsert(promote, u"provider_id,employee_id"_s);
  EXPECT_EQ(test::errorOf<BackendError>(write.execute()).code, u"42501"_s);
  const auto forbidden = test::errorOf<BackendError>(
      HotelActivityService::summary(kPid, u"اليوم"_s));
  EXPECT_EQ(forbidden.code, u"42501"_s);

  for (const QJsonObject &r : standIn->rows("provider_employees"))
    EXPECT_NE(r.value("is_active"), QJsonValue(false));
  for (const QJsonObject &r : standIn->rows("hotel_staff_roles"))
    EXPECT_EQ(r.value("role"), "reception");
}

TEST_F(StaffDeskTest, TheActivityLogTabReadsWhatTheTeamDid) {
  const QString id = addEmployee(u"منى"_s, u"583920"_s, receptionist(u"mona"_s));
  const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
  QList<QJsonObject> stays{{{"id", "s-1"}, {"provider_id", kPid}, {"guest_name", "سالم"},
                            {"status", "confirmed"}, {"check_in", "2026-12-15"},
                            {"check_out", "2026-12-17"}, {"created_by", id}, {"created_at", now}}};
  standIn->putRows("hotel_stays", stays);

  const QJsonObject summary = test::run(HotelActivityService::summary(kPid, u"اليوم"_s));
  EXPECT_EQ(summary.value("total").toInt(), 1);
  const QList<QJsonObject> page = test::run(HotelActivityService::list(kPid, {}, std::nullopt));
  ASSERT_EQ(page.size(), 1);
  EXPECT_EQ(page.first().value("actor_name").toString(), u"منى"_s);
  EXPECT_EQ(page.first().value("actor_role").toString(), u"reception"_s);
  EXPECT_EQ(page.first().value("action").toString(), u"حجز جديد"_s);
}

} // namespace
