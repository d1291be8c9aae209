/*
 * Checks that local writes handed over as one list stand or fall together: they are stored and
 * queued in list order with a single notification, or a refusal removes the writes before it as
 * well. The tests build queries without running them, pass them to runTogether, then read the
 * documents, the outbox and the result each query object holds.
 */
#include "test_support.h"

#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "platform/backend/backend_error.h"

#include <gtest/gtest.h>

namespace {

LocalQuery from(const QString &table) {
  return OfflineClient::instance().from(table);
}

Row roomRow(const QString &id, const QString &number) {
  return {{"id", id}, {"provider_id", "p1"}, {"room_type_id", "t1"}, {"room_number", number}};
}

class LocalTogether : public ::testing::Test {
protected:
  void SetUp() override { OfflineClient::resetForTests(); }
  void TearDown() override { OfflineClient::resetForTests(); }
  test::FreshDb db;
};

} // namespace

TEST_F(LocalTogether, AllStoredAndQueuedInOrderWithTheirResults) {
  int told = 0;
  OfflineClient::setOnLocalWrite([&told] { ++told; });
  LocalQuery first = from("hotel_rooms").insert(roomRow("a", "1"));
  first.select("id").single();
  LocalQuery::runTogether({first, from("hotel_rooms").insert(roomRow("b", "2")),
                           from("hotel_rooms").update({{"status", "cleaning"}}).eq("id", "a")});
  // Awaiting a query that has already run gives its earlier result; the two inserts counted in the
  // outbox below show that it does not write again.
  EXPECT_EQ(test::await(first.exec()).row().value("id").toString(), "a");
  EXPECT_EQ(LocalDb::all("hotel_rooms").size(), 2);
  QStringList ops;
  for (const OutboxEntry &e : LocalDb::outbox())
    ops << e.table + ":" + e.op;
  EXPECT_EQ(ops, QStringList({"hotel_rooms:insert", "hotel_rooms:insert", "hotel_rooms:update"}));
  EXPECT_EQ(told, 1);
}

TEST_F(LocalTogether, ALaterRefusalLeavesNothingOfTheEarlierWrites) {
  LocalQuery::runTogether({from("hotel_rooms").insert(roomRow("a", "1"))});
  const int queued = LocalDb::outboxCount();
  // This query goes second in the list, so row b has been accepted by the time the refusal comes,
  // and the row count of 1 shows that b was undone.
  const auto second = from("hotel_rooms").insert(roomRow("c", "1")); // number taken
  try {
    LocalQuery::runTogether({from("hotel_rooms").insert(roomRow("b", "2")), second});
    FAIL() << "the duplicate was stored";
  } catch (const BackendError &e) {
    EXPECT_EQ(e.code, "23505");
  }
  EXPECT_EQ(LocalDb::all("hotel_rooms").size(), 1);
  EXPECT_EQ(LocalDb::outboxCount(), queued);
  // The failed query gives its error to whoever awaits it.
  EXPECT_THROW(test::await(second.exec()), BackendError);
}
