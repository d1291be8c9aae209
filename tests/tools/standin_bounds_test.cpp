// What the stand-in bounds against a peer or a seed that asks too much: the
// answers queued for a peer that does not read them, the embeddings of one
// select, the numbers of a seed's demo hotel.

#include "platform/backend/standin_fixture.h"

#include "http_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

using test::errorOf;
using test::run;

namespace {

// A peer that pipelines large reads and reads none of the answers holds back
// the server after a few MB of them; once it reads, every answer comes.
TEST(StandInHttp, AnswersAPeerDoesNotReadAreNotPiledUp) {
  constexpr int kRequests = 300;
  const QByteArray big(256 * 1024, 'x');
  int handled = 0;
  standin::HttpServer server([&](const standin::HttpRequest &, standin::Respond respond) {
    ++handled;
    respond(standin::HttpResponse::json(200, big));
  });
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  QTcpSocket peer;
  peer.setReadBufferSize(64 * 1024); // what a peer that does not read takes in
  peer.connectToHost(QHostAddress::LocalHost, server.port());
  ASSERT_TRUE(peer.waitForConnected(30000));
  QByteArray all;
  for (int i = 0; i < kRequests; ++i)
    all += "GET /rest/v1/big HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  peer.write(all);
  QTest::qWait(1500);
  // 4 MB queued, what the system's socket buffers hold, and what the peer took.
  EXPECT_LT(handled, 100) << "answers queued for a peer that reads nothing";

  qint64 received = 0;
  const qint64 expected = qint64(kRequests) * big.size();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        received += peer.readAll().size();
        return received >= expected;
      },
      60000))
      << received;
  EXPECT_EQ(handled, kRequests);
}

using StandInBounds = test::StandInFixture;

TEST_F(StandInBounds, ASelectWithTooManyEmbeddingsIsRefusedQuickly) {
  signInOwner();
  QStringList embeds(1000, QStringLiteral("profiles(id)"));
  const QString select = QStringLiteral("id, ") + embeds.join(QStringLiteral(", "));
  standIn->putRows(QStringLiteral("profiles"), {QJsonObject{{"id", "u1"}}});
  QList<QJsonObject> bookings;
  for (int i = 0; i < 200; ++i)
    bookings << QJsonObject{{"id", QString::number(i)}, {"profile_id", "u1"}};
  standIn->putRows(QStringLiteral("bookings"), bookings);
  // Refused before any table is read, whatever the machine's speed.
  const qint64 before = standIn->tableReads();
  const auto e =
      errorOf<BackendError>(client->from(QStringLiteral("bookings")).select(select).execute());
  EXPECT_EQ(e.httpStatus, 400);
  EXPECT_EQ(e.code, QStringLiteral("PGRST100"));
  EXPECT_EQ(standIn->tableReads(), before);
}

TEST_F(StandInBounds, ASelectOfManyEmbeddingsReadsEachEmbeddedTableOnce) {
  signInOwner();
  QList<QJsonObject> people, bookings;
  for (int i = 0; i < 300; ++i)
    people << QJsonObject{{"id", QStringLiteral("u%1").arg(i)}};
  for (int i = 0; i < 200; ++i)
    bookings << QJsonObject{{"id", QString::number(i)}, {"profile_id", QStringLiteral("u%1").arg(i)}};
  standIn->putRows(QStringLiteral("profiles"), people);
  standIn->putRows(QStringLiteral("bookings"), bookings);
  QStringList embeds;
  for (int i = 0; i < 64; ++i)
    embeds << QStringLiteral("p%1:profiles(id)").arg(i);
  const qint64 before = standIn->tableReads();
  const QJsonArray rows = run(client->from(QStringLiteral("bookings"))
                                  .select(QStringLiteral("id, ") + embeds.join(u','))
                                  .execute())
                              .toArray();
  ASSERT_EQ(rows.size(), 200);
  EXPECT_EQ(rows[7].toObject().value("p63").toObject().value("id"), QStringLiteral("u7"));
  // The work of the answer: the table and the one it embeds, each read once,
  // not once for every row and embedding.
  EXPECT_LE(standIn->tableReads() - before, 4);
}

TEST_F(StandInBounds, ASeedWhoseDemoNumbersAreOutOfBoundsIsRefused) {
  const struct {
    const char *what;
    QJsonObject demo;
  } cases[] = {
      {"the least int as day start", QJsonObject{{"day_start_hour", -2147483648.0}}},
      {"day start past 23", QJsonObject{{"day_start_hour", 24}}},
      {"day start as text", QJsonObject{{"day_start_hour", "6"}}},
      {"a negative random seed", QJsonObject{{"seed", -1}}},
      {"a fractional random seed", QJsonObject{{"seed", 1.5}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const QJsonObject seed{{"demo_hotel", c.demo}};
    EXPECT_TRUE(standIn->seed(seed).isEmpty());
    EXPECT_TRUE(standIn->errorString().startsWith(QStringLiteral("demo_hotel.")))
        << standIn->errorString().toStdString();
    EXPECT_TRUE(standIn->rows(QStringLiteral("hotel_system_settings")).isEmpty());
  }
}

} // namespace
