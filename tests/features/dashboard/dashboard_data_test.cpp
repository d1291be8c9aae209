/*
 * Checks the day arithmetic of the dashboard's periods and the path of loaded values from a
 * DashCycle to the DashboardState on screen and to the DashCache behind it. An opened state hands
 * out a cycle tied to the period chosen at that moment; what is stored through the cycle reaches
 * the cache even when the state has moved to another period or no longer exists. The cache is one
 * instance shared by the whole process, so each test that builds a state uses hotel ids of its
 * own. The missed-load test also replaces the global business clock and puts it back at its end.
 */
#include "features/dashboard/dashboard_data.h"

#include "features/hotel_common/business_clock.h"
#include "offline/offline_client.h"
#include "platform/backend/backend_error.h"
#include "support/qstring_print.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct RangeCase {
  DashPeriod period;
  QDate today;
  DashRange current;
  DashRange previous;
};

TEST(DashboardPeriods, RangesCountBackFromToday) {
  const QDate t(2026, 3, 1);
  // Both ends of a range are included. The week ending 1 March 2026 starts on 23 February, and the
  // week before it ends on 22 February, so the two ranges touch without sharing a day.
  const RangeCase cases[] = {
      {DashPeriod::today, t, {t, t}, {QDate(2026, 2, 28), QDate(2026, 2, 28)}},
      {DashPeriod::week, t, {QDate(2026, 2, 23), t}, {QDate(2026, 2, 16), QDate(2026, 2, 22)}},
      // The first of a month still covers the last 30 days, not the calendar month.
      {DashPeriod::month, t, {QDate(2026, 1, 31), t}, {QDate(2026, 1, 1), QDate(2026, 1, 30)}},
      {DashPeriod::half, t, {t.addDays(-179), t}, {t.addDays(-359), t.addDays(-180)}},
      {DashPeriod::year, t, {QDate(2025, 3, 2), t}, {QDate(2024, 3, 2), QDate(2025, 3, 1)}},
  };
  for (const RangeCase &c : cases) {
    const DashRanges r = dashRanges(c.period, c.today);
    EXPECT_EQ(r.current, c.current) << dashPeriodName(c.period).toStdString();
    EXPECT_EQ(r.previous, c.previous) << dashPeriodName(c.period).toStdString();
    // daysTo leaves out the first day: 23 February to 1 March is 6 apart but 7 days long.
    EXPECT_EQ(r.current.from.daysTo(r.current.to) + 1, dashDays(c.period));
  }
  EXPECT_EQ(dashRevenueTitle(DashPeriod::month), u"إيرادات آخر 30 يوماً"_s);
  EXPECT_EQ(dashRevenueTitle(DashPeriod::today), u"إيرادات اليوم"_s);
}

// Sets one amount, in thousandths, which is enough to tell whose answer a test is looking at.
MetricsRange figures(qint64 revenue) {
  MetricsRange m;
  m.current.roomRevenue = revenue;
  return m;
}

TEST(DashboardCache, KeysAndRestoreAcrossPeriodsAndOpenings) {
  EXPECT_EQ(dashPeriodKey(u"h-keys"_s, DashPeriod::month), u"h-keys|month"_s);
  {
    // The state lives in a block of its own, so whatever the reopened dashboard shows further down
    // can only have come from the cache.
    DashboardState state(u"h-keys"_s);
    EXPECT_EQ(state.period(), DashPeriod::month);
    state.open();
    EXPECT_FALSE(state.ready());
    DashCycle month = state.cycle(QDate(2026, 3, 1));
    month.storeCurrent(figures(300'000));
    HTreSummary summary;
    summary.enabled = true;
    month.storeTreasury(summary);
    // Ready does not wait for every load: shifts and outlets are still missing here.
    EXPECT_TRUE(state.ready());
    state.setPeriod(DashPeriod::week);
    EXPECT_FALSE(state.data().current) << "a period never loaded shows its empty form";
    EXPECT_TRUE(state.data().treasury) << "hotel values do not depend on the period";
    state.setPeriod(DashPeriod::month);
    ASSERT_TRUE(state.data().current);
    EXPECT_EQ(state.data().current->current.roomRevenue, 300'000);
  }
  // Period figures are keyed by hotel and period, hotel values by the hotel alone. That is why the
  // treasury stayed in place when the week was chosen.
  EXPECT_TRUE(DashCache::instance().cur.contains(u"h-keys|month"_s));
  EXPECT_TRUE(DashCache::instance().tre.contains(u"h-keys"_s));
  // The same hotel opened again starts from its last data, ready at once.
  DashboardState again(u"h-keys"_s);
  again.open();
  EXPECT_TRUE(again.ready());
  ASSERT_TRUE(again.data().current);
  // Another hotel sees none of it.
  DashboardState other(u"h-other"_s);
  other.open();
  EXPECT_FALSE(other.ready());
  EXPECT_FALSE(other.data().current);
  EXPECT_FALSE(other.data().treasury);
}

TEST(DashboardCache, LateCycleIsCachedUnderItsOwnPeriodOnly) {
  DashboardState state(u"h-late"_s);
  state.open();
  const DashCycle monthCycle = state.cycle(QDate(2026, 3, 1));
  state.setPeriod(DashPeriod::week);
  const DashCycle weekCycle = state.cycle(QDate(2026, 3, 1));
  weekCycle.storeCurrent(figures(70'000));
  monthCycle.storeCurrent(figures(300'000)); // answers after the newer choice
  // An outlet report belongs to its period too, so the state ignores the month's while it shows
  // the week.
  monthCycle.storeOutlets(HOReport{});
  ASSERT_TRUE(state.data().current);
  EXPECT_EQ(state.data().current->current.roomRevenue, 70'000);
  EXPECT_FALSE(state.data().outlets);
  EXPECT_EQ(DashCache::instance().cur.value(u"h-late|month"_s).current.roomRevenue, 300'000);
  EXPECT_EQ(DashCache::instance().cur.value(u"h-late|week"_s).current.roomRevenue, 70'000);
  // A hotel value of the late cycle is still shown.
  monthCycle.storeShifts({DashShift{u"open"_s, {}, {}}});
  EXPECT_TRUE(state.data().shifts);
}

TEST(DashboardCache, ClosedDashboardStillFillsTheCache) {
  // Declared outside the block so that the cycle outlives its state; storing must then reach the
  // cache without touching the destroyed state.
  std::optional<DashCycle> cycle;
  {
    DashboardState state(u"h-closed"_s);
    state.open();
    cycle.emplace(state.cycle(QDate(2026, 3, 1)));
  }
  cycle->storePrevious(figures(5));
  EXPECT_TRUE(DashCache::instance().prev.contains(u"h-closed|month"_s));
}

// A backend load that missed keeps what was read of it with its time, offline told from a
// failure; the cache gives the mark to a dashboard opened later, and a new read clears it.
TEST(DashboardCache, AMissedLoadKeepsItsValueAndTimeUntilReadAgain) {
  const QDateTime first(QDate(2026, 3, 1), QTime(14, 32), Qt::UTC);
  QDateTime now = first;
  // The clock reads now by reference, so assigning to it moves the time. The hook has to be
  // removed before now goes out of scope.
  BusinessClock::setNowForTests([&] { return now; });
  const auto offline = std::make_exception_ptr(
      BackendError(OfflineClient::kOfflineMessage, OfflineClient::kOfflineCode));
  const auto refused = std::make_exception_ptr(BackendError(u"permission denied"_s, u"42501"_s));
  DashboardState state(u"h-missed"_s);
  state.open();
  const DashCycle cycle = state.cycle(QDate(2026, 3, 1));
  cycle.storeShifts({DashShift{u"pending"_s, {}, {}}});
  // The miss comes at 14:42, yet the mark must keep 14:32: it holds the time of the last good
  // read, not of the last try.
  now = first.addSecs(600);
  cycle.storeMissed(DashLoad::shifts, offline);
  cycle.storeMissed(DashLoad::outlets, refused);
  const auto expect = [&](const DashData &d) {
    EXPECT_TRUE(d.shifts);
    EXPECT_EQ(d.read(DashLoad::shifts).miss, DashRead::Miss::offline);
    EXPECT_EQ(d.read(DashLoad::shifts).at, first);
    EXPECT_EQ(d.read(DashLoad::outlets).miss, DashRead::Miss::failed);
    EXPECT_TRUE(d.read(DashLoad::outlets).unread());
    EXPECT_FALSE(d.read(DashLoad::treasury).missed());
  };
  expect(state.data());
  DashboardState again(u"h-missed"_s);
  again.open();
  expect(again.data());

  // An empty list is still a successful read, so it clears the mark and takes the new time.
  cycle.storeShifts({});
  EXPECT_FALSE(state.data().read(DashLoad::shifts).missed());
  EXPECT_EQ(state.data().read(DashLoad::shifts).at, now);
  BusinessClock::setNowForTests(nullptr);
}

TEST(DashboardRefresh, CyclesOnOpenEveryPeriodChoiceAndEvery120Seconds) {
  DashboardState state(u"h-timer"_s);
  // The spy has to be connected before open(), which emits the first request itself.
  QSignalSpy due(&state, &DashboardState::cycleDue);
  EXPECT_FALSE(state.refreshTimer().isActive());
  state.open();
  EXPECT_EQ(due.count(), 1);
  EXPECT_TRUE(state.refreshTimer().isActive());
  EXPECT_EQ(state.refreshTimer().interval(), 120'000);
  EXPECT_FALSE(state.refreshTimer().isSingleShot());
  state.setPeriod(DashPeriod::month); // the same period asks again
  EXPECT_EQ(due.count(), 2);
}

} // namespace
