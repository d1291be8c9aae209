// The local metrics engine over five years of a 120-room hotel: about 60,000
// stays and 300 closures. Live figures (tonight and month to date), a month, a
// year and the whole five years.
#include "features/reports/hotel_metrics_engine.h"
#include "hotel/bench_await.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

// Built on the first call and then shared read-only by the benchmarks below, so its cost must fall
// outside their timed loops. The fixed seed and fixed dates give the same hotel on every run,
// which keeps timings comparable.
const MetricsInput &hotel() {
  static const MetricsInput in = [] {
    MetricsInput in;
    in.businessDate = QDate(2025, 6, 15);
    in.feePercent = 5;
    in.feePerNight = 2000;
    const QStringList types = {"t1", "t2", "t3", "t4"};
    for (int r = 0; r < 120; ++r)
      in.rooms.append({QString("room-%1").arg(r), types[r % 4], QString("Type %1").arg(r % 4),
                       r < 100 ? std::nullopt : std::optional(QDate(2023, 1, 1))});
    // The stays and closures draw from this one generator in turn, so an added, removed or
    // reordered draw changes all the data after it.
    QRandomGenerator rnd(42);
    const QDate start(2020, 6, 1);
    for (int r = 0; r < 120; ++r) {
      QDate d = start;
      // Walks one room forward in time: a stay of 1 to 6 nights, then a gap of 0 to 2 days, so
      // stays made for the same room never overlap. The bound applies to check-in only; the last
      // stay may end after it.
      while (d < in.businessDate.addDays(30)) {
        const int nights = 1 + int(rnd.bounded(6));
        const QDate out = d.addDays(nights);
        // About one stay in 50 has no room but keeps its room type.
        const bool roomless = rnd.bounded(50) == 0;
        // The total is in thousandths: two nights give 701000, which is 701.0. A stay that ends on
        // the business date is already checked out; one that runs past it is confirmed, even if it
        // has begun.
        in.stays.append(
            {roomless ? std::nullopt : std::optional(in.rooms[r].id), in.rooms[r].roomTypeId,
             in.rooms[r].typeName, rnd.bounded(3) ? "internal" : "platform", d, out,
             out <= in.businessDate ? "checked_out" : "confirmed", qint64(nights) * 350500});
        d = out.addDays(int(rnd.bounded(3)));
      }
      for (int c = 0; c < 2; ++c) {
        const QDate from = start.addDays(int(rnd.bounded(1800)));
        in.closures.append({in.rooms[r].id, from, from.addDays(int(rnd.bounded(10)))});
      }
    }
    // Beside the dated closures, one that began three days before the business date and has no
    // end.
    in.closures.append({"room-7", in.businessDate.addDays(-3), std::nullopt});
    return in;
  }();
  return in;
}

void BM_Live(benchmark::State &state) {
  const MetricsInput &in = hotel();
  for (auto _ : state)
    benchmark::DoNotOptimize(HotelMetricsEngine::live(in));
  state.counters["stays"] = double(in.stays.size());
}
BENCHMARK(BM_Live)->Unit(benchmark::kMillisecond);

void BM_Range(benchmark::State &state) {
  const MetricsInput &in = hotel();
  const QDate to = in.businessDate;
  // The +1 makes the range hold exactly the given number of days with both ends counted: 31 runs
  // from 2025-05-16 to 2025-06-15.
  const QDate from = to.addDays(-state.range(0) + 1);
  for (auto _ : state)
    benchmark::DoNotOptimize(HotelMetricsEngine::compute(in, from, to));
}
BENCHMARK(BM_Range)->Arg(31)->Arg(365)->Arg(1826)->Unit(benchmark::kMillisecond);

} // namespace

// The same hotel stored in a replica: live figures offline, read and computed,
// beside the share of that time spent reading the stays.
#include "features/reports/hotel_metrics_service.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"

#include <QTemporaryDir>

namespace {

// Fills a fresh replica before timing starts, and does so again each time the runner calls the
// function, so only the reads in the loop are measured.
void BM_LiveOfflineFromReplica(benchmark::State &state) {
  QTemporaryDir dir;
  LocalDb::initAt(dir.path());
  OfflineClient::resetForTests();
  const QString hotelId = "5b0c6f7e-1d1a-4c55-9a53-1f8e2e0f0a11";
  const MetricsInput &in = hotel();
  LocalDb::tx([&] {
    // Ids start at 1 and names at 0, to match the pairs in hotel(): t1 is "Type 0".
    for (int t = 0; t < 4; ++t)
      LocalDb::put("room_types", QString("t%1").arg(t + 1),
                   {{"id", QString("t%1").arg(t + 1)},
                    {"provider_id", hotelId},
                    {"name", QString("Type %1").arg(t)}});
    for (const MRoom &r : in.rooms)
      LocalDb::put("hotel_rooms", r.id,
                   {{"id", r.id},
                    {"provider_id", hotelId},
                    {"room_type_id", r.roomTypeId},
                    {"status", "available"},
                    {"created_at", "2020-01-01T00:00:00.000Z"}});
    int i = 0;
    for (const MStay &s : in.stays) {
      // The counter is padded to 12 digits, so each id is unique and shaped like a UUID; the first
      // ends in 000000000001.
      const QString id = QString("00000000-0000-4000-8000-%1").arg(++i, 12, 10, QChar('0'));
      // A stay without a room stores a JSON null as its room_id. Totals go from thousandths to
      // whole units, so 350500 is stored as 350.5.
      LocalDb::put("hotel_stays", id,
                   {{"id", id},
                    {"provider_id", hotelId},
                    {"room_id", s.roomId ? QJsonValue(*s.roomId) : QJsonValue()},
                    {"room_type_id", s.roomTypeId},
                    {"source", s.source},
                    {"check_in", s.checkIn.toString("yyyy-MM-dd")},
                    {"check_out", s.checkOut.toString("yyyy-MM-dd")},
                    {"status", s.status},
                    {"total", s.total / 1000.0},
                    {"guest_name", "ضيف"}});
    }
  });
  // 0: live figures; 1: only the local client's read of the stays; 2: only the
  // documents unsealed, for comparison.
  state.SetLabel(state.range(0) == 0 ? "live" : state.range(0) == 1 ? "stays read" : "unseal");
  for (auto _ : state) {
    if (state.range(0) == 0)
      benchmark::DoNotOptimize(BenchAwait::await(HotelMetricsService::live(hotelId)));
    else if (state.range(0) == 1)
      benchmark::DoNotOptimize(BenchAwait::await(OfflineClient::instance()
                                                     .from("hotel_stays")
                                                     .select("room_id, status")
                                                     .eq("provider_id", hotelId)
                                                     .exec()));
    else
      benchmark::DoNotOptimize(LocalDb::all("hotel_stays"));
  }
  state.counters["stays"] = double(in.stays.size());
  // Runs while the temporary folder still exists, since dir deletes it when the function returns.
  LocalDb::resetForTests();
}
BENCHMARK(BM_LiveOfflineFromReplica)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
