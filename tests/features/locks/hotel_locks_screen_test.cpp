// The door-locks page: parameters typed under one type stay under another,
// edits apply only when saved, the protocol chips, the rooms' auto-fill and
// save, the log's tags, and the owner-only settings.
#include "features/locks/screens/hotel_locks_screen.h"

#include "core/ui/chip.h"
#include "core/ui/hs_pill.h"
#include "features/locks/hotel_lock_service.h"
#include "offline/desktop_auth.h"
#include "offline/offline_client.h"
#include "platform/system/preferences.h"
#include "support/qstring_print.h"
#include "support/scripted_rpc.h"
#include "support/time_zone.h"
#include "test_support.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kPid = u"pid-1"_s;

// Opens the real page over a scripted server, in which room 102 has a lock id and room 101 has
// none. The service's stored settings and the signed-in user are shared with other tests, so they
// are set up and cleared around each one.
class LocksScreenTest : public ::testing::Test {
protected:
  void SetUp() override {
    HotelLockService::resetForTests();
    for (const QString &k : {HotelLockService::kCfgKey, HotelLockService::kMapKey + kPid,
                             HotelLockService::kPendingKey + kPid})
      Preferences::remove(k);
    rpc.reply(u"hotel_lock_map_get"_s, QJsonObject{{"102", "D-102"}});
    rpc.reply(u"hotel_lock_log_add"_s, QJsonValue());
    LocalUser owner;
    owner.isOwner = true;
    // The service checks the signed-in user when it saves, apart from the owner flag the page is
    // given, so both are needed for a save to succeed.
    DesktopAuth::setCurrentUser(owner);
  }
  void TearDown() override {
    HotelLockService::resetForTests();
    Preferences::remove(HotelLockService::kCfgKey);
    DesktopAuth::setCurrentUser(std::nullopt);
  }
  // Shows the page and returns it once loading has ended, so the fields hold their values by then.
  // The owner flag goes to the page alone: with open(false) the signed-in user is still an owner,
  // and a refusal is the page's own.
  std::unique_ptr<HotelLocksScreen> open(bool owner = true) {
    auto s = std::make_unique<HotelLocksScreen>(
        kPid, QList<LockRoom>{{u"101"_s, 1}, {u"102"_s, 1}}, owner);
    s->resize(900, 1400);
    s->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s->loading(); }, 30000));
    return s;
  }
  static void tap(QWidget &s, const QString &name) {
    auto *pill = s.findChild<HsPill *>(name);
    // A failed ASSERT leaves only this helper and the test goes on, so the name is printed to tell
    // which pill was missing. The same holds for the helpers below.
    ASSERT_NE(pill, nullptr) << name.toStdString();
    QTest::mouseClick(pill, Qt::LeftButton);
  }
  static void type(QWidget &s, const QString &name, const QString &text) {
    // Parameters of several lines use a plain text box and the others a line edit, so both kinds
    // are tried under the same name. The old text is selected first, so typing replaces it and
    // does not add to it.
    if (auto *box = s.findChild<QPlainTextEdit *>(name)) {
      box->selectAll();
      QTest::keyClicks(box, text);
      return;
    }
    auto *edit = s.findChild<QLineEdit *>(name);
    ASSERT_NE(edit, nullptr) << name.toStdString();
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  static QString field(QWidget &s, const QString &name) {
    auto *edit = s.findChild<QLineEdit *>(name);
    return edit ? edit->text() : u"<none>"_s;
  }
  static void press(HotelLocksScreen &s, const QString &name) {
    auto *b = s.findChild<QPushButton *>(name);
    ASSERT_NE(b, nullptr) << name.toStdString();
    b->click();
    // The buttons start work that goes on after the click, so what they saved or reported may be
    // read only once the page is no longer busy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.busy(); }, 20000));
  }

  test::ScriptedRpc rpc;
};

} // namespace

TEST_F(LocksScreenTest, ParametersStayAcrossTypesAndApplyOnlyWhenSaved) {
  auto s = open();
  EXPECT_EQ(s->findChild<QWidget *>(u"field_ok"_s), nullptr); // type "none": no fields
  ASSERT_NE(s->findChild<QPushButton *>(u"saveButton"_s), nullptr);
  tap(*s, u"type_cmd"_s);
  type(*s, u"field_ok"_s, u"DONE"_s);
  type(*s, u"field_timeout"_s, u"9"_s);
  // "ok" and "timeout" have fields under both types and share one stored value, so what was typed
  // under "cmd" must appear under "net".
  tap(*s, u"type_net"_s);
  EXPECT_EQ(field(*s, u"field_ok"_s), u"DONE"_s);
  EXPECT_EQ(field(*s, u"field_timeout"_s), u"9"_s);
  EXPECT_EQ(HotelLockService::load().type, u"none"_s); // nothing applies before the save

  tap(*s, u"proto_tcp"_s);
  type(*s, u"field_host"_s, u"127.0.0.1"_s);
  press(*s, u"saveButton"_s);
  const LockCfg saved = HotelLockService::load();
  EXPECT_EQ(saved.type, u"net"_s);
  EXPECT_EQ(saved.p.value(u"proto"_s), u"tcp"_s);
  // The saved word was typed under the other type, so a save takes the kept parameters along with
  // those typed since.
  EXPECT_EQ(saved.p.value(u"ok"_s), u"DONE"_s);
  EXPECT_EQ(saved.p.value(u"host"_s), u"127.0.0.1"_s);

  // A second page reads the settings from the service, which shows that the chosen chip and the
  // host were stored and not just held by the first page.
  auto again = open();
  EXPECT_TRUE(again->findChild<HsPill *>(u"proto_tcp"_s)->selected());
  EXPECT_EQ(field(*again, u"field_host"_s), u"127.0.0.1"_s);
  tap(*again, u"proto_http"_s);
  press(*again, u"saveButton"_s);
  EXPECT_EQ(HotelLockService::load().p.value(u"proto"_s), u"http"_s);
}

TEST_F(LocksScreenTest, TheConnectionTestUsesTheTypedSettingsUnsaved) {
  auto s = open();
  tap(*s, u"type_cmd"_s);
  type(*s, u"field_issue"_s, u"/no/such/encoder --x"_s);
  press(*s, u"testButton"_s);
  // The command line is split before the file is looked for, so the message names the path without
  // "--x". Testing must not save the draft: the stored type stays "none".
  EXPECT_EQ(s->testMessage(), u"✖ الملف غير موجود: /no/such/encoder"_s);
  EXPECT_EQ(HotelLockService::load().type, u"none"_s);
}

TEST_F(LocksScreenTest, OnlyTheOwnerChangesSettings) {
  auto s = open(false);
  EXPECT_FALSE(s->findChild<QPushButton *>(u"saveButton"_s)->isEnabled());
  // The pill can be clicked, but the page has to ignore it, so its settings keep the type "none".
  tap(*s, u"type_cmd"_s);
  EXPECT_EQ(s->settings().type, u"none"_s);
}

TEST_F(LocksScreenTest, RoomsAutoFillAndSave) {
  auto s = open();
  s->setTab(u"rooms"_s);
  EXPECT_EQ(field(*s, u"room_101"_s), QString());
  EXPECT_EQ(field(*s, u"room_102"_s), u"D-102"_s);
  // Auto-fill puts the room's own number into empty fields only: 101 becomes "101", while 102
  // keeps "D-102".
  s->findChild<QPushButton *>(u"autoFill"_s)->click();
  EXPECT_EQ(field(*s, u"room_101"_s), u"101"_s);
  EXPECT_EQ(field(*s, u"room_102"_s), u"D-102"_s);
  // Spaces alone count as an empty id, so room 102 is left out of the map that is sent and only
  // 101 remains.
  type(*s, u"room_102"_s, u"  "_s);
  rpc.reply(u"hotel_lock_map_set"_s, QJsonValue());
  press(*s, u"saveRooms"_s);
  EXPECT_EQ(rpc.last(u"hotel_lock_map_set"_s).value("p_map").toObject(), (QJsonObject{{"101", "101"}}));
}

// Stored in UTC, the key-card log's times read on the hotel's clock (UTC+2) with the device in
// UTC: a card made at 01:05 at the hotel is logged on that day at 01:05.
TEST_F(LocksScreenTest, LogTimesReadOnTheHotelsClock) {
  const test::TimeZone device("UTC");
  struct Case {
    const char *at;
    QString shown;
  };
  // Two hours are added to both: 23:05 on the 6th becomes 01:05 on the 7th, and 08:05 becomes
  // 10:05. The second has milliseconds and a written offset, which must read the same as "Z".
  const Case cases[] = {{"2025-03-06T23:05:00Z", u"03-07 01:05"_s},
                        {"2025-03-07T08:05:00.000+00:00", u"03-07 10:05"_s}};
  QJsonArray rows;
  for (const Case &c : cases)
    rows.append(QJsonObject{{"at", c.at}, {"room", "101"}, {"op", "إصدار"}, {"ok", true}});
  rpc.reply(u"hotel_lock_log_list"_s, rows);
  auto s = open();
  s->setTab(u"log"_s);
  // The log arrives after the tab is opened, so the test waits until there is one tag for each of
  // the two rows.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return s->findChildren<Chip *>(u"logTag"_s).size() == 2; }, 30000));
  QStringList texts;
  // The texts are gathered from all the page's labels and printed on failure, which shows what
  // time was given instead.
  for (const QLabel *l : s->findChildren<QLabel *>())
    texts << l->text();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.at);
    EXPECT_TRUE(texts.contains(c.shown)) << texts.join(u" | "_s).toStdString();
  }
}

TEST_F(LocksScreenTest, LogRowsAndTheirTags) {
  rpc.reply(u"hotel_lock_log_list"_s,
            QJsonArray{QJsonObject{{"at", "2025-03-07T10:05:00"}, {"room", "101"}, {"op", "إصدار يدوي (كارت 1)"},
                                   {"ok", false}, {"note", "يدوي"}, {"who", "سالم"}},
                       QJsonObject{{"room", "102"}, {"op", "إلغاء (مغادرة)"}, {"ok", false}, {"note", "جهاز مفصول"}},
                       QJsonObject{{"room", "103"}, {"op", "إلغاء (مغادرة)"}, {"ok", true}, {"note", "تخطّي"}}});
  auto s = open();
  s->setTab(u"log"_s);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return s->findChildren<Chip *>(u"logTag"_s).size() == 3; }, 30000));
  const auto tags = s->findChildren<Chip *>(u"logTag"_s);
  // The first row has "ok" false, yet its note marks it as manual, and that comes before failure.
  // In the third row the skipped note likewise wins over a plain success; only the second is a
  // failure, with its reason in the tool tip.
  EXPECT_EQ(tags[0]->text(), u"يدوي"_s);
  EXPECT_EQ(tags[1]->text(), u"فشل"_s);
  EXPECT_EQ(tags[1]->toolTip(), u"جهاز مفصول"_s);
  EXPECT_EQ(tags[2]->text(), u"تخطّي"_s);

  // A refusal after rows were shown must still be reported, so each label is searched until the
  // message appears.
  rpc.refuse(u"hotel_lock_log_list"_s, u"denied"_s, u"42501"_s);
  s->findChild<QPushButton *>(u"refreshLog"_s)->click();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (auto *l : s->findChildren<QLabel *>())
      if (l->text() == u"تعذّر تحميل السجل، تحقق من الاتصال والصلاحية"_s) return true;
    return false;
  }, 30000));
}
