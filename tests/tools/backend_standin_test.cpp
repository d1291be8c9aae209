#include "platform/backend/standin_fixture.h"

#include "demo_hotel.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>

#include <qcoro/qcoronetworkreply.h>

using test::errorOf;
using test::run;

namespace {

QString demoSeedPath() {
  return QDir::cleanPath(
      QStringLiteral(VEL_TEST_FIXTURES "/../../tools/backend-standin/demo_seed.json"));
}

// Body is filled from a JSON object alone: for an array or anything else it is empty, and the
// content has to be read from bytes.
struct RawAnswer {
  int status = 0;
  QJsonObject body;
  QByteArray bytes;
};

// One request as any HTTP peer would send it, outside the client.
RawAnswer raw(const QString &method, const QString &url, const QByteArray &body = {},
              const QList<QPair<QByteArray, QByteArray>> &headers = {}) {
  // Declared before the reply, so that the reply is destroyed first and the manager after it.
  QNetworkAccessManager nam;
  QNetworkRequest req{QUrl(url)};
  for (const auto &[k, v] : headers)
    req.setRawHeader(k, v);
  if (!body.isEmpty()) req.setRawHeader("Content-Type", "application/json");
  std::unique_ptr<QNetworkReply> reply(nam.sendCustomRequest(req, method.toLatin1(), body));
  QCoro::waitFor(qCoro(reply.get()).waitForFinished());
  const QByteArray bytes = reply->readAll();
  // A refusal is an ordinary result here: 401 or 404 comes back as the status, and a request that
  // got no HTTP answer gives 0, as the attribute is then missing.
  return RawAnswer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                   QJsonDocument::fromJson(bytes).object(), bytes};
}

using StandInTest = test::StandInFixture;

// A bare loopback connection, for what a peer may send that the client never
// would: pipelined requests, oversized headers, hand-made paths.
class RawPeer {
public:
  // This starts the connect and does not wait for it. QTcpSocket buffers what send() writes
  // meanwhile and passes it on once connected, so a test may send at once but has to turn the
  // event loop, as the waits below do, for the bytes to leave.
  explicit RawPeer(quint16 port) { socket_.connectToHost(QHostAddress::LocalHost, port); }

  void send(const QByteArray &bytes) { socket_.write(bytes); }
  // Runs the loop until done(received so far) holds or the peer is closed.
  bool waitFor(const std::function<bool(const QByteArray &)> &done, int ms = 20000) {
    // A closed connection ends the waiting but is no success by itself: done is asked once more
    // afterwards and decides. It may thus see the same bytes twice, so a callback that counts has
    // to remember how far it has read.
    return QTest::qWaitFor(
               [&] {
                 received_ += socket_.readAll();
                 return done(received_) || closed();
               },
               ms) &&
           done(received_);
  }
  // Holds after a connect that failed too, so a wait on a port nobody listens on ends early
  // instead of using up its time.
  bool closed() const { return socket_.state() == QAbstractSocket::UnconnectedState; }
  bool waitClosed(int ms = 30000) {
    return QTest::qWaitFor(
        [&] {
          // Read before the state is looked at, so that an answer sent just before the peer closed
          // is kept and status() can still tell it.
          received_ += socket_.readAll();
          return closed();
        },
        ms);
  }
  const QByteArray &received() const { return received_; }
  // The status of the first answer, 0 when none came.
  int status() const { return received_.startsWith("HTTP/1.1 ") ? received_.mid(9, 3).toInt() : 0; }

  // One whole answer (head and body) of a request sent before.
  RawAnswer answer() {
    // Stays -1 until the empty line that ends the head has come, which is how a missing answer is
    // told from one with an empty body.
    int bodyAt = -1;
    qint64 length = 0;
    waitFor([&](const QByteArray &in) {
      const int end = in.indexOf("\r\n\r\n");
      if (end < 0) return false;
      const int at = in.toLower().indexOf("content-length: ");
      // The name with its colon and space is 16 characters long, and the digits run up to the next
      // CR. In "HTTP/1.1 200 OK", CRLF, "Content-Length: 2", CRLF, CRLF, "{}" the name is at 17
      // and the CR at 34, so one character is read from 33: "2". The head ends at 34, the body
      // starts at 38 and the answer is whole at 40 bytes. A name found beyond the head belongs to
      // a body or a later answer, so the length is then 0.
      length =
          at < 0 || at > end ? 0 : in.mid(at + 16, in.indexOf('\r', at) - at - 16).toLongLong();
      bodyAt = end + 4;
      return in.size() >= bodyAt + length;
    });
    RawAnswer a;
    // No whole head came before the time ran out or the peer closed: status 0 and nothing else.
    // Once the head is there, a body cut short is returned as far as it came.
    if (bodyAt < 0) return a;
    a.status = status();
    a.bytes = received_.mid(bodyAt, length);
    a.body = QJsonDocument::fromJson(a.bytes).object();
    // Takes this answer off the front, so that the next call, and status(), read the one behind it
    // on the same connection.
    received_.remove(0, bodyAt + length);
    return a;
  }

private:
  QTcpSocket socket_;
  QByteArray received_;
};

// Puts one request together byte by byte. The target goes in as it is, without the encoding or
// path clean-up a URL class may do. An empty bearer leaves out the Authorization header, and an
// empty body leaves out Content-Length.
QByteArray request(const QByteArray &method, const QByteArray &target, const QByteArray &key,
                   const QByteArray &bearer = {}, const QByteArray &body = {}) {
  QByteArray r = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key + "\r\n";
  if (!bearer.isEmpty()) r += "Authorization: Bearer " + bearer + "\r\n";
  if (!body.isEmpty()) r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  return r + "\r\n" + body;
}

class StandInRefusalsTest : public test::StandInFixture {
protected:
  // The order matters: the base sets up the server and client used here, and the session has to
  // exist before its access token is read.
  void SetUp() override {
    StandInFixture::SetUp();
    signInOwner();
    key = standIn->options().anonKey.toUtf8();
    token = client->currentSession()->accessToken.toUtf8();
  }
  RawAnswer ask(const QByteArray &method, const QByteArray &target, const QByteArray &bearer,
                const QByteArray &body = {}) {
    // Each request gets a connection of its own, closed when the peer goes out of scope, so a
    // refusal that closes one does not reach the next.
    RawPeer peer(standIn->port());
    peer.send(request(method, target, key, bearer, body));
    return peer.answer();
  }
  QByteArray key, token;
};

TEST_F(StandInRefusalsTest, TenThousandPipelinedRequestsOnOneConnectionAreAllAnswered) {
  constexpr int kRequests = 10000;
  const QByteArray one = request("GET", "/auth/v1/health", key);
  QByteArray all;
  all.reserve(one.size() * kRequests);
  for (int i = 0; i < kRequests; ++i)
    all += one;
  RawPeer peer(standIn->port());
  peer.send(all);
  int answered = 0, scanFrom = 0;
  const bool done = peer.waitFor(
      [&](const QByteArray &in) {
        // Counts the status lines not seen before. Moving scanFrom one past each match keeps an
        // answer from being counted twice, also when waitFor asks again at its end. A status line
        // cut by the end of a read does not match yet and leaves scanFrom where it was, so it is
        // found when the rest has come.
        for (int at; (at = in.indexOf("HTTP/1.1 200 OK\r\n", scanFrom)) >= 0; scanFrom = at + 1)
          ++answered;
        return answered >= kRequests;
      },
      240000);
  EXPECT_TRUE(done) << answered << " answered";
  // The connection has to survive the whole batch, not be closed after the last answer.
  EXPECT_FALSE(peer.closed());
}

TEST_F(StandInRefusalsTest, AHeaderBlockOverTheLimitIsRefusedWhetherItComesInOneReadOrMany) {
  // The padding alone is 70 * 1024 = 71680 bytes; the rest of the head is well formed, so its size
  // is what is left to refuse.
  const QByteArray head = "GET /auth/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key +
                          "\r\nX-Pad: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n";
  for (const int pieces : {1, 40}) {
    SCOPED_TRACE(pieces);
    RawPeer peer(standIn->port());
    // Rounded up so that the remainder makes no extra piece: a head of 71810 bytes in 40 pieces
    // gives 1795 + 1 = 1796, and 40 steps cover 71840. With 1795 a 41st piece of 10 bytes would be
    // left. For one piece the step is longer than the head, and mid() stops at its end.
    const int step = int(head.size() / pieces) + 1;
    for (int at = 0; at < head.size() && !peer.closed(); at += step) {
      peer.send(head.mid(at, step));
      // Turns the event loop, which sends the piece and lets closed() notice a refusal that comes
      // midway. The 5 ms help to keep the pieces from arriving as one read.
      QTest::qWait(pieces > 1 ? 5 : 0);
    }
    EXPECT_TRUE(peer.waitClosed());
    EXPECT_EQ(peer.status(), 431);
  }
  // The head announces about 100 GB and a single byte of body follows, so the 413 has to come from
  // the announced length, without waiting for the content.
  RawPeer body(standIn->port());
  body.send("POST /rest/v1/hotel_rooms HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key +
            "\r\nContent-Length: 99999999999\r\n\r\n{");
  EXPECT_TRUE(body.waitClosed());
  EXPECT_EQ(body.status(), 413);
  // The server carries on.
  EXPECT_EQ(ask("GET", "/auth/v1/health", {}).status, 200);
}

TEST_F(StandInRefusalsTest, ADeeplyNestedSelectIsRefusedQuicklyAndNormalEmbeddingStillWorks) {
  // The brackets balance, 20000 opened and 20000 closed around "id", 60002 characters in all, so
  // the refusal cannot be put down to a missing bracket.
  const QString deep = QStringLiteral("a(").repeated(20000) + QStringLiteral("id") +
                       QStringLiteral(")").repeated(20000);
  const auto e =
      errorOf<BackendError>(client->from(QStringLiteral("bookings")).select(deep).execute());
  EXPECT_EQ(e.httpStatus, 400);
  EXPECT_EQ(e.code, QStringLiteral("PGRST100"));
  EXPECT_FALSE(e.message.isEmpty());

  // Two levels, as the program embeds, on the same server afterwards.
  standIn->putRows(QStringLiteral("hotels"), {QJsonObject{{"id", "h1"}, {"name", "Nour"}}});
  standIn->putRows(QStringLiteral("profiles"),
                   {QJsonObject{{"id", "u1"}, {"full_name", "Salma"}, {"hotel_id", "h1"}}});
  // The rows form a chain: b1 points to u1 by profile_id, and u1 to h1 by hotel_id.
  standIn->putRows(QStringLiteral("bookings"), {QJsonObject{{"id", "b1"}, {"profile_id", "u1"}}});
  const QJsonArray rows = run(client->from(QStringLiteral("bookings"))
                                  .select(QStringLiteral("id, profiles(full_name, hotels(name))"))
                                  .execute())
                              .toArray();
  // Each embedded row is an object and not a list, as its key points to one row. The linking
  // columns were not selected and must not show up.
  EXPECT_EQ(rows, (QJsonArray{QJsonObject{
                      {"id", "b1"},
                      {"profiles", QJsonObject{{"full_name", "Salma"},
                                               {"hotels", QJsonObject{{"name", "Nour"}}}}}}}));
}

TEST_F(StandInRefusalsTest, OnlyAUsersOwnAccessTokenCountsAsSignedIn) {
  BackendUploadOptions upload;
  run(client->upload("hotel-guest-docs", "p1/a.jpg", "A", upload));
  run(client->upload("hotel-guest-docs", "p1/b.jpg", "B", upload));
  const QString link = run(client->signedUrl("hotel-guest-docs", "p1/a.jpg"));
  // The token inside the link is signed by the server as well, which makes it the thing to try as
  // a bearer in the cases below.
  const QByteArray linkToken = QUrlQuery(QUrl(link)).queryItemValue("token").toUtf8();
  ASSERT_FALSE(linkToken.isEmpty());
  // Ten minutes ahead, so that no forged token is refused for its age.
  const qint64 exp = QDateTime::currentSecsSinceEpoch() + 600;
  // Builds a token signed by the server itself, so that the signature holds and the claims are
  // what is judged. A null string leaves its claim out, which is how {} for the subject makes a
  // token without one.
  const auto forge = [&](const QString &sub, const QString &role, const QString &aud) {
    QJsonObject claims{{"exp", double(exp)}, {"session_id", "s"}};
    if (!sub.isNull()) claims.insert("sub", sub);
    if (!role.isNull()) claims.insert("role", role);
    if (!aud.isNull()) claims.insert("aud", aud);
    return standIn->signToken(claims).toUtf8();
  };
  const QString auth = QStringLiteral("authenticated");
  struct Case {
    const char *name;
    QByteArray bearer;
    QByteArray method, target;
    int status;
    const char *code; // the "code" of the answer, when it has one
  };
  // The storage case asks for b.jpg, which was uploaded above, so its 403 is not about a missing
  // file. The last case expects 42501, the PostgreSQL code for a missing privilege, where the
  // other refused table reads expect PGRST301.
  const QList<Case> cases{
      {"own access token", token, "GET", "/rest/v1/hotel_rooms?select=id", 200, nullptr},
      {"object link as bearer, table", linkToken, "GET", "/rest/v1/hotel_rooms", 401, "PGRST301"},
      {"object link as bearer, procedure", linkToken, "POST", "/rest/v1/rpc/hotel_role", 401,
       "PGRST301"},
      {"object link as bearer, account", linkToken, "GET", "/auth/v1/user", 401, nullptr},
      {"object link as bearer, function", linkToken, "POST", "/functions/v1/vel-login", 401,
       nullptr},
      {"object link as bearer, storage", linkToken, "GET",
       "/storage/v1/object/hotel-guest-docs/p1/b.jpg", 403, nullptr},
      {"wrong role", forge(ownerId, "service_role", auth), "GET", "/rest/v1/hotel_rooms", 401,
       "PGRST301"},
      {"wrong audience", forge(ownerId, auth, "other"), "GET", "/rest/v1/hotel_rooms", 401,
       "PGRST301"},
      {"no such user", forge(QUuid::createUuid().toString(QUuid::WithoutBraces), auth, auth), "GET",
       "/rest/v1/hotel_rooms", 401, "PGRST301"},
      {"no subject", forge({}, auth, auth), "GET", "/rest/v1/hotel_rooms", 401, "PGRST301"},
      {"anon role is nobody", forge({}, "anon", "authenticated"), "GET", "/rest/v1/hotel_rooms",
       401, "42501"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A POST carries an empty JSON object; for the other methods the empty string means no body
    // and no Content-Length.
    const RawAnswer a = ask(c.method, c.target, c.bearer, c.method == "POST" ? "{}" : "");
    EXPECT_EQ(a.status, c.status);
    // A null code leaves the answer's code unchecked, and the status alone decides.
    if (c.code) {
      EXPECT_EQ(a.body.value("code").toString(), QString::fromLatin1(c.code));
    }
  }
  // A link opens its own object and no other.
  for (const char *path : {"p1/a.jpg", "p1/b.jpg"}) {
    // No bearer is sent, so the token in the query is all that can open the object. It was made
    // for p1/a.jpg, and p1/b.jpg exists too, so the 400 comes from the token not fitting the path.
    const RawAnswer a = ask(
        "GET",
        "/storage/v1/object/sign/hotel-guest-docs/" + QByteArray(path) + "?token=" + linkToken, {});
    EXPECT_EQ(a.status, QByteArray(path) == "p1/a.jpg" ? 200 : 400) << path;
  }
}

TEST_F(StandInRefusalsTest, ALimitIsNeverNegativeNorOverTheCap) {
  QList<QJsonObject> many;
  // More rows than the cap of 1000 that the cases expect, so that a limit of 5000 shows the cap at
  // work and not the end of the table.
  for (int i = 0; i < 1200; ++i)
    many << QJsonObject{{"id", QStringLiteral("r%1").arg(i)}};
  standIn->putRows(QStringLiteral("hotel_rooms"), many);
  const struct {
    const char *limit;
    int status;
    int rows;
  } cases[] = {{"2", 200, 2}, {"5000", 200, 1000}, {"-1", 400, 0}, {"-5000", 400, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.limit);
    const RawAnswer a =
        ask("GET", "/rest/v1/hotel_rooms?select=id&limit=" + QByteArray(c.limit), token);
    EXPECT_EQ(a.status, c.status);
    if (c.status == 200) {
      // A list answer is a JSON array, which leaves body empty, so it is parsed from bytes again.
      EXPECT_EQ(QJsonDocument::fromJson(a.bytes).array().size(), c.rows);
    } else {
      EXPECT_FALSE(a.body.value("code").toString().isEmpty());
    }
  }
}

TEST_F(StandInRefusalsTest, StorageKeysThatLeaveTheirBucketAreRefused) {
  // Besides plain dot segments and an empty one, the list has escaped forms: %2E%2E decodes to two
  // dots, %5C to a backslash and %00 to a null character. They are sent through a bare socket, so
  // that they reach the server as written. The first repeats the bucket's name inside the key, and
  // the last starts like a drive path.
  for (const char *bad : {"hotel-guest-docs/p1/x.jpg", "p1/../x.jpg", "p1/%2E%2E/x.jpg",
                          "p1%5Cx.jpg", "p1//x.jpg", "p1/./x.jpg", "p1/x%00.jpg", "C:/x.jpg"}) {
    SCOPED_TRACE(bad);
    const QByteArray target = "/storage/v1/object/hotel-guest-docs/" + QByteArray(bad);
    EXPECT_EQ(ask("POST", target, token, "x").status, 400);
    EXPECT_EQ(ask("GET", target, token).status, 400);
  }
  // The counterpart: a plain key with the same bucket, token and content is taken, so the refusals
  // above rest on the key.
  EXPECT_EQ(ask("POST", "/storage/v1/object/hotel-guest-docs/p1/x.jpg", token, "x").status, 200);
}

TEST_F(StandInTest, AnExpiredTokenIsRefusedWithPGRST301) {
  // Expiry is counted in whole seconds: 3 s leaves at least 2 for the first request.
  standIn->setAccessTokenLifetime(3);
  // Comes after the lifetime is set, as this sign-in issues the token whose expiry the test waits
  // for.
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
  // An 'A' turns into 'B' and any other character into 'A', so the token differs whatever stood
  // there.
  forged[forged.size() - 3] = forged[forged.size() - 3] == 'A' ? 'B' : 'A';
  EXPECT_EQ(raw("GET", url, {}, {{"apikey", key}, {"Authorization", "Bearer " + forged}})
                .body.value("code"),
            "PGRST301");
  // Without the public key nothing answers but the gateway's refusal.
  EXPECT_EQ(raw("GET", url).status, 401);
}

TEST_F(StandInTest, ScriptingEndpointExistsOnlyInTestMode) {
  // Describes a scripted answer: the procedure vel_login_kind is to return "pin", which the
  // client's call then gets.
  const QByteArray reply = R"({"kind":"rpc","name":"vel_login_kind","body":"pin"})";
  EXPECT_EQ(raw("POST", standIn->url() + "/__standin/replies", reply).status, 200);
  EXPECT_EQ(run(client->rpc("vel_login_kind", {{"p_username", "x"}})), QJsonValue("pin"));

  BackendStandIn::Options options;
  options.databasePath = folder.file("plain.db");
  // Given nothing but a database path, so every other option has its default.
  BackendStandIn plain(options);
  ASSERT_TRUE(plain.start());
  const QByteArray key = plain.options().anonKey.toUtf8();
  // The public key is sent along, as without it the gateway would refuse with 401 and the 404 of
  // an absent endpoint would not show.
  EXPECT_EQ(raw("POST", plain.url() + "/__standin/replies", reply, {{"apikey", key}}).status, 404);
}

TEST_F(StandInTest, DemoSeedMakesTheOwnerPasswordOnceAndKeepsOnlyItsHash) {
  BackendStandIn::Options options;
  options.databasePath = folder.file("demo.db");
  QString password;
  {
    // The block ends the first server before its database file is read as bytes and then opened by
    // a second server.
    BackendStandIn demo(options);
    ASSERT_TRUE(demo.start());
    const QStringList shown = demo.seedFrom(demoSeedPath());
    ASSERT_EQ(shown.size(), 1);
    // Takes everything after the first space: a line "owner x y" would give "x y". This is the one
    // place the test gets the password from, so it is kept for the login after the restart.
    password = shown[0].section(' ', 1);
    EXPECT_GE(password.size(), 12);
    EXPECT_EQ(demo.rows("hotel_rooms").size(), 40);
    EXPECT_FALSE(demo.rows("hotel_stays").isEmpty());
    // Relative dates of the seed are today's.
    for (const QJsonObject &stay : demo.rows("hotel_stays"))
      EXPECT_FALSE(stay.value("check_in").toString().startsWith('@'));
    EXPECT_TRUE(demo.seedFrom(demoSeedPath()).isEmpty()); // a seeded database stays as it is
  }
  QFile db(options.databasePath);
  ASSERT_TRUE(db.open(QIODevice::ReadOnly));
  // Looks for the password as plain text in the bytes of the whole file.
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
  // The password shown by the first server has to open the account on the second, which shows that
  // the account outlived the restart.
  const QJsonObject login =
      run(c.invokeFunction("vel-login", QJsonObject{{"username", "owner"}, {"password", password}}))
          .toObject();
  ASSERT_EQ(login.value("ok"), QJsonValue(true));
  // The login only hands out a refresh token; the session made from it is what the calls below run
  // under.
  run(c.setSession(login.value("refresh_token").toString()));
  const QJsonArray rooms = run(c.from("hotel_rooms").select("id").execute()).toArray();
  EXPECT_EQ(rooms.size(), 40);
  // single() gives the row itself and not a list of one, hence toObject().
  const QString pid =
      run(c.from("providers").select("id").single().execute()).toObject().value("id").toString();
  EXPECT_EQ(run(c.rpc("owns_provider", {{"target_provider_id", pid}})), QJsonValue(true));
  EXPECT_EQ(run(c.rpc("vel_login_kind", {{"p_username", "owner"}})), QJsonValue("password"));
}

// The desk's procedures answer from the demo hotel, for its own team only:
// the owner sees everything, a receptionist works the desk once her shift is
// open, and an account of no hotel is refused.
TEST_F(StandInTest, TheDemoHotelAnswersTheDeskProceduresOfItsOwnTeam) {
  // The same id goes into the seed and into each p_pid, so the calls below ask about the hotel
  // made here.
  const QString pid = QStringLiteral("72ad09ef-f41b-4f34-ae6c-a14d22d140cf");
  // The hotel is given to the fixture's owner, which is why signInOwner() lets the client act as
  // its owner.
  const QJsonObject demo{{"seed", 3}, {"provider_id", pid}, {"owner_id", ownerId}};
  ASSERT_TRUE(standIn->seed({{"demo_hotel", demo}}).isEmpty());
  signInOwner();
  const QJsonObject p{{"p_pid", pid}};
  // Taken once; the expected business_date and both ends of the range below are counted from it.
  const QDate today = standin::demoBusinessDate(QDateTime::currentDateTimeUtc(), 6);

  const QJsonObject desk = run(client->rpc("hotel_desk_status", p)).toObject();
  EXPECT_EQ(desk.value("desk_ok"), QJsonValue(true));
  EXPECT_EQ(desk.value("role"), QJsonValue("owner"));
  EXPECT_EQ(desk.value("active").toArray().size(), 1); // one receptionist is on shift

  const QJsonObject live = run(client->rpc("hotel_metrics_live", p)).toObject();
  EXPECT_EQ(live.value("business_date").toString(), today.toString(Qt::ISODate));
  EXPECT_GE(live.value("arrivals").toInt(), 5);
  EXPECT_GE(live.value("departures").toInt(), 3);
  EXPECT_GT(live.value("tonight").toObject().value("sold_room_nights").toInt(), 10);
  EXPECT_GT(live.value("month_to_date").toObject().value("room_revenue").toDouble(), 0);
  // Both ends count: 29 days back and today make the 30 entries expected in the series. With 30
  // June as today, the range starts on 1 June.
  const QJsonObject month{{"p_pid", pid},
                          {"p_from", today.addDays(-29).toString(Qt::ISODate)},
                          {"p_to", today.toString(Qt::ISODate)},
                          {"p_gross", false}};
  const QJsonObject range = run(client->rpc("hotel_metrics_range", month)).toObject();
  EXPECT_EQ(range.value("series").toArray().size(), 30);
  EXPECT_EQ(range.value("by_type").toArray().size(), 4);

  const QJsonObject outlets = run(client->rpc("hotel_outlet_list", p)).toObject();
  // The restaurant, the café, the salon and the spa.
  EXPECT_EQ(outlets.value("outlets").toArray().size(), 4);
  EXPECT_EQ(outlets.value("can_manage_all"), QJsonValue(true));

  // Notifications: marking one read is what the next list shows.
  const QJsonObject list{{"p_pid", pid}, {"p_limit", 60}};
  // Ends as the key of the last unread notification in the list; the assertion after the loop
  // stops the test if there is none, as there would be nothing to mark.
  QString unread;
  for (const QJsonValue &n : run(client->rpc("hotel_notif_list", list)).toArray())
    if (n.toObject().value("read") == QJsonValue(false))
      unread = n.toObject().value("key").toString();
  ASSERT_FALSE(unread.isEmpty());
  run(client->rpc("hotel_notif_mark", {{"p_pid", pid}, {"p_keys", QJsonArray{unread}}}));
  // Starts false, so a notification that vanished from the second list fails the test just like
  // one still unread.
  bool marked = false;
  for (const QJsonValue &n : run(client->rpc("hotel_notif_list", list)).toArray())
    if (n.toObject().value("key") == unread) marked = n.toObject().value("read").toBool();
  EXPECT_TRUE(marked);

  // A pending request is rejected once; a second answer is refused.
  QString pending;
  for (const QJsonObject &b : standIn->rows("bookings"))
    if (b.value("status") == QJsonValue("pending")) pending = b.value("id").toString();
  ASSERT_FALSE(pending.isEmpty());
  const QJsonObject reject{{"p_booking_id", pending}, {"p_reason", "لا تتوفر غرفة"}};
  run(client->rpc("reject_booking_by_provider", reject));
  // P0001 is the code PostgreSQL gives an error raised by a procedure itself, so the second call
  // is refused by the procedure's own rule.
  EXPECT_EQ(errorOf<BackendError>(client->rpc("reject_booking_by_provider", reject)).code, "P0001");

  // A receptionist off shift gets the gate's card; opening her shift lets her in.
  QSet<QString> onShift;
  // Open shifts are gathered first, so that the receptionist picked below is one without any; with
  // one already on shift the gate would not show.
  for (const QJsonObject &s : standIn->rows("hotel_shifts"))
    if (s.value("status") == QJsonValue("open")) onShift.insert(s.value("employee_id").toString());
  QString receptionist;
  for (const QJsonObject &r : standIn->rows("hotel_staff_roles"))
    if (r.value("role") == QJsonValue("reception") &&
        !onShift.contains(r.value("employee_id").toString()))
      receptionist = r.value("employee_id").toString();
  ASSERT_FALSE(receptionist.isEmpty());
  // Calls a procedure as any user without a password: it signs a token for that id, valid for 600
  // seconds, and sends it through raw(). The client's own session stays the owner's. The body is p
  // each time, so it suits procedures that take the hotel's id alone.
  const auto as = [&](const QString &uid, const QString &procedure) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString token = standIn->signToken({{"sub", uid},
                                              {"role", "authenticated"},
                                              {"aud", "authenticated"},
                                              {"iat", double(now)},
                                              {"exp", double(now + 600)}});
    return raw("POST", standIn->url() + "/rest/v1/rpc/" + procedure,
               QJsonDocument(p).toJson(QJsonDocument::Compact),
               {{"apikey", standIn->options().anonKey.toUtf8()},
                {"Authorization", "Bearer " + token.toUtf8()}});
  };
  // Asked before the shift is opened: the gate answers with the role and desk_ok false, not with
  // an error. The same question after opening has to give true.
  const RawAnswer before = as(receptionist, "hotel_desk_status");
  EXPECT_EQ(before.body.value("desk_ok"), QJsonValue(false));
  EXPECT_EQ(before.body.value("role"), QJsonValue("reception"));
  EXPECT_EQ(as(receptionist, "hotel_reception_shift_open").body.value("status"),
            QJsonValue("open"));
  EXPECT_EQ(as(receptionist, "hotel_desk_status").body.value("desk_ok"), QJsonValue(true));

  // A real account with a valid token but no place in the hotel: 403 and not 401, as it is known
  // who asks and the hotel is not theirs.
  const QString stranger = standIn->createUser("stranger@example.test", {}, "Stranger-pass-1");
  const RawAnswer refused = as(stranger, "hotel_desk_status");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body.value("code"), QJsonValue("42501"));
}

} // namespace
