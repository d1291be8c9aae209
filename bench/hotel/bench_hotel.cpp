/*
 * Makes the benchmark hotel, with a chosen number of years of history, and measures event loop
 * stalls and private memory while it is used. make() writes into whichever store is open, so
 * oneYear() and openYears() first open a folder of their own, fill it once, and on later calls
 * only switch back to it. Rows are gathered in memory and stored a table at a time, sharing ids so
 * that stays, rooms and money rows refer to each other. StallMeter works apart from the data: a
 * short timer on the event loop records how late its beats come.
 */
#include "bench_hotel.h"

#include "features/hotel_common/service_values.h"
#include "features/stays/hs_controller.h"
#include "offline/doc_key.h"
#include "offline/local_db.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>
#include <QUuid>

#include <ctime>
#include <map>
#include <memory>

namespace BenchHotel {
namespace {
QString uuid() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Takes the table's complete rows in one call, so a table is gathered in full before it is stored.
// The row count is added to count, which make() uses for its total of documents.
void store(const QString &table, const Rows &rows, int &count) {
  QList<std::pair<QString, Row>> docs;
  docs.reserve(rows.size());
  for (const Row &r : rows)
    docs.append({keyOf(table, r), r});
  LocalDb::replaceTable(table, docs);
  count += int(rows.size());
}

} // namespace

const QStringList &loadTables() {
  // make() writes rows for all of these except hotel_price_rules.
  static const QStringList t = {
      "hotel_system_settings", "providers",         "room_types",    "hotel_price_rules",
      "hotel_rooms",           "hotel_stays",       "bookings",      "hotel_folio_charges",
      "hotel_payments",        "hotel_adjustments", "hotel_expenses"};
  return t;
}

Made make(int years) {
  Made made;
  Made *h = &made;
  // The fixed seed gives the same stay lengths, gaps and extras in each run, so figures can be
  // compared. Ids and dates still differ, and an added or moved draw changes everything drawn
  // after it.
  QRandomGenerator rnd(7);
  const QDate today = HsController::today();
  const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
  // An alias of made.docs, so each store() call below adds to the result.
  int &n = h->docs;

  store("hotel_system_settings",
        {Row{{"provider_id", BenchHotel::kHotel},
             {"enabled", true},
             {"accept_platform_requests", true}}},
        n);
  store("providers", {Row{{"id", BenchHotel::kHotel}, {"commission_rate", 10}}}, n);
  const QStringList typeIds = {uuid(), uuid(), uuid(), uuid()};
  Rows types;
  // Prices are 100, 150, 200 and 250. The stay totals below repeat this formula with r % 4, so the
  // two must change together.
  for (int t = 0; t < 4; ++t)
    types << Row{{"id", typeIds[t]},
                 {"provider_id", BenchHotel::kHotel},
                 {"name", QString("نوع %1").arg(t)},
                 {"price_per_night", 100.0 + 50 * t},
                 {"capacity", 1 + t},
                 {"is_active", true}};
  store("room_types", types, n);

  Rows rooms, stays, charges, payments, adjustments, bookings, expenses;
  for (int r = 0; r < 150; ++r) {
    const QString roomId = uuid();
    // Thirty rooms a floor: r = 0 gives 101, r = 29 gives 130, r = 30 gives 201 and r = 149 gives
    // 530.
    const QString number = QString::number(100 * (1 + r / 30) + r % 30 + 1);
    QString status = "available";
    QDate d = today.addDays(-365 * years);
    // Fills the room from the start of the history to 30 days ahead. Each stay starts on or after
    // the day the last one ended, so stays never overlap. The last may start 29 days ahead and run
    // 5 nights, ending at most 34 days from today.
    while (d < today.addDays(30)) {
      const int nights = 1 + int(rnd.bounded(5));
      const QDate out = d.addDays(nights);
      // A stay ending today counts as checked out and one starting today as in house. With no
      // overlaps, at most one stay per room is in house, and that one marks the room occupied.
      const QString stayStatus = out <= today ? "checked_out"
                                 : d <= today ? "in_house"
                                              : "confirmed";
      const QString id = uuid();
      const double total = nights * (100.0 + 50 * (r % 4));
      stays << Row{{"id", id},
                   {"provider_id", BenchHotel::kHotel},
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
      // Every stay gets a payment of half its total, and about one in two gets the other half as
      // well. A 3-night stay in a room of type 1 costs 450, so 225 or 450 is paid.
      payments << Row{{"id", uuid()},        {"provider_id", BenchHotel::kHotel},
                      {"stay_id", id},       {"method", "cash"},
                      {"amount", total / 2}, {"created_at", stamp}};
      if (rnd.bounded(2))
        payments << Row{{"id", uuid()},        {"provider_id", BenchHotel::kHotel},
                        {"stay_id", id},       {"method", "pos"},
                        {"amount", total / 2}, {"created_at", stamp}};
      charges << Row{{"id", uuid()},   {"provider_id", BenchHotel::kHotel},
                     {"stay_id", id},  {"category", "مطعم"},
                     {"amount", 25.0}, {"created_at", stamp}};
      if (rnd.bounded(10) == 0)
        adjustments << Row{{"id", uuid()},   {"provider_id", BenchHotel::kHotel},
                           {"stay_id", id},  {"kind", rnd.bounded(2) ? "discount" : "refund"},
                           {"amount", 10.0}, {"created_at", stamp}};
      // The next guest arrives on the day of departure or one day later.
      d = out.addDays(int(rnd.bounded(2)));
    }
    rooms << Row{{"id", roomId},
                 {"provider_id", BenchHotel::kHotel},
                 {"room_type_id", typeIds[r % 4]},
                 {"room_number", number},
                 {"floor", 1 + r / 30},
                 {"status", status}};
  }
  // One more room whose guest arrives today.
  h->reservedRoom = "999";
  // Kept in the result so that a benchmark can find this stay. Unlike the loop's stays that begin
  // today, it is still confirmed and its room reserved.
  h->reservedStay = uuid();
  const QString spare = uuid();
  rooms << Row{{"id", spare},
               {"provider_id", BenchHotel::kHotel},
               {"room_type_id", typeIds[0]},
               {"room_number", "999"},
               {"floor", 9},
               {"status", "reserved"}};
  stays << Row{{"id", h->reservedStay},
               {"provider_id", BenchHotel::kHotel},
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
  // Ten bookings a day: i / 10 moves the check-in on one day every ten rows, from 365 * years days
  // ago to yesterday, so the latest check-out is tomorrow.
  for (int i = 0; i < 3650 * years; ++i) {
    const QDate in = today.addDays(-365 * years + i / 10);
    bookings << Row{{"id", uuid()},
                    {"provider_id", BenchHotel::kHotel},
                    {"room_type_id", typeIds[i % 4]},
                    {"check_in", sv::d(in)},
                    {"check_out", sv::d(in.addDays(2))},
                    {"amount", 300.0},
                    {"status", in < today ? "completed" : "pending"},
                    {"customer_name", "زبون"},
                    {"created_at", stamp}};
  }
  // Three expenses a day going back from today: i = 0 to 2 fall on today, i = 3 to 5 on yesterday.
  for (int i = 0; i < 365 * 3 * years; ++i)
    expenses << Row{{"id", uuid()},         {"provider_id", BenchHotel::kHotel},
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
  return made;
}

// The hotel is never deleted, so the reference holds for the whole run. The openAt() after the
// static brings its store back when another was opened in between.
OneYear &oneYear() {
  static OneYear *h = [] {
    auto *h = new OneYear;
    LocalDb::initAt(h->dir.path());
    h->made = make(1);
    return h;
  }();
  openAt(h->dir.path());
  return *h;
}

// Keeps one store per number of years; openYears(1) is a separate hotel from oneYear(). The store
// is initialised again on every call, even if it is already the open one.
const Made &openYears(int years) {
  static std::map<int, std::unique_ptr<OneYear>> kept;
  std::unique_ptr<OneYear> &h = kept[years];
  if (!h) {
    h = std::make_unique<OneYear>();
    LocalDb::initAt(h->dir.path());
    h->made = make(years);
  }
  LocalDb::initAt(h->dir.path());
  return h->made;
}

void openAt(const QString &folder) {
  // The folder is made absolute and cleaned before comparing, so another spelling of the same path
  // does not cause a reopening.
  if (!LocalDb::isOpen() || LocalDb::dir() != QDir::cleanPath(QDir(folder).absolutePath()))
    LocalDb::initAt(folder);
}

namespace {
// The CPU time the calling thread has used, in milliseconds.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
} // namespace

// last and lastCpu hold the wall and CPU clocks at the latest beat; the longest values cover only
// gaps already closed by a beat.
struct StallMeter::State {
  QElapsedTimer clock;
  QTimer beat;
  qint64 last = 0;
  qint64 longest = 0;
  double lastCpu = threadCpuMs();
  double longestBusy = 0;
};

// The timer can fire only when the event loop turns, so work that holds the loop for 40 ms shows
// as a gap of about that length. An idle loop still shows about 2 ms. Create the meter on the
// thread to be measured, since both the timer and the CPU clock belong to it.
StallMeter::StallMeter() : state_(new State) {
  state_->clock.start();
  state_->beat.setInterval(2);
  QObject::connect(&state_->beat, &QTimer::timeout, [s = state_] {
    const qint64 now = s->clock.elapsed();
    s->longest = std::max(s->longest, now - s->last);
    s->last = now;
    const double cpu = threadCpuMs();
    s->longestBusy = std::max(s->longestBusy, cpu - s->lastCpu);
    s->lastCpu = cpu;
  });
  state_->beat.start();
}

StallMeter::~StallMeter() {
  delete state_;
}

qint64 StallMeter::longestMs() {
  // Counts the gap still open: with the last beat at 100 ms and a call at 180 ms, it gives at
  // least 80.
  return std::max(state_->longest, state_->clock.elapsed() - state_->last);
}

// CPU time does not advance while the thread sleeps or waits, so a long stall with a small value
// here was spent waiting rather than computing.
double StallMeter::longestBusyMs() {
  return std::max(state_->longestBusy, threadCpuMs() - state_->lastCpu);
}

double privateMiB() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  // The kernel gives this figure in kB, so 204800 becomes 200 MiB. The result is -1 when the file
  // cannot be opened or has no such line.
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith("RssAnon:")) return line.mid(8).trimmed().split(' ')[0].toDouble() / 1024.0;
  return -1;
}
} // namespace BenchHotel
