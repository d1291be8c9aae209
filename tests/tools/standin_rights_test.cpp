// Writes of the stand-in's tables and stored files over HTTP, each held to the right the
// program checks before it offers them: the discount limits and the early check-out fee are the
// owner's; room closures belong to whoever opens the housekeeping section; a marketplace
// booking's amount and status move only through its procedures; the hotel's own row is the
// settings right's, never its commission; device keys, working hours and the plan need their
// rights; a hotel's stored files are its team's, a channel calendar or a listing photo of those
// whose screens write them.
#include "platform/backend/standin_fixture.h"

#include "platform/backend/backend_error.h"
#include "support/qstring_print.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUuid>

#include <functional>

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
                                     {"housekeeping", QJsonArray{"rooms", "wo"}},
                                     {"outlet", QJsonArray{"rooms"}}}},
        {"public_buckets", QJsonArray{"room-photos", "channel-calendars"}},
        {"tables",
         QJsonObject{
             {"providers", QJsonArray{QJsonObject{{"id", kPid},
                                                  {"account_id", ownerId},
                                                  {"name", "فندق"},
                                                  {"status", "active"},
                                                  {"commission_rate", 10}}}},
             {"bookings", QJsonArray{QJsonObject{{"id", "bk-paid"},
                                                 {"provider_id", kPid},
                                                 {"status", "confirmed"},
                                                 {"amount", 1520},
                                                 {"payment_method", "edfali"},
                                                 {"paid_at", "2026-12-01T10:00:00.000Z"}},
                                     QJsonObject{{"id", "bk-new"},
                                                 {"provider_id", kPid},
                                                 {"status", "pending"},
                                                 {"amount", 300}}}},
             {"hotel_attendance_devices",
              QJsonArray{QJsonObject{{"id", "dk-1"}, {"provider_id", kPid}, {"key_hash", "aa"}}}},
             {"hotel_staff_jobs", QJsonArray{QJsonObject{{"id", "e-job"},
                                                         {"provider_id", kPid},
                                                         {"work_start", "08:00"},
                                                         {"work_end", "16:00"}}}},
             {"hotel_shift_types", QJsonArray{QJsonObject{{"id", "st-m"},
                                                          {"provider_id", kPid},
                                                          {"code", "m"},
                                                          {"start_time", "07:00"},
                                                          {"end_time", "15:00"}}}},
             {"hotel_system_settings", QJsonArray{QJsonObject{{"id", "s-1"},
                                                              {"provider_id", kPid},
                                                              {"discount_limit_reception", 30},
                                                              {"discount_limit_accountant", 60},
                                                              {"early_checkout_nights", 1}}}},
             {"hotel_rooms", QJsonArray{QJsonObject{
                                 {"id", "r-1"}, {"provider_id", kPid}, {"room_number", "101"}}}}}}};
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
  static QCoro::Task<QJsonValue> patch(BackendClient &c, QString table, QString id,
                                       QJsonObject values) {
    BackendQuery q = c.from(table);
    q.update(values).eq(u"id"_s, id);
    co_return co_await q.execute();
  }
  static QCoro::Task<QJsonValue> insert(BackendClient &c, QString table, QJsonObject row) {
    BackendQuery q = c.from(table);
    q.insert(row);
    co_return co_await q.execute();
  }
  static QCoro::Task<QJsonValue> upsert(BackendClient &c, QString table, QJsonObject row,
                                        QString conflict) {
    BackendQuery q = c.from(table);
    q.upsert(row, conflict);
    co_return co_await q.execute();
  }
  static QCoro::Task<QJsonValue> remove(BackendClient &c, QString table, QString id) {
    BackendQuery q = c.from(table);
    q.delete_().eq(u"id"_s, id);
    co_return co_await q.execute();
  }
  QJsonObject stored(const QString &table, const QString &id) const {
    for (const QJsonObject &r : standIn->rows(table))
      if (r.value("id").toString() == id) return r;
    return {};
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

// A paid booking's amount raised by a housekeeper was what the owner's cancellation then
// refunded; a cashier cancelled one without a refund. Nobody changes the amount or the status
// through the table road but the desk's acceptance of a request.
TEST_F(RightsStandInTest, ABookingsAmountAndStatusMoveOnlyThroughItsProcedures) {
  const auto keeper = member(u"housekeeping"_s);
  const auto cashier = member(u"outlet"_s);
  const auto manager = member(u"manager"_s);
  const auto reception = member(u"reception"_s);
  for (BackendClient *c : {keeper.get(), cashier.get(), manager.get(), client.get()})
    EXPECT_EQ(refusal(patch(*c, u"bookings"_s, u"bk-paid"_s, {{"amount", 999999}})), u"42501"_s);
  for (BackendClient *c : {keeper.get(), cashier.get()}) {
    EXPECT_EQ(refusal(patch(*c, u"bookings"_s, u"bk-paid"_s,
                            {{"status", "cancelled"}, {"cancelled_by", "provider"}})),
              u"42501"_s);
    EXPECT_EQ(refusal(remove(*c, u"bookings"_s, u"bk-paid"_s)), u"42501"_s);
  }
  EXPECT_EQ(refusal(insert(*client, u"bookings"_s,
                           {{"provider_id", kPid},
                            {"status", "confirmed"},
                            {"amount", 5000},
                            {"paid_at", "2026-12-01T10:00:00.000Z"}})),
            u"42501"_s);
  const QJsonObject paid = stored(u"bookings"_s, u"bk-paid"_s);
  EXPECT_EQ(paid.value("amount").toDouble(), 1520);
  EXPECT_EQ(paid.value("status").toString(), u"confirmed"_s);
  EXPECT_EQ(standIn->rows(u"bookings"_s).size(), 2);

  // The desk's acceptance of a request still goes this way.
  EXPECT_EQ(refusal(patch(*reception, u"bookings"_s, u"bk-new"_s, {{"status", "confirmed"}})),
            u""_s);
  EXPECT_EQ(stored(u"bookings"_s, u"bk-new"_s).value("status").toString(), u"confirmed"_s);

  // The cancellation pays back what was paid.
  const QJsonObject cancel{{"p_booking_id", "bk-paid"}, {"p_reason", "عطل في التكييف"}};
  const QJsonValue answer = test::run(client->rpc(u"cancel_booking_by_provider"_s, cancel));
  EXPECT_EQ(answer.toObject().value("refunded").toDouble(), 1520);
  EXPECT_EQ(stored(u"bookings"_s, u"bk-paid"_s).value("refunded_amount").toDouble(), 1520);
}

// The hotel's own row: the settings right changes it; its commission, its review and its
// owner are the marketplace's, for nobody to change there.
TEST_F(RightsStandInTest, TheHotelsRowIsTheSettingsRightsAndNeverItsCommission) {
  const auto keeper = member(u"housekeeping"_s);
  const auto cashier = member(u"outlet"_s);
  const auto manager = member(u"manager"_s);
  for (BackendClient *c : {keeper.get(), cashier.get()}) {
    EXPECT_EQ(refusal(patch(*c, u"providers"_s, kPid, {{"name", "فندق آخر"}})), u"42501"_s);
    EXPECT_EQ(refusal(remove(*c, u"providers"_s, kPid)), u"42501"_s);
  }
  for (BackendClient *c : {manager.get(), client.get()}) {
    EXPECT_EQ(refusal(patch(*c, u"providers"_s, kPid, {{"commission_rate", 0}})), u"42501"_s);
    EXPECT_EQ(refusal(patch(*c, u"providers"_s, kPid, {{"status", "pending"}})), u"42501"_s);
  }
  EXPECT_EQ(refusal(patch(*manager, u"providers"_s, kPid, {{"account_id", u"someone"_s}})),
            u"42501"_s);
  QJsonObject row = stored(u"providers"_s, kPid);
  EXPECT_EQ(row.value("name").toString(), u"فندق"_s);
  EXPECT_EQ(row.value("commission_rate").toDouble(), 10);
  EXPECT_EQ(row.value("account_id").toString(), ownerId);

  EXPECT_EQ(refusal(patch(*manager, u"providers"_s, kPid, {{"name", "فندق الواحة"}})), u""_s);
  EXPECT_EQ(refusal(patch(*client, u"providers"_s, kPid, {{"accepting_bookings", false}})), u""_s);
  row = stored(u"providers"_s, kPid);
  EXPECT_EQ(row.value("name").toString(), u"فندق الواحة"_s);
  EXPECT_EQ(row.value("commission_rate").toDouble(), 10);
}

// A device key minted or removed by any member forged a colleague's punch or silenced the
// device; working hours and the plan are what lateness and early leave are measured against.
TEST_F(RightsStandInTest, DeviceKeysHoursAndThePlanAreWrittenOnlyWithTheirRight) {
  const auto keeper = member(u"housekeeping"_s);
  const auto cashier = member(u"outlet"_s);
  const auto manager = member(u"manager"_s);
  const QString mine =
      QString::fromLatin1(QCryptographicHash::hash("vk_mine", QCryptographicHash::Sha256).toHex());
  struct Write {
    const char *what;
    QString table;
    std::function<QCoro::Task<QJsonValue>(BackendClient &)> run;
  };
  const QList<Write> writes{
      {"a device key", u"hotel_attendance_devices"_s,
       [&](BackendClient &c) {
         return insert(c, u"hotel_attendance_devices"_s,
                       {{"provider_id", kPid}, {"key_hash", mine}});
       }},
      {"the device key's removal", u"hotel_attendance_devices"_s,
       [](BackendClient &c) { return remove(c, u"hotel_attendance_devices"_s, u"dk-1"_s); }},
      {"working hours", u"hotel_staff_jobs"_s,
       [](BackendClient &c) {
         return patch(c, u"hotel_staff_jobs"_s, u"e-job"_s, {{"work_start", "11:00"}});
       }},
      {"the plan", u"hotel_shift_assignments"_s,
       [](BackendClient &c) {
         return upsert(c, u"hotel_shift_assignments"_s,
                       {{"provider_id", kPid},
                        {"employee_id", "e-job"},
                        {"work_date", "2026-12-20"},
                        {"shift_code", "off"}},
                       u"employee_id,work_date"_s);
       }},
      {"a shift's hours", u"hotel_shift_types"_s,
       [](BackendClient &c) {
         return patch(c, u"hotel_shift_types"_s, u"st-m"_s, {{"start_time", "10:00"}});
       }},
  };
  for (const Write &w : writes) {
    const QList<QJsonObject> before = standIn->rows(w.table);
    for (BackendClient *c : {keeper.get(), cashier.get()})
      EXPECT_EQ(refusal(w.run(*c)), u"42501"_s) << w.what;
    EXPECT_EQ(standIn->rows(w.table), before) << w.what;
    EXPECT_EQ(refusal(w.run(*manager)), u""_s) << w.what;
  }
  const QList<QJsonObject> keys = standIn->rows(u"hotel_attendance_devices"_s);
  ASSERT_EQ(keys.size(), 1);
  EXPECT_EQ(keys[0].value("key_hash").toString(), mine);
  EXPECT_EQ(stored(u"hotel_staff_jobs"_s, u"e-job"_s).value("work_start").toString(), u"11:00"_s);
}

} // namespace
