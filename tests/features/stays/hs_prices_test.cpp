/*
 * Checks the price HsController gives for a night: the type's base price, then the price rule that
 * wins by priority and weekday, then the occupancy step, held between a floor and a ceiling. Tests
 * fill the static HsData tables and the fixture's own controller before asking, and name nights as
 * offsets from a pinned business date. HsData and the clock outlive a test, so both are put back
 * afterwards.
 */
#include "features/stays/hs_controller.h"
#include "features/stays/hs_data.h"
#include "features/hotel_common/business_clock.h"
#include "support/builders.h"

#include <gtest/gtest.h>

namespace {

class PricesTest : public ::testing::Test {
protected:
  void SetUp() override {
    HsData::resetForTests();
    HsData::prices = {{"مزدوجة", 180}, {"فردية", 100}};
    c.typeIds = {{"مزدوجة", "t2"}, {"فردية", "t1"}};
    // A fixed business date (a Wednesday) so weekday rules are stable.
    BusinessClock::setNowForTests(
        [] { return QDateTime(QDate(2024, 5, 15), QTime(12, 0), Qt::UTC); });
  }
  void TearDown() override {
    BusinessClock::setNowForTests(nullptr);
    HsData::resetForTests();
  }
  static PriceRule rule(const QString &name, const QString &kind, double value, int priority,
                        const QString &days = "all") {
    return test::priceRule(name, kind, value, priority, QDate(2024, 1, 1), QDate(2024, 12, 31),
                           days);
  }
  // Stays run from day -1 to day 2, so they cover offsets 0 and 1 but not 2. Rooms and stays are
  // appended: a second call in one test needs both lists cleared first.
  void roomsAndStays(int rooms, int maintenance, QList<std::pair<HsResStatus, int>> sold) {
    for (int i = 0; i < rooms; ++i)
      c.rooms << HsRoom{QString::number(100 + i), 1, "فردية",
                        i < maintenance ? HsRoomStatus::maintenance : HsRoomStatus::occupied,
                        QString::number(i)};
    for (const auto &[status, count] : sold) {
      HsReservation r;
      r.status = status;
      r.rooms = count;
      r.inDay = -1;
      r.outDay = 2;
      c.reservations << r;
    }
  }
  HsController c;
};

} // namespace

TEST_F(PricesTest, BasePriceWithoutRulesOrPolicy) {
  EXPECT_DOUBLE_EQ(c.nightPrice("مزدوجة", 0).price, 180);
  EXPECT_DOUBLE_EQ(c.nightPrice("مزدوجة", 40).price, 180);
  EXPECT_FALSE(c.nightPrice("مزدوجة", 0).rule);
  EXPECT_DOUBLE_EQ(c.listTotal("مزدوجة", 0, 3), 540);
  EXPECT_DOUBLE_EQ(c.listTotal("مزدوجة", 0, 0), 0);
  EXPECT_DOUBLE_EQ(c.nightPrice("غير موجودة", 0).price, 0);
}

TEST_F(PricesTest, RulesByPriorityAndWeekday) {
  HsData::priceRules = {rule("صيف", "fixed", 150, 1), rule("موسم", "pct", 20, 2)};
  NightPrice n = c.nightPrice("مزدوجة", 0);
  // The winning rule works on the base price, not on the other rule's result: 180 + 20 % is 216,
  // while 150 + 20 % would be 180.
  EXPECT_DOUBLE_EQ(n.price, 216);
  EXPECT_EQ(n.rule, "موسم");
  HsData::priceRules = {rule("صيف", "fixed", 150, 1), rule("موسم", "pct", 20, 1)};
  EXPECT_DOUBLE_EQ(c.nightPrice("مزدوجة", 0).price, 150); // equal priority: the first

  // Wednesday 15 May: offsets 2 and 3 are Friday and Saturday.
  HsData::priceRules = {rule("نهاية الأسبوع", "pct", 50, 1, "we")};
  EXPECT_DOUBLE_EQ(c.nightPrice("فردية", 1).price, 100);
  EXPECT_DOUBLE_EQ(c.nightPrice("فردية", 2).price, 150);
  EXPECT_DOUBLE_EQ(c.nightPrice("فردية", 3).price, 150);
  EXPECT_DOUBLE_EQ(c.listTotal("فردية", 0, 5), 100 + 100 + 150 + 150 + 100);
}

TEST_F(PricesTest, OccupancyPolicyIsHeldBetweenFloorAndCeiling) {
  HsData::dyn.on = true;
  HsData::dyn.steps = {{60, 5}, {75, 10}, {90, 20}};
  HsData::dyn.floor = 80;
  HsData::dyn.ceiling = 160;
  roomsAndStays(10, 0, {{HsResStatus::inHouse, 8}});
  NightPrice n = c.nightPrice("فردية", 0);
  // 8 of 10 rooms is 80 %, past the step at 75 but short of 90, so 10 % is added to 100.
  EXPECT_DOUBLE_EQ(n.price, 110);
  EXPECT_EQ(n.up, 10);
  // 19 rooms sold of 20 (95 %) with a +60 % rule: 192 is held at 160.
  c.rooms.clear();
  c.reservations.clear();
  roomsAndStays(20, 0, {{HsResStatus::confirmed, 9}, {HsResStatus::inHouse, 10}});
  HsData::priceRules = {rule("عيد", "pct", 60, 1)};
  EXPECT_DOUBLE_EQ(c.occupancyOn(0), 95);
  EXPECT_DOUBLE_EQ(c.nightPrice("فردية", 0).price, 160);
}

TEST_F(PricesTest, OccupancyCountsRoomsSold) {
  roomsAndStays(10, 1,
                {{HsResStatus::inHouse, 1},
                 {HsResStatus::confirmed, 1},
                 {HsResStatus::confirmed, 0},
                 {HsResStatus::confirmed, 3},
                 {HsResStatus::pending, 4},
                 {HsResStatus::checkedOut, 1}});
  // 60 is 6 rooms of 10: the room under maintenance stays in the divisor, although totalOfType
  // below leaves it out, and the four pending rooms add nothing.
  EXPECT_DOUBLE_EQ(c.occupancyOn(0), 60);
  EXPECT_DOUBLE_EQ(c.occupancyOn(2), 0); // the day they leave
  EXPECT_EQ(c.totalOfType("فردية"), 9);
  // More rooms sold than exist is capped at 100, and a hotel without rooms gives 0 rather than a
  // division by zero.
  c.reservations.first().rooms = 40;
  EXPECT_DOUBLE_EQ(c.occupancyOn(0), 100);
  c.rooms.clear();
  EXPECT_DOUBLE_EQ(c.occupancyOn(0), 0);
}
