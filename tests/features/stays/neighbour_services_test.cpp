/*
 * Checks the services beside the stays desk: stay adjustments, booking groups, price rules and the
 * occupancy policy, the answer window and the hotel metrics. Tests put rows into the local tables
 * through the DeskTest fixture, call the static service methods and wait for them, then look at
 * the result or the stored row. With no scripted server the metrics come from the local tables;
 * with ScriptedRpc they come from the scripted replies, and a refusal is passed on.
 */
#include "features/marketplace/hotel_zv_service.h"
#include "features/rates/hotel_contracts_service.h"
#include "features/rates/hotel_pricing_service.h"
#include "features/reports/hotel_metrics_engine.h"
#include "features/reports/hotel_metrics_service.h"
#include "features/reports/hotel_reports_service.h"

#include "desk_fixture.h"
#include "support/json_text.h"
#include "support/scripted_rpc.h"

#include <QJsonArray>

using namespace desk;

class NeighbourServicesTest : public DeskTest {};

TEST_F(NeighbourServicesTest, AdjustmentsOfStays) {
  test::await(HotelReportsService::addAdjustment(kHotel, "s1", "discount", "  خصم ولاء ", 20));
  test::await(HotelReportsService::addAdjustment(kHotel, "s1", "refund", "", 5));
  put("hotel_adjustments", {{"id", newId()},
                            {"provider_id", kHotel},
                            {"stay_id", QJsonValue()},
                            {"kind", "discount"},
                            {"amount", 1.0}});
  put("hotel_adjustments", {{"id", newId()},
                            {"provider_id", kOtherHotel},
                            {"stay_id", "s9"},
                            {"kind", "refund"},
                            {"amount", 1.0}});

  const Rows all = test::await(HotelReportsService::fetchAllAdjustments(kHotel));
  EXPECT_EQ(all.size(), 2); // not the hotel-wide one, not another hotel's
  // Written last but dated 2020, so it can come first below only if the rows are sorted by
  // created_at and not by order of writing.
  put("hotel_adjustments", {{"id", newId()},
                            {"provider_id", kHotel},
                            {"stay_id", "s1"},
                            {"kind", "refund"},
                            {"amount", 2.0},
                            {"created_at", "2020-01-01T00:00:00.000Z"}});
  const Rows mine = test::await(HotelReportsService::fetchStayAdjustments("s1"));
  ASSERT_EQ(mine.size(), 3);
  EXPECT_DOUBLE_EQ(mine[0].value("amount").toDouble(), 2); // oldest first
  for (const Row &r : mine)
    if (r.value("kind") == "discount") {
      EXPECT_EQ(r.value("reason").toString(), "خصم ولاء");
    }
  // A negative amount is refused with the same code as a price rule whose dates run backwards.
  EXPECT_EQ(codeOf(HotelReportsService::addAdjustment(kHotel, "s1", "refund", "", -5)), "23514");
}

TEST_F(NeighbourServicesTest, BookingGroup) {
  const QString id =
      test::await(HotelContractsService::addGroup(kHotel, std::nullopt, "per_room", "  وفد  ", 3));
  const Row g = doc("hotel_booking_groups", id);
  EXPECT_EQ(g.value("name").toString(), "وفد");
  EXPECT_EQ(g.value("rooms_count").toInt(), 3);
  // Both a missing key and a null count as no agency.
  EXPECT_FALSE(g.contains("agency_id") && !g.value("agency_id").isNull());
  const QString billed =
      test::await(HotelContractsService::addGroup(kHotel, QString("ag1"), "single", "شركة", 2));
  EXPECT_EQ(doc("hotel_booking_groups", billed).value("agency_id").toString(), "ag1");
}

TEST_F(NeighbourServicesTest, RulesAndPolicyFromTheReplica) {
  // Put in before the other rule though it starts later, so the order read back comes from the
  // dates and not from the writing. An inactive rule is still returned, marked as such.
  put("hotel_price_rules", {{"id", "late"},
                            {"provider_id", kHotel},
                            {"name", "صيف"},
                            {"from_date", "2024-06-01"},
                            {"to_date", "2024-08-31"},
                            {"value", 20},
                            {"is_active", false}});
  put("hotel_price_rules", {{"id", "early"},
                            {"provider_id", kHotel},
                            {"name", "ربيع"},
                            {"from_date", "2024-03-01"},
                            {"to_date", "2024-05-31"},
                            {"kind", "fix"},
                            {"value", "120"}});
  const auto rules = test::await(HotelPricingService::rules(kHotel));
  ASSERT_EQ(rules.size(), 2);
  EXPECT_EQ(rules[0].id, "early");
  EXPECT_DOUBLE_EQ(rules[0].value, 120);
  EXPECT_FALSE(rules[1].active);

  EXPECT_FALSE(test::await(HotelPricingService::policy(kHotel)).on);
  DynPolicy p;
  p.on = true;
  // Steps are given highest first and come back by rising occupancy, 60 before 90.
  p.steps = {{90, 20}, {60, 5}};
  test::await(HotelPricingService::savePolicy(kHotel, p));
  // A device without the settings row gets one: the ladder is never lost.
  ASSERT_EQ(LocalDb::all("hotel_system_settings").size(), 1);
  EXPECT_TRUE(test::await(HotelPricingService::policy(kHotel)).on);
  // The settings row exists by now, so this save meets a row where the first one had to create it.
  // Two steps afterwards mean the ladder is replaced and not added to.
  test::await(HotelPricingService::savePolicy(kHotel, p));
  const DynPolicy stored = test::await(HotelPricingService::policy(kHotel));
  EXPECT_TRUE(stored.on);
  ASSERT_EQ(stored.steps.size(), 2);
  EXPECT_EQ(stored.steps[0].occ, 60);

  PriceRule backwards = rules[0];
  backwards.to = backwards.from.addDays(-1);
  EXPECT_EQ(codeOf(HotelPricingService::saveRule(kHotel, backwards, true)), "23514");
  // The copy still carries the id early, yet three rules follow: saving with true adds a rule and
  // does not overwrite the one it was copied from.
  PriceRule added = rules[0];
  added.name = " عيد ";
  test::await(HotelPricingService::saveRule(kHotel, added, true));
  EXPECT_EQ(test::await(HotelPricingService::rules(kHotel)).size(), 3);
  test::await(HotelPricingService::deleteRule("late"));
  EXPECT_EQ(test::await(HotelPricingService::rules(kHotel)).size(), 2);
}

TEST_F(NeighbourServicesTest, AnswerWindow) {
  // Numbers and numeric text are cut to whole minutes, 30.9 to 30. Below 15 the answer is the
  // default of 180 and not the nearest allowed value, so 14 gives 180 while 15 stays 15.
  const std::pair<QJsonValue, std::optional<int>> cases[] = {
      {14, 180},           {15, 15},   {"30", 30},   {30.9, 30},
      {QJsonValue(), 180}, {-20, 180}, {"abc", 180}, {QJsonObject{}, 180},
  };
  test::ScriptedRpc rpc;
  for (const auto &[reply, minutes] : cases) {
    SCOPED_TRACE(test::jsonText(reply));
    // Earlier calls are dropped so that last() can only find the one made in this round.
    rpc.calls.clear();
    rpc.reply("hotel_zv_window_get", reply);
    EXPECT_EQ(test::await(HotelZvService::windowMinutes(kHotel)), minutes)
        << qPrintable(reply.toString());
    EXPECT_EQ(rpc.last("hotel_zv_window_get").value("p_pid").toString(), kHotel);
  }
  // After the reset no reply can be had and the window is unknown, which nullopt keeps apart from
  // the default of 180.
  OfflineClient::resetForTests();
  EXPECT_EQ(test::await(HotelZvService::windowMinutes(kHotel)), std::nullopt);
}

TEST_F(NeighbourServicesTest, DayStartHour) {
  // 6 stands in for a missing row and for a null hour; a fraction is cut, not rounded, so 7.9
  // gives 7.
  EXPECT_EQ(test::await(HotelMetricsService::dayStartHour(kHotel)), 6);
  put("hotel_system_settings", {{"provider_id", kHotel}, {"day_start_hour", 7.9}});
  EXPECT_EQ(test::await(HotelMetricsService::dayStartHour(kHotel)), 7);
  put("hotel_system_settings", {{"provider_id", kHotel}, {"day_start_hour", QJsonValue()}});
  EXPECT_EQ(test::await(HotelMetricsService::dayStartHour(kHotel)), 6);
}

TEST_F(NeighbourServicesTest, LiveFiguresOfflineComeFromTheReplica) {
  // Business date with day start 0 is the plain UTC+2 date.
  put("hotel_system_settings",
      {{"provider_id", kHotel}, {"day_start_hour", 0}, {"gov_fee_percent", "10"}});
  // This test runs on the real clock, so its dates are worked out from the current time rather
  // than written down.
  const QDate today = QDateTime::currentDateTimeUtc().addSecs(2 * 3600).date();
  const QString d = today.toString("yyyy-MM-dd"), next = today.addDays(1).toString("yyyy-MM-dd");
  // This room has the maintenance status but no closure row, so one is derived for it; r301 has
  // its own open-ended row and must not be counted twice.
  room("r201", "201", "t-single", 2, "maintenance");
  put("hotel_rooms", {{"id", "r301"},
                      {"provider_id", kHotel},
                      {"room_type_id", "t-single"},
                      {"room_number", "301"},
                      {"status", "maintenance"}});
  put("hotel_room_closures", {{"id", "c1"},
                              {"provider_id", kHotel},
                              {"room_id", "r301"},
                              {"from_date", d},
                              {"to_date", QJsonValue()}});
  const QString s = stay("r101", d, next, "in_house", 200);
  // Dropping the key tests the fallback: a stay without a source is read as internal.
  Row noSource = doc("hotel_stays", s);
  noSource.remove("source");
  put("hotel_stays", noSource);

  const MetricsInput in = test::await(HotelMetricsService::localInput(kHotel));
  EXPECT_EQ(in.businessDate, today);
  EXPECT_EQ(in.closures.size(), 2); // r301's own row, and one for r201
  EXPECT_EQ(in.stays[0].source, "internal");

  const MetricsLive live = test::await(HotelMetricsService::live(kHotel));
  EXPECT_EQ(live.tonight.availableRoomNights, 2);
  EXPECT_EQ(live.tonight.soldRoomNights, 1);
  EXPECT_EQ(live.tonight.outOfServiceNights, 2);
  // Revenue is kept in thousandths and net of the fee: 200 less 10 % is 180, held as 180000.
  EXPECT_EQ(live.tonight.roomRevenue, 180000);
  // The two rooms out of service are left out of the divisor, so 1 sold of 2 is 0.5.
  EXPECT_DOUBLE_EQ(live.tonight.occupancy, 0.5);

  const MetricsRange range = test::await(HotelMetricsService::range(kHotel, today, today));
  EXPECT_EQ(range.current, live.tonight);
  EXPECT_EQ(range.source("internal").soldRoomNights, 1);

  // Reading only the stays that can count gives the figures of reading them all.
  const auto day = [&today](int n) { return today.addDays(n).toString("yyyy-MM-dd"); };
  // The wide range below starts at day -40, so the first stay straddles its start, the confirmed
  // one began well before it, and the in-house one runs past today.
  stay("r102", day(-45), day(-38), "checked_out", 700);
  stay("r102", day(-38), day(-30), "checked_out", 800);
  stay("r102", day(-3), day(2), "in_house", 500);
  stay("r102", day(-60), day(-1), "confirmed", 900);
  stay("", day(-20), day(-19), "checked_out", 90);
  const MetricsInput all = test::await(HotelMetricsService::localInput(kHotel));
  const MetricsLive allLive = HotelMetricsEngine::live(all);
  const MetricsLive read = test::await(HotelMetricsService::live(kHotel));
  EXPECT_EQ(read.tonight, allLive.tonight);
  EXPECT_EQ(read.monthToDate, allLive.monthToDate);
  const MetricsRange wide =
      test::await(HotelMetricsService::range(kHotel, today.addDays(-40), today.addDays(5)));
  const MetricsRange wideAll =
      HotelMetricsEngine::compute(all, today.addDays(-40), today.addDays(5));
  EXPECT_EQ(wide.current, wideAll.current);
  EXPECT_EQ(wide.roomRevenueGross, wideAll.roomRevenueGross);
  EXPECT_EQ(wide.series.size(), wideAll.series.size());
  // Two empty results would also be equal; this makes sure that nights were counted.
  EXPECT_GT(wide.current.soldRoomNights, 5);
}

TEST_F(NeighbourServicesTest, LocalInputReadsRoomsOnTheHotelClock) {
  put("hotel_rooms", {{"id", "r9"},
                      {"provider_id", kHotel},
                      {"room_type_id", "t-gone"},
                      {"room_number", "9"},
                      {"created_at", "2024-05-09T23:30:00.000Z"}});
  const MetricsInput in = test::await(HotelMetricsService::localInput(kHotel));
  const auto r9 =
      std::find_if(in.rooms.cbegin(), in.rooms.cend(), [](const MRoom &r) { return r.id == "r9"; });
  ASSERT_NE(r9, in.rooms.cend());
  // 23:30 UTC on the 9th is 01:30 on the 10th at UTC+2, so the room opens on the 10th.
  EXPECT_EQ(r9->openedOn, QDate(2024, 5, 10));
  EXPECT_EQ(r9->typeName, "—");
  // A room without a type cannot be counted: the local answer fails.
  put("hotel_rooms", {{"id", "r10"}, {"provider_id", kHotel}, {"room_number", "10"}});
  // This row has no room_type_id at all; r9 above, whose type id matches no type, is still read,
  // with a dash for the type's name.
  EXPECT_ANY_THROW(test::await(HotelMetricsService::live(kHotel)));
}

TEST_F(NeighbourServicesTest, OnlineFiguresAndOtherFailures) {
  const QJsonObject totals{{"available_room_nights", 10},
                           {"sold_room_nights", 4},
                           {"room_revenue", 400.5},
                           {"occupancy", 0.4}};
  test::ScriptedRpc rpc;
  rpc.reply("hotel_metrics_live", QJsonObject{{"business_date", "2024-05-10"},
                                              {"tonight", totals},
                                              {"month_to_date", totals},
                                              {"free_rooms", 6}});
  const MetricsLive live = test::await(HotelMetricsService::live(kHotel));
  // 400.5 becomes 400500: server amounts are turned into the same thousandths as local ones.
  EXPECT_EQ(live.tonight.roomRevenue, 400500);
  EXPECT_EQ(live.monthToDate.soldRoomNights, 4);

  rpc.reply("hotel_metrics_range", QJsonObject{{"from", "2024-05-01"},
                                               {"to", "2024-05-31"},
                                               {"data_through", "2024-05-10"},
                                               {"current", totals}});
  const MetricsRange r =
      test::await(HotelMetricsService::range(kHotel, QDate(2024, 5, 1), QDate(2024, 5, 31)));
  EXPECT_EQ(r.current.availableRoomNights, 10);
  const QJsonObject sent = rpc.last("hotel_metrics_range");
  EXPECT_EQ(sent.value("p_from").toString(), "2024-05-01");
  // The fallback of true makes the check fail if p_gross was not sent at all.
  EXPECT_EQ(sent.value("p_gross").toBool(true), false);

  // Being offline leads to the local tables, but a refusal by the server must reach the caller
  // with its code and not be covered up by local figures.
  rpc.refuse("hotel_metrics_live", "permission denied", "42501");
  rpc.refuse("hotel_metrics_range", "permission denied", "42501");
  EXPECT_EQ(codeOf(HotelMetricsService::live(kHotel)), "42501");
  EXPECT_EQ(codeOf(HotelMetricsService::range(kHotel, QDate(2024, 5, 1), QDate(2024, 5, 2))),
            "42501");
}
