/*
 * Checks what the sync bar shows and does for a given sync state, signed-in user and set of
 * refused writes. A test signs a user in, puts rows into the local conflicts table where it needs
 * them, builds a SyncBar and only then publishes a SyncState through the fixture's sync object, so
 * the bar has to follow the change. Text, colours and button visibility are read back from the bar
 * itself. Clicks and relink() are judged by their effects on the fixture: the page on top of nav,
 * the toasts shown and the number of sync cycles asked for. The state's conflict count and the
 * table's rows are separate inputs, so a test with conflicts supplies both.
 */
#include "core/screens/sync_bar.h"
#include "core/screens/sync_center_screen.h"
#include "entry_screens_support.h"
#include "support/qstring_print.h"

#include <QLineEdit>
#include <QTest>

using namespace entrytest;

namespace {

// StaffWithSet is the same employee as Staff, differing only in the stored permission that signIn
// writes.
enum class Who { Nobody, Owner, Staff, StaffWithSet };

// One row of the state table: the inputs, then what the bar must show. relink, syncNow and center
// say whether that button is offered, not whether it is enabled.
struct BarCase {
  const char *name;
  Who who;
  SyncState state;
  int conflicts; // rows put into the conflicts table
  QString text;
  QColor fg;
  QColor bg;
  bool relink, syncNow, center;
};

// Each text colour is paired with its background. Red goes with refused or unsent writes, amber
// with being offline or not linked, blue with a running sync and green with a working connection.
const QColor red(0xDC, 0x26, 0x26), redBg(0xFD, 0xEC, 0xEC);
const QColor amber(0x8A, 0x4B, 0x00), amberBg(0xFF, 0xF4, 0xE0);
const QColor blue(0x1E, 0x4F, 0xD8), blueBg(0xEA, 0xF0, 0xFF);
const QColor green(0x0D, 0x6B, 0x30), greenBg(0xE7, 0xF7, 0xEC);

// Builds a state that has a pid, which is what makes the bar appear; a default SyncState has none
// and leaves it hidden.
SyncState st(bool online, int pending = 0, int conflicts = 0) {
  SyncState s;
  s.pid = QStringLiteral("h1");
  s.online = online;
  s.pending = pending;
  s.conflicts = conflicts;
  return s;
}

class SyncBarTest : public EntryTest {
protected:
  // Expects a signed-out start, since Nobody simply returns. Both kinds of staff share the id s1,
  // so the permission is written for each of them: plain Staff overwrites it with an empty value,
  // or the "1" left by the "staff granted set" row would carry over into "staff without set".
  void signIn(Who who) {
    if (who == Who::Nobody) return;
    if (who == Who::Owner) {
      DesktopAuth::setCurrentUser(ownerUser());
      return;
    }
    const LocalUser u =
        staffUser(QStringLiteral("s1"), QStringLiteral("salem"), QStringLiteral("482613"));
    DesktopAuth::setCurrentUser(u);
    LocalDb::setMeta(QStringLiteral("s1:perm:set"),
                     who == Who::StaffWithSet ? QStringLiteral("1") : QString());
  }
  // Makes a conflict the way a real one arises: the write is queued in a transaction, found again
  // in the outbox by its sequence number, then moved with the given code and message. The defaults
  // describe a refusal of rights.
  void addConflict(const QString &table, const QString &op,
                   const QString &code = QStringLiteral("42501"),
                   const QString &error = QStringLiteral("denied")) {
    qint64 seq = 0;
    LocalDb::tx([&] { seq = LocalDb::enqueue(table, op, QJsonObject{{"id", "x"}}, {}); });
    for (const OutboxEntry &e : LocalDb::outbox())
      if (e.seq == seq) LocalDb::moveToConflict(e, code, error);
  }
};

// The rows also fix which condition wins when several hold: a conflict is told before being
// offline, and another account's pending writes before the need to link.
TEST_F(SyncBarTest, ShowsEachStateWithItsTextColoursAndButtons) {
  SyncState stopped;
  SyncState syncing = st(true);
  syncing.syncing = true;
  SyncState link = st(true, 2);
  link.needsLink = true;
  // Copied from link, so needsLink is still true here; the row proves that the foreign account's
  // message replaces the link message and that the link button stays hidden.
  SyncState foreign = link;
  foreign.foreignPending = true;
  SyncState linked = st(true);
  // The seconds are there to be dropped: 09:05:30 must read 09:05.
  linked.lastSync = QDateTime(QDate(2026, 3, 4), QTime(9, 5, 30));
  SyncState linkedQueued = linked;
  linkedQueued.pending = 4;
  SyncState offlineConflict = st(false, 0, 1);

  const QList<BarCase> cases = {
      {"stopped", Who::Owner, stopped, 0, "", {}, {}, false, false, false},
      {"conflict beats offline", Who::Owner, offlineConflict, 1,
       "1 عملية رفضها الخادم وتحتاج مراجعتك (مركز التعارضات) — تعديل غرفة", red, redBg, false, true,
       true},
      {"conflict for staff", Who::Staff, offlineConflict, 1,
       "1 عملية لم يقبلها الخادم: تعديل غرفة (غالبًا لنقص صلاحية) — أبلغ المالك", red, redBg, false,
       false, false},
      {"offline with queue", Who::Owner, st(false, 3), 0,
       "بدون إنترنت — العمل مستمر محليًا · 3 عملية بانتظار الإرسال", amber, amberBg, false, true,
       true},
      {"offline idle", Who::Owner, st(false), 0, "بدون إنترنت — العمل مستمر محليًا", amber, amberBg,
       false, true, true},
      {"foreign pending", Who::Owner, foreign, 0,
       "توجد عمليات معلّقة لحساب آخر — يجب أن يسجّل ذلك الحساب الدخول بالإنترنت", amber, amberBg,
       false, true, true},
      {"staff must link", Who::Staff, link, 0,
       "الاتصال متاح لكن حسابك غير مربوط — اضغط «ربط الحساب»، وإن لم ينجح اطلب من المدير إعادة "
       "تعيين رمزك (2 "
       "بالانتظار)",
       amber, amberBg, true, false, false},
      {"owner must link", Who::Owner, link, 0,
       "الاتصال متاح لكن الجلسة غير مفعّلة — اضغط «ربط الحساب» لإكمال المزامنة (2 بالانتظار)", amber,
       amberBg, true, true, true},
      {"syncing", Who::Owner, syncing, 0, "جارٍ المزامنة…", blue, blueBg, false, true, true},
      {"linked, last pull", Who::Owner, linked, 0, "متصل · آخر مزامنة 09:05", green, greenBg, false,
       true, true},
      {"linked with queue", Who::Owner, linkedQueued, 0, "متصل · آخر مزامنة 09:05 · 4 بالانتظار",
       green, greenBg, false, true, true},
      {"staff granted set", Who::StaffWithSet, st(true), 0, "متصل", green, greenBg, false, true,
       true},
      {"staff without set", Who::Staff, st(true), 0, "متصل", green, greenBg, false, false, false},
  };
  for (const BarCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one database and one signed-in user, so both are cleared first; a conflict
    // left by an earlier row would turn the next bar red.
    DesktopAuth::resetForTests();
    LocalDb::deleteAllConflicts();
    signIn(c.who);
    for (int i = 0; i < c.conflicts; ++i)
      addConflict(QStringLiteral("hotel_rooms"), QStringLiteral("update"));
    SyncBar bar;
    sync->set(c.state);
    // Without a pid only the hiding is checked, which is why the "stopped" row can leave its text
    // and colours empty.
    if (!c.state.pid) {
      EXPECT_TRUE(bar.isHidden());
      continue;
    }
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.text(), c.text);
    EXPECT_EQ(bar.textColor(), c.fg);
    EXPECT_EQ(bar.backgroundColor(), c.bg);
    // Besides the value the bar reports, the palette must carry the colour, since that is what Qt
    // paints the window background from.
    EXPECT_EQ(bar.palette().color(QPalette::Window), c.bg);
    // isHidden() reads the button's own flag, whereas isVisible() would also depend on its parents
    // being shown.
    EXPECT_EQ(!bar.relinkButton()->isHidden(), c.relink);
    EXPECT_EQ(!bar.syncNowButton()->isHidden(), c.syncNow);
    EXPECT_EQ(!bar.centerButton()->isHidden(), c.center);
  }
}

// A receptionist's bar says why the backend refused the write, in the words the owner's card
// gives for that code (a code the program does not know in the backend's own message), without
// telling them to ignore what only the owner may ignore; only a refusal of rights is put down
// to rights.
TEST_F(SyncBarTest, AnEmployeesBarNamesTheCauseTheBackendGave) {
  struct Refusal {
    QString table, op, code, error;
  };
  struct Case {
    const char *name;
    QList<Refusal> refusals; // oldest first
    QString text;
  };
  // The message is the database's raw English. The expected text leaves it out, because this code
  // has an explanation of its own.
  const Refusal overlap{"hotel_stays", "insert", "23P01",
                        "conflicting key value violates exclusion constraint"};
  const Refusal dayClose{"hotel_day_closes", "insert", "23505",
                         "duplicate key value violates unique constraint"};
  const Refusal rights{"hotel_rooms", "update", "42501",
                       "new row violates row-level security policy"};
  const Refusal unknown{"hotel_rooms", "update", "XX000", "boom"};
  // P0001 is what PostgreSQL reports for an exception raised by a rule in the database, so its
  // message is already meant for people and is expected word for word.
  const Refusal rule{"hotel_adjustments", "insert", "P0001", "تجاوز حد الخصم المسموح"};
  const Refusal held{"hotel_payments", "insert", "HELD", ""};
  const Refusal unsure{"hotel_payments", "insert", "UNSURE", ""};
  const QString overlapWhy = "الغرفة محجوزة لنفس الفترة من جهاز/مستخدم آخر أثناء انقطاع الإنترنت. "
                             "غيّر الغرفة أو التواريخ من شاشة الحجوزات.";
  const QString duplicateWhy = "سجل مكرر (نفس الرقم/الاسم/اليوم موجود مسبقًا على الخادم).";
  // Labels and causes run from the newest write to the oldest, each once. In the last row the
  // newest is an overlap, then the day close, the room and the older overlap: 4 writes, the stay
  // labelled "× 2", the overlap explained once before the duplicate, and the rights remark put
  // last in brackets because it covers only one of the causes.
  const QList<Case> cases = {
      {"overlap",
       {overlap},
       "1 عملية لم يقبلها الخادم: إضافة إقامة/حجز — " + overlapWhy + " — أبلغ المالك"},
      {"day closed twice",
       {dayClose},
       "1 عملية لم يقبلها الخادم: إضافة إقفال يوم — " + duplicateWhy + " — أبلغ المالك"},
      {"rights",
       {rights},
       "1 عملية لم يقبلها الخادم: تعديل غرفة (غالبًا لنقص صلاحية) — أبلغ المالك"},
      {"unknown code", {unknown}, "1 عملية لم يقبلها الخادم: تعديل غرفة — boom — أبلغ المالك"},
      {"unknown code without a message",
       {{"hotel_rooms", "update", "XX000", ""}},
       "1 عملية لم يقبلها الخادم: تعديل غرفة — خطأ غير معروف — أبلغ المالك"},
      {"a rule of the system",
       {rule},
       "1 عملية لم يقبلها الخادم: إضافة خصم/استرداد — تجاوز حد الخصم المسموح — أبلغ المالك"},
      // Held writes were never answered: only the refused one is counted and named.
      {"writes held beside the refused one",
       {overlap, held, held},
       "1 عملية لم يقبلها الخادم: إضافة إقامة/حجز — " + overlapWhy + " — أبلغ المالك"},
      // A write left unsent for the person to look at was not refused: it is counted apart.
      {"a write left unsent for the person",
       {unsure, held},
       "1 عملية لم تُرسل: إضافة دفعة — " + explainError(Outbox::kUnsureCode, {}, false) +
           " — أبلغ المالك"},
      {"a refused write and one left unsent",
       {overlap, unsure},
       "1 عملية لم يقبلها الخادم و1 عملية لم تُرسل: إضافة دفعة، إضافة إقامة/حجز — " +
           explainError(Outbox::kUnsureCode, {}, false) + " — " + overlapWhy + " — أبلغ المالك"},
      {"two causes and rights",
       {overlap, rights, dayClose, overlap},
       "4 عملية لم يقبلها الخادم: إضافة إقامة/حجز × 2، إضافة إقفال يوم، تعديل غرفة — " +
           overlapWhy + " — " + duplicateWhy + " (غالبًا لنقص صلاحية) — أبلغ المالك"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DesktopAuth::resetForTests();
    LocalDb::deleteAllConflicts();
    signIn(Who::Staff);
    for (const Refusal &r : c.refusals)
      addConflict(r.table, r.op, r.code, r.error);
    SyncBar bar;
    // The state's count takes in held rows too. For "writes held beside the refused one" it is 3
    // while the text must say 1, so the number shown has to come from the codes in the table.
    sync->set(st(true, 0, int(c.refusals.size())));
    EXPECT_EQ(bar.text(), c.text);
    EXPECT_EQ(bar.textColor(), red);
    EXPECT_TRUE(bar.centerButton()->isHidden());
  }
}

// The owner's bar counts, as the employee's does, what the backend refused, and apart what
// waits unsent for the owner to look at: two writes of the refused stay's action held beside
// it are neither counted nor named.
TEST_F(SyncBarTest, TheOwnersBarCountsOnlyTheRefusedWrites) {
  DesktopAuth::setCurrentUser(ownerUser());
  addConflict("hotel_stays", "insert", "23P01", "conflicting key value");
  addConflict("hotel_payments", "insert", "HELD", "");
  addConflict("hotel_rooms", "update", "HELD", "");
  SyncBar bar;
  // Three rows are announced, but two are HELD, so the text counts 1 and names only the stay.
  sync->set(st(true, 0, 3));
  EXPECT_EQ(bar.text(), "1 عملية رفضها الخادم وتحتاج مراجعتك (مركز التعارضات) — إضافة إقامة/حجز");
  EXPECT_EQ(bar.textColor(), red);

  addConflict("hotel_payments", "insert", "UNSURE", "");
  // Now 4 rows give 1 refused and 1 unsent. The payment label belongs to the UNSURE row, the
  // newest, and therefore comes before the stay.
  sync->set(st(true, 0, 4));
  EXPECT_EQ(bar.text(), "1 عملية رفضها الخادم و1 عملية لم تُرسل وتحتاج مراجعتك (مركز التعارضات) — "
                        "إضافة دفعة، إضافة إقامة/حجز");

  // Leaves the UNSURE row alone, so the part of the sentence about refusals has to disappear
  // altogether.
  for (const Row &c : LocalDb::conflicts())
    if (c.value("code") != "UNSURE") LocalDb::deleteConflict(c.value("id").toInteger());
  sync->set(st(true, 0, 1));
  EXPECT_EQ(bar.text(), "1 عملية لم تُرسل وتحتاج مراجعتك (مركز التعارضات) — إضافة دفعة");
}

TEST_F(SyncBarTest, SyncNowIsDisabledWhileSyncingAndRunsACycle) {
  DesktopAuth::setCurrentUser(ownerUser());
  SyncBar bar;
  SyncState s = st(true);
  s.syncing = true;
  sync->set(s);
  EXPECT_FALSE(bar.syncNowButton()->isEnabled());
  s.syncing = false;
  sync->set(s);
  // A disabled button ignores clicks, so the test stops here rather than report a missing cycle
  // further down.
  ASSERT_TRUE(bar.syncNowButton()->isEnabled());
  QTest::mouseClick(bar.syncNowButton(), Qt::LeftButton);
  EXPECT_EQ(sync->syncNows, 1);
}

TEST_F(SyncBarTest, CentreButtonOpensTheSyncCentrePage) {
  DesktopAuth::setCurrentUser(ownerUser());
  SyncBar bar;
  sync->set(st(true));
  QTest::mouseClick(bar.centerButton(), Qt::LeftButton);
  // The cast gives null for a page of another type as well as for no page, so this checks which
  // page was opened.
  ASSERT_NE(qobject_cast<SyncCenterScreen *>(nav->top()), nullptr);
}

TEST_F(SyncBarTest, StaffRelinkRestoresTheSessionOrTellsToAskTheManager) {
  const LocalUser u =
      staffUser(QStringLiteral("s1"), QStringLiteral("salem"), QStringLiteral("482613"));
  DesktopAuth::setCurrentUser(u);
  nav->push(new QWidget);
  SyncBar bar;
  SyncState s = st(true);
  s.needsLink = true;
  sync->set(s);
  // No stored token for this user: the vault cannot restore a session.
  test::await(bar.relink());
  // A failed link must not start a cycle, and it tells the employee once, through a toast.
  EXPECT_EQ(sync->syncNows, 0);
  ASSERT_EQ(toasts.size(), 1);
  EXPECT_EQ(toasts[0], "تعذّر ربط حسابك. اطلب من المدير إعادة تعيين رمزك من «الموظفون والصلاحيات».");

  // The backend session already belongs to the user: linked, a cycle follows.
  backend->holdSession(QStringLiteral("s1"));
  test::await(bar.relink());
  // The same bar is asked again. Success adds one cycle and no toast, so the toast count stays at
  // the 1 left by the failure.
  EXPECT_EQ(sync->syncNows, 1);
  EXPECT_EQ(toasts.size(), 1);
}

TEST_F(SyncBarTest, OwnerRelinkAsksThePasswordAndReportsAFailedSignIn) {
  DesktopAuth::setCurrentUser(ownerUser());
  nav->push(new QWidget);
  SyncBar bar;
  SyncState s = st(true);
  s.needsLink = true;
  sync->set(s);

  // An empty password signs nothing in and says nothing.
  auto first = bar.relink();
  // relink() is held as a task and not awaited yet: it waits for the dialog, which this test
  // itself has to answer. Awaiting it first would never return.
  QDialog *dlg = openDialog(nav);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->windowTitle(), "ربط الحساب بالإنترنت");
  QTest::mouseClick(buttonIn(dlg, "ربط"), Qt::LeftButton);
  test::await(std::move(first));
  EXPECT_TRUE(toasts.isEmpty());

  // The fake refuses every password sign-in.
  auto second = bar.relink();
  dlg = openDialog(nav);
  ASSERT_NE(dlg, nullptr);
  // The field is found by its object name, so renaming it in the dialog breaks this test.
  dlg->findChild<QLineEdit *>("relinkPassword")->setText("secret");
  QTest::mouseClick(buttonIn(dlg, "ربط"), Qt::LeftButton);
  test::await(std::move(second));
  ASSERT_EQ(toasts.size(), 1);
  EXPECT_EQ(toasts[0], "تعذّر الربط: تأكد من كلمة المرور والإنترنت.");
  // Neither the empty nor the refused password may lead to a sync cycle.
  EXPECT_EQ(sync->syncNows, 0);
}

} // namespace
