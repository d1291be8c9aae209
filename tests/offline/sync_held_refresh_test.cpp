// The synchroniser against a backend that takes the session's refresh and never answers it (the
// stand-in behind the fault proxy, which holds every token request): the sync cycle ends within
// the request limit, keeps the session, and what was written meanwhile goes once the backend
// answers refreshes again.
#if __has_include("backend_standin.h")

#include "fault_proxy.h"
#include "owner_sign_in.h"
#include "support/started_task.h"
#include "sync_test_access.h"
#include "test_support.h"

#include "backend_standin.h"
#include "offline/desktop_auth.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/offline_sync.h"
#include "platform/backend/http_backend_client.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kHotel = QStringLiteral("7c2e4a90-3b1d-4f6e-8a25-9d0c1b2e3f41");
const QString kEmail = QStringLiteral("owner@held.test");
const QString kPassword = QStringLiteral("held-pass-3307");
constexpr int kLimitMs = 1500;
// A generous bound of the waits for an end, never a measure of one.
constexpr int kBoundMs = 30000;
constexpr int kHeldMs = 10 * 60 * 1000;

class SyncHeldRefresh : public ::testing::Test {
public:
  void SetUp() override {
    ASSERT_TRUE(test::startBehindProxy(backendDir.file("standin.db"), standin, proxy));
    test::signInOwnerThrough(*standin, proxy->url(), kHotel, kEmail, kPassword);
    // The desk's client with the synchroniser's short limit as its own (the refresh its timer
    // starts, the cycle's refresh), signed in with tokens that are due for refresh at once.
    standin->setAccessTokenLifetime(2);
    HttpBackendOptions options;
    options.url = proxy->url();
    options.anonKey = standin->options().anonKey;
    options.storageKey.clear();
    options.requestLimitMs = kLimitMs;
    BackendClient::setInstance(new HttpBackendClient(options));
    test::await(BackendClient::instance()->signInWithEmail(kEmail, kPassword));

    OfflineSync::resetForTests();
    OfflineSync::setRequestLimitForTests(kLimitMs);
    OfflineSyncTestAccess::setHotel(kHotel); // cycles on request only
  }
  void TearDown() override {
    proxy->stop(); // whatever it still holds fails at once
    EXPECT_TRUE(QTest::qWaitFor([] { return OfflineSync::instance().idle(); }, kBoundMs));
    OfflineSync::resetForTests();
    DesktopAuth::resetForTests();
    BackendClient::setInstance(nullptr);
    proxy.reset();
    standin.reset();
  }

  test::TempFolder backendDir;
  test::FreshDb db;
  std::unique_ptr<BackendStandIn> standin;
  std::unique_ptr<FaultProxy> proxy;
};

} // namespace

TEST_F(SyncHeldRefresh, TheCycleEndsWithinItsLimitAndTheWriteGoesOnceRefreshesAreAnswered) {
  // The backend takes the refresh the client's timer starts (after the two sign-ins) and
  // answers none.
  proxy->addRule({"POST", "/auth/v1/token", FaultProxy::Fault::Slow, 0, {}, kHeldMs, -1, 0});
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return proxy->forwarded("POST", "/auth/v1/token") >= 3; }, kBoundMs));
  const QString refreshToken = BackendClient::instance()->currentSession()->refreshToken;

  const QString roomId = QStringLiteral("4d1f0b7e-2a6c-4e19-b3d8-5c7a9e0f1b22");
  test::await(OfflineClient::instance()
                  .from(QStringLiteral("hotel_rooms"))
                  .insert(Row{{"id", roomId},
                              {"provider_id", kHotel},
                              {"room_number", "101"},
                              {"status", "available"}})
                  .exec());
  ASSERT_EQ(LocalDb::outboxCount(), 1);

  const test::StartedTask<void> held(OfflineSync::instance().syncNow());
  ASSERT_TRUE(held.endsWithin(kBoundMs)) << "the cycle waits for the refresh without a limit";
  EXPECT_EQ(LocalDb::outboxCount(), 1);
  EXPECT_TRUE(standin->rows(QStringLiteral("hotel_rooms")).isEmpty());
  // A refresh with no answer is no refusal: the session and the link stay.
  ASSERT_TRUE(BackendClient::instance()->currentSession());
  EXPECT_EQ(BackendClient::instance()->currentSession()->refreshToken, refreshToken);
  EXPECT_FALSE(OfflineSync::instance().needsLink());

  // The backend answers refreshes again: a next cycle refreshes and sends the room (a cycle
  // may still meet a refresh the backend took before, which ends within its limit).
  proxy->clearRules();
  standin->setAccessTokenLifetime(3600);
  for (int i = 0; i < 5 && LocalDb::outboxCount() > 0; ++i) {
    const test::StartedTask<void> answered(OfflineSync::instance().syncNow());
    ASSERT_TRUE(answered.endsWithin(kBoundMs));
  }
  EXPECT_EQ(LocalDb::outboxCount(), 0);
  const QList<QJsonObject> rooms = standin->rows(QStringLiteral("hotel_rooms"));
  ASSERT_EQ(rooms.size(), 1);
  EXPECT_EQ(rooms[0].value("id").toString(), roomId);
  EXPECT_NE(BackendClient::instance()->currentSession()->refreshToken, refreshToken);
}

#endif
