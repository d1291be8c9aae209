/*
 * Checks the metrics engine with small hotels whose results can be worked out by hand. Each engine
 * test starts from the same three rooms, adds stays, closures or fees, and calls compute for a
 * date range, or live for tonight and the month to date. Money is an integer in thousandths, and a
 * day after the business date is not counted. The last tests cover what surrounds the engine: the
 * ratio formulas, the business date, named periods and reading a range from JSON.
 */
#include "features/reports/hotel_metrics_engine.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// The total is for the whole stay, in thousandths, and the day of departure is not a night. The
// type defaults to "t1" whatever the room, so a stay in another type must say so.
MStay stay(std::optional<QString> room, QDate in, QDate out, qint64 total,
           QString status = "checked_out", QString source = "internal", QString type = "t1",
           QString typeName = "Double") {
  // MStay is filled by position, and its field order differs from the parameter order above.
  return {room, type, typeName, source, in, out, status, total};
}

QDate may(int day) {
  return QDate(2024, 5, day);
}

// Two double rooms and one single; business date 10 May.
MetricsInput hotel() {
  MetricsInput in;
  in.rooms = {{"r1", "t1", "Double", {}}, {"r2", "t1", "Double", {}}, {"r3", "t2", "Single", {}}};
  // The business date is the last day counted, so tests that look at later days must move it.
  in.businessDate = may(10);
  return in;
}

} // namespace

TEST(HotelMetricsEngine, HandCheckedDay) {
  MetricsInput in = hotel();
  in.feePercent = 10;
  in.stays = {
      stay("r1", may(1), may(4), 300000),            // 100.000 a night
      stay("r1", may(2), may(3), 50000, "in_house"), // same room, same night
      stay({}, may(2), may(5), 100000, "in_house", "platform", "t2", "Single"), // 33.333
      stay("r3", may(2), may(6), 400000, "confirmed"), // not arrived: ignored
      stay("r2", may(1), may(9), 800000, "cancelled"), // ignored
      stay("r2", may(2), may(2), 100000),              // no night
  };
  // Both closure dates are inclusive, so the first closes r2 for the one night of 2 May. The
  // second has no end date and still holds on that day.
  in.closures = {{"r2", may(2), may(2)}, {"r3", may(1), {}}};

  const MetricsRange r = HotelMetricsEngine::compute(in, may(2), may(2));
  // Open: r1 (1 available). r2 closed, unsold: out of service. r3 closed, unsold.
  // Stays: r1 twice (2 sold), roomless single (1 sold, 1 available).
  EXPECT_EQ(r.current.availableRoomNights, 2);
  // The same night in r1 is sold twice because two stays cover it, while the room is available
  // once.
  EXPECT_EQ(r.current.soldRoomNights, 3);
  EXPECT_EQ(r.current.outOfServiceNights, 2);
  // Net: 90.000 + 45.000 + (33.333 - 3.333) = 165.000.
  EXPECT_EQ(r.current.roomRevenue, 165000);
  // Gross is taken before the fee: 100.000 + 50.000 + 33.333.
  EXPECT_EQ(r.roomRevenueGross, 183333);
  // Occupancy is not capped at 1 here: 3 sold over 2 available. The average rate divides the net
  // by sold nights, 165000 / 3, and revpar divides it by available nights, 165000 / 2.
  EXPECT_DOUBLE_EQ(r.current.occupancy, 1.5);
  EXPECT_EQ(r.current.adr, 55000);
  EXPECT_EQ(r.current.revpar, 82500);

  ASSERT_EQ(r.byType.size(), 2);
  EXPECT_EQ(r.byType[0].name, "Double");
  EXPECT_EQ(r.byType[0].totals.availableRoomNights, 1);
  EXPECT_EQ(r.byType[0].totals.soldRoomNights, 2);
  EXPECT_EQ(r.byType[0].totals.outOfServiceNights, 1);
  EXPECT_EQ(r.byType[1].name, "Single");
  // The one available single comes from the stay without a room, which counts under its own type.
  // Room r3 itself is closed and adds only the out-of-service night.
  EXPECT_EQ(r.byType[1].totals.availableRoomNights, 1);
  EXPECT_EQ(r.byType[1].totals.outOfServiceNights, 1);

  ASSERT_EQ(r.bySource.size(), 2);
  EXPECT_EQ(r.bySource[0].source, "internal");
  EXPECT_EQ(r.bySource[0].soldRoomNights, 2);
  EXPECT_EQ(r.bySource[1].source, "platform");
  EXPECT_EQ(r.bySource[1].roomRevenue, 30000);
  EXPECT_EQ(r.bySource[1].roomRevenueGross, 33333);
  // A source without stays has no row in the list, and looking it up gives zeros.
  EXPECT_EQ(r.source("direct").soldRoomNights, 0);
  ASSERT_EQ(r.series.size(), 1);
  EXPECT_EQ(r.series[0].bucket, may(2));
}

TEST(HotelMetricsEngine, NightPricesFeesAndClosures) {
  // Expected counts are over three rooms, so a three-day range with nothing closed has 9 available
  // nights.
  struct Case {
    const char *what;
    QList<MStay> stays;
    QList<MClosure> closures;
    double feePercent;
    qint64 feePerNight;
    QDate from, to;
    // Revenue is net of fees and gross is before them. They differ only in the case where the fee
    // per night, 150000, exceeds the price of 100000: the net stops at 0 and does not go negative.
    qint64 available, sold, oos, revenue, gross;
  };
  // A closure takes a room out of service only on a night without a stay. With one, the room still
  // counts as available and sold.
  const QList<MClosure> r1Closed = {{"r1", may(1), may(9)}};
  // The price of a night is the total divided by the nights with the remainder dropped: 100000 / 3
  // is 33333, so three nights give 99999 and not 100000. In the last case the range ends on 11 May
  // but the business date is the 10th, so two days count: 6 available and 2 sold.
  const Case cases[] = {
      {"three nights of 100",
       {stay("r1", may(1), may(4), 300000)},
       {},
       0,
       0,
       may(1),
       may(3),
       9,
       3,
       0,
       300000,
       300000},
      {"one night of the stay",
       {stay("r1", may(1), may(4), 300000)},
       {},
       0,
       0,
       may(2),
       may(2),
       3,
       1,
       0,
       100000,
       100000},
      {"33.333 a night",
       {stay("r1", may(1), may(4), 100000)},
       {},
       0,
       0,
       may(1),
       may(3),
       9,
       3,
       0,
       99999,
       99999},
      {"fee per night above price",
       {stay("r1", may(1), may(2), 100000)},
       {},
       0,
       150000,
       may(1),
       may(1),
       3,
       1,
       0,
       0,
       100000},
      {"closed room with a stay",
       {stay("r1", may(1), may(2), 100000)},
       r1Closed,
       0,
       0,
       may(1),
       may(1),
       3,
       1,
       0,
       100000,
       100000},
      {"closed room without a stay", {}, r1Closed, 0, 0, may(1), may(1), 2, 0, 1, 0, 0},
      {"range after the business date",
       {stay("r1", may(1), may(20), 1900000)},
       {},
       0,
       0,
       may(11),
       may(15),
       0,
       0,
       0,
       0,
       0},
      {"stops at the business date",
       {stay("r1", may(9), may(12), 300000)},
       {},
       0,
       0,
       may(9),
       may(11),
       6,
       2,
       0,
       200000,
       200000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MetricsInput in = hotel();
    in.stays = c.stays;
    in.closures = c.closures;
    in.feePercent = c.feePercent;
    in.feePerNight = c.feePerNight;
    const MetricsRange r = HotelMetricsEngine::compute(in, c.from, c.to);
    EXPECT_EQ(r.current.availableRoomNights, c.available) << c.what;
    EXPECT_EQ(r.current.soldRoomNights, c.sold) << c.what;
    EXPECT_EQ(r.current.outOfServiceNights, c.oos) << c.what;
    EXPECT_EQ(r.current.roomRevenue, c.revenue) << c.what;
    EXPECT_EQ(r.roomRevenueGross, c.gross) << c.what;
  }
}

TEST(HotelMetricsEngine, RoomsCountFromTheirOpeningDay) {
  MetricsInput in = hotel();
  in.rooms[2].openedOn = may(5);
  const MetricsRange r = HotelMetricsEngine::compute(in, may(1), may(6));
  // Two rooms count for all six days. The third opens on 5 May and counts for the 5th and 6th, the
  // opening day included.
  EXPECT_EQ(r.current.availableRoomNights, 2 * 6 + 2);
}

TEST(HotelMetricsEngine, SeriesBucketsFollowTheRequestedSpan) {
  MetricsInput in = hotel();
  // Moved to the end of the year so that the business date does not cut the ranges below.
  in.businessDate = QDate(2024, 12, 31);
  // 60 days from Wed 1 May: weekly, first point on Saturday 27 April.
  const MetricsRange weekly = HotelMetricsEngine::compute(in, may(1), may(1).addDays(59));
  ASSERT_FALSE(weekly.series.isEmpty());
  EXPECT_EQ(weekly.series[0].bucket, QDate(2024, 4, 27));
  for (const SeriesPoint &p : weekly.series)
    EXPECT_EQ(p.bucket.dayOfWeek(), Qt::Saturday);
  // The first bucket is named after a Saturday before the range, but only days inside the range
  // are counted: three days of three rooms.
  EXPECT_EQ(weekly.series[0].totals.availableRoomNights, 3 * 3); // Wed to Fri

  // A span of 32 days still gets one point per day.
  EXPECT_EQ(HotelMetricsEngine::compute(in, may(1), may(1).addDays(31)).series.size(), 32);
  const MetricsRange monthly = HotelMetricsEngine::compute(in, may(1), QDate(2024, 9, 30));
  ASSERT_EQ(monthly.series.size(), 5);
  EXPECT_EQ(monthly.series[1].bucket, QDate(2024, 6, 1));
  // The 30 days of June times three rooms.
  EXPECT_EQ(monthly.series[1].totals.availableRoomNights, 90);

  // Counting stops at the business date; the bucket size still follows the span.
  in.businessDate = may(5);
  // The requested five months still choose monthly buckets, though only 1 to 5 May are counted:
  // one point with 5 days times 3 rooms, not five daily points.
  const MetricsRange cut = HotelMetricsEngine::compute(in, may(1), QDate(2024, 9, 30));
  ASSERT_EQ(cut.series.size(), 1);
  EXPECT_EQ(cut.series[0].bucket, may(1));
  EXPECT_EQ(cut.series[0].totals.availableRoomNights, 15);
}

TEST(HotelMetricsEngine, LiveIsTonightAndMonthToDate) {
  MetricsInput in = hotel();
  in.stays = {stay("r1", may(8), may(12), 400000, "in_house")};
  // Tonight is the night of the business date, 10 May, and the month to date runs from the 1st
  // through that night. The stay costs 100000 a night and has 3 nights so far (8, 9 and 10 May),
  // so revenue is 300000. Spread over 30 available nights that gives a revpar of 10000.
  const MetricsLive live = HotelMetricsEngine::live(in);
  EXPECT_EQ(live.tonight.availableRoomNights, 3);
  EXPECT_EQ(live.tonight.soldRoomNights, 1);
  EXPECT_DOUBLE_EQ(live.tonight.occupancy, 0.3333);
  EXPECT_EQ(live.monthToDate.availableRoomNights, 30);
  EXPECT_EQ(live.monthToDate.soldRoomNights, 3);
  EXPECT_EQ(live.monthToDate.roomRevenue, 300000);
  EXPECT_EQ(live.monthToDate.adr, 100000);
  EXPECT_EQ(live.monthToDate.revpar, 10000);
}

TEST(MetricsRecords, CalcAndBusinessDate) {
  EXPECT_EQ(HotelMetricsCalc::adr(1000, 0), 0);
  // 500.5 rounds up to 501. Zero nights give 0 in the line above, which avoids a division by zero.
  EXPECT_EQ(HotelMetricsCalc::adr(1001, 2), 501);
  // Available nights come first and sold nights second. Nothing available gives 0, and 2 of 3 is
  // rounded to four decimals.
  EXPECT_DOUBLE_EQ(HotelMetricsCalc::occupancy(0, 5), 0.0);
  EXPECT_DOUBLE_EQ(HotelMetricsCalc::occupancy(3, 2), 0.6667);
  EXPECT_DOUBLE_EQ(HotelMetricsCalc::occupancy(7, 7), 1.0);

  const auto at = [](const char *iso) { return QDateTime::fromString(iso, Qt::ISODate); };
  // The hotel clock here is UTC+2, so 03:59Z is 05:59 local, before the day starts at 6, and still
  // belongs to 9 May. One minute later the business day is the 10th. The last case carries its own
  // offset: 09:00+05:00 is 04:00Z, again 06:00 local.
  EXPECT_EQ(MetricsPeriod::businessDateAt(at("2024-05-10T03:59:00Z"), 6), may(9));
  EXPECT_EQ(MetricsPeriod::businessDateAt(at("2024-05-10T04:00:00Z"), 6), may(10));
  EXPECT_EQ(MetricsPeriod::businessDateAt(at("2024-05-09T22:00:00Z"), 0), may(10));
  EXPECT_EQ(MetricsPeriod::businessDateAt(at("2024-05-10T09:00:00+05:00"), 6), may(10));
}

TEST(MetricsRecords, PeriodRangesWithThePreviousPeriod) {
  const auto d = [](const char *ymd) { return QDate::fromString(QLatin1String(ymd), Qt::ISODate); };
  // Weeks run from Saturday to Friday. The previous period is the whole calendar unit before, not
  // the same number of days moved back: March is compared with 1 to 29 February. Kinds are
  // case-sensitive, and one that is not known, such as "Day" or "last", is treated as a month.
  const struct {
    const char *kind, *day, *from, *to, *prevFrom, *prevTo;
  } cases[] = {
      {"week", "2024-06-01", "2024-06-01", "2024-06-07", "2024-05-25", "2024-05-31"}, // Saturday
      {"week", "2024-06-07", "2024-06-01", "2024-06-07", "2024-05-25", "2024-05-31"}, // Friday
      {"week", "2024-06-02", "2024-06-01", "2024-06-07", "2024-05-25", "2024-05-31"}, // Sunday
      {"week", "2024-06-05", "2024-06-01", "2024-06-07", "2024-05-25", "2024-05-31"},
      {"month", "2024-03-15", "2024-03-01", "2024-03-31", "2024-02-01", "2024-02-29"},
      {"month", "2024-01-10", "2024-01-01", "2024-01-31", "2023-12-01", "2023-12-31"},
      {"year", "2024-07-04", "2024-01-01", "2024-12-31", "2023-01-01", "2023-12-31"},
      {"day", "2024-03-01", "2024-03-01", "2024-03-01", "2024-02-29", "2024-02-29"},
      {"Day", "2024-03-01", "2024-03-01", "2024-03-31", "2024-02-01", "2024-02-29"},
      {"last", "2024-12-31", "2024-12-01", "2024-12-31", "2024-11-01", "2024-11-30"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.day);
    const PeriodRange r = MetricsPeriod::range(QLatin1String(c.kind), d(c.day));
    EXPECT_EQ(r.from, d(c.from));
    EXPECT_EQ(r.to, d(c.to));
    EXPECT_EQ(r.prevFrom, d(c.prevFrom));
    EXPECT_EQ(r.prevTo, d(c.prevTo));
  }
}

TEST(MetricsRecords, RangeFromJson) {
  const Row json{
      {"from", "2024-05-01"},
      {"to", "2024-05-31"},
      {"data_through", "2024-05-10"},
      {"current", QJsonObject{{"available_room_nights", 30.7},
                              {"sold_room_nights", 12},
                              {"room_revenue", 1234.567},
                              {"occupancy", 0.4}}},
      {"room_revenue_gross", "1500.25"},
      {"by_source", QJsonArray{QJsonObject{{"source", "platform"}, {"sold_room_nights", 3}}}},
      {"series", QJsonArray{QJsonObject{{"bucket", "2024-05-04T00:00:00"}}}}};
  const MetricsRange r = MetricsRange::fromJson(json);
  // Counts drop their fraction, so 30.7 becomes 30. Money becomes thousandths, and is read from a
  // number or from text, as "1500.25" shows. A missing adr reads as 0.
  EXPECT_EQ(r.current.availableRoomNights, 30);
  EXPECT_EQ(r.current.roomRevenue, 1234567);
  EXPECT_EQ(r.current.adr, 0);
  EXPECT_EQ(r.roomRevenueGross, 1500250);
  EXPECT_EQ(r.source("platform").soldRoomNights, 3);
  ASSERT_EQ(r.series.size(), 1);
  EXPECT_EQ(r.series[0].bucket, may(4));

  // Each bad input starts from a copy of the good one, so the changed key is what makes it fail.
  // The totals in "current" are required; without them parsing throws and does not return an empty
  // range.
  Row noCurrent = json;
  noCurrent.remove("current");
  EXPECT_ANY_THROW(MetricsRange::fromJson(noCurrent));
  Row badSource = json;
  badSource["by_source"] = QJsonArray{QJsonObject{{"source", "x"}}};
  EXPECT_ANY_THROW(MetricsRange::fromJson(badSource));
}
