/*
 * Opens the outlets page and the outlet dialog as real widgets and checks what a user would see
 * for different rights, outlets and connection states. The page loads through a ScriptedRpc, so
 * the tests first script the replies, then show the page and wait until loading has ended before
 * looking at its buttons and labels. The outlet chips appear either on the page or in the side bar
 * through the shared OutletNavBus, which the page has to empty when it closes. The dialog is
 * tested without a page, by filling its fields and reading the edit it would send.
 */
#include "features/outlets/screens/hotel_outlets_screen.h"

#include "core/page_registry.h"
#include "core/ui/drop_box.h"
#include "features/outlets/outlet_pages.h"
#include "features/outlets/screens/outlet_dialog.h"
#include "features/outlets/screens/outlet_pos_view.h"
#include "features/stays/outlet_nav_bus.h"
#include "support/qstring_print.h"
#include "support/scripted_rpc.h"
#include "test_support.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Builds one outlet as the list reply carries it. The name goes through fromUtf8 because the tests
// pass Arabic literals as plain char pointers.
QJsonObject outlet(const char *id, const char *name, const char *level, bool active = true,
                   const char *code = "REST") {
  return {{"id", id},       {"name", QString::fromUtf8(name)}, {"code", code},
          {"kind", "items"}, {"level", level},                 {"active", active}};
}

// Collects the values of a dynamic property from the buttons that carry it, so the tests compare
// ids such as "o1" or "work" and not captions. isVisibleTo leaves out buttons hidden inside w
// without depending on whether w itself is on the screen.
QStringList texts(QWidget *w, const char *property) {
  QStringList out;
  for (QPushButton *b : w->findChildren<QPushButton *>())
    if (b->property(property).isValid() && b->isVisibleTo(w)) out << b->property(property).toString();
  return out;
}

class OutletsScreenTest : public ::testing::Test {
protected:
  // As a fixture member the fake outlives the pages, which are locals of the test bodies, and each
  // test starts with a new one.
  test::ScriptedRpc rpc;

  // Besides the list, this scripts the requests for items, current shift, sales and report with
  // empty results, so a page that opens on one of those tabs has an answer too.
  void script(const QJsonObject &list) {
    rpc.reply(u"hotel_outlet_list"_s, list);
    rpc.reply(u"hotel_outlet_items"_s, QJsonArray{});
    rpc.reply(u"hotel_outlet_shift_current"_s, QJsonValue());
    rpc.reply(u"hotel_outlet_sales_list"_s, QJsonArray{});
    rpc.reply(u"hotel_outlet_report"_s, QJsonObject{{"total", 0}, {"count", 0}});
  }
  // Returns the page once its first load has ended. A timeout is recorded as a failure, but the
  // page is still returned.
  std::unique_ptr<HotelOutletsScreen> open(const QJsonObject &list, bool sideNav = false) {
    script(list);
    auto s = std::make_unique<HotelOutletsScreen>(u"h1"_s, u"فندق"_s, true, sideNav);
    s->resize(1100, 800);
    s->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s->loading(); }, 30000));
    return s;
  }
  static bool shows(QWidget *w, const QString &text) {
    for (QLabel *l : w->findChildren<QLabel *>())
      if (l->text() == text && l->isVisibleTo(w)) return true;
    return false;
  }
};

TEST_F(OutletsScreenTest, ChoosesTheFirstActiveOutletAndItsTabs) {
  // The inactive outlet stands first on purpose: it is passed over as the starting choice, yet a
  // manager still gets its chip.
  auto s = open(QJsonObject{
      {"can_manage_all", true},
      {"accounting", false},
      {"outlets", QJsonArray{outlet("o0", "مغلق", "manage", false), outlet("o1", "مطعم", "manage"),
                             outlet("o2", "مقهى", "sell", true, "CAFE")}}});
  EXPECT_EQ(s->selected(), u"o1"_s);
  EXPECT_EQ(texts(s.get(), "outlet"), (QStringList{u"o0"_s, u"o1"_s, u"o2"_s}));
  EXPECT_EQ(texts(s.get(), "tab"),
            (QStringList{u"work"_s, u"day"_s, u"items"_s, u"rep"_s, u"set"_s}));
  // The note appears here because the reply says that accounting is off; the viewer test below has
  // it on and expects no note.
  EXPECT_NE(s->findChild<QLabel *>(u"accountingNote"_s), nullptr);
  ASSERT_NE(s->posView(), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !s->posView()->loading(); }, 30000));

  // The selling view keeps its cart through a reload of the list.
  s->posView()->incKey(u"x"_s);
  OutletPosView *pos = s->posView();
  s->changed();
  // Opening the page made the first list request, so a count of 2 means that changed() has asked
  // again. The count shows the request, not that the page has dealt with the answer, hence the
  // extra round of events below.
  EXPECT_TRUE(QTest::qWaitFor([&] { return rpc.count(u"hotel_outlet_list"_s) == 2; }, 30000));
  QCoreApplication::processEvents();
  // The same pointer means the view wasn't rebuilt, which is what lets its cart survive.
  EXPECT_EQ(s->posView(), pos);

  // A manager may pick the inactive outlet until the next load.
  s->selectOutlet(u"o0"_s);
  EXPECT_EQ(s->selected(), u"o0"_s);
  s->setTab(u"rep"_s);
  // Switching outlets goes back to the work tab, even though "rep" also exists for o2. With the
  // level "sell" the items and settings tabs are gone.
  s->selectOutlet(u"o2"_s);
  EXPECT_EQ(s->tab(), u"work"_s);
  EXPECT_EQ(texts(s.get(), "tab"), (QStringList{u"work"_s, u"day"_s, u"rep"_s}));
  s->load();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !s->loading(); }, 30000));
  // A reload keeps a choice that is still active and doesn't jump back to o1, the first active
  // outlet.
  EXPECT_EQ(s->selected(), u"o2"_s);
}

// The level "view" leaves just the reports tab, so the page has to start there and not on the work
// tab.
TEST_F(OutletsScreenTest, AViewerLandsOnReports) {
  auto s = open(QJsonObject{{"outlets", QJsonArray{outlet("o1", "مطعم", "view")}},
                            {"accounting", true}});
  EXPECT_EQ(s->tab(), u"rep"_s);
  EXPECT_EQ(texts(s.get(), "tab"), QStringList{u"rep"_s});
  EXPECT_EQ(s->findChild<QLabel *>(u"accountingNote"_s), nullptr);
  EXPECT_TRUE(texts(s.get(), "outlet").size() == 1);
}

TEST_F(OutletsScreenTest, EmptyAndFailedPages) {
  // For someone who can't manage, an inactive outlet counts as none: the page shows the text for
  // people without an assignment and offers no button to add one.
  auto s = open(QJsonObject{{"outlets", QJsonArray{outlet("o1", "مطعم", "sell", false)}}});
  EXPECT_TRUE(shows(s.get(), u"لم تُسند إليك أي نقطة خدمة بعد. اطلب من المدير تعيينك."_s));
  EXPECT_EQ(s->findChild<QPushButton *>(u"addOutlet"_s), nullptr);

  auto m = open(QJsonObject{{"can_manage_all", true}, {"outlets", QJsonArray{}}});
  EXPECT_TRUE(shows(m.get(), u"أضف مطعمًا أو كافيه أو صالون حلاقة وغيرها، ثم عيّن موظفًا لكل نقطة."_s));
  EXPECT_NE(m->findChild<QPushButton *>(u"addOutlet"_s), nullptr);

  // The connection drops after a successful load, so it is the reload that fails and has to put
  // the error and a retry button on the page.
  OfflineClient::setOnline([] { return false; });
  m->load();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !m->loading(); }, 30000));
  EXPECT_EQ(m->error(),
            u"نقاط الخدمة تحتاج اتصالًا بالإنترنت ليبقى الحساب صحيحًا بين الأجهزة."_s);
  EXPECT_NE(m->findChild<QPushButton *>(u"retry"_s), nullptr);
}

TEST_F(OutletsScreenTest, SideBarGetsTheChipsAndLosesThemOnClose) {
  QSignalSpy spy(&OutletNavBus::I(), &OutletNavBus::changed);
  {
    auto s = open(QJsonObject{{"outlets", QJsonArray{outlet("o1", "مطعم", "sell")}}}, true);
    // The chips can reach the bus after loading has ended, so this waits for them separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !OutletNavBus::I().items().isEmpty(); }, 30000));
    EXPECT_EQ(OutletNavBus::I().items().at(0).id, u"o1"_s);
    // The reply has no can_manage_all, so the side bar is given no action for adding an outlet.
    EXPECT_FALSE(OutletNavBus::I().onAdd());
    EXPECT_TRUE(texts(s.get(), "outlet").isEmpty()); // the page draws no outlet row
  }
  // Leaving the block destroyed the page, which must take its chips with it, or the side bar would
  // go on showing outlets of a closed page.
  EXPECT_TRUE(OutletNavBus::I().items().isEmpty());
  // Clearing a bus that is already empty must not send another change signal.
  const int sent = int(spy.count());
  OutletNavBus::I().clear();
  EXPECT_EQ(spy.count(), sent);
}

// The main screen's page "out": in a wide window the side bar draws the
// outlet chips, in a narrow one the page keeps its own row.
TEST_F(OutletsScreenTest, TheRegisteredPageLeavesItsChipsToTheSideBarOfAWideWindow) {
  registerOutletPages();
  script(QJsonObject{{"outlets", QJsonArray{outlet("o1", "مطعم", "sell")}}});
  // The narrow round runs first, while the bus is empty, so its expected 0 can't be upset by chips
  // from the wide round. Each page is destroyed at the end of its round.
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "wide" : "narrow");
    PageContext ctx;
    ctx.providerId = u"h1"_s;
    ctx.embedded = true;
    ctx.wide = wide;
    std::unique_ptr<QWidget> made(PageRegistry::global().make(u"out"_s, ctx));
    auto *page = qobject_cast<HotelOutletsScreen *>(made.get());
    ASSERT_TRUE(page);
    page->resize(1100, 800);
    page->show();
    // WaitForMoreEvents lets the loop sleep until something happens instead of spinning while the
    // page loads.
    while (page->loading())
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents(); // the chips are handed over once the page is drawn
    EXPECT_EQ(texts(page, "outlet").isEmpty(), wide);
    EXPECT_EQ(OutletNavBus::I().items().size(), wide ? 1 : 0);
  }
  EXPECT_TRUE(OutletNavBus::I().items().isEmpty());
}

TEST(OutletDialog, AutomaticCodeCashBoxesAndWhatIsSent) {
  // No outlet is given, so this is the dialog for a new one. The code MTAM is already taken, which
  // makes the automatic code for this name come out as MTAM2.
  OutletDialog fresh(std::nullopt, {u"MTAM"_s}, {{u"t1"_s, u"الخزينة الرئيسية"_s, true}});
  fresh.nameField()->setText(u"مطعم البحر"_s);
  EXPECT_EQ(fresh.codeField()->text(), u"MTAM2"_s);
  HotelOutletService::OutletEdit e = fresh.edit();
  EXPECT_TRUE(e.autoTreasury);
  EXPECT_FALSE(e.treasuryId);
  EXPECT_EQ(e.kind, u"items"_s);
  EXPECT_EQ(e.icon, u"🍽️"_s);
  EXPECT_EQ(e.color, u"#D97706"_s);
  // Typing the code stops the automatic one.
  QTest::keyClicks(fresh.codeField(), u"x"_s);
  fresh.nameField()->setText(u"كافيه"_s);
  // The typed x is turned into a capital and added to the automatic code. From then on a new name
  // leaves the code alone.
  EXPECT_EQ(fresh.codeField()->text(), u"MTAM2X"_s);
  // Switch off, no choice: the main reception cash box, nothing made.
  fresh.autoSwitch()->setChecked(false);
  e = fresh.edit();
  EXPECT_FALSE(e.autoTreasury);
  EXPECT_FALSE(e.treasuryId);
  // Entry 0 stands for no choice, so the first real cash box is at index 1.
  fresh.cashBoxes()->setCurrentIndex(1);
  EXPECT_EQ(fresh.edit().treasuryId, u"t1"_s);

  // An outlet whose cash box is no longer active shows it, marked, and keeps it.
  HOutlet o = HOutlet::from(QJsonObject{{"id", "o1"}, {"name", "مطعم"}, {"code", "REST"},
                                        {"kind", "items"}, {"treasury_id", "t-old"},
                                        {"treasury", "صندوق قديم"}, {"footer", "  "}});
  // The outlet's cash box t-old is missing from the boxes offered, so the dialog has to add it
  // itself; otherwise saving would silently move the outlet to another box.
  OutletDialog existing(o, {}, {{u"t1"_s, u"الخزينة الرئيسية"_s, true}});
  // An existing outlet has no switch for creating a cash box, so its edit reports autoTreasury as
  // false.
  EXPECT_EQ(existing.autoSwitch(), nullptr);
  EXPECT_EQ(existing.cashBoxes()->currentText(), u"صندوق قديم (غير فعّالة)"_s);
  e = existing.edit();
  EXPECT_EQ(e.id, u"o1"_s);
  EXPECT_EQ(e.treasuryId, u"t-old"_s);
  EXPECT_FALSE(e.autoTreasury);
  // A footer of blanks counts as no footer.
  EXPECT_FALSE(e.footer);
  // The code of an existing outlet doesn't follow its name, even if nobody has typed in the code
  // field.
  existing.nameField()->setText(u"شيء آخر"_s);
  EXPECT_EQ(existing.codeField()->text(), u"REST"_s);
}

} // namespace
