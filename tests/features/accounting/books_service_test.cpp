/*
 * Tests the accounting service against a fresh local database, with a scripted backend for the
 * cases that go online. Rows are put straight into the store, the service is called, and the
 * result is read back through fetch(), the store or the outbox of unsent writes. The fixture
 * starts offline with one user who holds the books right and three accounts; a test goes online by
 * installing its scripted replies. Offline writes must leave the store and the outbox in step, and
 * a refused or broken write must leave neither changed.
 */
#include "test_support.h"

#include "features/accounting/hotel_accounting_service.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hotel_tables.h"
#include "features/hotel_common/service_values.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/offline_sync.h"
#include "offline/sync_center_service.h"
#include "offline/table_catalogue.h"
#include "platform/backend/backend_error.h"
#include "support/scripted_rpc.h"
#include "support/time_zone.h"

#include <QJsonArray>
#include <QScopeGuard>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using S = HotelAccountingService;
const QString kHotel = "h1";

// Values in `more` replace the defaults under the same key, which is how a case can put null in
// place of the code.
Row accountRow(const QString &id, const QString &code, const QString &type,
               const QJsonObject &more = {}) {
  Row r{{"id", id}, {"provider_id", kHotel}, {"code", code}, {"name", "n" + code}, {"type", type}};
  for (auto it = more.begin(); it != more.end(); ++it)
    r.insert(it.key(), it.value());
  return r;
}

// The number is a JSON value so that it can be null, the state of an entry that has not been
// numbered.
Row entryRow(const QString &id, const QJsonValue &no, const QString &date,
             const QString &status = "posted") {
  return {{"id", id},           {"provider_id", kHotel}, {"entry_no", no},
          {"entry_date", date}, {"status", status},      {"ref_type", "manual"}};
}

// Amounts are JSON values because stored lines may hold a number, decimal text or null, and the
// reader is tested on each.
Row lineRow(const QString &id, const QString &entry, const QString &account,
            const QJsonValue &debit, const QJsonValue &credit) {
  return {{"id", id},       {"provider_id", kHotel}, {"entry_id", entry}, {"account_id", account},
          {"debit", debit}, {"credit", credit}};
}

class BooksService : public ::testing::Test {
protected:
  void SetUp() override {
    OfflineSync::instance(); // built before the client is reset, as on the desk's tests
    OfflineClient::resetForTests();
    S::resetForTests();
    // The user id has to match the prefix of the permission key set on the next line, or the books
    // right would not be found for this user.
    OfflineClient::setCurrentUserId([] { return QStringLiteral("u1"); });
    LocalDb::setMeta("u1:perm:acct", "1");
    put("hotel_accounts", accountRow("cash", "1010", "asset"));
    put("hotel_accounts", accountRow("sales", "4010", "rev"));
    put("hotel_accounts", accountRow("sys", "2020", "liab", {{"is_system", true}}));
  }
  // Registering the tables again matters after the test that swaps in its own journal line entry,
  // whose hook refers to a counter local to that test.
  void TearDown() override {
    OfflineClient::resetForTests();
    registerHotelTables();
  }
  // Files the row under its own id and queues nothing, so seeded rows never show up in the outbox
  // checks. Settings rows are keyed by the hotel and are put directly instead.
  static void put(const QString &table, const Row &row) {
    LocalDb::put(table, row.value("id").toString(), row);
  }
  // Reduces the outbox to one short text per write, in sending order, such as
  // "hotel_journal_entries insert draft". Entry inserts and all updates carry the status, because
  // the draft-then-posted sequence is what the tests compare.
  static QStringList outboxShape() {
    QStringList out;
    for (const OutboxEntry &e : LocalDb::outbox()) {
      QString s = e.table + " " + e.op;
      if (e.op == "insert" && e.table == "hotel_journal_entries")
        s += " " + e.payload.toObject().value("status").toString();
      if (e.op == "update") s += " " + e.payload.toObject().value("status").toString();
      out << s;
    }
    return out;
  }

  // Declared before the scripted backend, so it is built first and destroyed last, and it is there
  // for both SetUp and TearDown.
  test::FreshDb db;
  // Installed by a test that goes online (SetUp clears it).
  test::ScriptedRpc rpc;
};

TEST_F(BooksService, FetchOrdersEntriesAndReadsAmounts) {
  LocalDb::put("hotel_system_settings", kHotel,
               {{"provider_id", kHotel}, {"accounting_start", "2025-03-01T00:00:00"}});
  // A null flag must read as active. The code "10" also shows that accounts sort as text: "10",
  // "1010", "11".
  put("hotel_accounts", accountRow("x", "10", "asset", {{"is_active", QJsonValue()}}));
  put("hotel_accounts", accountRow("y", "11", "asset"));
  // Stored out of order on purpose. Entries sort by date, then number, with unnumbered ones last:
  // the time on "seven" is dropped, so it ties with "late" on 2 May and comes first because it has
  // a number.
  put("hotel_journal_entries", entryRow("late", QJsonValue(), "2025-05-02"));
  put("hotel_journal_entries", entryRow("seven", 7.0, "2025-05-02T10:00:00"));
  put("hotel_journal_entries", entryRow("three", 3.0, "2025-05-01"));
  put("hotel_journal_entries", entryRow("empty", 1.0, "2025-04-01"));
  // Belongs to another hotel and must not appear, although its date would put it first.
  put("hotel_journal_entries",
      {{"id", "other"}, {"provider_id", "h2"}, {"entry_date", "2025-01-01"}});
  put("hotel_journal_lines", lineRow("l1", "seven", "cash", 12.5, QJsonValue()));
  put("hotel_journal_lines", lineRow("l2", "seven", "sales", "0.000", "12.500"));
  // Its entry does not exist. The line is well formed, so the fetch leaves it out and does not
  // fail.
  put("hotel_journal_lines", lineRow("l3", "gone", "cash", 1.0, 0.0));
  // Half of a thousandth, as a number and as text. Both round away from zero, giving 1 and -1.
  put("hotel_journal_lines", lineRow("l4", "three", "cash", 0.0005, "-0.0005"));

  const AcctBundle b = test::await(S::fetch(kHotel));
  EXPECT_EQ(b.start, QDate(2025, 3, 1));
  QStringList codes;
  for (const HAccount &a : b.accounts)
    codes << a.code;
  EXPECT_EQ(codes, QStringList({"10", "1010", "11", "2020", "4010"}));
  EXPECT_TRUE(b.byCode("10")->isActive);
  EXPECT_FALSE(b.byCode("10")->isGroup);
  EXPECT_TRUE(b.byId("sys")->isSystem);
  EXPECT_EQ(b.byId("nobody"), nullptr);

  QStringList ids;
  for (const HEntry &e : b.entries)
    ids << e.id;
  EXPECT_EQ(ids, QStringList({"empty", "three", "seven", "late"}));
  EXPECT_TRUE(b.entries[0].lines.isEmpty());
  EXPECT_EQ(b.entries[0].total(), 0);
  const HEntry &seven = b.entries[2];
  ASSERT_EQ(seven.lines.size(), 2);
  // Amounts are held as whole thousandths, so 12.5 becomes 12500 whether it came as a number or as
  // text, and null becomes 0.
  EXPECT_EQ(seven.lines[0].debit, 12500);
  EXPECT_EQ(seven.lines[0].credit, 0);
  EXPECT_EQ(seven.lines[1].credit, 12500);
  EXPECT_EQ(seven.date, QDate(2025, 5, 2));
  EXPECT_EQ(b.entries[1].lines[0].debit, 1);
  EXPECT_EQ(b.entries[1].lines[0].credit, -1);
  EXPECT_FALSE(b.entries[3].entryNo);
}

// Years of books would hold the window: the window's own connection runs no
// step of the read.
TEST_F(BooksService, FetchReadsApartFromTheWindow) {
  LocalDb::put("hotel_system_settings", kHotel,
               {{"provider_id", kHotel}, {"accounting_start", "2025-03-01"}});
  for (int i = 0; i < 200; ++i) {
    const QString id = QString::number(i);
    put("hotel_journal_entries", entryRow("e" + id, double(i + 1), "2025-04-01"));
    put("hotel_journal_lines", lineRow("d" + id, "e" + id, "cash", 2.0, 0.0));
    put("hotel_journal_lines", lineRow("c" + id, "e" + id, "sales", 0.0, 2.0));
  }
  // The window only looks up which entries the backend refused, a read of the conflicts that
  // does not grow with the books.
  int conflictSteps = 0;
  // SQLite calls the handler after every virtual machine instruction. The comma expression counts
  // the call and returns 0, since any other value would interrupt the query.
  sqlite3_progress_handler(
      LocalDb::db().handle(), 1, [](void *n) { return ++*static_cast<int *>(n), 0; },
      &conflictSteps);
  SyncCenterService::unsentInserts("hotel_journal_entries");
  int windowSteps = 0;
  // A connection holds one progress handler, so this replaces the first and counts the fetch
  // separately from the lookup.
  sqlite3_progress_handler(
      LocalDb::db().handle(), 1, [](void *n) { return ++*static_cast<int *>(n), 0; },
      &windowSteps);
  const AcctBundle b = test::await(S::fetch(kHotel));
  // Removed before the local counters it points to go out of scope.
  sqlite3_progress_handler(LocalDb::db().handle(), 0, nullptr, nullptr);
  // Equal counts mean that the conflict lookup is all the fetch ran on this connection; reading
  // the 200 entries here would add many more steps.
  EXPECT_EQ(windowSteps, conflictSteps);
  EXPECT_EQ(b.start, QDate(2025, 3, 1));
  EXPECT_EQ(b.accounts.size(), 3);
  ASSERT_EQ(b.entries.size(), 200);
  // All entries share a date, so the number decides the order and the last one is number 200. Its
  // debit of 2.0 gives the total of 2000.
  EXPECT_EQ(b.entries[199].lines.size(), 2);
  EXPECT_EQ(b.entries[199].total(), 2000);
}

TEST_F(BooksService, FetchWithoutStartAndFailingOnAMalformedRow) {
  EXPECT_FALSE(test::await(S::fetch(kHotel)).start);

  struct Case {
    const char *name;
    QString table;
    Row row;
  };
  // Each row breaks one required value. The malformed lines name an entry that does not exist, so
  // lines are checked even when no entry would take them.
  const QList<Case> cases = {
      {"account without a code", "hotel_accounts",
       accountRow("bad", "1", "asset", {{"code", QJsonValue()}})},
      {"entry without a date", "hotel_journal_entries", entryRow("bad", 1.0, "")},
      {"entry with a short date", "hotel_journal_entries", entryRow("bad", 1.0, "2025-5-1")},
      {"line without an account", "hotel_journal_lines", lineRow("bad", "e", QString(), 1.0, 0.0)},
      {"line with a word for an amount", "hotel_journal_lines",
       lineRow("bad", "e", "cash", "ten", 0.0)},
      {"start that is no date",
       "hotel_system_settings",
       {{"id", kHotel}, {"provider_id", kHotel}, {"accounting_start", "soon"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Row row = c.row;
    // lineRow() takes the account as text and cannot pass null, so the null is put in here. The
    // name is compared as a std::string to match its characters and not its address.
    if (c.name == std::string("line without an account")) row.insert("account_id", QJsonValue());
    const QString key = c.table == "hotel_system_settings" ? kHotel : "bad";
    LocalDb::put(c.table, key, row);
    EXPECT_THROW(test::await(S::fetch(kHotel)), sv::FormatError);
    // Each case must fail on its own row alone. The fetch after the loop then shows that nothing
    // else in the store was at fault.
    LocalDb::remove(c.table, key);
  }
  EXPECT_NO_THROW(test::await(S::fetch(kHotel)));
}

TEST_F(BooksService, OfflineEntryGoesToTheOutboxInOrder) {
  for (const bool post : {true, false}) {
    SCOPED_TRACE(post ? "posted" : "draft");
    // Empties the outbox left by the previous round but keeps the stored entries, so the fetch
    // after the loop finds both the posted one and the draft.
    LocalDb::removeOutbox([] {
      QList<qint64> seqs;
      for (const OutboxEntry &e : LocalDb::outbox())
        seqs << e.seq;
      return seqs;
    }());
    // The third line has neither debit nor credit and is dropped, which is why two line inserts
    // are expected and not three.
    const QList<HLine> lines = {{"cash", 100000, 0, QString("n")},
                                {"sales", 0, 100000, std::nullopt},
                                {"sys", 0, 0, std::nullopt}};
    test::await(S::createEntry(kHotel, QDate(2025, 5, 2), "desc", lines, post));
    QStringList expected = {"hotel_journal_entries insert draft", "hotel_journal_lines insert",
                            "hotel_journal_lines insert"};
    // Even a posted entry is queued as a draft first and posted only after its lines, so the
    // posting is never sent ahead of the lines it covers.
    if (post) expected << "hotel_journal_entries update posted";
    EXPECT_EQ(outboxShape(), expected);
    const QJsonObject line = LocalDb::outbox()[1].payload.toObject();
    EXPECT_EQ(line.value("debit"), "100.000");
    EXPECT_EQ(line.value("credit"), "0.000");
    EXPECT_EQ(line.value("note"), "n");
  }
  const AcctBundle b = test::await(S::fetch(kHotel));
  ASSERT_EQ(b.entries.size(), 2);
  QStringList statuses;
  for (const HEntry &e : b.entries) {
    statuses << e.status;
    EXPECT_EQ(e.date, QDate(2025, 5, 2));
    EXPECT_EQ(e.total(), 100000);
    // Neither entry has a number, not even the posted one, so code that shows offline entries must
    // cope with its absence.
    EXPECT_FALSE(e.entryNo);
  }
  statuses.sort();
  EXPECT_EQ(statuses, QStringList({"draft", "posted"}));
}

TEST_F(BooksService, OnlineEntryIsSentAndWritesNothingLocally) {
  rpc.reply("hotel_create_entry", QJsonValue());
  rpc.install();
  const QList<HLine> lines = {{"cash", 12500, 0, std::nullopt},
                              {"sales", 0, 12500, std::nullopt},
                              {"sales", 0, 0, std::nullopt}};
  test::await(S::createEntry(kHotel, QDate(2025, 5, 2), "d", lines, true));
  // Online the whole entry travels in one call, unlike the separate writes queued offline. The
  // empty third line is dropped here as well.
  ASSERT_EQ(rpc.calls.size(), 1);
  EXPECT_EQ(rpc.calls[0].first, "hotel_create_entry");
  const QJsonObject p = rpc.calls[0].second;
  EXPECT_EQ(p.value("p_date"), "2025-05-02");
  EXPECT_EQ(p.value("p_ref_type"), "manual");
  ASSERT_EQ(p.value("p_lines").toArray().size(), 2);
  EXPECT_EQ(p.value("p_lines").toArray()[0].toObject().value("debit"), "12.500");
  EXPECT_TRUE(LocalDb::outbox().isEmpty());
}

TEST_F(BooksService, RefusalsWriteNothing) {
  const QList<HLine> good = {{"cash", 100, 0, std::nullopt}, {"sales", 0, 100, std::nullopt}};
  struct Case {
    const char *name;
    std::function<void()> arrange;
    std::function<QCoro::Task<void>()> act;
    QString code;
  };
  // The codes are PostgreSQL's: P0001 for an error raised by the backend, 23514 for a broken rule
  // and 42501 for a missing right. Refusals made locally use the same codes, so callers handle
  // both alike.
  const QList<Case> cases = {
      {"backend refusal",
       [this] {
         rpc.refuse("hotel_create_entry", "period locked");
         rpc.install();
       },
       [good] { return S::createEntry(kHotel, QDate(2025, 5, 2), "d", good, true); }, "P0001"},
      {"unbalanced", [] {},
       [] {
         return S::createEntry(kHotel, QDate(2025, 5, 2), "d",
                               {{"cash", 100, 0, std::nullopt}, {"sales", 0, 99, std::nullopt}},
                               true);
       },
       "23514"},
      {"no books right", [] { LocalDb::setMeta("u1:perm:acct", "0"); },
       [good] { return S::createEntry(kHotel, QDate(2025, 5, 2), "d", good, true); }, "42501"},
      {"locked date",
       [this] {
         // Locking needs the backend, so the case goes online for it and then offline again. The
         // entry is then refused by the lock the service remembers.
         rpc.reply("hotel_books_lock", QJsonValue());
         rpc.install();
         test::await(S::lockBooks(kHotel, QDate(2025, 5, 2)));
         OfflineClient::setOnline([] { return false; });
       },
       [good] { return S::createEntry(kHotel, QDate(2025, 5, 2), "d", good, true); }, "23514"},
      {"system account renamed", [] {},
       [] { return S::saveAccount(kHotel, {.code = "2020", .id = QString("sys"), .name = "x"}); },
       "23514"},
      {"system account switched off", [] {}, [] { return S::setActive("sys", false); }, "23514"},
      {"reversal refused by the backend",
       [this] {
         rpc.refuse("hotel_reverse_entry", "no", "42501");
         rpc.install();
       },
       [] {
         HEntry e;
         e.id = "e1";
         return S::reverse(kHotel, e, "r");
       },
       "42501"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes what an earlier case arranged: the connection state, the withdrawn right and the
    // remembered lock. Without this a case could be refused for the wrong reason.
    OfflineClient::setOnline({});
    LocalDb::setMeta("u1:perm:acct", "1");
    S::resetForTests();
    c.arrange();
    try {
      test::await(c.act());
      ADD_FAILURE() << "no refusal";
    } catch (const BackendError &e) {
      EXPECT_EQ(e.code, c.code);
    }
    EXPECT_TRUE(LocalDb::outbox().isEmpty());
    EXPECT_TRUE(LocalDb::all("hotel_journal_entries").isEmpty());
  }
  // The day after the lock is open.
  rpc.reply("hotel_books_lock", QJsonValue());
  rpc.install();
  test::await(S::lockBooks(kHotel, QDate(2025, 5, 2)));
  // With the override cleared the client counts as offline, so the entry lands in the store, where
  // the next check finds it. The lock includes its own day: 2 May was refused above, 3 May passes.
  OfflineClient::setOnline({});
  test::await(S::createEntry(kHotel, QDate(2025, 5, 3), "d", good, true));
  EXPECT_EQ(LocalDb::all("hotel_journal_entries").size(), 1);
}

// The mirror is dated on the hotel's business day, as the backend dates one: at 04:00 on the
// hotel's clock that is still the day before, whatever the device's zone.
TEST_F(BooksService, OfflineReversalMirrorsLinesAndMarksTheOriginal) {
  const test::TimeZone device("XST-9");
  // The day starts at 6, so 04:00 on 10 June still belongs to 9 June, the date expected of the
  // mirror.
  BusinessClock::setDayStartHour(6);
  BusinessClock::setNowForTests([] { return QDateTime(QDate(2025, 6, 10), QTime(2, 0), Qt::UTC); });
  // A guard and not a last statement, because a failed ASSERT returns early and would leave the
  // fixed clock to later tests.
  const auto systemClock = qScopeGuard([] { BusinessClock::setNowForTests(nullptr); });
  struct Case {
    std::optional<qint64> no;
    QString reason;
    QString description;
  };
  // The reason follows a dash only when there is one, and an entry without a number leaves a bare
  // "#".
  const QList<Case> cases = {{12, "خطأ", "عكس القيد #12 — خطأ"},
                             {12, "", "عكس القيد #12"},
                             {std::nullopt, "", "عكس القيد #"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.description.toStdString());
    put("hotel_journal_entries",
        entryRow("orig", c.no ? QJsonValue(double(*c.no)) : QJsonValue(), "2025-05-01"));
    // The lines to mirror come from this object; the store holds the entry alone, without any
    // lines.
    HEntry e;
    e.id = "orig";
    e.entryNo = c.no;
    e.lines = {{"cash", 500, 0, QString("a")},
               {"sales", 0, 500, std::nullopt},
               {"sales", 0, 0, std::nullopt}};
    test::await(S::reverse(kHotel, e, c.reason));
    const AcctBundle b = test::await(S::fetch(kHotel));
    const auto mirror = std::find_if(b.entries.begin(), b.entries.end(),
                                     [](const HEntry &x) { return x.refType == "reversal"; });
    ASSERT_NE(mirror, b.entries.end());
    EXPECT_EQ(mirror->description, c.description);
    EXPECT_EQ(mirror->status, "posted");
    EXPECT_EQ(mirror->date, QDate(2025, 6, 9));
    EXPECT_EQ(mirror->reversesEntryId, "orig");
    // Lines come back in the store's order; each is the original's mirror.
    QStringList got;
    for (const HLine &l : mirror->lines)
      got << QString("%1 %2 %3 %4")
                 .arg(l.accountId)
                 .arg(l.debit)
                 .arg(l.credit)
                 .arg(l.note.value_or("-"));
    got.sort();
    // Debit and credit trade places while account and note stay: cash 500/0 becomes 0/500. The
    // empty line is mirrored too, although createEntry() would drop it.
    EXPECT_EQ(got, QStringList({"cash 0 500 a", "sales 0 0 -", "sales 500 0 -"}));
    const auto orig = std::find_if(b.entries.begin(), b.entries.end(),
                                   [](const HEntry &x) { return x.id == "orig"; });
    EXPECT_EQ(orig->status, "reversed");
    // The original entry is marked first, then the mirror goes in as a draft, gets its lines and
    // is posted.
    EXPECT_EQ(outboxShape(),
              QStringList({"hotel_journal_entries update reversed",
                           "hotel_journal_entries insert draft", "hotel_journal_lines insert",
                           "hotel_journal_lines insert", "hotel_journal_lines insert",
                           "hotel_journal_entries update posted"}));
    // Start the next case from empty books.
    for (const Row &r : LocalDb::all("hotel_journal_entries"))
      LocalDb::remove("hotel_journal_entries", r.value("id").toString());
    // The next case reuses the id "orig" and looks for the first reversal it finds, so leftovers
    // would be mistaken for its own.
    for (const Row &r : LocalDb::all("hotel_journal_lines"))
      LocalDb::remove("hotel_journal_lines", r.value("id").toString());
    QList<qint64> seqs;
    for (const OutboxEntry &o : LocalDb::outbox())
      seqs << o.seq;
    LocalDb::removeOutbox(seqs);
  }
}

TEST_F(BooksService, FailureMidWriteLeavesNothingBehind) {
  // The second line's write fails inside the transaction.
  TableEntry lines = *TableCatalogue::find("hotel_journal_lines");
  int written = 0;
  // Runs after each line write and throws on the second, when the entry and one line have already
  // been written and have to be rolled back.
  lines.afterWrite = {[&written](const std::optional<Row> &, const Row &) {
    if (++written == 2) throw std::runtime_error("disk full");
  }};
  TableCatalogue::add(lines);
  const QList<HLine> three = {{"cash", 100, 0, std::nullopt},
                              {"sales", 0, 60, std::nullopt},
                              {"sales", 0, 40, std::nullopt}};
  EXPECT_THROW(test::await(S::createEntry(kHotel, QDate(2025, 5, 2), "d", three, true)),
               std::runtime_error);
  // Counting starts again so that the reversal also breaks at its second line and not at a later
  // point.
  written = 0;
  put("hotel_journal_entries", entryRow("orig", 4.0, "2025-05-01"));
  HEntry e;
  e.id = "orig";
  e.lines = three;
  EXPECT_THROW(test::await(S::reverse(kHotel, e, "")), std::runtime_error);
  EXPECT_TRUE(LocalDb::outbox().isEmpty());
  EXPECT_TRUE(LocalDb::all("hotel_journal_lines").isEmpty());
  const Rows entries = LocalDb::all("hotel_journal_entries");
  ASSERT_EQ(entries.size(), 1);
  // The reversal marks this entry before it writes lines, so finding it still posted shows that
  // the mark was rolled back with the rest.
  EXPECT_EQ(entries[0].value("status"), "posted");
}

TEST_F(BooksService, LocalWritesOfDraftsAndAccounts) {
  put("hotel_journal_entries", entryRow("posted", 1.0, "2025-05-01"));
  put("hotel_journal_entries", entryRow("draft", QJsonValue(), "2025-05-01", "draft"));
  // Both calls take a place in the outbox, as the indexes below show, but only one row leaves the
  // store: a posted entry is not deleted locally.
  test::await(S::deleteDraft("posted"));
  test::await(S::deleteDraft("draft"));
  EXPECT_EQ(LocalDb::all("hotel_journal_entries").size(), 1);

  // Without an id the account is inserted; with one, as in the next call, it is updated.
  test::await(S::saveAccount(kHotel, {.code = "5010", .name = "صيانة", .type = "exp"}));
  test::await(S::saveAccount(kHotel, {.code = "1010", .id = QString("cash"), .name = "الصندوق"}));
  test::await(S::setActive("cash", false));
  const QList<OutboxEntry> out = LocalDb::outbox();
  ASSERT_EQ(out.size(), 5);
  const QJsonObject added = out[2].payload.toObject();
  EXPECT_TRUE(added.value("parent_id").isNull());
  EXPECT_FALSE(added.contains("is_active"));
  EXPECT_EQ(added.value("provider_id"), kHotel);
  // A rename sends the name alone, so the code given with it does not reach the update.
  EXPECT_EQ(out[3].payload.toObject(), QJsonObject({{"name", "الصندوق"}}));
  EXPECT_EQ(out[4].payload.toObject(), QJsonObject({{"is_active", false}}));
  const AcctBundle b = test::await(S::fetch(kHotel));
  EXPECT_EQ(b.byCode("5010")->name, "صيانة");
  EXPECT_FALSE(b.byId("cash")->isActive);
}

TEST_F(BooksService, HealthReadsTheReplyOrGivesNone) {
  // No backend is installed yet, so there is no health to report, and that is an empty result and
  // not an error.
  EXPECT_FALSE(test::await(S::health(kHotel)));
  // Null and "soon" are skipped among the unclosed days. The overstay lacks a guest and a
  // check-out time, which read as a dash and the current time, and its numeric room becomes text.
  rpc.reply("hotel_books_health",
            QJsonObject{{"unclosed", QJsonArray{"2025-05-01", QJsonValue(), "soon"}},
                        {"overstays", QJsonArray{QJsonObject{{"room", 12}}}},
                        {"locked_until", QJsonValue()}});
  rpc.install();
  const auto h = test::await(S::health(kHotel));
  ASSERT_TRUE(h);
  EXPECT_EQ(h->unclosed, QList<QDate>({QDate(2025, 5, 1)}));
  ASSERT_EQ(h->overstays.size(), 1);
  EXPECT_EQ(h->overstays[0].guest, "—");
  EXPECT_EQ(h->overstays[0].room, "12");
  // The missing check-out was filled from the clock a moment earlier, so a few seconds of
  // difference are allowed.
  EXPECT_LE(qAbs(h->overstays[0].checkOut.secsTo(QDateTime::currentDateTime())), 5);
  EXPECT_FALSE(h->lockedUntil);
  EXPECT_FALSE(h->ok());
  // A lock date alone is not a problem; the reply above fails ok() with an unclosed day and an
  // overstay.
  BooksHealth locked;
  locked.lockedUntil = QDate(2025, 1, 1);
  EXPECT_TRUE(locked.ok());
}

} // namespace
