/*
 * Pins the hotel's calendar, which runs at UTC plus two hours all year, by comparing computed
 * dates with a table of instants. A business date also moves back by the hour at which the hotel's
 * day starts. The explicit-instant calls are checked first, then the clock-reading calls under a
 * guard that pins the shared clock to the same instant.
 */
#include "features/hotel_common/business_clock.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

QDateTime at(const char *iso) {
  return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// The test clock is static state, so the destructor hands it back at the end of each scope, also
// when a failed assertion leaves a test early.
struct NowGuard {
  explicit NowGuard(const QDateTime &now) {
    BusinessClock::setNowForTests([now] { return now; });
  }
  ~NowGuard() { BusinessClock::setNowForTests(nullptr); }
};

} // namespace

TEST(BusinessClock, DateIsNowAtUtcPlusTwoLessTheDayStartHour) {
  const struct {
    const char *now;
    int dayStart;
    QDate expected;
  } cases[] = {
      {"2024-05-10T01:00:00Z", 6, QDate(2024, 5, 9)},  // 03:00 at the hotel: yesterday's day
      {"2024-05-10T03:59:00Z", 6, QDate(2024, 5, 9)},  // a minute before the day starts
      {"2024-05-10T04:00:00Z", 6, QDate(2024, 5, 10)}, // the day starts at 06:00
      {"2024-05-09T21:59:00Z", 0, QDate(2024, 5, 9)},  // 23:59 at the hotel
      {"2024-05-09T22:00:00Z", 0, QDate(2024, 5, 10)}, // midnight at the hotel, not in UTC
      {"2024-05-10T22:30:00Z", 6, QDate(2024, 5, 10)},
      {"2024-12-31T22:00:00Z", 0, QDate(2025, 1, 1)},
      {"2024-05-10T09:00:00+05:00", 6, QDate(2024, 5, 10)}, // read as its instant
      {"2024-03-31T01:30:00+01:00", 0, QDate(2024, 3, 31)}, // no daylight saving at the hotel
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.now) + " day start " + std::to_string(c.dayStart));
    // For 22:30Z on 10 May with a day start of 6, the hotel reads 00:30 on 11 May; six hours less
    // is 18:30 on 10 May.
    EXPECT_EQ(BusinessClock::businessDateAt(at(c.now), c.dayStart), c.expected);
    const NowGuard now(at(c.now));
    EXPECT_EQ(BusinessClock::businessDate(c.dayStart), c.expected);
    EXPECT_EQ(BusinessClock::businessDate(c.dayStart, -2), c.expected.addDays(-2));
    EXPECT_EQ(BusinessClock::businessDate(c.dayStart, 3), c.expected.addDays(3));
    EXPECT_EQ(BusinessClock::hotelDate(), BusinessClock::hotelDateAt(at(c.now)));
  }
}

TEST(BusinessClock, HotelMidnightIsTwentyTwoUtcTheDayBefore) {
  const QDate day(2024, 3, 10);
  const QDateTime midnight = BusinessClock::midnightUtc(day);
  EXPECT_EQ(midnight, at("2024-03-09T22:00:00Z"));
  EXPECT_EQ(BusinessClock::hotelDateAt(midnight), day);
  EXPECT_EQ(BusinessClock::hotelDateAt(midnight.addSecs(-1)), day.addDays(-1));
}

TEST(BusinessClock, WithoutATestClockReadsTheSystemClock) {
  { const NowGuard now(at("2001-01-01T12:00:00Z")); }
  // Reading the date on both sides lets the test pass when hotel midnight falls between the calls.
  const QDate before = BusinessClock::hotelDateAt(QDateTime::currentDateTimeUtc());
  const QDate read = BusinessClock::hotelDate();
  const QDate after = BusinessClock::hotelDateAt(QDateTime::currentDateTimeUtc());
  EXPECT_TRUE(read == before || read == after);
}
