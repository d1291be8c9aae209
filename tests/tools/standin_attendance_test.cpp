// The stand-in's attendance driven by the program's own service over HTTP:
// device keys replace one another, imported punches merge into the day's
// rows (the earliest check-in, the latest check-out), the day's first
// check-in stands, the plan keeps one code a day, punches outside the
// program's years are skipped and counted, and whoever lacks the attendance
// right is refused; the demo hotel has a month of attendance.
#include "platform/backend/standin_fixture.h"

#include "demo_hotel.h"
#include "features/shifts/hotel_attendance_service.h"
#include "offline/offline_client.h"
#include "platform/backend/backend_error.h"
#include "support/qstring_print.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QJsonArray>
#include <QUuid>

using namespace Qt::StringLiterals;
using S = HotelAttendanceService;

namespace {

const QString kPid = u"3f2c8e1a-6b7d-4e59-a0c4-9d1e2b3f4a51"_s;

class AttendanceStandInTest : public test::StandInFixture {
protected:
  // The seed without its role presets, which SetUp adds to whatever this returns, so an override
  // need not repeat them.
  virtual QJsonObject hotel() const {
    const auto person = [](const char *id, const char *name) {
      return QJsonObject{{"id", id}, {"provider_id", kPid}, {"full_name", name}, {"is_active", true}};
    };
    // The biometric code is what a punch carries; this row turns it into an employee, so "1007" is
    // e-1 and "1008" is e-2. The row's own id is random because no test looks it up.
    const auto profile = [](const char *id, const char *code) {
      return QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                         {"provider_id", kPid},
                         {"employee_id", id},
                         {"biometric_code", code}};
    };
    return {{"tables",
             QJsonObject{
                 {"providers",
                  QJsonArray{QJsonObject{{"id", kPid}, {"account_id", ownerId}, {"name", "فندق"}}}},
                 {"provider_employees", QJsonArray{person("e-1", "سالم"), person("e-2", "فاطمة")}},
                 {"hotel_staff_profiles",
                  QJsonArray{profile("e-1", "1007"), profile("e-2", "1008")}}}}};
  }

  void SetUp() override {
    StandInFixture::SetUp();
    QJsonObject seed = hotel();
    // The receptionist's refusals rest on this list: it names three rights, none of them the
    // wildcard the manager has.
    seed.insert("role_presets", QJsonObject{{"manager", QJsonArray{"*"}},
                                            {"reception", QJsonArray{"res", "ci", "trer"}}});
    ASSERT_TRUE(standIn->seed(seed).isEmpty());
    signInOwner();
    // The reset comes before the online check and the remote call are set, so that state left by
    // an earlier test is gone and these two settings stand.
    OfflineClient::resetForTests();
    OfflineClient::setOnline([] { return true; });
    as(client.get(), kOwnerEmail, kOwnerPassword);
  }
  void TearDown() override {
    // The process-wide client and the offline state go before the base fixture winds down, because
    // the remote call set by as() holds a bare pointer to a client.
    BackendClient::setInstance(nullptr);
    OfflineClient::resetForTests();
    StandInFixture::TearDown();
  }
  // The service speaks for this person from now on, on both roads (the
  // direct one through a client of its own, which the process holds).
  void as(BackendClient *who, const QString &email, const QString &password) {
    // The lambda keeps `who` as a bare pointer, so the caller must keep that client alive for as
    // long as the service may call through it.
    OfflineClient::setRemoteRpc(
        [who](QString name, QJsonObject params) { return who->rpc(name, params); });
    // Signed in before it is installed, so the service does not meet a client without a session.
    std::unique_ptr<BackendClient> direct = makeClient();
    test::run(direct->signInWithEmail(email, password));
    BackendClient::setInstance(direct.release());
  }
  // A signed-in receptionist of the hotel (no attendance right).
  std::unique_ptr<BackendClient> receptionist() {
    // The account's id serves as the employee id too, which ties the login, the employee row and
    // the role row to one person.
    const QString id = standIn->createUser("rec@example.test", "+218920000009", "Rec-pass-9", "rec");
    // The employees already there are read and put back together with the new one, so the list
    // written still holds e-1 and e-2.
    QList<QJsonObject> people = standIn->rows("provider_employees");
    people << QJsonObject{{"id", id}, {"provider_id", kPid}, {"full_name", "موظف"}, {"is_active", true}};
    standIn->putRows("provider_employees", people);
    standIn->putRows("hotel_staff_roles", {QJsonObject{{"id", "r-1"},
                                                       {"provider_id", kPid},
                                                       {"employee_id", id},
                                                       {"role", "reception"}}});
    // A client of its own, so the owner's session on `client` is left as it was.
    auto c = makeClient();
    test::run(c->signInWithEmail("rec@example.test", "Rec-pass-9"));
    return c;
  }
  // A device's punch at the webhook: the HTTP status and the reply.
  std::pair<int, QJsonObject> punch(const QByteArray &deviceKey, const QString &code,
                                    const QString &at, const char *type) const {
    // A plain request without a signed-in session, as a device would send it: the key in the
    // header is what identifies the hotel.
    QNetworkAccessManager net;
    QNetworkRequest req{QUrl(standIn->url() + u"/functions/v1/hotel-attendance-webhook"_s)};
    req.setRawHeader("x-device-key", deviceKey);
    req.setRawHeader("Content-Type", "application/json");
    const QJsonObject body{{"employee_code", code}, {"timestamp", at}, {"type", type}};
    // Declared after the manager, so the reply is destroyed first; the manager would otherwise
    // delete its child and the pointer would free it again.
    std::unique_ptr<QNetworkReply> reply(net.post(req, QJsonDocument(body).toJson()));
    // The wait runs the event loop, without which the reply would not finish. EXPECT is used
    // because ASSERT returns without a value and cannot stand in a function that returns one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 20000));
    // With no HTTP answer the status attribute is empty and reads as 0, and a body that is not a
    // JSON object gives an empty one, so the callers' comparisons fail instead of crashing.
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            QJsonDocument::fromJson(reply->readAll()).object()};
  }
  QList<QJsonObject> attendanceOf(const QString &employee) const {
    QList<QJsonObject> out;
    for (const QJsonObject &r : standIn->rows("hotel_attendance"))
      if (r.value("employee_id").toString() == employee) out << r;
    return out;
  }
  // The work date is fixed, so two calls for one employee collide on the key employee_id,
  // work_date and differ in the check-in alone.
  static QJsonObject checkIn(const QString &employee, const QString &at) {
    return {{"provider_id", kPid},
            {"employee_id", employee},
            {"work_date", "2026-10-28"},
            {"check_in", at},
            {"source", "manual"}};
  }
};

TEST_F(AttendanceStandInTest, ANewDeviceKeyReplacesTheOldOne) {
  const QString first = test::await(S::generateDeviceKey(kPid));
  const QString second = test::await(S::generateDeviceKey(kPid));
  EXPECT_TRUE(first.startsWith("vk_"));
  EXPECT_NE(first, second);
  // Two keys were made and one row is left: the second took the place of the first.
  const QList<QJsonObject> keys = standIn->rows("hotel_attendance_devices");
  ASSERT_EQ(keys.size(), 1);
  // The table holds the SHA-256 of the whole key, its "vk_" included, in hex; the key itself is
  // known from the call's reply.
  EXPECT_EQ(keys[0].value("key_hash").toString(),
            QString::fromLatin1(
                QCryptographicHash::hash(second.toUtf8(), QCryptographicHash::Sha256).toHex()));
}

// A device's live punches at the address the device tab shows, with the key it was given:
// the day's check-in and check-out, an earlier check-in replacing a later one; a wrong key
// or a code of nobody is turned away.
TEST_F(AttendanceStandInTest, ADevicesPunchesArriveAtTheWebhookWithItsKey) {
  const QString key = test::await(S::generateDeviceKey(kPid));
  // This lambda hides the fixture's method of the same name, hence the explicit this->, and keeps
  // just the HTTP status.
  const auto punch = [&](const QByteArray &deviceKey, const char *code, const char *at,
                         const char *type) {
    return this->punch(deviceKey, QString::fromLatin1(code), QString::fromLatin1(at), type).first;
  };
  // The code is a real one here, so the 401 is due to the key; the next call has the right key and
  // an unknown code, and gets 404.
  EXPECT_EQ(punch("vk_wrong", "1007", "2026-10-28T07:58:00+02:00", "check_in"), 401);
  EXPECT_EQ(punch(key.toUtf8(), "4242", "2026-10-28T07:58:00+02:00", "check_in"), 404);
  EXPECT_TRUE(attendanceOf("e-1").isEmpty());
  EXPECT_EQ(punch(key.toUtf8(), "1007", "2026-10-28T07:58:00+02:00", "check_in"), 200);
  EXPECT_EQ(punch(key.toUtf8(), "1007", "2026-10-28T16:05:00+02:00", "check_out"), 200);
  // Sent last but earliest in time: the merge goes by the punch's time and not by its arrival.
  EXPECT_EQ(punch(key.toUtf8(), "1007", "2026-10-28T07:40:00+02:00", "check_in"), 200);
  const QList<QJsonObject> salem = attendanceOf("e-1");
  ASSERT_EQ(salem.size(), 1);
  EXPECT_EQ(salem[0].value("work_date").toString(), "2026-10-28");
  // Times are stored in UTC: 07:40 at +02:00 is 05:40Z, and the check-out at 16:05 is 14:05Z.
  EXPECT_EQ(salem[0].value("check_in").toString(), "2026-10-28T05:40:00.000Z");
  EXPECT_EQ(salem[0].value("check_out").toString(), "2026-10-28T14:05:00.000Z");
  EXPECT_EQ(salem[0].value("source").toString(), "device");
  // A night's check-out after midnight closes the evening before.
  EXPECT_EQ(punch(key.toUtf8(), "1008", "2026-10-28T22:58:00+02:00", "check_in"), 200);
  EXPECT_EQ(punch(key.toUtf8(), "1008", "2026-10-29T07:02:00+02:00", "check_out"), 200);
  const QList<QJsonObject> fatima = attendanceOf("e-2");
  // One row, not two: the check-out at 07:02 on the 29th joined the check-in of the 28th, and is
  // kept as 05:02Z with its own date.
  ASSERT_EQ(fatima.size(), 1);
  EXPECT_EQ(fatima[0].value("check_out").toString(), "2026-10-29T05:02:00.000Z");
}

TEST_F(AttendanceStandInTest, PunchesMergeIntoTheDaysRows) {
  // A manual check-in at 07:30 stands before the device's 07:58.
  test::run(client->from("hotel_attendance")
                .upsert(checkIn("e-1", "2026-10-28T05:30:00.000Z"), "employee_id,work_date", true)
                .execute());
  // These punches have a code and a time but no type, so their order in time decides. For 1007 the
  // noon punch lies between the other two and leaves no trace; the manual 05:30Z is earlier than
  // 07:58 at +02:00, which is 05:58Z, and stays.
  const QList<attfile::Punch> punches{{"1007", "2026-10-28T07:58:00+02:00"},
                                      {"1007", "2026-10-28T16:05:00+02:00"},
                                      {"1007", "2026-10-28T12:00:00+02:00"},
                                      {"1008", "2026-10-28T22:58:00+02:00"},
                                      {"9999", "2026-10-28T08:00:00+02:00"}};
  const AttImportResult r = test::await(S::importPunches(kPid, punches));
  ASSERT_TRUE(r.ok) << r.failure.toStdString();
  EXPECT_EQ(r.employees, 2);
  // An unknown code is reported back and does not fail the import; the count of employees leaves
  // it out.
  EXPECT_EQ(r.unknownCodes, QStringList({"9999"}));
  const QList<QJsonObject> salem = attendanceOf("e-1");
  ASSERT_EQ(salem.size(), 1);
  EXPECT_EQ(salem[0].value("check_in").toString(), "2026-10-28T05:30:00.000Z");
  EXPECT_EQ(salem[0].value("check_out").toString(), "2026-10-28T14:05:00.000Z");
  const QList<QJsonObject> fatima = attendanceOf("e-2");
  ASSERT_EQ(fatima.size(), 1);
  EXPECT_EQ(fatima[0].value("work_date").toString(), "2026-10-28");
  // A lone punch becomes the check-in, and the check-out stays null instead of repeating it.
  EXPECT_TRUE(fatima[0].value("check_out").isNull());
  EXPECT_EQ(fatima[0].value("source").toString(), "import");

  // One batch holds at most a thousand punches.
  EXPECT_EQ(test::errorOf<BackendError>(
                client->rpc("hotel_att_import",
                            QJsonObject{{"p_pid", kPid},
                                        {"p_rows", QJsonArray::fromVariantList(QVariantList(
                                                       1001, QVariantMap{{"employee_code", "1"}}))}}))
                .code,
            "22023");
}

// The program's import skips punches before 2000 and after next year on the hotel clock; the
// stand-in made rows of 0001, 1970 and 9999 and dropped an unpadded year without a word.
TEST_F(AttendanceStandInTest, PunchesOutsideTheProgramsYearsAreSkippedAndCounted) {
  // Taken from today's business date, so the test does not age: `next` is the last year accepted
  // and next + 1 the first one refused.
  const int next = standin::demoBusinessDate(QDateTime::currentDateTimeUtc(), 6).year() + 1;
  const QString inNextYear = u"%1-06-15T08:00:00+02:00"_s.arg(next);
  // The list includes times close to both limits: the last minute of 1999 and the first morning of
  // the year after next.
  const QStringList outside{u"0001-01-01T08:00:00+02:00"_s, u"1970-01-01T08:00:00+02:00"_s,
                            u"1999-12-31T23:59:00+02:00"_s, u"9999-12-31T08:00:00+02:00"_s,
                            u"%1-01-01T08:00:00+02:00"_s.arg(next + 1)};
  QJsonArray rows;
  for (const QString &at :
       outside + QStringList{u"2026-1-5T08:00:00+02:00"_s, u"26-1-5T08:00:00+02:00"_s})
    rows << QJsonObject{{"employee_code", "1007"}, {"timestamp", at}};
  // The earliest time accepted. In UTC it is 1999-12-31T22:00Z, so it passes only if the year is
  // judged on the hotel's clock.
  rows << QJsonObject{{"employee_code", "1007"}, {"timestamp", "2000-01-01T00:00:00+02:00"}}
       << QJsonObject{{"employee_code", "1008"}, {"timestamp", inNextYear}};
  const QJsonObject params{{"p_pid", kPid}, {"p_rows", rows}};
  const QJsonObject answer = test::run(client->rpc(u"hotel_att_import"_s, params)).toObject();
  // Five times outside the years and two with unpadded dates make 7; the two good rows belong to
  // one employee each.
  EXPECT_EQ(answer.value("skipped").toInt(), 7);
  EXPECT_EQ(answer.value("employees").toInt(), 2);
  // The skipped rows carried a known code, so they must not turn up as unknown codes.
  EXPECT_EQ(answer.value("unknown_codes").toArray(), QJsonArray());
  ASSERT_EQ(attendanceOf("e-1").size(), 1);
  // Midnight itself counts to the new date; the row is not moved back to 1999-12-31.
  EXPECT_EQ(attendanceOf("e-1")[0].value("work_date").toString(), "2000-01-01");
  ASSERT_EQ(attendanceOf("e-2").size(), 1);
  EXPECT_EQ(attendanceOf("e-2")[0].value("work_date").toString(), u"%1-06-15"_s.arg(next));

  // The device's own punches: skipped and said so, an unreadable time refused.
  const QByteArray key = test::await(S::generateDeviceKey(kPid)).toUtf8();
  for (const QString &at : outside) {
    // A punch outside the years is answered with 200 and a count, not an error status.
    const auto [status, reply] = punch(key, u"1008"_s, at, "check_in");
    EXPECT_EQ(status, 200) << at.toStdString();
    EXPECT_EQ(reply.value("skipped").toInt(), 1) << at.toStdString();
  }
  // The two roads differ here: the import counted this unpadded date among the skipped, the
  // webhook answers 400.
  EXPECT_EQ(punch(key, u"1008"_s, u"2026-1-5T08:00:00+02:00"_s, "check_in").first, 400);
  // Still the one row from the import, so neither the skipped punches nor the refused one wrote
  // anything.
  EXPECT_EQ(attendanceOf("e-2").size(), 1);
  // The same day as the import's earliest punch but for e-2, whose one row lies in next year, so
  // it opens a second row.
  const auto [status, reply] = punch(key, u"1008"_s, u"2000-01-01T08:00:00+02:00"_s, "check_in");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(reply.value("skipped").toInt(), 0);
  EXPECT_TRUE(reply.value("ok").toBool());
  EXPECT_EQ(attendanceOf("e-2").size(), 2);
}

TEST_F(AttendanceStandInTest, TheFirstCheckInStandsAndThePlanKeepsOneCode) {
  // The last argument makes the upsert leave an existing row with the same key untouched; without
  // it the later check-in would overwrite the first.
  const auto attendance = [&](const QJsonObject &row) {
    test::run(client->from("hotel_attendance").upsert(row, "employee_id,work_date", true).execute());
  };
  attendance(checkIn("e-1", "2026-10-28T05:02:00.000Z"));
  attendance(checkIn("e-1", "2026-10-28T07:40:00.000Z"));
  ASSERT_EQ(attendanceOf("e-1").size(), 1);
  EXPECT_EQ(attendanceOf("e-1")[0].value("check_in").toString(), "2026-10-28T05:02:00.000Z");
  const QString id = attendanceOf("e-1")[0].value("id").toString();
  test::run(client->from("hotel_attendance")
                .update({{"check_out", "2026-10-28T13:01:00.000Z"}})
                .eq("id", id)
                .execute());
  EXPECT_EQ(attendanceOf("e-1")[0].value("check_out").toString(), "2026-10-28T13:01:00.000Z");

  // The same key twice but without the flag that keeps the old row: "m" goes in first and "off"
  // replaces it, leaving one row for the day.
  for (const char *code : {"m", "off"})
    test::run(client->from("hotel_shift_assignments")
                  .upsert(QJsonObject{{"provider_id", kPid},
                                      {"employee_id", "e-2"},
                                      {"work_date", "2026-10-30"},
                                      {"shift_code", code}},
                          "employee_id,work_date")
                  .execute());
  const QList<QJsonObject> plan = standIn->rows("hotel_shift_assignments");
  ASSERT_EQ(plan.size(), 1);
  EXPECT_EQ(plan[0].value("shift_code").toString(), "off");
}

TEST_F(AttendanceStandInTest, WhoLacksTheAttendanceRightIsRefused) {
  auto rec = receptionist();
  // Both roads now speak for the receptionist, so whichever one the service takes, the refusal is
  // hers. `rec` stays alive through the calls below.
  as(rec.get(), "rec@example.test", "Rec-pass-9");
  // Making a key lets the backend's error through to the caller, while the import below catches it
  // and returns a result with a message for the screen.
  EXPECT_EQ(test::errorOf<BackendError>(S::generateDeviceKey(kPid)).code, "42501");
  const AttImportResult r =
      test::await(S::importPunches(kPid, {{"1007", "2026-10-28T07:58:00+02:00"}}));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message(), "تعذّر الاستيراد: ليست لديك صلاحية إدارة الحضور.");
  // The same right is asked for when the table is written directly, past the service and its
  // procedures.
  EXPECT_EQ(test::errorOf<BackendError>(
                rec->from("hotel_attendance")
                    .upsert(checkIn("e-1", "2026-10-28T05:02:00.000Z"), "employee_id,work_date", true)
                    .execute())
                .code,
            "42501");
  // Read after the three attempts: a refusal must come before anything is written.
  EXPECT_TRUE(standIn->rows("hotel_attendance").isEmpty());
  EXPECT_TRUE(standIn->rows("hotel_attendance_devices").isEmpty());
}

// Replaces the hand-made tables with the generated demo hotel; the inherited SetUp still adds the
// role presets, signs the owner in and wires the service.
class DemoAttendanceStandInTest : public AttendanceStandInTest {
  QJsonObject hotel() const override {
    return {{"demo_hotel", QJsonObject{{"seed", 5}, {"provider_id", kPid}, {"owner_id", ownerId}}}};
  }
};

TEST_F(DemoAttendanceStandInTest, TheDemoHotelHasAMonthOfAttendance) {
  const QList<QJsonObject> staff = standIn->rows("provider_employees");
  ASSERT_FALSE(staff.isEmpty());
  QStringList codes;
  for (const QJsonObject &p : standIn->rows("hotel_staff_profiles"))
    codes << p.value("biometric_code").toString();
  // A profile with no code reads as a null string, which Qt compares equal to an empty one, so
  // this catches both.
  EXPECT_FALSE(codes.contains(QString())) << codes.join(",").toStdString();
  // An exact count, 37 plan rows for an employee: a staff of ten would need 370.
  EXPECT_EQ(standIn->rows("hotel_shift_assignments").size(), staff.size() * 37);
  const QList<QJsonObject> att = standIn->rows("hotel_attendance");
  // Attendance has just a lower bound, more than 20 rows per employee on average, since it need
  // not match the plan day for day.
  EXPECT_GT(att.size(), staff.size() * 20);
  for (const QJsonObject &r : att)
    EXPECT_FALSE(r.value("check_in").toString().isEmpty());
}

} // namespace
