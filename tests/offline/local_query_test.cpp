/*
 * Checks reads through LocalQuery: how values compare, filter and sort, which shapes a result can
 * take, and when a query runs. Most tests seed documents straight into LocalDb, build a query from
 * OfflineClient and await it through run. Expected rows are either written out or worked out with
 * ValueRules over every document, so that reads narrowed by an index are held to the plain rules.
 * Several tests repeat a read with byColumn, which returns a ColumnTable of cells instead of whole
 * rows and must agree with them.
 */
#include "test_support.h"

#include "random_writes.h"

#include "offline/doc_key.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/value_rules.h"
#include "platform/backend/backend_error.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace {

// Starts the query, or joins the run it has already started, and waits for the result. An error of
// the query comes out here as an exception.
QueryResult run(const LocalQuery &q) {
  return test::await(q.exec());
}

// Rows of a table read by column, compared with rows read whole.
struct ColumnTableTest {
  // Turns the cells back into rows. An undefined cell leaves its column out, while a stored null
  // stays in the row, so the two remain distinct.
  static Rows rowsOf(const ColumnTable &t) {
    Rows out;
    for (qsizetype r = 0; r < t.size(); ++r) {
      Row row;
      for (qsizetype c = 0; c < t.columns.size(); ++c)
        if (const QJsonValue v = ColumnTable::json(t.at(r, c)); !v.isUndefined())
          row.insert(t.columns[c], v);
      out << row;
    }
    return out;
  }
};

QStringList ids(const Rows &rows) {
  QStringList out;
  for (const Row &r : rows)
    out << r.value("id").toString();
  return out;
}

// Stores the rows in one transaction, each under the key that keyOf derives for its table. Writing
// through LocalDb instead of a query leaves the outbox out of it.
void seed(const QString &table, const Rows &rows) {
  LocalDb::tx([&] {
    for (const Row &r : rows)
      LocalDb::put(table, keyOf(table, r), r);
  });
}

LocalQuery rooms() {
  return OfflineClient::instance().from("hotel_rooms");
}

class LocalQueryRead : public ::testing::Test {
protected:
  void SetUp() override { OfflineClient::resetForTests(); }
  void TearDown() override { OfflineClient::resetForTests(); }
  test::FreshDb db;
};

// The four range filters, each with what it keeps of a comparison's sign.
struct RangeOp {
  const char *name;
  // Takes the sign of compare(stored value, bound). For gte, for example, 0 and 1 pass and -1 does
  // not.
  bool (*holds)(int);
  // The matching query method, called as (q.*op.apply)(column, bound), so one loop can run all
  // four filters.
  LocalQuery &(LocalQuery::*apply)(const QString &, const QJsonValue &);
};
const RangeOp kRangeOps[] = {{"gt", [](int c) { return c > 0; }, &LocalQuery::gt},
                             {"gte", [](int c) { return c >= 0; }, &LocalQuery::gte},
                             {"lt", [](int c) { return c < 0; }, &LocalQuery::lt},
                             {"lte", [](int c) { return c <= 0; }, &LocalQuery::lte}};

TEST(ValueRules, TextFormsOfValues) {
  // Whole numbers have no decimal point, and 9007199254740993 would lose its last digit if it
  // passed through a double. 1e20 is too large for a 64-bit integer and is written out with .0,
  // while 1e21 and 1.5e-7 take an exponent.
  const struct {
    QJsonValue value;
    const char *text;
  } cases[] = {
      {"abc", "abc"},
      {5, "5"},
      {qint64(9007199254740993LL), "9007199254740993"},
      {1.5, "1.5"},
      {-0.25, "-0.25"},
      {0.000001, "0.000001"},
      {1.5e-7, "1.5e-7"},
      {1e21, "1e+21"},
      {1e20, "100000000000000000000.0"},
      {true, "true"},
      {false, "false"},
      {QJsonValue(), "null"},
      {QJsonArray{1, "a"}, "[1,\"a\"]"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ValueRules::textForm(c.value), QString::fromUtf8(c.text)) << c.text;
  }
}

TEST(ValueRules, EqualityAndOrderOfMixedValues) {
  using ValueRules::compare;
  using ValueRules::equals;
  // A text equals a number or boolean when it matches that value's text form, so "5" equals 5.
  EXPECT_TRUE(equals("5", 5));
  EXPECT_TRUE(equals(2, 2.0));
  EXPECT_TRUE(equals("true", true));
  EXPECT_FALSE(equals("1", 1.5));
  EXPECT_FALSE(equals(QJsonValue(), ""));
  // Null and undefined count as equal, so a stored null and a missing column behave alike in
  // filters.
  EXPECT_TRUE(equals(QJsonValue(), QJsonValue::Undefined));
  // Large integers stay exact.
  EXPECT_FALSE(equals(qint64(9007199254740993LL), qint64(9007199254740992LL)));
  // As texts, "9" would come after "10".
  EXPECT_LT(compare(9, 10), 0);     // numbers as numbers
  EXPECT_LT(compare("10", "9"), 0); // texts as texts
  // The third character decides: "1" comes after "0", although 101 is the smaller number.
  EXPECT_GT(compare("101", "1001"), 0);
  // Instants, whatever their offset; a plain date against a time compares as text.
  EXPECT_LT(compare("2025-01-05T11:30:00+02:00", "2025-01-05T10:00:00Z"), 0);
  // 12:00 at +02:00 is 10:00 UTC, and the added milliseconds do not make it another instant.
  EXPECT_EQ(compare("2025-01-05T12:00:00+02:00", "2025-01-05T10:00:00.000Z"), 0);
  // The plain date is the beginning of the longer text, so it sorts first.
  EXPECT_GT(compare("2025-01-05T00:00:00Z", "2025-01-05"), 0);
}

TEST(DocKey, KeysOfTables) {
  // Without a rule of its own a table is keyed by id, and a missing or null id gives "singleton".
  // Other tables use another column or join several with a bar, where a missing part becomes the
  // word null, as in p|null. Two rows with equal keys would overwrite each other, so a change here
  // changes which documents are the same.
  const struct {
    const char *table;
    Row row;
    const char *key;
  } cases[] = {
      {"hotel_rooms", Row{{"id", "r1"}, {"provider_id", "p"}}, "r1"},
      {"hotel_rooms", Row{{"room_number", "101"}}, "singleton"},
      {"hotel_rooms", Row{{"id", QJsonValue()}}, "singleton"},
      {"hotel_payments", Row{{"id", 42}}, "42"},
      {"hotel_system_settings", Row{{"provider_id", "p"}, {"id", "x"}}, "p"},
      {"hotel_staff_profiles", Row{{"employee_id", "e"}}, "e"},
      {"hotel_shift_types", Row{{"provider_id", "p"}, {"code", "M"}}, "p|M"},
      {"hotel_staff_roles", Row{{"provider_id", "p"}}, "p|null"},
      {"hotel_role_perms", Row{{"provider_id", "p"}, {"role", "reception"}, {"perm", "res"}},
       "p|reception|res"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.table << " " << c.key);
    EXPECT_EQ(keyOf(c.table, c.row), QString::fromUtf8(c.key)) << c.table;
  }
}

TEST_F(LocalQueryRead, FiltersFollowTheComparisonRules) {
  seed("hotel_rooms",
       {
           Row{{"id", "a"},
               {"room_number", "101"},
               {"floor", 1},
               {"check_out", "2025-01-05T10:30:00Z"}},
           Row{{"id", "b"}, {"room_number", 101}, {"floor", 1.5}},
           Row{{"id", "c"},
               {"room_number", "102"},
               {"floor", "1"},
               {"check_out", "2025-01-05T11:30:00+02:00"}}, // 09:30 UTC
           Row{{"id", "d"}, {"room_number", "103"}, {"floor", QJsonValue()}, {"status", "x"}},
       });
  // Each filter is checked against the same four documents. Rows b and d have no check_out, and d
  // has a null floor, so range filters drop them while neq keeps d. A negated filter with an
  // unknown operator gives no rows instead of all of them.
  const struct {
    const char *name;
    std::function<void(LocalQuery &)> build;
    QStringList expected;
  } cases[] = {
      {"eq number matches text", [](LocalQuery &q) { q.eq("room_number", 101); }, {"a", "b"}},
      {"eq text matches whole number only", [](LocalQuery &q) { q.eq("floor", "1"); }, {"a", "c"}},
      {"eq number matches number and its text",
       [](LocalQuery &q) { q.eq("floor", 1); },
       {"a", "c"}},
      {"neq keeps missing", [](LocalQuery &q) { q.neq("floor", 1); }, {"b", "d"}},
      {"gt instants by offset",
       [](LocalQuery &q) { q.gt("check_out", "2025-01-05T10:00:00Z"); },
       {"a"}},
      {"lte leaves out missing",
       [](LocalQuery &q) { q.lte("check_out", "2025-01-05T10:30:00.000Z"); },
       {"a", "c"}},
      {"gte numbers and numeric text", [](LocalQuery &q) { q.gte("floor", 1); }, {"a", "b", "c"}},
      {"lt numbers", [](LocalQuery &q) { q.lt("floor", 1.5); }, {"a", "c"}},
      {"in mixes kinds",
       [](LocalQuery &q) {
         // The text "101" finds a and also b, which stores the number. The number 103 finds d,
         // which stores the text.
         q.inFilter("room_number", {"101", 103});
       },
       {"a", "b", "d"}},
      {"in empty list", [](LocalQuery &q) { q.inFilter("room_number", {}); }, {}},
      {"not is null keeps set",
       [](LocalQuery &q) { q.not_("check_out", "is", QJsonValue()); },
       {"a", "c"}},
      {"not of another filter",
       [](LocalQuery &q) {
         // The negated list drops b as well, because its number 101 equals the text "101".
         q.not_("room_number", "in", QJsonArray{"101", "102"});
       },
       {"d"}},
      {"filters combine", [](LocalQuery &q) { q.eq("room_number", 101).eq("floor", 1.5); }, {"b"}},
      {"not of an unknown operator", [](LocalQuery &q) { q.not_("floor", "like", "x"); }, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    LocalQuery q = rooms().select().order("id");
    c.build(q);
    EXPECT_EQ(ids(run(q).rows()), c.expected) << c.name;
    // Read by column, the filters are checked on cells to the same result.
    LocalQuery byColumn = rooms().select("id").order("id").byColumn();
    // The filters use columns that are not selected, so these must be read for the check although
    // only id is asked for.
    c.build(byColumn);
    const ColumnTable t = run(byColumn).table();
    // Columns read only for a filter must not turn up in the result.
    EXPECT_EQ(t.columns, QStringList{"id"});
    EXPECT_EQ(ids(ColumnTableTest::rowsOf(t)), c.expected) << c.name;
  }
}

// The store narrows reads through its indexes (by value, by text order); the
// results must stay those of checking every document, also as documents
// change and transactions roll back.
TEST_F(LocalQueryRead, NarrowedReadsAgreeWithCheckingEveryDocumentThroughWrites) {
  // Mixes dates, times, other texts, numbers, a boolean, null and an array in one column. An index
  // ordered by text cannot rank all of these by itself, so this shows whether the narrowed read
  // checks what the index finds.
  const QJsonValue cells[] = {
      "2025-01-05", "2025-01-06", "2025-01-05T10:00:00Z", "2025-01",    "b", "", 20250105,
      1.5,          true,         QJsonValue(),           QJsonArray{1}};
  const QJsonValue bounds[] = {"2025-01-05", "2025-01-05T09:00:00Z", "a", 20250105};
  // The fixed seed repeats the same documents in each run, so a failure can be reproduced.
  QRandomGenerator rnd(11);
  const auto randomDoc = [&](int i) {
    Row r{{"id", QString::number(i)}, {"g", rnd.bounded(3) ? "x" : "y"}};
    // The pick goes one past the last cell. With 11 cells it runs from 0 to 11, and 11 leaves the
    // column out.
    const int pick = rnd.bounded(int(std::size(cells)) + 1);
    if (pick < int(std::size(cells))) r.insert("d", cells[pick]); // else the column is missing
    return r;
  };
  const auto &ops = kRangeOps;
  // Works out the expected ids from the store's current content, for each pair of range filters
  // and bounds, with and without the group filter. That makes 16 * 16 * 2 = 512 combinations per
  // call, each read both as rows and by column.
  const auto check = [&](const char *when) {
    const Rows all = LocalDb::all("hotel_rooms");
    for (const auto &lower : ops)
      for (const auto &upper : ops)
        for (const QJsonValue &lo : bounds)
          for (const QJsonValue &hi : bounds)
            for (const bool byGroup : {false, true}) {
              SCOPED_TRACE(byGroup ? "by group" : "all groups");
              QStringList expected;
              for (const Row &r : all) {
                const QJsonValue v = r.value("d");
                // Null and missing values never pass a range filter, so they are skipped before
                // compare could rank them.
                if (v.isNull() || v.isUndefined()) continue;
                if (!lower.holds(ValueRules::compare(v, lo)) ||
                    !upper.holds(ValueRules::compare(v, hi)))
                  continue;
                if (byGroup && r.value("g") != "x") continue;
                expected << r.value("id").toString();
              }
              // No order is asked for, so the row read is also held to the order in which all()
              // gave the documents.
              LocalQuery q = rooms().select();
              (q.*lower.apply)("d", lo);
              (q.*upper.apply)("d", hi);
              if (byGroup) q.eq("g", "x");
              LocalQuery byColumn = rooms().select("id").byColumn();
              (byColumn.*lower.apply)("d", lo);
              (byColumn.*upper.apply)("d", hi);
              if (byGroup) byColumn.eq("g", "x");
              QStringList read = ids(ColumnTableTest::rowsOf(run(byColumn).table()));
              // The read by column is compared as a sorted list, so this test leaves its order
              // open.
              read.sort();
              QStringList sortedExpected = expected;
              sortedExpected.sort();
              ASSERT_EQ(read, sortedExpected) << when << " by column";
              ASSERT_EQ(ids(run(q).rows()), expected)
                  << when << " d " << lower.name << " " << ValueRules::textForm(lo).toStdString()
                  << " and " << upper.name << " " << ValueRules::textForm(hi).toStdString();
            }
  };
  // check is handed over instead of being called once, so that it can run again as the documents
  // change.
  test::writeInRounds("hotel_rooms", rnd, 4, 2, randomDoc, check);
}

TEST_F(LocalQueryRead, OrdersBySeveralKeysWithMissingValuesLast) {
  Rows docs;
  for (int i = 0; i < 40; ++i) {
    // Spreads the 40 rooms evenly over floors 0 to 3, out of order. The room numbers on a floor
    // differ, so the strict comparison below can hold.
    const int floor = (i * 7) % 4;
    docs << Row{{"id", QString("r%1").arg(i)},
                {"floor", floor},
                {"room_number", QString::number(floor * 1000 + (i * 13) % 97 + 1)}};
  }
  // The only document without a floor, which must come last in both directions although its room
  // number is low.
  docs << Row{{"id", "nofloor"}, {"room_number", "1"}};
  seed("hotel_rooms", docs);
  const Rows sorted = run(rooms().select().order("floor").order("room_number")).rows();
  ASSERT_EQ(sorted.size(), 41);
  EXPECT_EQ(sorted.last().value("id").toString(), "nofloor");
  for (int i = 1; i < 40; ++i) {
    const Row &a = sorted[i - 1], &b = sorted[i];
    ASSERT_LE(a.value("floor").toInt(), b.value("floor").toInt());
    if (a.value("floor") == b.value("floor")) {
      // On floor 0, for example, room "53" comes before room "8", because room numbers are stored
      // as text.
      EXPECT_LT(a.value("room_number").toString(), b.value("room_number").toString()); // as text
    }
  }
  // Descending keeps missing values last too.
  const Rows desc = run(rooms().select().order("floor", false)).rows();
  EXPECT_EQ(desc.first().value("floor").toInt(), 3);
  EXPECT_EQ(desc.last().value("id").toString(), "nofloor");
}

TEST_F(LocalQueryRead, TimestampsOrderByInstant) {
  // Sorted as text, row 1 with 11:00 would lead the descending list. By instant it is 09:00 UTC
  // and comes after rows 2 and 4, and row 3 without a time stays last.
  seed("hotel_stays", {
                          Row{{"id", "1"}, {"created_at", "2025-01-05T11:00:00+02:00"}}, // 09:00Z
                          Row{{"id", "2"}, {"created_at", "2025-01-05T10:00:00Z"}},
                          Row{{"id", "3"}},
                          Row{{"id", "4"}, {"created_at", "2025-01-05T09:30:00.000Z"}},
                      });
  EXPECT_EQ(
      ids(run(OfflineClient::instance().from("hotel_stays").select().order("created_at", false))
              .rows()),
      (QStringList{"2", "4", "1", "3"}));
}

// Instants over the whole range the backend stores (4713 BC to 294276 AD, to
// the microsecond) and the six-digit years the reader takes; equal ranks are
// one instant written in two zones. A count of microseconds in 64 bits ends
// at 294247-01-10T04:00:54.775807Z.
TEST_F(LocalQueryRead, InstantsCompareAcrossTheWholeRange) {
  // The entries are in ascending order of rank, and the code below relies on that.
  // 294276-12-31T23:59:59-00:01 lies a minute later in UTC, at 00:00:59 of the next year, so it
  // ranks above the entries of rank 9.
  const struct {
    const char *text;
    int rank;
  } instants[] = {
      {"-999999-01-01T00:00:00Z", 0},       {"-4712-11-24T00:00:00Z", 1},
      {"-4712-11-24T00:00:00.000001Z", 2},  {"-4712-11-24T02:00:00.000001+02:00", 2},
      {"1969-12-31T23:59:59.999999Z", 3},   {"1970-01-01T00:00:00Z", 4},
      {"2025-01-05T10:00:00Z", 5},          {"294247-01-10T04:00:54.775807Z", 6},
      {"294247-01-10T04:00:54.775808Z", 7}, {"294276-12-31T23:59:59.999998Z", 8},
      {"294276-12-31T23:59:59.999999Z", 9}, {"294277-01-01T01:59:59.999999+02:00", 9},
      {"294276-12-31T23:59:59-00:01", 10},  {"999999-12-31T23:59:59.999999Z", 11},
  };
  // compare only promises a sign, so both sides are reduced to -1, 0 or 1 before they are
  // compared.
  const auto sign = [](int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); };
  Rows docs;
  for (qsizetype i = 0; i < qsizetype(std::size(instants)); ++i) {
    const auto &a = instants[i];
    // The id is the index padded to two digits, so ordering by id as text follows the table;
    // unpadded, "10" would come before "9".
    docs << Row{{"id", QString::number(i).rightJustified(2, '0')}, {"created_at", a.text}};
    for (const auto &b : instants) {
      SCOPED_TRACE(testing::Message() << a.text << " against " << b.text);
      EXPECT_EQ(sign(ValueRules::compare(a.text, b.text)), sign(a.rank - b.rank));
    }
  }
  seed("hotel_stays", docs);
  const auto stays = [] { return OfflineClient::instance().from("hotel_stays").select(); };
  // Picks the ids whose rank passes, in table order. docs[i] belongs to instants[i], so the two
  // lists must keep the same length and order.
  const auto idsWhere = [&](const std::function<bool(int)> &keep) {
    QStringList out;
    for (qsizetype i = 0; i < qsizetype(std::size(instants)); ++i)
      if (keep(instants[i].rank)) out << docs[i].value("id").toString();
    return out;
  };
  EXPECT_EQ(ids(run(stays().order("created_at")).rows()), idsWhere([](int) { return true; }));
  // The sort is stable: two spellings of one instant keep the store's order.
  Rows descending = docs;
  // Reversing the list would swap the two entries that share a rank. A stable sort keeps 02 before
  // 03 and 10 before 11, as the query has to.
  std::stable_sort(descending.begin(), descending.end(), [&](const Row &a, const Row &b) {
    return instants[a.value("id").toString().toInt()].rank >
           instants[b.value("id").toString().toInt()].rank;
  });
  EXPECT_EQ(ids(run(stays().order("created_at", false)).rows()), ids(descending));

  const auto &ops = kRangeOps;
  for (const auto &bound : instants)
    for (const auto &op : ops) {
      SCOPED_TRACE(testing::Message() << op.name << " " << bound.text);
      LocalQuery q = stays().order("id");
      (q.*op.apply)("created_at", bound.text);
      // The difference of the ranks stands in for the sign of compare, so equal instants in two
      // zones pass gte and lte but not gt and lt.
      EXPECT_EQ(ids(run(q).rows()),
                idsWhere([&](int rank) { return op.holds(rank - bound.rank); }));
    }
}

TEST_F(LocalQueryRead, LimitAndResultShapes) {
  seed("hotel_rooms", {Row{{"id", "b"}, {"floor", 2}}, Row{{"id", "a"}, {"floor", 2}}});
  // Without ordering, the first document in the store's order.
  EXPECT_EQ(ids(run(rooms().select().limit(1)).rows()),
            QStringList{LocalDb::all("hotel_rooms")[0].value("id").toString()});
  // A limit above the number of rows gives all of them.
  EXPECT_EQ(run(rooms().select().limit(5)).rows().size(), 2);

  // Both rows have floor 2. single does not fail over several rows but gives the first one in the
  // asked order, which is a.
  const QueryResult one = run(rooms().select().eq("floor", 2).order("id").single());
  ASSERT_TRUE(one.isRow());
  EXPECT_EQ(one.row().value("id").toString(), "a");

  try {
    run(rooms().select().eq("floor", 3).single());
    FAIL() << "single over no rows must fail";
  } catch (const BackendError &e) {
    // Callers can tell a missing row from other errors by this code, which PostgREST uses for the
    // same case.
    EXPECT_EQ(e.code, "PGRST116");
    EXPECT_EQ(e.message, "JSON object requested, multiple (or no) rows returned");
  }
  // maybeSingle answers the same empty read with a null result instead of an exception.
  const QueryResult none = run(rooms().select().eq("floor", 3).maybeSingle());
  EXPECT_TRUE(none.isNull());
  EXPECT_FALSE(none.maybeRow().has_value());
}

TEST_F(LocalQueryRead, ColumnListKeepsEmbeddedResourceNames) {
  seed("hotel_stays",
       {Row{{"id", "s1"}, {"guest_name", "x"}, {"profiles", QJsonObject{{"full_name", "ن"}}}}});
  // The comma inside the brackets does not split the list, and the spaces around the names are
  // dropped. The part in brackets is not a column name, so the stored object is returned under
  // profiles.
  const Row r = run(OfflineClient::instance()
                        .from("hotel_stays")
                        .select(" id, profiles(full_name, phone), "
                                "room_id")
                        .single())
                    .row();
  EXPECT_EQ(r.keys(), (QStringList{"id", "profiles", "room_id"}));
  EXPECT_EQ(r.value("profiles").toObject().value("full_name").toString(), "ن");
  // room_id was asked for but is not stored, and a whole row gives it as null instead of leaving
  // it out.
  EXPECT_TRUE(r.value("room_id").isNull());
}

TEST_F(LocalQueryRead, OneRunSharedByEveryAwait) {
  seed("hotel_rooms", {Row{{"id", "a"}}});
  LocalQuery q = rooms().select();
  const Rows first = run(q).rows();
  seed("hotel_rooms", {Row{{"id", "b"}}});
  // The copy shares the finished run of q, so it gives the old rows even though b has been stored
  // since. Fresh data needs a new query, as the last check shows.
  const LocalQuery copy = q;
  EXPECT_EQ(run(copy).rows(), first); // not run again
  EXPECT_EQ(run(rooms().select()).rows().size(), 2);
}

TEST_F(LocalQueryRead, AwaitedInsideACoroutineAsRowsOrRow) {
  seed("hotel_rooms", {Row{{"id", "a"}, {"floor", 1}}, Row{{"id", "b"}, {"floor", 2}}});
  // The lambda captures nothing, so the suspended coroutine does not depend on the closure. The
  // type of each variable decides whether the awaited result becomes Rows, a Row or a QueryResult.
  auto body = []() -> QCoro::Task<QStringList> {
    const Rows all = co_await rooms().select().order("id");
    const Row one = co_await rooms().select().eq("floor", 2).single();
    const QueryResult none = co_await rooms().select().eq("floor", 9).maybeSingle();
    co_return QStringList{QString::number(all.size()), one.value("id").toString(),
                          none.isNull() ? "null" : "row"};
  };
  EXPECT_EQ(test::await(body()), (QStringList{"2", "b", "null"}));
}

TEST_F(LocalQueryRead, NothingHappensUntilAwaitedAndThenOnALaterTurn) {
  {
    // Building a write does not start it. Events are processed once while the query is alive and
    // once after it is gone, and neither may store or queue anything.
    LocalQuery never = rooms().insert(Row{{"room_number", "7"}});
    QCoreApplication::processEvents();
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(LocalDb::all("hotel_rooms").isEmpty());
  EXPECT_EQ(LocalDb::outboxCount(), 0);

  // A started write whose task is dropped still runs, but not inside the call.
  LocalQuery q = rooms().insert(Row{{"room_number", "8"}});
  (void)q.exec();
  // Still 0 right after exec, because the write waits for a later turn of the event loop.
  EXPECT_EQ(LocalDb::outboxCount(), 0);
  // Waits for the run that exec began. A second run would leave two outbox entries and two rooms.
  run(q); // shares the same run
  EXPECT_EQ(LocalDb::outboxCount(), 1);
  EXPECT_EQ(LocalDb::all("hotel_rooms").size(), 1);
}

} // namespace

TEST_F(LocalQueryRead, ReadByColumnGivesTheValuesOfWholeRowsSealedOrNot) {
  // The name with quotes and a line break needs escapes in the stored JSON. The others bring
  // nested values, a stored null, the number 0 where another row has true, and columns that some
  // rows lack.
  const Rows docs = {
      Row{{"id", "e1"},
          {"provider_id", "h1"},
          {"full_name", "سالم \"الأمين\"\n"},
          {"is_active", true},
          {"extra", QJsonObject{{"a", QJsonArray{1, "x"}}}}},
      Row{{"id", "e2"}, {"provider_id", "h1"}, {"full_name", QJsonValue()}, {"is_active", 0}},
      Row{{"id", "e3"}, {"provider_id", "h2"}, {"full_name", "سعاد"}, {"n", 12.5}},
  };
  for (const char *table : {"provider_employees", "hotel_rooms"}) {
    SCOPED_TRACE(table);
    seed(table, docs);
    // A new query each time, because one that has run keeps its result.
    const auto from = [&] { return OfflineClient::instance().from(table); };
    const QString cols = "id,full_name,is_active,extra,n";
    const Rows whole = run(from().select(cols).eq("provider_id", "h1").order("id")).rows();
    const ColumnTable t =
        run(from().select(cols).eq("provider_id", "h1").order("id").byColumn()).table();
    // The columns come in the order of the select, which is what makes reading cells by position
    // valid.
    ASSERT_EQ(t.columns, cols.split(','));
    ASSERT_EQ(t.size(), 2);
    // A missing column is undefined in the table and null in a shaped row.
    for (qsizetype r = 0; r < t.size(); ++r)
      for (qsizetype c = 0; c < t.columns.size(); ++c) {
        const QJsonValue cell = ColumnTable::json(t.at(r, c));
        // Brings both forms together by treating an undefined cell as null before comparing.
        EXPECT_EQ(cell.isUndefined() ? QJsonValue() : cell, whole[r].value(t.columns[c]))
            << t.columns[c].toStdString();
      }
    EXPECT_EQ(run(from().select(cols).byColumn().limit(1)).table().size(), 1);
    // A read by column needs an explicit column list, and without one it is refused.
    EXPECT_THROW(run(from().select().byColumn()), std::invalid_argument);
  }
}

// Many documents are read by several threads; the rows come out whole and
// in the order the store found them.
TEST_F(LocalQueryRead, ReadByColumnOfManyDocumentsAgreesWithWholeRows) {
  QList<std::pair<QString, Row>> docs;
  // 45000 documents make the read large enough to be shared among threads. Every third is busy, so
  // the filter keeps 15000 rows.
  for (int i = 0; i < 45000; ++i) {
    // Padded to six digits, so the ids sort as text in the order of i.
    const QString id = QStringLiteral("r%1").arg(i, 6, 10, QLatin1Char('0'));
    Row r{{"id", id}, {"floor", i % 7}, {"status", i % 3 ? "free" : "busy"}};
    // Only some documents have a note, and its quotes are escaped in the stored JSON. Of the busy
    // rows, those at multiples of 3000 carry one, so rows of both kinds occur within one read.
    if (i % 1000 == 0) r.insert("note", "قال \"نعم\"");
    docs.append({id, r});
  }
  LocalDb::replaceTable("hotel_rooms", docs);
  const Rows whole = run(rooms().select("id,floor,note").eq("status", "busy")).rows();
  const ColumnTable t =
      run(rooms().select("id,floor,note").eq("status", "busy").byColumn()).table();
  // Has to stop the test on a difference, because the loop uses the same index for both results.
  ASSERT_EQ(t.size(), whole.size());
  for (qsizetype r = 0; r < t.size(); ++r) {
    // Neither read asks for an order, so comparing row by row also shows that rows read in
    // parallel are put back in sequence.
    ASSERT_EQ(ColumnTable::json(t.at(r, 0)), whole[r].value("id"));
    ASSERT_EQ(ColumnTable::json(t.at(r, 1)), whole[r].value("floor"));
    const QJsonValue note = ColumnTable::json(t.at(r, 2));
    ASSERT_EQ(note.isUndefined() ? QJsonValue() : note, whole[r].value("note"));
  }
}
