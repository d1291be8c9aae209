// The notification bell: the records read, the badge, the dialog's tabs and
// marking one or all, the relative time.
#include "test_support.h"

#include "features/front_desk/screens/bell/hotel_notifications.h"
#include "offline/offline_client.h"
#include "support/scripted_rpc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The key doubles as the title, and the time is fixed. Unless told otherwise a record is unread
// and not critical.
QJsonObject notif(const QString &key, const QString &sec, bool crit = false, bool read = false) {
  return {{"key", key},   {"sec", sec},  {"type", "new_booking"},
          {"title", key}, {"body", ""},  {"at", "2026-03-10T10:00:00Z"},
          {"crit", crit}, {"read", read}};
}

// Stands in for the backend with two scripted calls. The list call reads reply and online at the
// moment it is asked, so a test changes them and loads again to play a new answer or an outage.
class NotifBellTest : public ::testing::Test {
protected:
  void SetUp() override {
    OfflineClient::resetForTests();
    rpc.install();
    rpc.answer("hotel_notif_mark", [this](const QJsonObject &params) {
      // Each call adds one entry, so the size of marks counts the calls and marks[i] holds the
      // keys sent by call i.
      marks << params.value("p_keys").toArray().toVariantList();
      return QJsonValue();
    });
    rpc.answer("hotel_notif_list", [this](const QJsonObject &) -> QJsonValue {
      if (!online) throw std::runtime_error("offline");
      return reply;
    });
  }
  // Handling one event may post another, hence several rounds; no time is waited.
  static void settle() {
    for (int i = 0; i < 10; ++i)
      QCoreApplication::processEvents();
  }

  test::ScriptedRpc rpc;
  QJsonArray reply;
  bool online = true;
  QList<QVariantList> marks;
};

TEST_F(NotifBellTest, ReadsTheRecordsAsTheBackendGivesThem) {
  const HotelNotif n = HotelNotif::fromJson(
      {{"sec", "m"}, {"type", "x"}, {"at", "nonsense"}, {"crit", "true"}, {"read", 1}});
  // A record without a key gets the text "null", not an empty string.
  EXPECT_EQ(n.key, "null");
  EXPECT_TRUE(n.isMgmt());
  EXPECT_FALSE(n.time.has_value());
  EXPECT_FALSE(n.critical); // only the boolean true counts
  EXPECT_FALSE(n.read);
}

TEST_F(NotifBellTest, TheBadgeCountsUnreadAndTurnsRedForACriticalOne) {
  for (int i = 0; i < 11; ++i)
    reply.append(notif(QString("n%1").arg(i), "r"));
  // Critical but already read: it adds nothing to the 11 unread and doesn't set critUnread().
  reply.append(notif("crit-read", "m", true, true));
  HotelNotifBell bell("h1");
  test::await(bell.load());
  EXPECT_EQ(bell.unread(), 11);
  EXPECT_EQ(bell.badge()->text(), "11");
  EXPECT_FALSE(bell.critUnread());

  reply.append(notif("crit", "m", true));
  test::await(bell.load());
  EXPECT_TRUE(bell.critUnread());
  EXPECT_EQ(bell.badge()->property("fill").toString(), "#dc2626");

  // A failed load keeps what was shown; an empty answer empties the bell.
  online = false;
  test::await(bell.load());
  // Still the 11 plain records and the unread critical one from the load before.
  EXPECT_EQ(bell.unread(), 12);
  online = true;
  reply = {};
  test::await(bell.load());
  EXPECT_EQ(bell.unread(), 0);
  EXPECT_FALSE(bell.badge()->isVisibleTo(&bell));
}

TEST_F(NotifBellTest, MarkingShowsAtOnceAndSendsTheKeys) {
  reply = {notif("m1", "m"), notif("r1", "r"), notif("r2", "r", false, true)};
  HotelNotifBell bell("h1");
  test::await(bell.load());
  NotifDialog dlg("h1", bell.items());
  EXPECT_EQ(dlg.tabs(), (QStringList{"all", "m", "r"}));
  test::await(dlg.refresh());
  // The refresh replaced the dialog's records: mark from what it shows.
  dlg.setFilter("m");
  ASSERT_EQ(dlg.shown().size(), 1);
  dlg.markOne(dlg.shown()[0]);
  // Checked before settle(): the record turns read at once, without waiting for the backend's
  // answer.
  EXPECT_TRUE(dlg.items()[0]->read);
  settle();
  ASSERT_EQ(marks.size(), 1);
  EXPECT_EQ(marks[0], QVariantList{"m1"});
  dlg.markOne(dlg.shown()[0]); // read already: nothing is sent
  settle();
  EXPECT_EQ(marks.size(), 1);

  // "Mark all" on the management tab marks the reception ones too.
  dlg.markAll();
  settle();
  ASSERT_EQ(marks.size(), 2);
  // m1 was marked above and r2 came read, so r1 is the only key left to send.
  EXPECT_EQ(marks[1], QVariantList{"r1"});
  for (const auto &i : dlg.items())
    EXPECT_TRUE(i->read);
  EXPECT_FALSE(dlg.findChild<QPushButton *>("markAll")->isEnabled());

  // The bell's own records are the dialog's when nothing was refreshed.
  NotifDialog shared("h1", bell.items());
  shared.markAll();
  EXPECT_EQ(bell.unread(), 0);
}

TEST_F(NotifBellTest, TabsOnlyWithBothSectionsAndTheFilterFallsBack) {
  reply = {notif("m1", "m"), notif("r1", "r")};
  HotelNotifBell bell("h1");
  test::await(bell.load());
  NotifDialog dlg("h1", bell.items());
  // The filter is set while a management record exists. The refresh then brings reception records
  // alone, so the tabs shrink to "all" and the filter has to leave "m".
  dlg.setFilter("m");
  reply = {notif("r1", "r")};
  test::await(dlg.refresh());
  EXPECT_EQ(dlg.tabs(), QStringList{"all"});
  EXPECT_EQ(dlg.filter(), "all");
  EXPECT_EQ(dlg.shown().size(), 1);
  EXPECT_TRUE(dlg.findChildren<QLabel *>("notifSection").isEmpty());

  online = false;
  test::await(dlg.refresh());
  EXPECT_TRUE(dlg.failed());
  // A failed refresh raises failed() but keeps the record already listed.
  EXPECT_EQ(dlg.shown().size(), 1);
}

TEST_F(NotifBellTest, PressingOpensTheListAndClosingItLoadsAgain) {
  reply = {notif("r1", "r")};
  QWidget window;
  auto *bell = new HotelNotifBell("h1", &window);
  window.show();
  // The test never calls load() here: the bell reads by itself, so the count is waited for.
  ASSERT_TRUE(QTest::qWaitFor([&] { return bell->unread() == 1; }, 30000));
  bell->click();
  settle();
  ASSERT_NE(bell->dialog(), nullptr);
  EXPECT_TRUE(bell->dialog()->isVisible());
  // Emptied before the dialog closes, because closing is what sets off the next read; the count
  // falling to 0 proves that it happened.
  reply = {};
  bell->dialog()->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return bell->unread() == 0; }, 30000));
}

TEST(NotifLook, AgoAndColours) {
  const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
  struct Case {
    const char *name;
    qint64 secsAgo;
    QString text;
  };
  // Each pair sits at a limit: 3599 s is 59 whole minutes and 3600 s the first hour; 25 hours
  // reads as yesterday, 48 hours as 2 days. The negative case lies two minutes ahead of now and
  // reads as just now.
  const Case cases[] = {{"future", -120, "الآن"},        {"seconds", 59, "الآن"},
                        {"59:59", 3599, "قبل 59 دقيقة"}, {"an hour", 3600, "قبل 1 ساعة"},
                        {"25 hours", 25 * 3600, "أمس"},  {"48 hours", 48 * 3600, "قبل 2 أيام"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HotelNotifLook::ago(now.addSecs(-c.secsAgo), now), c.text);
  }
  EXPECT_EQ(HotelNotifLook::ago(std::nullopt, now), "");
  HotelNotif n;
  n.type = "staff_lock";
  EXPECT_EQ(HotelNotifLook::color(n), QColor(0x8A4B00));
  // The type stays "staff_lock", yet the colour changes: critical wins over the type.
  n.critical = true;
  EXPECT_EQ(HotelNotifLook::color(n), QColor(0xDC2626));
  // Starting from a fresh record clears the critical flag, which would otherwise hide the colours
  // by type.
  n = {};
  n.type = "something_approved";
  EXPECT_EQ(HotelNotifLook::color(n), QColor(0x0D6B30));
  n.type = "other";
  EXPECT_EQ(HotelNotifLook::color(n), QColor(0x1E4FD8));
}

} // namespace

// VEL_SHOTS names a folder: a picture of the list is written there, to look at.
TEST_F(NotifBellTest, Shots) {
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  // Both sections, a critical record and a read one, so that one picture shows the tabs and the
  // different looks of a row.
  reply = {notif("طلب حجز جديد", "m", true), notif("وصول نزيل", "r"),
           notif("مغادرة اليوم", "r", false, true)};
  HotelNotifBell bell("h1");
  test::await(bell.load());
  NotifDialog dlg("h1", bell.items());
  test::await(dlg.refresh());
  dlg.show();
  settle();
  dlg.grab().save(folder + "/notifications.png");
}
