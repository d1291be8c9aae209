// Writes of the stand-in's settings and closures over HTTP, each held to the right the program
// checks before it offers them: the discount limits and the early check-out fee are the
// owner's; room closures belong to whoever opens the housekeeping section; a hotel's stored
// files are its team's, a channel calendar or a listing photo of those whose screens write them.
#include "platform/backend/standin_fixture.h"

#include "platform/backend/backend_error.h"
#include "support/qstring_print.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

const QString kPid = u"5b2d6f10-7c4e-4a8b-9e21-3f5a7c9d0b12"_s;

class RightsStandInTest : public test::StandInFixture {
protected:
  void SetUp() override {
    StandInFixture::SetUp();
    const QJsonObject seed{
        {"role_presets", QJsonObject{{"manager", QJsonArray{"*"}},
                                     {"reception", QJsonArray{"res", "ci", "rooms"}},
                                     {"accountant", QJsonArray{"acct", "pay"}},
                                     {"outlet", QJsonArray{"rooms"}}}},
        {"public_buckets", QJsonArray{"room-photos", "channel-calendars"}},
        {"tables",
         QJsonObject{{"providers", QJsonArray{QJsonObject{
                                       {"id", kPid}, {"account_id", ownerId}, {"name", "فندق"}}}},
                     {"hotel_system_settings",
                      QJsonArray{QJsonObject{{"id", "s-1"},
                                             {"provider_id", kPid},
                                             {"discount_limit_reception", 30},
                                             {"discount_limit_accountant", 60},
                                             {"early_checkout_nights", 1}}}},
                     {"hotel_rooms", QJsonArray{QJsonObject{{"id", "r-1"},
                                                            {"provider_id", kPid},
                                                            {"room_number", "101"}}}}}}};
    ASSERT_TRUE(standIn->seed(seed).isEmpty());
    signInOwner();
  }
  // A signed-in member of the hotel in that role.
  std::unique_ptr<BackendClient> member(const QString &role) {
    const QString email = role + u"@example.test"_s, password = u"Member-pass-1"_s;
    const QString id = standIn->createUser(email, {}, password, role);
    QList<QJsonObject> people = standIn->rows(u"provider_employees"_s);
    people << QJsonObject{{"id", id}, {"provider_id", kPid}, {"full_name", role}, {"is_active", true}};
    standIn->putRows(u"provider_employees"_s, people);
    QList<QJsonObject> roles = standIn->rows(u"hotel_staff_roles"_s);
    roles << QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                         {"provider_id", kPid},
                         {"employee_id", id},
                         {"role", role}};
    standIn->putRows(u"hotel_staff_roles"_s, roles);
    auto c = makeClient();
    test::run(c->signInWithEmail(email, password));
    return c;
  }
  // The code the write was refused with, or "" when it was stored.
  static QString refusal(QCoro::Task<QJsonValue> &&write) {
    try {
      test::run(std::move(write));
    } catch (const BackendError &e) {
      return e.code;
    }
    return {};
  }
  static QCoro::Task<QJsonValue> limits(BackendClient &c, double reception) {
    BackendQuery q = c.from(u"hotel_system_settings"_s);
    q.update({{"discount_limit_reception", reception}, {"discount_limit_accountant", 60}})
        .eq(u"provider_id"_s, kPid);
    co_return co_await q.execute();
  }
  static QCoro::Task<QJsonValue> early(BackendClient &c, int nights) {
    BackendQuery q = c.from(u"hotel_system_settings"_s);
    q.upsert(QJsonObject{{"provider_id", kPid}, {"early_checkout_nights", nights}}, u"provider_id"_s);
    co_return co_await q.execute();
  }
  static QCoro::Task<QJsonValue> closure(BackendClient &c) {
    BackendQuery q = c.from(u"hotel_room_closures"_s);
    q.insert(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                         {"provider_id", kPid},
                         {"room_id", "r-1"},
                         {"kind", "maintenance"},
                         {"from_date", QDate::currentDate().toString(Qt::ISODate)}});
    co_return co_await q.execute();
  }
};

// A storage request as the program sends it (x-upsert on writes), with the
// caller's token when there is one: the status and the body of the answer.
std::pair<int, QByteArray> storage(const BackendStandIn &standIn, const QByteArray &method,
                                   const QString &target, const BackendClient *caller,
                                   const QByteArray &body = {}) {
  QNetworkAccessManager nam;
  QNetworkRequest req{QUrl(standIn.url() + u"/storage/v1/object/"_s + target)};
  req.setRawHeader("apikey", standIn.options().anonKey.toUtf8());
  req.setRawHeader("x-upsert", "true");
  if (caller)
    req.setRawHeader("Authorization", "Bearer " + caller->currentSession()->accessToken.toUtf8());
  std::unique_ptr<QNetworkReply> reply(nam.sendCustomRequest(req, method, body));
  EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 20000));
  return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

// Hotel B's owner may not replace hotel A's channel calendar nor add to its photos,
// A's cashier may not delete its calendar: a file under a hotel's id is written by
// that hotel's team, a calendar or a photo only with the settings right their screens ask.
TEST_F(RightsStandInTest, AHotelsFilesAreWrittenOnlyByItsTeamWithTheRightOfTheirScreen) {
  const QString otherPid = u"9c1f0e2d-5b3a-4c7d-8e6f-1a2b3c4d5e6f"_s;
  const QString otherOwner =
      standIn->createUser(u"b@example.test"_s, {}, u"Owner-b-pass-1"_s, u"owner.b"_s);
  QList<QJsonObject> hotels = standIn->rows(u"providers"_s);
  hotels << QJsonObject{{"id", otherPid}, {"account_id", otherOwner}, {"name", "فندق آخر"}};
  standIn->putRows(u"providers"_s, hotels);
  const auto stranger = makeClient();
  test::run(stranger->signInWithEmail(u"b@example.test"_s, u"Owner-b-pass-1"_s));
  const auto manager = member(u"manager"_s);
  const auto reception = member(u"reception"_s);
  const auto cashier = member(u"outlet"_s);

  const QString calendar = u"channel-calendars/"_s + kPid + u"/booking.ics"_s;
  struct Case {
    const char *what;
    BackendClient *who;
    QByteArray method;
    QString target;
    int status;
  };
  const QList<Case> cases{
      {"the owner writes the calendar", client.get(), "POST", calendar, 200},
      {"a manager replaces it", manager.get(), "PUT", calendar, 200},
      {"another hotel's owner replaces it", stranger.get(), "POST", calendar, 403},
      {"the cashier deletes it", cashier.get(), "DELETE", calendar, 403},
      {"another hotel's owner adds a room photo", stranger.get(), "POST",
       u"room-photos/"_s + kPid + u"/1_0.jpg"_s, 403},
      {"reception adds a listing photo", reception.get(), "POST",
       u"property-photos/"_s + kPid + u"/1_0.jpg"_s, 403},
      {"the owner adds a room photo", client.get(), "POST", u"room-photos/"_s + kPid + u"/1_0.jpg"_s,
       200},
      {"reception keeps a guest's document", reception.get(), "POST",
       u"hotel-guest-docs/"_s + kPid + u"/s1.jpg"_s, 200},
      {"another hotel's owner deletes it", stranger.get(), "DELETE",
       u"hotel-guest-docs/"_s + kPid + u"/s1.jpg"_s, 403},
      {"another hotel's owner in its own hotel", stranger.get(), "POST",
       u"room-photos/"_s + otherPid + u"/1_0.jpg"_s, 200},
      {"a path under no hotel", stranger.get(), "POST", u"hotel-guest-docs/p1/x.jpg"_s, 200},
  };
  for (const Case &c : cases)
    EXPECT_EQ(storage(*standIn, c.method, c.target, c.who, c.what).first, c.status) << c.what;

  // The calendar is the manager's, and its public link still opens without a key.
  const auto open = storage(*standIn, "GET", u"public/"_s + calendar, nullptr);
  EXPECT_EQ(open.first, 200);
  EXPECT_EQ(open.second, QByteArray("a manager replaces it"));
  EXPECT_EQ(storage(*standIn, "DELETE", calendar, client.get()).first, 200);
}

TEST_F(RightsStandInTest, LimitsEarlyFeeAndClosuresAreWrittenOnlyWithTheirRight) {
  const auto manager = member(u"manager"_s);
  const auto reception = member(u"reception"_s);
  const auto accountant = member(u"accountant"_s);
  const auto cashier = member(u"outlet"_s);

  // Limits and the fee: even a manager may not change them; the same values pass.
  EXPECT_EQ(refusal(limits(*manager, 80)), u"42501"_s);
  EXPECT_EQ(refusal(early(*reception, 3)), u"42501"_s);
  EXPECT_EQ(refusal(early(*manager, 1)), u""_s);
  const QJsonObject before = standIn->rows(u"hotel_system_settings"_s).first();
  EXPECT_EQ(before.value("discount_limit_reception").toDouble(), 30);
  EXPECT_EQ(before.value("early_checkout_nights").toDouble(), 1);
  EXPECT_EQ(refusal(limits(*client, 80)), u""_s);
  EXPECT_EQ(refusal(early(*client, 2)), u""_s);
  const QJsonObject after = standIn->rows(u"hotel_system_settings"_s).first();
  EXPECT_EQ(after.value("discount_limit_reception").toDouble(), 80);
  EXPECT_EQ(after.value("early_checkout_nights").toDouble(), 2);

  // Closures: "rooms" or "wo" outside the outlet role, or the owner.
  struct Case {
    const char *who;
    BackendClient *c;
    const char *code;
  };
  for (const Case &k : {Case{"owner", client.get(), ""}, Case{"reception", reception.get(), ""},
                        Case{"accountant", accountant.get(), "42501"},
                        Case{"outlet", cashier.get(), "42501"}})
    EXPECT_EQ(refusal(closure(*k.c)), QString::fromLatin1(k.code)) << k.who;
  EXPECT_EQ(standIn->rows(u"hotel_room_closures"_s).size(), 2);
}

} // namespace
