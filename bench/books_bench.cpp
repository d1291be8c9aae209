// The books of five years (400 accounts, 60,000 entries, 200,000 lines) in the
// replica: loading them (fetch), the statements on the loaded books and the
// ledger of the busiest account, beside raw SQLite reads of the same rows.
#include "hotel/bench_await.h"
#include "hotel/bench_hotel.h"

#include "features/accounting/hotel_accounting_service.h"
#include "features/accounting/screens/books_sections.h"
#include "features/accounting/screens/hotel_accounting_screen.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <sqlite3.h>

#include <functional>
#include <memory>

namespace {

const QString kHotel = BenchHotel::kHotel;
constexpr int kAccounts = 400;
constexpr int kEntries = 60'000;
constexpr int kLines = 200'000;
const QDate kFirstDay(2021, 1, 1);
const QDate kLastDay(2025, 12, 31);

QString uuid() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

struct Books {
  QString cashId; // the busiest account: on every third line
  int lines = 0;
};

// Five years of books stored in the open replica.
Books storeBooks() {
  Books b;
  QRandomGenerator rnd(11);
  const char *types[] = {"asset", "liab", "equity", "rev", "exp"};
  QList<std::pair<QString, Row>> accounts;
  QStringList ids;
  for (int i = 0; i < kAccounts; ++i) {
    const int t = i * 5 / kAccounts;
    // Expense codes spread over cost of sales (506x), fees (504x) and the rest.
    const QString code = QString::number((t + 1) * 1000 + (t == 4 ? 10 * (i % 10) : 0) + i);
    const QString id = uuid();
    ids << id;
    accounts.append({id, Row{{"id", id},
                             {"provider_id", kHotel},
                             {"code", code},
                             {"name", QStringLiteral("حساب %1").arg(code)},
                             {"type", types[t]},
                             {"parent_id", QJsonValue()},
                             {"is_group", false},
                             {"is_contra", t == 3 && i % 40 == 0},
                             {"is_active", true},
                             {"is_system", i < 60},
                             {"created_at", "2021-01-01T00:00:00Z"}}});
  }
  b.cashId = ids[1];
  QList<std::pair<QString, Row>> entries;
  QList<std::pair<QString, Row>> lines;
  const qint64 days = kFirstDay.daysTo(kLastDay) + 1;
  for (int e = 0; e < kEntries; ++e) {
    const QString id = uuid();
    const QDate date = kFirstDay.addDays(e * days / kEntries);
    const bool numbered = e % 50 != 0;
    entries.append({id, Row{{"id", id},
                            {"provider_id", kHotel},
                            {"entry_no", numbered ? QJsonValue(e + 1) : QJsonValue()},
                            {"entry_date", date.toString(Qt::ISODate)},
                            {"description", QStringLiteral("قيد آلي %1").arg(e)},
                            {"ref_type", e % 7 == 0 ? "manual" : "payment"},
                            {"status", e % 97 == 0 ? "draft" : "posted"},
                            {"reverses_entry_id", QJsonValue()},
                            {"created_at", date.toString(Qt::ISODate) + "T10:00:00Z"}}});
    // Two entries of three lines for every one of four: 200,000 lines.
    const int n = e % 3 == 2 ? 4 : 3;
    const double amount = double(rnd.bounded(1, 500'000)) / 1000.0;
    for (int k = 0; k < n; ++k) {
      const QString account = k == 0 ? b.cashId : ids[rnd.bounded(kAccounts)];
      const double share = k == 0 ? amount : amount / (n - 1);
      const QString lid = uuid();
      lines.append({lid, Row{{"id", lid},
                             {"provider_id", kHotel},
                             {"entry_id", id},
                             {"account_id", account},
                             {"debit", k == 0 ? share : 0.0},
                             {"credit", k == 0 ? 0.0 : share},
                             {"note", QJsonValue()},
                             {"created_at", date.toString(Qt::ISODate) + "T10:00:00Z"}}});
    }
  }
  b.lines = int(lines.size());
  LocalDb::replaceTable("hotel_accounts", accounts);
  LocalDb::replaceTable("hotel_journal_entries", entries);
  LocalDb::replaceTable("hotel_journal_lines", lines);
  // The books start in 2021; the rest of the hotel's settings stay as the front desk's
  // benchmarks need them (a row put in their place would turn the desk off).
  Row settings{{"provider_id", kHotel}};
  for (const Row &r : LocalDb::allWhere("hotel_system_settings", "provider_id", {kHotel}))
    settings = r;
  settings.insert("accounting_start", "2021-01-01");
  LocalDb::put("hotel_system_settings", kHotel, settings);
  return b;
}

// Stored once per run in the benchmark hotel's replica, beside its front desk.
const Books &books() {
  BenchHotel::oneYear();
  static const Books made = storeBooks();
  return made;
}

const AcctBundle &loaded() {
  books();
  static const AcctBundle b = [] {
    return BenchAwait::await(HotelAccountingService::fetch(kHotel));
  }();
  return b;
}

void sizes(benchmark::State &state) {
  state.counters["accounts"] = double(loaded().accounts.size());
  state.counters["entries"] = double(loaded().entries.size());
  state.counters["lines"] = double(books().lines);
}

void BM_BooksFetch(benchmark::State &state) {
  books();
  for (auto _ : state) {
    const AcctBundle b = BenchAwait::await(HotelAccountingService::fetch(kHotel));
    benchmark::DoNotOptimize(b.entries.size());
  }
  sizes(state);
}
BENCHMARK(BM_BooksFetch)->Unit(benchmark::kMillisecond);

// The reads of fetch through the local client alone, without the records:
// whole documents (0), or only the columns fetch reads, by column (1).
void BM_BooksStoreQueries(benchmark::State &state) {
  books();
  const bool selected = state.range(0) == 1;
  const auto reads = [selected]() -> QCoro::Task<qsizetype> {
    const OfflineClient &c = OfflineClient::instance();
    LocalQuery entries = c.from("hotel_journal_entries");
    LocalQuery lines = c.from("hotel_journal_lines");
    if (selected) {
      entries.select("id,entry_no,entry_date,description,ref_type,status,reverses_entry_id");
      lines.select("entry_id,account_id,debit,credit,note");
      entries.byColumn();
      lines.byColumn();
    }
    entries.eq("provider_id", kHotel);
    lines.eq("provider_id", kHotel);
    const QueryResult e = co_await entries;
    const QueryResult l = co_await lines;
    co_return selected ? e.table().size() + l.table().size() : e.rows().size() + l.rows().size();
  };
  for (auto _ : state)
    state.counters["docs"] = double(BenchAwait::await(reads()));
}
BENCHMARK(BM_BooksStoreQueries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

const char *const kBooksSql = "SELECT json FROM docs WHERE tbl IN ('hotel_system_settings', "
                              "'hotel_accounts', 'hotel_journal_entries', 'hotel_journal_lines')";

// Steps through the statement (with its one text parameter, when given) on a
// read-only connection of its own, parsing each document when asked.
void rawRead(benchmark::State &state, const char *sql, const QByteArray &bound, bool parse) {
  sqlite3 *db = nullptr;
  sqlite3_open_v2(LocalDb::dbPath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  for (auto _ : state) {
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (!bound.isEmpty())
      sqlite3_bind_text(stmt, 1, bound.constData(), int(bound.size()), SQLITE_STATIC);
    qint64 n = 0, bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
      const int size = sqlite3_column_bytes(stmt, 0);
      if (parse)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(QByteArray::fromRawData(text, size)));
      ++n;
      bytes += size;
    }
    sqlite3_finalize(stmt);
    state.counters["docs"] = double(n);
    state.counters["MB"] = double(bytes) / 1e6;
  }
  sqlite3_close(db);
}

// The same documents' texts straight from SQLite, not parsed.
void BM_BooksRawSqliteScan(benchmark::State &state) {
  books();
  rawRead(state, kBooksSql, {}, false);
}
BENCHMARK(BM_BooksRawSqliteScan)->Unit(benchmark::kMillisecond);

// The same documents of the four tables read and parsed straight from SQLite.
void BM_BooksRawSqliteRead(benchmark::State &state) {
  books();
  rawRead(state, kBooksSql, {}, true);
}
BENCHMARK(BM_BooksRawSqliteRead)->Unit(benchmark::kMillisecond);

// The lines of the busiest account, read and parsed straight from SQLite.
void BM_BooksRawSqliteLedgerLines(benchmark::State &state) {
  const QByteArray like = "%\"account_id\":\"" + books().cashId.toUtf8() + "\"%";
  rawRead(state, "SELECT json FROM docs WHERE tbl = 'hotel_journal_lines' AND json LIKE ?", like,
          true);
}
BENCHMARK(BM_BooksRawSqliteLedgerLines)->Unit(benchmark::kMillisecond);

void BM_BooksTrialBalance(benchmark::State &state) {
  const AcctBundle &b = loaded();
  for (auto _ : state)
    benchmark::DoNotOptimize(HotelAccountingService::trialBalance(b).size());
  sizes(state);
}
BENCHMARK(BM_BooksTrialBalance)->Unit(benchmark::kMillisecond);

void BM_BooksIncomeStatement(benchmark::State &state) {
  const AcctBundle &b = loaded();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        HotelAccountingService::incomeStatement(b, QDate(2025, 1, 1), kLastDay).net);
  sizes(state);
}
BENCHMARK(BM_BooksIncomeStatement)->Unit(benchmark::kMillisecond);

void BM_BooksBalanceSheet(benchmark::State &state) {
  const AcctBundle &b = loaded();
  for (auto _ : state)
    benchmark::DoNotOptimize(HotelAccountingService::balanceSheet(b, kLastDay).aTotal);
  sizes(state);
}
BENCHMARK(BM_BooksBalanceSheet)->Unit(benchmark::kMillisecond);

void BM_BooksDetailedProfit(benchmark::State &state) {
  const AcctBundle &b = loaded();
  const QDate start(2025, 1, 1);
  const DateRange prev = HotelAccountingService::previousRange(start, kLastDay);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        HotelAccountingService::detailedProfit(b, start, kLastDay, prev.start, prev.end)
            .netProfit(false));
  sizes(state);
}
BENCHMARK(BM_BooksDetailedProfit)->Unit(benchmark::kMillisecond);

// The ledger of the account on every entry, from the start of the last year.
void BM_BooksLedgerBusyAccount(benchmark::State &state) {
  const AcctBundle &b = loaded();
  const HAccount cash = *b.byId(books().cashId);
  qsizetype rows = 0;
  for (auto _ : state) {
    rows = HotelAccountingService::ledger(b, cash, QDate(2025, 1, 1)).size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_BooksLedgerBusyAccount)->Unit(benchmark::kMillisecond);

// The books screen as the statement sections see it, holding the five years
// moved so that their last day is today: "this month", "last month" and "this
// year" then cover busy periods.
class BenchBooksHost : public BooksScreenHost {
public:
  BenchBooksHost() : books_(loaded()) {
    const qint64 shift = kLastDay.daysTo(QDate::currentDate());
    for (HEntry &e : books_.entries)
      e.date = e.date.addDays(shift);
    view_.ledgerAccountId = books().cashId;
  }
  QString pid() const override { return kHotel; }
  bool isOwner() const override { return true; }
  const AcctBundle &bundle() const override { return books_; }
  const std::optional<BooksHealth> &health() const override { return health_; }
  BooksView &view() override { return view_; }
  bool busy() const override { return false; }
  QCoro::Task<void> run(std::function<QCoro::Task<void>()>, QString) override { co_return; }
  void rebuild() override {}
  void toast(const QString &) override {}

private:
  AcctBundle books_;
  BooksView view_;
  std::optional<BooksHealth> health_;
};

// Switching to a statement section, or its period: the section is built
// from the loaded books, laid out and painted at a desktop size, then dropped.
void BM_BooksSectionRepaint(benchmark::State &state) {
  static BenchBooksHost host;
  QApplication::setLayoutDirection(Qt::RightToLeft);
  using Make = QWidget *(*)(BooksScreenHost &);
  const std::pair<const char *, Make> sections[] = {{"ledger", ledgerSection},
                                                    {"trial", trialBalanceSection},
                                                    {"income", incomeSection},
                                                    {"profit_loss", profitLossSection},
                                                    {"balance", balanceSheetSection}};
  const char *periods[] = {"month", "last", "year", "all"};
  const auto &[name, make] = sections[state.range(0)];
  const char *period = periods[state.range(1)];
  host.view().statementPeriod = period;
  host.view().ledgerPeriod = period;
  state.SetLabel(std::string(name) + " " + period);
  for (auto _ : state) {
    std::unique_ptr<QWidget> w(make(host));
    w->resize(1100, 900);
    benchmark::DoNotOptimize(w->grab(QRect(0, 0, 1100, 900)).width());
  }
}
BENCHMARK(BM_BooksSectionRepaint)
    ->Unit(benchmark::kMillisecond)
    ->Args({0, 3}) // ledger of the busiest account, all periods
    ->Args({0, 0}) // and of this month, with the opening row
    ->Args({1, 0}) // trial balance
    ->Args({2, 0}) // income statement
    ->Args({2, 2})
    ->Args({3, 0}) // detailed profit and loss
    ->Args({3, 1})
    ->Args({3, 2})
    ->Args({4, 0}); // balance sheet

// The four-year hotel with the five years of books, in a replica of its own
// made once per run; opened again when another benchmark opened another.
void fourYearBooks() {
  static QTemporaryDir *dir = [] {
    auto *d = new QTemporaryDir;
    LocalDb::initAt(d->path());
    BenchHotel::make(4);
    storeBooks();
    return d;
  }();
  if (LocalDb::dir() != QDir::cleanPath(dir->path())) LocalDb::initAt(dir->path());
}

// The longest wait of the window's event loop between two turns, measured by
// a 2 ms beat from its start to the call of end().
class Stalls {
public:
  Stalls() {
    clock_.start();
    QObject::connect(&beat_, &QTimer::timeout, [this] { turn(); });
    beat_.start(2);
  }
  qint64 end() {
    turn();
    beat_.stop();
    return longest_;
  }

private:
  void turn() {
    const qint64 now = clock_.elapsed();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
  }
  QElapsedTimer clock_;
  QTimer beat_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

// Turns the event loop until done says so (a minute at most).
void turnUntil(const std::function<bool()> &done) {
  QElapsedTimer limit;
  limit.start();
  while (!done() && limit.elapsed() < 60'000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // The shown section painted.
  QCoreApplication::processEvents();
}

const char *const kBooksSections[] = {"chart", "journal"};

// Opening the books on the four-year hotel with five years of books, on the
// chart (0) or the journal (1), at a desktop size, until the section is shown;
// stall_ms is the longest the window did not turn meanwhile.
void BM_BooksOpenStall(benchmark::State &state) {
  fourYearBooks();
  QApplication::setLayoutDirection(Qt::RightToLeft);
  const int section = int(state.range(0));
  state.SetLabel(kBooksSections[section]);
  qint64 worst = 0;
  for (auto _ : state) {
    Stalls stalls;
    auto screen = std::make_unique<HotelAccountingScreen>(kHotel, true, false, section);
    screen->resize(1200, 900);
    screen->show();
    turnUntil([&] { return screen->loaded() && !screen->loading(); });
    worst = std::max(worst, stalls.end());
    state.PauseTiming();
    screen.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["stall_ms"] = double(worst);
}
BENCHMARK(BM_BooksOpenStall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// A books action on the open screen (one that changes nothing, so that every
// run finds the same books) until the screen is idle again: the action's
// reload and redraw; stall_ms as above.
void BM_BooksActionStall(benchmark::State &state) {
  fourYearBooks();
  QApplication::setLayoutDirection(Qt::RightToLeft);
  const int section = int(state.range(0));
  state.SetLabel(kBooksSections[section]);
  HotelAccountingScreen screen(kHotel, true, false, section);
  screen.resize(1200, 900);
  screen.show();
  turnUntil([&] { return screen.loaded() && !screen.loading(); });
  qint64 worst = 0;
  for (auto _ : state) {
    Stalls stalls;
    bool ended = false;
    const auto act = [&]() -> QCoro::Task<void> {
      const std::function<QCoro::Task<void>()> nothing = []() -> QCoro::Task<void> { co_return; };
      const QString message;
      co_await screen.run(nothing, message);
      ended = true;
    };
    auto running = act();
    turnUntil([&] { return ended && !screen.loading(); });
    worst = std::max(worst, stalls.end());
  }
  state.counters["stall_ms"] = double(worst);
}
BENCHMARK(BM_BooksActionStall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Beside them, the same documents read and parsed straight from SQLite on the
// four-year hotel.
void BM_BooksFourYearRawSqliteRead(benchmark::State &state) {
  fourYearBooks();
  rawRead(state, kBooksSql, {}, true);
}
BENCHMARK(BM_BooksFourYearRawSqliteRead)->Unit(benchmark::kMillisecond);

} // namespace
