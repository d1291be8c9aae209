/*
 * Runs the dashboard's loads against a scripted backend and checks what each call asks for and
 * where its answer lands in DashboardState. dashStartLoads sends the calls of one cycle; the
 * ledger has to follow the treasury summary, because the summary decides which cash box it is read
 * for. Answers arrive while the event loop runs, so the tests wait for a condition with a
 * 30-second ceiling. The script must be installed before any load starts, and each test has its
 * own hotel id because the cache is shared.
 */
#include "features/dashboard/dashboard_loads.h"
#include "features/hotel_common/business_clock.h"

#include "features/treasury/treasury_fixture.h"
#include "support/qstring_print.h"
#include "support/scripted_rpc.h"

#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A fixed day, so the expected dates can be written out: 30 days back, counting the day itself, is
// 9 February.
const QDate kToday(2026, 3, 10);

// Sends the asked range back as the answered one, so one function serves both the current and the
// previous period.
QJsonObject metricsReply(const QJsonObject &params, double revenue) {
  const QJsonObject totals{{"available_room_nights", 10},
                           {"sold_room_nights", 5},
                           {"room_revenue", revenue},
                           {"occupancy", 0.5}};
  return {{"from", params.value("p_from")},
          {"to", params.value("p_to")},
          {"data_through", params.value("p_to")},
          {"current", totals}};
}

// The date is built by putting a single digit after a zero, so n has to stay between 1 and 9.
QJsonObject ledgerRow(int n) {
  return {{"date", "2026-03-0" + QString::number(n)}, {"desc", "حركة " + QString::number(n)},
          {"debit", n}};
}

// The six loads of a cycle, answered: what each asks and where its answer lands.
TEST(DashboardLoads, OneCycleFillsTheDashboardFromTheSixLoads) {
  test::ScriptedRpc rpc;
  rpc.install();
  // Two cash boxes with sort numbers 2 and 1, and a bank account with sort 0.
  rpc.reply(u"hotel_treasury_summary"_s,
            test::summaryReply({test::treasury(u"b2"_s, u"reception"_s, 10, {{"sort", 2}}),
                                test::treasury(u"b1"_s, u"admin"_s, 20, {{"sort", 1}}),
                                test::treasury(u"bank"_s, u"bank"_s, 30, {{"sort", 0}})}));
  QJsonArray rows;
  // Seven rows, oldest first, are more than the dashboard keeps: the five newest, 7 down to 3,
  // remain.
  for (int n = 1; n <= 7; ++n)
    rows << ledgerRow(n);
  rpc.reply(u"hotel_treasury_ledger"_s, QJsonObject{{"opening", 0}, {"closing", 0}, {"rows", rows}});
  // Two calls share this name, so the start date tells them apart: 9 February opens the current
  // range and gets 300, the other gets 200.
  rpc.answer(u"hotel_metrics_range"_s, [](const QJsonObject &p) -> QJsonValue {
    return metricsReply(p, p.value("p_from").toString() == u"2026-02-09"_s ? 300 : 200);
  });
  rpc.answer(u"hotel_outlet_report"_s, [](const QJsonObject &p) -> QJsonValue {
    return QJsonObject{{"total", p.value("p_from").toString() == u"2026-02-09"_s ? 40 : 30}};
  });
  rpc.reply(u"hotel_shift_track"_s,
            QJsonObject{{"can_act", true},
                        {"shifts", QJsonArray{QJsonObject{{"id", "s1"},
                                                          {"status", "pending"},
                                                          {"opened_at", "2026-03-09T08:00:00Z"},
                                                          {"diff", -2.5}},
                                              QJsonObject{{"id", "s2"}, {"status", "open"}}}}});

  DashboardState state(u"h-loads"_s);
  state.open();
  // Opening the state starts no loads here, since nothing is connected to its request for a cycle.
  dashStartLoads(state.cycle(kToday));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    // The moves are a plain list, not an optional, so their arrival shows only in the list no
    // longer being empty.
    const DashData &d = state.data();
    return d.treasury && !d.moves.isEmpty() && d.shifts && d.current && d.previous && d.outlets &&
           d.outletsPrevious;
  }, 30000));

  const QJsonObject ledger = rpc.last(u"hotel_treasury_ledger"_s);
  EXPECT_EQ(ledger.value("p_tid"_L1).toString(), u"b1"_s) << "the cash box with the lowest sort";
  // The ledger is asked for from 14 days before today: 24 February to 10 March.
  EXPECT_EQ(ledger.value("p_from"_L1).toString(), u"2026-02-24"_s);
  EXPECT_EQ(ledger.value("p_to"_L1).toString(), u"2026-03-10"_s);
  const DashData &d = state.data();
  ASSERT_EQ(d.moves.size(), 5);
  EXPECT_EQ(d.moves.first().desc, u"حركة 7"_s);
  EXPECT_EQ(d.moves.last().desc, u"حركة 3"_s);

  // month: the last 30 days and the 30 before them.
  QStringList metricFroms;
  for (const QJsonObject &p : rpc.callsOf(u"hotel_metrics_range"_s))
    metricFroms << p.value("p_from"_L1).toString() + u".."_s + p.value("p_to"_L1).toString();
  // Sorted because the order in which the two calls go out is not part of what is checked.
  metricFroms.sort();
  EXPECT_EQ(metricFroms, (QStringList{u"2026-01-10..2026-02-08"_s, u"2026-02-09..2026-03-10"_s}));
  EXPECT_EQ(d.current->current.roomRevenue, 300'000);
  EXPECT_EQ(d.previous->current.roomRevenue, 200'000);
  EXPECT_EQ(d.outlets->total, 40'000);
  EXPECT_EQ(d.outletsPrevious->total, 30'000);
  // isNull() is false for a key that is absent, so the parameter has to be sent, as an explicit
  // null.
  for (const QJsonObject &p : rpc.callsOf(u"hotel_outlet_report"_s))
    EXPECT_TRUE(p.value("p_outlet"_L1).isNull()) << "every outlet";

  const QJsonObject shifts = rpc.last(u"hotel_shift_track"_s);
  EXPECT_EQ(shifts.value("p_from"_L1).toString(), u"2026-03-03"_s);
  EXPECT_EQ(shifts.value("p_to"_L1).toString(), u"2026-03-10"_s);
  ASSERT_EQ(d.shifts->size(), 2);
  EXPECT_EQ(d.shifts->at(0).status, u"pending"_s);
  EXPECT_EQ(d.shifts->at(0).diff, -2500);
  EXPECT_EQ(d.shifts->at(0).openedAt, QDateTime(QDate(2026, 3, 9), QTime(8, 0), Qt::UTC));
  // A shift without a diff must stay without one; a zero would claim that the cash had matched.
  EXPECT_FALSE(d.shifts->at(1).diff);
  EXPECT_TRUE(state.ready());
}

// A failed load changes no value and is marked; the others still land. A
// hotel whose only active boxes are bank accounts asks for no ledger.
TEST(DashboardLoads, FailuresAreDroppedAndLeaveTheLastValues) {
  test::ScriptedRpc rpc;
  rpc.install();
  rpc.reply(u"hotel_treasury_summary"_s,
            test::summaryReply({test::treasury(u"bank"_s, u"bank"_s, 30),
                                test::treasury(u"off"_s, u"admin"_s, 5, {{"active", false}})}));
  // Refused so that an unwanted call could not fill the moves; the count further down shows that
  // none was made.
  rpc.refuse(u"hotel_treasury_ledger"_s, u"not expected"_s);
  rpc.refuse(u"hotel_metrics_range"_s, u"permission denied"_s, u"42501"_s);
  rpc.refuse(u"hotel_outlet_report"_s, u"permission denied"_s, u"42501"_s);
  rpc.refuse(u"hotel_shift_track"_s, u"permission denied"_s, u"42501"_s);

  DashboardState state(u"h-fail"_s);
  state.open();
  // Stands for an earlier round that succeeded. The period is not chosen again afterwards, so its
  // values are accepted and are what the refused loads must leave alone.
  const DashCycle earlier = state.cycle(kToday);
  MetricsRange known;
  known.current.roomRevenue = 9'000;
  earlier.storeCurrent(known);
  earlier.storeShifts({DashShift{u"open"_s, {}, {}}});

  dashStartLoads(state.cycle(kToday));
  // Only the summary leaves a value to wait for. The refused calls are followed by their count.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return state.data().treasury && rpc.count(u"hotel_shift_track"_s) == 1 &&
           rpc.count(u"hotel_outlet_report"_s) == 2 && rpc.count(u"hotel_metrics_range"_s) >= 2;
  }, 30000));
  // The counts tell that calls were made, not that their refusals were handled, so the event loop
  // gets a little more time.
  QTest::qWait(20);
  EXPECT_EQ(rpc.count(u"hotel_treasury_ledger"_s), 0);
  EXPECT_TRUE(state.data().moves.isEmpty());
  ASSERT_TRUE(state.data().current);
  EXPECT_EQ(state.data().current->current.roomRevenue, 9'000);
  ASSERT_TRUE(state.data().shifts);
  EXPECT_EQ(state.data().shifts->size(), 1);
  EXPECT_FALSE(state.data().outlets);
  // Refused, not offline: marked as failed, the shifts with the time they were read.
  const DashData &d = state.data();
  EXPECT_EQ(d.read(DashLoad::shifts).miss, DashRead::Miss::failed);
  EXPECT_TRUE(d.read(DashLoad::shifts).at.isValid());
  EXPECT_TRUE(d.read(DashLoad::outlets).unread());
  EXPECT_FALSE(d.read(DashLoad::treasury).missed());
  EXPECT_FALSE(d.read(DashLoad::moves).missed()) << "no cash box: no ledger to read";
}

// Each period choice, even of the same period again, drops the period figures
// of the cycles started before it; the cache still takes them.
TEST(DashboardLoads, AnswerAfterANewerChoiceOfTheSamePeriodIsDropped) {
  DashboardState state(u"h-rechoose"_s);
  state.open();
  const DashCycle first = state.cycle(kToday);
  // Going to the week and back restores the same period and the same cache key. Comparing periods
  // alone would therefore let the first cycle through.
  state.setPeriod(DashPeriod::week);
  state.setPeriod(DashPeriod::month);
  const DashCycle second = state.cycle(kToday);
  MetricsRange fresh;
  fresh.current.roomRevenue = 2;
  second.storeCurrent(fresh);
  MetricsRange stale;
  stale.current.roomRevenue = 1;
  first.storeCurrent(stale);
  ASSERT_TRUE(state.data().current);
  EXPECT_EQ(state.data().current->current.roomRevenue, 2);
  // The cache keeps whatever was stored last, here the 1 of the older cycle, while the screen
  // keeps 2.
  EXPECT_EQ(DashCache::instance().cur.value(u"h-rechoose|month"_s).current.roomRevenue, 1);
}

// Opening asks for a cycle, and the loads run on it.
TEST(DashboardLoads, TheStateRunsACycleWhenOneIsDue) {
  test::ScriptedRpc rpc;
  rpc.install();
  // The ledger has no script: with the summary refused, no cash box is known to read it for.
  for (const char *name : {"hotel_treasury_summary", "hotel_metrics_range", "hotel_outlet_report"})
    rpc.refuse(QLatin1String(name), u"permission denied"_s, u"42501"_s);
  rpc.reply(u"hotel_shift_track"_s, QJsonObject{{"shifts", QJsonArray{}}});
  DashboardState state(u"h-run"_s);
  // Has to come before open(), which asks for the first cycle at once; connected later, the loads
  // would wait for the next request.
  dashRunCycles(state);
  state.open();
  // An empty list of shifts is an answer too, so the value is set.
  ASSERT_TRUE(QTest::qWaitFor([&] { return state.data().shifts.has_value(); }, 30000));
  EXPECT_EQ(rpc.last(u"hotel_shift_track"_s).value("p_to"_L1).toString(),
            BusinessClock::today().toString(Qt::ISODate));
  (void)QTest::qWaitFor([&] { return rpc.count(u"hotel_metrics_range"_s) >= 2; }, 30000);
  // Lets the last refusals arrive while the state and the script still exist.
  QTest::qWait(20);
}

} // namespace
