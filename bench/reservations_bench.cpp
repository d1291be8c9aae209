// The reservations section on the benchmark hotel (150 rooms, a year of
// history): a search keystroke and a filter change re-listing the stays, and
// the room tape built for every room. The desk loads about 4,000 reservations
// from this hotel; copies bring them to 5,000.
#include "hotel/bench_hotel.h"

#include "core/page_registry.h"
#include "features/front_desk/front_desk_pages.h"
#include "features/front_desk/screens/hotel_system_screen.h"
#include "features/front_desk/screens/reservations/res_list_model.h"
#include "features/front_desk/screens/reservations/res_logic.h"
#include "features/front_desk/screens/reservations/res_tape_model.h"
#include "features/front_desk/screens/reservations/reservations_view.h"
#include "features/stays/hs_controller.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTableView>

#include <benchmark/benchmark.h>

namespace {

void settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// The owner's main screen on the reservations section, loaded; kept for the
// run, it goes with the windows left at the end, before the application.
HotelSystemScreen &screen() {
  BenchHotel::oneYear();
  static HotelSystemScreen *s = [] {
    registerFrontDeskPages();
    registerFrontDeskViews();
    OfflineClient::setCurrentUserId([] { return QStringLiteral("bench-owner"); });
    LocalDb::setMeta("bench-owner:owner", QStringLiteral("1"));
    HsController::refreshAccessHook = []() -> QCoro::Task<void> { co_return; };
    auto made = std::make_unique<HotelSystemScreen>(QStringLiteral("فندق"), BenchHotel::kHotel);
    made->resize(1400, 900);
    made->show();
    while (made->controller().loading)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // 5,000 reservations: the loaded ones, then copies under other names.
    HsController &c = made->controller();
    const QList<HsReservation> loaded = c.reservations;
    if (loaded.isEmpty()) qFatal("the benchmark hotel's desk loaded no reservations");
    for (int i = 0; c.reservations.size() < 5000; ++i) {
      HsReservation r = loaded[i % loaded.size()];
      r.guest += QString::number(i);
      c.reservations.append(r);
    }
    made->viewState().resView = QStringLiteral("list");
    made->viewState().resFilter = QStringLiteral("all");
    made->setSection(QStringLiteral("res"));
    settle();
    return made.release();
  }();
  return *s;
}

ReservationsView *view() {
  return screen().content()->findChild<ReservationsView *>();
}

// One keystroke in the search field: the list re-listed, laid out and the
// visible rows painted.
void BM_ResSearchKeystroke(benchmark::State &state) {
  ReservationsView *v = view();
  QLineEdit *search = v->searchField();
  const QStringList steps = {"0", "09", "091", "09", "0", ""};
  int k = 0;
  for (auto _ : state) {
    search->setText(steps[k++ % steps.size()]);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    benchmark::DoNotOptimize(screen().content()->grab(QRect(0, 0, 1100, 900)));
  }
  search->clear();
  state.counters["reservations"] = double(screen().controller().reservations.size());
}
BENCHMARK(BM_ResSearchKeystroke)->Unit(benchmark::kMillisecond);

// One tap on a filter chip, as above.
void BM_ResFilterChange(benchmark::State &state) {
  ReservationsView *v = view();
  const QStringList keys = {"all", "in", "today", "old", "cf"};
  int k = 0;
  for (auto _ : state) {
    v->findChild<QPushButton *>("resChip_" + keys[k++ % keys.size()])->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    benchmark::DoNotOptimize(screen().content()->grab(QRect(0, 0, 1100, 900)));
  }
  state.counters["reservations"] = double(screen().controller().reservations.size());
}
BENCHMARK(BM_ResFilterChange)->Unit(benchmark::kMillisecond);

// The list model alone: a search and a filter.
void BM_ResRelist5000(benchmark::State &state) {
  const QList<HsReservation> &all = screen().controller().reservations;
  ResListModel model;
  model.setSource(all);
  const QStringList searches = {"1", "12", "123", "12", "1", ""};
  int k = 0;
  for (auto _ : state) {
    model.relist(k % 2 ? QStringLiteral("all") : QStringLiteral("cf"), searches[k % 6]);
    ++k;
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.counters["reservations"] = double(all.size());
}
BENCHMARK(BM_ResRelist5000)->Unit(benchmark::kMillisecond);

// The tape's rows for every room from the controller's lists.
void BM_ResTapeRows(benchmark::State &state) {
  const HsController &c = screen().controller();
  for (auto _ : state)
    benchmark::DoNotOptimize(resv::tape(c.rooms, c.reservations));
  state.counters["rooms"] = double(c.rooms.size());
}
BENCHMARK(BM_ResTapeRows)->Unit(benchmark::kMillisecond);

// The tape tab opened: rows built, the grid made, laid out and painted.
void BM_ResTapeOpen(benchmark::State &state) {
  HotelSystemScreen &s = screen();
  ReservationsView *v = view();
  for (auto _ : state) {
    v->findChild<QPushButton *>(QStringLiteral("resTab_tape"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    benchmark::DoNotOptimize(s.content()->grab());
    state.PauseTiming();
    v->findChild<QPushButton *>(QStringLiteral("resTab_list"))->click();
    settle();
    state.ResumeTiming();
  }
  state.counters["rooms"] = double(s.controller().rooms.size());
}
BENCHMARK(BM_ResTapeOpen)->Unit(benchmark::kMillisecond);

} // namespace
