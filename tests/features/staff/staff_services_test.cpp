// The staff services: employees, roles, overrides and limits on the replica,
// and the job procedures with their readers and failure sentence.
#include "features/hotel_common/hotel_staff_roles.h"
#include "features/staff/hotel_jobs_service.h"

#include "offline/doc_key.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "platform/backend/backend_error.h"
#include "support/qstring_print.h"
#include "support/scripted_rpc.h"
#include "test_support.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The hotel whose rows the tests expect to see; rows under another provider_id are there to be
// filtered out.
const QString kPid = u"hotel-1"_s;

// gtest builds a new fixture object for each test, so db_ exists before SetUp and outlives
// TearDown. Both client resets therefore run while it is in place, and no client state carries
// over between tests.
class StaffServicesTest : public ::testing::Test {
protected:
  void SetUp() override { OfflineClient::resetForTests(); }
  void TearDown() override { OfflineClient::resetForTests(); }
  // Writes straight to the replica under the key that keyOf derives from the row, so a test can
  // seed rows the services would not produce themselves, such as an employee with no name.
  static void put(const QString &table, const Row &row) {
    LocalDb::put(table, keyOf(table, row), row);
  }
  test::FreshDb db_;
};

TEST_F(StaffServicesTest, StaffAreListedByNameWithTheirRoles) {
  put("provider_employees", {{"id", "e1"}, {"provider_id", kPid}, {"full_name", "سالم"}});
  put("provider_employees",
      {{"id", "e2"}, {"provider_id", kPid}, {"full_name", "أحمد"}, {"is_active", false}});
  // Neither a name nor is_active is given, which exercises the defaults: the name reads as a dash
  // and the employee counts as active.
  put("provider_employees", {{"id", "e3"}, {"provider_id", kPid}});
  put("provider_employees", {{"id", "x"}, {"provider_id", "other"}, {"full_name", "غريب"}});
  // The role is set twice for one employee: the second call must replace the first, so one row is
  // left in hotel_staff_roles and it says accountant.
  test::await(HotelStaffRoles::setRole(kPid, "e1", u"reception"_s));
  test::await(HotelStaffRoles::setRole(kPid, "e1", u"accountant"_s));
  const auto staff = test::await(HotelStaffRoles::fetchStaff(kPid));
  // Three of the four employees come back, since x belongs to another provider. The order is e2,
  // e1, e3, with the nameless one last, and the indexes below rely on it.
  ASSERT_EQ(staff.size(), 3);
  EXPECT_EQ(staff[0].name, u"أحمد"_s);
  EXPECT_FALSE(staff[0].isActive);
  EXPECT_EQ(staff[1].role, u"accountant"_s);
  EXPECT_EQ(LocalDb::all("hotel_staff_roles").size(), 1);
  EXPECT_EQ(staff[2].name, u"—"_s);
  EXPECT_TRUE(staff[2].isActive);
  EXPECT_FALSE(staff[2].role);

  // Passing no role takes the role away. The list is ordered by name, so e1 is still at index 1.
  test::await(HotelStaffRoles::setRole(kPid, "e1", std::nullopt));
  EXPECT_FALSE(test::await(HotelStaffRoles::fetchStaff(kPid))[1].role);
}

TEST_F(StaffServicesTest, OverridesAreStoredPerRoleAndResetTogether) {
  EXPECT_TRUE(test::await(HotelStaffRoles::fetchRolePerms(kPid)).isEmpty());
  // The same role and permission are written twice, and the later value, true, must win.
  test::await(HotelStaffRoles::setRolePerm(kPid, "reception", "res", false));
  test::await(HotelStaffRoles::setRolePerm(kPid, "reception", "res", true));
  test::await(HotelStaffRoles::setRolePerm(kPid, "outlet", "att", true));
  const auto perms = test::await(HotelStaffRoles::fetchRolePerms(kPid));
  EXPECT_EQ(perms.value("reception").value("res"), true);
  // Permissions are nested by role, so what was set for reception must not show up under outlet.
  EXPECT_EQ(perms.value("outlet").size(), 1);
  test::await(HotelStaffRoles::resetRolePerms(kPid));
  EXPECT_TRUE(test::await(HotelStaffRoles::fetchRolePerms(kPid)).isEmpty());
}

TEST_F(StaffServicesTest, LimitsDefaultAndSaveOnTheHotelsRowOnly) {
  const auto none = test::await(HotelStaffRoles::fetchLimits(kPid));
  EXPECT_EQ(none.reception, 50);
  EXPECT_EQ(none.accountant, 100);
  // Without a settings row the save must not create one; it only changes a row that is already
  // there.
  test::await(HotelStaffRoles::saveLimits(kPid, 10, 20));
  EXPECT_TRUE(LocalDb::all("hotel_system_settings").isEmpty());

  // Only the accountant's limit is stored, so each limit has to fall back separately: reception
  // stays at 50 while accountant reads 300.
  put("hotel_system_settings",
      {{"id", "s1"}, {"provider_id", kPid}, {"discount_limit_accountant", 300}});
  const auto some = test::await(HotelStaffRoles::fetchLimits(kPid));
  EXPECT_EQ(some.reception, 50);
  EXPECT_EQ(some.accountant, 300);
  // Zero is a real limit and must not fall back to 100, and the fraction in 12.5 must survive.
  test::await(HotelStaffRoles::saveLimits(kPid, 12.5, 0));
  const auto saved = test::await(HotelStaffRoles::fetchLimits(kPid));
  EXPECT_EQ(saved.reception, 12.5);
  EXPECT_EQ(saved.accountant, 0);
}

TEST_F(StaffServicesTest, JobRepliesAreReadWithTheirDefaults) {
  test::ScriptedRpc rpc;
  // Entry e1 leaves out track and has_login and has a null label, while e2 states its flags as
  // false. Together they separate a default from a value that was read.
  rpc.reply("hotel_staff_job_info",
            QJsonObject{{"e1", QJsonObject{{"job_id", "j1"}, {"label", QJsonValue()}}},
                        {"e2", QJsonObject{{"track", false},
                                           {"has_login", false},
                                           {"label", "سائق"},
                                           {"work_start", "08:00"},
                                           {"work_end", "16:00"}}}});
  // The first job has a numeric id, which must be read as the text "7", and leaves out its flags:
  // att and active then default to true and custom to false. The second sets each flag to the
  // opposite.
  rpc.reply("hotel_jobs_list", QJsonArray{QJsonObject{{"id", 7}, {"dept", "fb"}, {"name", "n"}},
                                          QJsonObject{{"id", "c"},
                                                      {"name", "m"},
                                                      {"custom", true},
                                                      {"att", false},
                                                      {"active", false}}});
  const auto info = test::await(HotelJobsService::staffInfo(kPid));
  EXPECT_TRUE(info["e1"].track);
  EXPECT_TRUE(info["e1"].hasLogin);
  EXPECT_EQ(info["e1"].label, u""_s);
  EXPECT_EQ(info["e1"].jobId, u"j1"_s);
  EXPECT_FALSE(info["e2"].hasLogin);
  EXPECT_EQ(info["e2"].workEnd, u"16:00"_s);
  const auto jobs = test::await(HotelJobsService::list(kPid));
  ASSERT_EQ(jobs.size(), 2);
  EXPECT_EQ(jobs[0].id, u"7"_s);
  EXPECT_TRUE(jobs[0].att && jobs[0].active && !jobs[0].custom);
  EXPECT_TRUE(jobs[1].custom && !jobs[1].att && !jobs[1].active);

  rpc.reply("hotel_staff_add_nologin", "e9");
  HotelJobsService::NoLogin who{"علي",  u" 091 234 "_s, "j1",    false,
                                Money::fromUnits(1200), Money(), Money(), Money()};
  EXPECT_EQ(test::await(HotelJobsService::addNoLogin(kPid, who)), u"e9"_s);
  const QJsonObject sent = rpc.last("hotel_staff_add_nologin");
  // The phone goes out exactly as typed, outer spaces included.
  EXPECT_EQ(sent.value("p_phone"), QJsonValue(" 091 234 "));
  // Both keys must be sent holding null: a key that is absent reads as undefined, for which
  // isNull() is false.
  EXPECT_TRUE(sent.value("p_label").isNull());
  EXPECT_TRUE(sent.value("p_hire").isNull());

  // An object where an array is expected must fail rather than pass for an empty job list.
  rpc.reply("hotel_jobs_list", QJsonObject{});
  EXPECT_THROW(test::await(HotelJobsService::list(kPid)), std::exception);
}

// Covers how err() chooses its sentence: the offline error has its own, another BackendError shows
// its message unchanged, and an empty message or a different exception type falls back to the
// generic sentence.
TEST_F(StaffServicesTest, JobFailuresSayTheBackendsWordsOrAskForTheConnection) {
  const QString generic = u"تعذّرت العملية، تأكد من الاتصال بالإنترنت"_s;
  EXPECT_EQ(HotelJobsService::err(std::make_exception_ptr(
                BackendError(OfflineClient::kOfflineMessage, OfflineClient::kOfflineCode))),
            u"هذه العملية تحتاج اتصالًا بالإنترنت."_s);
  EXPECT_EQ(HotelJobsService::err(std::make_exception_ptr(BackendError("الاسم مكرر", "P0001"))),
            u"الاسم مكرر"_s);
  EXPECT_EQ(HotelJobsService::err(std::make_exception_ptr(BackendError("", "P0001"))), generic);
  EXPECT_EQ(HotelJobsService::err(std::make_exception_ptr(std::runtime_error("type"))), generic);
}

} // namespace
