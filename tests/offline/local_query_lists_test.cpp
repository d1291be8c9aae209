/*
 * Checks that inFilter with lists of ten values picks the same rows as the general equality rules
 * would. One set of documents holds the same column as text, number, boolean, null and not at all,
 * and each list runs against it twice: as the only filter, and behind an eq filter. Both runs must
 * give the same ids.
 */
#include "test_support.h"

#include "offline/doc_key.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

class LocalQueryLists : public ::testing::Test {
protected:
  void SetUp() override { OfflineClient::resetForTests(); }
  void TearDown() override { OfflineClient::resetForTests(); }
  // As a member it is built before SetUp and destroyed after TearDown, so the client is reset both
  // times while the store exists.
  test::FreshDb db;
};

QStringList ids(const Rows &rows) {
  QStringList out;
  for (const Row &r : rows)
    out << r.value("id").toString();
  return out;
}

// Long lists are matched through a set of text forms; they must keep the
// equality rules of short ones (numbers by value or text, null only to null),
// whether the list narrows the table or is checked after another filter.
TEST_F(LocalQueryLists, LongListsKeepTheEqualityRules) {
  const Rows docs = {
      Row{{"id", "a"}, {"status", "s"}, {"room_number", "101"}},
      Row{{"id", "b"}, {"status", "s"}, {"room_number", 101}},
      Row{{"id", "c"}, {"status", "s"}, {"room_number", "102"}},
      Row{{"id", "d"}, {"status", "s"}, {"room_number", 1.5}},
      Row{{"id", "e"}, {"status", "s"}, {"room_number", true}},
      Row{{"id", "f"}, {"status", "s"}, {"room_number", QJsonValue()}},
      Row{{"id", "g"}, {"status", "s"}},
      Row{{"id", "h"}, {"status", "s"}, {"room_number", "x"}},
      Row{{"id", "i"}, {"status", "s"}, {"room_number", 7.0}},
  };
  LocalDb::tx([&] {
    for (const Row &r : docs)
      LocalDb::put("hotel_rooms", keyOf("hotel_rooms", r), r);
  });
  // In the first list "101" finds both the text and the number, "7" finds 7.0 and "true" finds the
  // boolean. The null finds f, which stores null, and g, which lacks the column.
  const struct {
    const char *name;
    QJsonArray list;
    QStringList expected;
  } cases[] = {
      {"mixed kinds with null",
       {"101", 102, QJsonValue(), "true", "7", 8, 9, 10, 11, 12},
       {"a", "b", "c", "e", "f", "g", "i"}},
      {"texts only",
       {"101", "102", "1.5", "q", "r", "s", "t", "u", "v", "w"},
       {"a", "b", "c", "d"}},
      {"numbers only", {101, 1.5, 7, 20, 21, 22, 23, 24, 25, 26}, {"a", "b", "d", "i"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const LocalQuery first =
        OfflineClient::instance().from("hotel_rooms").select("id").inFilter("room_number", c.list);
    EXPECT_EQ(ids(test::await(first.exec()).rows()), c.expected) << c.name << " (first)";
    // All documents have status s, so eq drops none of them and the list has to do the same work
    // as before.
    const LocalQuery after = OfflineClient::instance()
                                 .from("hotel_rooms")
                                 .select("id")
                                 .eq("status", "s")
                                 .inFilter("room_number", c.list);
    EXPECT_EQ(ids(test::await(after.exec()).rows()), c.expected) << c.name << " (after)";
  }
}

} // namespace
