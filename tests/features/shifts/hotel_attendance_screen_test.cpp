// The attendance screen on the real local client: the limited mode shows and
// changes nothing, a plan cell cycles and is stored, a check-out goes to last
// night's row, and a screen left open past midnight writes the new day; the
// device key and the import of a punch file.
// With VEL_SHOTS set it also leaves pictures of every tab.
#include "features/shifts/att_fixture.h"

#include "core/ui/form_dialog.h"
#include "core/ui/hs_pill.h"
#include "core/ui/hs_snack_bar.h"
#include "features/shifts/attendance_file.h"
#include "features/shifts/screens/hotel_att_import.h"
#include "features/shifts/screens/hotel_attendance_screen.h"
#include "support/confirmation.h"
#include "support/qstring_print.h"
#include "support/scripted_rpc.h"
#include "support/shown.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

using namespace att_test;
using test::buttonOf;
using test::confirmation;

namespace {

const QDate kToday(2026, 10, 28); // a Wednesday; the week starts on the 24th

class AttendanceScreen : public AttTest {
protected:
  // Only e1 gets a profile. Its biometric code 1001 is the one the import test's punch file uses,
  // and e2 shows that an employee without a profile still gets a cell and buttons.
  void SetUp() override {
    AttTest::SetUp();
    at(kToday, QTime(9, 30));
    employee("e1", "سالم الورفلي");
    employee("e2", "فاطمة بن علي");
    put("hotel_staff_profiles",
        {{"employee_id", "e1"}, {"role_label", "استقبال"}, {"biometric_code", "1001"}});
  }
  // Returns once the first load is over, so a test can look up buttons and cells straight away. A
  // load that doesn't end within 30 seconds is recorded as a failure, but the screen is returned
  // all the same.
  std::unique_ptr<HotelAttendanceScreen> open(bool limited) {
    auto s = std::make_unique<HotelAttendanceScreen>(kHotel, true, [] {}, limited);
    s->resize(1000, 720);
    s->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s->loading(); }, 30000));
    return s;
  }
  template <typename W> static QList<W *> named(QWidget *s, const QString &name) {
    return test::shown<W>(s, name);
  }
  // Cells are found by object name, employee and ISO date joined by a bar, as in
  // cell_e1|2026-10-28. The result is null when no such cell is shown, which is how a test checks
  // that a day lies outside the week.
  static QLabel *cell(QWidget *s, const QString &employee, const QDate &day) {
    const auto found = named<QLabel>(s, "cell_" + employee + "|" + day.toString(Qt::ISODate));
    return found.isEmpty() ? nullptr : found.first();
  }
  // Reads the stored table and not the screen, so it proves that a tap was saved. An unplanned day
  // gives an empty string.
  static QString planned(const QString &employee, const QDate &day) {
    for (const Row &r : rows("hotel_shift_assignments"))
      if (r.value("employee_id").toString() == employee &&
          r.value("work_date").toString() == day.toString(Qt::ISODate))
        return r.value("shift_code").toString();
    return {};
  }
};

TEST_F(AttendanceScreen, LimitedShowsThreeTabsAndChangesNothing) {
  // Limited has to come first. Both rounds share one database, and the full round stores m for e1
  // today, which would break the limited round's check that nothing was stored.
  for (const bool limited : {true, false}) {
    SCOPED_TRACE(limited ? "limited" : "full");
    auto s = open(limited);
    QStringList pills;
    for (HsPill *p : named<HsPill>(s.get(), {}))
      pills << p->label();
    EXPECT_EQ(pills.size(), limited ? 3 : 4) << pills.join(",").toStdString();
    // Neither employee has a row for today yet, so the full mode offers one check-in button for
    // each of the two.
    EXPECT_EQ(named<QPushButton>(s.get(), "checkIn").size(), limited ? 0 : 2);
    s->setTab("device");
    EXPECT_EQ(named<QPushButton>(s.get(), "generateKey").size(), limited ? 0 : 1);
    s->setTab("shifts");
    QLabel *c = cell(s.get(), "e1", kToday);
    ASSERT_TRUE(c);
    QTest::mouseClick(c, Qt::LeftButton);
    // A fixed wait, because the limited round expects nothing to happen and so has no condition to
    // wait for.
    QTest::qWait(50);
    EXPECT_EQ(planned("e1", kToday), limited ? "" : "m");
  }
}

TEST_F(AttendanceScreen, APlanCellCyclesAndIsStored) {
  auto s = open(false);
  s->setTab("shifts");
  const QDate friday = kToday.addDays(2);
  QStringList shown;
  for (int tap = 0; tap < 5; ++tap) {
    // The cell is looked up again for each tap and each reading, so the test keeps no pointer to a
    // label the screen may have replaced.
    QTest::mouseClick(cell(s.get(), "e2", friday), Qt::LeftButton);
    QApplication::processEvents();
    shown << cell(s.get(), "e2", friday)->text();
  }
  EXPECT_EQ(shown, QStringList({"صباحية", "مسائية", "ليلية", "راحة", "صباحية"}));
  // The label is read right after each tap, but the write may finish later, so the stored code
  // gets its own wait. Five taps from an unplanned day end on m.
  EXPECT_TRUE(QTest::qWaitFor([] { return planned("e2", QDate(2026, 10, 30)) == "m"; }, 30000));
  EXPECT_TRUE(cell(s.get(), "e2", QDate(2026, 10, 24))); // Saturday opens the week
  EXPECT_TRUE(cell(s.get(), "e2", friday));              // Friday closes it
  EXPECT_FALSE(cell(s.get(), "e2", QDate(2026, 10, 31)));
}

// It is 09:30 on the 28th while the open row carries the 27th. The check-out must find that row,
// not look for one dated today.
TEST_F(AttendanceScreen, LastNightsShiftIsCheckedOutOnItsOwnRow) {
  put("hotel_shift_assignments",
      {{"employee_id", "e1"}, {"work_date", "2026-10-27"}, {"shift_code", "n"}});
  put("hotel_attendance", {{"id", "night"},
                           {"employee_id", "e1"},
                           {"work_date", "2026-10-27"},
                           {"check_in", hotelIso(kToday.addDays(-1), 22, 58)}});
  auto s = open(false);
  const auto out = named<QPushButton>(s.get(), "checkOut");
  // One button in all: e1 has the open night row, and e2 has nothing to check out of.
  ASSERT_EQ(out.size(), 1);
  QTest::mouseClick(out.first(), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([] {
    const Rows att = rows("hotel_attendance");
    // The row count matters as much as the time: a check-out booked on the 28th would show up as a
    // second row.
    return att.size() == 1 && att[0].value("check_out").toString() == hotelIso(kToday, 9, 30);
  }, 30000));
  // Once the night row is closed, the screen must stop offering the check-out, which shows that it
  // took up the change.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return named<QPushButton>(s.get(), "checkOut").isEmpty(); }, 30000));
}

TEST_F(AttendanceScreen, AScreenLeftOpenPastMidnightWritesTheNewDay) {
  at(kToday, QTime(23, 59));
  auto s = open(false);
  // The clock moves after the load, so the buttons on the screen were still made for the 28th. The
  // date has to be worked out at the click; one kept from the load would store 2026-10-28.
  at(kToday.addDays(1), QTime(0, 2));
  const auto in = named<QPushButton>(s.get(), "checkIn");
  ASSERT_EQ(in.size(), 2);
  QTest::mouseClick(in.first(), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([] { return rows("hotel_attendance").size() == 1; }, 30000));
  EXPECT_EQ(rows("hotel_attendance")[0].value("work_date").toString(), "2026-10-29");
  // The write alone is not enough: the screen itself has to move on to the new day as well.
  EXPECT_TRUE(QTest::qWaitFor([&] { return s->today() == QDate(2026, 10, 29); }, 30000));
}

// The key is on the clipboard for a minute only: the wait is driven here by
// firing its timer.
TEST_F(AttendanceScreen, TheCopiedDeviceKeyLeavesTheClipboardAfterAMinute) {
  test::ScriptedRpc rpc;
  rpc.reply("hotel_generate_device_key", "vk_abc");
  auto s = open(false);
  s->setTab("device");
  named<QPushButton>(s.get(), "generateKey").value(0)->click();
  QDialog *ask = nullptr;
  // Generating asks first, and the key dialog appears only after this question is accepted.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (ask = confirmation()); }, 30000));
  buttonOf(ask, "توليد")->click();
  FormDialog *shown = nullptr;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (shown = s->findChild<FormDialog *>("keyDialog")); }, 30000));
  QClipboard *board = QGuiApplication::clipboard();
  // Emptied first, so that the text found next can only have come from the copy button.
  board->clear();
  shown->findChild<QPushButton *>("copyKey")->click();
  EXPECT_EQ(board->text(), "vk_abc");
  // The timer is looked up as a child of the clipboard, not of the dialog, so closing the dialog
  // doesn't take the pending clean-up with it.
  const QList<QTimer *> waits = board->findChildren<QTimer *>("secretClipboardTimer");
  ASSERT_EQ(waits.size(), 1);
  EXPECT_TRUE(waits[0]->isActive());
  EXPECT_TRUE(waits[0]->isSingleShot());
  EXPECT_EQ(waits[0]->interval(), 60000);
  // Emits the timer's signal by name, which runs the connected clean-up at once instead of after
  // 60000 ms.
  QMetaObject::invokeMethod(waits[0], "timeout");
  EXPECT_EQ(board->text(), "");
  shown->confirmButton()->click();
}

// The key is shown once: whatever its letters, the font the machine has for them (one
// without a monospaced font draws them in a proportional one) and however narrow its
// window is made, its dialog shows it whole with its copy button, nothing cut off.
TEST_F(AttendanceScreen, TheDeviceKeyIsShownWholeWithItsCopyButton) {
  test::ScriptedRpc rpc;
  auto s = open(false);
  s->setTab("device");
  // All three are 51 characters long but differ in width once the font is proportional: a row of d
  // runs wide, a row of 1 narrow, and the last one mixes letters and digits.
  const QString keys[] = {"vk_" + QString(48, u'd'), "vk_" + QString(48, u'1'),
                          "vk_9c0e4b7d2a61f8e35b0c9d4a7e2f16b83c5d0e9a4f7b2c61"};
  for (const bool monospaced : {true, false})
    for (const QString &key : keys) {
      SCOPED_TRACE(testing::Message() << monospaced << " " << key.toStdString());
      // The substitution applies to the whole process and has to be in place before the dialog is
      // built. It is removed again below, once the dialog has been laid out, so each round sets up
      // its own font.
      if (!monospaced) QFont::insertSubstitution("monospace", "DejaVu Sans");
      rpc.reply("hotel_generate_device_key", key);
      named<QPushButton>(s.get(), "generateKey").value(0)->click();
      QDialog *ask = nullptr;
      ASSERT_TRUE(QTest::qWaitFor([&] { return (ask = confirmation()); }, 30000));
      buttonOf(ask, "توليد")->click();
      // This pointer turns null when the dialog is destroyed. The end of the round waits for that,
      // otherwise the next search for keyDialog could find the old dialog with the previous key.
      QPointer<FormDialog> shown;
      ASSERT_TRUE(QTest::qWaitFor([&] {
        shown = s->findChild<FormDialog *>("keyDialog");
        return shown && shown->isVisible();
      }, 30000));
      // Qt doesn't go below a window's minimum width, so asking for 1 gives the narrowest size the
      // dialog allows. The events are then processed so that the layout settles before anything is
      // measured.
      shown->resize(1, shown->height()); // as narrow as the window may be
      QCoreApplication::processEvents();
      QFont::removeSubstitutions("monospace");
      auto *label = shown->findChild<QLabel *>("deviceKey");
      auto *copy = shown->findChild<QPushButton *>("copyKey");
      ASSERT_TRUE(label && copy);
      EXPECT_EQ(label->text(), key);
      // A label narrower than its size hint would cut the key off even though its text() is still
      // complete.
      EXPECT_GE(label->width(), label->sizeHint().width());
      auto *scroll = shown->findChild<QScrollArea *>();
      // Each part's rectangle is mapped into the viewport's coordinates and must lie wholly inside
      // it. A part that could only be reached by scrolling fails.
      const QRect seen = scroll->viewport()->rect();
      for (QWidget *part : {static_cast<QWidget *>(label), static_cast<QWidget *>(copy)})
        EXPECT_TRUE(seen.contains(QRect(part->mapTo(scroll->viewport(), QPoint()), part->size())))
            << part->objectName().toStdString();
      shown->confirmButton()->click();
      ASSERT_TRUE(QTest::qWaitFor([&] { return !shown; }, 30000));
    }
}

// The file is read on a thread of its own while the window shows that it is
// being read; a file that cannot be read says so and imports nothing.
TEST_F(AttendanceScreen, TheImportReadsTheFileWhileTheWindowShowsIt) {
  test::TempFolder folder;
  QWidget host;
  host.resize(800, 600);
  host.show();
  QString chosen;
  // Stands in for the file dialog. It holds chosen by reference, so each case only has to set the
  // path before it starts the import.
  setAttFileChooserForTests([&chosen](QWidget *) -> QCoro::Task<std::optional<QString>> {
    co_return chosen;
  });
  // A shared_ptr runs its deleter even for a null pointer, so the chooser is reset when the test
  // ends, also when a failed ASSERT returns early.
  const std::shared_ptr<void> restore(nullptr, [](void *) { setAttFileChooserForTests({}); });
  // Counts how often the reading window is shown. That window can come and go between two polls,
  // so a search for it could miss it, while its show event can't be missed. Returning false lets
  // the event pass on.
  struct Watch : QObject {
    int shown = 0;
    bool eventFilter(QObject *o, QEvent *e) override {
      if (e->type() == QEvent::Show && o->objectName() == "attReading") ++shown;
      return false;
    }
  } watch;
  qApp->installEventFilter(&watch);
  const auto write = [&](const QString &name, const QByteArray &bytes) {
    QFile f(folder.file(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  };
  struct Case {
    const char *name;
    QByteArray bytes;
    QString preview; // the preview's first line; empty: a message instead
    QString message;
  };
  // The first file has a header, one good punch and one from 1999. The preview therefore counts 1
  // punch for 1 code and 1 ignored line, and the header is not among the ignored. The second
  // starts with the zip signature an xlsx has but holds no archive; its explicit length keeps the
  // bytes after the zeros.
  const Case cases[] = {
      {"punches.csv", "UserID,Time\n1001,2026-10-28 08:01\n1001,1999-10-28 08:01\n",
       "1 حركة لـ 1 رمز بصمة (تجاهلتُ 1 سطراً غير صالح).", {}},
      {"broken.xlsx", QByteArray("PK\x03\x04\0\0garbage", 14), {}, attfile::kUnreadable},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    chosen = write(c.name, c.bytes);
    watch.shown = 0;
    std::optional<bool> done;
    // The closure is kept in a named variable because a coroutine lambda reads its captures from
    // the closure object, which must outlive every suspension. done stays empty until the import
    // returns.
    auto run = [&]() -> QCoro::Task<void> { done = co_await hotelAttImport(&host, kHotel); };
    auto running = run();
    QDialog *ask = nullptr;
    // A readable file stops at the question, an unreadable one ends the import without asking.
    // Waiting for either keeps the second case from running into the timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done || (ask = confirmation()); }, 30000));
    EXPECT_EQ(watch.shown, 1);
    EXPECT_FALSE(host.findChild<QDialog *>("attReading"));
    if (!c.preview.isEmpty()) {
      ASSERT_TRUE(ask);
      EXPECT_TRUE(ask->findChild<QLabel *>("dialogText")->text().startsWith(c.preview))
          << ask->findChild<QLabel *>("dialogText")->text().toStdString();
      // The preview is declined, so this case too ends with nothing imported.
      buttonOf(ask, "إلغاء")->click();
      ASSERT_TRUE(QTest::qWaitFor([&] { return done.has_value(); }, 30000));
    } else {
      HsSnackBar *bar = hs::currentSnackBar(&host);
      ASSERT_TRUE(bar);
      EXPECT_EQ(bar->text(), c.message);
    }
    // False for the cancelled and for the unreadable file. An import that never returned would
    // leave the optional empty, which doesn't equal false.
    EXPECT_EQ(done, false);
  }
  qApp->removeEventFilter(&watch);
}

TEST_F(AttendanceScreen, Shots) {
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  QDir().mkpath(folder);
  employee("e3", "محمد الزوي");
  employee("e4", "نورا القماطي");
  put("hotel_staff_profiles", {{"employee_id", "e2"}, {"role_label", "نظافة"}});
  const char *codes[] = {"m", "e", "n", "off"};
  // Runs from 1 to 31 October, so the month's report has a full plan and the current week is
  // filled to its Friday.
  for (int d = -27; d <= 3; ++d) {
    const QDate day = kToday.addDays(d);
    int n = 0;
    for (const char *e : {"e1", "e2", "e3", "e4"}) {
      // The code changes every six days and is shifted by one for each employee. Adding 40 keeps
      // the index from going negative: on the 1st, 13 / 6 is 2, so e1 starts with n.
      const QString code = codes[(n + (d + 40) / 6) % 4];
      put("hotel_shift_assignments",
          {{"employee_id", e}, {"work_date", day.toString(Qt::ISODate)}, {"shift_code", code}});
      const int start = code == "m" ? 7 * 60 : code == "e" ? 15 * 60 : 23 * 60;
      // Counts minutes from midnight at UTC+2 and stores UTC. Minutes beyond 24 hours run into the
      // next day, which a night shift needs: 23:00 plus eight hours is 1860 minutes, 07:00 on the
      // following day.
      const auto isoAt = [](const QDate &day, int minutes) {
        return QDateTime(day, QTime(0, 0), QTimeZone(2 * 3600))
            .addSecs(qint64(minutes) * 60)
            .toUTC()
            .toString(Qt::ISODateWithMs);
      };
      // Spreads the check-ins around the start of the shift. For e1 on the 27th it is 133 % 20 - 6
      // = 7, so the night shift begins at 23:07.
      const int late = (d * 7 + n * 5 + 140) % 20 - 6;
      // Rest days get no row, and the test on (d + n) leaves out some planned days so that the
      // report has absences. Today is left out too, because e1's open row for it is added after
      // the loop.
      if (code != "off" && d < 0 && (d + n) % 9 != 0)
        put("hotel_attendance", {{"employee_id", e},
                                 {"work_date", day.toString(Qt::ISODate)},
                                 {"check_in", isoAt(day, start + late)},
                                 {"check_out", isoAt(day, start + 8 * 60 + (n - 1) * 9)}});
      ++n;
    }
  }
  put("hotel_attendance",
      {{"employee_id", "e1"}, {"work_date", "2026-10-28"}, {"check_in", hotelIso(kToday, 7, 18)}});
  auto s = open(false);
  for (const char *tab : {"today", "shifts", "report", "device"}) {
    s->setTab(tab);
    // Gives the newly chosen tab time to be drawn before its picture is taken.
    QTest::qWait(50);
    s->grab().save(folder + "/attendance_" + tab + ".png");
  }
  auto limited = open(true);
  QTest::qWait(50);
  limited->grab().save(folder + "/attendance_limited.png");
}

} // namespace
