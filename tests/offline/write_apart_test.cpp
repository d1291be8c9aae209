#include "test_support.h"

#include "offline/local_db.h"
#include "offline/offline_client.h"

#include <QJsonArray>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

Row room(const QString &id, const QString &status) {
  return Row{{"id", id}, {"provider_id", "p1"}, {"room_number", id}, {"status", status}};
}

QList<std::pair<QString, Row>> rooms(int count, const QString &status) {
  QList<std::pair<QString, Row>> docs;
  for (int i = 0; i < count; ++i)
    docs.append({QString::number(i), room(QString::number(i), status)});
  return docs;
}

QStringList statuses() {
  QStringList out;
  const QueryResult rows = test::await(OfflineClient::instance()
                                           .from("hotel_rooms")
                                           .select("status")
                                           .eq("provider_id", "p1")
                                           .exec());
  for (const Row &r : rows.rows())
    out << r.value("status").toString();
  out.removeDuplicates();
  return out;
}

class WriteApart : public ::testing::Test {
protected:
  void SetUp() override {
    OfflineClient::resetForTests();
    LocalDb::tx([] { LocalDb::replaceTable("hotel_rooms", rooms(50, "available")); });
  }
  void TearDown() override { OfflineClient::resetForTests(); }
  test::FreshDb db;
};

TEST_F(WriteApart, ReadsAfterwardsSeeTheNewDocumentsAndTheHistoryStartsAgain) {
  ASSERT_EQ(statuses(), QStringList{"available"}); // decoded and kept in memory
  const quint64 mark = LocalDb::changeMark();
  const std::function<void(LocalDb::Writer &)> fn = [](LocalDb::Writer &w) {
    w.replaceTable("hotel_rooms", rooms(50, "cleaning"));
    w.put("hotel_rooms", "7", room("7", "occupied"));
    w.setMeta("lastSync", QStringLiteral("x"));
  };
  test::await(LocalDb::writeApart(fn));
  EXPECT_EQ(statuses(), (QStringList{"cleaning", "occupied"}));
  EXPECT_EQ(LocalDb::all("hotel_rooms").size(), 50);
  EXPECT_EQ(LocalDb::getMeta("lastSync"), QStringLiteral("x"));
  EXPECT_FALSE(LocalDb::changesSince(mark));
}

// The history is asked straight after a write apart, with no read of the store between: the
// documents it wrote are not left out of the changes since an earlier mark, and a mark taken
// then still answers for what follows.
TEST_F(WriteApart, TheHistoryEndsAtAWriteApartWithNoReadInBetween) {
  const quint64 mark = LocalDb::changeMark();
  LocalDb::put("hotel_rooms", "1", room("1", "cleaning"));
  const std::function<void(LocalDb::Writer &)> fn = [](LocalDb::Writer &w) {
    w.put("hotel_rooms", "7", room("7", "occupied"));
  };
  test::await(LocalDb::writeApart(fn));
  EXPECT_FALSE(LocalDb::changesSince(mark));
  const quint64 after = LocalDb::changeMark();
  LocalDb::put("hotel_rooms", "8", room("8", "cleaning"));
  const auto changes = LocalDb::changesSince(after);
  ASSERT_TRUE(changes);
  ASSERT_EQ(changes->size(), 1);
  EXPECT_EQ(changes->first().key, "8");
}

// A write apart commits in slices: what fails rolls back the slice it met and
// stores nothing after it, the slices committed before stay; once the store
// was opened again (a backup restored) nothing more is committed.
TEST_F(WriteApart, AFailureOrAReopenMeanwhileStoresNothingFromItsSliceOn) {
  const struct {
    const char *what;
    bool reopen;
    QStringList kept; // statuses of rooms 1 and 2 afterwards
  } cases[] = {{"the writes fail", false, {"cleaning", "available"}},
               {"the store is opened again", true, {"available", "available"}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    LocalDb::tx([] { LocalDb::replaceTable("hotel_rooms", rooms(50, "available")); });
    const std::function<void(LocalDb::Writer &)> fn = [&c](LocalDb::Writer &w) {
      w.put("hotel_rooms", "1", room("1", "cleaning"));
      QThread::msleep(c.reopen ? 300 : 60); // the next write begins a slice; the reopen runs
      w.put("hotel_rooms", "2", room("2", "cleaning"));
      throw std::runtime_error("refused");
    };
    if (c.reopen) QTimer::singleShot(50, [] { LocalDb::reopen(); });
    EXPECT_ANY_THROW(test::await(LocalDb::writeApart(fn)));
    EXPECT_EQ(LocalDb::all("hotel_rooms").size(), 50);
    QStringList kept;
    for (const char *id : {"1", "2"})
      kept << LocalDb::allWhere("hotel_rooms", "id", QJsonArray{id})
                  .value(0)
                  .value("status")
                  .toString();
    EXPECT_EQ(kept, c.kept);
  }
}

// A write of the window's thread while a write apart holds the file waits
// for it, and both land.
TEST_F(WriteApart, AWriteMeanwhileWaitsAndBothLand) {
  bool written = false;
  QTimer::singleShot(50, [&] {
    test::await(
        OfflineClient::instance().from("hotel_rooms").insert(room("new", "available")).exec());
    written = true;
  });
  const std::function<void(LocalDb::Writer &)> fn = [](LocalDb::Writer &w) {
    w.put("hotel_rooms", "3", room("3", "maintenance"));
    QThread::msleep(300);
  };
  test::await(LocalDb::writeApart(fn));
  while (!written)
    QCoreApplication::processEvents();
  const Rows all = LocalDb::all("hotel_rooms");
  EXPECT_EQ(all.size(), 51);
  EXPECT_EQ(LocalDb::allWhere("hotel_rooms", "id", QJsonArray{"3"}).value(0).value("status"),
            "maintenance");
}

} // namespace
