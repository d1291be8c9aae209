#include "test_support.h"

#include "offline/json_text.h"
#include "offline/local_db.h"
#include "offline/value_rules.h"

#include <QJsonArray>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

// The table as the database holds it, decoded without the store's memory.
Rows onDisk(const QString &table) {
  auto st = LocalDb::db().prepare("SELECT json FROM docs WHERE tbl = ? ORDER BY k");
  st.bind(1, table);
  Rows out;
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
        LocalDb::replaceTable(t, {{"b", doc("b")}, {"a", doc("a")}, {"c", doc("c")}});
      });
  }
  test::FreshDb db;
};

TEST_F(DocCache, ReadsFollowEveryWriteInTheStoresOrder) {
  for (const char *t : {"hotel_stays", "hotel_rooms"}) {
    ASSERT_EQ(LocalDb::all(t), onDisk(t)) << t;
    LocalDb::put(t, "aa", doc("aa"));
    LocalDb::put(t, "b", doc("b", "changed"));
    LocalDb::remove(t, "c");
    EXPECT_EQ(LocalDb::all(t), onDisk(t)) << t;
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
                 EXPECT_EQ(LocalDb::all("hotel_rooms").size(), 4);
                 LocalDb::replaceTable("hotel_stays", {{"q", doc("q")}});
                 throw std::runtime_error("refused");
               }),
               std::runtime_error);
  EXPECT_EQ(LocalDb::all("hotel_stays"), before);
  EXPECT_EQ(LocalDb::all("hotel_rooms"), roomsBefore);
}

TEST_F(DocCache, ChangesMadeAroundTheStoreAreSeen) {
  LocalDb::all("hotel_rooms");
  LocalDb::db().exec("UPDATE docs SET json = '{\"id\":\"a\",\"v\":7}' WHERE tbl = 'hotel_rooms' "
                     "AND k = 'a'");
  EXPECT_EQ(LocalDb::all("hotel_rooms"), onDisk("hotel_rooms"));

  // A transaction begun and rolled back outside tx().
  LocalDb::all("hotel_rooms");
  LocalDb::db().exec("BEGIN");
  LocalDb::put("hotel_rooms", "n", doc("n"));
  LocalDb::db().exec("ROLLBACK");
  EXPECT_EQ(LocalDb::all("hotel_rooms"), onDisk("hotel_rooms"));
  EXPECT_EQ(LocalDb::all("hotel_rooms").size(), 3);
}

TEST_F(DocCache, ValuesReadBackAsTheirJsonText) {
  LocalDb::all("hotel_rooms");
  LocalDb::put("hotel_rooms", "x", Row{{"id", "x"}, {"v", std::nan("")}, {"big", 1e300}});
  EXPECT_EQ(LocalDb::all("hotel_rooms"), onDisk("hotel_rooms"));
  LocalDb::reopen();
  EXPECT_EQ(LocalDb::all("hotel_rooms"), onDisk("hotel_rooms"));
}

TEST_F(DocCache, ColumnLookupAgreesWithTheEqualityRuleThroughWrites) {
  const QJsonValue values[] = {"5", 5, 5.5, "5.5", true, "true", QJsonValue(), "x", 0};
  QRandomGenerator rnd(7);
  const auto check = [&](const char *when) {
    const Rows all = LocalDb::all("hotel_rooms");
    for (const QJsonValue &q : values) {
      Rows expected;
      for (const Row &r : all)
        if (ValueRules::equals(r.value("v"), q)) expected << r;
      ASSERT_EQ(LocalDb::allWhere("hotel_rooms", "v", QJsonArray{q}), expected)
          << when << " " << ValueRules::textForm(q).toStdString();
    }
  };
  const auto randomDoc = [&](int i) {
    Row r{{"id", QString::number(i)}};
    const int pick = rnd.bounded(int(std::size(values)) + 1);
    if (pick < int(std::size(values))) r.insert("v", values[pick]); // else the column is missing
    return r;
  };
  for (int i = 0; i < 60; ++i)
    LocalDb::put("hotel_rooms", QString::number(i), randomDoc(i));
  check("after puts");
  for (int round = 0; round < 20; ++round) {
    const bool fail = round % 3 == 0;
    try {
      LocalDb::tx([&] {
        for (int j = 0; j < 5; ++j) {
          const int i = rnd.bounded(80);
          if (rnd.bounded(4) == 0)
            LocalDb::remove("hotel_rooms", QString::number(i));
          else
            LocalDb::put("hotel_rooms", QString::number(i), randomDoc(i));
        }
        if (fail) throw std::runtime_error("rolled back");
      });
    } catch (const std::runtime_error &) {
    }
    check(fail ? "after a rollback" : "after a commit");
  }
  EXPECT_EQ(LocalDb::all("hotel_rooms"), onDisk("hotel_rooms"));
}

} // namespace
