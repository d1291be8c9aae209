/*
 * Checks the sync centre page, the texts it builds for refused and waiting writes, and the clock
 * on which it and related widgets show times. A test first fills the local database with queued or
 * refused writes, then opens the page, since its cards come from those rows. Actions are driven by
 * clicking buttons or by holding the page's task while its confirmation dialog is answered.
 * Results are read from the labels, from the outbox and conflict counts, and from the fixture's
 * sync object. The program's clock, the file choosers and the update check are shared by the whole
 * process, so tests that change them put them back.
 */
#include "core/screens/store_damaged_screen.h"
#include "core/screens/sync_bar.h"
#include "core/screens/sync_center_screen.h"
#include "core/ui/wall_clock.h"
#include "core/vel_update.h"
#include "core/vel_version_card.h"
#include "entry_screens_support.h"
#include "offline/auto_backup.h"
#include "support/time_zone.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>

using namespace entrytest;
using namespace Qt::StringLiterals;

namespace {

// Tests queue or refuse writes first and open the page afterwards, so that it is built from the
// finished rows.
class SyncCenterTest : public EntryTest {
protected:
  // The choosers are static and the restore test's lambdas hold references to its local variables.
  // Left in place, they would point at destroyed objects once that test has ended.
  void TearDown() override {
    SyncCenterScreen::setChoosersForTests({}, {});
    EntryTest::TearDown();
  }
  // Returns the sequence number, the handle by which a test finds or changes this entry later.
  qint64 queue(const QString &table, const QString &op,
               const QJsonObject &payload = {{"id", "x"}}) {
    qint64 seq = 0;
    LocalDb::tx([&] { seq = LocalDb::enqueue(table, op, payload, {}); });
    return seq;
  }
  // Moves only the entry it has just queued, so writes already waiting in the outbox stay there.
  void conflict(const QString &table, const QString &op, const QString &code = "42501",
                const QString &error = "denied") {
    const qint64 seq = queue(table, op);
    for (const OutboxEntry &e : LocalDb::outbox())
      if (e.seq == seq) LocalDb::moveToConflict(e, code, error);
  }
  // Compares a label's whole text, not a part of it, and looks at hidden labels too, so it also
  // works on a screen that was never shown.
  static bool shows(QWidget *w, const QString &text) {
    for (QLabel *l : w->findChildren<QLabel *>())
      if (l->text() == text) return true;
    return false;
  }
  static QStringList tabTitles(SyncCenterScreen &s) {
    QStringList t;
    for (int i = 0; i < s.tabs()->count(); ++i)
      t << s.tabs()->tabText(i);
    return t;
  }
  // The window is shown as well, because tests that ask whether a label is visible get false for a
  // page in a hidden window.
  SyncCenterScreen *openCenter() {
    auto *s = new SyncCenterScreen;
    nav->push(s);
    window->show();
    return s;
  }
};

// Three room updates made after one payment are listed first and carry "× 3"; a label that occurs
// once has no number.
TEST_F(SyncCenterTest, BriefCountsLabelsInOrderOfTheNewest) {
  EXPECT_EQ(conflictBrief(), "");
  conflict("hotel_payments", "insert");
  conflict("hotel_rooms", "update");
  conflict("hotel_rooms", "update");
  conflict("hotel_rooms", "update");
  EXPECT_EQ(conflictBrief(), "تعديل غرفة × 3، إضافة دفعة");
}

TEST_F(SyncCenterTest, ExplainsRefusalCodes) {
  struct Case {
    // Either value may be absent, which is not the same as empty: P0001 with a message shows that
    // message, and without one a general sentence about the system's rules.
    std::optional<QString> code, error;
    QString text;
  };
  const QList<Case> cases = {
      {"23505", "dup", "سجل مكرر (نفس الرقم/الاسم/اليوم موجود مسبقًا على الخادم)."},
      {"42501", {}, "الخادم رفض العملية لعدم كفاية الصلاحية."},
      {"P0001", "حد الخصم 10%", "حد الخصم 10%"},
      {"P0001", {}, "رفضت قواعد النظام العملية (مثل حدّ الخصم)."},
      {"STORAGE", "413", "تعذّر رفع الملف."},
      {"XX000", "boom", "boom"},
      {{}, {}, "خطأ غير معروف"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.code.value_or("none").toStdString() << " "
                                    << c.error.value_or("none").toStdString());
    EXPECT_EQ(explainError(c.code, c.error), c.text) << c.code.value_or("none").toStdString();
  }
}

TEST_F(SyncCenterTest, SummaryAndShownTime) {
  // The keys are given out of order on purpose. The summary has its own fixed order, guest and
  // room first and dates last, and here leaves out status and notes.
  const QJsonObject payload{
      {"status", "confirmed"}, {"check_out", "2026-03-06"}, {"guest_name", "علي"}, {"amount", 150},
      {"room_number", "101"},  {"check_in", "2026-03-04"},  {"notes", "x"}};
  EXPECT_EQ(SyncCenterText::summary(payload), "guest_name: علي · room_number: 101 · amount: 150 · "
                                              "check_in: 2026-03-04 · check_out: 2026-03-06");
  // A payload that is not an object has no named fields, so its summary is empty.
  EXPECT_EQ(SyncCenterText::summary(QJsonArray{1}), "");
  // Tripoli is two hours ahead of UTC: 09:15:42.123Z becomes 11:15:42 with the fraction dropped,
  // and 23:48:18Z passes midnight into the next day. Input without a fraction must be read as
  // well.
  const test::TimeZone hotel("Africa/Tripoli");
  EXPECT_EQ(SyncCenterText::shownTime("2026-03-04T09:15:42.123Z"), "2026-03-04 11:15:42");
  EXPECT_EQ(SyncCenterText::shownTime("2026-12-16T23:48:18Z"), "2026-12-17 01:48:18");
}

// Stored in UTC, a refused write's time and the last sync read on the clock the program sets,
// the hotel's, whatever the device's zone: 01:48 on the 17th rather than 23:48 on the 16th,
// as the folio's history reads the same write.
TEST_F(SyncCenterTest, ConflictCardsAndTheSyncBarShowTheHotelsTime) {
  // With the device in UTC, a time formatted by the device's zone would read 23:48 on the 16th, so
  // only the program's clock can give the expected text.
  const test::TimeZone device("UTC");
  WallClock::set([](const QDateTime &t) { return t.toOffsetFromUtc(2 * 3600); });
  const auto deviceClock = qScopeGuard([] { WallClock::set({}); });
  DesktopAuth::setCurrentUser(ownerUser());
  const qint64 seq = queue("hotel_stays", "update");
  // The entry is a copy, so its creation time can be set to a known moment before it is moved; the
  // conflict keeps the time of the entry handed over.
  for (OutboxEntry e : LocalDb::outbox())
    if (e.seq == seq) {
      e.createdAt = "2026-12-16T23:48:18.412Z";
      LocalDb::moveToConflict(e, "23P01", "overlap");
    }
  SyncCenterScreen *s = openCenter();
  EXPECT_TRUE(shows(s, "2026-12-17 01:48:18"));
  EXPECT_EQ(SyncBar::hm(QDateTime::fromString("2026-12-16T23:48:18Z", Qt::ISODate)), "01:48");
}

// The newest backup offered on the damaged-store screen and the update card's last check read on
// the clock the program sets, the hotel's, with the device in UTC.
TEST_F(SyncCenterTest, TheDamagedScreenAndTheUpdateCardReadTheProgramsClock) {
  const test::TimeZone device("UTC");
  WallClock::set([](const QDateTime &t) { return t.toOffsetFromUtc(2 * 3600); });
  // A guard rather than closing lines, because a failing ASSERT returns from the test early and
  // the clock and update state would otherwise leak into later tests.
  const auto deviceClock = qScopeGuard([] {
    WallClock::set({});
    VelUpdate::resetForTests();
  });
  ASSERT_TRUE(QDir(LocalDb::dir()).mkpath("backups"));
  QFile backup(QDir(LocalDb::dir()).filePath("backups/vel_backup_1.db"));
  ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
  // Qt can set a file's time only while the file is open, so this comes before close(). The file
  // stays empty: only its name and time matter here.
  ASSERT_TRUE(backup.setFileTime(QDateTime(QDate(2026, 12, 16), QTime(23, 48), Qt::UTC),
                                 QFileDevice::FileModificationTime));
  backup.close();
  StoreDamagedScreen damaged(u"تالفة"_s, StoreDamagedScreen::AfterRestore::Reopen, window.get());

  VelUpdate::resetForTests();
  backend->procedures["vel_latest_release2"] = [](const QJsonValue &) -> QJsonValue {
    // An old version number, so the card has nothing newer to offer and shows the "latest version"
    // line with the time of the check.
    return QJsonObject{{"version", "0.0.1"}, {"build", 0}};
  };
  VelVersionCard card;
  ASSERT_TRUE(test::await(VelUpdate::check()));
  // The check records the real current time, so the expected text is worked out from that recorded
  // value, moved by the same two hours as the clock above.
  const QDateTime checked = VelUpdate::lastCheck()->toUTC().addSecs(2 * 3600);

  struct Case {
    const char *what;
    QWidget *screen;
    QString text;
  };
  // Unicode's left-to-right isolate and its closing mark keep the date and time in order within
  // the Arabic sentence. They are part of the label, so an exact comparison needs them.
  const QString ltrOpen(QChar(0x2066)), ltrClose(QChar(0x2069));
  for (const Case &c :
       {Case{"newest backup", &damaged,
             u"آخر نسخة احتياطية تلقائية: "_s + ltrOpen + u"2026/12/17"_s + ltrClose +
                 u" الساعة "_s + ltrOpen + u"01:48"_s + ltrClose},
        Case{"last check", &card,
             u"أنت على أحدث إصدار · آخر فحص "_s + checked.toString(u"yyyy-MM-dd HH:mm"_s)}}) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(shows(c.screen, c.text));
  }
}

// A room sold twice tells who may ignore the conflict to ignore it once the stay is changed; a
// receptionist, who has no ignore button, is told only to change the stay.
TEST_F(SyncCenterTest, OnlyWhoMayIgnoreIsToldToIgnore) {
  conflict("hotel_stays", "update", "23P01", "overlap");
  // The sentence stops before its ending, which the loop adds: the advice to ignore for the owner,
  // a plain full stop for the receptionist.
  const QString change = u"الغرفة محجوزة لنفس الفترة من جهاز/مستخدم آخر أثناء انقطاع الإنترنت. غيّر "
                         u"الغرفة أو التواريخ من شاشة الحجوزات"_s;
  for (const bool owner : {true, false}) {
    SCOPED_TRACE(owner ? "owner" : "receptionist");
    DesktopAuth::setCurrentUser(owner ? ownerUser() : staffUser(u"s1"_s, u"salem"_s, u"482613"_s));
    // Built anew for each user over the same conflict row, so the signed-in user is the only
    // difference between the two rounds.
    SyncCenterScreen s;
    EXPECT_TRUE(shows(&s, change + (owner ? u" ثم تجاهل هذا العنصر."_s : u"."_s)));
  }
}

TEST_F(SyncCenterTest, NobodySignedInIsNotAllowed) {
  EXPECT_FALSE(syncCenterAllowed());
  DesktopAuth::setCurrentUser(ownerUser());
  EXPECT_TRUE(syncCenterAllowed());
}

TEST_F(SyncCenterTest, EmptyTablesSayAllIsSent) {
  DesktopAuth::setCurrentUser(ownerUser());
  SyncCenterScreen *s = openCenter();
  EXPECT_EQ(tabTitles(*s), (QStringList{"التعارضات", "بانتظار الإرسال", "النسخ الاحتياطي"}));
  EXPECT_TRUE(shows(s, "لا توجد تعارضات — كل العمليات أُرسلت بنجاح ✓"));
  EXPECT_TRUE(shows(s, "لا توجد عمليات بانتظار الإرسال ✓"));
  EXPECT_TRUE(shows(s, "لا توجد نسخ بعد."));
}

TEST_F(SyncCenterTest, StaffWithoutSetRetriesButCannotIgnoreOrBackUp) {
  DesktopAuth::setCurrentUser(staffUser("s1", "salem", "482613"));
  conflict("hotel_rooms", "update");
  SyncCenterScreen *s = openCenter();
  // The backup tab is missing, not merely disabled; code that picks a tab by number must allow for
  // two tabs here and three for the owner.
  EXPECT_EQ(tabTitles(*s), (QStringList{"التعارضات", "بانتظار الإرسال"}));
  EXPECT_EQ(buttonIn(s, "تجاهل"), nullptr);
  EXPECT_EQ(buttonIn(s, "تجاهل الكل"), nullptr);
  ASSERT_NE(buttonIn(s, "إعادة المحاولة"), nullptr);
  QTest::mouseClick(buttonIn(s, "إعادة المحاولة"), Qt::LeftButton);
  EXPECT_EQ(LocalDb::conflictCount(), 0);
  EXPECT_EQ(LocalDb::outboxCount(), 1);
  // A retried write is a new local write to the sync engine, which has to be told of it or the
  // write would just sit in the queue.
  EXPECT_EQ(sync->localWrites, 1);
  EXPECT_TRUE(shows(s, "لا توجد تعارضات — كل العمليات أُرسلت بنجاح ✓"));
}

TEST_F(SyncCenterTest, ConflictCardsAndTheirActions) {
  DesktopAuth::setCurrentUser(ownerUser());
  conflict("hotel_stays", "insert", "23P01", "overlap");
  conflict("hotel_rooms", "update");
  conflict("hotel_payments", "insert");
  SyncCenterScreen *s = openCenter();
  EXPECT_TRUE(shows(s, "3 عملية مرفوضة"));
  EXPECT_TRUE(shows(s, "إضافة · إقامة/حجز"));
  EXPECT_TRUE(shows(s, explainError("23P01", "overlap")));

  // Details show the whole record as indented JSON.
  QTest::mouseClick(buttonIn(s, "التفاصيل"), Qt::LeftButton);
  QDialog *details = openDialog(s);
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(details->windowTitle(), "تفاصيل");
  EXPECT_TRUE(details->findChild<QPlainTextEdit *>("detailsText")
                  ->toPlainText()
                  .contains("\n  \"op\": \"insert\",\n"));
  QTest::mouseClick(buttonIn(details, "إغلاق"), Qt::LeftButton);
  settle();

  // Ignoring asks first; cancelling keeps the conflict.
  auto cancelled = s->ignore(LocalDb::conflicts().first().value("id").toInteger());
  QDialog *dlg = openDialog(s);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->windowTitle(), "تجاهل هذا العنصر؟");
  QTest::mouseClick(buttonIn(dlg, "إلغاء"), Qt::LeftButton);
  test::await(std::move(cancelled));
  EXPECT_EQ(LocalDb::conflictCount(), 3);

  QTest::mouseClick(buttonIn(s, "تجاهل"), Qt::LeftButton);
  dlg = openDialog(s);
  ASSERT_NE(dlg, nullptr);
  QTest::mouseClick(buttonIn(dlg, "تجاهل"), Qt::LeftButton);
  // The click leaves no task to await, so pending work is run here before the counts are read.
  settle();
  EXPECT_EQ(LocalDb::conflictCount(), 2);
  EXPECT_EQ(LocalDb::outboxCount(), 0); // dropped, not sent
  EXPECT_TRUE(shows(s, "2 عملية مرفوضة"));

  QTest::mouseClick(buttonIn(s, "تجاهل الكل"), Qt::LeftButton);
  dlg = openDialog(s);
  ASSERT_NE(dlg, nullptr);
  // The title counts what is left, 3 conflicts less the 1 just ignored.
  EXPECT_EQ(dlg->windowTitle(), "تجاهل كل التعارضات (2)؟");
  QTest::mouseClick(buttonIn(dlg, "تجاهل الكل"), Qt::LeftButton);
  settle();
  EXPECT_EQ(LocalDb::conflictCount(), 0);
}

// A refused write of an action shows the writes held with it on its card; they go back to
// the queue with it, in their order, when it is retried, and leave with it when it is ignored.
TEST_F(SyncCenterTest, HeldWritesShowOnTheirRefusedWritesCardAndGoWithIt) {
  DesktopAuth::setCurrentUser(ownerUser());
  conflict("hotel_payments", "insert");
  const QJsonObject act{{Outbox::kActionKey, "act-1"}};
  // Both writes carry the same action key, and that is what ties them together; the payment
  // refused above has none and must stay out of whatever happens to them.
  LocalDb::tx([&] {
    LocalDb::enqueue("hotel_stays", "update", QJsonObject{{"check_out", "2026-12-24"}}, {}, act);
    LocalDb::enqueue("hotel_stay_changes", "insert", QJsonObject{{"id", "c1"}}, {}, act);
  });
  // Moves only the first write of the action, yet the outbox must end up empty: the second is held
  // with it. The 3 conflicts are the payment, the extension and the held change. It needs the two
  // writes in the outbox, the extension first.
  const auto refuseTheExtension = [] {
    LocalDb::moveToConflict(LocalDb::outbox().first(), "23P01", "overlap");
    EXPECT_EQ(LocalDb::outboxCount(), 0);
    EXPECT_EQ(LocalDb::conflictCount(), 3);
  };
  // Unlike shows(), this skips labels that are not visible, so it tells what a person would see on
  // the cards.
  const auto heldLines = [](SyncCenterScreen *s) {
    QStringList out;
    for (QLabel *l : s->findChildren<QLabel *>("heldWrite"))
      if (l->isVisible()) out << l->text();
    return out;
  };
  const QStringList held{"لم تُرسل معها: إضافة · " +
                         SyncCenterText::tableLabel("hotel_stay_changes")};

  // The newest card is the extension's: its buttons come first.
  refuseTheExtension();
  SyncCenterScreen *s = openCenter();
  EXPECT_EQ(heldLines(s), held);
  EXPECT_TRUE(shows(s, "2 عملية مرفوضة")); // the payment and the extension, not what it held
  QTest::mouseClick(buttonIn(s, "إعادة المحاولة"), Qt::LeftButton);
  QStringList queued;
  for (const OutboxEntry &e : LocalDb::outbox())
    queued << e.table;
  EXPECT_EQ(queued, (QStringList{"hotel_stays", "hotel_stay_changes"}));
  EXPECT_EQ(LocalDb::conflictCount(), 1); // the payment's, of no action
  EXPECT_TRUE(heldLines(s).isEmpty());
  nav->remove(s);

  // Works a second time because the retry put both writes back in their order.
  refuseTheExtension();
  s = openCenter();
  EXPECT_EQ(heldLines(s), held);
  QTest::mouseClick(buttonIn(s, "تجاهل"), Qt::LeftButton);
  QDialog *dlg = openDialog(s);
  ASSERT_NE(dlg, nullptr);
  QTest::mouseClick(buttonIn(dlg, "تجاهل"), Qt::LeftButton);
  settle();
  EXPECT_EQ(LocalDb::conflictCount(), 1);
  // The held write must not slip back into the queue when the write it depended on is ignored.
  EXPECT_EQ(LocalDb::outboxCount(), 0);
  EXPECT_TRUE(heldLines(s).isEmpty());
}

// A write left unsent for the person to look at (its change may be another desk's) was never
// refused: the heading counts it apart, the writes held beside it in neither, and "ignore all"
// names both.
TEST_F(SyncCenterTest, AWriteLeftForThePersonIsCountedApartFromTheRefused) {
  DesktopAuth::setCurrentUser(ownerUser());
  conflict("hotel_rooms", "update");
  const QJsonObject act{{Outbox::kActionKey, "act-1"}};
  LocalDb::tx([&] {
    LocalDb::enqueue("hotel_stays", "update", QJsonObject{{"status", "in_house"}}, {}, act);
    LocalDb::enqueue("hotel_payments", "insert", QJsonObject{{"id", "p1"}}, {}, act);
    LocalDb::enqueue("hotel_stay_changes", "insert", QJsonObject{{"id", "c1"}}, {}, act);
  });
  // Sets the first of the three writes aside as unsure, and the two others of its action are held
  // beside it. The heading therefore reads 1 refused and 1 unsent, and the dialog's title gives 1
  // + 1 = 2.
  LocalDb::settleUnsure(LocalDb::outbox().first(), {});
  SyncCenterScreen *s = openCenter();
  EXPECT_TRUE(shows(s, "1 عملية مرفوضة · 1 عملية لم تُرسل تنتظر مراجعتك"));
  EXPECT_TRUE(shows(s, explainError(Outbox::kUnsureCode, {}, true)));
  auto confirmed = s->ignoreAll();
  QDialog *dlg = openDialog(s);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->windowTitle(), "تجاهل كل التعارضات (2)؟");
  // Cancelling keeps the rows, which the second half of the test still needs.
  QTest::mouseClick(buttonIn(dlg, "إلغاء"), Qt::LeftButton);
  test::await(std::move(confirmed));

  for (const Row &c : LocalDb::conflicts())
    if (c.value("table") == "hotel_rooms") LocalDb::deleteConflict(c.value("id").toInteger());
  // The row was deleted directly in the database, so a new page is opened to read what is left.
  nav->remove(s);
  s = openCenter();
  EXPECT_TRUE(shows(s, "1 عملية لم تُرسل تنتظر مراجعتك"));
}

TEST_F(SyncCenterTest, RetryAllQueuesEveryConflictOldestFirst) {
  DesktopAuth::setCurrentUser(ownerUser());
  conflict("hotel_stays", "insert");
  conflict("hotel_payments", "insert");
  SyncCenterScreen *s = openCenter();
  QTest::mouseClick(buttonIn(s, "إعادة محاولة الكل"), Qt::LeftButton);
  const QList<OutboxEntry> out = LocalDb::outbox();
  ASSERT_EQ(out.size(), 2);
  // The page lists the newest first, so retrying in that order would queue the payment before the
  // stay. Oldest first restores the order in which the writes were made.
  EXPECT_EQ(out[0].table, "hotel_stays");
  EXPECT_EQ(LocalDb::conflictCount(), 0);
}

TEST_F(SyncCenterTest, PendingCardsShowSummaryTimeAndTries) {
  DesktopAuth::setCurrentUser(ownerUser());
  const qint64 seq =
      queue("hotel_payments", "insert", {{"id", "p1"}, {"amount", 150}, {"method", "cash"}});
  // Each failed attempt adds one to the entry's tries, hence the 2 expected at the end of the
  // card's text.
  LocalDb::bumpTry(seq, "timeout");
  LocalDb::bumpTry(seq, "timeout");
  SyncCenterScreen *s = openCenter();
  const OutboxEntry e = LocalDb::outbox().first();
  EXPECT_TRUE(shows(s, "إضافة · دفعة"));
  // Summary, time and tries are one label with a line break, so they are compared as a single
  // text. The payload's id is not part of the summary.
  EXPECT_TRUE(shows(s, "method: cash · amount: 150\n" + SyncCenterText::shownTime(e.createdAt) +
                           " · محاولات: 2"));
}

TEST_F(SyncCenterTest, RestoreCopiesTheCurrentStateFirst) {
  DesktopAuth::setCurrentUser(ownerUser());
  test::TempFolder outside;
  // Taken while the outbox is still empty, which is why restoring it must bring the count back to
  // 0.
  const QString copy = AutoBackup::backup(outside.file("chosen.db"));
  queue("hotel_rooms", "update"); // made after the copy: lost by the restore
  // The first chooser answers with a folder for saving a copy, the second with the file to
  // restore; both answer at once, without a dialog.
  SyncCenterScreen::setChoosersForTests(
      [&](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return outside.path(); },
      [&](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return copy; });
  SyncCenterScreen *s = openCenter();
  s->tabs()->setCurrentIndex(2);

  QTest::mouseClick(buttonIn(s, "حفظ نسخة في مجلد…"), Qt::LeftButton);
  settle();
  // The copy is written apart: its outcome comes once it has ended.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return s->backupMessage().startsWith("تم الحفظ: ") || s->backupMessage().startsWith("تعذّر");
  }, 30000));
  // The wait ends on failure as well as on success, so a failed copy is reported here at once
  // instead of after the 30 seconds.
  EXPECT_TRUE(s->backupMessage().startsWith("تم الحفظ: " + outside.path()));

  auto restoring = s->restoreFromFile();
  QDialog *dlg = openDialog(s);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->windowTitle(), "استعادة نسخة احتياطية؟");
  // The 1 in brackets is the room update queued after the copy was made, the write this restore
  // will lose.
  EXPECT_TRUE(shows(
      dlg, "ستُستبدل كل بيانات هذا الجهاز بمحتوى النسخة. العمليات المعلّقة (1) التي لم تُرسل ستضيع. "
           "سيُحفظ نسخة من الوضع الحالي قبل الاستعادة."));
  QTest::mouseClick(buttonIn(dlg, "استعادة"), Qt::LeftButton);
  test::await(std::move(restoring));
  EXPECT_EQ(s->backupMessage(), "تمت الاستعادة. أغلق التطبيق وافتحه من جديد.");
  EXPECT_EQ(LocalDb::outboxCount(), 0);
  // The pre-restore copy in the backups folder still holds the queued write.
  ASSERT_EQ(AutoBackup::list().size(), 1);
  // The copy saved earlier went to the chosen folder outside, so the single entry in the list is
  // the one made by the restore itself.
  EXPECT_TRUE(shows(s, AutoBackup::list().first().fileName()));
  EXPECT_GE(sync->localWrites, 1);
}

} // namespace
