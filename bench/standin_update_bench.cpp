// One update of many rows on the backend stand-in, sent over loopback as the program sends it:
// every expense of the hotel changed at once. The stand-in reads the table once per request and
// checks each row against indexed keys, so 3,000 rows take about ten times as long as 300.
#if __has_include("backend_standin.h")

#include "backend_standin.h"
#include "hotel/bench_await.h"
#include "platform/backend/http_backend_client.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

namespace {

const QString kHotel = QStringLiteral("8d2f1b0a-4c3e-4f6a-9b71-2e5d8c0a1f33");

struct Fixture {
  QTemporaryDir dir;
  std::unique_ptr<BackendStandIn> standin;
  std::unique_ptr<HttpBackendClient> client;

  Fixture() {
    BackendStandIn::Options o;
    o.databasePath = dir.filePath("standin.db");
    standin = std::make_unique<BackendStandIn>(o);
    if (!standin->start()) qFatal("stand-in did not start");
    const QString uid = standin->createUser("update@velmora.test", {}, "bench-pass-1234");
    standin->putRows("providers", {QJsonObject{{"id", kHotel}, {"account_id", uid}}});
    HttpBackendOptions options;
    options.url = standin->url();
    options.anonKey = o.anonKey;
    options.storageKey.clear();
    // A request of its own, for as long as the update takes.
    options.requestLimitMs = 600'000;
    client = std::make_unique<HttpBackendClient>(options);
    BenchAwait::await(client->signInWithEmail("update@velmora.test", "bench-pass-1234"));
  }

  void fill(int count) {
    QList<QJsonObject> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
      rows << QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                          {"provider_id", kHotel},
                          {"expense_date", QStringLiteral("2026-%1-%2")
                                               .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                               .arg(1 + i % 28, 2, 10, QLatin1Char('0'))},
                          {"category", "صيانة"},
                          {"note", QStringLiteral("مصروف %1").arg(i)},
                          {"amount", 10 + i % 90}};
    standin->putRows("hotel_expenses", rows);
  }
};

void BM_StandInUpdatesManyRows(benchmark::State &state) {
  static Fixture f;
  const int count = int(state.range(0));
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.fill(count);
    BackendQuery q = f.client->from("hotel_expenses");
    q.update(QJsonObject{{"category", QStringLiteral("تشغيل %1").arg(++round)}})
        .eq("provider_id", kHotel)
        .select("id");
    state.ResumeTiming();
    const QJsonValue changed = BenchAwait::await(state, q.execute());
    if (state.error_occurred()) break;
    if (changed.toArray().size() != count) {
      BenchAwait::fail(state, "the update did not change every row");
      break;
    }
  }
  state.counters["rows/s"] =
      benchmark::Counter(double(count) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StandInUpdatesManyRows)
    ->ArgName("rows")
    ->Arg(300)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace

#endif
