#include "features/hotel_common/business_clock.h"
#include "features/reports/hotel_report.h"
#include "features/reports/hotel_reports_service.h"

#include "../stays/desk_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace desk;

namespace {

Row adjustment(const QString &kind, const QJsonValue &amount) {
  return {{u"kind"_s, kind}, {u"amount"_s, amount}};
}

TEST(HotelReportFigures, FeeCommissionAndLedgerTotals) {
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

  r.ledger = {{{u"a"_s, u"أ"_s}, 100, 50, 25}, {{u"b"_s, u"ب"_s}, 10, 0, 5}};
  EXPECT_DOUBLE_EQ(r.ledgerTotal(), 190);
  EXPECT_DOUBLE_EQ(r.ledgerOver30(), 80);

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
  EXPECT_DOUBLE_EQ(r.occupancy()[0].occPercent, 75);
  EXPECT_DOUBLE_EQ(r.occPercent(), 50);
}

class HotelReportBuild : public DeskTest {
protected:
  void TearDown() override {
    BusinessClock::setNowForTests(nullptr);
    DeskTest::TearDown();
  }
  // A timestamp on the hotel clock (UTC+2).
  static QString at(const QDate &d, int hour, int minute = 0) {
    return iso(BusinessClock::midnightUtc(d).addSecs(hour * 3600 + minute * 60));
  }
};

TEST_F(HotelReportBuild, WindowRunsFromTheDayStartHour) {
  put("hotel_system_settings", {{"provider_id", kHotel},
                                {"day_start_hour", 6},
                                {"gov_fee_percent", 5},
                                {"gov_fee_per_night", 2}});
  put("providers", {{"id", kHotel}, {"commission_rate", 12.4}});
  const QDate from(2024, 5, 1), to(2024, 5, 2);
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
  put("hotel_day_closes", {{"id", newId()}, {"provider_id", kHotel}, {"business_date", "2024-05-02"}});
  put("hotel_day_closes", {{"id", newId()}, {"provider_id", kHotel}, {"business_date", "2024-05-03"}});
  stay("r101", "2024-05-02", "2024-05-04", "cancelled");
  stay("r102", "2024-05-03", "2024-05-04", "cancelled");
  put("bookings", {{"id", newId()},
                   {"provider_id", kHotel},
                   {"room_type_id", "t-double"},
                   {"status", "rejected_by_provider"},
                   {"check_in", "2024-05-01"},
                   {"check_out", "2024-05-02"}});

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

TEST_F(HotelReportBuild, LedgerAgesWhatSettlementsLeaveOpenOldestFirst) {
  const QDateTime now = BusinessClock::midnightUtc(QDate(2024, 6, 30)).addSecs(12 * 3600);
  put("hotel_agencies", {{"id", "ag1"}, {"provider_id", kHotel}, {"name", "الأولى"}, {"is_active", true}});
  put("hotel_agencies", {{"id", "ag2"}, {"provider_id", kHotel}, {"name", "الثانية"}, {"is_active", true}});
  put("hotel_agencies", {{"id", "ag3"}, {"provider_id", kHotel}, {"name", "مغلقة"}, {"is_active", false}});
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
  put("hotel_agency_settlements", {{"id", newId()}, {"provider_id", kHotel}, {"agency_id", "ag1"}, {"amount", 150}});
  put("hotel_agency_settlements", {{"id", newId()}, {"provider_id", kHotel}, {"agency_id", "ag2"}, {"amount", 40}});

  const QList<AgencyLedgerRow> ledger = test::await(HotelReportsService::fetchLedger(kHotel, now));
  ASSERT_EQ(ledger.size(), 2);
  EXPECT_EQ(ledger[0].agency.id, u"ag1"_s);
  EXPECT_DOUBLE_EQ(ledger[0].over60, 0);
  EXPECT_DOUBLE_EQ(ledger[0].from31To60, 150);
  EXPECT_DOUBLE_EQ(ledger[0].upTo30, 300);
  EXPECT_DOUBLE_EQ(ledger[1].total(), 0);
}

} // namespace
