/*
 * Covers inserts, updates, deletes and upserts made on the device: an accepted write changes the
 * documents, adds outbox entries to be pushed later and calls the write callback, while a refused
 * one leaves all of these untouched. The tests seed documents directly through LocalDb, run one
 * query to its end, then compare the documents with the queued entries. Constraint refusals arrive
 * as BackendError with PostgreSQL's codes, so the local checks speak like the backend. The fixture
 * supplies the signed-in user and counts the notifications through callbacks that the client holds
 * statically.
 */
#include "test_support.h"

#include "offline/doc_key.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "platform/backend/backend_error.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Waits for the query, so the write is finished or its error thrown before the next line of the
// test looks at the database.
QueryResult run(const LocalQuery &q) {
  return test::await(q.exec());
}

LocalQuery from(const QString &table) {
  return OfflineClient::instance().from(table);
}

// Goes round the query layer and leaves the outbox empty, so the entries counted in a test come
// from the write under test. The key is worked out from the row, which must therefore hold its
// table's key columns. One transaction covers all the rows.
void seed(const QString &table, const Rows &rows) {
  LocalDb::tx([&] {
    for (const Row &r : rows)
      LocalDb::put(table, keyOf(table, r), r);
  });
}

// Everything a write can touch, as stored (sealed texts compared as they are).
QStringList snapshot() {
  QStringList out;
  // Both statements are ordered, so equal contents give equal lists whatever order the rows were
  // written in.
  for (const char *sql : {"SELECT tbl||'/'||k||'='||json FROM docs ORDER BY tbl, k",
                          "SELECT seq||':'||tbl||':'||op||':'||payload FROM outbox ORDER BY seq"}) {
    auto st = LocalDb::db().prepare(QString::fromLatin1(sql));
    while (st.step())
      out << st.text(0);
  }
  return out;
}

class LocalWrite : public ::testing::Test {
protected:
  void SetUp() override {
    OfflineClient::resetForTests();
    // The callbacks capture the fixture, while the client keeps them beyond any single object.
    // TearDown must reset the client before the fixture is destroyed, or they would point to a
    // dead object. The user id is read when it is asked for, so a test may change it after SetUp.
    OfflineClient::setCurrentUserId([this] { return uid; });
    OfflineClient::setOnLocalWrite([this] { ++notified; });
  }
  void TearDown() override { OfflineClient::resetForTests(); }

  test::FreshDb db;
  QString uid = QStringLiteral("user-1");
  int notified = 0;
};

TEST_F(LocalWrite, InsertStoresGeneratedAndDefaultValuesButQueuesOnlyGeneratedAndGiven) {
  // Leaves out id, created_at, status, source and created_by on purpose: the client has to fill
  // them in, and the checks below tell which of them reach the outbox.
  const Row given{{"provider_id", "p"},
                  {"room_id", "r1"},
                  {"guest_name", "سالم"},
                  {"check_in", "2025-03-01"},
                  {"check_out", "2025-03-03"}};
  const Row stored = run(from("hotel_stays").insert(given).select().single()).row();

  const QString id = stored.value("id").toString();
  EXPECT_EQ(QUuid::fromString(id).version(), QUuid::Random);
  EXPECT_EQ(stored.value("status").toString(), "confirmed");
  EXPECT_EQ(stored.value("source").toString(), "internal");
  EXPECT_EQ(stored.value("created_by").toString(), "user-1");
  // The row handed back is the whole stored document, with the filled-in values, and not just an
  // echo of the input.
  EXPECT_EQ(LocalDb::all("hotel_stays"), Rows{stored});

  const auto entries = LocalDb::outbox();
  ASSERT_EQ(entries.size(), 1);
  const OutboxEntry &e = entries.first();
  EXPECT_EQ(e.op, "insert");
  EXPECT_EQ(e.filters, QJsonArray());
  EXPECT_EQ(e.extra, (QJsonObject{{"uid", "user-1"}}));
  // The payload is the given row plus id and created_at, which have to go along so that the pushed
  // row has the same identity and time as the local one. The defaults status, source and
  // created_by stay local, and the user goes into extra instead.
  QJsonObject expected = given;
  expected.insert("id", id);
  expected.insert("created_at", stored.value("created_at"));
  EXPECT_EQ(e.payload.toObject(), expected);
  // UTC with exactly three decimals. The fixed width means that such texts sort in order of time.
  EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)")
                  .match(e.createdAt)
                  .hasMatch());
  EXPECT_EQ(notified, 1);
}

TEST_F(LocalWrite, CallerValuesWinExceptNullsOfGeneratedColumns) {
  // The two nulls are treated differently: id is a generated column, so its null is replaced,
  // while created_by is a default, which gives way to any key the caller names.
  run(from("hotel_rooms")
          .insert(Row{{"id", QJsonValue()},
                      {"room_number", "1"},
                      {"floor", 3},
                      {"created_by", QJsonValue()}}));
  const Row doc = LocalDb::all("hotel_rooms").first();
  EXPECT_FALSE(doc.value("id").toString().isEmpty());
  EXPECT_EQ(doc.value("floor").toInt(), 3);
  EXPECT_TRUE(doc.value("created_by").isNull()); // a given key is kept, even null
  // The queue must carry the generated id and not the null that was given, or the pushed row would
  // differ from the local one.
  EXPECT_EQ(LocalDb::outbox().first().payload.toObject().value("id"), doc.value("id"));
}

TEST_F(LocalWrite, DayCloseCarriesItsCloserAndNoCreator) {
  run(from("hotel_day_closes").insert(Row{{"provider_id", "p"}, {"business_date", "2025-03-01"}}));
  const Row doc = LocalDb::all("hotel_day_closes").first();
  EXPECT_EQ(doc.value("closed_by").toString(), "user-1");
  EXPECT_FALSE(doc.value("closed_at").toString().isEmpty());
  EXPECT_FALSE(doc.contains("created_by"));
  EXPECT_FALSE(doc.contains("created_at"));
  // The default is an empty object. A missing key would read as undefined and fail this
  // comparison.
  EXPECT_EQ(doc.value("expected"), QJsonObject());
}

TEST_F(LocalWrite, NobodySignedInLeavesNoCreatorAndAnEmptyUid) {
  // Takes effect at once, because the callback set in SetUp reads this member at each call.
  uid.clear();
  run(from("hotel_expenses").insert(Row{{"amount", 5}}));
  EXPECT_FALSE(LocalDb::all("hotel_expenses").first().contains("created_by"));
  // The entry keeps its uid key even when nobody is signed in, whereas the document simply has no
  // created_by.
  EXPECT_EQ(LocalDb::outbox().first().extra, (QJsonObject{{"uid", ""}}));
}

// The existing rows are seeded without passing through a query; the inserted ones go in as one
// list in a single query, so they are also checked against each other.
struct ConstraintCase {
  const char *name;
  const char *table;
  Rows existing;
  Rows inserted;
  const char *code; // nullptr: accepted
};

TEST_F(LocalWrite, LocalConstraintsRefuseAndChangeNothing) {
  // Holds the room from 1 March up to, but not including, 5 March, the day of leaving.
  const Row stay{{"id", "s1"},
                 {"room_id", "r1"},
                 {"status", "confirmed"},
                 {"check_in", "2025-03-01"},
                 {"check_out", "2025-03-05"}};
  const auto newStay = [](const char *in, const char *out, const char *status = "confirmed",
                          const char *room = "r1") {
    return Row{{"room_id", room}, {"status", status}, {"check_in", in}, {"check_out", out}};
  };
  // Stays are half-open ranges of days: one from the 5th fits after one ending on the 5th, while
  // 2025-03-04T14:00:00Z counts as the 4th and overlaps. Cancelled stays hold no room. Inside one
  // list the second stay meets the first, since it starts on the 3rd and the first ends on the
  // 4th. Unique keys include the provider and compare values with their type, so the number 101
  // and the text "101" differ. 23505 is a unique violation, 23P01 an exclusion violation and 23514
  // a failed check.
  const ConstraintCase cases[] = {
      {"stay starting the day another ends",
       "hotel_stays",
       {stay},
       {newStay("2025-03-05", "2025-03-08")},
       nullptr},
      {"overlapping stay",
       "hotel_stays",
       {stay},
       {newStay("2025-03-04T14:00:00Z", "2025-03-08")},
       "23P01"},
      {"overlapping in-house stay",
       "hotel_stays",
       {stay},
       {newStay("2025-02-27", "2025-03-02", "in_house")},
       "23P01"},
      {"overlap with a cancelled stay",
       "hotel_stays",
       {stay},
       {newStay("2025-03-02", "2025-03-03", "cancelled")},
       nullptr},
      {"overlap in another room",
       "hotel_stays",
       {stay},
       {newStay("2025-03-02", "2025-03-03", "confirmed", "r2")},
       nullptr},
      {"overlap inside one list",
       "hotel_stays",
       {},
       {newStay("2025-03-01", "2025-03-04"), newStay("2025-03-03", "2025-03-06")},
       "23P01"},
      {"same room number twice in one list",
       "hotel_rooms",
       {},
       {Row{{"provider_id", "p"}, {"room_number", "101"}},
        Row{{"provider_id", "p"}, {"room_number", "101"}}},
       "23505"},
      {"room number of another hotel",
       "hotel_rooms",
       {Row{{"id", "x"}, {"provider_id", "q"}, {"room_number", "101"}}},
       {Row{{"provider_id", "p"}, {"room_number", "101"}}},
       nullptr},
      {"room number as text and as number",
       "hotel_rooms",
       {Row{{"id", "x"}, {"provider_id", "p"}, {"room_number", 101}}},
       {Row{{"provider_id", "p"}, {"room_number", "101"}}},
       nullptr},
      {"day close of a closed date",
       "hotel_day_closes",
       {Row{{"id", "d"}, {"provider_id", "p"}, {"business_date", "2025-03-01"}}},
       {Row{{"provider_id", "p"}, {"business_date", "2025-03-01"}}},
       "23505"},
      {"agency name",
       "hotel_agencies",
       {Row{{"id", "a"}, {"provider_id", "p"}, {"name", "سفر"}}},
       {Row{{"provider_id", "p"}, {"name", "سفر"}}},
       "23505"},
      {"guest category name",
       "hotel_guest_categories",
       {Row{{"id", "g"}, {"provider_id", "p"}, {"name", "VIP"}}},
       {Row{{"provider_id", "p"}, {"name", "VIP"}}},
       "23505"},
      {"agency credit without agency",
       "hotel_payments",
       {},
       {Row{{"method", "agency_credit"}, {"agency_id", QJsonValue()}}},
       "23514"},
      {"agency credit with agency",
       "hotel_payments",
       {},
       {Row{{"method", "agency_credit"}, {"agency_id", "a"}}},
       nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database, so rows left from an earlier case could cause or hide a
    // refusal in this one.
    LocalDb::db().exec("DELETE FROM docs WHERE tbl IS NOT NULL; DELETE FROM outbox;");
    seed(c.table, c.existing);
    const QStringList before = snapshot();
    // Accepted cases before this one have raised the count, which must be zero for the check in
    // the catch block.
    notified = 0;
    try {
      run(from(c.table).insert(c.inserted));
      EXPECT_EQ(c.code, nullptr) << c.name;
      // An inserted list gives one outbox entry for each of its rows.
      EXPECT_EQ(LocalDb::outboxCount(), c.inserted.size()) << c.name;
    } catch (const BackendError &e) {
      // Guards the next line, which needs a code to compare with. Being an ASSERT, it ends the
      // whole test at an unexpected refusal, so the remaining cases do not run.
      ASSERT_NE(c.code, nullptr) << c.name << ": " << e.what();
      EXPECT_EQ(e.code, QString::fromLatin1(c.code)) << c.name;
      // For a list this also shows that the rows accepted before the refused one were taken back.
      EXPECT_EQ(snapshot(), before) << c.name;
      EXPECT_EQ(LocalDb::all(c.table).size(), c.existing.size()) << c.name;
      EXPECT_EQ(notified, 0) << c.name;
    }
  }
}

// The no-overlap check reads only the stays of the room whose dates can meet
// the new one's; at the edges, and with dates written with a time and a zone
// that moves them to another day in UTC, it decides as on the dates as read.
TEST_F(LocalWrite, NoOverlapAtTheRangeEdges) {
  // The default status, checked_out, does not hold a room, so h2 refuses nothing, while h1 and f1
  // are confirmed and do. The stay o1 fills March in another room: if rooms were mixed up, the
  // accepted March cases would be refused.
  const auto stay = [](const char *id, const char *room, const char *in, const char *out,
                       const char *status = "checked_out") {
    return Row{{"id", id}, {"room_id", room}, {"status", status}, {"check_in", in},
               {"check_out", out}};
  };
  // The room's history, a stay ahead, and another room's stay over the same days.
  const Rows around = {stay("h1", "r1", "2024-01-01", "2024-01-09", "confirmed"),
                       stay("h2", "r1", "2024-06-01", "2024-06-03"),
                       stay("f1", "r1", "2025-06-01", "2025-06-05", "confirmed"),
                       stay("o1", "r2", "2025-03-01", "2025-03-31", "in_house")};
  const char *plainIn = "2025-03-10", *plainOut = "2025-03-15";
  const char *zonedIn = "2025-03-10T01:00:00+05:00";  // 2025-03-09 in UTC
  const char *zonedOut = "2025-03-15T23:30:00-10:00"; // 2025-03-16 in UTC
  // The day as written decides, not the day in UTC. The zoned stay counts as 10 to 15 March, so an
  // arrival on the 15th is accepted although its end is the 16th in UTC. In the same way a new
  // stay leaving at 2025-03-10T23:00:00-10:00, the 11th in UTC, fits before one that starts on the
  // 10th. One arriving at 2025-03-14T22:00:00-10:00 is the 15th in UTC but still meets a stay that
  // lasts until the 15th.
  const struct {
    const char *in, *out;       // the stay already there, confirmed
    const char *newIn, *newOut; // the inserted one
    bool refused;
  } cases[] = {
      {plainIn, plainOut, "2025-03-05", "2025-03-10", false}, // leaves as the other arrives
      {plainIn, plainOut, "2025-03-15", "2025-03-18", false}, // arrives as the other leaves
      {plainIn, plainOut, "2025-03-05", "2025-03-11", true},
      {plainIn, plainOut, "2025-03-14", "2025-03-18", true},
      {plainIn, plainOut, "2025-03-11", "2025-03-12", true},
      {plainIn, plainOut, "2025-03-01", "2025-03-31", true},
      {plainIn, plainOut, "2025-03-14T22:00:00-10:00", "2025-03-18", true},
      {plainIn, plainOut, "2025-03-05", "2025-03-10T23:00:00-10:00", false},
      {zonedIn, zonedOut, "2025-03-15", "2025-03-18", false},
      {zonedIn, zonedOut, "2025-03-14", "2025-03-18", true},
      {zonedIn, zonedOut, "2025-03-05", "2025-03-10", false},
      {zonedIn, zonedOut, "2025-03-05", "2025-03-11", true},
      {plainIn, plainOut, "2024-01-08", "2024-01-10", true}, // meets the old confirmed stay
      {plainIn, plainOut, "2024-06-01", "2024-06-03", false}, // the old stay has left
  };
  for (const auto &c : cases) {
    const std::string what = std::string(c.in) + ".." + c.out + " / " + c.newIn + ".." + c.newOut;
    SCOPED_TRACE(what);
    LocalDb::db().exec("DELETE FROM docs WHERE tbl IS NOT NULL; DELETE FROM outbox;");
    Rows existing = around;
    // The surrounding stays are present in each case, so the stay under test has to be found among
    // five rows.
    existing << stay("s1", "r1", c.in, c.out, "confirmed");
    seed("hotel_stays", existing);
    const Row inserted{{"room_id", "r1"},
                       {"status", "confirmed"},
                       {"check_in", c.newIn},
                       {"check_out", c.newOut}};
    // Recorded here and compared after the try block, so that a missing refusal and an unexpected
    // one are caught by the same check.
    bool refused = false;
    try {
      run(from("hotel_stays").insert(inserted));
    } catch (const BackendError &e) {
      EXPECT_EQ(e.code, "23P01") << what;
      refused = true;
    }
    EXPECT_EQ(refused, c.refused) << what;
    EXPECT_EQ(LocalDb::all("hotel_stays").size(), existing.size() + (refused ? 0 : 1)) << what;
  }
}

TEST_F(LocalWrite, ConstraintMessagesAreTheBackendsOwn) {
  seed("hotel_rooms", {Row{{"id", "x"}, {"provider_id", "p"}, {"room_number", "101"}}});
  try {
    run(from("hotel_rooms").insert(Row{{"provider_id", "p"}, {"room_number", "101"}}));
    FAIL();
  } catch (const BackendError &e) {
    // The constraint name follows PostgreSQL's default pattern: the table, its columns in key
    // order, then _key. The text is compared whole, so a change in the column order would show
    // here.
    EXPECT_EQ(e.message, "duplicate key value violates unique constraint "
                         "\"hotel_rooms_provider_id_room_number_key\"");
    EXPECT_TRUE(e.details.isEmpty());
  }
}

TEST_F(LocalWrite, StayWithAnUnreadableDateIsRefused) {
  seed("hotel_stays", {Row{{"id", "s1"},
                           {"room_id", "r1"},
                           {"status", "in_house"},
                           {"check_in", "2025-03-01"},
                           {"check_out", "2025-03-05"}}});
  const QStringList before = snapshot();
  // The new stay is for the occupied room, and a date that cannot be read cannot be compared with
  // the one there. It is refused with an error of its own kind, not with a constraint code, and
  // nothing is written.
  EXPECT_THROW(
      run(from("hotel_stays")
              .insert(Row{{"room_id", "r1"}, {"check_in", "3/1/25"}, {"check_out", "2025-03-09"}})),
      LocalFormatError);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(LocalWrite, UpdateChangesEveryMatchAndQueuesOneEntry) {
  seed("hotel_rooms", {Row{{"id", "a"}, {"provider_id", "p"}, {"room_number", "1"}, {"floor", 1}},
                       Row{{"id", "b"}, {"provider_id", "p"}, {"room_number", "2"}, {"floor", 1}},
                       Row{{"id", "c"}, {"provider_id", "p"}, {"room_number", "3"}, {"floor", 1}},
                       Row{{"id", "d"}, {"provider_id", "p"}, {"room_number", "4"}, {"floor", 2}}});
  // The filter matches a, b and c but not d, which is on floor 2. select("id") narrows only the
  // rows handed back, not what is written.
  const Rows changed =
      run(from("hotel_rooms").update(Row{{"status", "cleaning"}}).eq("floor", 1).select("id"))
          .rows();
  EXPECT_EQ(changed.size(), 3);
  EXPECT_EQ(changed.first().keys(), QStringList{"id"});
  int cleaning = 0;
  for (const Row &r : LocalDb::all("hotel_rooms"))
    cleaning += r.value("status") == QLatin1String("cleaning");
  EXPECT_EQ(cleaning, 3);
  const auto entries = LocalDb::outbox();
  // One entry stands for all three rows, because it records the change and the filter and not the
  // rows that matched here.
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries[0].op, "update");
  EXPECT_EQ(entries[0].payload, QJsonObject({{"status", "cleaning"}}));
  EXPECT_EQ(entries[0].filters, QJsonArray({QJsonArray{"eq", "floor", 1}}));

  // A room keeps its own number; another room's number is refused.
  EXPECT_NO_THROW(run(from("hotel_rooms").update(Row{{"room_number", "1"}}).eq("id", "a")));
  EXPECT_THROW(run(from("hotel_rooms").update(Row{{"room_number", "1"}}).eq("id", "b")),
               BackendError);
}

// The entry carries the filter and not a list of rows, so it has a meaning of its own even when no
// local row matches.
TEST_F(LocalWrite, UpdateOrDeleteMatchingNothingStillQueuesOneEntry) {
  run(from("hotel_rooms").update(Row{{"floor", 9}}).eq("id", "missing"));
  run(from("hotel_stays").delete_().eq("id", "missing"));
  const auto entries = LocalDb::outbox();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0].payload, QJsonObject({{"floor", 9}}));
  EXPECT_EQ(entries[1].op, "delete");
  EXPECT_TRUE(entries[1].payload.isNull());
  EXPECT_EQ(entries[1].filters, QJsonArray({QJsonArray{"eq", "id", "missing"}}));
  // The delete of a sealed table is sealed too, and opens to "null".
  auto st = LocalDb::db().prepare("SELECT payload FROM outbox WHERE op = 'delete'");
  // outbox() has already opened this payload for the checks above, so the raw column is read here
  // to see the sealed bytes. The prefix marks them as sealed.
  ASSERT_TRUE(st.step());
  EXPECT_TRUE(st.bytes(0).startsWith("e1:"));
  EXPECT_EQ(LocalDb::unseal(st.bytes(0)), QByteArray("null"));

  // single() over no updated row fails although the entry is queued.
  EXPECT_THROW(run(from("hotel_rooms").update(Row{{"floor", 1}}).eq("id", "x").select().single()),
               BackendError);
  // The error comes from shaping the result, after the write has been kept. A caller that repeats
  // the query on this error would therefore queue the update a second time.
  EXPECT_EQ(LocalDb::outboxCount(), 3);
}

// The query speaks the backend client's filter vocabulary; the outbox keeps
// the filters in its stored form, which the push reads back.
TEST_F(LocalWrite, QueuedFiltersKeepTheirStoredForm) {
  using Op = BackendFilter::Op;
  // One condition for each operator, each on a column of its own, so that a mix-up of two would
  // show in the comparison below.
  LocalQuery q = from("hotel_payments")
                     .delete_()
                     .eq("a", 1)
                     .neq("b", "x")
                     .gt("c", 2)
                     .gte("d", 3)
                     .lt("e", 4)
                     .lte("f", 5)
                     .inFilter("g", QJsonArray{"p", "q"})
                     .not_("h", "is", QJsonValue::Null)
                     .not_("i", "in", QJsonArray{7})
                     .not_("j", "like", "k");
  // The trailing true marks a negated filter. Ten conditions went in and nine are expected here,
  // since "like" has no counterpart among the backend operators.
  const QList<BackendFilter> expected = {{Op::Eq, "a", 1},
                                         {Op::Neq, "b", "x"},
                                         {Op::Gt, "c", 2},
                                         {Op::Gte, "d", 3},
                                         {Op::Lt, "e", 4},
                                         {Op::Lte, "f", 5},
                                         {Op::In, "g", QJsonArray{"p", "q"}},
                                         {Op::Is, "h", QJsonValue::Null, true},
                                         {Op::In, "i", QJsonArray{7}, true}};
  EXPECT_EQ(q.filters(), expected); // an unknown operator is no backend filter
  run(q);
  const auto entries = LocalDb::outbox();
  ASSERT_EQ(entries.size(), 1);
  // A plain condition is stored as operator, column, value; a negated one as "not", column, value,
  // with the inner operator last. The "like" condition, missing from filters(), must still be
  // here: a delete that lost one of its conditions would match more rows than were asked for.
  EXPECT_EQ(entries[0].filters, QJsonArray({QJsonArray{"eq", "a", 1}, QJsonArray{"neq", "b", "x"},
                                            QJsonArray{"gt", "c", 2}, QJsonArray{"gte", "d", 3},
                                            QJsonArray{"lt", "e", 4}, QJsonArray{"lte", "f", 5},
                                            QJsonArray{"in", "g", QJsonArray{"p", "q"}},
                                            QJsonArray{"not", "h", QJsonValue::Null, "is"},
                                            QJsonArray{"not", "i", QJsonArray{7}, "in"},
                                            QJsonArray{"not", "j", "k", "like"}}));
}

TEST_F(LocalWrite, DeleteRemovesTheMatches) {
  seed("hotel_payments", {Row{{"id", "a"}, {"stay_id", "s"}}, Row{{"id", "b"}, {"stay_id", "t"}}});
  // A delete gives a null result even with select(), so the removed rows cannot be read from it.
  EXPECT_TRUE(run(from("hotel_payments").delete_().eq("stay_id", "s").select()).isNull());
  EXPECT_EQ(LocalDb::all("hotel_payments"), Rows{(Row{{"id", "b"}, {"stay_id", "t"}})});
}

TEST_F(LocalWrite, UpsertMergesOnKeyColumnsOrInsertsAsNew) {
  seed("hotel_staff_roles",
       {Row{{"provider_id", "p"}, {"employee_id", "e"}, {"role", "reception"}, {"note", "x"}}});
  // With no onConflict given, the table's key columns provider_id and employee_id decide which row
  // is meant.
  run(from("hotel_staff_roles")
          .upsert(Row{{"provider_id", "p"}, {"employee_id", "e"}, {"role", "manager"}}));
  const Rows docs = LocalDb::all("hotel_staff_roles");
  ASSERT_EQ(docs.size(), 1);
  EXPECT_EQ(docs[0].value("role").toString(), "manager");
  // The upsert merges: the role is replaced, while the note, which the new row does not name,
  // stays.
  EXPECT_EQ(docs[0].value("note").toString(), "x");
  auto entries = LocalDb::outbox();
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries[0].op, "upsert");
  // The payload is the row as given, without the merged note, so the queue does not send on local
  // values that the caller never wrote.
  EXPECT_EQ(entries[0].payload,
            QJsonObject({{"provider_id", "p"}, {"employee_id", "e"}, {"role", "manager"}}));
  // A conflict target that was not given is stored as an explicit null, so the key is present
  // either way.
  EXPECT_EQ(entries[0].extra, (QJsonObject{{"onConflict", QJsonValue()}, {"uid", "user-1"}}));

  // ignoreDuplicates: a match is left alone, a new row goes in as an insert would.
  const UpsertOptions ignore{.onConflict = "provider_id, employee_id", .ignoreDuplicates = true};
  run(from("hotel_staff_roles")
          .upsert(Rows{Row{{"provider_id", "p"}, {"employee_id", "e"}, {"role", "outlet"}},
                       Row{{"provider_id", "p"}, {"employee_id", "f"}, {"role", "outlet"}}},
                  ignore));
  entries = LocalDb::outbox();
  // The row for employee e matches and is skipped, so the second entry is the one for f. The
  // conflict columns are kept exactly as written, with the space after the comma.
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[1].payload.toObject().value("employee_id").toString(), "f");
  EXPECT_EQ(entries[1].extra.value("onConflict").toString(), "provider_id, employee_id");
  EXPECT_EQ(LocalDb::all("hotel_staff_roles").size(), 2);

  // A new row of an id table gets its generated values in the payload too.
  run(from("hotel_expenses").upsert(Row{{"amount", 3}}));
  const QJsonObject p = LocalDb::outbox().last().payload.toObject();
  // QJsonObject lists its keys in sorted order, so this comparison is exact: generated values are
  // in the payload and defaults such as created_by are not.
  EXPECT_EQ(p.keys(), (QStringList{"amount", "created_at", "id"}));
}

TEST_F(LocalWrite, UrgentWorkOrderTakesItsRoomOutAndFinishingItHandsItToCleaning) {
  seed("hotel_rooms",
       {Row{{"id", "r1"}, {"status", "available"}}, Row{{"id", "r2"}, {"status", "available"}}});
  // Inserting the urgent order changes its room's document as a side effect. The second order
  // names no priority and serves as the counterpart that must leave its room alone.
  run(from("hotel_work_orders")
          .insert(Row{{"id", "w1"}, {"room_id", "r1"}, {"priority", "urgent"}}));
  run(from("hotel_work_orders").insert(Row{{"id", "w2"}, {"room_id", "r2"}}));
  // Reads the rooms anew at each call, so it sees the latest write. An unknown room gives an empty
  // text, which equals none of the expected states.
  const auto status = [](const char *room) {
    for (const Row &r : LocalDb::all("hotel_rooms"))
      if (r.value("id") == QLatin1String(room)) return r.value("status").toString();
    return QString();
  };
  EXPECT_EQ(status("r1"), "maintenance");
  EXPECT_EQ(status("r2"), "available"); // not urgent
  EXPECT_EQ(LocalDb::outboxCount(), 2); // none for the rooms

  // The change names neither the room nor the priority, so both have to come from the stored
  // order. Starting the work must not release the room; only finishing it does.
  run(from("hotel_work_orders").update(Row{{"status", "in_progress"}}).eq("id", "w1"));
  EXPECT_EQ(status("r1"), "maintenance");
  run(from("hotel_work_orders").update(Row{{"status", "done"}}).eq("id", "w1"));
  EXPECT_EQ(status("r1"), "cleaning");
  // Two inserts and two updates of orders make four; the room's moves to maintenance and to
  // cleaning add none.
  EXPECT_EQ(LocalDb::outboxCount(), 4);
}

} // namespace
