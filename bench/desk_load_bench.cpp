// The front desk on the benchmark hotel with 1, 2 and 4 years of history:
//  - its first load (HsController::init on a store just opened), with the
//    longest wait of the event loop and the private memory after it, beside
//    the raw read of the columns it needs: SQLite through the same indexed
//    columns, the sealed documents opened and parsed, the money rows' fields
//    by json_extract;
//  - the sums of that load (charges, payments and adjustments of the listed
//    stays) beside the raw read of the same fields: SQLite's json_extract of
//    stay_id, amount (and kind) of the same stays' documents;
//  - a stay insert in a room with all its history (the no-overlap check),
//    beside the raw insert of the same document.
#include "hotel/bench_await.h"
#include "hotel/bench_hotel.h"

#include "features/reports/hotel_reports_service.h"
#include "features/stays/hotel_system_service.h"
#include "features/stays/hs_controller.h"
#include "offline/doc_index.h"
#include "offline/json_text.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/table_catalogue.h"

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <sqlite3.h>

#include <algorithm>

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
    BenchAwait::await(c.init(kHotel));
    stall = std::max(stall, meter.longestMs());
    privateAfter = std::max(privateAfter, BenchHotel::privateMiB());
    benchmark::DoNotOptimize(c.reservations.size());
  }
  state.counters["stall_ms"] = double(stall);
  state.counters["private_MiB"] = privateAfter;
  counters(state, made);
}
BENCHMARK(BM_DeskFirstLoad)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// The device's date some days back, as the load's windows are placed.
QString daysAgo(int days) {
  return QDateTime::currentDateTime().addDays(-days).date().toString(Qt::ISODate);
}

void bindCell(sqlite3_stmt *st, int at, const DocIndex::Cell &c) {
  if (c.kind == DocIndex::Cell::Kind::Null)
    sqlite3_bind_null(st, at);
  else if (c.kind == DocIndex::Cell::Kind::Text)
    sqlite3_bind_text(st, at, c.bytes.constData(), int(c.bytes.size()), SQLITE_TRANSIENT);
  else
    sqlite3_bind_blob(st, at, c.bytes.constData(), int(c.bytes.size()), SQLITE_TRANSIENT);
}

// The hotel's documents of a table whose indexed column passes the range
// filters given (none: all of them), opened, parsed, and only the named
// fields kept, as the raw read of what the load decodes.
QList<QJsonObject> rawDocs(sqlite3 *db, const char *table, const QStringList &fields,
                           const QList<BackendFilter> &ranges) {
  const TableEntry *e = TableCatalogue::find(QString::fromLatin1(table));
  const auto slot = [e](const QString &column) {
    for (int i = 0; i < e->indexed.size(); ++i)
      if (e->indexed[i].name == column) return QStringLiteral("v%1").arg(i);
    return QString();
  };
  QString sql =
      QStringLiteral("SELECT json FROM docs WHERE tbl = ? AND %1 = ?").arg(slot("provider_id"));
  QList<DocIndex::Cell> params{DocIndex::Cell::text(kHotel)};
  for (const BackendFilter &f : ranges) {
    const DocIndex::Sql c = DocIndex::condition(slot(f.column), *DocIndex::passing(f.op, f.value));
    sql += QStringLiteral(" AND (%1)").arg(c.where);
    params += c.params;
  }
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr);
  sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
  for (qsizetype i = 0; i < params.size(); ++i)
    bindCell(st, int(i) + 2, params[i]);
  QList<QJsonObject> out;
  while (sqlite3_step(st) == SQLITE_ROW) {
    const auto *text = static_cast<const char *>(sqlite3_column_blob(st, 0));
    const QByteArray stored(text, sqlite3_column_bytes(st, 0));
    const QJsonObject doc =
        QJsonDocument::fromJson(LocalDb::unseal(stored).value_or(QByteArray())).object();
    QJsonObject kept;
    for (const QString &f : fields)
      kept.insert(f, doc.value(f));
    out.append(kept);
  }
  sqlite3_finalize(st);
  return out;
}

// The sums of the stays' money rows by json_extract of stay_id, amount (and
// kind); rows counts the rows read.
QHash<QString, double> rawSums(sqlite3 *db, const QJsonArray &ids, int &rows) {
  const QByteArray idList = QJsonDocument(ids).toJson(QJsonDocument::Compact);
  // stay_id is the second indexed column (v1) of the three tables.
  const char *sql = "SELECT json_extract(json,'$.stay_id'), json_extract(json,'$.amount'), "
                    "json_extract(json,'$.kind') FROM docs WHERE tbl = ? AND v1 IN "
                    "(SELECT value FROM json_each(?))";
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
  return sums;
}

// The raw read of what the first load reads: rooms, the stays leaving from 60
// days ago on in check-in order, the open marketplace bookings, the last 90
// days of expenses, and the sums of the listed stays.
int rawFirstLoad() {
  sqlite3 *db = nullptr;
  sqlite3_open_v2(LocalDb::dbPath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  const auto gte = [](const char *column, const QString &date) {
    return BackendFilter{BackendFilter::Op::Gte, QString::fromLatin1(column), date, false};
  };
  const QList<QJsonObject> rooms =
      rawDocs(db, "hotel_rooms", {"id", "room_type_id", "room_number", "floor", "status"}, {});
  QList<QJsonObject> stays =
      rawDocs(db, "hotel_stays",
              {"id", "booking_id", "room_type_id", "room_id", "guest_name", "guest_phone",
               "check_in", "check_out", "status", "total", "paid", "source"},
              {gte("check_out", daysAgo(60))});
  std::stable_sort(stays.begin(), stays.end(), [](const QJsonObject &a, const QJsonObject &b) {
    return a.value("check_in").toString() < b.value("check_in").toString();
  });
  const QList<QJsonObject> bookings =
      rawDocs(db, "bookings",
              {"id", "room_type_id", "check_in", "check_out", "amount", "status", "paid_at",
               "customer_name", "booking_code", "adults_count", "children_count", "rooms_count",
               "payment_method", "created_at", "profiles"},
              {gte("check_out", daysAgo(1))});
  const QList<QJsonObject> expenses =
      rawDocs(db, "hotel_expenses", {"id", "category", "amount", "note", "expense_date"},
              {gte("expense_date", daysAgo(90))});
  QJsonArray ids;
  for (const QJsonObject &s : stays)
    ids.append(s.value("id"));
  int rows = 0;
  const QHash<QString, double> sums = rawSums(db, ids, rows);
  sqlite3_close(db);
  return int(rooms.size() + stays.size() + bookings.size() + expenses.size() + sums.size());
}

void BM_DeskFirstLoadRaw(benchmark::State &state) {
  const BenchHotel::Made &made = BenchHotel::openYears(int(state.range(0)));
  int read = 0;
  for (auto _ : state)
    read = rawFirstLoad();
  state.counters["read"] = read;
  counters(state, made);
}
BENCHMARK(BM_DeskFirstLoadRaw)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// The ids of the stays the first load lists.
QJsonArray listedStayIds() {
  QJsonArray ids;
  for (const Row &s : BenchAwait::await(HotelSystemService::fetchStays(kHotel)))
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
    rows = BenchAwait::await(readSums(ids));
  }
  state.counters["rows"] = rows;
  state.counters["listed"] = double(ids.size());
  counters(state, made);
}
BENCHMARK(BM_DeskSums)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_DeskSumsRaw(benchmark::State &state) {
  const BenchHotel::Made &made = BenchHotel::openYears(int(state.range(0)));
  const QJsonArray ids = listedStayIds();
  int rows = 0;
  for (auto _ : state) {
    sqlite3 *db = nullptr;
    sqlite3_open_v2(LocalDb::dbPath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QHash<QString, double> sums = rawSums(db, ids, rows);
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
  const Row room = BenchAwait::await(HotelSystemService::fetchRooms(kHotel)).first();
  QStringList added;
  int i = 0;
  for (auto _ : state) {
    const Row row = newStay(room, i++);
    BenchAwait::await(insertStay(row));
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
  const Row room = BenchAwait::await(HotelSystemService::fetchRooms(kHotel)).first();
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
