// Syncs of the benchmark hotel with 1 and 4 years of history, side by side in one run, against
// the backend stand-in run as a process of its own (so this process's CPU is the program's),
// with the front desk open. Every row the stand-in serves is stamped when it was made (a
// stay's money when the stay began) and last changed then. Each benchmark gives the figure of
// each hotel and the four-year hotel's as a ratio to the one-year hotel's (`_4y_per_1y`):
//  - a full sync that changes nothing, and an incremental one: the program's CPU, the longest
//    wait of the event loop (`stall`) and the documents written;
//  - the longest wait of the event loop in a full pull, the longest of several and their median,
//    and the most CPU time the window's thread used between two turns of it (`busy`: the wait
//    without the time the thread waited for a core on a loaded machine);
//  - an incremental sync that brings one stay made at another desk, until the desk shows it;
//  - the program's CPU in an hour with the desk open and nothing happening, from ten minutes
//    of the synchroniser's cycles and quick checks driven by a clock of its own;
//  - reading back by key 1,000, 2,000 and 4,000 rows (the documents, and the comparison of a
//    merged pull), with the time per row at 4,000 against the one at 1,000;
//  - a save from the window while a large pull is written apart: how long the save takes and
//    the longest wait of the event loop.
// A benchmark whose work did not happen (a sync that did not pull, a stay the desk did not
// show, a save that did not come during the pull, a task that threw) reports an error.
#if __has_include("backend_standin.h")

#include "backend_standin.h"
#include "hotel/bench_await.h"
#include "hotel/bench_hotel.h"
#include "hotel/sync_bench_access.h"

#include "features/stays/hs_controller.h"
#include "offline/desktop_auth.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/offline_sync.h"
#include "offline/table_pull.h"
#include "platform/backend/http_backend_client.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <sys/prctl.h>

namespace {

const QString kHotel = BenchHotel::kHotel;
const QString kEmail = QStringLiteral("sync-bench@velmora.test");
const QString kPassword = QStringLiteral("sync-bench-pass-1234");
constexpr int kYears[] = {1, 4};
// Each CPU figure is the median of this many syncs, each stall the longest of as many others.
constexpr int kRounds = 3;

// The program's CPU time so far, every thread of this process, in milliseconds.
double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The synchroniser's clock: moved on by the benchmarks instead of waiting.
QDateTime g_clock = QDateTime::currentDateTime();

// The instant a row made on that day was stamped with: that morning, some seconds apart for
// each row; a row of a day ahead (booked ahead) as many days before yesterday. None is later
// than yesterday, so that a sync's cursor reads no row again but the last few.
QString stampOf(const QDate &day, int row) {
  const QDate today = QDate::currentDate();
  const QDate at = day < today ? day : today.addDays(-1 - today.daysTo(day));
  return QDateTime(at, QTime(8, 0), QTimeZone::utc())
      .addSecs(row % 36000)
      .toString(Qt::ISODateWithMs);
}

QDate dateOf(const Row &r, const char *column) {
  return QDate::fromString(r.value(QLatin1String(column)).toString(), Qt::ISODate);
}

// The benchmark hotel's rows as the backend holds them, by table.
QMap<QString, QList<QJsonObject>> backendRows(int years) {
  BenchHotel::openYears(years);
  const QDate opened = QDate::currentDate().addDays(-365 * years);
  QHash<QString, QDate> stayBegan;
  for (const Row &s : LocalDb::all(QStringLiteral("hotel_stays")))
    stayBegan.insert(s.value("id").toString(), dateOf(s, "check_in"));
  QMap<QString, QList<QJsonObject>> out;
  int n = 0;
  for (const QString &table : BenchHotel::loadTables()) {
    QList<QJsonObject> &rows = out[table];
    for (Row r : LocalDb::all(table)) {
      QDate day = opened;
      if (table == QLatin1String("hotel_stays"))
        day = dateOf(r, "check_in");
      else if (table == QLatin1String("bookings"))
        day = dateOf(r, "check_in").addDays(-3);
      else if (table == QLatin1String("hotel_expenses"))
        day = dateOf(r, "expense_date");
      else if (r.contains(QLatin1String("stay_id")))
        day = stayBegan.value(r.value("stay_id").toString(), opened);
      const QString at = stampOf(day, n++);
      r.insert(QStringLiteral("created_at"), at);
      r.insert(QStringLiteral("updated_at"), at);
      rows.append(r);
    }
  }
  return out;
}

qint64 scalar(const QString &sql, qint64 bound = -1) {
  auto st = LocalDb::db().prepare(sql);
  if (bound >= 0) st.bind(1, bound);
  return st.step() ? st.int64(0) : 0;
}

// Documents are written under a new row id: those above the mark were written since.
qint64 docsMark() {
  return scalar(QStringLiteral("SELECT coalesce(max(rowid), 0) FROM docs"));
}
qint64 writtenSince(qint64 mark) {
  return scalar(QStringLiteral("SELECT count(*) FROM docs WHERE rowid > ?"), mark);
}

// One seeded hotel: the stand-in's process serving its rows, and the program's replica.
class Hotel {
public:
  explicit Hotel(int years) : years_(years) {
    const QString db = dir_.filePath(QStringLiteral("standin.db"));
    {
      BackendStandIn::Options o;
      o.databasePath = db;
      BackendStandIn seeding(o);
      if (!seeding.start()) qFatal("the stand-in did not start");
      uid_ = seeding.createUser(kEmail, {}, kPassword);
      // The installation report the synchroniser sends, answered as the backend does.
      seeding.setReply(QStringLiteral("rpc"), QStringLiteral("vel_report_install"), QJsonValue());
      QMap<QString, QList<QJsonObject>> rows = backendRows(years);
      rows[QStringLiteral("providers")].first().insert(QStringLiteral("account_id"), uid_);
      for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        seeding.putRows(it.key(), it.value());
      seeding.stop();
    }
    standin_.setProgram(QCoreApplication::applicationDirPath() +
                        QStringLiteral("/velmora-backend-standin"));
    standin_.setArguments({QStringLiteral("--db"), db, QStringLiteral("--port"), "0"});
    standin_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // It ends with this process, however this one ends.
    standin_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // A stand-in that ends before the run says so: the requests after it fail.
    QObject::connect(&standin_, &QProcess::finished, [this](int code, QProcess::ExitStatus how) {
      if (!stopping_)
        qWarning("the stand-in of the %d-year hotel ended (%s, %d)", years_,
                 how == QProcess::CrashExit ? "crashed or killed" : "exited", code);
    });
    use();
  }
  ~Hotel() {
    stopping_ = true;
    standin_.terminate();
    standin_.waitForFinished(10000);
  }

  // Makes this hotel the one the program works on: its replica open, its client signed in
  // and the synchroniser begun afresh by a full pull (the first one fills the replica).
  void use() {
    if (standin_.state() == QProcess::NotRunning) serve();
    LocalDb::initAt(dir_.filePath(QStringLiteral("program")));
    HttpBackendOptions options;
    options.url = url_;
    options.anonKey = BackendStandIn::Options().anonKey;
    options.storageKey.clear();
    BackendClient::setInstance(new HttpBackendClient(options));
    BenchAwait::await(BackendClient::instance()->signInWithEmail(kEmail, kPassword));
    LocalUser me;
    me.uid = uid_;
    me.providerId = kHotel;
    DesktopAuth::setCurrentUser(me);
    OfflineSync::resetForTests();
    OfflineSync::setClockForTests([] { return g_clock; });
    // What a desk opened before wrote is sent first: the pull does not overwrite it.
    BenchAwait::await(OfflineSyncBenchAccess::push());
    if (!BenchAwait::await(OfflineSync::instance().initialPull(kHotel)))
      qFatal("the first pull failed, %d entries waiting to be sent", LocalDb::outboxCount());
  }

  int years() const { return years_; }
  bool serving() const { return standin_.state() == QProcess::Running; }
  QString folder(const QString &name) const { return dir_.filePath(name); }

private:
  // Starts the stand-in's process on the hotel's database (again, when something ended it).
  void serve() {
    standin_.start();
    QByteArray said;
    while (!said.contains('\n')) {
      if (!standin_.waitForReadyRead(60000)) qFatal("the stand-in did not say where it listens");
      said += standin_.readAll();
    }
    url_ = QString::fromUtf8(said.mid(said.indexOf("http://")).trimmed());
  }

  int years_;
  QTemporaryDir dir_;
  QProcess standin_;
  bool stopping_ = false;
  QString url_;
  QString uid_;
};

std::map<int, std::unique_ptr<Hotel>> g_hotels;
Hotel *g_current = nullptr; // the one the program works on

// The hotel with that many years, made by the first call and kept for the run; every call
// makes it the one the program works on.
Hotel &hotel(int years) {
  std::unique_ptr<Hotel> &h = g_hotels[years];
  if (h) {
    h->use();
    g_current = h.get();
    return *h;
  }
  // The stand-ins stop while the application is still there.
  if (g_hotels.size() == 1) qAddPostRoutine([] { g_hotels.clear(); });
  h = std::make_unique<Hotel>(years);
  g_current = h.get();
  return *h;
}

// The front desk open on the hotel the program works on.
struct OpenDesk {
  HsController desk;
  explicit OpenDesk(benchmark::State &state) { BenchAwait::await(state, desk.init(kHotel)); }
  bool shows(const QString &stayId) const {
    return std::any_of(desk.reservations.cbegin(), desk.reservations.cend(),
                       [&](const HsReservation &r) { return r.stayId == stayId; });
  }
};

struct SyncFigures {
  double cpuMs = 0;
  qint64 stallMs = 0;
  double busyMs = 0;
  qint64 written = 0;
};

// What a stall meter's beat costs is left out of the CPU: a sync is measured either for its
// CPU or for its stalls.
enum class Measure { Cpu, Stalls };

// Whether the synchroniser's last cycle pulled: a pull that ends notes the synchroniser's
// clock as the last sync (a cycle keeps the errors of its pull to itself).
bool pulledNow() {
  return OfflineSync::instance().lastSync() == g_clock;
}

// One cycle of the synchroniser with its clock moved on by secs (a pull is due); then, when
// given, the wait until done() holds. A cycle that did not pull, or a done() that did not come,
// is the benchmark's error.
SyncFigures syncAfter(benchmark::State &state, qint64 secs, Measure measure,
                      const std::function<bool()> &done = {}) {
  g_clock = g_clock.addSecs(secs);
  const qint64 mark = docsMark();
  std::optional<BenchHotel::StallMeter> meter;
  if (measure == Measure::Stalls) meter.emplace();
  const double cpu = cpuMs();
  BenchAwait::await(state, OfflineSync::instance().cycle());
  if (!pulledNow())
    BenchAwait::fail(state, g_current && !g_current->serving()
                                ? "a cycle did not pull: the stand-in has ended"
                                : "a cycle did not pull");
  QElapsedTimer waited;
  waited.start();
  while (done && !done() && waited.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  if (done && !done()) BenchAwait::fail(state, "the desk did not show what the sync brought");
  return {cpuMs() - cpu, meter ? meter->longestMs() : 0, meter ? meter->longestBusyMs() : 0,
          writtenSince(mark)};
}

// A figure per hotel, and the four-year hotel's against the one-year hotel's.
void sideBySide(benchmark::State &state, const char *name, const std::map<int, double> &byYears) {
  for (const auto &[years, value] : byYears)
    state.counters[std::string(name) + "_" + std::to_string(years) + "y"] = value;
  const double one = byYears.at(1);
  state.counters[std::string(name) + "_4y_per_1y"] = one > 0 ? byYears.at(4) / one : 0;
}

// Syncs that change nothing: full ones (range 1) or incremental ones (range 0).
void BM_SyncThatChangesNothing(benchmark::State &state) {
  const qint64 secs = state.range(0) ? TablePull::kFullPullEverySecs : 30;
  std::map<int, double> cpu, stall, written;
  for (auto _ : state) {
    for (const int years : kYears) {
      hotel(years);
      OpenDesk open(state);
      std::vector<double> cpus;
      for (const Measure m : {Measure::Cpu, Measure::Stalls}) {
        for (int i = 0; i < kRounds; ++i) {
          const SyncFigures f = syncAfter(state, secs, m);
          if (state.error_occurred()) return;
          if (m == Measure::Cpu) cpus.push_back(f.cpuMs);
          stall[years] = std::max(stall[years], double(f.stallMs));
          written[years] += double(f.written);
        }
      }
      cpu[years] = median(cpus);
    }
  }
  sideBySide(state, "cpu_ms", cpu);
  sideBySide(state, "stall_ms", stall);
  sideBySide(state, "written", written);
}
BENCHMARK(BM_SyncThatChangesNothing)
    ->ArgName("full")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Full syncs that change nothing: the longest wait of the event loop in each, of several, and
// the most CPU time the window's thread used between two of its turns.
void BM_LongestStallOfAFullPull(benchmark::State &state) {
  constexpr int kPulls = 5;
  std::map<int, double> longest, typical, busy;
  for (auto _ : state) {
    for (const int years : kYears) {
      hotel(years);
      std::vector<double> stalls;
      for (int i = 0; i < kPulls; ++i) {
        const SyncFigures f = syncAfter(state, TablePull::kFullPullEverySecs, Measure::Stalls);
        if (state.error_occurred()) return;
        stalls.push_back(double(f.stallMs));
        busy[years] = std::max(busy[years], f.busyMs);
      }
      longest[years] = *std::max_element(stalls.begin(), stalls.end());
      typical[years] = median(stalls);
    }
  }
  sideBySide(state, "stall_ms", longest);
  sideBySide(state, "stall_median_ms", typical);
  sideBySide(state, "busy_ms", busy);
}
BENCHMARK(BM_LongestStallOfAFullPull)->Iterations(1)->Unit(benchmark::kSecond);

// Nights the stays another desk makes have not been booked yet: each takes the next two,
// a night apart from the one before, on through the run.
int g_staysBooked = 0;

// An incremental sync that brings one stay another desk made, until the open desk shows it.
void BM_SyncBringingOneStay(benchmark::State &state) {
  std::map<int, double> cpu, stall, written, shown;
  for (auto _ : state) {
    for (const int years : kYears) {
      hotel(years);
      OpenDesk open(state);
      const QJsonObject room =
          LocalDb::allWhere(QStringLiteral("hotel_rooms"), QStringLiteral("room_number"), {"999"})
              .value(0);
      if (room.isEmpty()) {
        BenchAwait::fail(state, "the hotel has no spare room");
        return;
      }
      std::vector<double> cpus;
      for (int i = 0; i < 2 * kRounds; ++i) {
        const Measure m = i < kRounds ? Measure::Cpu : Measure::Stalls;
        // Another desk books the spare room ahead, past the nights already booked.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QDate in = QDate::currentDate().addDays(40 + 3 * g_staysBooked++);
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        const QJsonObject stay{{"id", id},
                               {"provider_id", kHotel},
                               {"room_type_id", room.value("room_type_id")},
                               {"room_id", room.value("id")},
                               {"guest_name", "نزيل من مكتب آخر"},
                               {"guest_phone", "0910000002"},
                               {"check_in", in.toString(Qt::ISODate)},
                               {"check_out", in.addDays(2).toString(Qt::ISODate)},
                               {"status", "confirmed"},
                               {"total", 200.0},
                               {"paid", 0.0},
                               {"source", "internal"},
                               {"created_at", now},
                               {"updated_at", now}};
        BackendQuery insert = BackendClient::instance()->from(QStringLiteral("hotel_stays"));
        insert.insert(stay);
        BenchAwait::await(state, insert.execute());
        if (state.error_occurred()) return;
        const SyncFigures f = syncAfter(state, 30, m, [&] { return open.shows(id); });
        if (state.error_occurred()) return; // the stay not shown among them
        if (m == Measure::Cpu) cpus.push_back(f.cpuMs);
        stall[years] = std::max(stall[years], double(f.stallMs));
        written[years] += double(f.written);
        shown[years] += open.shows(id) ? 1 : 0;
      }
      cpu[years] = median(cpus);
    }
  }
  sideBySide(state, "cpu_ms", cpu);
  sideBySide(state, "stall_ms", stall);
  sideBySide(state, "written", written);
  sideBySide(state, "shown", shown);
}
BENCHMARK(BM_SyncBringingOneStay)->Iterations(1)->Unit(benchmark::kSecond);

// The program's CPU in an hour with the desk open and nothing happening: the synchroniser's
// cycles every 15 s (a pull every 30 s, a full one every five minutes) and its quick checks
// every 8 s, for ten minutes of its clock, times six.
void BM_IdleHourWithTheDeskOpen(benchmark::State &state) {
  constexpr qint64 kSpanSecs = 600;
  std::map<int, double> cpuPerHour, corePercent, written;
  for (auto _ : state) {
    for (const int years : kYears) {
      hotel(years);
      OpenDesk open(state);
      const qint64 mark = docsMark();
      const double cpu = cpuMs();
      for (qint64 t = 1; t <= kSpanSecs; ++t) {
        g_clock = g_clock.addSecs(1);
        if (t % (OfflineSync::kCycleMs / 1000) == 0) {
          BenchAwait::await(state, OfflineSync::instance().cycle());
          // Every cycle pulls once the last pull is due.
          const std::optional<QDateTime> last = OfflineSync::instance().lastSync();
          if (!last || last->secsTo(g_clock) >= TablePull::kPullDueSecs)
            BenchAwait::fail(state, "a cycle did not pull when a pull was due");
        }
        if (t % (OfflineSync::kQuickMs / 1000) == 0)
          BenchAwait::await(state, OfflineSyncBenchAccess::quickCheck());
        if (state.error_occurred()) return;
      }
      const double hourMs = (cpuMs() - cpu) * (3600.0 / double(kSpanSecs));
      cpuPerHour[years] = hourMs / 1000.0;
      corePercent[years] = hourMs / 3600.0 / 10.0;
      written[years] = double(writtenSince(mark));
    }
  }
  sideBySide(state, "cpu_s_per_hour", cpuPerHour);
  sideBySide(state, "core_percent", corePercent);
  sideBySide(state, "written", written);
}
BENCHMARK(BM_IdleHourWithTheDeskOpen)->Iterations(1)->Unit(benchmark::kSecond);

// Reading back by key the documents of many rows, and comparing a merged pull of them with
// the documents held, on the four-year hotel's replica (the one-year hotel's alike).
void BM_ReadBackByKey(benchmark::State &state) {
  constexpr int kCounts[] = {1000, 2000, 4000};
  std::map<int, std::map<int, double>> readMs, compareMs; // by rows, then years
  for (auto _ : state) {
    for (const int years : kYears) {
      BenchHotel::openYears(years);
      const Rows payments = LocalDb::all(QStringLiteral("hotel_payments")).mid(0, 4000);
      for (const int n : kCounts) {
        QJsonArray ids;
        TablePull::PullResult pulled;
        pulled.tables.append({QStringLiteral("hotel_payments"), payments.mid(0, n), true});
        for (const Row &r : pulled.tables.first().rows)
          ids.append(r.value("id"));
        // The first round brings the file's pages in; the median of the others counts.
        std::vector<double> reads, compares;
        for (int round = 0; round <= 5; ++round) {
          LocalDb::reopen(); // nothing decoded yet
          QElapsedTimer t;
          t.start();
          const Rows back = LocalDb::allWhere(QStringLiteral("hotel_payments"), "id", ids);
          if (round > 0) reads.push_back(double(t.nsecsElapsed()) / 1e6);
          if (back.size() != n) BenchAwait::fail(state, "a row was not read back");
          t.restart();
          if (!TablePull::compare(pulled).isEmpty()) BenchAwait::fail(state, "the rows differ");
          if (round > 0) compares.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        readMs[n][years] = median(reads);
        compareMs[n][years] = median(compares);
      }
    }
  }
  for (const int n : kCounts) {
    sideBySide(state, ("read_ms_" + std::to_string(n)).c_str(), readMs[n]);
    sideBySide(state, ("compare_ms_" + std::to_string(n)).c_str(), compareMs[n]);
  }
  // Linear: the time per row stays about the same from 1,000 rows to 4,000.
  for (const int years : kYears) {
    const std::string y = "_" + std::to_string(years) + "y";
    state.counters["read_per_row_4000_per_1000" + y] =
        (readMs[4000][years] / 4000) / (readMs[1000][years] / 1000);
    state.counters["compare_per_row_4000_per_1000" + y] =
        (compareMs[4000][years] / 4000) / (compareMs[1000][years] / 1000);
  }
}
BENCHMARK(BM_ReadBackByKey)->Iterations(1)->Unit(benchmark::kMillisecond);

// A save from the window while the first pull of the hotel into an empty replica is written
// apart: the save passes between two slices of it, and the pull gives way. How long the save
// takes, and the longest wait of the event loop until the pull has given way. A pull that ends
// before the save comes is pulled again into another empty replica, a few times at most.
void BM_SaveDuringALargePull(benchmark::State &state) {
  constexpr int kTries = 3;
  std::map<int, double> saveMs, stall, gaveWay;
  for (auto _ : state) {
    for (const int years : kYears) {
      Hotel &h = hotel(years);
      bool saved = false;
      for (int attempt = 0; attempt < kTries && !saved; ++attempt) {
        QTemporaryDir fresh(h.folder(QStringLiteral("fresh-XXXXXX")));
        LocalDb::initAt(fresh.path());
        OfflineSync::resetForTests();
        OfflineSync::setClockForTests([] { return g_clock; });
        // The save comes once the pull has committed its first slice: it has many more to go.
        const qint64 empty = docsMark();
        bool pulling = true;
        qint64 saveTook = -1;
        std::optional<BenchHotel::StallMeter> meter; // from the save on
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
          if (!pulling || meter || docsMark() == empty) return;
          meter.emplace();
          const QJsonObject room{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                 {"provider_id", kHotel},
                                 {"room_number", "مكتب"}};
          QElapsedTimer save;
          save.start();
          BenchAwait::await(state,
                            OfflineClient::instance().from("hotel_rooms").insert(room).exec());
          saveTook = save.elapsed();
        });
        tick.start();
        const BenchAwait::Ended<bool> pull =
            BenchAwait::settle(OfflineSync::instance().initialPull(kHotel));
        pulling = false;
        tick.stop();
        if (!pull.ok()) BenchAwait::fail(state, pull.error);
        if (state.error_occurred()) return;
        if (!meter) continue; // the pull ended before the save came
        saved = true;
        stall[years] = double(meter->longestMs());
        saveMs[years] = double(saveTook);
        gaveWay[years] = *pull.value ? 0 : 1;
      }
      if (!saved) {
        BenchAwait::fail(state, "every pull ended before the save came");
        return;
      }
    }
  }
  sideBySide(state, "save_ms", saveMs);
  sideBySide(state, "stall_ms", stall);
  sideBySide(state, "gave_way", gaveWay);
}
BENCHMARK(BM_SaveDuringALargePull)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

#endif
