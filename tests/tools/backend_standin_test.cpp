#include "platform/backend/standin_fixture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <qcoro/qcoronetworkreply.h>

using test::errorOf;
using test::run;

namespace {

QString demoSeedPath() {
  return QDir::cleanPath(
      QStringLiteral(VEL_TEST_FIXTURES "/../../tools/backend-standin/demo_seed.json"));
}

struct RawAnswer {
  int status = 0;
  QJsonObject body;
};

// One request as any HTTP peer would send it, outside the client.
RawAnswer raw(const QString &method, const QString &url, const QByteArray &body = {},
              const QList<QPair<QByteArray, QByteArray>> &headers = {}) {
  QNetworkAccessManager nam;
  QNetworkRequest req{QUrl(url)};
  for (const auto &[k, v] : headers)
    req.setRawHeader(k, v);
  if (!body.isEmpty()) req.setRawHeader("Content-Type", "application/json");
  std::unique_ptr<QNetworkReply> reply(nam.sendCustomRequest(req, method.toLatin1(), body));
  QCoro::waitFor(qCoro(reply.get()).waitForFinished());
  return RawAnswer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                   QJsonDocument::fromJson(reply->readAll()).object()};
}

using StandInTest = test::StandInFixture;

TEST_F(StandInTest, AnExpiredTokenIsRefusedWithPGRST301) {
  // Expiry is counted in whole seconds: 3 s leaves at least 2 for the first request.
  standIn->setAccessTokenLifetime(3);
  signInOwner();
  const QByteArray token = client->currentSession()->accessToken.toUtf8();
  const QByteArray key = standIn->options().anonKey.toUtf8();
  const QString url = standIn->url() + "/rest/v1/providers?select=id";
  EXPECT_EQ(raw("GET", url, {}, {{"apikey", key}, {"Authorization", "Bearer " + token}}).status,
            200);
  QTest::qWait(3200);
  const RawAnswer late =
      raw("GET", url, {}, {{"apikey", key}, {"Authorization", "Bearer " + token}});
  EXPECT_EQ(late.status, 401);
  EXPECT_EQ(late.body.value("code"), "PGRST301");
  EXPECT_TRUE(late.body.value("message").toString().contains("JWT"));

  QByteArray forged = token;
  forged[forged.size() - 3] = forged[forged.size() - 3] == 'A' ? 'B' : 'A';
  EXPECT_EQ(raw("GET", url, {}, {{"apikey", key}, {"Authorization", "Bearer " + forged}})
                .body.value("code"),
            "PGRST301");
  // Without the public key nothing answers but the gateway's refusal.
  EXPECT_EQ(raw("GET", url).status, 401);
}

TEST_F(StandInTest, ScriptingEndpointExistsOnlyInTestMode) {
  const QByteArray reply = R"({"kind":"rpc","name":"vel_login_kind","body":"pin"})";
  EXPECT_EQ(raw("POST", standIn->url() + "/__standin/replies", reply).status, 200);
  EXPECT_EQ(run(client->rpc("vel_login_kind", {{"p_username", "x"}})), QJsonValue("pin"));

  BackendStandIn::Options options;
  options.databasePath = folder.file("plain.db");
  BackendStandIn plain(options);
  ASSERT_TRUE(plain.start());
  const QByteArray key = plain.options().anonKey.toUtf8();
  EXPECT_EQ(raw("POST", plain.url() + "/__standin/replies", reply, {{"apikey", key}}).status, 404);
}

TEST_F(StandInTest, DemoSeedMakesTheOwnerPasswordOnceAndKeepsOnlyItsHash) {
  BackendStandIn::Options options;
  options.databasePath = folder.file("demo.db");
  QString password;
  {
    BackendStandIn demo(options);
    ASSERT_TRUE(demo.start());
    const QStringList shown = demo.seedFrom(demoSeedPath());
    ASSERT_EQ(shown.size(), 1);
    password = shown[0].section(' ', 1);
    EXPECT_GE(password.size(), 12);
    EXPECT_EQ(demo.rows("hotel_rooms").size(), 12);
    EXPECT_FALSE(demo.rows("hotel_stays").isEmpty());
    // Relative dates of the seed are today's.
    for (const QJsonObject &stay : demo.rows("hotel_stays"))
      EXPECT_FALSE(stay.value("check_in").toString().startsWith('@'));
    EXPECT_TRUE(demo.seedFrom(demoSeedPath()).isEmpty()); // a seeded database stays as it is
  }
  QFile db(options.databasePath);
  ASSERT_TRUE(db.open(QIODevice::ReadOnly));
  EXPECT_FALSE(db.readAll().contains(password.toUtf8()));

  // The next start of the same database keeps its rows and accounts.
  BackendStandIn again(options);
  ASSERT_TRUE(again.start());
  EXPECT_TRUE(again.seedFrom(demoSeedPath()).isEmpty());
  HttpBackendOptions clientOptions;
  clientOptions.url = again.url();
  clientOptions.anonKey = again.options().anonKey;
  clientOptions.storageKey.clear();
  HttpBackendClient demoClient(clientOptions);
  BackendClient &c = demoClient;
  const QJsonObject login =
      run(c.invokeFunction("vel-login", QJsonObject{{"username", "owner"}, {"password", password}}))
          .toObject();
  ASSERT_EQ(login.value("ok"), QJsonValue(true));
  run(c.setSession(login.value("refresh_token").toString()));
  const QJsonArray rooms = run(c.from("hotel_rooms").select("id").execute()).toArray();
  EXPECT_EQ(rooms.size(), 12);
  const QString pid =
      run(c.from("providers").select("id").single().execute()).toObject().value("id").toString();
  EXPECT_EQ(run(c.rpc("owns_provider", {{"target_provider_id", pid}})), QJsonValue(true));
  EXPECT_EQ(run(c.rpc("vel_login_kind", {{"p_username", "owner"}})), QJsonValue("password"));
}

} // namespace
