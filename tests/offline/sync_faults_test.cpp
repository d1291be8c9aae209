// The synchroniser against the backend stand-in over loopback, with a proxy
// in between that breaks requests: lost answers, 5xx answers, slow answers,
// refusals, a stopped backend, and a program killed in a burst of writes.
// After each scenario the outbox, the conflicts, the backend and the replica
// must agree.
#if __has_include("backend_standin.h")

#include "fault_proxy.h"
#include "owner_sign_in.h"
#include "sync_test_access.h"
#include "test_support.h"

#include "backend_standin.h"
#include "offline/desktop_auth.h"
#include "offline/doc_key.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/offline_sync.h"
#include "platform/backend/http_backend_client.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QUuid>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kHotel = QStringLiteral("5b0c6f7e-1d1a-4c55-9a53-1f8e2e0f0a11");
const QString kTable = QStringLiteral("hotel_rooms");
const QString kEmail = QStringLiteral("owner@fault.test");
const QString kPassword = QStringLiteral("fault-pass-8812");

void pause(int ms) {
  test::await(QCoro::sleepFor(std::chrono::milliseconds(ms)));
}

QString newId() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Writes go through the local client, as the program's services write.
Row localInsert(const QString &table, Row row) {
  if (!row.contains("id")) row.insert("id", newId());
  test::await(OfflineClient::instance().from(table).insert(row).exec());
  return row;
}

void localUpdate(const QString &table, const QString &id, const Row &values) {
  test::await(OfflineClient::instance().from(table).update(values).eq("id", id).exec());
}

Row room(int n) {
  return Row{{"id", newId()},
             {"provider_id", kHotel},
             {"room_number", QString::number(100 + n)},
             {"status", "available"},
             {"updated_at", "2025-05-01T10:00:00Z"}};
}

QByteArray refusal(const char *code, const char *message) {
  return QJsonDocument(QJsonObject{{"code", code},
                                   {"message", message},
                                   {"details", QJsonValue()},
                                   {"hint", QJsonValue()}})
      .toJson(QJsonDocument::Compact);
}

class SyncFaults : public ::testing::Test {
public:
  void SetUp() override {
    ASSERT_TRUE(test::startBehindProxy(backendDir.file("standin.db"), standin, proxy))
        << (standin ? standin->errorString().toStdString() : std::string());
    uid = test::signInOwnerThrough(*standin, proxy->url(), kHotel, kEmail, kPassword);

    OfflineSync::resetForTests();
    OfflineSync::setRequestLimitForTests(1500);
  }
  void TearDown() override {
    // Nothing of the synchroniser may still wait on the client that goes away.
    sync().stop();
    waitIdle();
    pause(50);
    OfflineSync::resetForTests();
    DesktopAuth::resetForTests();
    BackendClient::setInstance(nullptr);
    proxy.reset();
    standin.reset();
  }

  OfflineSync &sync() { return OfflineSync::instance(); }

  // Starts the synchroniser and waits for the cycle that start runs.
  void start() {
    sync().start(kHotel);
    waitIdle();
  }
  void waitIdle() {
    for (int i = 0; i < 1000 && OfflineSyncTestAccess::busy(); ++i)
      pause(5);
  }

  // Runs cycles until the outbox holds nothing more that can be sent, at most `max`.
  void syncUntilSettled(int max = 20) {
    if (sync().pid().isEmpty()) start();
    for (int i = 0; i < max; ++i) {
      test::await(sync().cycle());
      if (sync().online() && !sync().needsLink() && LocalDb::outboxCount() == 0) break;
      pause(50);
    }
  }

  QStringList backendIds(const QString &table = kTable) {
    QStringList ids;
    for (const QJsonObject &r : standin->rows(table))
      ids << r.value("id").toString();
    ids.sort();
    return ids;
  }
  QStringList localIds(const QString &table = kTable) {
    QStringList ids;
    for (const Row &r : LocalDb::all(table))
      ids << r.value("id").toString();
    ids.sort();
    return ids;
  }
  QStringList conflictCodes() {
    QStringList codes;
    for (const Row &c : LocalDb::conflicts())
      codes << c.value("code").toString();
    codes.sort();
    return codes;
  }

  // The backend holds every accepted write once, and a full pull gives the
  // replica exactly the backend's rows.
  void expectConverged(const QStringList &accepted) {
    const QStringList ids = backendIds();
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size()) << "a row arrived twice";
    QStringList want = accepted;
    want.sort();
    EXPECT_EQ(ids, want);
    test::await(sync().syncNow());
    EXPECT_EQ(localIds(), ids);
  }

  test::TempFolder backendDir;
  test::FreshDb db;
  std::unique_ptr<BackendStandIn> standin;
  std::unique_ptr<FaultProxy> proxy;
  QString uid;
};

} // namespace

TEST_F(SyncFaults, AnswerLostMidPushIsNotSentTwice) {
  QStringList ids;
  for (int i = 0; i < 5; ++i)
    ids << localInsert(kTable, room(i)).value("id").toString();
  localUpdate(kTable, ids[2], Row{{"status", "cleaning"}});
  for (int i = 5; i < 10; ++i)
    ids << localInsert(kTable, room(i)).value("id").toString();
  // Five rooms go in one request, the update, then the other five together:
  // the backend stores those, but the answer never comes back (nor that of the
  // network layer's own second attempt), nor that of the first of them sent
  // on its own after.
  proxy->addRule({"POST", "/rest/v1/hotel_rooms", FaultProxy::Fault::DropAnswer, 0, {}, 0, 4, 1});
  start();
  EXPECT_EQ(LocalDb::outboxCount(), 5);
  EXPECT_EQ(LocalDb::outbox().first().payload.toObject().value("id").toString(), ids[5]);
  EXPECT_EQ(LocalDb::outbox().first().tries, 1);
  syncUntilSettled();
  EXPECT_EQ(LocalDb::outboxCount(), 0);
  EXPECT_TRUE(conflictCodes().isEmpty());
  expectConverged(ids);
  for (const QJsonObject &r : standin->rows(kTable)) {
    if (r.value("id").toString() == ids[2]) {
      EXPECT_EQ(r.value("status").toString(), "cleaning");
    }
  }
}

TEST_F(SyncFaults, ServerErrorsAndSlowAnswersCountTriesAndLoseNothing) {
  QStringList ids;
  for (int i = 0; i < 6; ++i)
    ids << localInsert(kTable, room(i)).value("id").toString();
  // Each fault hits the six rooms sent together, then the first sent on its own.
  proxy->addRule({"POST", "/rest/v1/hotel_rooms", FaultProxy::Fault::Status, 503,
                  R"({"message":"Service Unavailable"})", 0, 2, 0});
  proxy->addRule({"POST", "/rest/v1/hotel_rooms", FaultProxy::Fault::Status, 500, "oops", 0, 2, 0});
  // Past the time limit: the client gives up, the backend still stores it later.
  proxy->addRule({"POST", "/rest/v1/hotel_rooms", FaultProxy::Fault::Slow, 0, {}, 2500, 2, 0});
  start(); // 503
  EXPECT_EQ(LocalDb::outbox().first().tries, 1);
  test::await(sync().cycle()); // 500
  test::await(sync().cycle()); // time limit
  EXPECT_EQ(LocalDb::outbox().first().tries, 3);
  EXPECT_EQ(LocalDb::outboxCount(), 6);
  pause(1500); // the slow request has reached the backend by now
  syncUntilSettled();
  EXPECT_EQ(LocalDb::outboxCount(), 0);
  EXPECT_TRUE(conflictCodes().isEmpty());
  expectConverged(ids);
}

TEST_F(SyncFaults, HealthAnswering503MeansOffline) {
  localInsert(kTable, room(1));
  proxy->addRule({"GET", "/auth/v1/health", FaultProxy::Fault::Status, 503, "{}", 0, -1, 0});
  start();
  EXPECT_FALSE(sync().online());
  EXPECT_EQ(LocalDb::outboxCount(), 1);
  EXPECT_TRUE(backendIds().isEmpty());
}

TEST_F(SyncFaults, EachRefusalEndsWhereTheRulesSay) {
  struct Case {
    const char *code;
    int status;
    const char *table;
    bool keptAsConflict;
  } cases[] = {
      {"23P01", 409, "hotel_adjustments", true},  {"23514", 400, "hotel_payments", true},
      {"42501", 403, "hotel_expenses", true},     {"23505", 409, "hotel_agencies", true},
      {"42501", 403, "hotel_shift_types", false},
  };
  QStringList accepted;
  for (const auto &c : cases) {
    localInsert(c.table, Row{{"id", newId()}, {"provider_id", kHotel}, {"code", c.code}});
    proxy->addRule({"POST", QStringLiteral("/rest/v1/") + c.table, FaultProxy::Fault::Status,
                    c.status, refusal(c.code, "refused"), 0, 1, 0});
    accepted << localInsert(kTable, room(int(accepted.size()))).value("id").toString();
  }
  // The session token refused once: the push stops without counting a try.
  proxy->addRule({"POST", "/rest/v1/hotel_rooms", FaultProxy::Fault::Status, 401,
                  refusal("PGRST301", "JWT expired"), 0, 1, 0});
  start();
  EXPECT_TRUE(sync().needsLink());
  syncUntilSettled();
  EXPECT_FALSE(sync().needsLink());
  EXPECT_EQ(LocalDb::outboxCount(), 0);
  EXPECT_EQ(conflictCodes(), (QStringList{"23505", "23514", "23P01", "42501"}));
  EXPECT_TRUE(backendIds("hotel_shift_types").isEmpty());
  expectConverged(accepted);
}

TEST_F(SyncFaults, BackendStoppedAndRestarted) {
  QStringList ids;
  for (int i = 0; i < 3; ++i)
    ids << localInsert(kTable, room(i)).value("id").toString();
  standin->stop();
  start();
  EXPECT_FALSE(sync().online());
  for (int i = 3; i < 6; ++i)
    ids << localInsert(kTable, room(i)).value("id").toString();
  ASSERT_TRUE(standin->start());
  proxy->setUpstreamPort(standin->port());
  syncUntilSettled();
  EXPECT_TRUE(sync().online());
  EXPECT_EQ(LocalDb::outboxCount(), 0);
  expectConverged(ids);
}

// The program's half of the kill scenario: signs in, then writes rooms in a
// burst while cycles push them, until it is killed. Runs only when started by
// the test below.
TEST(SyncFaultsChild, BurstOfWrites) {
  const QByteArray dir = qgetenv("VEL_SYNC_CHILD_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "started by SyncFaults.KilledInABurstOfWrites";
  LocalDb::initAt(QString::fromUtf8(dir));
  HttpBackendOptions options;
  options.url = QString::fromUtf8(qgetenv("VEL_SYNC_CHILD_URL"));
  options.anonKey = QString::fromUtf8(qgetenv("VEL_SYNC_CHILD_KEY"));
  options.storageKey.clear();
  BackendClient::setInstance(new HttpBackendClient(options));
  const BackendSession s =
      test::await(BackendClient::instance()->signInWithEmail(kEmail, kPassword));
  LocalUser me;
  me.uid = s.user.id;
  me.providerId = kHotel;
  DesktopAuth::setCurrentUser(me);
  OfflineSync::instance().start(kHotel);
  for (int i = 0;; ++i) {
    localInsert(kTable, room(i));
    if (i % 10 == 0) OfflineSync::instance().cycle(); // not awaited: pushes while writing
    pause(3);
  }
}

TEST_F(SyncFaults, KilledInABurstOfWrites) {
  test::TempFolder programDir;
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VEL_SYNC_CHILD_DIR", programDir.path());
  env.insert("VEL_SYNC_CHILD_URL", proxy->url());
  env.insert("VEL_SYNC_CHILD_KEY", standin->options().anonKey);
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=SyncFaultsChild.BurstOfWrites"});
  ASSERT_TRUE(child.waitForStarted());
  // Let it push for a while, then kill it in the middle of the burst. A
  // loaded machine can take many seconds to start the child.
  for (int i = 0; i < 1200 && standin->rows(kTable).size() < 100; ++i)
    pause(50);
  ASSERT_GE(standin->rows(kTable).size(), 1);
  ::kill(pid_t(child.processId()), SIGKILL);
  child.waitForFinished();

  // The program starts again on the same data folder.
  LocalDb::initAt(programDir.path());
  const QStringList written = localIds();
  ASSERT_GE(written.size(), standin->rows(kTable).size());
  syncUntilSettled();
  EXPECT_EQ(LocalDb::outboxCount(), 0);
  EXPECT_TRUE(conflictCodes().isEmpty());
  expectConverged(written);
}

#endif
