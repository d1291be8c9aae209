// The key-card dialog over the real service with an encoder script: cards
// one by one, a failed card and its retry, a lost card, the warning of a
// failed cancel of the old cards, the manual type, and locks switched off.
#include "features/locks/screens/lock_keys_dialog.h"

#include "core/ui/hs_snack_bar.h"
#include "features/locks/hotel_lock_service.h"
#include "features/locks/locks_pages.h"
#include "features/stays/desk_lock_hooks.h"
#include "offline/desktop_auth.h"
#include "platform/system/preferences.h"
#include "support/qstring_print.h"
#include "support/scripted_rpc.h"
#include "test_support.h"
#include "lock_test_kit.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The save, the pending key and the dialog input share this id, so SetUp clears the pending entry
// of the same id the dialog works with.
const QString kPid = u"pid-1"_s;

// Runs the dialog against a scripted backend and a shell script in place of the encoder. Each run
// of the script appends its arguments to runs.txt, and flag files decide which operation fails.
class LockKeysDialogTest : public ::testing::Test {
protected:
  // Preferences can outlive a test, so the stored settings and the pending entry are removed
  // first. The log reply must be set before use(), because saving the settings writes a log row.
  void SetUp() override {
    HotelLockService::resetForTests();
    Preferences::remove(HotelLockService::kCfgKey);
    Preferences::remove(HotelLockService::kPendingKey + kPid);
    rpc.reply(u"hotel_lock_log_add"_s, QJsonValue());
    rpc.reply(u"hotel_lock_map_get"_s, QJsonObject{});
    // Fails while a file named after the operation exists beside it.
    script = locktest::script(folder, u"enc.sh"_s,
                              "#!/bin/sh\nd=$(dirname \"$0\")\necho \"$@\" >> \"$d/runs.txt\"\n"
                              "[ -e \"$d/fail-$1\" ] && { echo 'encoder jammed'; exit 2; }\nexit 0\n");
  }
  // Also signs out the owner that use() signed in, so the next test starts with no user.
  void TearDown() override {
    HotelLockService::resetForTests();
    Preferences::remove(HotelLockService::kCfgKey);
    DesktopAuth::setCurrentUser(std::nullopt);
  }
  // Both commands are filled in whatever the type, so a test can show that the type alone decides
  // whether the script runs.
  LockCfg use(const QString &type) {
    LockCfg cfg;
    cfg.type = type;
    // The service puts the card number in place of {key}: the first card runs the script as "issue
    // 1", the second as "issue 2".
    cfg.p.insert(u"issue"_s, script + u" issue {key}"_s);
    cfg.p.insert(u"cancel"_s, script + u" cancel"_s);
    locktest::saveAsOwner(cfg, kPid);
    // Drops the calls made by the save, so later counts see only what the dialog sends.
    rpc.calls.clear();
    return cfg;
  }
  // Creates or removes the flag file the script looks for. With fail-issue present, an issue run
  // prints its message and exits with 2, but is still listed in runs.txt because the script logs
  // before it checks.
  void failing(const QString &op, bool on) {
    QFile f(folder.file(u"fail-"_s + op));
    if (on) f.open(QIODevice::WriteOnly);
    else f.remove();
  }
  QStringList runs() const { return locktest::lines(folder, u"runs.txt"_s); }
  // Keeps the event loop turning until the dialog is idle, for up to 20 seconds. Results may be
  // read only after this.
  static void settle(LockKeysDialog &d) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.busy(); }, 20000));
  }
  // Tries a button of that name first, then a label. An absent widget reads as empty text.
  static QString text(QWidget &d, const char *name) {
    if (auto *b = d.findChild<QPushButton *>(QLatin1String(name))) return b->text();
    if (auto *l = d.findChild<QLabel *>(QLatin1String(name))) return l->text();
    return {};
  }
  // The stay has fixed dates so that the data line can be compared word for word.
  LockKeysInput input(const LockCfg &cfg, bool justCheckedIn = true) const {
    return {cfg, kPid, u"205"_s, u"سالم علي"_s, QDateTime(QDate(2025, 3, 7), QTime(14, 5)),
            QDateTime(QDate(2025, 3, 10), QTime(12, 0)), justCheckedIn};
  }

  test::ScriptedRpc rpc;
  test::TempFolder folder;
  QString script;
};

} // namespace

TEST_F(LockKeysDialogTest, CardsOneByOneRetryAndLostCard) {
  LockKeysDialog d(input(use(u"cmd"_s)));
  EXPECT_EQ(text(d, "issueButton"), u"🔑 إصدار كارت 1"_s);
  EXPECT_EQ(text(d, "actionButton"), u"تخطي / إغلاق"_s);
  // Returns while the script is still running, so the busy texts and the disabled close button can
  // be checked before settle().
  d.issueNext();
  EXPECT_TRUE(d.busy());
  EXPECT_EQ(text(d, "status"), u"جارٍ الكتابة على الكارت… لا ترفعه عن الجهاز."_s);
  EXPECT_FALSE(d.findChild<QPushButton *>(u"actionButton"_s)->isEnabled());
  settle(d);
  EXPECT_EQ(d.issued(), 1);

  // The second card now fails: the count stays at 1, and the error joins the exit code with what
  // the script printed.
  failing(u"issue"_s, true);
  d.issueNext();
  settle(d);
  EXPECT_EQ(d.issued(), 1);
  EXPECT_EQ(d.error(), u"فشل الأمر (رمز 2) encoder jammed"_s);
  EXPECT_FALSE(d.findChild<QWidget *>(u"errorBox"_s)->isHidden());
  failing(u"issue"_s, false);
  // Retry writes the same card again instead of moving on, which is why "issue 2" appears twice in
  // the runs.
  d.findChild<QPushButton *>(u"retryButton"_s)->click();
  settle(d);
  EXPECT_EQ(d.issued(), 2);
  EXPECT_TRUE(d.error().isEmpty());
  // Two cards complete the set, so the issue button keeps the number 2 and is disabled instead of
  // offering a third.
  EXPECT_TRUE(d.done());
  EXPECT_EQ(text(d, "status"), u"اكتمل إصدار الكروت."_s);
  EXPECT_EQ(text(d, "issueButton"), u"🔑 إصدار كارت 2"_s);
  EXPECT_FALSE(d.findChild<QPushButton *>(u"issueButton"_s)->isEnabled());
  EXPECT_EQ(text(d, "actionButton"), u"إنهاء ✔"_s);
  // Card 1 cancelled the old cards first; card 2 (twice) did not.
  EXPECT_EQ(runs(), (QStringList{u"cancel"_s, u"issue 1"_s, u"issue 2"_s, u"issue 2"_s}));

  // A lost card voids the whole set: the count returns to 0 and numbering starts again at card 1.
  d.lost();
  settle(d);
  EXPECT_EQ(d.issued(), 0);
  EXPECT_EQ(d.info(), u"أُلغيت الكروت القديمة. أصدر كروتًا جديدة."_s);
  EXPECT_EQ(text(d, "issueButton"), u"🔑 إصدار كارت 1"_s);
  EXPECT_EQ(rpc.last(u"hotel_lock_log_add"_s).value("p_op").toString(), u"إلغاء (كارت مفقود)"_s);
}

TEST_F(LockKeysDialogTest, AFailedCancelOfOldCardsIsAWarningBesideTheCard) {
  // Set before the first card, since that is when the old cards are cancelled. The card is still
  // written, so the failure shows as a warning and the error box stays hidden.
  failing(u"cancel"_s, true);
  LockKeysDialog d(input(use(u"cmd"_s)));
  d.issueNext();
  settle(d);
  EXPECT_EQ(d.issued(), 1);
  EXPECT_EQ(d.warning(), u"تعذّر إلغاء الكروت القديمة: فشل الأمر (رمز 2) encoder jammed"_s);
  EXPECT_FALSE(d.findChild<QLabel *>(u"warning"_s)->isHidden());
  EXPECT_TRUE(d.findChild<QWidget *>(u"errorBox"_s)->isHidden());
}

TEST_F(LockKeysDialogTest, ManualTypeRecordsOneManualIssue) {
  // Passing false for justCheckedIn is what removes the checked-in note.
  LockKeysDialog d(input(use(u"man"_s), false));
  EXPECT_EQ(d.findChild<QWidget *>(u"cardPicture"_s), nullptr);
  EXPECT_EQ(d.findChild<QWidget *>(u"issueButton"_s), nullptr);
  EXPECT_EQ(d.findChild<QWidget *>(u"checkedInNote"_s), nullptr);
  EXPECT_EQ(text(d, "dataLine"),
            u"الغرفة: 205 · من: 2025-03-07 14:05 · إلى: 2025-03-10 12:00 · عدد الكروت: 2 · النزيل: سالم علي"_s);
  d.findChild<QPushButton *>(u"manualButton"_s)->click();
  settle(d);
  EXPECT_EQ(text(d, "manualButton"), u"سُجّل الإصدار اليدوي ✔"_s);
  EXPECT_FALSE(d.findChild<QPushButton *>(u"manualButton"_s)->isEnabled());
  EXPECT_EQ(text(d, "actionButton"), u"إنهاء ✔"_s);
  EXPECT_EQ(rpc.count(u"hotel_lock_log_add"_s), 1);
  // The settings do hold commands, so an empty list shows that the manual type never starts them.
  EXPECT_TRUE(runs().isEmpty());
}

TEST_F(LockKeysDialogTest, LocksOffOpensNothing) {
  // This test saves no settings, so the locks count as off and the call finishes without waiting
  // for a dialog.
  QWidget screen;
  screen.show();
  test::await(showLockKeysDialog(&screen, kPid, u"205"_s, u"x"_s, QDateTime::currentDateTime(),
                                 QDateTime::currentDateTime()));
  EXPECT_TRUE(screen.findChildren<LockKeysDialog *>().isEmpty());
}

// The room's keys button with the locks off tells the clerk so; the check-in's
// own call stays silent.
TEST_F(LockKeysDialogTest, TheKeysButtonWithLocksOffSaysSo) {
  registerLocksPages();
  QWidget screen;
  screen.resize(800, 600);
  screen.show();
  // The silent case goes first, so a bar left by the other case cannot be mistaken for its own.
  for (const bool justCheckedIn : {true, false}) {
    SCOPED_TRACE(justCheckedIn);
    const KeyCardIssue issue{kPid, u"205"_s, u"x"_s, QDateTime::currentDateTime(),
                             QDate::currentDate().addDays(2), justCheckedIn};
    test::await(deskLockHooks().afterCheckIn(&screen, issue));
    HsSnackBar *bar = hs::currentSnackBar(&screen);
    // No bar reads as empty text, which is what the check-in case expects.
    EXPECT_EQ(bar ? bar->text() : QString(),
              justCheckedIn ? QString() : u"ربط الأقفال غير مفعّل. فعّله من الإعدادات ← أقفال الغرف"_s);
    EXPECT_TRUE(screen.findChildren<LockKeysDialog *>().isEmpty());
  }
}
