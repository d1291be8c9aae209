// The daily backup as start-up makes it, on the benchmark hotel with 1, 2 and
// 4 years of history: the time start-up waits for it and the longest wait of
// the event loop meanwhile (the window's thread), beside a raw baseline: the
// same VACUUM INTO on a plain SQLite connection, which is what the window
// waited for while the copy ran on its thread.
#include "hotel/bench_await.h"
#include "hotel/bench_hotel.h"

#include "offline/auto_backup.h"
#include "offline/local_db.h"

#include <QDir>
#include <QFileInfo>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <sqlite3.h>

namespace {

void emptyBackups() {
  QDir dir(QDir(LocalDb::dir()).filePath(QStringLiteral("backups")));
  for (const QFileInfo &f : dir.entryInfoList(QDir::Files))
    QFile::remove(f.filePath());
}

double fileMiB() {
  return double(QFileInfo(LocalDb::dbPath()).size()) / (1024.0 * 1024.0);
}

void BM_StartBackup(benchmark::State &state) {
  BenchHotel::openYears(int(state.range(0)));
  qint64 stall = 0;
  for (auto _ : state) {
    state.PauseTiming();
    emptyBackups();
    state.ResumeTiming();
    BenchHotel::StallMeter meter;
    const QDateTime now = QDateTime::currentDateTime();
    BenchAwait::await(AutoBackup::run(now));
    stall = std::max(stall, meter.longestMs());
  }
  state.counters["stall_ms"] = double(stall);
  state.counters["file_MiB"] = fileMiB();
  state.counters["private_MiB"] = BenchHotel::privateMiB();
  emptyBackups();
}
BENCHMARK(BM_StartBackup)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_StartBackupRaw(benchmark::State &state) {
  BenchHotel::openYears(int(state.range(0)));
  const QString target = QDir(LocalDb::dir()).filePath(QStringLiteral("raw_copy.db"));
  const QByteArray sql = "VACUUM INTO '" + target.toUtf8() + "'";
  sqlite3 *db = nullptr;
  sqlite3_open_v2(LocalDb::dbPath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(target);
    state.ResumeTiming();
    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
  QFile::remove(target);
  state.counters["file_MiB"] = fileMiB();
}
BENCHMARK(BM_StartBackupRaw)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
