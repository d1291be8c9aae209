// The HTTP client against a backend that takes an authentication request and never answers it
// (the stand-in behind the fault proxy, which holds the request): every caller gets its answer
// within its limit, and a refresh with no answer keeps the session.
#include "standin_fixture.h"
#include "support/started_task.h"

#include "offline/fault_proxy.h"

#include <QTest>

#include <functional>
#include <vector>

using test::run;
using test::StartedTask;

namespace {

// Generous bounds of the waits for an end: a limit of a second never comes near them.
constexpr int kBoundMs = 20000;
// Held far longer than any test runs.
constexpr int kHeldMs = 10 * 60 * 1000;

class HeldAuth : public test::StandInFixture {
protected:
  void SetUp() override {
    StandInFixture::SetUp();
    proxy = std::make_unique<FaultProxy>(standIn->port());
    ASSERT_TRUE(proxy->start());
  }
  void TearDown() override {
    proxy->stop(); // whatever it still holds fails at once
    // Nothing may still wait on the client that goes away.
    for (const std::function<bool()> &ended : started)
      EXPECT_TRUE(QTest::qWaitFor(ended, kBoundMs));
    client.reset();
    proxy.reset();
    StandInFixture::TearDown();
  }

  // A client through the proxy whose own limit (a refresh asked for without one, the account
  // calls) is limitMs.
  // signedIn: the owner's session, taken without the limit (a loaded machine may sign in
  // slowly).
  void connectThroughProxy(int limitMs, bool signedIn = false) {
    HttpBackendOptions options;
    options.url = proxy->url();
    options.anonKey = standIn->options().anonKey;
    options.storageKey = signedIn ? QStringLiteral("test/held_session") : QString();
    options.refreshMarginSecs = 0; // the timer refreshes at the expiry, past these tests
    if (signedIn) {
      client.reset();
      HttpBackendClient signingIn(options); // keeps the session under the key
      run(signingIn.signInWithEmail(kOwnerEmail, kOwnerPassword));
    }
    options.requestLimitMs = limitMs;
    client = std::make_unique<HttpBackendClient>(options);
  }
  // The proxy takes the next requests on this path and never answers them.
  void hold(const QString &path, int times = -1) {
    proxy->addRule({{}, path, FaultProxy::Fault::Slow, 0, {}, kHeldMs, times, 0});
  }
  // Tokens inside the client's margin: every request refreshes the session first.
  void signInWithShortTokens() {
    standIn->setAccessTokenLifetime(10);
    run(client->signInWithEmail(kOwnerEmail, kOwnerPassword));
  }
  void watchSessionEvents() {
    QObject::connect(client.get(), &BackendClient::sessionChanged,
                     [this](BackendClient::AuthEvent e, const BackendSession &) { events << e; });
  }
  // Starts the task, followed to its end by the test and then by the fixture.
  template <typename T> StartedTask<T> start(QCoro::Task<T> &&task) {
    const StartedTask<T> followed(std::move(task));
    started.push_back([followed] { return followed.ended(); });
    return followed;
  }
  static QCoro::Task<void> role(BackendClient *c, int limitMs) {
    const QJsonObject params{{QStringLiteral("pid"), QStringLiteral("p1")}};
    co_await c->rpc(QStringLiteral("hotel_role"), params, limitMs);
  }

  std::unique_ptr<FaultProxy> proxy;
  QList<BackendClient::AuthEvent> events;
  std::vector<std::function<bool()>> started; // the ends of the tasks started
};

TEST_F(HeldAuth, ARequestWhoseRefreshIsHeldEndsWithinItsLimitAndKeepsTheSession) {
  connectThroughProxy(60000); // the client's own limit, far past the request's
  signInWithShortTokens();
  const QString token = client->currentSession()->refreshToken;
  watchSessionEvents();
  hold(QStringLiteral("/auth/v1/token"), 1);

  const StartedTask<void> call = start(role(client.get(), 1000));
  ASSERT_TRUE(call.endsWithin(kBoundMs)) << "the request waits for the refresh without a limit";
  const auto e = call.errorAs<BackendNetworkError>();
  ASSERT_TRUE(e) << "a held refresh is a network failure";
  EXPECT_TRUE(e->timedOut);
  // Not a refusal: the session stays as it was.
  ASSERT_TRUE(client->currentSession());
  EXPECT_EQ(client->currentSession()->refreshToken, token);
  EXPECT_TRUE(events.isEmpty());

  // The backend answers refreshes again: the next request refreshes and goes.
  proxy->clearRules();
  standIn->setAccessTokenLifetime(3600);
  const StartedTask<void> next = start(role(client.get(), 5000));
  ASSERT_TRUE(next.endsWithin(kBoundMs));
  EXPECT_FALSE(next.error());
  EXPECT_NE(client->currentSession()->refreshToken, token);
  EXPECT_EQ(events, QList{BackendClient::AuthEvent::TokenRefreshed});
}

TEST_F(HeldAuth, ARequestWaitsForARefreshAlreadyRunningAtMostItsOwnLimit) {
  connectThroughProxy(60000);
  signInWithShortTokens();
  hold(QStringLiteral("/auth/v1/token"));
  const StartedTask<BackendSession> refresh = start(client->refreshSession()); // within 60 s
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return proxy->forwarded("POST", "/auth/v1/token") == 2; }, kBoundMs));

  const StartedTask<void> call = start(role(client.get(), 1000));
  ASSERT_TRUE(call.endsWithin(kBoundMs)) << "the request waits for the running refresh unbounded";
  const auto e = call.errorAs<BackendNetworkError>();
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->timedOut);
  EXPECT_FALSE(refresh.ended()); // it runs on within its own limit

  // The connection goes: the refresh fails as a network failure, the session stays.
  proxy->stop();
  ASSERT_TRUE(refresh.endsWithin(kBoundMs));
  EXPECT_TRUE(refresh.errorAs<BackendNetworkError>());
  EXPECT_TRUE(client->currentSession());
}

// Every account call a caller awaits ends within the client's limit when the service holds it;
// a sign-out the service did not hear of still ends the session here.
TEST_F(HeldAuth, HeldAccountCallsEndWithinTheClientsLimit) {
  using Call = QCoro::Task<void> (*)(BackendClient *, QString);
  struct Case {
    const char *name;
    const char *path;
    bool signedIn;
    Call call;
    bool endsTheSession; // else: a timed-out network failure
  };
  const Case cases[] = {
      {"password sign-in", "/auth/v1/token", false,
       [](BackendClient *c, QString) -> QCoro::Task<void> {
         co_await c->signInWithEmail(QString::fromLatin1(kOwnerEmail),
                                     QString::fromLatin1(kOwnerPassword));
       },
       false},
      {"session from a refresh token", "/auth/v1/token", true,
       [](BackendClient *c, QString) -> QCoro::Task<void> {
         co_await c->setSession(c->currentSession()->refreshToken);
       },
       false},
      {"sign-out", "/auth/v1/logout", true,
       [](BackendClient *c, QString) -> QCoro::Task<void> { co_await c->signOut(); }, true},
      {"code verification", "/auth/v1/verify", false,
       [](BackendClient *c, QString link) -> QCoro::Task<void> {
         co_await c->verifyTokenHash(link);
       },
       false},
      {"user update", "/auth/v1/user", true,
       [](BackendClient *c, QString) -> QCoro::Task<void> {
         co_await c->updateUser(QStringLiteral("New-pass-22"));
       },
       false},
      {"factor list", "/auth/v1/user", true,
       [](BackendClient *c, QString) -> QCoro::Task<void> { co_await c->listFactors(); }, false},
      {"factor enrolment", "/auth/v1/factors", true,
       [](BackendClient *c, QString) -> QCoro::Task<void> {
         co_await c->enrollTotp(QStringLiteral("Velmora"), QStringLiteral("VEL 1"));
       },
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    proxy->clearRules();
    connectThroughProxy(500, c.signedIn);
    hold(QString::fromLatin1(c.path));

    const StartedTask<void> call = start(c.call(client.get(), standIn->issueMagicLink(ownerId)));
    ASSERT_TRUE(call.endsWithin(kBoundMs)) << "waits for the service without a limit";
    if (c.endsTheSession) {
      EXPECT_FALSE(call.error());
      EXPECT_FALSE(client->currentSession());
    } else {
      const auto e = call.errorAs<BackendNetworkError>();
      ASSERT_TRUE(e);
      EXPECT_TRUE(e->timedOut);
    }
  }
}

} // namespace
