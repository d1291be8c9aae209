#include "test_support.h"

#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/read_apart.h"

#include <QSet>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <mutex>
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

// Reads alongside run at once, each on a thread of its own, and read what the
// read apart reads; the error of any of them comes out; outside a read apart
// they are refused.
TEST_F(ReadApart, ReadsAlongsideRunOnThreadsOfTheirOwn) {
  QSet<QThread *> threads;
  std::mutex lock;
  std::atomic<int> started = 0;
  QList<qsizetype> sizes(3);
  std::vector<std::function<void()>> reads;
  for (int i = 0; i < 3; ++i)
    reads.push_back([&, i] {
      {
        const std::lock_guard guard(lock);
        threads.insert(QThread::currentThread());
      }
      // None ends before all have started: they run at the same time.
      ++started;
      while (started < 3)
        QThread::msleep(1);
      sizes[i] = LocalDb::all("hotel_rooms").size();
    });
  const std::function<void()> read = [&] { readAlongside(reads); };
  test::await(readApart(read));
  EXPECT_EQ(threads.size(), 3);
  EXPECT_EQ(sizes, (QList<qsizetype>{3, 3, 3}));

  reads.push_back([] { throw std::runtime_error("stop"); });
  started = 0; // the fourth read throws at once
  EXPECT_THROW(test::await(readApart(read)), std::runtime_error);
  EXPECT_THROW(readAlongside(reads), std::logic_error);
}

} // namespace
