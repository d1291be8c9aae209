#include "fake_backend.h"
#include "test_support.h"

#include "offline/desktop_auth.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/offline_sync.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

using Op = BackendQuery::Operation;
const QString kHotel = QStringLiteral("h1");

class SyncTest : public ::testing::Test {
public:
  void SetUp() override {
    backend = new FakeBackend;
    BackendClient::setInstance(backend);
    OfflineSync::resetForTests();
    OfflineClient::setCurrentUserId([this] { return writer; });
    signInLocally(QStringLiteral("u1"));
    backend->signIn(QStringLiteral("u1"));
  }
  void TearDown() override {
    OfflineSync::resetForTests();
    DesktopAuth::resetForTests();
    OfflineClient::setCurrentUserId(nullptr);
    BackendClient::setInstance(nullptr);
  }

  void signInLocally(const QString &uid) {
    LocalUser u;
    u.uid = uid;
    u.providerId = kHotel;
    DesktopAuth::setCurrentUser(u);
    writer = uid;
  }

  qint64 queue(const QString &table, const QString &op, const QJsonValue &payload,
               const QJsonArray &filters = {}) {
    qint64 seq = 0;
    LocalDb::tx([&] { seq = LocalDb::enqueue(table, op, payload, filters); });
    return seq;
  }

  QStringList outboxTables() {
    QStringList t;
    for (const auto &e : LocalDb::outbox())
      t << e.table + ":" + e.payload.toObject().value("id").toString();
    return t;
  }

  // Refuses the requests to one table (or "_upload:..." / "_rpc:...") with the given error.
  template <typename E> void refuse(const QString &table, E error) {
    auto prev = backend->before;
    backend->before = [table, error, prev](const FakeBackend::Request &r) {
      if (r.table == table && r.op != Op::Select) throw error;
      if (prev) prev(r);
    };
  }

  OfflineSync &sync() { return OfflineSync::instance(); }
  void runCycle() { test::await(sync().cycle()); }

  test::FreshDb db;
  FakeBackend *backend = nullptr;
  QString writer;
};

QJsonObject room(const char *id) {
  return QJsonObject{{"id", id}, {"provider_id", "h1"}, {"room_number", id}};
}

} // namespace

TEST_F(SyncTest, OfflineWritesWaitAndAreSentInOrderOnceOnline) {
  backend->healthy = false;
  queue("hotel_rooms", "insert", room("a"));
  queue("hotel_rooms", "update", QJsonObject{{"status", "cleaning"}},
        QJsonArray{QJsonArray{"eq", "id", "a"}});
  sync().start(kHotel);
  EXPECT_FALSE(sync().online());
  EXPECT_EQ(sync().pending(), 2);
  EXPECT_EQ(backend->countOf("hotel_rooms", Op::Insert), 0);

  backend->healthy = true;
  runCycle();
  EXPECT_TRUE(sync().online());
  EXPECT_EQ(sync().pending(), 0);
  ASSERT_EQ(backend->tables["hotel_rooms"].size(), 1);
  // The pull that followed brought the backend's room back.
  EXPECT_EQ(LocalDb::all("hotel_rooms").first().value("status").toString(), "cleaning");
}

TEST_F(SyncTest, ForeignEntriesAreSkippedAndLeftInPlace) {
  writer = "uA";
  queue("hotel_rooms", "insert", room("a1"));
  writer = "u1";
  queue("hotel_rooms", "insert", room("b1"));
  writer = "";
  queue("hotel_rooms", "insert", room("n1")); // nobody's: sent
  sync().start(kHotel);
  EXPECT_TRUE(sync().foreignPending());
  EXPECT_EQ(outboxTables(), QStringList{"hotel_rooms:a1"});
  EXPECT_EQ(backend->tables["hotel_rooms"].size(), 2);
}

TEST_F(SyncTest, RefusalsFollowTheDecisionTable) {
  backend->tables["hotel_rooms"].append(room("dup-there"));
  refuse("hotel_shift_types", BackendError("denied", "42501"));
  refuse("hotel_stays", BackendError("overlap", "23P01"));
  queue("hotel_rooms", "insert", room("dup-there"));                // arrived earlier: dropped
  queue("hotel_shift_types", "upsert", QJsonObject{{"code", "M"}}); // drop set
  queue("hotel_stays", "update", QJsonObject{{"total", 5}},
        QJsonArray{QJsonArray{"eq", "id", "s1"}}); // conflict
  queue("hotel_rooms", "bogus", room("x"));        // unknown op: leaves without a request
  queue("_storage", "upload", QJsonObject{{"bucket", "hotel-guest-docs"}, {"path", "h1/gone.jpg"}});
  sync().start(kHotel);
  EXPECT_EQ(sync().pending(), 0);
  const Rows conflicts = LocalDb::conflicts();
  ASSERT_EQ(conflicts.size(), 1);
  EXPECT_EQ(conflicts[0].value("table").toString(), "hotel_stays");
  EXPECT_EQ(conflicts[0].value("code").toString(), "23P01");
  EXPECT_EQ(conflicts[0].value("error").toString(), "overlap");
  EXPECT_EQ(backend->tables["hotel_rooms"].size(), 1);
  EXPECT_TRUE(backend->files.isEmpty());
}

TEST_F(SyncTest, DuplicateWhoseIdIsMissingBecomesAConflict) {
  refuse("hotel_rooms", BackendError("duplicate room number", "23505"));
  queue("hotel_rooms", "insert", room("r9"));
  sync().start(kHotel);
  ASSERT_EQ(LocalDb::conflicts().size(), 1);
  EXPECT_EQ(LocalDb::conflicts()[0].value("code").toString(), "23505");
}

TEST_F(SyncTest, StoppingRefusalsKeepTheEntryAtTheHead) {
  struct Case {
    const char *name;
    std::function<void(SyncTest &)> arrange;
    bool needsLink;
    int tries;
    int conflicts;
  } cases[] = {
      {"token refused",
       [](SyncTest &t) { t.refuse("hotel_rooms", BackendError("JWT expired", "PGRST301")); }, true,
       0, 0},
      {"network failure",
       [](SyncTest &t) { t.refuse("hotel_rooms", BackendNetworkError("connection reset")); }, false,
       1, 0},
      {"server error status on upload",
       [](SyncTest &t) {
         t.refuse("_upload:hotel-guest-docs/h1/a.jpg",
                  BackendStorageError("busy", "503", {}, {}, 503));
       },
       false, 1, 0},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    for (const auto &e : LocalDb::outbox())
      LocalDb::removeOutbox(e.seq);
    LocalDb::deleteAllConflicts();
    SetUp();
    const QString file = LocalDb::filePath("hotel-guest-docs", "h1/a.jpg");
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("jpeg");
    f.close();
    c.arrange(*this);
    if (QString(c.name).contains("upload"))
      queue("_storage", "upload",
            QJsonObject{{"bucket", "hotel-guest-docs"}, {"path", "h1/a.jpg"}});
    else
      queue("hotel_rooms", "insert", room("r1"));
    queue("hotel_payments", "insert", QJsonObject{{"id", "p1"}});
    sync().start(kHotel);
    EXPECT_EQ(sync().needsLink(), c.needsLink);
    const auto out = LocalDb::outbox();
    ASSERT_EQ(out.size(), 2); // the push stopped at the first entry
    EXPECT_EQ(out[0].tries, c.tries);
    EXPECT_EQ(backend->countOf("hotel_payments", Op::Insert), 0);
    EXPECT_EQ(LocalDb::conflictCount(), c.conflicts);
  }
}

TEST_F(SyncTest, RefusedUploadBecomesAStorageConflict) {
  const QString file = LocalDb::filePath("hotel-guest-docs", "h1/a.jpg");
  QDir().mkpath(QFileInfo(file).path());
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("jpeg");
  f.close();
  refuse("_upload:hotel-guest-docs/h1/a.jpg", BackendStorageError("forbidden", "403", {}, {}, 403));
  queue("_storage", "upload", QJsonObject{{"bucket", "hotel-guest-docs"}, {"path", "h1/a.jpg"}});
  sync().start(kHotel);
  ASSERT_EQ(LocalDb::conflicts().size(), 1);
  EXPECT_EQ(LocalDb::conflicts()[0].value("code").toString(), "STORAGE");
}

TEST_F(SyncTest, SessionProblemsStopBeforeThePush) {
  queue("hotel_rooms", "insert", room("r1"));
  // No session at all.
  backend->session.reset();
  sync().start(kHotel);
  EXPECT_TRUE(sync().needsLink());
  // An expired session the backend refuses to refresh.
  backend->signIn("u1", -10);
  backend->onRefresh = [] { throw BackendAuthError("invalid refresh token", "invalid_grant"); };
  runCycle();
  EXPECT_TRUE(sync().needsLink());
  // Refresh fails for want of a network: the flag stays as it was, nothing is sent.
  backend->onRefresh = [] { throw BackendNetworkError("down"); };
  runCycle();
  EXPECT_TRUE(sync().needsLink());
  EXPECT_EQ(backend->countOf("hotel_rooms", Op::Insert), 0);
  // Refreshable again: the link is repaired and the entry goes out.
  backend->onRefresh = nullptr;
  runCycle();
  EXPECT_FALSE(sync().needsLink());
  EXPECT_EQ(backend->countOf("hotel_rooms", Op::Insert), 1);
}

TEST_F(SyncTest, ProbeFailureLeavesEverythingQueued) {
  backend->healthy = false;
  queue("hotel_rooms", "insert", room("r1"));
  sync().start(kHotel);
  EXPECT_FALSE(sync().online());
  EXPECT_FALSE(sync().syncing());
  EXPECT_EQ(backend->log.size(), 0);
  EXPECT_EQ(OfflineClient::online(), false);
}

TEST_F(SyncTest, InstallationReportAtMostEverySixHoursAndRetriedAfterFailure) {
  QDateTime clock = QDateTime::currentDateTime();
  OfflineSync::setClockForTests([&] { return clock; });
  bool fail = true;
  backend->before = [&](const FakeBackend::Request &r) {
    if (r.table == "_rpc:vel_report_install" && fail) throw BackendNetworkError("down");
  };
  sync().start(kHotel);
  runCycle(); // the failed report is sent again
  EXPECT_EQ(backend->rpcCount("vel_report_install"), 2);
  fail = false;
  runCycle();
  runCycle();
  EXPECT_EQ(backend->rpcCount("vel_report_install"), 3);
  clock = clock.addSecs(6 * 3600);
  runCycle();
  EXPECT_EQ(backend->rpcCount("vel_report_install"), 4);
  for (const auto &r : backend->log)
    if (r.table == "_rpc:vel_report_install") {
      EXPECT_EQ(r.values.toObject().value("p_build"), 6);
      EXPECT_EQ(r.values.toObject().value("p_version"), "1.0.5");
    }
}

TEST_F(SyncTest, PullIsDueAfterTwentySecondsOrAChange) {
  QDateTime clock = QDateTime::currentDateTime();
  OfflineSync::setClockForTests([&] { return clock; });
  sync().start(kHotel);
  const int afterFirst = backend->countOf("providers", Op::Select);
  EXPECT_EQ(afterFirst, 1);
  clock = clock.addMSecs(19999);
  runCycle();
  EXPECT_EQ(backend->countOf("providers", Op::Select), 1);
  sync().onLocalWrite(); // marks the replica changed
  runCycle();
  EXPECT_EQ(backend->countOf("hotel_rooms", Op::Select), 2);
  clock = clock.addSecs(20);
  runCycle();
  EXPECT_EQ(backend->countOf("hotel_rooms", Op::Select), 3);
}

TEST_F(SyncTest, SyncNowDuringACycleStartsNoSecondOneButTheNextPullIsFull) {
  QDateTime clock = QDateTime::currentDateTime();
  OfflineSync::setClockForTests([&] { return clock; });
  sync().start(kHotel); // first pull after a start: full
  clock = clock.addSecs(30);
  runCycle(); // incremental
  ASSERT_EQ(backend->countOf("providers", Op::Select), 1);
  ASSERT_EQ(backend->countOf("hotel_rooms", Op::Select), 2);

  backend->delayMs = 5;
  const int probes = backend->probes;
  auto running = sync().cycle();
  auto now = sync().syncNow();
  EXPECT_TRUE(now.isReady()); // returned at once
  test::await(std::move(running));
  EXPECT_EQ(backend->probes, probes + 1);
  EXPECT_EQ(backend->countOf("providers", Op::Select), 2); // that cycle's pull was full
}
