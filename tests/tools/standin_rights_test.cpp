// Writes of the stand-in's settings and closures over HTTP, each held to the right the program
// checks before it offers them: the discount limits and the early check-out fee are the
// owner's; room closures belong to whoever opens the housekeeping section.
#include "platform/backend/standin_fixture.h"

#include "platform/backend/backend_error.h"
#include "support/qstring_print.h"

#include <QJsonArray>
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
