/*
 * Tests the local queue of unsent writes: how entries enter the outbox table, leave it when sent,
 * move to the conflicts table when refused, and come back or are dropped from there. Each test
 * queues writes through the fixture, pushes them along with LocalDb calls and reads the result
 * back, partly through LocalDb and partly with plain SQL. The order of the calls matters, because
 * entries are often picked by position, such as the first of the outbox. No backend takes part: a
 * refusal is played by calling moveToConflict with a made-up code and message.
 */
#include "test_support.h"

#include "offline/auto_backup.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/outbox.h"
#include "support/json_text.h"

#include <QJsonArray>

#include <functional>

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so queued entries and a changed uid don't carry
// over. The class hides the program's own Outbox inside the tests, which therefore write ::Outbox
// to reach it.
class Outbox : public ::testing::Test {
protected:
  void SetUp() override {
    OfflineClient::resetForTests();
    // The lambda reads the member at the time of the call, so a test can assign uid between two
    // writes to queue them for different users.
    OfflineClient::setCurrentUserId([this] { return uid; });
  }
  void TearDown() override { OfflineClient::resetForTests(); }

  // Queues one insert in a transaction of its own and gives the sequence number it got, by which
  // the tests find, page after or remove the entry.
  qint64 queue(const QString &table = QStringLiteral("hotel_rooms"),
               const QJsonValue &payload = QJsonObject{{"id", "r1"}}) {
    qint64 seq = 0;
    LocalDb::tx([&] { seq = LocalDb::enqueue(table, "insert", payload, {}); });
    return seq;
  }

  // The kept counts against the tables themselves.
  static void expectCountsExact(int outbox, int conflicts) {
    // Gives -1 when the query yields no row, which can't match an expected count.
    auto count = [](const char *table) {
      auto st = LocalDb::db().prepare(QStringLiteral("SELECT COUNT(*) FROM ") + table);
      return st.step() ? int(st.int64(0)) : -1;
    };
    EXPECT_EQ(count("outbox"), outbox);
    EXPECT_EQ(count("conflicts"), conflicts);
    // The same numbers are expected from LocalDb as from the tables, so a kept count that drifts
    // from the rows fails here even if the rows are right.
    EXPECT_EQ(LocalDb::outboxCount(), outbox);
    EXPECT_EQ(LocalDb::conflictCount(), conflicts);
  }

  test::FreshDb db;
  QString uid = QStringLiteral("A");
};

TEST_F(Outbox, EntriesComeBackOldestFirstWithTheirOwner) {
  const qint64 a = queue();
  const qint64 b = queue("hotel_stays", QJsonObject{{"guest_name", "سالم"}});
  EXPECT_LT(a, b);
  const auto all = LocalDb::outbox();
  ASSERT_EQ(all.size(), 2);
  EXPECT_EQ(all[1].table, "hotel_stays");
  EXPECT_EQ(all[1].payload, QJsonObject({{"guest_name", "سالم"}}));
  // The queueing call passed no extra, so this uid comes from the user function installed in
  // SetUp.
  EXPECT_EQ(all[1].extra, QJsonObject({{"uid", "A"}}));
  EXPECT_EQ(all[1].tries, 0);
  // Payloads of sealed tables are sealed at rest.
  auto st = LocalDb::db().prepare("SELECT payload FROM outbox WHERE seq = ?");
  st.bind(1, b);
  ASSERT_TRUE(st.step());
  EXPECT_TRUE(st.bytes(0).startsWith("e1:"));
}

TEST_F(Outbox, PagesFollowTheQueueOrder) {
  // The names are only labels: the test relies on the three numbers rising, not on their values.
  // The declarators are initialised from left to right, so the queue order is certain.
  const qint64 s3 = queue(), s5 = queue(), s9 = queue();
  const auto seqs = [](const QList<OutboxEntry> &page) {
    QList<qint64> out;
    for (const OutboxEntry &e : page)
      out << e.seq;
    return out;
  };
  // The first argument is exclusive and the second is a limit: after 0 at most two entries come
  // back, and after s5 only s9 is left, not s5 again.
  EXPECT_EQ(seqs(LocalDb::outboxAfter(0, 2)), (QList<qint64>{s3, s5}));
  EXPECT_EQ(seqs(LocalDb::outboxAfter(s5, 10)), QList<qint64>{s9});
  LocalDb::removeOutbox(s9);
  EXPECT_TRUE(LocalDb::outboxAfter(s5, 10).isEmpty());
  EXPECT_EQ(LocalDb::outboxCount(), 2);
}

TEST_F(Outbox, FailedTryKeepsTheFirst400CharactersOfTheError) {
  const qint64 s = queue();
  // The letter takes two bytes in UTF-8, so this tells characters from bytes: a cut at 400 bytes
  // would leave 200 letters instead of 400.
  LocalDb::bumpTry(s, QString(1000, QChar(u'خ')));
  auto st = LocalDb::db().prepare("SELECT tries, last_error FROM outbox WHERE seq = ?");
  st.bind(1, s);
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.int64(0), 1);
  EXPECT_EQ(st.text(1), QString(400, QChar(u'خ')));
}

TEST_F(Outbox, ConflictRoundTripKeepsTimeAndPayload) {
  const qint64 first = queue();
  const qint64 s = queue("hotel_stays", QJsonObject{{"id", "s1"}});
  // Paging after the first entry skips it, so this is the hotel_stays write, with its creation
  // time to compare against later.
  const OutboxEntry e = LocalDb::outboxAfter(first, 1).first();
  // Raises the stored count of tries, so that the zero expected after the requeue shows a fresh
  // start.
  LocalDb::bumpTry(s, "net");
  LocalDb::moveToConflict(e, "23505", "duplicate");
  EXPECT_EQ(LocalDb::outboxCount(), 1);
  ASSERT_EQ(LocalDb::conflictCount(), 1);
  const Row c = LocalDb::conflicts().first();
  EXPECT_EQ(c.value("table").toString(), "hotel_stays");
  EXPECT_EQ(c.value("payload"), QJsonObject({{"id", "s1"}}));
  EXPECT_EQ(c.value("code").toString(), "23505");
  EXPECT_EQ(c.value("created_at").toString(), e.createdAt);
  EXPECT_FALSE(c.value("failed_at").toString().isEmpty());

  queue(); // a later write
  LocalDb::requeueConflict(c.value("id").toInteger());
  EXPECT_EQ(LocalDb::conflictCount(), 0);
  const auto all = LocalDb::outbox();
  const OutboxEntry &again = all.last();
  // The requeued write takes a new number behind the later one rather than its old place, yet
  // keeps its payload and creation time.
  EXPECT_GT(again.seq, all[all.size() - 2].seq);
  EXPECT_EQ(again.payload, QJsonObject({{"id", "s1"}}));
  EXPECT_EQ(again.createdAt, e.createdAt);
  EXPECT_EQ(again.tries, 0);
}

// A conflict goes back by itself when its autoTries is below three and its uid equals the given
// user, or either of the two is empty or absent. With autoTries 2 it still goes back and then
// carries 3; with 3 it stays.
TEST_F(Outbox, AutomaticRequeueStopsAfterThreeTries) {
  const struct {
    QJsonObject extra;
    QString user;
    bool requeued;
  } cases[] = {
      {{{"uid", "A"}}, "A", true},
      {{{"uid", "A"}, {"autoTries", 2}}, "A", true},
      {{{"uid", "A"}, {"autoTries", 3}}, "A", false},
      {{{"uid", "B"}}, "A", false},
      {{{"uid", "B"}}, "", true},
      {{{"uid", ""}}, "A", true},
      {{}, "A", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(test::jsonText(c.extra));
    // Empties both tables, since the checks below expect exactly 0 or 1 conflict and take the
    // first outbox entry as this case's own.
    LocalDb::db().exec("DELETE FROM outbox; DELETE FROM conflicts;");
    OutboxEntry e;
    e.table = "hotel_rooms";
    e.op = "update";
    e.payload = QJsonObject{{"floor", 2}};
    e.extra = c.extra;
    e.createdAt = "2025-01-01T00:00:00.000Z";
    // The entry was built by hand and never queued, so there is no outbox row to remove; the
    // conflict must be recorded all the same.
    LocalDb::moveToConflict(e, "42501", "denied");
    EXPECT_EQ(LocalDb::requeueAutoConflicts(c.user), c.requeued ? 1 : 0)
        << c.extra["uid"].toString().toStdString();
    EXPECT_EQ(LocalDb::conflictCount(), c.requeued ? 0 : 1);
    if (c.requeued) {
      const OutboxEntry back = LocalDb::outbox().first();
      // A missing autoTries reads as 0, so the first automatic requeue is expected to store 1.
      EXPECT_EQ(back.extra.value("autoTries").toInteger(),
                c.extra.value("autoTries").toInteger() + 1);
      EXPECT_EQ(back.createdAt, e.createdAt);
    }
  }
}

// The writes of an action after its refused one wait beside it: those queued then at once,
// a later one when the push meets it. They go back with it, and only with it, while it is
// retried by itself, and the purge of the dropped tables keeps them.
TEST_F(Outbox, HeldWritesFollowTheRefusedWriteOfTheirAction) {
  const QJsonObject act{{::Outbox::kActionKey, "act-1"}};
  const auto queueOfAction = [&](const QString &table) {
    qint64 seq = 0;
    LocalDb::tx([&] {
      seq = LocalDb::enqueue(table, "insert", QJsonObject{{"id", "x"}}, {}, act);
    });
    // Looks the entry up again because enqueue gives only its number, while holdBack and
    // moveToConflict need the stored entry.
    for (const OutboxEntry &e : LocalDb::outbox())
      if (e.seq == seq) return e;
    return OutboxEntry();
  };
  const auto tables = [](const QList<OutboxEntry> &entries) {
    QStringList out;
    for (const OutboxEntry &e : entries)
      out << e.table;
    return out;
  };
  queueOfAction("hotel_stays");
  queueOfAction("hotel_shift_types");
  queue(); // of no action
  // Refuses the hotel_stays write. The hotel_shift_types write shares its action and leaves the
  // outbox with it, so only the write of no action remains.
  LocalDb::moveToConflict(LocalDb::outbox().first(), "23P01", "overlap");
  EXPECT_EQ(tables(LocalDb::outbox()), QStringList{"hotel_rooms"});
  EXPECT_EQ(LocalDb::holdBack(LocalDb::outbox().first()), ::Outbox::Hold::Send);
  const OutboxEntry later = queueOfAction("hotel_stay_changes");
  // The first call moves the late write in among the conflicts. The second gets the same entry,
  // finds it no longer queued and answers Gone, so a caller holding an old copy doesn't send it.
  EXPECT_EQ(LocalDb::holdBack(later), ::Outbox::Hold::Held);
  EXPECT_EQ(LocalDb::holdBack(later), ::Outbox::Hold::Gone);
  // A hotel_shift_types conflict standing alone would be purged, as a later test shows; here it is
  // part of a held action and must stay.
  EXPECT_EQ(LocalDb::purgeUselessConflicts(), 0);
  expectCountsExact(1, 3);

  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE(round);
    // One call brings back the refused write and the two held beside it, so it counts 3. Three
    // rounds use up the automatic tries, and the fourth gives 0.
    EXPECT_EQ(LocalDb::requeueAutoConflicts("A"), round <= 3 ? 3 : 0);
    if (round > 3) break;
    const QList<OutboxEntry> all = LocalDb::outbox();
    EXPECT_EQ(tables(all), (QStringList{"hotel_rooms", "hotel_stays", "hotel_shift_types",
                                        "hotel_stay_changes"}));
    // Index 0 is hotel_rooms, which never left the queue, so index 1 is the action's first write.
    // Refusing it again takes the other two along and restores 1 and 3 for the next round.
    LocalDb::moveToConflict(all[1], "23P01", "overlap");
    expectCountsExact(1, 3);
  }
}

// Ignoring a conflict drops, in the same transaction, the document each of its inserts added
// here when the backend never recorded that row, as far as this desk can tell; a row that may
// be there (refused as a duplicate, an upsert's) or that another write here still changes stays.
TEST_F(Outbox, IgnoringDropsOnlyTheRowsTheBackendNeverRecorded) {
  // Another write of the same row.
  enum class Other { None, Queued, LeftAmongConflicts };
  struct Case {
    const char *what;
    QString op = "insert";
    QString code = "42501";
    // When true, a hotel_stays update of the same action is queued first and is the one refused,
    // so the payment insert is held without having been refused itself.
    bool heldBesideAStayUpdate = false;
    Other other = Other::None;
    bool dropped;
  };
  const Case cases[] = {
      {.what = "held beside a refused write", .heldBesideAStayUpdate = true, .dropped = true},
      {.what = "refused itself", .dropped = true},
      {.what = "refused as a duplicate", .code = "23505", .dropped = false},
      {.what = "an upsert", .op = "upsert", .dropped = false},
      {.what = "changed by a queued update", .other = Other::Queued, .dropped = false},
      {.what = "changed by a conflict left", .other = Other::LeftAmongConflicts, .dropped = false},
  };
  const Row row{{"id", "p1"}, {"stay_id", "s1"}, {"method", "cash"}, {"amount", 100}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    LocalDb::put("hotel_payments", "p1", row);
    // No write is queued for p2, so it must survive every case; a drop that reached beyond the
    // ignored insert's own row would show here.
    LocalDb::put("hotel_payments", "p2", Row{{"id", "p2"}, {"amount", 5}});
    const QJsonObject act{{::Outbox::kActionKey, "act-1"}};
    LocalDb::tx([&] {
      if (k.heldBesideAStayUpdate)
        LocalDb::enqueue("hotel_stays", "update", QJsonObject{{"status", "cancelled"}},
                         QJsonArray{QJsonArray{"eq", "id", "s1"}}, act);
      LocalDb::enqueue("hotel_payments", k.op, row, {}, act);
      if (k.other != Other::None)
        LocalDb::enqueue("hotel_payments", "update", QJsonObject{{"amount", 90}},
                         QJsonArray{QJsonArray{"eq", "id", "p1"}});
    });
    // The first entry is the stay update if there is one, otherwise the payment insert. The other
    // write of p1 carries no action, so it stays queued.
    LocalDb::moveToConflict(LocalDb::outbox().first(), k.code, "refused");
    if (k.other == Other::LeftAmongConflicts)
      LocalDb::moveToConflict(LocalDb::outbox().first(), "42501", "refused");
    // The oldest conflict: the action's refused write.
    const qint64 ignored = LocalDb::conflicts().last().value("id").toInteger();

    const QList<OutboxEntry> writes = LocalDb::deleteConflict(ignored);
    // The call returns the writes it dropped, the refused one first: two when the insert was held
    // beside the stay update, otherwise the insert alone.
    ASSERT_EQ(writes.size(), k.heldBesideAStayUpdate ? 2 : 1);
    EXPECT_EQ(writes.last().table, "hotel_payments");
    EXPECT_EQ(LocalDb::conflictCount(), k.other == Other::LeftAmongConflicts ? 1 : 0);
    const Rows left = LocalDb::all("hotel_payments");
    ASSERT_FALSE(left.isEmpty());
    EXPECT_EQ(left.size(), k.dropped ? 1 : 2);
    EXPECT_EQ(left.first().value("id"), k.dropped ? "p2" : "p1");
    // Clears what a case may leave, such as the other write of p1, because the next case picks its
    // entries by position again.
    LocalDb::deleteAllConflicts();
    for (const OutboxEntry &e : LocalDb::outbox())
      LocalDb::removeOutbox(e.seq);
    for (const char *id : {"p1", "p2"})
      LocalDb::remove("hotel_payments", id);
  }
}

TEST_F(Outbox, OwnCountLeavesOutOtherUsers) {
  queue();
  uid = "B";
  queue();
  uid = "";
  queue();
  // Plain SQL goes around enqueue to store an extra that isn't valid JSON. Such an entry has no
  // readable owner and counts as the user's own, and the total must include it too.
  LocalDb::db().exec(
      "INSERT INTO outbox(tbl,op,extra,created_at) VALUES('t','delete','{oops','x')");
  EXPECT_EQ(LocalDb::outboxCountOwn("A"), 3); // A, nobody, undecodable
  EXPECT_EQ(LocalDb::outboxCount(), 4);
}

TEST_F(Outbox, RequeueAllAndPurgeOfDroppedTables) {
  for (const char *table : {"hotel_shift_types", "hotel_rooms", "hotel_shift_types"}) {
    queue(table);
    // The outbox holds just the entry queued a line above, so the conflicts arise in the order of
    // the list.
    LocalDb::moveToConflict(LocalDb::outboxAfter(0, 1).first(), "x", "y");
  }
  EXPECT_EQ(LocalDb::purgeUselessConflicts(), 2);
  EXPECT_EQ(LocalDb::conflicts().first().value("table").toString(), "hotel_rooms");
  queue("hotel_stays");
  LocalDb::moveToConflict(LocalDb::outboxAfter(0, 1).first(), "x", "y");
  LocalDb::requeueAllConflicts();
  EXPECT_EQ(LocalDb::conflictCount(), 0);
  const auto all = LocalDb::outbox();
  ASSERT_EQ(all.size(), 2);
  EXPECT_EQ(all[0].table, "hotel_rooms"); // in conflict order
  EXPECT_EQ(all[1].table, "hotel_stays");
}

TEST_F(Outbox, FailedMoveLeavesBothTablesAsTheyWere) {
  queue();
  const OutboxEntry e = LocalDb::outboxAfter(0, 1).first();
  // The conflict is written, then removing the entry fails.
  LocalDb::db().exec("CREATE TRIGGER keep BEFORE DELETE ON outbox BEGIN "
                     "SELECT RAISE(ABORT, 'refused'); END;");
  // The insert into conflicts must be undone along with the failed delete; otherwise the same
  // write would stand in both tables.
  EXPECT_ANY_THROW(LocalDb::moveToConflict(e, "x", "y"));
  EXPECT_EQ(LocalDb::outboxCount(), 1);
  EXPECT_EQ(LocalDb::conflictCount(), 0);
}

TEST_F(Outbox, CountsFollowEveryWayEntriesComeAndGo) {
  struct Step {
    const char *what;
    std::function<void()> run;
    // Totals expected after the step, not changes. The steps share one database and each starts
    // from what the one before left, so moving or adding one shifts the numbers after it.
    int outbox, conflicts;
  } steps[] = {
      {"queued", [&] { queue(), queue(), queue(), queue(); }, 4, 0},
      {"moved",
       [] {
         LocalDb::moveToConflict(LocalDb::outboxAfter(0, 1).first(), "x", "y");
         LocalDb::moveToConflict(LocalDb::outboxAfter(0, 1).first(), "x", "y");
       },
       2, 2},
      {"one requeued",
       [] { LocalDb::requeueConflict(LocalDb::conflicts().first().value("id").toInteger()); }, 3,
       1},
      {"all requeued", [] { LocalDb::requeueAllConflicts(); }, 4, 0},
      {"sent in one go",
       [] {
         const auto all = LocalDb::outbox();
         LocalDb::removeOutbox(QList<qint64>{all[0].seq, all[1].seq});
       },
       2, 0},
      {"dropped conflicts",
       [&] {
         // From 2 and 0: queueing makes 3 and 0, the two moves make 1 and 2, and the purge drops
         // the hotel_shift_types conflict, which leaves 1 and 1.
         queue("hotel_shift_types");
         LocalDb::moveToConflict(LocalDb::outbox().last(), "x", "y");
         LocalDb::moveToConflict(LocalDb::outboxAfter(0, 1).first(), "x", "y");
         LocalDb::purgeUselessConflicts();
       },
       1, 1},
      {"conflicts ignored", [] { LocalDb::deleteAllConflicts(); }, 1, 0},
      // A write refused half-way leaves the outbox as it was.
      {"rolled back",
       [&] {
         // Inside the transaction the outbox goes from 1 to 2 and then to 0. The throw rolls both
         // changes back, so a count kept along the way must return to 1.
         EXPECT_ANY_THROW(LocalDb::tx([&] {
           LocalDb::enqueue("hotel_rooms", "insert", QJsonObject{{"id", "r2"}}, {});
           LocalDb::db().exec("DELETE FROM outbox");
           throw std::runtime_error("refused");
         }));
       },
       1, 0},
      {"reopened", [] { LocalDb::reopen(); }, 1, 0},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    s.run();
    expectCountsExact(s.outbox, s.conflicts);
  }
}

TEST_F(Outbox, RestoredBackupBringsItsOwnCounts) {
  queue();
  LocalDb::moveToConflict(LocalDb::outboxAfter(0, 1).first(), "x", "y");
  queue();
  // Taken with one entry queued and one conflict. The writes after it move the live counts to 6
  // and 0, so counts carried over the restore can't pass for the copy's.
  const QString copy = AutoBackup::backup();
  for (int i = 0; i < 5; ++i)
    queue();
  LocalDb::deleteAllConflicts();
  expectCountsExact(6, 0);
  AutoBackup::restore(copy);
  expectCountsExact(1, 1);
  // Counting must go on from the restored numbers: 1 and 1 become 2 and 1, then 1 and 2 after the
  // move.
  queue();
  LocalDb::moveToConflict(LocalDb::outboxAfter(0, 1).first(), "x", "y");
  expectCountsExact(1, 2);
}

} // namespace
