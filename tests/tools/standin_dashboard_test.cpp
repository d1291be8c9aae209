// The owner dashboard's loads driven over HTTP against the stand-in's demo
// hotel: one cycle fills every value, and a member without the rights sees
// no outlet's sales and none of the others' shifts.
#include "standin_rpc_fixture.h"

#include "demo_hotel.h"
#include "features/dashboard/dashboard_loads.h"
#include "features/outlets/hotel_outlet_service.h"
#include "features/shifts/hotel_shifts_service.h"
#include "support/qstring_print.h"

#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

class DashboardStandInTest : public test::StandInRpcFixture {
protected:
  // A hotel of its own for each test: the dashboard's cache lives as long as
  // the process.
  const QString kPid = QUuid::createUuid().toString(QUuid::WithoutBraces);

  void SetUp() override {
    StandInRpcFixture::SetUp();
    const QJsonObject seed{
        {"demo_hotel", QJsonObject{{"seed", 7}, {"provider_id", kPid}, {"owner_id", ownerId}}},
        {"role_presets", QJsonObject{{"housekeeping", QJsonArray{"rooms", "wo"}}}}};
    ASSERT_TRUE(standIn->seed(seed).isEmpty());
    signInOwner();
    routeAsOwner();
  }
  void TearDown() override {
    StandInRpcFixture::TearDown();
  }
  static bool settled(const DashData &d) {
    return d.treasury && d.shifts && d.current && d.previous && d.outlets && d.outletsPrevious &&
           !d.moves.isEmpty();
  }
};

TEST_F(DashboardStandInTest, OneCycleLoadsTheDemoHotelsFigures) {
  DashboardState state(kPid);
  state.open();
  dashStartLoads(state.cycle());
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(state.data()); }, 20'000));
  const DashData &d = state.data();
  EXPECT_TRUE(d.treasury->enabled);
  EXPECT_FALSE(d.treasury->treasuries.isEmpty());
  EXPECT_LE(d.moves.size(), 5);
  EXPECT_GT(d.current->current.availableRoomNights, 0);
  // A point per day of the month period, through the business date: before the hotel's day
  // starts, the machine's date is already the next one.
  const DashRange month = state.cycle().ranges().current;
  const QDate through =
      std::min(month.to, standin::demoBusinessDate(QDateTime::currentDateTimeUtc(), 6));
  EXPECT_EQ(d.current->series.size(), month.from.daysTo(through) + 1);
  EXPECT_GT(d.current->current.roomRevenue + d.outlets->total, 0);
  EXPECT_TRUE(DashCache::instance().cur.contains(kPid + u"|month"_s));
}

TEST_F(DashboardStandInTest, AMemberWithoutTheRightsSeesNoOutletsOrShifts) {
  const QString email = u"maid@example.test"_s;
  const QString password = u"Maid-pass-1"_s;
  const QString uid = standIn->createUser(email, u"+218920000009"_s, password, u"maid"_s);
  QList<QJsonObject> roles = standIn->rows(u"hotel_staff_roles"_s);
  roles.append({{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                {"provider_id", kPid},
                {"employee_id", uid},
                {"role", "housekeeping"}});
  standIn->putRows(u"hotel_staff_roles"_s, roles);
  QList<QJsonObject> staff = standIn->rows(u"provider_employees"_s);
  staff.append({{"id", uid}, {"provider_id", kPid}, {"full_name", "عاملة"}, {"is_active", true}});
  standIn->putRows(u"provider_employees"_s, staff);
  std::unique_ptr<BackendClient> maid = makeClient();
  test::run(maid->signInWithEmail(email, password));
  as(maid.get());

  const DashCycle cycle(nullptr, kPid, DashPeriod::month, QDate::currentDate());
  dashStartLoads(cycle);
  const DashCache &cache = DashCache::instance();
  const QString key = kPid + u"|month"_s;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return cache.shifts.contains(kPid) && cache.out.contains(key); }, 20'000));
  EXPECT_TRUE(cache.out.value(key).byOutlet.isEmpty());
  EXPECT_EQ(cache.out.value(key).total, 0);
  EXPECT_TRUE(cache.shifts.value(kPid).isEmpty()) << "none of the maid's own";
  // The owner sees the demo's sales and shifts of the same days.
  as(client.get());
  const DashRange month = cycle.ranges().current;
  EXPECT_FALSE(test::run(HotelOutletService::report(kPid, month.from, month.to)).byOutlet.isEmpty());
  const QDate today = QDate::currentDate();
  EXPECT_FALSE(test::run(HotelShiftsService::list(kPid, today.addDays(-7), today)).shifts.isEmpty());
  QTest::qWait(100); // the maid's remaining loads end
}

} // namespace
