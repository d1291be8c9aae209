// The stand-in's payroll driven by the program's own service over HTTP: a
// month prepared from the salary files, the shift plan, attendance and leave,
// then recalculated under a new policy, adjusted, and approved from a
// treasury, after which it no longer changes.
#include "platform/backend/standin_fixture.h"

#include "features/staff/hotel_payroll_service.h"
#include "features/treasury/hotel_treasury_service.h"
#include "offline/offline_client.h"
#include "platform/backend/backend_error.h"
#include "support/qstring_print.h"
#include "test_support.h"

#include <QDate>
#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

// The id ties the whole test together: the seeded hotel, its treasury, employees, shifts and
// attendance carry it, and the service calls that take a hotel ask for the same one.
const QString kPid = u"5b1d3c1e-7a52-4d0c-9c7e-2f6f0f4a9e11"_s;

class PayrollStandInTest : public test::StandInFixture {
protected:
  void SetUp() override {
    StandInFixture::SetUp();
    // A past month, so that every planned day of it has gone by.
    month = QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1).addMonths(-2);
    // Days are counted from 1, while addDays counts from 0: day(5) is month.addDays(4), the same
    // date the seeded check-in uses.
    const auto day = [this](int d) { return month.addDays(d - 1).toString(Qt::ISODate); };
    const auto planned = [&](const char *id, int d) {
      return QJsonObject{{"id", id},
                         {"provider_id", kPid},
                         {"employee_id", "e-sal"},
                         {"work_date", day(d)},
                         {"shift_code", "m"}};
    };
    // Only e-sal has a salary profile, with base 2000 and allowances of 400 + 200; e-new has none,
    // which is what keeps that employee off the sheet. Three planned days against one check-in
    // give the two absences the tests count on.
    const QJsonObject seed{
        {"role_presets", QJsonObject{{"reception", QJsonArray{"res"}}}},
        {"tables",
         QJsonObject{{"providers", QJsonArray{QJsonObject{
                                       {"id", kPid}, {"account_id", ownerId}, {"name", "فندق"}}}},
                     {"hotel_treasuries", QJsonArray{QJsonObject{{"id", "t-adm"},
                                                                 {"provider_id", kPid},
                                                                 {"name", "الخزينة الرئيسية"},
                                                                 {"kind", "admin"},
                                                                 {"code", "1011"},
                                                                 {"active", true},
                                                                 {"system", true},
                                                                 {"opening", 10000}}}},
                     {"provider_employees", QJsonArray{QJsonObject{{"id", "e-sal"},
                                                                   {"provider_id", kPid},
                                                                   {"full_name", "سالم"},
                                                                   {"is_active", true}},
                                                       QJsonObject{{"id", "e-new"},
                                                                   {"provider_id", kPid},
                                                                   {"full_name", "منى"},
                                                                   {"is_active", true}}}},
                     {"hotel_staff_profiles", QJsonArray{QJsonObject{{"id", "e-sal"},
                                                                     {"provider_id", kPid},
                                                                     {"employee_id", "e-sal"},
                                                                     {"base", 2000},
                                                                     {"housing", 400},
                                                                     {"transport", 200}}}},
                     // Three planned mornings: came on the 5th only.
                     {"hotel_shift_assignments",
                      QJsonArray{planned("p3", 3), planned("p4", 4), planned("p5", 5)}},
                     {"hotel_attendance",
                      QJsonArray{QJsonObject{{"id", "a5"},
                                             {"provider_id", kPid},
                                             {"employee_id", "e-sal"},
                                             {"work_date", day(5)},
                                             {"check_in", month.addDays(4).toString(Qt::ISODate) +
                                                              u"T07:00:00Z"_s}}}}}}};
    // seed() answers with an empty result when it succeeds. A fatal failure here ends SetUp, and
    // the test body is then not run.
    ASSERT_TRUE(standIn->seed(seed).isEmpty());
    signInOwner();
    // The reset comes before the two hooks are set, so that it cannot undo them.
    OfflineClient::resetForTests();
    OfflineClient::setOnline([] { return true; });
    // A bare pointer is captured by the hook below; the fixture keeps ownership, so the hook must
    // not be used once the client is gone.
    BackendClient *who = client.get();
    OfflineClient::setRemoteRpc(
        [who](QString name, QJsonObject params) { return who->rpc(name, params); });
  }
  void TearDown() override {
    // Reset before the base teardown, because the remote hook still points at the fixture's
    // client.
    OfflineClient::resetForTests();
    StandInFixture::TearDown();
  }

  // Asks the service for the month again on each call, so a PayRun held from before a change is
  // stale until this is called anew. It throws where there is no run, since gtest's ASSERT macros
  // need a function returning void; gtest reports the exception as a failure.
  PayRun sheet() {
    const std::optional<PayRun> run = test::run(HotelPayrollService::run(kPid, month));
    if (!run) throw std::runtime_error("no sheet");
    return *run;
  }

  // First day of the month two before the current one, set in SetUp before the seed is built from
  // it.
  QDate month;
};

// The steps build on one another: leave, policy and adjustment each change the figures the next
// step expects, so moving one changes the numbers after it.
TEST_F(PayrollStandInTest, AMonthIsPreparedAdjustedAndApprovedFromATreasury) {
  // An unpaid day on the 10th, recorded and approved.
  HotelPayrollService::LeaveAsk ask{u"e-sal"_s, month.addDays(9), month.addDays(9), u"unpaid"_s,
                                    u"ظرف عائلي"_s};
  test::run(HotelPayrollService::saveLeave(kPid, ask));
  const QList<PayLeave> leaves = test::run(HotelPayrollService::leaves(kPid));
  ASSERT_EQ(leaves.size(), 1);
  EXPECT_EQ(leaves.at(0).status, u"pending"_s);
  EXPECT_EQ(leaves.at(0).name, u"سالم"_s);
  // The leave is approved before the first sheet is asked for, which then counts it as the one
  // unpaid day. The 10th is not a planned day, so it does not overlap the absences.
  test::run(HotelPayrollService::decide(leaves.at(0).id, true));

  // The salary files: one with a salary, one without (kept off the sheet).
  const QList<PayStaff> files = test::run(HotelPayrollService::staff(kPid));
  ASSERT_EQ(files.size(), 2);
  EXPECT_EQ(files.at(0).allowances().units(), 600);
  EXPECT_TRUE(files.at(1).baseSalary.isZero());

  // Gross 2600 over 26 days: 100 a day; two days absent and one unpaid.
  PayRun run = sheet();
  ASSERT_EQ(run.lines.size(), 1);
  PayLine line = run.lines.at(0);
  EXPECT_EQ(line.employeeName, u"سالم"_s);
  EXPECT_EQ(line.absentDays, 2);
  EXPECT_EQ(line.unpaidDays, 1);
  EXPECT_EQ(line.dailyRate.units(), 100);
  // (2 + 1) × 100 = 300, and 2600 - 300 leaves 2300.
  EXPECT_EQ(line.deduction.units(), 300);
  EXPECT_EQ(line.net.units(), 2300);
  EXPECT_FALSE(run.approved());

  // A new policy recalculates the month: base only over 25 days, absence twice.
  PayPolicy policy;
  policy.basis = u"base"_s;
  policy.factor = 2;
  policy.workDays = 25;
  test::run(HotelPayrollService::setPolicy(kPid, policy));
  run = sheet();
  EXPECT_EQ(run.basis, u"base"_s);
  // 2000 / 25 = 80: the allowances no longer enter the daily rate, though they are still paid. The
  // factor of 2 weighs the absent days and leaves the unpaid day at one.
  EXPECT_EQ(run.lines.at(0).dailyRate.units(), 80);
  EXPECT_EQ(run.lines.at(0).deduction.units(), 400); // (2 × 2 + 1) × 80

  // An adjustment stays with its line when the month is prepared again.
  test::run(
      HotelPayrollService::setAdjust(run.lines.at(0).id, u"مكافأة"_s, Money::fromUnits(150.5)));
  run = sheet();
  line = run.lines.at(0);
  EXPECT_EQ(line.adjust.units(), 150.5);
  EXPECT_EQ(line.adjustNote, u"مكافأة"_s);
  // The pay is still the full 2600, whatever the basis of the daily rate: 2600 - 400 + 150.5 =
  // 2350.5.
  EXPECT_EQ(line.net.units(), 2600 - 400 + 150.5);
  // With a single line on the sheet, the total must equal that line's net.
  EXPECT_EQ(run.totalNet, line.net);

  // Fetches a new summary on each call and returns the balance as an integer, in the scale of
  // Money::millis() and not of units().
  const auto balance = [] {
    const HTreSummary s = test::run(HotelTreasuryService::summary(kPid));
    return s.find(u"t-adm"_s)->balance;
  };
  const qint64 before = balance();
  test::run(HotelPayrollService::approve(run.id, u"t-adm"_s));
  // The total is the one read before approval, so this also shows that approving paid out exactly
  // the sheet that was seen.
  EXPECT_EQ(balance(), before - run.totalNet.millis());
  run = sheet();
  EXPECT_TRUE(run.approved());
  EXPECT_EQ(run.totalNet.units(), 2350.5);

  // Approved: locked, and not paid twice.
  const auto refused = test::errorOf<BackendError>(
      HotelPayrollService::setAdjust(line.id, u"خصم"_s, Money::fromUnits(-50)));
  // P0001 is PostgreSQL's code for an exception raised by a procedure.
  EXPECT_EQ(refused.code, u"P0001"_s);
  test::errorOf<BackendError>(HotelPayrollService::approve(run.id, u"t-adm"_s));
  // Compared with the balance from before the first approval: the total has left the treasury
  // once, not twice.
  EXPECT_EQ(balance(), before - run.totalNet.millis());
}

TEST_F(PayrollStandInTest, ANetBelowZeroAndALeaveOfCenturiesAreRefused) {
  // No leave is recorded in this test, so only the two absences count: 2600 - 200 = 2400, and an
  // adjustment of -5000 would bring the net to -2600.
  const PayLine line = sheet().lines.at(0);
  EXPECT_EQ(test::errorOf<BackendError>(HotelPayrollService::setAdjust(
                                            line.id, u"خصم"_s, Money::fromUnits(-5000)))
                .code,
            u"22023"_s);
  // The month is prepared again to show that the refused adjustment was not kept.
  EXPECT_EQ(sheet().lines.at(0).net, line.net);

  // One range spans nearly the whole calendar, the other just two years, so the refusal is not
  // tied to extreme dates alone. Both must give 22023, PostgreSQL's code for an invalid parameter
  // value.
  for (const auto &[from, to] : {std::pair{QDate(1, 1, 1), QDate(9999, 12, 31)},
                                 std::pair{month, month.addYears(2)}}) {
    const HotelPayrollService::LeaveAsk ask{u"e-sal"_s, from, to, u"unpaid"_s, {}};
    EXPECT_EQ(test::errorOf<BackendError>(HotelPayrollService::saveLeave(kPid, ask)).code,
              u"22023"_s)
        << from.toString(Qt::ISODate).toStdString();
  }
  // Neither request was stored, not even as pending.
  EXPECT_TRUE(test::run(HotelPayrollService::leaves(kPid)).isEmpty());
}

} // namespace
