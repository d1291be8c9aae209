// Push throughput: 1,000 queued inserts sent to the backend stand-in over
// loopback as the synchroniser sends them (consecutive inserts together), and
// one request per entry.
#if __has_include("backend_standin.h")

#include "backend_standin.h"
#include "hotel/bench_await.h"
#include "hotel/sync_bench_access.h"
#include "offline/desktop_auth.h"
#include "offline/local_db.h"
#include "offline/offline_sync.h"
#include "platform/backend/http_backend_client.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

namespace {

const QString kHotel = QStringLiteral("5b0c6f7e-1d1a-4c55-9a53-1f8e2e0f0a11");

struct Fixture {
  QTemporaryDir dir;
  std::unique_ptr<BackendStandIn> standin;

  Fixture() {
    BackendStandIn::Options o;
    o.databasePath = dir.filePath("standin.db");
    standin = std::make_unique<BackendStandIn>(o);
    if (!standin->start()) qFatal("stand-in did not start");
    const QString uid = standin->createUser("bench@velmora.test", {}, "bench-pass-1234");
    standin->putRows("providers", {QJsonObject{{"id", kHotel}, {"account_id", uid}}});
    HttpBackendOptions options;
    options.url = standin->url();
    options.anonKey = o.anonKey;
    options.storageKey.clear();
    BackendClient::setInstance(new HttpBackendClient(options));
    BenchAwait::await(
        BackendClient::instance()->signInWithEmail("bench@velmora.test", "bench-pass-1234"));
    LocalUser me;
    me.uid = uid;
    me.providerId = kHotel;
    DesktopAuth::setCurrentUser(me);
  }
};

void BM_Push1000Inserts(benchmark::State &state) {
  static Fixture f;
  LocalDb::initAt(f.dir.filePath("program"));
  OfflineSync::setBatchLimitForTests(int(state.range(0)));
  qint64 sent = 0;
  for (auto _ : state) {
    // Clearing the table and filling the outbox stay out of the measured time, which covers the
    // push and the check that the outbox is empty.
    state.PauseTiming();
    f.standin->putRows("hotel_payments", {}); // each round starts from an empty backend table
    LocalDb::tx([] {
      for (int i = 0; i < 1000; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        LocalDb::enqueue("hotel_payments", "insert",
                         QJsonObject{{"id", id},
                                     {"provider_id", kHotel},
                                     {"stay_id", "9e1c2a44-6b1d-4d0f-8f7a-0c3d9a1b2e55"},
                                     {"amount", 125.5},
                                     {"method", "cash"},
                                     {"created_at", "2025-03-14T11:58:31.123Z"}},
                         {});
      }
    });
    state.ResumeTiming();
    if (!BenchAwait::await(state, OfflineSyncBenchAccess::push()) || LocalDb::outboxCount() != 0)
      BenchAwait::fail(state, "the push did not drain the outbox");
    // Leaves before the count is raised, so a failed round adds nothing to sent.
    if (state.error_occurred()) break;
    sent += 1000;
  }
  // kIsRate divides the total by the measured time: three good rounds make 3,000 entries, over the
  // seconds those three pushes took.
  state.counters["entries/s"] = benchmark::Counter(double(sent), benchmark::Counter::kIsRate);
}
// Real time is measured because the push waits on the loopback exchange, and CPU time would leave
// that waiting out.
BENCHMARK(BM_Push1000Inserts)
    ->ArgName("together")
    ->Arg(OfflineSync::kBatchMax)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace

#endif
