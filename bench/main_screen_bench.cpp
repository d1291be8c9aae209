// The main hotel screen on the benchmark hotel: opening it until the landing
// section is painted (the controller's first load included), and switching
// between two sections. The sections are given plain views, so the figures
// are the frame's own and the load's.
#include "hotel/bench_hotel.h"

#include "core/page_registry.h"
#include "features/front_desk/front_desk_pages.h"
#include "features/front_desk/screens/hotel_system_screen.h"
#include "features/stays/hs_controller.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"

#include <QCoreApplication>
#include <QLabel>

#include <benchmark/benchmark.h>

namespace {

void prepare() {
  BenchHotel::oneYear();
  registerFrontDeskPages();
  for (const char *id : {"home", "board", "res"})
    PageRegistry::global().provide(id, [id](const PageContext &, QWidget *parent) {
      return new QLabel(QString::fromLatin1(id), parent);
    });
  // A receptionist with the desk keys, as the device's access cache holds them.
  OfflineClient::setCurrentUserId([] { return QStringLiteral("bench-user"); });
  LocalDb::setMeta("bench-user:role", QStringLiteral("reception"));
  for (const char *key : {"rooms", "res", "ci"})
    LocalDb::setMeta(QStringLiteral("bench-user:perm:") + QLatin1String(key), QStringLiteral("1"));
  HsController::refreshAccessHook = []() -> QCoro::Task<void> { co_return; };
}

// Opens the screen and runs the event loop until the landing section shows.
std::unique_ptr<HotelSystemScreen> openScreen() {
  auto s = std::make_unique<HotelSystemScreen>(QStringLiteral("فندق"), BenchHotel::kHotel);
  s->resize(1400, 900);
  s->show();
  while (s->controller().loading || s->section() != QLatin1String("board"))
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  benchmark::DoNotOptimize(s->grab());
  return s;
}

void BM_MainScreenOpen(benchmark::State &state) {
  prepare();
  for (auto _ : state) {
    auto s = openScreen();
    state.PauseTiming();
    s.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  state.counters["stays"] = BenchHotel::oneYear().made.stays;
}
BENCHMARK(BM_MainScreenOpen)->Unit(benchmark::kMillisecond);

// One switch: the new section built, laid out and painted.
void BM_MainScreenSwitchSection(benchmark::State &state) {
  prepare();
  auto s = openScreen();
  bool home = true;
  for (auto _ : state) {
    s->setSection(home ? QStringLiteral("home") : QStringLiteral("board"), true);
    home = !home;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    benchmark::DoNotOptimize(s->grab());
  }
}
BENCHMARK(BM_MainScreenSwitchSection)->Unit(benchmark::kMillisecond);

} // namespace
