// The front desk on the benchmark hotel with 1, 2 and 4 years of history:
//  - its first load (HsController::init on a store just opened), with the
//    longest wait of the event loop and the private memory after it;
//  - the sums of that load (charges, payments and adjustments of the listed
//    stays) beside the raw read of the same fields: SQLite's json_extract of
//    stay_id, amount (and kind) of the same stays' documents;
//  - a stay insert in a room with all its history (the no-overlap check),
//    beside the raw insert of the same document.
#include "hotel/bench_hotel.h"

#include "features/reports/hotel_reports_service.h"
#include "features/stays/hs_controller.h"
#include "features/stays/hotel_system_service.h"
#include "offline/json_text.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"

#include <QHash>
#include <QJsonDocument>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <sqlite3.h>

namespace {

const QString kHotel = BenchHotel::kHotel;

void counters(benchmark::State &state, const BenchHotel::Made &made) {
  state.counters["stays"] = made.stays;
  state.counters["docs"] = made.docs;
}

void BM_DeskFirstLoad(benchmark::State &state) {
  const BenchHotel::Made &made = BenchHotel::openYears(int(state.range(0)));
  qint64 stall = 0;
  double privateAfter = 0;
  for (auto _ : state) {
    state.PauseTiming();
    LocalDb::reopen(); // nothing decoded yet, as after a start
    state.ResumeTiming();
    BenchHotel::StallMeter meter;
    HsController c;
    QCoro::waitFor(c.init(kHotel));
    stall = std::max(stall, meter.longestMs());
    privateAfter = std::max(privateAfter, BenchHotel::privateMiB());
    benchmark::DoNotOptimize(c.reservations.size());
  }
  state.counters["stall_ms"] = double(stall);
  state.counters["private_MiB"] = privateAfter;
  counters(state, made);
}
BENCHMARK(BM_DeskFirstLoad)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// The ids of the stays the first load lists.
QJsonArray listedStayIds() {
  QJsonArray ids;
  for (const Row &s : QCoro::waitFor(HotelSystemService::fetchStays(kHotel)))
    ids.append(s.value(QStringLiteral("id")));
  return ids;
}

QCoro::Task<int> readSums(QJsonArray ids) {
  const auto charges = co_await HotelSystemService::fetchChargesOfStays(kHotel, ids);
  const auto payments = co_await HotelSystemService::fetchPaymentsOfStays(kHotel, ids);
  const auto adjustments = co_await HotelReportsService::fetchAdjustmentsOfStays(kHotel, ids);
  co_return int(charges.size() + payments.size() + adjustments.size());
}

void BM_DeskSums(benchmark::State &state) {
  const BenchHotel::Made &made = BenchHotel::openYears(int(state.range(0)));
  const QJsonArray ids = listedStayIds();
  int rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    LocalDb::reopen();
    state.ResumeTiming();
    rows = QCoro::waitFor(readSums(ids));
  }
  state.counters["rows"] = rows;
  state.counters["listed"] = double(ids.size());
  counters(state, made);
}
BENCHMARK(BM_DeskSums)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_DeskSumsRaw(benchmark::State &state) {
  const BenchHotel::Made &made = BenchHotel::openYears(int(state.range(0)));
  const QJsonArray ids = listedStayIds();
  const QByteArray idList = QJsonDocument(ids).toJson(QJsonDocument::Compact);
  // stay_id is the second indexed column (v1) of the three tables.
  const char *sql = "SELECT json_extract(json,'$.stay_id'), json_extract(json,'$.amount'), "
                    "json_extract(json,'$.kind') FROM docs WHERE tbl = ? AND v1 IN "
                    "(SELECT value FROM json_each(?))";
  int rows = 0;
  for (auto _ : state) {
    sqlite3 *db = nullptr;
    sqlite3_open_v2(LocalDb::dbPath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QHash<QString, double> sums;
    rows = 0;
    for (const char *table : {"hotel_folio_charges", "hotel_payments", "hotel_adjustments"}) {
      sqlite3_stmt *st = nullptr;
      sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
      sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 2, idList.constData(), int(idList.size()), SQLITE_STATIC);
      while (sqlite3_step(st) == SQLITE_ROW) {
        const auto *stay = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        sums[QString::fromUtf8(stay, sqlite3_column_bytes(st, 0))] += sqlite3_column_double(st, 1);
        ++rows;
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    benchmark::DoNotOptimize(sums.size());
  }
  state.counters["rows"] = rows;
  state.counters["listed"] = double(ids.size());
  counters(state, made);
}
BENCHMARK(BM_DeskSumsRaw)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// A confirmed stay in a room that holds its whole history, each one a few
// days after the last, well after every stay the hotel was made with.
Row newStay(const Row &room, int i) {
  const QDate in = QDate::currentDate().addDays(400 + 3 * i);
  return Row{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
             {"provider_id", kHotel},
             {"room_type_id", room.value("room_type_id")},
             {"room_id", room.value("id")},
             {"guest_name", "ضيف"},
             {"check_in", in.toString(Qt::ISODate)},
             {"check_out", in.addDays(2).toString(Qt::ISODate)},
             {"status", "confirmed"},
             {"total", 200.0}};
}

QCoro::Task<void> insertStay(Row row) {
  const LocalQuery q = OfflineClient::instance().from(QStringLiteral("hotel_stays")).insert(row);
  co_await q;
}

void BM_StayInsert(benchmark::State &state) {
  const BenchHotel::Made &made = BenchHotel::openYears(int(state.range(0)));
  const Row room = QCoro::waitFor(HotelSystemService::fetchRooms(kHotel)).first();
  QStringList added;
  int i = 0;
  for (auto _ : state) {
    const Row row = newStay(room, i++);
    QCoro::waitFor(insertStay(row));
    added << row.value("id").toString();
  }
  for (const QString &id : added)
    LocalDb::remove(QStringLiteral("hotel_stays"), id);
  LocalDb::db().exec(QStringLiteral("DELETE FROM outbox"));
  counters(state, made);
}
BENCHMARK(BM_StayInsert)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_StayInsertRaw(benchmark::State &state) {
  const BenchHotel::Made &made = BenchHotel::openYears(int(state.range(0)));
  const Row room = QCoro::waitFor(HotelSystemService::fetchRooms(kHotel)).first();
  SqliteDb &db = LocalDb::db();
  auto ins = db.prepare(QStringLiteral("INSERT INTO docs(tbl,k,json) VALUES('raw',?,?)"));
  int i = 0;
  for (auto _ : state) {
    const Row row = newStay(room, i++);
    ins.bind(1, row.value("id").toString()).bind(2, JsonText::encode(row));
    ins.run();
    ins.reset();
  }
  db.exec(QStringLiteral("DELETE FROM docs WHERE tbl = 'raw'"));
  counters(state, made);
}
BENCHMARK(BM_StayInsertRaw)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace
