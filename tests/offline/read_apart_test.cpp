#include "test_support.h"

#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/read_apart.h"

#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <stdexcept>

namespace {

Row room(const QString &id, const QString &status) {
  return Row{{"id", id}, {"provider_id", "p1"}, {"room_number", id}, {"status", status}};
}

// Counts the steps the window's own connection runs.
int countSteps(void *steps) {
  ++*static_cast<int *>(steps);
  return 0;
}

class ReadApart : public ::testing::Test {
protected:
  void SetUp() override {
    OfflineClient::resetForTests();
    for (const QString id : {"1", "2", "3"})
      LocalDb::put("hotel_rooms", id, room(id, id == "2" ? "occupied" : "available"));
  }
  void TearDown() override {
    sqlite3_progress_handler(LocalDb::db().handle(), 0, nullptr, nullptr);
    OfflineClient::resetForTests();
  }
  test::FreshDb db;
};

// The reads run on another thread and connection while the window's event
// loop keeps turning, and give what the window's own reads give.
TEST_F(ReadApart, ReadsOnAThreadApartWhileTheWindowTurns) {
  const BackendFilter busy{BackendFilter::Op::Eq, "status", QJsonValue("occupied"), false};
  const Rows here = LocalDb::candidates("hotel_rooms", {busy});
  int windowSteps = 0;
  sqlite3_progress_handler(LocalDb::db().handle(), 1, countSteps, &windowSteps);
  std::atomic<bool> windowTurned = false;
  QTimer::singleShot(0, [&] { windowTurned = true; });
  QThread *readOn = nullptr;
  Rows all, apart;
  ColumnTable numbers;
  const std::function<void()> read = [&] {
    readOn = QThread::currentThread();
    // The window's timer fires while this read waits for it.
    while (!windowTurned)
      QThread::msleep(1);
    all = LocalDb::all("hotel_rooms");
    apart = LocalDb::candidates("hotel_rooms", {busy});
    numbers = LocalDb::columns("hotel_rooms", {}, {"room_number", "status"});
  };
  test::await(readApart(read));
  EXPECT_NE(readOn, QThread::currentThread());
  EXPECT_EQ(windowSteps, 0);
  EXPECT_EQ(all.size(), 3);
  EXPECT_EQ(apart, here);
  ASSERT_EQ(numbers.size(), 3);
  EXPECT_EQ(numbers.at(1, 1).toString(), "occupied");
}

// What the read throws comes out of the task; the read connection writes
// nothing, and the window's connection goes on as it was.
TEST_F(ReadApart, AFailedReadThrowsAndTheStoreGoesOn) {
  const std::function<void()> fails = [] {
    LocalDb::all("hotel_rooms");
    throw std::runtime_error("stop");
  };
  EXPECT_THROW(test::await(readApart(fails)), std::runtime_error);
  const std::function<void()> writes = [] { LocalDb::put("hotel_rooms", "9", room("9", "x")); };
  EXPECT_THROW(test::await(readApart(writes)), std::logic_error);
  LocalDb::put("hotel_rooms", "4", room("4", "available"));
  EXPECT_EQ(LocalDb::all("hotel_rooms").size(), 4);
}

} // namespace
