// The front-desk controller on a 150-room hotel with a year of history in the
// replica: its first load (init), a refresh, one check-in and one new
// reservation (each with the reload that follows), beside a raw SQLite read of
// the documents that the load reads.
#include "hotel/bench_await.h"
#include "hotel/bench_hotel.h"

#include "features/hotel_common/service_values.h"
#include "features/reports/hotel_metrics_service.h"
#include "features/reports/hotel_reports_service.h"
#include "features/stays/hotel_system_service.h"
#include "features/stays/hs_controller.h"
#include "offline/doc_key.h"
#include "offline/local_db.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

const QString kHotel = BenchHotel::kHotel;
const QStringList &kLoadTables = BenchHotel::loadTables();

BenchHotel::OneYear &hotel() {
  return BenchHotel::oneYear();
}

void counters(benchmark::State &state) {
  state.counters["stays"] = hotel().made.stays;
  state.counters["docs"] = hotel().made.docs;
}

void BM_ControllerInit(benchmark::State &state) {
  hotel();
  for (auto _ : state) {
    HsController c;
    BenchAwait::await(c.init(kHotel));
    benchmark::DoNotOptimize(c.reservations.size());
  }
  counters(state);
}
BENCHMARK(BM_ControllerInit)->Unit(benchmark::kMillisecond);

// A refresh with nothing written since the last load.
void BM_ControllerRefresh(benchmark::State &state) {
  hotel();
  HsController c;
  BenchAwait::await(c.init(kHotel));
  for (auto _ : state)
    BenchAwait::await(c.refresh());
  state.counters["reservations"] = double(c.reservations.size());
  counters(state);
}
BENCHMARK(BM_ControllerRefresh)->Unit(benchmark::kMillisecond);

// A refresh after a whole table was replaced (as a pull may do): it reads everything.
void BM_ControllerRefreshWhole(benchmark::State &state) {
  hotel();
  HsController c;
  BenchAwait::await(c.init(kHotel));
  for (auto _ : state) {
    state.PauseTiming();
    LocalDb::replaceTable("hotel_room_closures", {});
    state.ResumeTiming();
    BenchAwait::await(c.refresh());
  }
  state.counters["reservations"] = double(c.reservations.size());
  counters(state);
}
BENCHMARK(BM_ControllerRefreshWhole)->Unit(benchmark::kMillisecond);

// Every document of the tables the load reads, straight from the file, JSON
// parsed (sealed documents are read, not opened).
void BM_RawSqliteRead(benchmark::State &state) {
  hotel();
  sqlite3 *db = nullptr;
  sqlite3_open_v2(LocalDb::dbPath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  QString sql = "SELECT json FROM docs WHERE tbl IN (";
  for (int i = 0; i < kLoadTables.size(); ++i)
    sql += (i ? ",'" : "'") + kLoadTables[i] + "'";
  sql += ")";
  const QByteArray sqlText = sql.toUtf8();
  for (auto _ : state) {
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sqlText.constData(), -1, &stmt, nullptr);
    qint64 rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
      const int size = sqlite3_column_bytes(stmt, 0);
      if (size > 0 && text[0] == '{')
        benchmark::DoNotOptimize(QJsonDocument::fromJson(QByteArray::fromRawData(text, size)));
      ++rows;
    }
    sqlite3_finalize(stmt);
    state.counters["rows"] = double(rows);
  }
  sqlite3_close(db);
}
BENCHMARK(BM_RawSqliteRead)->Unit(benchmark::kMillisecond);

// Check-in of the guest waiting in a reserved room (its own stay), with the reload after it.
void BM_CheckIn(benchmark::State &state) {
  BenchHotel::OneYear &h = hotel();
  HsController c;
  BenchAwait::await(c.init(kHotel));
  Row stay, room;
  for (const Row &r : LocalDb::all("hotel_stays"))
    if (r.value("id").toString() == h.made.reservedStay) stay = r;
  for (const Row &r : LocalDb::all("hotel_rooms"))
    if (r.value("room_number").toString() == h.made.reservedRoom) room = r;
  for (auto _ : state) {
    state.PauseTiming();
    stay["status"] = "confirmed";
    room["status"] = "reserved";
    LocalDb::put("hotel_stays", keyOf("hotel_stays", stay), stay);
    LocalDb::put("hotel_rooms", keyOf("hotel_rooms", room), room);
    BenchAwait::await(c.refresh());
    state.ResumeTiming();
    if (!BenchAwait::await(c.checkInStay(h.made.reservedStay)))
      state.SkipWithError("not checked in");
  }
  counters(state);
}
BENCHMARK(BM_CheckIn)->Unit(benchmark::kMillisecond);

// The two writes of a check-in alone, without the reload: what the replica costs.
void BM_CheckInWritesOnly(benchmark::State &state) {
  BenchHotel::OneYear &h = hotel();
  Row stay, room;
  for (const Row &r : LocalDb::all("hotel_stays"))
    if (r.value("id").toString() == h.made.reservedStay) stay = r;
  for (const Row &r : LocalDb::all("hotel_rooms"))
    if (r.value("room_number").toString() == h.made.reservedRoom) room = r;
  Row inHouse;
  inHouse.insert("status", "in_house");
  for (auto _ : state) {
    state.PauseTiming();
    stay["status"] = "confirmed";
    LocalDb::put("hotel_stays", keyOf("hotel_stays", stay), stay);
    state.ResumeTiming();
    BenchAwait::await(HotelSystemService::updateStay(h.made.reservedStay, inHouse));
    BenchAwait::await(HotelSystemService::setRoomStatus(room.value("id").toString(), "occupied"));
  }
  counters(state);
}
BENCHMARK(BM_CheckInWritesOnly)->Unit(benchmark::kMillisecond);

// A new reservation with a companion and a cash payment, with the reload after it.
void BM_NewReservation(benchmark::State &state) {
  hotel();
  HsController c;
  BenchAwait::await(c.init(kHotel));
  HsNewReservation r;
  r.guestName = "ضيف جديد";
  r.phone = "0920000000";
  r.docType = "passport";
  r.docNumber = "X1";
  r.typeName = "نوع 1";
  r.checkInDay = 40;
  r.nights = 2;
  r.total = 300;
  r.companions = {{"Y1", "مرافق"}};
  r.payMethod = "cash";
  r.paidNow = 100;
  for (auto _ : state)
    if (!BenchAwait::await(c.addReservation(r))) state.SkipWithError("not stored");
  counters(state);
}
BENCHMARK(BM_NewReservation)->Unit(benchmark::kMillisecond);

// The reads the load is made of, one by one, to show where its time goes.
template <typename F> void timeRead(benchmark::State &state, F read) {
  hotel();
  for (auto _ : state)
    benchmark::DoNotOptimize(BenchAwait::await(read()));
}
#define VEL_READ(name, call)                                                                       \
  void BM_Read_##name(benchmark::State &s) {                                                       \
    timeRead(s, [] { return call; });                                                              \
  }                                                                                                \
  BENCHMARK(BM_Read_##name)->Unit(benchmark::kMillisecond);
VEL_READ(Stays, HotelSystemService::fetchStays(kHotel))
VEL_READ(Bookings, HotelSystemService::fetchPlatformBookings(kHotel))
VEL_READ(Charges, HotelSystemService::fetchAllCharges(kHotel))
VEL_READ(Payments, HotelSystemService::fetchAllPayments(kHotel))
VEL_READ(Adjustments, HotelReportsService::fetchAllAdjustments(kHotel))
VEL_READ(Expenses, HotelSystemService::fetchExpenses(kHotel))
VEL_READ(MetricsLive, HotelMetricsService::live(kHotel))

} // namespace

namespace {
// The same reads on a store that has just opened: nothing decoded yet.
template <typename F> void timeColdRead(benchmark::State &state, F read) {
  hotel();
  for (auto _ : state) {
    state.PauseTiming();
    LocalDb::reopen();
    state.ResumeTiming();
    benchmark::DoNotOptimize(BenchAwait::await(read()));
  }
}

QJsonArray windowStayIds() {
  QJsonArray ids;
  for (const Row &s : BenchAwait::await(HotelSystemService::fetchStays(kHotel)))
    ids.append(s.value("id"));
  return ids;
}

void BM_ColdRead_Stays(benchmark::State &s) {
  timeColdRead(s, [] { return HotelSystemService::fetchStays(kHotel); });
}
BENCHMARK(BM_ColdRead_Stays)->Unit(benchmark::kMillisecond);

void BM_ColdRead_PaymentsOfStays(benchmark::State &s) {
  hotel();
  const QJsonArray ids = windowStayIds();
  timeColdRead(s, [&] { return HotelSystemService::fetchPaymentsOfStays(kHotel, ids); });
}
BENCHMARK(BM_ColdRead_PaymentsOfStays)->Unit(benchmark::kMillisecond);
} // namespace
