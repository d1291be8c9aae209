// The room board rebuilt after a change of the front-desk controller, for a
// hotel of 150 and of 600 rooms: the filter cards, the floors and their tiles,
// the rooms and prices card, laid out and painted as the window shows them.
#include "features/front_desk/screens/board/room_board_view.h"
#include "features/front_desk/screens/board/room_tiles.h"
#include "features/front_desk/screens/hotel_system_screen.h"
#include "features/stays/hs_controller.h"
#include "features/stays/hs_data.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

const QStringList kTypes = {"مفردة", "مزدوجة", "ثلاثية", "جناح"};

// Thirty rooms a floor in every status, a guest in each occupied one.
void fill(HsController &c, int rooms) {
  c.rooms.clear();
  c.reservations.clear();
  c.access.isOwner = true;
  HsData::prices.clear();
  for (int i = 0; i < kTypes.size(); ++i)
    HsData::prices.insert(kTypes[i], 90 + 60 * i);
  for (int i = 0; i < rooms; ++i) {
    HsRoom r;
    r.floor = 1 + i / 30;
    r.number = QString::number(r.floor * 100 + 1 + i % 30);
    r.type = kTypes[i % kTypes.size()];
    r.status = HsRoomStatus(i * 7 % 5);
    r.id = QStringLiteral("room-") + QString::number(i);
    c.rooms.append(r);
    if (r.status == HsRoomStatus::occupied) {
      HsReservation g;
      g.id = g.guest = QStringLiteral("stay-") + QString::number(i);
      g.stayId = g.id;
      g.type = r.type;
      g.room = r.number;
      g.status = HsResStatus::inHouse;
      g.inDay = -1;
      g.outDay = 2;
      c.reservations.append(g);
    }
  }
}

void settle() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

void BM_BoardRebuild(benchmark::State &state) {
  HsController c;
  HsViewState views;
  fill(c, int(state.range(0)));
  QWidget screen;
  screen.resize(1400, 900);
  BoardEnv env;
  env.c = &c;
  env.views = &views;
  env.screen = &screen;
  auto *board = new RoomBoardView(env, true, &screen);
  board->resize(screen.size());
  screen.show();
  settle();
  int i = 0;
  for (auto _ : state) {
    // What a write does: one room changes, the controller notifies.
    HsRoom &r = c.rooms[(i++ * 37) % c.rooms.size()];
    r.status =
        r.status == HsRoomStatus::cleaning ? HsRoomStatus::available : HsRoomStatus::cleaning;
    emit c.changed();
    if (state.range(1)) benchmark::DoNotOptimize(board->grab());
    state.PauseTiming();
    settle();
    state.ResumeTiming();
  }
  state.counters["rooms"] = double(c.rooms.size());
  HsData::resetForTests();
}
BENCHMARK(BM_BoardRebuild)
    ->Args({150, 1})
    ->Args({600, 1})
    ->Args({150, 0})
    ->Args({600, 0})
    ->Unit(benchmark::kMillisecond);

// The floors and tiles alone, painted whole (every tile, not only those in view).
void BM_BoardTilesPaintAll(benchmark::State &state) {
  HsController c;
  fill(c, int(state.range(0)));
  RoomTiles tiles;
  tiles.setLayoutDirection(Qt::RightToLeft);
  tiles.show(c.rooms, QStringLiteral("all"), std::nullopt, true);
  tiles.resize(1300, tiles.heightForWidth(1300));
  for (auto _ : state) {
    tiles.show(c.rooms, QStringLiteral("all"), std::nullopt, true);
    benchmark::DoNotOptimize(tiles.grab());
  }
  HsData::resetForTests();
}
BENCHMARK(BM_BoardTilesPaintAll)->Arg(150)->Arg(600)->Unit(benchmark::kMillisecond);

} // namespace
