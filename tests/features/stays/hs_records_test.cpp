/*
 * Checks the small conversions behind stay records: clock to business date, stored dates to day
 * offsets, status text to enums, a booking row to a reservation, and the derived total and time
 * left. The business date ties them together, since a booking's dates become offsets from it. Some
 * tests pass that date in, while the first one pins the process-wide clock instead.
 */
#include "features/stays/hs_controller.h"
#include "features/stays/hs_data.h"
#include "features/stays/hs_records.h"
#include "features/hotel_common/business_clock.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Restores process-wide settings even when a check leaves the scope early. The day start goes back
// to its saved value, read before the body changes it, but the clock goes back to none set, so an
// inner guard would end an outer one's clock.
struct ClockGuard {
  explicit ClockGuard(const QDateTime &utc, int dayStart = 6) : saved_(BusinessClock::dayStartHour()) {
    BusinessClock::setNowForTests([utc] { return utc; });
    BusinessClock::setDayStartHour(dayStart);
  }
  ~ClockGuard() {
    BusinessClock::setNowForTests(nullptr);
    BusinessClock::setDayStartHour(saved_);
  }
  int saved_;
};

QDateTime utc(int y, int m, int d, int h, int min = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC);
}

} // namespace

// At 22:30 UTC on the 10th it is 00:30 on the 11th locally; taking off 6 hours gives 18:30 on the
// 10th, taking off 0 keeps the 11th.
TEST(HsBusinessDate, IsNowAtUtcPlusTwoMinusTheDayStartHour) {
  struct Case {
    QDateTime now;
    int dayStart;
    QDate expected;
  };
  const Case cases[] = {
      {utc(2024, 5, 10, 1), 6, QDate(2024, 5, 9)},  // 03:00 local: still yesterday's business
      {utc(2024, 5, 10, 4), 6, QDate(2024, 5, 10)}, // 06:00 local: the day has started
      {utc(2024, 5, 10, 3, 59), 6, QDate(2024, 5, 9)},
      {utc(2024, 5, 10, 22, 30), 0, QDate(2024, 5, 11)}, // 00:30 local, day starts at midnight
      {utc(2024, 5, 10, 22, 30), 6, QDate(2024, 5, 10)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.now.toString(Qt::ISODate).toStdString() << ", day starts at " << c.dayStart);
    ClockGuard clock(c.now, c.dayStart);
    EXPECT_EQ(HsController::today(), c.expected) << c.now.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(HsController::dateOf(-2), c.expected.addDays(-2));
  }
}

TEST(HsBusinessDate, OffsetsCountFromTheBusinessDate) {
  // At 03:00 local with the day starting at 6, the business date is the 9th:
  // a stay leaving on the wall calendar's "today" (the 10th) leaves on day 1.
  const QDate today(2024, 5, 9);
  EXPECT_EQ(hsDayOffset(QJsonValue("2024-05-10"), today), 1);
  EXPECT_EQ(hsDayOffset(QJsonValue("2024-05-07"), today), -2);
  // Only the date written in the text counts: at UTC+2 this moment is already the 10th, which
  // would give 1.
  EXPECT_EQ(hsDayOffset(QJsonValue("2024-05-09T22:00:00Z"), today), 0);
  EXPECT_EQ(hsDayOffset(QJsonValue(), today), 0);
}

TEST(HsRecords, StatusesReadWithTheirFallbacks) {
  EXPECT_EQ(hsRoomStatusOf("cleaning"), HsRoomStatus::cleaning);
  EXPECT_EQ(hsRoomStatusOf("broken"), HsRoomStatus::available);
  EXPECT_EQ(hsRoomStatusOf(QString()), HsRoomStatus::available);
  EXPECT_EQ(hsStayStatusOf("in_house"), HsResStatus::inHouse);
  // For a stay this text falls back to confirmed, while a booking without a stay does keep
  // pending, as the next test shows.
  EXPECT_EQ(hsStayStatusOf("pending"), HsResStatus::confirmed);
}

TEST(HsRecords, MarketplaceBookingWithoutStay) {
  const QHash<QString, QString> types{{"t1", "مزدوجة"}};
  Row b{{"id", "B1"},
        {"room_type_id", "t1"},
        {"check_in", "2024-05-10"},
        {"check_out", "2024-05-12"},
        {"amount", 450.0},
        {"status", "pending"},
        {"paid_at", QJsonValue()},
        {"customer_name", QJsonValue()},
        {"created_at", "2024-05-09T08:00:00.000Z"},
        {"profiles", QJsonObject{{"full_name", "سالم"}, {"phone", "0911"}}}};
  HsReservation r = HsReservation::fromBooking(b, types, QDate(2024, 5, 9));
  EXPECT_EQ(r.id, "b_B1");
  EXPECT_EQ(r.guest, "سالم");
  EXPECT_EQ(r.phone, "0911");
  EXPECT_EQ(r.status, HsResStatus::pending);
  EXPECT_EQ(r.inDay, 1);
  EXPECT_EQ(r.outDay, 3);
  EXPECT_EQ(r.paid, 0);
  EXPECT_EQ(r.total, 450);
  EXPECT_EQ(r.rooms, 1);
  ASSERT_TRUE(r.createdAt);

  // Setting paid_at is what turns the booking's amount into a paid sum; with it null above, paid
  // was 0.
  b["paid_at"] = "2024-05-09T09:00:00Z";
  b["profiles"] = QJsonValue();
  b["room_type_id"] = "gone";
  r = HsReservation::fromBooking(b, types, QDate(2024, 5, 9));
  EXPECT_EQ(r.paid, 450);
  EXPECT_EQ(r.guest, "زبون");
  EXPECT_EQ(r.phone, "—");
  EXPECT_EQ(r.type, "—");
}

TEST(HsRecords, BaseTotalFallsBackToTheTypePrice) {
  HsData::resetForTests();
  HsReservation r;
  r.type = "مزدوجة";
  r.inDay = -1;
  r.outDay = 2;
  // No total is set, so the three nights from -1 to 2 are priced at 180 each, the price
  // resetForTests leaves for this type.
  EXPECT_EQ(r.baseTotal(), 3 * 180);
  r.type = "غير معروف";
  EXPECT_EQ(r.baseTotal(), 0);
  r.total = 99.5;
  EXPECT_EQ(r.baseTotal(), 99.5);
}

TEST(HsRecords, TimeLeftLabel) {
  struct Case {
    int sentMinutesAgo;
    int window;
    const char *label;
  };
  // Time left is the window less the minutes passed: 180 - 5 is 175, shown as 2:55. Exactly 0
  // still reads as minutes left; a negative rest reads as expired.
  const Case cases[] = {
      {170, 180, "10 دقيقة"}, {200, 180, "انتهت المهلة"}, {5, 180, "2:55 ساعة"},
      {55, 180, "2:05 ساعة"}, {121, 180, "59 دقيقة"},     {180, 180, "0 دقيقة"},
  };
  const QDateTime now = QDateTime(QDate(2024, 5, 9), QTime(12, 0));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    HsReservation r;
    r.createdAt = now.addSecs(-60 * c.sentMinutesAgo);
    const auto left = r.zvLeft(c.window, now);
    ASSERT_TRUE(left);
    EXPECT_EQ(zvLeftLabel(*left), QString::fromUtf8(c.label)) << c.sentMinutesAgo;
  }
  EXPECT_FALSE(HsReservation{}.zvLeft(180, now));
  EXPECT_EQ(zvLeftLabel(-1ms), "انتهت المهلة");
}
