// The stand-in's door locks driven by the program's own lock service over
// HTTP: the room map kept per hotel without empty ids, the key-card log with
// who did it (rows sent late keep their time), a card issued through an
// encoder script with its log rows, and what a clerk may not do.
#include "standin_rpc_fixture.h"

#include "features/locks/hotel_lock_service.h"
#include "offline/desktop_auth.h"
#include "platform/backend/backend_error.h"
#include "platform/system/preferences.h"
#include "support/qstring_print.h"
#include "test_support.h"
#include "features/locks/lock_test_kit.h"

#include <QFile>
#include <QJsonArray>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

const QString kPid = u"5d1a3c1e-1f7e-4f55-9a0b-1a2b3c4d5e6f"_s;

class LocksStandInTest : public test::StandInRpcFixture {
protected:
  void SetUp() override {
    StandInRpcFixture::SetUp();
    const QJsonObject seed{
        {"tables", QJsonObject{{"providers", QJsonArray{QJsonObject{{"id", kPid}, {"account_id", ownerId}, {"name", "فندق"}}}}}},
        {"role_presets", QJsonObject{{"reception", QJsonArray{"res", "ci"}}}}};
    ASSERT_TRUE(standIn->seed(seed).isEmpty());
    signInOwner();
    routeAsOwner();
    HotelLockService::resetForTests();
    for (const QString &k : {HotelLockService::kCfgKey, HotelLockService::kMapKey + kPid,
                             HotelLockService::kPendingKey + kPid})
      Preferences::remove(k);
  }
  void TearDown() override {
    HotelLockService::resetForTests();
    Preferences::remove(HotelLockService::kCfgKey);
    DesktopAuth::setCurrentUser(std::nullopt);
    StandInRpcFixture::TearDown();
  }
};

} // namespace

TEST_F(LocksStandInTest, RoomMapLogAndACardIssuedThroughAnEncoder) {
  test::await(HotelLockService::saveMap(kPid, {{u"101"_s, u"D-101"_s}, {u"102"_s, u" "_s}}));
  HotelLockService::resetForTests();
  Preferences::remove(HotelLockService::kMapKey + kPid);
  EXPECT_EQ(test::await(HotelLockService::roomMap(kPid)), (LockMap{{u"101"_s, u"D-101"_s}}));

  // An encoder script; the owner saves the settings (logged on the backend).
  const test::TempFolder folder;
  const QString script = locktest::script(
      folder, u"enc.sh"_s, "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/runs.txt\"\necho OK\n");
  LockCfg cfg;
  cfg.type = u"cmd"_s;
  cfg.p.insert(u"issue"_s, script + u" --door {lock} --key {key}"_s);
  cfg.p.insert(u"ok"_s, u"OK"_s);
  locktest::saveAsOwner(cfg, kPid);

  const QDateTime from = QDateTime::currentDateTime();
  const LockResult r = test::await(HotelLockService::issue(kPid, u"101"_s, u"سالم"_s, from, from.addDays(2)));
  EXPECT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_EQ(locktest::text(folder, u"runs.txt"_s), u"--door D-101 --key 1\n"_s);

  // A row kept on the device while offline arrives with its own time.
  OfflineClient::setOnline([] { return false; });
  test::await(HotelLockService::addLog(kPid, u"102"_s, u"إلغاء (مغادرة)"_s, false, u"جهاز مفصول"_s));
  OfflineClient::setOnline([] { return true; });

  const QList<LockEvent> log = test::await(HotelLockService::log(kPid));
  QStringList rows;
  for (const LockEvent &e : log) {
    rows << e.room + u"|"_s + e.op + u"|"_s + e.note;
    EXPECT_TRUE(e.at.has_value());
    EXPECT_FALSE(e.who.isEmpty());
  }
  // Newest first; the cancel of old cards was skipped (none configured).
  EXPECT_EQ(rows, (QStringList{u"102|إلغاء (مغادرة)|جهاز مفصول"_s, u"101|إصدار كارت 1 من 2|نجح"_s,
                               u"101|إلغاء القديم قبل الإصدار|تخطّي"_s, u"|تعديل إعدادات الأقفال|النوع: محوّل عام (أمر سطر أوامر) · تغيّرت: issue، ok"_s,
                               u"|تعديل ربط الغرف|1 غرفة"_s}))
      << rows.join(u"\n"_s).toStdString();
}

TEST_F(LocksStandInTest, AClerkWithoutSettingsRightsMayNotChangeTheMap) {
  const QString email = u"clerk@example.test"_s, password = u"Clerk-pass-1"_s;
  const QString id = standIn->createUser(email, u"+218920000009"_s, password, u"clerk"_s);
  auto clerk = makeClient();
  auto rowsOf = [&](const char *t) { return standIn->rows(QLatin1String(t)); };
  QList<QJsonObject> staff = rowsOf("provider_employees");
  staff.append({{"id", id}, {"provider_id", kPid}, {"full_name", "موظف"}, {"is_active", true}});
  standIn->putRows(u"provider_employees"_s, staff);
  QList<QJsonObject> roles = rowsOf("hotel_staff_roles");
  roles.append({{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"provider_id", kPid},
                {"employee_id", id}, {"role", "reception"}});
  standIn->putRows(u"hotel_staff_roles"_s, roles);
  test::run(clerk->signInWithEmail(email, password));
  as(clerk.get());
  try {
    test::await(HotelLockService::saveMap(kPid, {{u"101"_s, u"X"_s}}));
    ADD_FAILURE() << "the clerk changed the map";
  } catch (const BackendError &e) {
    EXPECT_EQ(e.code, u"42501"_s);
  }
  // A clerk's card operations are still logged.
  test::await(HotelLockService::addLog(kPid, u"101"_s, u"إصدار كارت 1 من 2"_s, true, u"نجح"_s));
  EXPECT_EQ(standIn->rows(u"hotel_lock_log"_s).size(), 1);
}
