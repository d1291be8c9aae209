/*
 * Drives the outlet screens and their dialogs as a user would, with clicks on real widgets, while
 * scripted replies stand in for the server. The fixture scripts the replies and replaces the
 * printers before a test builds its view, because view() waits until the view has loaded from
 * them. A test then opens a dialog, finds it among the top-level windows, presses its buttons and
 * waits for the effect, which shows in the recorded print jobs, the RPC counts or the cart. The
 * manager's void test at the end uses no fixture and scripts its own view.
 */
#include "features/outlets/outlet_rules.h"
#include "features/outlets/screens/outlet_day_view.h"
#include "features/outlets/screens/outlet_pos_view.h"
#include "features/outlets/screens/outlet_shift_dialogs.h"

#include "features/documents/hotel_documents_pdf_service.h"
#include "platform/print/printers.h"
#include "platform/system/preferences.h"
#include "support/qstring_print.h"
#include "support/scripted_rpc.h"

#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Also part of the drafts key that TearDown removes, so the view and the cleanup must share this
// one value.
const QString kPid = u"h-dialogs-test"_s;

QString openedNow() {
  // Taken from the clock, so the shift is an hour old whenever the test runs; ISO text of a UTC
  // time carries its zone.
  return QDateTime::currentDateTimeUtc().addSecs(-3600).toString(Qt::ISODate);
}

// Finds an open dialog by type. Hidden windows are skipped, as a closed dialog can stay in the
// top-level list until it is deleted.
template <typename D> D *shown() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<D *>(w); d && d->isVisible()) return d;
  return nullptr;
}

template <typename D> D *waitShown() {
  D *d = nullptr;
  // EXPECT is used because ASSERT cannot return from a function with a result. After 30 seconds
  // without a dialog the result is null, which callers have to check.
  EXPECT_TRUE(QTest::qWaitFor([&] { return (d = shown<D>()) != nullptr; }, 30000));
  return d;
}

QPushButton *buttonOf(QWidget *root, const QString &text) {
  // The search covers all descendants, but the text must match exactly and the button must be
  // visible; otherwise the result is null.
  for (QPushButton *b : root->findChildren<QPushButton *>())
    if (b->text() == text && b->isVisible()) return b;
  return nullptr;
}

// The answers of the sale point's dialogs reach the view once the dialogs close: the cashier's
// printing and closing of the shift, a past shift's statement, and a line's exceptions.
class OutletDialogsTest : public testing::Test {
protected:
  test::ScriptedRpc rpc;
  QStringList jobs;

  void SetUp() override {
    // The tests count print jobs exactly, so printing that no test asked for must not add to them.
    Preferences::setValue(u"outlet_autoprint"_s, false);
    rpc.reply(u"hotel_outlet_items"_s,
              QJsonArray{QJsonObject{{"id", "tea"}, {"category", "مشروبات"}, {"name", "شاي"},
                                     {"price", 4}, {"active", true}}});
    rpc.reply(u"hotel_outlet_shift_current"_s, QJsonObject{{"id", "sh1"}, {"opened_at", openedNow()}});
    rpc.reply(u"hotel_my_open_custody"_s, QJsonArray{});
    // A single fixed printer, so the result does not depend on those installed on the machine.
    Printers::setSource(
        [] { return QList<PrinterEntry>{{u"ipp://roll"_s, u"Roll"_s, {}, {}, {}, true}}; });
    HotelDocumentsPdfService::Hooks h;
    // Records the job's name and reports success, so nothing is printed. The hook holds the
    // fixture's address and has to be removed before the fixture goes.
    h.printDirect = [this](const QString &, const QString &job) {
      jobs << job;
      return true;
    };
    HotelDocumentsPdfService::setHooksForTests(h);
  }
  void TearDown() override {
    HotelDocumentsPdfService::setHooksForTests({});
    Printers::setSource({});
    // The key joins a prefix, the property, the outlet o1 and the owner suffix. Invoices left
    // under it would be there for the next test's view to restore.
    Preferences::remove(u"outlet_drafts_v1_"_s + kPid + u"_o1_owner"_s);
    Preferences::remove(u"outlet_autoprint"_s);
  }

  std::unique_ptr<OutletPosView> view() {
    const HOutlet o = HOutlet::from(QJsonObject{{"id", "o1"}, {"kind", "items"}, {"level", "sell"},
                                               {"mods", QJsonArray{"بدون سكر"}}});
    auto v = std::make_unique<OutletPosView>(o, kPid, QSet<QString>{}, [] {});
    v->resize(1000, 800);
    v->show();
    // Items, shift and stored invoices become ready separately, so all three are awaited before a
    // test acts. The wait also runs the event loop.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !v->loading() && v->shiftLoaded() && v->restored(); }, 30000));
    return v;
  }
  static void tapDetails(OutletPosView &v) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    auto *details = v.findChild<QPushButton *>(u"shiftDetails"_s);
    ASSERT_NE(details, nullptr);
    details->click();
  }
};

TEST_F(OutletDialogsTest, PrintingTheDayAndClosingTheShift) {
  // The id differs from the open shift's sh1, so the job name shift_day-sh1 proves that the day's
  // answer was printed.
  rpc.reply(u"hotel_outlet_shift_day"_s, QJsonObject{{"id", "day-sh1"}, {"opened_at", openedNow()}});
  rpc.reply(u"hotel_outlet_shift_close"_s,
            QJsonObject{{"id", "sh1"}, {"opened_at", openedNow()},
                        {"closed_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
  auto v = view();

  tapDetails(*v);
  OutletShiftDialog *d = waitShown<OutletShiftDialog>();
  ASSERT_NE(d, nullptr);
  buttonOf(d, u"طباعة كشف اليوم"_s)->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return jobs.size() == 1; }, 30000));
  EXPECT_EQ(jobs, QStringList{u"shift_day-sh1"_s});
  // Printing the day's statement must not close the shift.
  EXPECT_EQ(rpc.count(u"hotel_outlet_shift_close"_s), 0);

  tapDetails(*v);
  // The pointer is looked up again for the second opening, and the dialog must still be at its
  // first step.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    d = shown<OutletShiftDialog>();
    return d && !d->confirming();
  }, 30000));
  d->findChild<QPushButton *>(u"closeShift"_s)->click();
  // Closing takes two presses: the first only turns the dialog to its confirmation, the second
  // sends the request.
  ASSERT_TRUE(d->confirming());
  d->findChild<QPushButton *>(u"confirmClose"_s)->click();
  // Closing adds one job to the day's statement, although the automatic printing preference is
  // off.
  ASSERT_TRUE(QTest::qWaitFor([&] { return jobs.size() == 2; }, 30000));
  EXPECT_EQ(rpc.count(u"hotel_outlet_shift_close"_s), 1);
  EXPECT_FALSE(v->shiftOpen());
  EXPECT_TRUE(v->gated()); // the cashier is back at the gate
}

TEST_F(OutletDialogsTest, APastShiftChosenIsPrinted) {
  // Two shifts are listed so that choosing the second cannot be confused with taking the first.
  rpc.reply(u"hotel_outlet_shift_list"_s,
            QJsonArray{QJsonObject{{"id", "old1"}, {"opened_at", openedNow()}},
                       QJsonObject{{"id", "old2"}, {"opened_at", openedNow()}}});
  auto v = view();
  v->shiftHistory();
  auto *d = waitShown<OutletShiftHistoryDialog>();
  ASSERT_NE(d, nullptr);
  auto *list = d->findChild<QListWidget *>(u"shiftList"_s);
  ASSERT_NE(list, nullptr);
  // List rows are not widgets, so the click goes to the viewport at the row's centre;
  // visualItemRect already gives viewport coordinates.
  const QRect second = list->visualItemRect(list->item(1));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !jobs.isEmpty(); }, 30000));
  EXPECT_EQ(jobs, QStringList{u"shift_old2"_s});
}

TEST_F(OutletDialogsTest, ExceptionsChosenInTheDialogMoveTheLine) {
  auto v = view();
  // Two taps make a quantity of 2, so moving one unit leaves something on the plain line.
  v->incKey(u"tea"_s);
  v->incKey(u"tea"_s);
  // Carries out pending deletions now, so that findChild cannot return a link from a row already
  // due to be deleted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto *link = v->findChild<QPushButton *>(u"modsLink"_s);
  ASSERT_NE(link, nullptr);
  link->click();
  auto *d = waitShown<OutletModsDialog>();
  ASSERT_NE(d, nullptr);
  QPushButton *chip = buttonOf(d, u"بدون سكر"_s);
  ASSERT_NE(chip, nullptr);
  chip->click();
  d->findChild<QPushButton *>(u"modsOne"_s)->click();
  // The key combines the item with its exceptions, so tea without sugar is a line apart from plain
  // tea: 2 becomes 1 and 1.
  const QString sugarless = outlet::kmake(u"tea"_s, {u"بدون سكر"_s});
  ASSERT_TRUE(QTest::qWaitFor([&] { return v->cart().qty(sugarless) == 1; }, 30000));
  EXPECT_EQ(v->cart().qty(u"tea"_s), 1);
}

// A manager voids a receipt with its reason; the sale is voided and the day read again.
TEST(OutletDayDialogs, AVoidWithItsReasonIsSent) {
  test::ScriptedRpc rpc;
  rpc.reply(u"hotel_outlet_sales_list"_s,
            QJsonArray{QJsonObject{{"id", "s1"}, {"receipt_no", "CAF-0001"}, {"outlet_id", "o1"},
                                   {"pay", "cash"}, {"status", "paid"}, {"total", 10},
                                   {"lines", QJsonArray{}}}});
  rpc.reply(u"hotel_outlet_void"_s, QJsonValue());
  // The counter and the scripted replies are declared before the view, so they outlive it and its
  // callback.
  int changed = 0;
  const HOutlet o = HOutlet::from(QJsonObject{{"id", "o1"}, {"kind", "items"}, {"level", "manage"}});
  OutletDayView v(o, [&] { ++changed; });
  v.resize(900, 600);
  v.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !v.loading(); }, 30000));
  QCoreApplication::processEvents();
  // The void action is reached through its rectangle in row 0, in viewport coordinates, and not as
  // a button.
  const QRect at = v.actionRect(0, OutletDayDelegate::Action::Void);
  ASSERT_FALSE(at.isEmpty());
  QTest::mouseClick(v.list()->viewport(), Qt::LeftButton, {}, at.center());
  auto *d = waitShown<OutletVoidDialog>();
  ASSERT_NE(d, nullptr);
  // The blanks around the reason are deliberate: the request must carry it trimmed.
  d->findChild<QLineEdit *>(u"voidReason"_s)->setText(u" طلب خاطئ "_s);
  d->findChild<QPushButton *>(u"confirmVoid"_s)->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return rpc.count(u"hotel_outlet_void"_s) == 1; }, 30000));
  EXPECT_EQ(rpc.last(u"hotel_outlet_void"_s).value("p_sale"_L1).toString(), u"s1"_s);
  EXPECT_EQ(rpc.last(u"hotel_outlet_void"_s).value("p_reason"_L1).toString(), u"طلب خاطئ"_s);
  // The first read came from opening the view, the second follows the void.
  ASSERT_TRUE(QTest::qWaitFor([&] { return rpc.count(u"hotel_outlet_sales_list"_s) == 2; }, 30000));
  EXPECT_EQ(changed, 1);
}

} // namespace
