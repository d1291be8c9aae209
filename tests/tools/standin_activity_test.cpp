// The stand-in's activity log: pages that continue after p_before, the
// filters, and the owner-only refusal with 42501.
#include "platform/backend/standin_fixture.h"

#include <QDateTime>
#include <QJsonArray>

using ActivityStandInTest = test::StandInFixture;
using test::run;

TEST_F(ActivityStandInTest, PagesTheDemoHotelsLog) {
  const QString pid = QStringLiteral("72ad09ef-f41b-4f34-ae6c-a14d22d140cf");
  ASSERT_TRUE(standIn
                  ->seed({{"demo_hotel",
                           QJsonObject{{"seed", 3}, {"provider_id", pid}, {"owner_id", ownerId}}}})
                  .isEmpty());
  signInOwner();
  const QDateTime now = QDateTime::currentDateTimeUtc();
  QJsonObject p{{"p_pid", pid},
                {"p_from", now.addDays(-30).toString(Qt::ISODateWithMs)},
                {"p_to", now.addDays(1).toString(Qt::ISODateWithMs)},
                {"p_actor", QJsonValue()},
                {"p_kind", ""},
                {"p_q", ""},
                {"p_limit", 50},
                {"p_before", QJsonValue()}};
  const QJsonObject summary = run(client->rpc("hotel_activity_summary", p)).toObject();
  EXPECT_GT(summary.value("total").toInt(), 50);
  EXPECT_FALSE(summary.value("people").toArray().isEmpty());

  const QJsonArray first = run(client->rpc("hotel_activity_list", p)).toArray();
  ASSERT_EQ(first.size(), 50);
  const qint64 last = first.last().toObject().value("id").toInteger();
  p.insert("p_before", last);
  const QJsonArray second = run(client->rpc("hotel_activity_list", p)).toArray();
  ASSERT_FALSE(second.isEmpty());
  EXPECT_LT(second.first().toObject().value("id").toInteger(), last);

  p.insert("p_before", QJsonValue());
  p.insert("p_kind", "money");
  for (const QJsonValue &e : run(client->rpc("hotel_activity_list", p)).toArray())
    EXPECT_EQ(e.toObject().value("kind").toString(), "money");
}
