// The local metrics engine over five years of a 120-room hotel: about 60,000
// stays and 300 closures. Live figures (tonight and month to date), a month, a
// year and the whole five years.
#include "features/hotel_system/services/hotel_metrics_engine.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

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
    QRandomGenerator rnd(42);
    const QDate start(2020, 6, 1);
    for (int r = 0; r < 120; ++r) {
      QDate d = start;
      while (d < in.businessDate.addDays(30)) {
        const int nights = 1 + int(rnd.bounded(6));
        const QDate out = d.addDays(nights);
        const bool roomless = rnd.bounded(50) == 0;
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
  const QDate from = to.addDays(-state.range(0) + 1);
  for (auto _ : state)
    benchmark::DoNotOptimize(HotelMetricsEngine::compute(in, from, to));
}
BENCHMARK(BM_Range)->Arg(31)->Arg(365)->Arg(1826)->Unit(benchmark::kMillisecond);

} // namespace
