// The stand-in's staff functions and procedures driven by the program's own
// services over HTTP: the owner adds a receptionist who then signs in with
// the new PIN, job titles and jobs are kept, and a receptionist may not add
// staff.
#include "platform/backend/standin_fixture.h"

#include "features/staff/hotel_jobs_service.h"
#include "features/staff/staff_accounts_service.h"
#include "features/staff/staff_rules.h"
#include "offline/offline_client.h"
#include "platform/backend/backend_error.h"
#include "support/qstring_print.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>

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

} // namespace
