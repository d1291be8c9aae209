/*
 * Checks that the document store, which keeps tables in memory after a read, gives the same rows
 * as the database on disk. The tests read a table to fill that memory, then write through the
 * store, roll back or run SQL around it, and compare LocalDb::all with onDisk, which queries and
 * decodes the rows afresh. A column lookup is compared with a plain scan under ValueRules::equals.
 * The last test covers the history of changes that callers read from a mark onwards.
 */
#include "test_support.h"

#include "random_writes.h"

#include "offline/json_text.h"
#include "offline/local_db.h"
#include "offline/value_rules.h"

#include <QJsonArray>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace {

// The table as the database holds it, decoded without the store's memory.
Rows onDisk(const QString &table) {
  auto st = LocalDb::db().prepare("SELECT json FROM docs WHERE tbl = ? ORDER BY k");
  st.bind(1, table);
  Rows out;
  // A row that cannot be unsealed is left out and one that is not valid JSON becomes an empty row.
  while (st.step())
    if (const auto json = LocalDb::unseal(st.bytes(0)))
      out << JsonText::decodeObject(*json).value_or(Row());
  return out;
}

Row doc(const QString &id, const QJsonValue &v = 1) {
  return Row{{"id", id}, {"v", v}};
}

class DocCache : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *t : {"hotel_stays", "hotel_rooms"})
      LocalDb::tx([&] {
        // Written as b, a, c on purpose: reads have to come back in key order, not in the order of
        // writing.
        LocalDb::replaceTable(t, {{"b", doc("b")}, {"a", doc("a")}, {"c", doc("c")}});
      });
  }
  test::FreshDb db;
};

TEST_F(DocCache, ReadsFollowEveryWriteInTheStoresOrder) {
  for (const char *t : {"hotel_stays", "hotel_rooms"}) {
    // Also loads the table into memory, so the three writes below have to reach the kept copy and
    // not just the disk.
    ASSERT_EQ(LocalDb::all(t), onDisk(t)) << t;
    LocalDb::put(t, "aa", doc("aa"));
    LocalDb::put(t, "b", doc("b", "changed"));
    LocalDb::remove(t, "c");
    EXPECT_EQ(LocalDb::all(t), onDisk(t)) << t;
    // Three documents, plus "aa", minus "c". The new key belongs between "a" and "b", so appending
    // it at the end would fail the comparison above.
    EXPECT_EQ(LocalDb::all(t).size(), 3);
  }
}

TEST_F(DocCache, RolledBackTransactionLeavesReadsAsBefore) {
  LocalDb::all("hotel_stays"); // kept in memory
  const Rows before = onDisk("hotel_stays");
  const Rows roomsBefore = onDisk("hotel_rooms");
  EXPECT_THROW(LocalDb::tx([] {
                 LocalDb::put("hotel_stays", "d", doc("d"));
                 LocalDb::put("hotel_stays", "a", doc("a", 2));
                 LocalDb::remove("hotel_stays", "b");
                 LocalDb::put("hotel_rooms", "z", doc("z")); // rooms first read below
                 // This first read happens inside the transaction and sees 3 + 1 rows. What it
                 // keeps in memory includes "z" and must not outlive the rollback.
                 EXPECT_EQ(LocalDb::all("hotel_rooms").size(), 4);
                 LocalDb::replaceTable("hotel_stays", {{"q", doc("q")}});
                 // The exception makes tx() roll back and comes out of it again, which the
                 // surrounding EXPECT_THROW relies on.
                 throw std::runtime_error("refused");
               }),
               std::runtime_error);
  EXPECT_EQ(LocalDb::all("hotel_stays"), before);
  EXPECT_EQ(LocalDb::all("hotel_rooms"), roomsBefore);
}

TEST_F(DocCache, ChangesMadeAroundTheStoreAreSeen) {
  LocalDb::all("hotel_rooms");
  // The table was read just before, so without noticing this direct UPDATE the store would go on
  // giving the old value of "a".
  LocalDb::db().exec("UPDATE docs SET json = '{\"id\":\"a\",\"v\":7}' WHERE tbl = 'hotel_rooms' "
                     "AND k = 'a'");
  EXPECT_EQ(LocalDb::all("hotel_rooms"), onDisk("hotel_rooms"));

  // A transaction begun and rolled back outside tx().
  LocalDb::all("hotel_rooms");
  LocalDb::db().exec("BEGIN");
  LocalDb::put("hotel_rooms", "n", doc("n"));
  // The store did not begin this transaction, yet it has to drop "n" from memory when the rollback
  // removes it from disk.
  LocalDb::db().exec("ROLLBACK");
  EXPECT_EQ(LocalDb::all("hotel_rooms"), onDisk("hotel_rooms"));
  EXPECT_EQ(LocalDb::all("hotel_rooms").size(), 3);
}

TEST_F(DocCache, ValuesReadBackAsTheirJsonText) {
  LocalDb::all("hotel_rooms");
  // JSON text has no NaN, so the row read back must hold what the text can say and not the number
  // put in. The comparison after the reopen shows the same without any memory of the write.
  LocalDb::put("hotel_rooms", "x", Row{{"id", "x"}, {"v", std::nan("")}, {"big", 1e300}});
  EXPECT_EQ(LocalDb::all("hotel_rooms"), onDisk("hotel_rooms"));
  LocalDb::reopen();
  EXPECT_EQ(LocalDb::all("hotel_rooms"), onDisk("hotel_rooms"));
}

TEST_F(DocCache, ColumnLookupAgreesWithTheEqualityRuleThroughWrites) {
  // Values that are easy to confuse in a lookup: the number 5 and the text "5", true and "true",
  // null and 0.
  const QJsonValue values[] = {"5", 5, 5.0, 5.5, "5.5", true, "true", QJsonValue(), "x", 0};
  // Each value alone, each beside the next, and all of them.
  QList<QJsonArray> lists{QJsonArray()};
  for (size_t i = 0; i < std::size(values); ++i) {
    lists << QJsonArray{values[i]} << QJsonArray{values[i], values[(i + 1) % std::size(values)]};
    // The first list starts empty and collects the ten values, so it ends as the one that holds
    // them all; the pair for the last value wraps round to the first.
    lists.first().append(values[i]);
  }
  // A fixed seed gives the same sequence of writes in each run, so a failure can be repeated.
  QRandomGenerator rnd(7);
  const auto check = [&](const char *when) {
    const Rows all = LocalDb::all("hotel_rooms");
    for (const QJsonArray &list : lists) {
      const QString shown = QString::fromUtf8(JsonText::encode(QJsonValue(list)));
      SCOPED_TRACE(testing::Message() << when << ", values " << shown.toStdString());
      // Collected in the order of all(), so the comparison covers the order of the lookup's rows
      // too.
      Rows expected;
      for (const Row &r : all)
        if (std::any_of(list.begin(), list.end(),
                        [&](const QJsonValue &q) { return ValueRules::equals(r.value("v"), q); }))
          expected << r;
      ASSERT_EQ(LocalDb::allWhere("hotel_rooms", "v", list), expected);
    }
  };
  const auto randomDoc = [&](int i) {
    Row r{{"id", QString::number(i)}};
    // Gives 0 to 10 for ten values; 10 stands for a document without the column, which is not the
    // same as one holding null.
    const int pick = rnd.bounded(int(std::size(values)) + 1);
    if (pick < int(std::size(values))) r.insert("v", values[pick]); // else the column is missing
    return r;
  };
  test::writeInRounds("hotel_rooms", rnd, 20, 3, randomDoc, check);
  EXPECT_EQ(LocalDb::all("hotel_rooms"), onDisk("hotel_rooms"));
}

TEST_F(DocCache, HistoryListsEveryWriteSinceAMark) {
  const quint64 mark = LocalDb::changeMark();
  LocalDb::put("hotel_stays", "a", doc("a", 2));
  LocalDb::remove("hotel_stays", "b");
  LocalDb::put("hotel_folio_charges", "n", doc("n")); // a new document
  EXPECT_THROW(LocalDb::tx([] {
                 LocalDb::put("hotel_stays", "r", doc("r"));
                 throw std::runtime_error("refused");
               }),
               std::runtime_error);
  const auto changes = LocalDb::changesSince(mark);
  ASSERT_TRUE(changes);
  // One replaced, one removed, one new and one rolled back. `before` is empty for a new document
  // and `after` for a removed one.
  ASSERT_EQ(changes->size(), 4);
  const LocalDb::DocChange &put = changes->at(0);
  EXPECT_EQ(put.table, "hotel_stays");
  EXPECT_EQ(put.key, "a");
  EXPECT_EQ(put.before, doc("a"));
  EXPECT_EQ(put.after, doc("a", 2));
  EXPECT_EQ(changes->at(1).before, doc("b"));
  EXPECT_FALSE(changes->at(1).after);
  EXPECT_FALSE(changes->at(2).before);
  EXPECT_EQ(changes->at(3).key, "r"); // rolled back, still listed
  EXPECT_FALSE(changes->at(3).before);
  EXPECT_TRUE(LocalDb::changesSince(LocalDb::changeMark())->isEmpty());

  // What changes documents without saying which ends the history before it.
  const struct {
    const char *what;
    std::function<void()> change;
  } endings[] = {
      {"a table replaced",
       [] {
         LocalDb::replaceTable("hotel_rooms", {{"a", doc("a")}});
       }},
      {"a write around the store",
       [] { LocalDb::db().exec("DELETE FROM docs WHERE tbl = 'hotel_rooms'"); }},
      {"a reopen", [] { LocalDb::reopen(); }},
      {"more writes than are kept",
       [] {
         // Writes the same document again and again: it is the number of writes, not of documents,
         // that pushes the mark out of the history.
         for (int i = 0; i < 5000; ++i)
           LocalDb::put("hotel_rooms", "w", doc("w", i));
       }},
  };
  for (const auto &e : endings) {
    SCOPED_TRACE(e.what);
    const quint64 before = LocalDb::changeMark();
    e.change();
    // The answer is no list at all instead of a partial one, so a caller knows that it has to read
    // the tables again.
    EXPECT_FALSE(LocalDb::changesSince(before)) << e.what;
    // A mark taken after the break works again: the single put that follows is the one change
    // listed.
    const quint64 after = LocalDb::changeMark();
    LocalDb::put("hotel_rooms", "x", doc("x"));
    ASSERT_TRUE(LocalDb::changesSince(after)) << e.what;
    EXPECT_EQ(LocalDb::changesSince(after)->size(), 1) << e.what;
  }
}

} // namespace
