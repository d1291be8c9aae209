#include "main_screen_fixture.h"

#include "core/navigator.h"
#include "core/ui/hs_snack_bar.h"
#include "features/front_desk/screens/change_pin_dialog.h"
#include "features/front_desk/screens/desk_gate.h"
#include "features/front_desk/screens/hs_sections.h"
#include "features/front_desk/screens/hs_view_kit.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/money.h"
#include "features/marketplace/screens/zv_bookings_screen.h"
#include "features/stays/desk_lock_hooks.h"
#include "features/stays/hs_controller.h"
#include "features/stays/outlet_nav_bus.h"
#include "support/builders.h"

#include <QDialog>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace desk;

namespace {

const QString kRefusalTitle = QStringLiteral("🔒 غير متاح لدورك");

// The rows of the side bar once every group is open.
QStringList allSideRows(HotelSystemScreen &s) {
  for (;;) {
    QPushButton *closed = nullptr;
    for (QPushButton *b : s.sideBar()->findChildren<QPushButton *>())
      if (b->objectName().startsWith("group_") && b->isVisibleTo(&s)) {
        const QString key = b->objectName().mid(6);
        bool hasRow = false;
        for (const HsSideGroup &g : HsSections::sideGroups())
          if (g.key == key)
            for (const QString &id : g.ids)
              hasRow |= s.sideBar()->findChild<QPushButton *>("side_" + id) != nullptr;
        if (!hasRow) {
          closed = b;
          break;
        }
      }
    if (!closed) break;
    QTest::mouseClick(closed, Qt::LeftButton);
    MainScreenTest::settleEvents();
  }
  QStringList ids;
  for (QPushButton *b : s.sideBar()->findChildren<QPushButton *>())
    if (b->objectName().startsWith("side_")) ids << b->objectName().mid(5);
  return ids;
}

} // namespace

// Each user is offered the sections their role and keys open, in side-bar
// order, and only those whose area has given its view.
TEST_F(MainScreenTest, SideBarOffersBuiltSectionsByRoleAndKeys) {
  struct Case {
    const char *role;
    QStringList perms;
    bool owner;
    QStringList built;
    QStringList side;
  };
  const QStringList all = kSectionIds;
  const Case cases[] = {
      {"reception",
       {"res", "ci", "folio"},
       false,
       all,
       {"home", "board", "res", "zv", "direct", "cus"}},
      {"accountant", {"pay", "acct", "rep"}, false, all, {"home", "acc", "cus", "rep"}},
      {"housekeeping", {"rooms", "wo"}, false, all, {"home", "board", "house", "cus"}},
      {"manager",
       {"set", "audit", "tre"},
       false,
       all,
       {"home", "zv", "direct", "channels", "tre", "cus", "staff", "set"}},
      {"outlet", {"set", "res"}, false, all, {"out"}},
      {"", {}, false, all, {"home", "cus"}},
      {"", {}, true, all, all},
      // Sections without a view are not offered, whoever asks.
      {"", {}, true, {"board", "profile"}, {"board", "profile"}},
      {"reception", {"res"}, false, {"acc", "profile", "res"}, {"res"}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(std::string(k.role) + (k.owner ? " owner " : " ") +
                 k.built.join(',').toStdString());
    for (const QString &id : kSectionIds)
      PageRegistry::global().withdraw(id);
    provide(k.built);
    signIn(k.role, k.perms, k.owner);
    open();
    QStringList side = allSideRows(*screen);
    // The side bar lists in its own group order.
    QStringList expected;
    for (const HsSideGroup &g : HsSections::sideGroups())
      for (const QString &id : g.ids)
        if (k.side.contains(id)) expected << id;
    EXPECT_EQ(side, expected);
    EXPECT_FALSE(side.contains("more"));
    screen.reset();
  }
}

// The periodic reloads redraw the side bar: it stays where the user scrolled
// it, so a click aimed at its foot lands where it was aimed.
TEST_F(MainScreenTest, TheSideBarKeepsItsScrollThroughARedraw) {
  provide(kSectionIds);
  signIn("", {}, true);
  open(1400, 420);
  allSideRows(*screen);
  QScrollBar *bar = static_cast<QScrollArea *>(screen->sideBar())->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  const int scrolled = bar->value();
  emit screen->controller().changed();
  settle();
  EXPECT_EQ(bar->value(), scrolled);
  EXPECT_NE(screen->sideBar()->findChild<QPushButton *>("signOut"), nullptr);
}

// The outlets page's chips stand in the side bar directly before the row of
// "out" while the outlets are shown: the chosen one marked, a tap choosing
// another, "نقطة جديدة" for those who may add one, and "تحديث".
TEST_F(MainScreenTest, TheSideBarDrawsTheOutletChipsTheOutletsPageHandsIt) {
  struct Cleared {
    ~Cleared() { OutletNavBus::I().clear(); }
  } cleared;
  provide(kSectionIds);
  signIn("", {}, true);
  open();
  QStringList chosen;
  int added = 0, reloaded = 0;
  const auto publish = [&](bool mayAdd) {
    OutletNavBus::I().publish(
        {{QColor(0xD97706), "o1", "🍽️ مطعم"}, {QColor(0x2563EB), "o2", "☕ كافيه"}},
        QString("o2"), [&](const QString &id) { chosen << id; }, [&] { ++reloaded; },
        mayAdd ? std::function<void()>([&] { ++added; }) : nullptr);
  };
  publish(true);
  settle();
  EXPECT_FALSE(screen->sideBar()->findChild<QWidget *>("sideOutlets")); // another section
  screen->setSection("out");
  settle();
  QWidget *block = screen->sideBar()->findChild<QWidget *>("sideOutlets");
  ASSERT_TRUE(block);
  QLayout *column = block->parentWidget()->layout();
  EXPECT_EQ(column->indexOf(block) + 1,
            column->indexOf(screen->sideBar()->findChild<QPushButton *>("side_out")));
  const auto chip = [&](const char *id) {
    return screen->sideBar()->findChild<QPushButton *>(QString("sideOutlet_") + id);
  };
  ASSERT_TRUE(chip("o1") && chip("o2"));
  EXPECT_FALSE(chip("o1")->isChecked());
  EXPECT_TRUE(chip("o2")->isChecked());
  QTest::mouseClick(chip("o1"), Qt::LeftButton);
  EXPECT_EQ(chosen, QStringList{"o1"});
  QTest::mouseClick(screen->sideBar()->findChild<QPushButton *>("sideOutletAdd"), Qt::LeftButton);
  auto *refresh = screen->sideBar()->findChild<QToolButton *>("sideOutletRefresh");
  ASSERT_TRUE(refresh);
  EXPECT_EQ(refresh->toolTip(), "تحديث");
  QTest::mouseClick(refresh, Qt::LeftButton);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(reloaded, 1);

  publish(false);
  settle();
  EXPECT_TRUE(chip("o1"));
  EXPECT_FALSE(screen->sideBar()->findChild<QPushButton *>("sideOutletAdd"));
  OutletNavBus::I().clear();
  settle();
  EXPECT_FALSE(screen->sideBar()->findChild<QWidget *>("sideOutlets"));
}

TEST_F(MainScreenTest, LandsOnTheRolesSectionOrTheFirstOfferedOne) {
  struct Case {
    const char *role;
    QStringList perms;
    QStringList built;
    QString lands; // empty: nothing to land on
  };
  const QStringList all = kSectionIds;
  const Case cases[] = {
      {"reception", {"rooms", "res"}, all, "board"},
      {"accountant", {"acct"}, all, "acc"},
      {"housekeeping", {"rooms"}, all, "house"},
      {"maintenance", {"wo"}, all, "house"},
      {"cashier", {}, all, "home"},
      // A landing the user may not open stays home.
      {"reception", {"folio"}, all, "home"},
      // A landing without a view goes to home, then to the first offered one.
      {"reception", {"rooms", "res"}, {"home", "res"}, "home"},
      {"reception", {"rooms", "res"}, {"res", "cus"}, "res"},
      {"outlet", {}, {"home", "board"}, ""},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(std::string(k.role) + " " + k.built.join(',').toStdString());
    for (const QString &id : kSectionIds)
      PageRegistry::global().withdraw(id);
    provide(k.built);
    signIn(k.role, k.perms);
    open();
    if (k.lands.isEmpty()) {
      EXPECT_TRUE(texts(screen->content()).contains("لا توجد صفحات متاحة لدورك"));
    } else {
      EXPECT_EQ(screen->section(), k.lands);
      EXPECT_TRUE(shown<QLabel>("view_" + k.lands));
    }
    screen.reset();
  }
}

// A section the user lacks shows the refusal card in its place; the outlet
// role has no home.
TEST_F(MainScreenTest, RefusedSectionShowsTheRefusalCard) {
  for (const QString &id : kSectionIds)
    PageRegistry::global().withdraw(id);
  provide({"home", "board", "out"});
  signIn("outlet", {});
  rpc.answer("hotel_outlet_list", [](const QJsonObject &) {
    return QJsonObject{{"outlets", QJsonArray{QJsonObject{{"id", "o1"}, {"level", "sell"}}}},
                       {"can_manage_all", false}};
  });
  open(800);
  EXPECT_EQ(screen->section(), "out");
  EXPECT_EQ(bottomIds(), QStringList({"home", "board", "more"}));
  QTest::mouseClick(screen->bottomBar()->findChild<QPushButton *>("bottom_home"), Qt::LeftButton);
  settle();
  EXPECT_EQ(screen->section(), "home");
  const QStringList seen = texts(screen->content());
  EXPECT_TRUE(seen.contains(kRefusalTitle));
  EXPECT_TRUE(seen.contains("ليست لديك صلاحية فتح هذه الصفحة. راجع مدير الفندق إن احتجتها."));
  EXPECT_FALSE(shown<QLabel>("view_home"));
}

TEST_F(MainScreenTest, WideFromNineHundredPixelsNarrowBelow) {
  provide({"home", "board", "house"});
  signIn("reception", {"rooms"});
  open(900);
  EXPECT_TRUE(screen->wide());
  EXPECT_TRUE(screen->sideBar()->isVisible());
  EXPECT_FALSE(screen->bottomBar()->isVisible());
  screen->setSection("house");
  settle();
  EXPECT_FALSE(screen->content()->findChild<QPushButton *>("moreButton"));

  screen->resize(899, 900);
  settle();
  EXPECT_FALSE(screen->wide());
  EXPECT_FALSE(screen->sideBar()->isVisible());
  EXPECT_TRUE(screen->bottomBar()->isVisible());
  // The section stays; off the bottom bar it leads back to the more page.
  EXPECT_EQ(screen->section(), "house");
  EXPECT_TRUE(shown<QLabel>("view_house"));
  auto *more = screen->content()->findChild<QPushButton *>("moreButton");
  ASSERT_TRUE(more);
  QTest::mouseClick(more, Qt::LeftButton);
  settle();
  EXPECT_EQ(screen->section(), "more");
  EXPECT_TRUE(screen->content()->findChild<QPushButton *>("more_house"));
  EXPECT_FALSE(screen->content()->findChild<QPushButton *>("more_board"));

  screen->resize(1400, 900);
  settle();
  EXPECT_TRUE(screen->sideBar()->isVisible());
  EXPECT_FALSE(screen->bottomBar()->isVisible());
}

// Tab goes through the page before the header and the bars, wide and narrow,
// and Shift+Tab from the page's first button goes back to the bars.
TEST_F(MainScreenTest, TabTakesThePageBeforeTheBars) {
  provide({"home", "board"});
  PageRegistry::global().provide("house", [](const PageContext &, QWidget *parent) {
    auto *page = new QWidget(parent);
    auto *col = new QVBoxLayout(page);
    for (const char *name : {"pageFirst", "pageSecond"}) {
      auto *b = new QPushButton(QString::fromLatin1(name), page);
      b->setObjectName(QString::fromLatin1(name));
      col->addWidget(b);
    }
    return page;
  });
  signIn("reception", {"rooms"});
  for (const int width : {1400, 800}) {
    SCOPED_TRACE(width);
    open(width);
    screen->setSection("house");
    settle();
    screen->setFocus();
    // Tab until the focus leaves the page: the page's own stops come first.
    QStringList page;
    for (int i = 0; i < 8; ++i) {
      QTest::keyClick(screen->focusWidget(), Qt::Key_Tab);
      if (!screen->content()->isAncestorOf(screen->focusWidget())) break;
      page << screen->focusWidget()->objectName();
    }
    EXPECT_EQ(page.filter("page"), (QStringList{"pageFirst", "pageSecond"}));
    EXPECT_EQ(page.last(), "pageSecond");
    EXPECT_FALSE(screen->content()->isAncestorOf(screen->focusWidget()));
    // Back from the first bar stop to the page's last.
    QTest::keyClick(screen->focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(screen->focusWidget()->objectName(), "pageSecond");
    // Back from the page's first stop round to the last bar.
    for (qsizetype i = 1; i < page.size(); ++i)
      QTest::keyClick(screen->focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(screen->focusWidget(), Qt::Key_Backtab);
    QWidget *last = screen->focusWidget();
    EXPECT_FALSE(screen->content()->isAncestorOf(last));
    EXPECT_TRUE((width >= 900 ? screen->sideBar() : screen->bottomBar())->isAncestorOf(last));
  }
}

// The first check reloads the figures only; the first one on a new business
// date reloads everything, once.
TEST_F(MainScreenTest, BusinessDateRolloverReloadsOnce) {
  QDateTime now = QDateTime(QDate(2026, 3, 7), QTime(3, 58), Qt::UTC); // 05:58 at UTC+2
  BusinessClock::setNowForTests([&] { return now; });
  signIn("reception", {"rooms"});
  open();
  const qsizetype roomsAtStart = screen->controller().rooms.size();
  room("r301", "301", "t-single", 3);

  test::await(screen->checkBusinessDate());
  EXPECT_EQ(screen->lastBusinessDate(), "2026-03-06T00:00:00Z");
  EXPECT_EQ(screen->controller().rooms.size(), roomsAtStart);

  now = now.addSecs(60); // 05:59: the same business day
  test::await(screen->checkBusinessDate());
  EXPECT_EQ(screen->controller().rooms.size(), roomsAtStart);

  now = now.addSecs(60); // 06:00: a new business day
  test::await(screen->checkBusinessDate());
  EXPECT_EQ(screen->lastBusinessDate(), "2026-03-07T00:00:00Z");
  EXPECT_EQ(screen->controller().rooms.size(), roomsAtStart + 1);

  room("r302", "302", "t-single", 3);
  now = now.addSecs(60);
  test::await(screen->checkBusinessDate());
  EXPECT_EQ(screen->controller().rooms.size(), roomsAtStart + 1);
  BusinessClock::setNowForTests(nullptr);
}

TEST_F(MainScreenTest, OutletUserChecksOutOnLeaveButNotFromTheMorePage) {
  provide({"out"});
  rpc.answer("hotel_outlet_list", [](const QJsonObject &) {
    return QJsonObject{{"outlets", QJsonArray{QJsonObject{{"level", "manage"}}}}};
  });
  rpc.answer("hotel_auto_attendance", [](const QJsonObject &) { return QJsonValue(true); });
  rpc.answer("hotel_self_attendance", [](const QJsonObject &) { return QJsonValue(true); });
  signIn("outlet", {});
  open();
  EXPECT_TRUE(screen->controller().outletAccess);
  EXPECT_TRUE(screen->controller().outletManager);
  bool closed = false;
  QObject::connect(screen.get(), &HotelSystemScreen::closing, [&] { closed = true; });
  test::await(screen->leave());
  EXPECT_TRUE(closed);
  EXPECT_EQ(rpc.count("hotel_self_attendance"), 1);
  EXPECT_EQ(rpc.last("hotel_self_attendance").value("p_type"), "out");

  screen.reset();
  rpc.calls.clear();
  open(800);
  screen->setSection("more");
  settle();
  closed = false;
  QObject::connect(screen.get(), &HotelSystemScreen::closing, [&] { closed = true; });
  QTest::mouseClick(screen->content()->findChild<QPushButton *>("moreLock"), Qt::LeftButton);
  settle();
  EXPECT_TRUE(closed);
  EXPECT_EQ(rpc.count("hotel_self_attendance"), 0);
}

TEST_F(MainScreenTest, CheckOutCancellationMessages) {
  struct Case {
    std::optional<KeyCardOutcome> outcome;
    QString shown;
  };
  const Case cases[] = {
      {KeyCardOutcome{true, true, "ألغِ كروت الغرفة 204 من برنامج الأقفال"},
       "ألغِ كروت الغرفة 204 من برنامج الأقفال"},
      {KeyCardOutcome{true, false, "تم"}, ""},
      {std::nullopt, ""},
  };
  signIn("reception", {"rooms"});
  open();
  for (const Case &k : cases) {
    SCOPED_TRACE(k.shown.toStdString());
    deskLockHooks().afterCheckOut =
        [&k](QString, QString room) -> QCoro::Task<std::optional<KeyCardOutcome>> {
      EXPECT_EQ(room, "204");
      co_return k.outcome;
    };
    if (HsSnackBar *bar = hs::currentSnackBar(screen.get())) bar->dismiss();
    settle();
    screen->controller().onCheckedOut("204");
    settle();
    HsSnackBar *bar = hs::currentSnackBar(screen.get());
    EXPECT_EQ(bar ? bar->text() : QString(), k.shown);
  }
  deskLockHooks() = DeskLockHooks{};
}

// A failed cancellation leaves the check-out done and asks the clerk, who may
// try again until the cards are cancelled.
TEST_F(MainScreenTest, AFailedCardCancellationOffersARetry) {
  QList<KeyCardOutcome> answers{{false, false, "لا رد من القفل"}, {true, false, "تم"}};
  int asked = 0;
  deskLockHooks().afterCheckOut = [&](QString,
                                      QString room) -> QCoro::Task<std::optional<KeyCardOutcome>> {
    EXPECT_EQ(room, "204");
    co_return answers.value(asked++);
  };
  signIn("reception", {"rooms"});
  open();
  const auto dialog = [&]() -> QDialog * {
    for (QDialog *d : screen->findChildren<QDialog *>())
      if (d->isVisible()) return d;
    return nullptr;
  };
  screen->controller().onCheckedOut("204");
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }, 30000));
  EXPECT_EQ(asked, 1);
  auto *text = dialog()->findChild<QLabel *>("dialogText");
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->text().startsWith("تعذّر إلغاء كروت الغرفة 204: لا رد من القفل"))
      << text->text().toStdString();
  for (QPushButton *b : dialog()->findChildren<QPushButton *>())
    if (b->text() == "إعادة المحاولة") b->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return asked == 2 && dialog() == nullptr; }, 30000));
  settle();
  EXPECT_FALSE(dialog());
  EXPECT_FALSE(hs::currentSnackBar(screen.get()));
  deskLockHooks() = DeskLockHooks{};
}

TEST_F(MainScreenTest, ChangeMyPinChecksTheRepeatAndEmptiesTheFields) {
  signIn("reception", {});
  LocalUser u = *DesktopAuth::currentUser();
  ChangePinDialog dlg(u);
  dlg.current()->setText("482915");
  dlg.fresh()->setText("739146");
  dlg.repeat()->setText("739147");
  dlg.save();
  EXPECT_EQ(dlg.error(), "الرمزان غير متطابقين.");
  EXPECT_TRUE(dlg.current()->text().isEmpty());
  EXPECT_TRUE(dlg.fresh()->text().isEmpty());
  EXPECT_TRUE(dlg.repeat()->text().isEmpty());
}

// The right PIN typed in Arabic-Indic digits is the right PIN, and a new one typed in
// extended Arabic-Indic digits matches its repeat in ASCII ones.
TEST_F(MainScreenTest, ChangeMyPinReadsArabicIndicDigits) {
  signIn("reception", {});
  const LocalUser u = *DesktopAuth::currentUser();
  DesktopAuth::setPin(u, "123456");
  ChangePinDialog dlg(u);
  dlg.current()->setText("١٢٣٤٥٦");
  dlg.fresh()->setText("۷۳۹۱۴۶");
  dlg.repeat()->setText("739146");
  dlg.confirmButton()->click();
  EXPECT_EQ(dlg.error(), "");
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(DesktopAuth::verifyPin(u, "739146"), std::nullopt);
}

TEST(HsViewKit, MoneyAndLongDay) {
  HotelProfile::resetForTests();
  struct Case {
    double amount;
    QString group;
    QString currency;
    QString shown;
  };
  const QString lrm = QString(QChar(0x200E));
  const Case cases[] = {
      {1234.5, "comma", "LYD", "1,235 د.ل"},
      {999.5, "comma", "LYD", "1,000 د.ل"},
      {-1234, "comma", "LYD", lrm + "-1,234 د.ل"},
      {1000000, "none", "LYD", "1000000 د.ل"},
      {-0.4, "comma", "LYD", "0 د.ل"},
      {250, "comma", "USD", "250 $"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.shown.toStdString());
    HotelProfile::notifier().setValue(
        HotelProfileData::defaults().with({{"num_group", k.group}, {"currency", k.currency}}));
    EXPECT_EQ(Money::fromUnits(k.amount).desk(), k.shown);
  }
  HotelProfile::resetForTests();
  const QDate today = HsController::today(); // the business date, before the day start too
  EXPECT_EQ(hsDayLong(0), (today.dayOfWeek() == 7 ? "الأحد" : hsDayLong(0).section(' ', 0, 0)) +
                              QString(" %1/%2").arg(today.day()).arg(today.month()));
  const QDate sunday = today.addDays(7 - today.dayOfWeek());
  EXPECT_TRUE(hsDayLong(int(today.daysTo(sunday))).startsWith("الأحد "));
}

// The header's marketplace button shows for the owner and holders of res or
// set once the marketplace hub is built; the chip falls back to the login.
TEST_F(MainScreenTest, HeaderOffersWhatTheUserMayOpen) {
  struct Case {
    const char *who;
    QStringList perms;
    bool owner;
    bool zvBuilt;
    bool button;
  };
  const Case cases[] = {
      {"owner", {}, true, true, true},           {"res", {"res"}, false, true, true},
      {"set", {"set"}, false, true, true},       {"neither", {"ci", "rooms"}, false, true, false},
      {"owner, no hub", {}, true, false, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.who);
    PageRegistry::global().withdraw("zv");
    if (k.zvBuilt) provide({"zv"});
    signIn(k.owner ? "" : "reception", k.perms, k.owner, "");
    open();
    EXPECT_EQ(screen->findChild<QPushButton *>("zvButton") != nullptr, k.button);
    EXPECT_TRUE(screen->findChild<QPushButton *>("lockButton"));
    auto *chip = screen->findChild<QPushButton *>("userChip");
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(), "👤 salem");
    screen.reset();
  }
  DesktopAuth::setCurrentUser(std::nullopt);
  open();
  EXPECT_FALSE(screen->findChild<QPushButton *>("userChip"));
}

// The user's chip (an owner's shows the hotel's name) takes the width of its whole text when
// the header has it, and cuts the name only when it has not; the chip stays inside the window.
// Before, every name was cut at 110 pixels, the demo's "فندق فيلمورا التجريبي" among them with
// the header half empty.
TEST_F(MainScreenTest, TheUserChipShowsTheWholeNameWhenTheHeaderHasRoom) {
  const QString owner = QStringLiteral("فندق فيلمورا التجريبي");
  struct Case {
    QString name;
    int width;
    bool whole;
  };
  const Case cases[] = {{owner, 1400, true},
                        {QString(30, QChar(u'ع')), 1400, true},
                        {owner, 800, true},
                        {owner.repeated(16), 1400, false},
                        {owner.repeated(16), 800, false}};
  for (const Case &k : cases) {
    SCOPED_TRACE(QString("%1 letters at %2").arg(k.name.size()).arg(k.width).toStdString());
    signIn("", {}, true, k.name);
    open(k.width, 900);
    auto *chip = screen->findChild<QPushButton *>("userChip");
    ASSERT_TRUE(chip);
    const QRect at(chip->mapTo(screen.get(), QPoint()), chip->size());
    EXPECT_TRUE(screen->rect().contains(at));
    if (k.whole)
      EXPECT_EQ(chip->text(), "👤 " + k.name);
    else
      EXPECT_TRUE(chip->text().startsWith("👤 فندق") && chip->text().endsWith(u'…'))
          << chip->text().toStdString();
    // The shown text fits inside the chip's bold text, its padding and line.
    EXPECT_GE(chip->width(), QFontMetricsF(chip->font()).horizontalAdvance(chip->text()) + 2 * 11);
    EXPECT_TRUE(chip->font().bold());
    EXPECT_LE(chip->width(), 360); // the page's title keeps its room
    EXPECT_GE(screen->findChild<QWidget *>("sectionTitle")->width(), 100);
    screen.reset();
  }
}

// The side bar and the dashboard count the marketplace requests that wait for the hotel as the
// bookings hub does: a new request and a paid one; not a request the hotel accepted that waits
// for the guest's payment, even with its payment time run out (before, all four counted).
TEST_F(MainScreenTest, TheSideBarAndTheDashboardCountTheRequestsAsTheHubDoes) {
  hubBookings();
  registerFrontDeskViews(); // the home page, which shows the owner the dashboard
  provide({"zv"});
  signIn("", {}, true);
  open(1400, 900);
  EXPECT_EQ(screen->controller().zvPendingCount(), 2);
  allSideRows(*screen);
  QPushButton *row = screen->sideBar()->findChild<QPushButton *>("side_zv");
  ASSERT_TRUE(row);
  QLabel *badge = row->findChild<QLabel *>("countBadge");
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->text(), "2");
  screen->setSection("home");
  settle();
  QLabel *count = screen->content()->findChild<QLabel *>("dashZvCount");
  ASSERT_TRUE(count);
  EXPECT_EQ(count->text(), "2");
}

// The hub the header's 🧳 button opens is the section's hub: the same commission, net figure and
// answers whichever road opens it (before, the button's hub read the rate as 0, "عمولة 0٪" and the
// whole amount as net, and offered no review of a new request).
TEST_F(MainScreenTest, TheHeaderButtonOpensTheHubTheSalesSectionShows) {
  hubBookings(); // four bookings of 300 that count, one of them new
  signIn("", {}, true);
  Navigator nav;
  open(1400, 900);
  screen->controller().commissionRate = 10;
  struct Road {
    const char *name;
    std::function<ZvBookingsScreen *()> open;
  };
  const Road roads[] = {
      {"المبيعات → حجوزات زنتافو",
       [&]() -> ZvBookingsScreen * {
         screen->setSection("zv");
         settle();
         return shown<ZvBookingsScreen>();
       }},
      {"🧳",
       [&]() -> ZvBookingsScreen * {
         screen->setSection("home");
         settle();
         auto *button = screen->findChild<QPushButton *>("zvButton");
         if (!button) return nullptr;
         QTest::mouseClick(button, Qt::LeftButton);
         settle();
         return qobject_cast<ZvBookingsScreen *>(nav.top());
       }},
  };
  for (const Road &road : roads) {
    SCOPED_TRACE(road.name);
    ZvBookingsScreen *hub = road.open();
    ASSERT_NE(hub, nullptr);
    hub->setPeriod("90"); // the bookings are two hours old, whatever the day of the month
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hub->loading(); }, 30000));
    settle();
    QStringList net = texts(hub->findChild<QWidget *>("netTile"));
    EXPECT_TRUE(net.contains("1080.00 د.ل")) << net.join(" | ").toStdString();
    EXPECT_TRUE(net.contains("4 حجوزات فعّالة · عمولة 10٪")) << net.join(" | ").toStdString();
    hub->showPage(0);
    hub->setOpen(QString("B-new"));
    settle();
    QWidget *details = hub->findChild<QWidget *>("details");
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(texts(details).contains("عمولة زنتافو (10٪)"))
        << texts(details).join(" | ").toStdString();
    auto *review = details->findChild<QPushButton *>("review");
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->text(), "مراجعة الطلب (قبول / رفض)");
  }
}
