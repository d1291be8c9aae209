/*
 * Checks the functions that turn loaded data into what the dashboard draws: labels, change badges,
 * the list of things needing attention, read notes, outlet shares, square sizes and the revenue
 * curve. The inputs are built by hand, so no backend or event loop takes part. Stored amounts are
 * integer thousandths, while the JSON rows and the curve's values are in whole units, and several
 * expectations rest on that conversion. Two tests set the device's time zone to show that times
 * and days follow the hotel's clock instead.
 */
#include "features/dashboard/dashboard_figures.h"

#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/money.h"
#include "support/qstring_print.h"
#include "support/time_zone.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(DashboardFigures, TheHighestAndLowestAreNamedByTheSeriesBucket) {
  const struct {
    MetricsBucket bucket;
    const char *high, *low;
  } cases[] = {{MetricsBucket::day, "أعلى يوم", "أدنى يوم"},
               {MetricsBucket::week, "أعلى أسبوع", "أدنى أسبوع"},
               {MetricsBucket::month, "أعلى شهر", "أدنى شهر"}};
  for (const auto &c : cases) {
    EXPECT_EQ(dashHighestLabel(c.bucket), QString::fromUtf8(c.high));
    EXPECT_EQ(dashLowestLabel(c.bucket), QString::fromUtf8(c.low));
  }
  // The dashboard's periods: days for a month, months for half a year and a year.
  const QDate today(2026, 12, 16);
  // The bucket is worked out from the two dates alone: 30 days give daily points, 180 days give
  // monthly ones.
  EXPECT_EQ(metricsBucketOf(dashRanges(DashPeriod::month, today).current.from, today),
            MetricsBucket::day);
  EXPECT_EQ(metricsBucketOf(dashRanges(DashPeriod::half, today).current.from, today),
            MetricsBucket::month);
}

TEST(DashboardFigures, ChangeAndBadge) {
  // A percentage needs a positive base, so a previous value that is absent, zero or negative gives
  // no change at all.
  EXPECT_FALSE(dashChange(400, std::nullopt));
  EXPECT_FALSE(dashChange(400, 0));
  EXPECT_FALSE(dashChange(400, -5));
  ASSERT_TRUE(dashChange(400, 500));
  // (400 - 500) / 500 is -20 percent.
  EXPECT_DOUBLE_EQ(*dashChange(400, 500), -20.0);

  // The sign goes into the direction and the colour; the text holds only the rounded size, so
  // -12.6 reads 13%.
  const DashBadge fall = dashBadge(-12.6);
  EXPECT_FALSE(fall.up);
  EXPECT_EQ(fall.text, u"13%"_s);
  EXPECT_EQ(fall.color, QColor(0xDC, 0x26, 0x26));
  // No change counts as up and takes the green of a rise.
  const DashBadge flat = dashBadge(0);
  EXPECT_TRUE(flat.up);
  EXPECT_EQ(flat.text, u"0%"_s);
  EXPECT_EQ(flat.color, QColor(0x11, 0x7A, 0x37));
}

// The defaults describe an active reception box, so a call spells out only what should rule a box
// out.
HTre box(const char *id, qint64 sort, bool active = true, const char *kind = "reception") {
  HTre t;
  t.id = QString::fromLatin1(id);
  t.sort = sort;
  t.active = active;
  t.kind = QString::fromLatin1(kind);
  return t;
}

TEST(DashboardFigures, RecentMovesComeFromTheFirstActiveCashBox) {
  HTreSummary summary;
  // The bank account and the inactive box have the lowest sort but do not qualify. "two" stands
  // before "one" in the list, so the choice must come from the sort number and not from the
  // position.
  summary.treasuries = {box("bank", 0, true, "bank"), box("off", 0, false), box("two", 2),
                        box("one", 1)};
  ASSERT_TRUE(dashMovesBox(summary));
  EXPECT_EQ(dashMovesBox(summary)->id, u"one"_s);
  summary.treasuries = {box("bank", 0, true, "bank"), box("off", 0, false)};
  EXPECT_FALSE(dashMovesBox(summary));

  HTreLedger ledger;
  // The rows run from oldest to newest; the result is the last five of the twelve, turned round to
  // put the newest first.
  for (int i = 1; i <= 12; ++i)
    ledger.rows.append({QString(), QString::number(i), i, 0, false});
  QStringList descs;
  for (const HTreRow &r : dashRecentMoves(ledger))
    descs.append(r.desc);
  EXPECT_EQ(descs, (QStringList{u"12"_s, u"11"_s, u"10"_s, u"9"_s, u"8"_s}));
}

// A negative diff is a shortage in thousandths; no diff means that none is known.
DashShift shift(const char *status, std::optional<qint64> diff = {}, QDateTime opened = {}) {
  return {QString::fromLatin1(status), opened, diff};
}

TEST(DashboardFigures, NeedsListAndItsLimits) {
  const QDateTime now(QDate(2026, 3, 1), QTime(20, 0));
  DashData data;
  EXPECT_TRUE(dashNeeds(data, now).isEmpty());
  // The three pending shifts become one counted line. Shortages are listed whatever the shift's
  // status, but only the first two, so -3000 is left out. Open shifts count from exactly 12 hours,
  // and 11:59 is not rounded up.
  data.shifts = QList<DashShift>{
      shift("pending", -1000),
      shift("confirmed", -2000),
      shift("pending", -3000),
      shift("open", {}, now.addSecs(-(11 * 3600 + 59 * 60))), // not yet 12 hours
      shift("open", {}, now.addSecs(-12 * 3600)),
      shift("open", {}, now.addSecs(-30 * 3600)),
      shift("open", {}, now.addSecs(-40 * 3600)), // a third long one is left out
      shift("pending"),
  };
  HTreSummary summary;
  summary.pending = {HTrPending{}, HTrPending{}};
  data.treasury = summary;
  const QList<DashNeed> needs = dashNeeds(data, now);
  const QString shf = u"shf"_s;
  // The order is fixed by kind: pending count, shortages, long open shifts, then transfers. Within
  // a kind the shifts keep their order in the list.
  const QList<DashNeed> expected = {
      {u"3 ورديات بانتظار التأكيد"_s, shf},
      {u"عجز "_s + Money::fromMillis(1000).screenSymbol(), shf},
      {u"عجز "_s + Money::fromMillis(2000).screenSymbol(), shf},
      {u"وردية مفتوحة منذ 12 ساعة"_s, shf},
      {u"وردية مفتوحة منذ 30 ساعة"_s, shf},
      {u"2 تحويل بانتظار الرد"_s, u"tre"_s},
  };
  EXPECT_EQ(needs, expected);

  // A single pending shift is worded without a number, and without a diff it adds no shortage
  // line.
  data.shifts = QList<DashShift>{shift("pending")};
  data.treasury.reset();
  EXPECT_EQ(dashNeeds(data, now), (QList<DashNeed>{{u"وردية بانتظار التأكيد"_s, shf}}));

  // Up to three needs leave nothing to add; with five, the two beyond the third are counted.
  EXPECT_EQ(dashMoreNeeds(3), QString());
  EXPECT_EQ(dashMoreNeeds(5), u"+ 2 أخرى"_s);
}

// What a square says of a backend load by how its last try ended; figures made of several
// loads stand as the worst of them, at the earliest time, read on the hotel's clock (UTC+2)
// with the device in UTC.
TEST(DashboardFigures, ReadNotesAndTheirCombination) {
  using Miss = DashRead::Miss;
  // With the device in UTC, a note written on the device's clock would say 09:05 and not the
  // hotel's 11:05.
  const test::TimeZone device("UTC");
  const QDateTime early(QDate(2026, 3, 1), QTime(9, 5), Qt::UTC);
  const QDateTime late = early.addSecs(3600);
  const QString hm = u"11:05"_s;
  struct Case {
    DashRead read;
    QString note;
  };
  // Without a miss there is no note, even for a load never read. A miss with no time says only
  // that the data is unavailable; with a time it adds when the kept value was read.
  for (const Case &c : {Case{{early, Miss::none}, {}}, Case{{{}, Miss::none}, {}},
                        Case{{{}, Miss::offline}, u"غير متاح دون اتصال"_s},
                        Case{{{}, Miss::failed}, u"تعذّر تحميل البيانات"_s},
                        Case{{early, Miss::offline}, u"دون اتصال · آخر تحديث "_s + hm},
                        Case{{early, Miss::failed}, u"تعذّر التحديث · آخر تحديث "_s + hm}})
    EXPECT_EQ(dashReadNote(c.read), c.note);

  const DashRead fresh{late, Miss::none};
  EXPECT_FALSE(dashReadOf({fresh, {}}).missed());
  // Offline outranks failed here although the failure is listed first, and the time is the
  // earliest of the three, not that of the part which decided the miss.
  const DashRead combined = dashReadOf({{late, Miss::failed}, fresh, {early, Miss::offline}});
  EXPECT_EQ(combined.miss, Miss::offline);
  EXPECT_EQ(combined.at, early);
  // One part never read makes the whole unread, even though the other part has a time.
  EXPECT_TRUE(dashReadOf({{late, Miss::offline}, {{}, Miss::failed}}).unread());
}

TEST(DashboardFigures, OutletShares) {
  HOReport report;
  report.byOutlet = {QJsonObject{{u"name"_s, u"المطعم"_s}, {u"total"_s, 300}},
                     QJsonObject{{u"name"_s, u"المقهى"_s}, {u"total"_s, 100}}};
  const QList<DashOutletShare> shares = dashOutletShares(report);
  ASSERT_EQ(shares.size(), 2);
  EXPECT_EQ(shares[0].name, u"المطعم"_s);
  // The report's 300 becomes 300'000 thousandths, and 300 of the 400 sold in all is 75 percent.
  EXPECT_EQ(shares[0].sales, 300'000);
  EXPECT_EQ(shares[0].percent, 75);
  EXPECT_DOUBLE_EQ(shares[0].fill, 0.75);
  EXPECT_EQ(shares[1].percent, 25);
  EXPECT_DOUBLE_EQ(shares[1].fill, 0.25);

  // With nothing sold the sum is zero and cannot be divided by; a row without a total counts as
  // zero too.
  report.byOutlet = {QJsonObject{{u"name"_s, u"المقهى"_s}, {u"total"_s, 0}},
                     QJsonObject{{u"name"_s, u"السبا"_s}}};
  for (const DashOutletShare &s : dashOutletShares(report)) {
    EXPECT_EQ(s.percent, 0);
    EXPECT_EQ(s.fill, 0.0);
  }
}

struct WidthCase {
  int page;
  bool wide;
  int margin;
  int perRow;
  int side;
};

TEST(DashboardFigures, GeometryByWidth) {
  // The side is the page less both margins and the 14-pixel gaps, divided by the squares in a line
  // and rounded down. For 1920: 1920 - 44 = 1876, less four gaps of 14 is 1820, and a fifth of
  // that is 364. The rows around 980 and 624 hold the two widths at which the layout changes.
  const WidthCase cases[] = {
      {1920, true, 22, 5, (1876 - 56) / 5},
      {980, true, 22, 5, (936 - 56) / 5},
      {979, false, 12, 3, (955 - 28) / 3},
      {624, false, 12, 3, (600 - 28) / 3}, // 600 available: three a line
      {623, false, 12, 2, (599 - 14) / 2}, // 599 available: two
      {390, false, 12, 2, (366 - 14) / 2},
  };
  for (const WidthCase &c : cases) {
    const DashGeometry g = dashGeometry(c.page);
    EXPECT_EQ(g.wide, c.wide) << c.page;
    EXPECT_EQ(g.margin, c.margin) << c.page;
    EXPECT_EQ(g.greetingSize, c.wide ? 28 : 22) << c.page;
    EXPECT_EQ(g.perRow, c.perRow) << c.page;
    EXPECT_EQ(g.side, c.side) << c.page;
  }
  EXPECT_EQ(dashSquareInset(199), 12);
  EXPECT_EQ(dashSquareInset(200), 16);
  // The scale is the size over the reference, held between 0.4 and 1: 20 / 150 would be 0.13 and
  // is raised, 300 / 150 would be 2 and is cut.
  EXPECT_DOUBLE_EQ(dashSquareScale(90, 150), 0.6);
  EXPECT_DOUBLE_EQ(dashSquareScale(20, 150), 0.4);
  EXPECT_DOUBLE_EQ(dashSquareScale(300, 150), 1.0);
  EXPECT_EQ(dashRoomCellsPerLine(40), 10);
  EXPECT_EQ(dashRoomCellsPerLine(41), 14);
  EXPECT_EQ(dashRoomCellsPerLine(91), 20);
}

SeriesPoint point(QDate bucket, qint64 revenue) {
  SeriesPoint p;
  p.bucket = bucket;
  p.totals.roomRevenue = revenue;
  return p;
}

// The total is in whole units, unlike the thousandths of point(): 20 here weighs as much as 20'000
// there.
QJsonObject sale(const QString &status, const QString &at, double total) {
  return {{u"status"_s, status}, {u"at"_s, at}, {u"total"_s, total}};
}

TEST(DashboardFigures, RevenueCurveFollowsTheSeriesBuckets) {
  const QDate t(2026, 3, 1);
  // A week: one point a day, room revenue and paid sales of the same day added.
  MetricsRange week;
  // 23 February gives 100, 1 March gives 50 of rooms plus 20 of sales, and the five days between
  // have no entry and must still appear as zeros.
  week.series = {point(QDate(2026, 2, 23), 100'000), point(t, 50'000)};
  HOReport sales;
  sales.rows = {sale(u"paid"_s, u"2026-03-01T10:00:00"_s, 20),
                sale(u"void"_s, u"2026-03-01T11:00:00"_s, 99),
                sale(u"paid"_s, u"not a time"_s, 99),
                sale(u"paid"_s, u"2026-02-01T10:00:00"_s, 99)}; // outside the range
  const DashRevenueSeries days =
      dashRevenueSeries(dashRanges(DashPeriod::week, t).current, week, sales);
  EXPECT_EQ(days.bucket, MetricsBucket::day);
  EXPECT_EQ(days.caption, u"الإيراد اليومي"_s);
  EXPECT_EQ(days.values(), (QList<double>{100, 0, 0, 0, 0, 0, 70}));
  EXPECT_EQ(days.points.last().label, u"1/3"_s);

  // Today is a single value.
  EXPECT_EQ(dashRevenueSeries(dashRanges(DashPeriod::today, t).current, std::nullopt, std::nullopt)
                .values(),
            QList<double>{0});

  // A year: one point a month, each named as a month, the first month cut at
  // the range's start; a sale lands in its month, not on a day of its own.
  MetricsRange year;
  // March 2025 and March 2026 are separate points, which makes 13 for a range of 365 days. The
  // first point is dated 1 March although the range starts on the 2nd.
  year.series = {point(QDate(2025, 3, 1), 10'000), point(QDate(2026, 2, 1), 40'000),
                 point(QDate(2026, 3, 1), 5'000)};
  HOReport yearSales;
  yearSales.rows = {sale(u"paid"_s, u"2026-02-17T09:00:00"_s, 3)};
  const DashRevenueSeries months =
      dashRevenueSeries(dashRanges(DashPeriod::year, t).current, year, yearSales);
  EXPECT_EQ(months.bucket, MetricsBucket::month);
  EXPECT_EQ(months.caption, u"الإيراد الشهري"_s);
  ASSERT_EQ(months.points.size(), 13); // 2 March 2025 .. 1 March 2026
  EXPECT_EQ(months.points.first().start, QDate(2025, 3, 1));
  EXPECT_DOUBLE_EQ(months.points.first().value, 10);
  // Index 0 is March 2025, so 11 is February 2026: 40 of rooms plus the sale of 3.
  EXPECT_DOUBLE_EQ(months.points[11].value, 43);
  EXPECT_DOUBLE_EQ(months.points.last().value, 5);
  EXPECT_TRUE(months.points[11].label.endsWith(u" 2026"_s)) << months.points[11].label.toStdString();
  EXPECT_NE(months.points[11].label, months.points[10].label);

  // With no data passed in, the bucket can only have come from the range.
  EXPECT_EQ(dashRevenueSeries(dashRanges(DashPeriod::half, t).current, std::nullopt, std::nullopt)
                .bucket,
            MetricsBucket::month);
}

// A sale counts on the hotel's business day (UTC+2, from the day-start hour), as the periods
// and the sales report count it, on a device nine hours ahead of UTC.
TEST(DashboardFigures, ASaleLandsOnTheHotelsDayWhateverTheDevicesZone) {
  // In this notation the sign is reversed: XST-9 is nine hours ahead of UTC.
  const test::TimeZone device("XST-9");
  // The day-start hour is global, so the old value is kept and put back at the end of the test.
  const int hour = BusinessClock::dayStartHour();
  BusinessClock::setDayStartHour(6);
  const QDate t(2026, 3, 1);
  const DashRange week = dashRanges(DashPeriod::week, t).current;
  const struct {
    const char *at;
    QDate day;
  } cases[] = {
      // 22:00 at the hotel, 05:00 the next day on the device.
      {"2026-02-28T20:00:00Z", QDate(2026, 2, 28)},
      // 04:30 at the hotel, before its day starts.
      {"2026-03-01T02:30:00Z", QDate(2026, 2, 28)},
      {"2026-03-01T09:00:00+02:00", QDate(2026, 3, 1)},
      // 05:59 at the hotel on the range's first date: the day before's, outside the range.
      {"2026-02-23T03:59:00Z", QDate(2026, 2, 22)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.at);
    HOReport sales;
    sales.rows = {sale(u"paid"_s, QString::fromLatin1(c.at), 10)};
    const DashRevenueSeries days = dashRevenueSeries(week, std::nullopt, sales);
    // Starts with every day at zero and puts 10 on the expected one: 28 February is five days
    // after the 23rd, so index 5. A sale outside the week leaves all of them at zero.
    QList<double> expected(days.points.size(), 0);
    if (c.day >= week.from && c.day <= week.to) expected[week.from.daysTo(c.day)] = 10;
    EXPECT_EQ(days.values(), expected);
  }
  BusinessClock::setDayStartHour(hour);
}

} // namespace
