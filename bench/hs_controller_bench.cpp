// The front-desk controller on a 150-room hotel with a year of history in the
// replica: its first load (init), a refresh, one check-in and one new
// reservation (each with the reload that follows), beside a raw SQLite read of
// the documents that the load reads.
#include "features/front_desk/models/hs_controller.h"
#include "features/reports/hotel_metrics_service.h"
#include "features/reports/hotel_reports_service.h"
#include "features/front_desk/services/hotel_system_service.h"
#include "features/hotel_common/service_values.h"
#include "offline/doc_key.h"
#include "offline/local_db.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

const QString kHotel = QStringLiteral("5a1f0c3e-8b2d-4e6f-9a7c-1d3b5e7f9a20");
const QStringList kLoadTables = {
    "hotel_system_settings", "providers",         "room_types",    "hotel_price_rules",
    "hotel_rooms",           "hotel_stays",       "bookings",      "hotel_folio_charges",
    "hotel_payments",        "hotel_adjustments", "hotel_expenses"};

QString uuid() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

struct Hotel {
  QTemporaryDir dir;
  int stays = 0;
  int docs = 0;
  QString reservedRoom; // a room whose confirmed guest arrives today
  QString reservedStay;
};

void store(const QString &table, const Rows &rows, int &count) {
  QList<std::pair<QString, Row>> docs;
  docs.reserve(rows.size());
  for (const Row &r : rows)
    docs.append({keyOf(table, r), r});
  LocalDb::replaceTable(table, docs);
  count += int(rows.size());
}

Hotel &hotel() {
  static Hotel *h = [] {
    auto *h = new Hotel;
    LocalDb::initAt(h->dir.path());
    QRandomGenerator rnd(7);
    const QDate today = HsController::today();
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    int &n = h->docs;

    store("hotel_system_settings",
          {Row{{"provider_id", kHotel}, {"enabled", true}, {"accept_platform_requests", true}}}, n);
    store("providers", {Row{{"id", kHotel}, {"commission_rate", 10}}}, n);
    const QStringList typeIds = {uuid(), uuid(), uuid(), uuid()};
    Rows types;
    for (int t = 0; t < 4; ++t)
      types << Row{{"id", typeIds[t]},
                   {"provider_id", kHotel},
                   {"name", QString("نوع %1").arg(t)},
                   {"price_per_night", 100.0 + 50 * t},
                   {"capacity", 1 + t},
                   {"is_active", true}};
    store("room_types", types, n);

    Rows rooms, stays, charges, payments, adjustments, bookings, expenses;
    for (int r = 0; r < 150; ++r) {
      const QString roomId = uuid();
      const QString number = QString::number(100 * (1 + r / 30) + r % 30 + 1);
      QString status = "available";
      QDate d = today.addDays(-365);
      while (d < today.addDays(30)) {
        const int nights = 1 + int(rnd.bounded(5));
        const QDate out = d.addDays(nights);
        const QString stayStatus = out <= today ? "checked_out"
                                   : d <= today ? "in_house"
                                                : "confirmed";
        const QString id = uuid();
        const double total = nights * (100.0 + 50 * (r % 4));
        stays << Row{{"id", id},
                     {"provider_id", kHotel},
                     {"room_type_id", typeIds[r % 4]},
                     {"room_id", roomId},
                     {"guest_name", QString("نزيل %1").arg(stays.size())},
                     {"guest_phone", "0910000000"},
                     {"check_in", sv::d(d)},
                     {"check_out", sv::d(out)},
                     {"status", stayStatus},
                     {"total", total},
                     {"paid", 0.0},
                     {"source", rnd.bounded(4) ? "internal" : "platform"},
                     {"booking_id", QJsonValue()},
                     {"created_at", stamp}};
        if (stayStatus == "in_house") status = "occupied";
        payments << Row{{"id", uuid()},     {"provider_id", kHotel}, {"stay_id", id},
                        {"method", "cash"}, {"amount", total / 2},   {"created_at", stamp}};
        if (rnd.bounded(2))
          payments << Row{{"id", uuid()},    {"provider_id", kHotel}, {"stay_id", id},
                          {"method", "pos"}, {"amount", total / 2},   {"created_at", stamp}};
        charges << Row{{"id", uuid()},       {"provider_id", kHotel}, {"stay_id", id},
                       {"category", "مطعم"}, {"amount", 25.0},        {"created_at", stamp}};
        if (rnd.bounded(10) == 0)
          adjustments << Row{{"id", uuid()},   {"provider_id", kHotel},
                             {"stay_id", id},  {"kind", rnd.bounded(2) ? "discount" : "refund"},
                             {"amount", 10.0}, {"created_at", stamp}};
        d = out.addDays(int(rnd.bounded(2)));
      }
      rooms << Row{
          {"id", roomId},          {"provider_id", kHotel}, {"room_type_id", typeIds[r % 4]},
          {"room_number", number}, {"floor", 1 + r / 30},   {"status", status}};
    }
    // One more room whose guest arrives today.
    h->reservedRoom = "999";
    h->reservedStay = uuid();
    const QString spare = uuid();
    rooms << Row{{"id", spare},
                 {"provider_id", kHotel},
                 {"room_type_id", typeIds[0]},
                 {"room_number", "999"},
                 {"floor", 9},
                 {"status", "reserved"}};
    stays << Row{{"id", h->reservedStay},
                 {"provider_id", kHotel},
                 {"room_type_id", typeIds[0]},
                 {"room_id", spare},
                 {"guest_name", "ضيف اليوم"},
                 {"guest_phone", "0910000001"},
                 {"check_in", sv::d(today)},
                 {"check_out", sv::d(today.addDays(2))},
                 {"status", "confirmed"},
                 {"total", 200.0},
                 {"paid", 0.0},
                 {"source", "internal"},
                 {"created_at", stamp}};
    for (int i = 0; i < 3650; ++i) {
      const QDate in = today.addDays(-365 + i / 10);
      bookings << Row{{"id", uuid()},
                      {"provider_id", kHotel},
                      {"room_type_id", typeIds[i % 4]},
                      {"check_in", sv::d(in)},
                      {"check_out", sv::d(in.addDays(2))},
                      {"amount", 300.0},
                      {"status", in < today ? "completed" : "pending"},
                      {"customer_name", "زبون"},
                      {"created_at", stamp}};
    }
    for (int i = 0; i < 365 * 3; ++i)
      expenses << Row{{"id", uuid()},         {"provider_id", kHotel},
                      {"category", "تشغيل"},  {"amount", 40.0},
                      {"note", QJsonValue()}, {"expense_date", sv::d(today.addDays(-i / 3))}};
    store("hotel_rooms", rooms, n);
    store("hotel_stays", stays, n);
    store("hotel_payments", payments, n);
    store("hotel_folio_charges", charges, n);
    store("hotel_adjustments", adjustments, n);
    store("bookings", bookings, n);
    store("hotel_expenses", expenses, n);
    h->stays = int(stays.size());
    return h;
  }();
  return *h;
}

void counters(benchmark::State &state) {
  state.counters["stays"] = hotel().stays;
  state.counters["docs"] = hotel().docs;
}

void BM_ControllerInit(benchmark::State &state) {
  hotel();
  for (auto _ : state) {
    HsController c;
    QCoro::waitFor(c.init(kHotel));
    benchmark::DoNotOptimize(c.reservations.size());
  }
  counters(state);
}
BENCHMARK(BM_ControllerInit)->Unit(benchmark::kMillisecond);

// A refresh with nothing written since the last load.
void BM_ControllerRefresh(benchmark::State &state) {
  hotel();
  HsController c;
  QCoro::waitFor(c.init(kHotel));
  for (auto _ : state)
    QCoro::waitFor(c.refresh());
  state.counters["reservations"] = double(c.reservations.size());
  counters(state);
}
BENCHMARK(BM_ControllerRefresh)->Unit(benchmark::kMillisecond);

// A refresh after a whole table was replaced (as a pull may do): it reads everything.
void BM_ControllerRefreshWhole(benchmark::State &state) {
  hotel();
  HsController c;
  QCoro::waitFor(c.init(kHotel));
  for (auto _ : state) {
    state.PauseTiming();
    LocalDb::replaceTable("hotel_room_closures", {});
    state.ResumeTiming();
    QCoro::waitFor(c.refresh());
  }
  state.counters["reservations"] = double(c.reservations.size());
  counters(state);
}
BENCHMARK(BM_ControllerRefreshWhole)->Unit(benchmark::kMillisecond);

// Every document of the tables the load reads, straight from the file, JSON
// parsed (sealed documents are read, not opened).
void BM_RawSqliteRead(benchmark::State &state) {
  hotel();
  sqlite3 *db = nullptr;
  sqlite3_open_v2(LocalDb::dbPath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  QString sql = "SELECT json FROM docs WHERE tbl IN (";
  for (int i = 0; i < kLoadTables.size(); ++i)
    sql += (i ? ",'" : "'") + kLoadTables[i] + "'";
  sql += ")";
  const QByteArray sqlText = sql.toUtf8();
  for (auto _ : state) {
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sqlText.constData(), -1, &stmt, nullptr);
    qint64 rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
      const int size = sqlite3_column_bytes(stmt, 0);
      if (size > 0 && text[0] == '{')
        benchmark::DoNotOptimize(QJsonDocument::fromJson(QByteArray::fromRawData(text, size)));
      ++rows;
    }
    sqlite3_finalize(stmt);
    state.counters["rows"] = double(rows);
  }
  sqlite3_close(db);
}
BENCHMARK(BM_RawSqliteRead)->Unit(benchmark::kMillisecond);

// Check-in of the guest waiting in a reserved room, with the reload after it.
void BM_CheckIn(benchmark::State &state) {
  Hotel &h = hotel();
  HsController c;
  QCoro::waitFor(c.init(kHotel));
  Row stay, room;
  for (const Row &r : LocalDb::all("hotel_stays"))
    if (r.value("id").toString() == h.reservedStay) stay = r;
  for (const Row &r : LocalDb::all("hotel_rooms"))
    if (r.value("room_number").toString() == h.reservedRoom) room = r;
  for (auto _ : state) {
    state.PauseTiming();
    stay["status"] = "confirmed";
    room["status"] = "reserved";
    LocalDb::put("hotel_stays", keyOf("hotel_stays", stay), stay);
    LocalDb::put("hotel_rooms", keyOf("hotel_rooms", room), room);
    QCoro::waitFor(c.refresh());
    state.ResumeTiming();
    if (!QCoro::waitFor(c.checkInReserved(h.reservedRoom))) state.SkipWithError("not checked in");
  }
  counters(state);
}
BENCHMARK(BM_CheckIn)->Unit(benchmark::kMillisecond);

// The two writes of a check-in alone, without the reload: what the replica costs.
void BM_CheckInWritesOnly(benchmark::State &state) {
  Hotel &h = hotel();
  Row stay, room;
  for (const Row &r : LocalDb::all("hotel_stays"))
    if (r.value("id").toString() == h.reservedStay) stay = r;
  for (const Row &r : LocalDb::all("hotel_rooms"))
    if (r.value("room_number").toString() == h.reservedRoom) room = r;
  Row inHouse;
  inHouse.insert("status", "in_house");
  for (auto _ : state) {
    state.PauseTiming();
    stay["status"] = "confirmed";
    LocalDb::put("hotel_stays", keyOf("hotel_stays", stay), stay);
    state.ResumeTiming();
    QCoro::waitFor(HotelSystemService::updateStay(h.reservedStay, inHouse));
    QCoro::waitFor(HotelSystemService::setRoomStatus(room.value("id").toString(), "occupied"));
  }
  counters(state);
}
BENCHMARK(BM_CheckInWritesOnly)->Unit(benchmark::kMillisecond);

// A new reservation with a companion and a cash payment, with the reload after it.
void BM_NewReservation(benchmark::State &state) {
  hotel();
  HsController c;
  QCoro::waitFor(c.init(kHotel));
  HsNewReservation r;
  r.guestName = "ضيف جديد";
  r.phone = "0920000000";
  r.docType = "passport";
  r.docNumber = "X1";
  r.typeName = "نوع 1";
  r.checkInDay = 40;
  r.nights = 2;
  r.total = 300;
  r.companions = {{"Y1", "مرافق"}};
  r.payMethod = "cash";
  r.paidNow = 100;
  for (auto _ : state)
    if (!QCoro::waitFor(c.addReservation(r))) state.SkipWithError("not stored");
  counters(state);
}
BENCHMARK(BM_NewReservation)->Unit(benchmark::kMillisecond);

// The reads the load is made of, one by one, to show where its time goes.
template <typename F> void timeRead(benchmark::State &state, F read) {
  hotel();
  for (auto _ : state)
    benchmark::DoNotOptimize(QCoro::waitFor(read()));
}
#define VEL_READ(name, call)                                                                       \
  void BM_Read_##name(benchmark::State &s) {                                                       \
    timeRead(s, [] { return call; });                                                              \
  }                                                                                                \
  BENCHMARK(BM_Read_##name)->Unit(benchmark::kMillisecond);
VEL_READ(Stays, HotelSystemService::fetchStays(kHotel))
VEL_READ(Bookings, HotelSystemService::fetchPlatformBookings(kHotel))
VEL_READ(Charges, HotelSystemService::fetchAllCharges(kHotel))
VEL_READ(Payments, HotelSystemService::fetchAllPayments(kHotel))
VEL_READ(Adjustments, HotelReportsService::fetchAllAdjustments(kHotel))
VEL_READ(Expenses, HotelSystemService::fetchExpenses(kHotel))
VEL_READ(MetricsLive, HotelMetricsService::live(kHotel))

} // namespace
