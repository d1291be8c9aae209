/*
 * Checks the hotel report from its arithmetic up to the service that builds it from the local
 * replica. The first test fills a HotelReport by hand and checks the derived totals. The fixture
 * tests put rows into the replica, call the reports service and compare sums, with amounts chosen
 * so that a sum reveals which rows were counted. They cover the edges of the business day, the
 * ageing of agency credit, and the writes with their outbox entries. Times are worked out on the
 * hotel clock and stored in UTC, so edge cases depend on the day start hour.
 */
#include "features/hotel_common/business_clock.h"
#include "features/reports/hotel_report.h"
#include "features/reports/hotel_reports_service.h"
#include "offline/local_db.h"
#include "offline/outbox.h"

#include "../stays/desk_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace desk;

namespace {

// The amount is a raw JSON value so that a test can pass a number, text or null.
Row adjustment(const QString &kind, const QJsonValue &amount) {
  return {{u"kind"_s, kind}, {u"amount"_s, amount}};
}

TEST(HotelReportFigures, FeeCommissionAndLedgerTotals) {
  // The fee is a percentage of the base plus an amount per sold night. With a gross of 10,000 and
  // 400 nights, 5% is 500 and 400 * 3 is 1200, together 1700. The base "rooms_services" adds 5% of
  // the 2000 in extras, giving 1800. The name is case-sensitive, so the capitals count as rooms
  // alone.
  const struct {
    QString base;
    double percent, perNight;
    double fee;
  } fees[] = {{u"rooms"_s, 5, 3, 1700},
              {u"rooms_services"_s, 5, 3, 1800},
              {u"ROOMS_SERVICES"_s, 5, 3, 1700},
              {u"rooms"_s, 0, 0, 0}};
  for (const auto &f : fees) {
    HotelReport r;
    r.metrics.roomRevenueGross = 10'000'000;
    r.metrics.current.soldRoomNights = 400;
    r.extras = {{u"restaurant"_s, 1500}, {u"laundry"_s, 500}};
    r.feeBase = f.base;
    r.feePercent = f.percent;
    r.feePerNight = f.perNight;
    EXPECT_DOUBLE_EQ(r.feeDue(), f.fee) << f.base.toStdString();
  }

  HotelReport r;
  // Commission is a percentage of the platform's gross room revenue: 12.5% of 800 is 100. Total
  // revenue uses the net room revenue instead, 2000, plus 50 of extras.
  r.commissionRate = 12.5;
  SourceMetrics platform;
  platform.source = u"platform"_s;
  platform.roomRevenueGross = 800'000;
  r.metrics.bySource = {platform};
  r.metrics.current.roomRevenue = 2'000'000;
  r.extras = {{u"minibar"_s, 50}};
  EXPECT_DOUBLE_EQ(r.platformRevenue(), 800);
  EXPECT_DOUBLE_EQ(r.commission(), 100);
  EXPECT_DOUBLE_EQ(r.totalRevenue(), 2050);
  r.metrics.bySource.clear();
  EXPECT_DOUBLE_EQ(r.commission(), 0) << "no platform source";

  // The three numbers are the ages up to 30, 31 to 60 and over 60 days. The total adds all of
  // them, and the part over 30 leaves out the first: 50 + 25 + 0 + 5 = 80.
  r.ledger = {{{u"a"_s, u"أ"_s}, 100, 50, 25}, {{u"b"_s, u"ب"_s}, 10, 0, 5}};
  EXPECT_DOUBLE_EQ(r.ledgerTotal(), 190);
  EXPECT_DOUBLE_EQ(r.ledgerOver30(), 80);

  // An amount given as text still counts, a null one adds nothing, and "void" belongs to neither
  // total.
  r.adjustments = {adjustment(u"discount"_s, 10), adjustment(u"refund"_s, u"40"_s),
                   adjustment(u"discount"_s, QJsonValue()), adjustment(u"void"_s, 99)};
  EXPECT_DOUBLE_EQ(r.discountsTotal(), 10);
  EXPECT_DOUBLE_EQ(r.refundsTotal(), 40);

  TypeMetrics single;
  single.name = u"مفردة"_s;
  single.totals.soldRoomNights = 3;
  single.totals.availableRoomNights = 4;
  single.totals.occupancy = 0.75;
  r.metrics.byType = {single};
  r.metrics.current.occupancy = 0.5;
  ASSERT_EQ(r.occupancy().size(), 1);
  // Metrics hold occupancy as a ratio, while the report gives a percentage: 0.75 becomes 75.
  EXPECT_DOUBLE_EQ(r.occupancy()[0].occPercent, 75);
  EXPECT_DOUBLE_EQ(r.occPercent(), 50);
}

class HotelReportBuild : public DeskTest {
protected:
  // The clock override is shared state, so it is taken off before the base fixture is torn down.
  void TearDown() override {
    BusinessClock::setNowForTests(nullptr);
    DeskTest::TearDown();
  }
  // A timestamp on the hotel clock (UTC+2).
  static QString at(const QDate &d, int hour, int minute = 0) {
    // Counts from local midnight, so hour 6 on 1 May is stored as 04:00Z.
    return iso(BusinessClock::midnightUtc(d).addSecs(hour * 3600 + minute * 60));
  }
};

TEST_F(HotelReportBuild, WindowRunsFromTheDayStartHour) {
  // No fee base is given, which lets the test check below that it falls back to "rooms".
  put("hotel_system_settings", {{"provider_id", kHotel},
                                {"day_start_hour", 6},
                                {"gov_fee_percent", 5},
                                {"gov_fee_per_night", 2}});
  put("providers", {{"id", kHotel}, {"commission_rate", 12.4}});
  const QDate from(2024, 5, 1), to(2024, 5, 2);
  // The window is 1 May 06:00 up to but not including 3 May 06:00. Only 10 and 20 fall inside, so
  // both sums must be 30; an edge moved by a minute would bring in the 1 or the 100, or lose one
  // of the two.
  const struct {
    QString when;
    double amount;
  } charges[] = {{at(from, 5, 59), 1},           // the business day before
                 {at(from, 6), 10},              // the first moment
                 {at(to.addDays(1), 5, 59), 20}, // the last night's small hours
                 {at(to.addDays(1), 6), 100}};   // the next business day
  for (const auto &c : charges) {
    put("hotel_folio_charges", {{"id", newId()},
                                {"provider_id", kHotel},
                                {"category", "restaurant"},
                                {"amount", c.amount},
                                {"created_at", c.when}});
    put("hotel_payments", {{"id", newId()},
                           {"provider_id", kHotel},
                           {"method", "cash"},
                           {"amount", c.amount},
                           {"created_at", c.when}});
  }
  put("hotel_adjustments", {{"id", newId()},
                            {"provider_id", kHotel},
                            {"kind", "refund"},
                            {"amount", 7},
                            {"created_at", at(to, 12)}});
  // Day closes are chosen by business date, not by the window's hours: the one for 3 May is left
  // out although the window reaches into that morning.
  put("hotel_day_closes", {{"id", newId()}, {"provider_id", kHotel}, {"business_date", "2024-05-02"}});
  put("hotel_day_closes", {{"id", newId()}, {"provider_id", kHotel}, {"business_date", "2024-05-03"}});
  // Two of the next three rows count as cancellations: the stay arriving on 2 May and the rejected
  // booking of 1 May. The stay arriving on 3 May is outside the range.
  stay("r101", "2024-05-02", "2024-05-04", "cancelled");
  stay("r102", "2024-05-03", "2024-05-04", "cancelled");
  put("bookings", {{"id", newId()},
                   {"provider_id", kHotel},
                   {"room_type_id", "t-double"},
                   {"status", "rejected_by_provider"},
                   {"check_in", "2024-05-01"},
                   {"check_out", "2024-05-02"}});

  // The last date passed is the last business day included, so these two dates make 2 days.
  const HotelReport r = test::await(HotelReportsService::build(kHotel, from, to));
  EXPECT_EQ(r.days, 2);
  EXPECT_DOUBLE_EQ(r.extrasTotal(), 30);
  ASSERT_EQ(r.receipts.size(), 1);
  EXPECT_DOUBLE_EQ(r.receipts[0].second, 30);
  EXPECT_DOUBLE_EQ(r.refundsTotal(), 7);
  EXPECT_EQ(r.dayCloses.size(), 1);
  EXPECT_EQ(r.cancellations, 2);
  EXPECT_DOUBLE_EQ(r.commissionRate, 12.4);
  EXPECT_DOUBLE_EQ(r.feePercent, 5);
  EXPECT_EQ(r.feeBase, u"rooms"_s);
}

// The window of 1 May for each day start hour: a payment a second before its start is left out,
// one at its start and one a second before the next day's start are in.
TEST_F(HotelReportBuild, WindowEdgesFollowTheDayStartHour) {
  const QDate day(2024, 5, 1);
  const struct {
    int hour;
    QString start; // UTC
  } cases[] = {{6, u"2024-05-01T04:00:00.000Z"_s},
               {0, u"2024-04-30T22:00:00.000Z"_s},
               {2, u"2024-05-01T00:00:00.000Z"_s},
               {23, u"2024-05-01T21:00:00.000Z"_s}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.hour);
    // A hotel of its own for each hour keeps the payments of one case out of the next.
    const QString hotel = u"h-hour-%1"_s.arg(c.hour);
    put("hotel_system_settings", {{"provider_id", hotel}, {"day_start_hour", c.hour}});
    const QDateTime start = QDateTime::fromString(c.start, Qt::ISODateWithMs);
    // Each amount has its own digit, so the total shows which payments were taken: 110 is the one
    // at the start and the one a second before the end. A wrong start would add the 1, and a wrong
    // end the 1000.
    const struct {
      QDateTime at;
      double amount;
    } payments[] = {{start.addSecs(-1), 1},
                    {start, 10},
                    {start.addDays(1).addSecs(-1), 100},
                    {start.addDays(1), 1000}};
    for (const auto &p : payments)
      put("hotel_payments", {{"id", newId()},
                             {"provider_id", hotel},
                             {"method", "cash"},
                             {"amount", p.amount},
                             {"created_at", iso(p.at)}});
    const HotelReport r = test::await(HotelReportsService::build(hotel, day, day));
    ASSERT_EQ(r.receipts.size(), 1);
    EXPECT_DOUBLE_EQ(r.receipts[0].second, 110);
  }
}

// Each case: one credit of an agency with a settlement, its age in hours; where what is left
// lands.
TEST_F(HotelReportBuild, LedgerAgeBuckets) {
  const QDateTime now = BusinessClock::midnightUtc(QDate(2024, 6, 30)).addSecs(12 * 3600);
  // Ages count whole days, rounded down, so a credit moves to the next bucket only when the 31st
  // or 61st day is complete. What remains must be more than a ten-thousandth to count as open.
  const struct {
    double credit, settled;
    qint64 ageHours;
    double upTo30, from31To60, over60;
  } cases[] = {
      {100, 0, 30 * 24, 100, 0, 0},
      {100, 0, 30 * 24 + 23, 100, 0, 0}, // 30 whole days and 23 hours: still 30 days
      {100, 0, 31 * 24, 0, 100, 0},
      {100, 0, 60 * 24 + 23, 0, 100, 0},
      {100, 0, 61 * 24, 0, 0, 100},
      {100, 30, 10 * 24, 70, 0, 0},
      {100, 100, 10 * 24, 0, 0, 0},
      {40.0001, 40, 10 * 24, 0, 0, 0}, // a ten-thousandth left: paid
      {40.0002, 40, 10 * 24, 0.0002, 0, 0},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.ageHours);
    SCOPED_TRACE(c.credit);
    // New hotel and agency ids for each case, so earlier credits and settlements do not add to
    // this ledger.
    const QString hotel = u"h-age-%1"_s.arg(++n), ag = u"ag-%1"_s.arg(n);
    put("hotel_agencies", {{"id", ag}, {"provider_id", hotel}, {"name", "و"}, {"is_active", true}});
    put("hotel_payments", {{"id", newId()},
                           {"provider_id", hotel},
                           {"method", "agency_credit"},
                           {"agency_id", ag},
                           {"amount", c.credit},
                           {"created_at", iso(now.addSecs(-c.ageHours * 3600))}});
    if (c.settled > 0)
      put("hotel_agency_settlements",
          {{"id", newId()}, {"provider_id", hotel}, {"agency_id", ag}, {"amount", c.settled}});
    const QList<AgencyLedgerRow> ledger =
        test::await(HotelReportsService::fetchLedger(hotel, now));
    // An agency keeps its row even when its credit is fully paid, with zeros in the buckets.
    ASSERT_EQ(ledger.size(), 1);
    // Compared with a tolerance because 40.0002 - 40 is not exactly 0.0002 in floating point.
    EXPECT_NEAR(ledger[0].upTo30, c.upTo30, 1e-9);
    EXPECT_NEAR(ledger[0].from31To60, c.from31To60, 1e-9);
    EXPECT_NEAR(ledger[0].over60, c.over60, 1e-9);
  }
}

// The writes of the reports go to the replica and queue one outbox entry each.
TEST_F(HotelReportBuild, WritesLandInTheReplicaAndTheOutbox) {
  // The name is stored trimmed, and a phone of spaces is stored as null, not as blank text.
  test::await(HotelReportsService::addAgency(kHotel, u"  سفريات النور "_s, u"   "_s));
  // The fee per night comes before the percentage in this call; the checks on the settings row
  // below tell 2.5 and 5 apart.
  test::await(HotelReportsService::saveFees(kHotel, u"rooms_services"_s, 2.5, 5));
  const QList<HotelAgency> agencies = test::await(HotelReportsService::fetchAgencies(kHotel));
  ASSERT_EQ(agencies.size(), 1);
  EXPECT_EQ(agencies[0].name, u"سفريات النور"_s);
  // The settlement needs the agency's generated id, so the agencies are read back first.
  test::await(HotelReportsService::addSettlement(kHotel, agencies[0].id, u"card"_s, 120));

  const Row agency = doc("hotel_agencies", agencies[0].id);
  EXPECT_TRUE(agency.value("phone").isNull());
  const QList<Row> settlements = hotelRows("hotel_agency_settlements");
  ASSERT_EQ(settlements.size(), 1);
  EXPECT_EQ(settlements[0].value("agency_id"), agencies[0].id);
  EXPECT_EQ(settlements[0].value("method"), u"card"_s);
  EXPECT_DOUBLE_EQ(settlements[0].value("amount").toDouble(), 120);
  const QList<Row> settings = hotelRows("hotel_system_settings");
  ASSERT_EQ(settings.size(), 1);
  EXPECT_EQ(settings[0].value("gov_fee_base"), u"rooms_services"_s);
  EXPECT_DOUBLE_EQ(settings[0].value("gov_fee_per_night").toDouble(), 2.5);
  EXPECT_DOUBLE_EQ(settings[0].value("gov_fee_percent").toDouble(), 5);

  const QList<OutboxEntry> queued = LocalDb::outbox();
  // Entries are queued in the order of the writes, so the agency stands before the settlement that
  // refers to it.
  ASSERT_EQ(queued.size(), 3);
  EXPECT_EQ(queued[0].table, u"hotel_agencies"_s);
  EXPECT_EQ(queued[1].table, u"hotel_system_settings"_s);
  EXPECT_EQ(queued[2].table, u"hotel_agency_settlements"_s);
  EXPECT_EQ(queued[2].op, u"insert"_s);

  // A name the hotel has already is refused and changes nothing.
  EXPECT_ANY_THROW(test::await(HotelReportsService::addAgency(kHotel, u"سفريات النور"_s, {})));
  EXPECT_EQ(hotelRows("hotel_agencies").size(), 1);
  EXPECT_EQ(LocalDb::outbox().size(), 3);
}

TEST(HotelReportReplica, NoteWhenThePeriodReachesBeforeTheReplica) {
  const QDate today(2026, 6, 30);
  // The device's data is taken to start 150 days before today, which is 31 January 2026. A period
  // starting on that day gets no note and one starting a day earlier does. The date named stays
  // the same however far back the period reaches.
  const struct {
    QDate from;
    QString first; // empty: no note
  } cases[] = {{today.addDays(-150), {}},
               {today.addDays(-151), u"2026-01-31"_s},
               {today.addDays(-400), u"2026-01-31"_s},
               {today.addDays(-401), u"2026-01-31"_s},
               {QDate(2020, 1, 1), u"2026-01-31"_s}};
  for (const auto &c : cases) {
    const QString note = HotelReportsService::replicaNote(c.from, today);
    SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString());
    if (c.first.isEmpty()) {
      EXPECT_TRUE(note.isEmpty());
    } else {
      // A left-to-right mark before the date: its digits keep their order inside the Arabic sentence.
      EXPECT_TRUE(note.contains(u"ما قبل \u200E"_s + c.first + u""_s)) << note.toStdString();
      EXPECT_TRUE(note.contains(u"ليست على هذا الجهاز"_s));
    }
  }
}

TEST_F(HotelReportBuild, LedgerAgesWhatSettlementsLeaveOpenOldestFirst) {
  // Noon on the hotel clock is the reference for every age, passed in so that the result does not
  // depend on the day the test runs.
  const QDateTime now = BusinessClock::midnightUtc(QDate(2024, 6, 30)).addSecs(12 * 3600);
  put("hotel_agencies", {{"id", "ag1"}, {"provider_id", kHotel}, {"name", "الأولى"}, {"is_active", true}});
  put("hotel_agencies", {{"id", "ag2"}, {"provider_id", kHotel}, {"name", "الثانية"}, {"is_active", true}});
  put("hotel_agencies", {{"id", "ag3"}, {"provider_id", kHotel}, {"name", "مغلقة"}, {"is_active", false}});
  // Books one agency credit payment, dated whole days before now.
  auto credit = [&](const QString &agency, double amount, int daysAgo) {
    put("hotel_payments", {{"id", newId()},
                           {"provider_id", kHotel},
                           {"method", "agency_credit"},
                           {"agency_id", agency},
                           {"amount", amount},
                           {"created_at", iso(now.addDays(-daysAgo))}});
  };
  credit("ag1", 100, 70); // settled in full
  credit("ag1", 200, 45); // 50 of it settled
  credit("ag1", 300, 10);
  credit("ag2", 40.00005, 5); // less than a ten-thousandth left: closed
  credit("ag3", 80, 5);
  // The 150 is used on the oldest credit first: 100 closes the one of 70 days, and the other 50
  // reduces the one of 45 days from 200 to 150. The newest, 300, is untouched.
  put("hotel_agency_settlements", {{"id", newId()}, {"provider_id", kHotel}, {"agency_id", "ag1"}, {"amount", 150}});
  put("hotel_agency_settlements", {{"id", newId()}, {"provider_id", kHotel}, {"agency_id", "ag2"}, {"amount", 40}});

  const QList<AgencyLedgerRow> ledger = test::await(HotelReportsService::fetchLedger(kHotel, now));
  // The inactive agency has no row despite its open credit of 80. The second agency has one,
  // although what is left of its credit is too small to count.
  ASSERT_EQ(ledger.size(), 2);
  EXPECT_EQ(ledger[0].agency.id, u"ag1"_s);
  EXPECT_DOUBLE_EQ(ledger[0].over60, 0);
  EXPECT_DOUBLE_EQ(ledger[0].from31To60, 150);
  EXPECT_DOUBLE_EQ(ledger[0].upTo30, 300);
  EXPECT_DOUBLE_EQ(ledger[1].total(), 0);
}

} // namespace
