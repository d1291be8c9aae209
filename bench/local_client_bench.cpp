// The local client on a hotel with 10,000 stays (a sealed table) and 30,000
// payments: one room's stays, one stay's payments, inserting a stay (with its
// overlap check) and a payment; beside one raw SQLite select of each table.
#include "hotel/bench_await.h"
#include "hotel/bench_hotel.h"
#include "offline/doc_key.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/offline_sync.h"

#include <QDate>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
constexpr int kStays = 10000;
constexpr int kPaymentsPerStay = 3;
constexpr int kRooms = 120;

QString uuid(char kind, int i) {
  return QStringLiteral("%1%2-0000-4000-8000-000000000000").arg(kind).arg(i, 7, 10, QChar('0'));
}

QString roomId(int i) {
  return uuid('r', i % kRooms);
}

struct Fixture {
  QTemporaryDir dir;
  QDate farDate{2030, 1, 1};
  Fixture() {
    LocalDb::initAt(dir.path());
    OfflineClient::setCurrentUserId([] { return QStringLiteral("bench-user"); });
    QList<std::pair<QString, Row>> stays, payments;
    const QDate start(2024, 1, 1);
    for (int i = 0; i < kStays; ++i) {
      const QDate in = start.addDays(i / kRooms * 3);
      Row s{{"id", uuid('s', i)},
            {"provider_id", "5b0c6f7e-1d1a-4c55-9a53-1f8e2e0f0a11"},
            {"room_id", roomId(i)},
            {"guest_name", QStringLiteral("ضيف رقم %1 من عائلة الاختبار").arg(i)},
            {"guest_phone", "+218 91 555 0101"},
            {"status", i % 10 ? "checked_out" : "confirmed"},
            {"check_in", in.toString(Qt::ISODate)},
            {"check_out", in.addDays(2).toString(Qt::ISODate)},
            {"nightly_rate", 350.5},
            {"total", 701},
            {"paid", 701},
            {"source", "internal"},
            {"notes", QString(200, QChar('n'))},
            {"created_at", "2025-03-14T11:58:31.123Z"}};
      stays.append({keyOf("hotel_stays", s), s});
      for (int p = 0; p < kPaymentsPerStay; ++p) {
        Row pay{{"id", uuid('p', i * kPaymentsPerStay + p)},
                {"provider_id", "5b0c6f7e-1d1a-4c55-9a53-1f8e2e0f0a11"},
                {"stay_id", uuid('s', i)},
                {"amount", 233.5},
                {"method", p ? "cash" : "pos"},
                {"note", QStringLiteral("دفعة")},
                {"created_at", "2025-03-14T12:00:00.000Z"}};
        payments.append({keyOf("hotel_payments", pay), pay});
      }
    }
    LocalDb::tx([&] {
      LocalDb::replaceTable("hotel_stays", stays);
      LocalDb::replaceTable("hotel_payments", payments);
    });
    // Whatever the store keeps in memory is built from the database, as after a start.
    LocalDb::reopen();
  }
};

// Made once; opened again on every call, since other benchmarks open other replicas.
Fixture &fixture() {
  static Fixture f;
  BenchHotel::openAt(f.dir.path());
  return f;
}

// Awaits the query; a failure ends the run with its message.
QueryResult run(const LocalQuery &q) {
  QString error;
  auto guarded = [&]() -> QCoro::Task<QueryResult> {
    QueryResult r;
    try {
      r = co_await q;
    } catch (const std::exception &e) {
      error = QString::fromUtf8(e.what());
    }
    co_return r;
  };
  QueryResult r = BenchAwait::await(guarded());
  if (!error.isEmpty()) qFatal("query failed: %s", qPrintable(error));
  return r;
}

void BM_ReadRoomStays(benchmark::State &state) {
  fixture();
  int i = 0;
  for (auto _ : state) {
    const Rows rows =
        run(OfflineClient::instance().from("hotel_stays").select().eq("room_id", roomId(i++)))
            .rows();
    if (rows.size() < kStays / kRooms) state.SkipWithError("missing stays");
  }
}
BENCHMARK(BM_ReadRoomStays)->Unit(benchmark::kMillisecond);

void BM_ReadStayPayments(benchmark::State &state) {
  fixture();
  int i = 0;
  for (auto _ : state) {
    const Rows rows = run(OfflineClient::instance()
                              .from("hotel_payments")
                              .select()
                              .eq("stay_id", uuid('s', (i++ * 37) % kStays)))
                          .rows();
    if (rows.size() != kPaymentsPerStay) state.SkipWithError("missing payments");
  }
}
BENCHMARK(BM_ReadStayPayments)->Unit(benchmark::kMillisecond);

// The first query of a table after a start decodes (and opens) all its
// documents once; later queries are served from memory.
void BM_FirstRoomStaysReadAfterStart(benchmark::State &state) {
  fixture();
  for (auto _ : state) {
    state.PauseTiming();
    LocalDb::reopen();
    state.ResumeTiming();
    run(OfflineClient::instance().from("hotel_stays").select().eq("room_id", roomId(1)));
  }
}
BENCHMARK(BM_FirstRoomStaysReadAfterStart)->Unit(benchmark::kMillisecond);

void BM_InsertStay(benchmark::State &state) {
  auto &f = fixture();
  static int i = 0; // the runner calls this several times; new stays must not overlap
  for (auto _ : state) {
    const QDate in = f.farDate.addDays(2 * i);
    run(OfflineClient::instance()
            .from("hotel_stays")
            .insert(Row{{"provider_id", "5b0c6f7e-1d1a-4c55-9a53-1f8e2e0f0a11"},
                        {"room_id", roomId(i)},
                        {"guest_name", "ضيف جديد"},
                        {"check_in", in.toString(Qt::ISODate)},
                        {"check_out", in.addDays(1).toString(Qt::ISODate)},
                        {"nightly_rate", 350.5}}));
    ++i;
  }
}
BENCHMARK(BM_InsertStay)->Unit(benchmark::kMillisecond);

void BM_InsertPayment(benchmark::State &state) {
  fixture();
  int i = 0;
  for (auto _ : state)
    run(OfflineClient::instance()
            .from("hotel_payments")
            .insert(Row{{"provider_id", "5b0c6f7e-1d1a-4c55-9a53-1f8e2e0f0a11"},
                        {"stay_id", uuid('s', i++ % kStays)},
                        {"amount", 100},
                        {"method", "cash"}}));
}
BENCHMARK(BM_InsertPayment)->Unit(benchmark::kMillisecond);

// That many payments queued to be sent, with ids of that kind.
void queuePayments(char kind, int count) {
  LocalDb::tx([&] {
    for (int i = 0; i < count; ++i)
      LocalDb::enqueue("hotel_payments", "insert",
                       Row{{"id", uuid(kind, i)},
                           {"provider_id", "5b0c6f7e-1d1a-4c55-9a53-1f8e2e0f0a11"},
                           {"stay_id", uuid('s', i % kStays)},
                           {"amount", 100},
                           {"method", "cash"}},
                       {});
  });
}

// A payment written while the outbox already holds that many entries (the
// device was offline for a long time). The synchroniser hears of every write,
// as in the program.
void BM_InsertPaymentQueued(benchmark::State &state) {
  fixture();
  OfflineSync::instance();
  LocalDb::db().exec("DELETE FROM outbox");
  queuePayments('q', int(state.range(0)));
  int i = 0;
  for (auto _ : state)
    run(OfflineClient::instance()
            .from("hotel_payments")
            .insert(Row{{"provider_id", "5b0c6f7e-1d1a-4c55-9a53-1f8e2e0f0a11"},
                        {"stay_id", uuid('s', i++ % kStays)},
                        {"amount", 100},
                        {"method", "cash"}}));
  state.counters["queued"] = double(state.range(0));
}
BENCHMARK(BM_InsertPaymentQueued)
    ->Arg(0)
    ->Arg(20000)
    ->Iterations(1000)
    ->Unit(benchmark::kMillisecond);

// One stay's payments while the sync centre holds that many refused payments: every read
// leaves the refused inserts out, and reads them from the conflicts to know which.
void BM_ReadStayPaymentsBesideRefused(benchmark::State &state) {
  fixture();
  LocalDb::deleteAllConflicts();
  LocalDb::db().exec("DELETE FROM outbox");
  queuePayments('x', int(state.range(0)));
  for (const OutboxEntry &e : LocalDb::outbox())
    LocalDb::moveToConflict(e, "42501", "denied");
  int i = 0;
  for (auto _ : state) {
    const Rows rows = run(OfflineClient::instance()
                              .from("hotel_payments")
                              .select()
                              .eq("stay_id", uuid('s', (i++ * 37) % kStays)))
                          .rows();
    if (rows.size() != kPaymentsPerStay) state.SkipWithError("missing payments");
  }
  state.counters["refused"] = double(state.range(0));
  LocalDb::deleteAllConflicts();
}
BENCHMARK(BM_ReadStayPaymentsBesideRefused)
    ->Arg(0)
    ->Arg(50)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond);

// Baseline: one raw select of the whole table, rows stepped, nothing decoded.
void BM_RawSelectTable(benchmark::State &state) {
  fixture();
  const QString table = state.range(0) ? "hotel_stays" : "hotel_payments";
  SqliteDb &db = LocalDb::db();
  for (auto _ : state) {
    auto sel = db.prepare("SELECT json FROM docs WHERE tbl = ?");
    sel.bind(1, table);
    qint64 bytes = 0;
    while (sel.step())
      bytes += sel.bytes(0).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetLabel(state.range(0) ? "hotel_stays" : "hotel_payments");
}
BENCHMARK(BM_RawSelectTable)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
} // namespace
