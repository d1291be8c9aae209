// The quick check of every page that the store runs when it opens, on a
// replica the size of a 150-room hotel's year (about 65,000 documents, 30 MB),
// beside the whole open that includes it.
#include "offline/local_db.h"
#include "platform/sqlite/sqlite_db.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Documents per table, with about the sizes of the front desk's records.
struct Share {
  const char *table;
  int docs;
  int bytes;
};
constexpr Share kShares[] = {{"hotel_stays", 16900, 600},
                             {"hotel_payments", 25400, 210},
                             {"hotel_folio_charges", 16900, 210},
                             {"bookings", 3650, 440},
                             {"hotel_adjustments", 1700, 210},
                             {"hotel_expenses", 1100, 170},
                             {"hotel_rooms", 150, 200}};

struct Replica {
  QTemporaryDir dir;
  int docs = 0;
  Replica() {
    LocalDb::initAt(dir.path());
    for (const Share &s : kShares) {
      QList<std::pair<QString, Row>> rows;
      for (int i = 0; i < s.docs; ++i) {
        const QString id = QStringLiteral("%1-%2").arg(QLatin1String(s.table)).arg(i);
        rows.append({id, Row{{"id", id}, {"body", QString(s.bytes - 40, u'x')}}});
      }
      LocalDb::tx([&] { LocalDb::replaceTable(QString::fromLatin1(s.table), rows); });
      docs += s.docs;
    }
    LocalDb::close(); // the log goes into the file, as after the last run
  }
};

Replica &replica() {
  static Replica r;
  return r;
}

void BM_QuickCheck(benchmark::State &state) {
  const QString path = replica().dir.filePath("vel.db");
  for (auto _ : state) {
    SqliteDb db = SqliteDb::open(path);
    auto check = db.prepare(QStringLiteral("PRAGMA quick_check(1)"));
    check.step();
    benchmark::DoNotOptimize(check.text(0));
  }
  state.counters["docs"] = replica().docs;
}
BENCHMARK(BM_QuickCheck)->Unit(benchmark::kMillisecond);

void BM_OpenReplica(benchmark::State &state) {
  const QString folder = replica().dir.path();
  for (auto _ : state) {
    LocalDb::initAt(folder);
    state.PauseTiming();
    LocalDb::close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenReplica)->Unit(benchmark::kMillisecond);

} // namespace
