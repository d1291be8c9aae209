// The owner dashboard on the one-year benchmark hotel: opening it from what the
// process-wide cache holds until it is painted, and one full load cycle of the
// year period offline (the metrics of both ranges computed from the replica,
// the remote loads refused at once) with every redraw it causes, all on the
// window's thread.
#include "hotel/bench_await.h"
#include "hotel/bench_hotel.h"

#include "features/dashboard/dashboard_loads.h"
#include "features/dashboard/screens/owner_dashboard.h"
#include "features/reports/hotel_metrics_service.h"
#include "offline/offline_client.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QPixmap>

#include <benchmark/benchmark.h>

namespace {

void offline() {
  BenchHotel::oneYear();
  OfflineClient::setCurrentUserId([] { return QStringLiteral("bench-user"); });
  OfflineClient::setOnline([] { return false; });
}

QList<HsRoom> rooms() {
  QList<HsRoom> out;
  for (int i = 0; i < 150; ++i)
    out.append({QString::number(101 + (i / 30) * 100 + i % 30), 1 + i / 30,
                QStringLiteral("مزدوجة"), static_cast<HsRoomStatus>(i % 5), QString::number(i)});
  return out;
}

// The cache of the month period as a finished cycle leaves it.
void fillCache() {
  static const bool filled = [] {
    const DashCycle cycle(nullptr, BenchHotel::kHotel, DashPeriod::month, QDate::currentDate());
    const DashRanges r = cycle.ranges();
    cycle.storeCurrent(BenchAwait::await(
        HotelMetricsService::range(BenchHotel::kHotel, r.current.from, r.current.to)));
    cycle.storePrevious(BenchAwait::await(
        HotelMetricsService::range(BenchHotel::kHotel, r.previous.from, r.previous.to)));
    HTreSummary summary;
    summary.enabled = true;
    for (int i = 0; i < 6; ++i) {
      HTre t;
      t.id = QString::number(i);
      t.name = QStringLiteral("خزينة ") + QString::number(i);
      t.kind = i == 5 ? QStringLiteral("bank") : QStringLiteral("admin");
      t.sort = i;
      t.balance = 1'250'000 * (i + 1);
      summary.treasuries << t;
    }
    cycle.storeTreasury(summary);
    QList<HTreRow> moves;
    for (int i = 0; i < 5; ++i)
      moves.append({QStringLiteral("2026-03-01"), QStringLiteral("إيداع نقدي"), i % 2 ? 0 : 50'000,
                    i % 2 ? 20'000 : 0, false});
    cycle.storeMoves(moves);
    QList<DashShift> shifts;
    for (int i = 0; i < 20; ++i)
      shifts.append({i % 3 ? QStringLiteral("confirmed") : QStringLiteral("pending"),
                     QDateTime::currentDateTime().addDays(-i % 7), i % 4 ? 0 : -5'000});
    cycle.storeShifts(shifts);
    HOReport sales;
    sales.total = 4'500'000;
    for (int i = 0; i < 6; ++i)
      sales.byOutlet.append(
          QJsonObject{{"name", QStringLiteral("نقطة ") + QString::number(i)}, {"total", 750}});
    cycle.storeOutlets(sales);
    cycle.storeOutletsPrevious(sales);
    return true;
  }();
  (void)filled;
}

DashInputs inputs() {
  MetricsLive live;
  live.tonight.availableRoomNights = 150;
  live.tonight.soldRoomNights = 96;
  live.tonight.occupancy = 0.64;
  return {live, rooms(), 3};
}

// Built, laid out and painted from the cache; its first cycle waits for the
// next turn of the event loop.
void BM_DashboardOpenFromCache(benchmark::State &state) {
  offline();
  fillCache();
  const DashInputs in = inputs();
  for (auto _ : state) {
    auto dash = std::make_unique<OwnerDashboard>(BenchHotel::kHotel, QStringLiteral("فندق"),
                                                 OwnerDashboard::Open{});
    dash->resize(1400, 900);
    dash->setInputs(in);
    dash->show();
    dash->buildNow();
    benchmark::DoNotOptimize(dash->grab());
    state.PauseTiming();
    dash.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DashboardOpenFromCache)->Unit(benchmark::kMillisecond);

// The year chosen on an open dashboard: the cycle's six loads and every
// redraw, until both ranges' figures are shown and painted.
void BM_DashboardYearCycle(benchmark::State &state) {
  offline();
  fillCache();
  auto dash = std::make_unique<OwnerDashboard>(BenchHotel::kHotel, QStringLiteral("فندق"),
                                               OwnerDashboard::Open{});
  dash->resize(1400, 900);
  dash->setInputs(inputs());
  dash->show();
  for (int i = 0; i < 20; ++i)
    QCoreApplication::processEvents();
  int stays = 0;
  for (auto _ : state) {
    // Nothing of the year in the cache: the choice shows empty forms until
    // both ranges arrive.
    state.PauseTiming();
    DashCache::instance().cur.remove(BenchHotel::kHotel + QStringLiteral("|year"));
    DashCache::instance().prev.remove(BenchHotel::kHotel + QStringLiteral("|year"));
    QCoreApplication::processEvents();
    state.ResumeTiming();
    dash->state().setPeriod(DashPeriod::year);
    while (!dash->state().data().current || !dash->state().data().previous)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(dash->grab());
    stays = int(dash->state().data().current->current.soldRoomNights);
  }
  state.counters["sold_nights"] = stays;
}
BENCHMARK(BM_DashboardYearCycle)->Unit(benchmark::kMillisecond);

} // namespace
