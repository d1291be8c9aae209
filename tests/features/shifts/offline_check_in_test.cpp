// Check-ins the desk queued while the backend was out of reach, sent over HTTP
// to the stand-in once it is back. The backend keeps the first check-in of an
// employee's day: when it already held another one, the replica ends with that
// one alone and the attendance screen says the desk's did not count, naming
// the employee and both times, until it is dismissed; a check-in the backend
// took, even one whose earlier answer was lost, counts and nothing is said.
// With VEL_SHOTS set it also leaves a picture of the notice.
#include "features/shifts/att_fixture.h"

#include "platform/backend/standin_fixture.h"

#include "features/shifts/hotel_attendance_service.h"
#include "features/shifts/screens/hotel_attendance_screen.h"
#include "offline/desktop_auth.h"
#include "offline/offline_sync.h"
#include "offline/owner_sign_in.h"
#include "support/qstring_print.h"
#include "support/shown.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using att_test::hotelIso;
using S = HotelAttendanceService;

namespace {

const QString kPid = att_test::kHotel;
const QDate kDay(2026, 10, 28);

class OfflineCheckIn : public test::StandInFixture {
protected:
  void SetUp() override {
    StandInFixture::SetUp();
    const auto person = [](const char *id, const char *name) {
      return QJsonObject{
          {"id", id}, {"provider_id", kPid}, {"full_name", name}, {"is_active", true}};
    };
    const QJsonObject seed{
        {"tables",
         QJsonObject{{"providers", QJsonArray{QJsonObject{
                                       {"id", kPid}, {"account_id", ownerId}, {"name", "فندق"}}}},
                     {"provider_employees",
                      QJsonArray{person("e1", "سالم الورفلي"), person("e2", "فاطمة بن علي"),
                                 person("e3", "محمد الزوي")}}}}};
    ASSERT_TRUE(standIn->seed(seed).isEmpty());
    signInOwner();
    BackendClient::setInstance(client.release());
    OfflineClient::resetForTests();
    test::actAsOwner(ownerId, kPid);
    OfflineSync::resetForTests();
    // The desk last pulled at 09:00; its pulls after that read what changed since.
    const QDateTime pulledAt(kDay, QTime(9, 0), QTimeZone(2 * 3600));
    OfflineSync::setClockForTests([pulledAt] { return pulledAt; });
    ASSERT_TRUE(test::await(OfflineSync::instance().initialPull(kPid)));
    const QDateTime t(kDay, QTime(9, 10), QTimeZone(2 * 3600));
    BusinessClock::setNowForTests([t] { return t; });
  }
  void TearDown() override {
    EXPECT_TRUE(QTest::qWaitFor([] { return OfflineSync::instance().idle(); }, 20000));
    OfflineSync::instance().stop();
    for (int turn = 0; turn < 500 && LocalQuery::inFlight() > 0; ++turn)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    OfflineSync::resetForTests();
    DesktopAuth::resetForTests();
    BackendClient::setInstance(nullptr);
    OfflineClient::resetForTests();
    BusinessClock::setNowForTests(nullptr);
    StandInFixture::TearDown();
  }

  static QHash<QString, QJsonObject> byEmployee(const QList<QJsonObject> &rows) {
    QHash<QString, QJsonObject> out;
    for (const QJsonObject &r : rows) {
      EXPECT_FALSE(out.contains(r.value("employee_id").toString()))
          << "two rows of " << r.value("employee_id").toString().toStdString();
      out.insert(r.value("employee_id").toString(), r);
    }
    return out;
  }
  std::unique_ptr<HotelAttendanceScreen> open() {
    auto s = std::make_unique<HotelAttendanceScreen>(
        kPid, true, [] {}, false);
    s->resize(1000, 720);
    s->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s->loading(); }, 30000));
    QApplication::processEvents(); // a redrawn tree is shown on the next turn
    return s;
  }
  static QStringList notices(QWidget *s) {
    QStringList out;
    for (QLabel *l : test::shown<QLabel>(s, u"uncounted"_s))
      out << l->text();
    return out;
  }

  test::FreshDb db;
};

TEST_F(OfflineCheckIn, TheBackendKeepsItsEarlierCheckInAndTheScreenSaysTheDesksDidNotCount) {
  // At 09:10, with no connection, the desk clocks in three employees.
  for (const char *e : {"e1", "e2", "e3"})
    test::await(S::manualCheckIn(kPid, QString::fromLatin1(e), kDay));
  const QHash<QString, QJsonObject> queued = byEmployee(LocalDb::all("hotel_attendance"));
  ASSERT_EQ(queued.size(), 3);
  // Meanwhile the backend got e1's check-in of 08:00, which the fingerprint
  // device sent at 09:05, and e3's from this very desk, whose answer never
  // came back.
  const QJsonObject held{{"id", "device-e1"},
                         {"provider_id", kPid},
                         {"employee_id", "e1"},
                         {"work_date", "2026-10-28"},
                         {"check_in", hotelIso(kDay, 8, 0)},
                         {"source", "device"},
                         {"updated_at", hotelIso(kDay, 9, 5)}};
  QJsonObject e3 = queued.value("e3");
  e3.insert("updated_at", hotelIso(kDay, 9, 10, 2));
  standIn->putRows("hotel_attendance", {held, e3});

  test::await(OfflineSync::instance().cycle()); // the connection is back
  EXPECT_EQ(LocalDb::outboxCount(), 0);
  EXPECT_EQ(LocalDb::conflictCount(), 0);

  const QHash<QString, QJsonObject> backend = byEmployee(standIn->rows("hotel_attendance"));
  ASSERT_EQ(backend.size(), 3);
  EXPECT_EQ(backend.value("e1").value("id").toString(), "device-e1");
  EXPECT_EQ(backend.value("e1").value("check_in").toString(), hotelIso(kDay, 8, 0));
  for (const char *e : {"e2", "e3"})
    EXPECT_EQ(backend.value(e).value("id").toString(), queued.value(e).value("id").toString()) << e;
  const QHash<QString, QJsonObject> replica = byEmployee(LocalDb::all("hotel_attendance"));
  ASSERT_EQ(replica.size(), 3);
  for (const char *e : {"e1", "e2", "e3"})
    EXPECT_EQ(replica.value(e).value("id").toString(), backend.value(e).value("id").toString())
        << e;

  const QList<AttUncounted> uncounted = test::await(S::uncountedCheckIns(kPid));
  ASSERT_EQ(uncounted.size(), 1);
  EXPECT_EQ(uncounted[0].employeeId, "e1");
  EXPECT_EQ(uncounted[0].workDate, kDay);

  const QString notice =
      u"سُجّل حضور سالم الورفلي لهذا اليوم من قبل الساعة 08:00، فلم يُحتسب تسجيل الحضور دون "
      "اتصال الساعة 09:10."_s;
  {
    auto s = open();
    EXPECT_EQ(notices(s.get()), QStringList{notice});
    const QString folder = qEnvironmentVariable("VEL_SHOTS");
    if (!folder.isEmpty()) {
      QDir().mkpath(folder);
      s->grab().save(folder + u"/att_uncounted.png"_s);
    }
    const auto ok = test::shown<QPushButton>(s.get(), u"dismissUncounted"_s);
    ASSERT_EQ(ok.size(), 1);
    QTest::mouseClick(ok.first(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] {
      QApplication::processEvents();
      return notices(s.get()).isEmpty();
    }, 30000));
  }
  EXPECT_TRUE(test::await(S::uncountedCheckIns(kPid)).isEmpty());
  auto again = open();
  EXPECT_TRUE(notices(again.get()).isEmpty());
}

} // namespace
