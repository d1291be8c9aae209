// Reading and replacing a whole table of 50,000 documents of about 1 KB, for a
// sealed and a plain table, beside the same work done with raw SQLite.
#include "hotel/bench_hotel.h"
#include "offline/json_text.h"
#include "offline/local_db.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
// Fills one temporary replica with the same documents in two tables and times LocalDb on them, so
// the sealed and plain runs differ only in the table tableOf picks. Each benchmark calls fixture()
// before it uses LocalDb, since that call makes the data once and opens this replica again. The
// raw pair works on rows of the docs table marked 'raw': BM_RawInsert leaves the rows that
// BM_RawSelectParse reads, so it has to run first in the same process.
constexpr int kDocs = 50000;

Row makeDoc(int i) {
  Row r;
  // Padding i to 12 digits keeps the ids distinct and equally long: 42 ends in 000000000042.
  r.insert("id", QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QChar('0')));
  r.insert("provider_id", "5b0c6f7e-1d1a-4c55-9a53-1f8e2e0f0a11");
  r.insert("room_id", QStringLiteral("room-%1").arg(i % 120));
  r.insert("guest_name", QStringLiteral("ضيف رقم %1 من عائلة الاختبار").arg(i));
  r.insert("phone", "+218 91 555 0101");
  r.insert("status", i % 3 ? "checked_out" : "checked_in");
  r.insert("check_in", "2025-03-14T12:00:00.000Z");
  r.insert("check_out", "2025-03-17T10:00:00.000Z");
  r.insert("nightly_rate", 350.5);
  r.insert("total", 1051.5);
  r.insert("paid", 1000);
  r.insert("nights", 3);
  r.insert("notes", QString(560, QChar('n')));
  r.insert("created_at", "2025-03-14T11:58:31.123Z");
  return r;
}

struct Fixture {
  QTemporaryDir dir;
  QList<std::pair<QString, Row>> docs;
  QList<QByteArray> texts;
  Fixture() {
    LocalDb::initAt(dir.path());
    for (int i = 0; i < kDocs; ++i) {
      Row r = makeDoc(i);
      texts.append(JsonText::encode(r));
      // Braces are evaluated left to right, so the id is read before r is moved from; the text is
      // encoded earlier for the same reason. docs[i] and texts[i] stay the same document, which
      // BM_RawInsert relies on.
      docs.append({r.value("id").toString(), std::move(r)});
    }
    LocalDb::tx([&] {
      LocalDb::replaceTable("hotel_stays", docs);
      LocalDb::replaceTable("hotel_payments", docs);
    });
  }
};

// Made once; opened again on every call, since other benchmarks open other replicas.
Fixture &fixture() {
  static Fixture f;
  BenchHotel::openAt(f.dir.path());
  return f;
}

const char *tableOf(const benchmark::State &state) {
  return state.range(0) ? "hotel_stays" : "hotel_payments";
}

// Reading from the file: the decoded copy kept in memory is dropped first.
void BM_All(benchmark::State &state) {
  fixture();
  const QString table = QString::fromLatin1(tableOf(state));
  for (auto _ : state) {
    state.PauseTiming();
    // The reopening is not timed, only the read that follows it.
    LocalDb::reopen();
    state.ResumeTiming();
    benchmark::DoNotOptimize(LocalDb::all(table));
  }
  state.SetLabel(state.range(0) ? "sealed" : "plain");
}
BENCHMARK(BM_All)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Reading again once the table is decoded in memory.
void BM_AllAgain(benchmark::State &state) {
  fixture();
  const QString table = QString::fromLatin1(tableOf(state));
  // One untimed read first, so that the first timed turn costs the same as the later ones.
  LocalDb::all(table);
  for (auto _ : state)
    benchmark::DoNotOptimize(LocalDb::all(table));
  state.SetLabel(state.range(0) ? "sealed" : "plain");
}
BENCHMARK(BM_AllAgain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReplaceTable(benchmark::State &state) {
  auto &f = fixture();
  const QString table = QString::fromLatin1(tableOf(state));
  for (auto _ : state)
    LocalDb::tx([&] { LocalDb::replaceTable(table, f.docs); });
  state.SetLabel(state.range(0) ? "sealed" : "plain");
}
BENCHMARK(BM_ReplaceTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Baseline: the same texts with one prepared statement in one transaction.
void BM_RawInsert(benchmark::State &state) {
  auto &f = fixture();
  SqliteDb &db = LocalDb::db();
  for (auto _ : state) {
    db.exec("BEGIN");
    // Clears what the previous turn left, so each turn inserts into an empty 'raw' set; the
    // deletion is part of the time.
    auto del = db.prepare("DELETE FROM docs WHERE tbl = 'raw'");
    del.run();
    auto ins = db.prepare("INSERT OR REPLACE INTO docs(tbl,k,json) VALUES('raw',?,?)");
    for (int i = 0; i < f.texts.size(); ++i) {
      // Parameters count from 1: the id goes to k, the encoded text to json. The reset below lets
      // the one statement run again.
      ins.bind(1, f.docs[i].first).bind(2, f.texts[i]);
      ins.run();
      ins.reset();
    }
    db.exec("COMMIT");
  }
}
BENCHMARK(BM_RawInsert)->Unit(benchmark::kMillisecond);

void BM_RawSelectParse(benchmark::State &state) {
  fixture();
  SqliteDb &db = LocalDb::db();
  for (auto _ : state) {
    auto sel = db.prepare("SELECT json FROM docs WHERE tbl = 'raw'");
    // A new list each turn, so its growth and release are timed with the parsing.
    QList<QJsonObject> out;
    while (sel.step())
      out.append(QJsonDocument::fromJson(sel.bytes(0)).object());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RawSelectParse)->Unit(benchmark::kMillisecond);
} // namespace
