/*
 * Checks how OfflineClient routes calls and files, with a real local database and scripted remote
 * ends. Access questions are answered from stored metadata; other procedures go through a remote
 * callback or, on the direct road, to the backend client; uploads land in a local file and an
 * outbox entry. The client is configured through static setters, so the fixtures reset it before
 * and after a test to keep callbacks from leaking into the next one. Coroutines are run to their
 * end with test::await, which makes the assertions read as plain sequential code.
 */
#include "test_support.h"

#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "platform/backend/backend_error.h"
#include "support/fake_backend.h"

#include <QFile>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

namespace {

class OfflineClientTest : public ::testing::Test {
protected:
  // Leaves the online check and the re-link check unset on purpose: tests that depend on them
  // install their own, and one relies on their absence.
  void SetUp() override {
    OfflineClient::resetForTests();
    OfflineClient::setCurrentUserId([] { return QStringLiteral("u1"); });
    OfflineClient::setOnLocalWrite([this] { ++notified; });
    OfflineClient::setRemoteRpc(
        [this](QString name, QJsonObject params) -> QCoro::Task<QJsonValue> {
          // Recorded before the throw below, so a call that fails still counts as having reached
          // the remote end.
          remoteCalls << name;
          if (name == QLatin1String("fails")) throw BackendError("no", "42501");
          co_return QJsonObject{{"echo", params}};
        });
  }
  void TearDown() override { OfflineClient::resetForTests(); }

  // Blocks until the call ends; an error thrown inside the coroutine surfaces here, so callers can
  // use a plain try/catch. The call is marked as one that changes data.
  QJsonValue rpc(const QString &name, const QJsonObject &params = {}) {
    return test::await(OfflineClient::instance().call(name, params, RpcOptions::changes()));
  }

  test::FreshDb db;
  QStringList remoteCalls;
  int notified = 0;
};

// Answers come from metadata keys prefixed with the current user's id, "u1". The same expectations
// run offline and online, and the final empty remoteCalls shows that being online does not send
// these questions out.
TEST_F(OfflineClientTest, AccessQuestionsAreAnsweredLocallyOnlineOrNot) {
  // An empty stored role is reported as null, not as empty text.
  LocalDb::setMeta("u1:role", "");
  LocalDb::setMeta("u1:perm:res", "1");
  LocalDb::setMeta("u1:perm:pay", "0");
  LocalDb::setMeta("u1:owner", "1");
  LocalDb::setMeta("u2:perm:rep", "1");
  for (const bool online : {false, true}) {
    SCOPED_TRACE(online ? "online" : "offline");
    OfflineClient::setOnline([online] { return online; });
    EXPECT_TRUE(rpc("hotel_role", {{"pid", "h"}}).isNull());
    EXPECT_EQ(rpc("hotel_can", {{"pid", "h"}, {"perm", "res"}}), QJsonValue(true));
    EXPECT_EQ(rpc("hotel_can", {{"perm", "pay"}}), QJsonValue(false));
    EXPECT_EQ(rpc("hotel_can", {{"perm", "rep"}}), QJsonValue(false)); // another user's
    // With no permission named, the answer is a plain refusal rather than an error.
    EXPECT_EQ(rpc("hotel_can"), QJsonValue(false));
    EXPECT_EQ(rpc("owns_provider", {{"target_provider_id", "h"}}), QJsonValue(true));
  }
  LocalDb::setMeta("u1:role", "reception");
  EXPECT_EQ(rpc("hotel_role"), QJsonValue("reception"));
  EXPECT_TRUE(remoteCalls.isEmpty());
}

TEST_F(OfflineClientTest, OtherProceduresNeedTheLastProbeOnline) {
  // Gives true when the call was refused with the offline error, false when it was answered. Code
  // and message are checked inside, so a different BackendError fails the test too.
  const auto offlineFailure = [&](const QString &name) {
    try {
      rpc(name);
    } catch (const BackendError &e) {
      EXPECT_EQ(e.code, "OFFLINE");
      EXPECT_EQ(e.message, "هذه العملية تحتاج اتصالًا بالإنترنت.");
      return true;
    }
    return false;
  };
  // The fixture installed no online check, and that counts as offline.
  EXPECT_TRUE(offlineFailure("hotel_treasuries")); // no synchroniser yet
  OfflineClient::setOnline([] { return false; });
  EXPECT_TRUE(offlineFailure("hotel_treasuries"));
  EXPECT_TRUE(remoteCalls.isEmpty());

  OfflineClient::setOnline([] { return true; });
  // The remote end wraps the parameters it got under "echo", so {"p_id": 1} coming back nested
  // shows they were passed on unchanged.
  EXPECT_EQ(rpc("hotel_treasuries", {{"p_id", 1}}),
            QJsonValue(QJsonObject{{"echo", QJsonObject{{"p_id", 1}}}}));
  try {
    rpc("fails");
    FAIL();
  } catch (const BackendError &e) {
    EXPECT_EQ(e.code, "42501");
  }
  // The two offline attempts above left no trace; the call that failed remotely did, because it
  // was really sent.
  EXPECT_EQ(remoteCalls, (QStringList{"hotel_treasuries", "fails"}));
}

TEST_F(OfflineClientTest, ProceduresAreRefusedWhileTheSessionIsAnotherUsers) {
  OfflineClient::setOnline([] { return true; });
  LocalDb::setMeta("u1:perm:res", "1");
  bool needsLink = true;
  // Captured by reference, so clearing the flag further down takes effect without installing the
  // check again.
  OfflineClient::setNeedsLink([&] { return needsLink; });
  try {
    rpc("hotel_treasury_transfer");
    FAIL();
  } catch (const BackendError &e) {
    EXPECT_EQ(e.code, OfflineClient::kNeedsLinkCode);
    EXPECT_EQ(e.message, OfflineClient::kNeedsLinkMessage);
  }
  // What the device answers itself is still answered.
  EXPECT_EQ(rpc("hotel_can", {{"perm", "res"}}), QJsonValue(true));
  needsLink = false;
  rpc("hotel_treasury_transfer");
  EXPECT_EQ(remoteCalls, QStringList{"hotel_treasury_transfer"});
}

TEST_F(OfflineClientTest, ACallWithinALimitGivesUpOnAHungCallAndPassesTheRest) {
  OfflineClient::setOnline([] { return true; });
  // Replaces the fixture's callback, so remoteCalls stays empty in this test.
  OfflineClient::setRemoteRpc([](QString name, QJsonObject) -> QCoro::Task<QJsonValue> {
    if (name == QLatin1String("hangs")) co_await QCoro::sleepFor(std::chrono::milliseconds(400));
    if (name == QLatin1String("fails")) throw BackendError("no", "42501");
    co_return QJsonValue(name);
  });
  const auto within = [](const QString &name) {
    return test::await(OfflineClient::instance().call(
        name, {}, RpcOptions::reads().within(std::chrono::milliseconds(50))));
  };
  EXPECT_EQ(within("answers"), QJsonValue("answers"));
  try {
    within("fails");
    ADD_FAILURE() << "no error";
  } catch (const BackendError &e) {
    EXPECT_EQ(e.code, "42501");
  }
  // The hung call would answer; the limit ends the wait for it first.
  try {
    within("hangs");
    // ADD_FAILURE lets the test go on, where FAIL would return at once and skip the closing wait.
    ADD_FAILURE() << "no error";
  } catch (const BackendNetworkError &e) {
    EXPECT_TRUE(e.timedOut);
    EXPECT_EQ(e.message, OfflineClient::kNoAnswerMessage);
  }
  // The call sleeps 400 ms and the limit ended the wait at about 50 ms, so some 350 ms remain; 500
  // ms covers them before the fixture is torn down.
  QTest::qWait(500); // the hung call ends, and its answer goes nowhere
}

// The re-link guard on each road: a call that changes data never reaches the
// backend while its session is another user's; reads keep today's answer (the
// local road refuses them too, the direct road lets them through).
class RemoteRoadTest : public OfflineClientTest {
protected:
  // The base runs first because it resets the client, and the checks installed here must come
  // after that reset. Both remote ends are now in place: the callback for the queued road, the
  // fake backend for the direct one.
  void SetUp() override {
    OfflineClientTest::SetUp();
    backend->rpcHandler = [](const QString &name, const QJsonObject &) { return QJsonValue(name); };
    BackendClient::setInstance(backend); // owned by the client from here
    OfflineClient::setOnline([] { return true; });
    OfflineClient::setNeedsLink([this] { return needsLink; });
  }
  // Takes the fake backend away from the client before the base resets the rest; the backend
  // pointer must not be used after this.
  void TearDown() override {
    BackendClient::setInstance(nullptr);
    OfflineClientTest::TearDown();
  }

  // The code of the refusal, or the empty text when the call was answered.
  QString refusal(const RpcOptions &options) {
    try {
      test::await(OfflineClient::instance().call("hotel_treasury_transfer", {}, options));
      return {};
    } catch (const BackendError &e) {
      if (e.code == OfflineClient::kNeedsLinkCode) {
        EXPECT_EQ(e.message, OfflineClient::kNeedsLinkMessage);
      }
      return e.code;
    }
  }
  // Calls that got out by either road: the queued road shows up in remoteCalls, the direct one in
  // the fake backend's log.
  int reached() const { return int(remoteCalls.size()) + int(backend->calls().size()); }

  test::FakeBackend *backend = new test::FakeBackend;
  bool needsLink = true;
};

// Each case runs twice, first needing a new link and then not. A refused case adds 0 calls and
// then 1; the direct read passes both times, so it adds 1 and then 2.
TEST_F(RemoteRoadTest, ReLinkGuardByRoadAndEffect) {
  using std::chrono::milliseconds;
  const struct {
    const char *name;
    RpcOptions options;
    bool refused;
  } cases[] = {
      {"queued change", RpcOptions::changes(), true},
      {"queued change within a limit", RpcOptions::changes().within(milliseconds(500)), true},
      {"direct change", RpcOptions::changes().direct(), true},
      {"direct change within a limit", RpcOptions::changes().direct().within(milliseconds(500)),
       true},
      {"default options", RpcOptions{}, true},
      {"queued read", RpcOptions::reads(), true},
      {"direct read", RpcOptions::reads().direct(), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The counters grow across the cases, so each case is measured from its own starting point.
    const int before = reached();
    needsLink = true;
    EXPECT_EQ(refusal(c.options), c.refused ? OfflineClient::kNeedsLinkCode : QString());
    EXPECT_EQ(reached() - before, c.refused ? 0 : 1);
    needsLink = false;
    EXPECT_EQ(refusal(c.options), QString());
    EXPECT_EQ(reached() - before, c.refused ? 1 : 2);
  }
}

// Of the three calls, the queued one and the direct one with refuseOffline set are turned away.
// The plain direct one goes out although the online check says no, which is why the backend logs a
// single name.
TEST_F(RemoteRoadTest, OfflineRefusalOnTheDirectRoadOnlyWhenAsked) {
  needsLink = false;
  OfflineClient::setOnline([] { return false; });
  EXPECT_EQ(refusal(RpcOptions::changes()), OfflineClient::kOfflineCode);
  EXPECT_EQ(refusal(RpcOptions::changes().direct()), QString());
  RpcOptions asked = RpcOptions::changes().direct();
  asked.refuseOffline = true;
  EXPECT_EQ(refusal(asked), OfflineClient::kOfflineCode);
  EXPECT_EQ(backend->callNames(), QStringList{"hotel_treasury_transfer"});
}

TEST_F(RemoteRoadTest, TheLimitFiresOnTheDirectRoad) {
  needsLink = false;
  backend->delayMs = 400; // it would answer; the limit ends the wait first
  try {
    test::await(OfflineClient::instance().call(
        "hotel_activity_list", {},
        RpcOptions::reads().direct().within(std::chrono::milliseconds(50))));
    ADD_FAILURE() << "no error";
  } catch (const BackendNetworkError &e) {
    EXPECT_TRUE(e.timedOut);
    EXPECT_EQ(e.message, OfflineClient::kNoAnswerMessage);
  }
  // The backend is told the same limit for its own request.
  ASSERT_EQ(backend->log.size(), 1);
  EXPECT_EQ(backend->log.first().timeoutMs, 50);
  // Lets the backend's 400 ms delay run out before TearDown takes the backend away.
  QTest::qWait(500);
}

// Two uploads to one path overwrite the file but queue two entries. An entry holds just the bucket
// and path, not the bytes, so the content has to be read from the local file.
TEST_F(OfflineClientTest, UploadWritesTheFileThenQueuesIt) {
  const OfflineBucket bucket = OfflineClient::instance().storage().from("hotel-guest-docs");
  EXPECT_EQ(test::await(bucket.uploadBinary("h1/s1.jpg", "first")), "h1/s1.jpg");
  test::await(bucket.uploadBinary("h1/s1.jpg", "second"));
  QFile f(LocalDb::filePath("hotel-guest-docs", "h1/s1.jpg"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "second");
  const auto entries = LocalDb::outbox();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[1].table, "_storage");
  EXPECT_EQ(entries[1].op, "upload");
  EXPECT_EQ(entries[1].payload,
            QJsonObject({{"bucket", "hotel-guest-docs"}, {"path", "h1/s1.jpg"}}));
  // The entry carries the id of the user who wrote it.
  EXPECT_EQ(entries[1].extra, QJsonObject({{"uid", "u1"}}));
  EXPECT_EQ(notified, 2);
  // Served locally, without the backend.
  EXPECT_EQ(test::await(bucket.download("h1/s1.jpg")), "second");
}

// Covers parent steps, absolute and drive paths, backslashes, an empty path and an empty segment.
// Upload and download both reject them, and the checks at the end show that a rejected upload
// neither queues an entry nor announces a write.
TEST_F(OfflineClientTest, ObjectPathsCannotLeaveTheBucket) {
  const OfflineBucket bucket = OfflineClient::instance().storage().from("hotel-guest-docs");
  for (const char *path :
       {"../vel.db", "h1/../../x", "/etc/passwd", "C:/x.jpg", "h1\\..\\x", "", "h1//x"}) {
    EXPECT_THROW(test::await(bucket.uploadBinary(path, "x")), std::invalid_argument) << path;
    EXPECT_THROW(test::await(bucket.download(path)), std::invalid_argument) << path;
  }
  EXPECT_EQ(LocalDb::outboxCount(), 0);
  EXPECT_EQ(notified, 0);
}

TEST_F(OfflineClientTest, DownloadKeepsTheBackendsCopy) {
  const OfflineBucket bucket = OfflineClient::instance().storage().from("hotel-guest-docs");
  // No remote download is installed yet and no local copy exists, so the miss is reported as a
  // network error.
  EXPECT_THROW(test::await(bucket.download("h1/s2.jpg")), BackendNetworkError);
  int fetched = 0;
  OfflineClient::setRemoteDownload([&](QString b, QString p) -> QCoro::Task<QByteArray> {
    ++fetched;
    co_return (b + "/" + p).toUtf8();
  });
  EXPECT_EQ(test::await(bucket.download("h1/s2.jpg")), "hotel-guest-docs/h1/s2.jpg");
  EXPECT_EQ(test::await(bucket.download("h1/s2.jpg")), "hotel-guest-docs/h1/s2.jpg");
  // The first download fetched and kept the bytes; the second was served from that copy.
  EXPECT_EQ(fetched, 1);
  // A file that came from the backend is not queued to be sent back to it.
  EXPECT_EQ(LocalDb::outboxCount(), 0);
}

} // namespace
