#include "../main_screen_fixture.h"

#include "core/ui/chip.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/kpi_tile.h"
#include "features/dashboard/dashboard_pages.h"
#include "features/front_desk/screens/home/home_parts.h"
#include "features/front_desk/screens/home/home_view.h"
#include "features/front_desk/screens/hs_view_kit.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/money.h"
#include "features/hotel_common/service_values.h"
#include "features/shifts/shifts_pages.h"
#include "support/gate.h"

#include <QDialog>
#include <QDir>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <qcoro/qcorosignal.h>

using namespace desk;

namespace {

HsReservation leaving(const QString &guest, double total, double extras, double paid,
                      std::optional<QString> room = QStringLiteral("101")) {
  HsReservation r;
  r.id = guest;
  r.guest = guest;
  r.status = HsResStatus::inHouse;
  r.inDay = -2;
  r.outDay = 0;
  r.total = total;
  r.extras = extras;
  r.paid = paid;
  r.room = room;
  return r;
}

class HomeViewTest : public MainScreenTest {
protected:
  void SetUp() override {
    MainScreenTest::SetUp();
    PageRegistry::global().provide("home", makeHomePage);
    // The shifts area's own bar reads the backend; these tests put theirs in its place.
    PageRegistry::global().withdraw(kShiftBarPage);
  }
  void TearDown() override {
    homeParts() = {};
    PageRegistry::global().withdraw(kShiftBarPage);
    MainScreenTest::TearDown();
  }
  HomeView &openHome(const QString &role, const QStringList &perms = {}, bool owner = false) {
    signIn(role, perms, owner);
    open();
    screen->setSection("home");
    settle();
    return *view();
  }
  HomeView *view() const { return shown<HomeView>(); }
  void change(const std::function<void(HsController &)> &edit) {
    edit(screen->controller());
    emit screen->controller().changed();
    settle();
  }
  KpiTile *tile(const QString &label) const {
    for (KpiTile *t : view()->findChildren<KpiTile *>())
      if (t->label() == label) return t;
    return nullptr;
  }
};

TEST(HomeDepartures, BalanceIsTotalAndExtrasLessPaid) {
  EXPECT_DOUBLE_EQ(departureBalance(leaving("a", 300, 25, 100)), 225);
  HsReservation noTotal = leaving("b", 0, 0, 0);
  noTotal.total.reset();
  EXPECT_DOUBLE_EQ(departureBalance(noTotal), noTotal.baseTotal());
}

// A balance of 0.004 or less is settled; from 0.005 on it is still due.
TEST_F(HomeViewTest, DeparturesSettledUpToFourThousandths) {
  openHome("reception", {"res"});
  change([](HsController &c) {
    c.reservations = {leaving("علي", 300, 0, 299.996), leaving("منى", 300, 0, 299.995),
                      leaving("سالم", 200, 50, 100, std::nullopt), leaving("هدى", 100, 0, 150)};
  });
  EXPECT_EQ(tile("مغادرون")->value(), "4");
  EXPECT_EQ(tile("مسدَّد")->value(), "2");
  EXPECT_EQ(tile("متبقٍّ للتحصيل")->value(), Money::fromUnits(150.005).desk());
  EXPECT_EQ(tile("متبقٍّ للتحصيل")->color(), HsC::red);
  EXPECT_EQ(tile("مغادرة اليوم")->value(), "4");

  const auto rows = view()->findChildren<QWidget *>("departure");
  ASSERT_EQ(rows.size(), 4);
  const struct {
    bool due;
    QString subtitle;
  } expected[] = {{false, "غرفة 101 · 2 ليلة"},
                  {true, "غرفة 101 · 2 ليلة"},
                  {true, "غرفة — · 2 ليلة"},
                  {false, "غرفة 101 · 2 ليلة"}};
  for (int i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bool(rows[i]->findChild<QLabel *>("departureDue")), expected[i].due);
    EXPECT_EQ(bool(rows[i]->findChild<Chip *>("departurePaid")), !expected[i].due);
    EXPECT_EQ(rows[i]->findChild<QLabel *>("rowSubtitle")->text(), expected[i].subtitle);
  }
  EXPECT_EQ(rows[1]->findChild<QLabel *>("departureDue")->text(), Money::fromUnits(0.005).desk());
  // No folio opener given: no statement button.
  EXPECT_FALSE(view()->findChild<QPushButton *>("departureFolio"));

  change([](HsController &c) { c.reservations = {leaving("علي", 300, 0, 300)}; });
  EXPECT_EQ(tile("متبقٍّ للتحصيل")->color(), HsC::green);
}

TEST_F(HomeViewTest, NoDepartureShowsTheCountZeroAndALine) {
  openHome("reception", {"res"});
  QWidget *list = view()->findChild<QWidget *>("departuresList");
  ASSERT_TRUE(list);
  QWidget *card = list->parentWidget();
  const QStringList seen = texts(card);
  EXPECT_TRUE(seen.contains("0 نزيل"));
  EXPECT_TRUE(seen.contains("لا توجد مغادرة اليوم."));
  EXPECT_FALSE(tile("مغادرون"));
}

TEST_F(HomeViewTest, MetricTilesWaitForTheFirstMetrics) {
  openHome("housekeeping", {"rooms"});
  change([](HsController &c) { c.metrics.reset(); });
  const QString symbol = HotelProfile::currencySymbol();
  for (const QString &label : {QString("الإشغال الليلة"), "ADR الليلة " + symbol,
                               "RevPAR الليلة " + symbol, QString("إشغال الشهر")})
    EXPECT_EQ(tile(label)->value(), "—") << label.toStdString();
  EXPECT_EQ(tile("متاحة الآن")->value(), "3");

  change([](HsController &c) {
    MetricsLive m;
    m.tonight.occupancy = 0.6667;
    m.tonight.adr = 152500;
    m.tonight.revpar = 101667;
    m.monthToDate.occupancy = 0.425;
    c.metrics = m;
  });
  EXPECT_EQ(tile("الإشغال الليلة")->value(), "67%");
  EXPECT_EQ(tile("ADR الليلة " + symbol)->value(), "152.50");
  EXPECT_EQ(tile("RevPAR الليلة " + symbol)->value(), "101.67");
  EXPECT_EQ(tile("إشغال الشهر")->value(), "43%");
}

// The room rates read with two decimals and no grouping, whatever decimals and
// grouping the hotel shows elsewhere.
TEST_F(HomeViewTest, RoomRateTilesKeepTwoDecimals) {
  const QString symbol = HotelProfile::currencySymbol();
  for (const auto &[group, decimals] : {std::pair{"none", "2"}, {"comma", "3"}, {"space", "0"}}) {
    SCOPED_TRACE(group);
    Row settings = hotelRows("hotel_system_settings").value(0);
    settings.insert("num_group", group);
    settings.insert("num_dec", decimals);
    put("hotel_system_settings", settings);
    openHome("housekeeping", {"rooms"});
    change([](HsController &c) {
      MetricsLive m;
      m.tonight.adr = 1234567;
      m.tonight.revpar = 101667;
      c.metrics = m;
    });
    EXPECT_EQ(tile("ADR الليلة " + symbol)->value(), "1234.57");
    EXPECT_EQ(tile("RevPAR الليلة " + symbol)->value(), "101.67");
  }
}

// The quick buttons and cards of the other views appear once those views give
// them; the expense button follows the right to record expenses.
TEST_F(HomeViewTest, QuickButtonsAndBorrowedPartsFollowWhatIsBuilt) {
  // Nothing lent by the other views yet.
  const HomeParts lent = homeParts();
  homeParts() = {};
  openHome("reception", {"res"});
  EXPECT_FALSE(view()->findChild<QPushButton *>("homeNewReservation"));
  EXPECT_FALSE(view()->findChild<QPushButton *>("homeExpense"));
  EXPECT_FALSE(texts(view()).contains("🛬 وصول اليوم"));

  int reservations = 0;
  QStringList folios;
  homeParts().newReservation = [&](HotelSystemScreen &) { ++reservations; };
  homeParts().arrivalsList = [](HotelSystemScreen &) { return new QLabel("arrivals"); };
  homeParts().pendingList = [](HotelSystemScreen &) { return new QLabel("pending"); };
  homeParts().openFolio = [&](HotelSystemScreen &, const HsReservation &r, const QString &room) {
    folios << r.guest + "@" + room;
  };
  // The folio is offered once its area has registered it.
  PageRegistry::global().provide(
      "folio", [](const PageContext &, QWidget *parent) { return new QLabel("folio", parent); });
  change([](HsController &c) {
    c.access.perms.insert("close", true);
    c.reservations = {leaving("سالم", 200, 0, 0, std::nullopt)};
  });
  EXPECT_TRUE(view()->findChild<QPushButton *>("homeExpense"));
  QTest::mouseClick(view()->findChild<QPushButton *>("homeNewReservation"), Qt::LeftButton);
  EXPECT_EQ(reservations, 1);
  const QStringList seen = texts(view());
  for (const char *t :
       {"🛬 وصول اليوم", "arrivals", "📥 طلبات زنتافو", "بانتظار ردك", "pending"})
    EXPECT_TRUE(seen.contains(t)) << t;
  QTest::mouseClick(view()->findChild<QPushButton *>("departureFolio"), Qt::LeftButton);
  EXPECT_EQ(folios, QStringList{"سالم@—"});
  PageRegistry::global().withdraw("folio");
  homeParts() = lent;
}

// A name of 151 letters is cut with "…" on screen: at 800 px the home view
// stays inside the window and the check-in buttons stay in sight.
TEST_F(HomeViewTest, ALongNameKeepsTheHomeInsideANarrowWindow) {
  ASSERT_TRUE(homeParts().arrivalsList);
  const QString name = QString("محمد ").repeated(30) + "ع";
  ASSERT_EQ(name.size(), 151);
  signIn("reception", {"res", "rooms"});
  open(800);
  screen->setSection("home");
  settle();
  change([&](HsController &c) {
    HsReservation arriving = leaving(name, 300, 0, 0);
    arriving.id = "a1";
    arriving.status = HsResStatus::confirmed;
    arriving.inDay = 0;
    arriving.outDay = 2;
    c.reservations = {arriving, leaving(name, 300, 0, 0)};
  });
  EXPECT_LE(view()->width(), screen->width());
  QList<QPushButton *> checkIns;
  for (QPushButton *b : view()->findChildren<QPushButton *>())
    if (b->text() == "تسجيل دخول") checkIns << b;
  ASSERT_FALSE(checkIns.isEmpty());
  for (QPushButton *b : checkIns) {
    ASSERT_TRUE(b->isVisible());
    const QRect at(b->mapTo(screen.get(), QPoint(0, 0)), b->size());
    EXPECT_TRUE(screen->rect().contains(at)) << at.x() << "," << at.width();
  }
  const QList<QLabel *> names = view()->findChildren<QLabel *>("guestName");
  ASSERT_EQ(names.size(), 2);
  for (QLabel *l : names) {
    EXPECT_TRUE(l->text().startsWith("محمد محمد")) << l->text().toStdString();
    EXPECT_TRUE(l->text().endsWith(QChar(0x2026))) << l->text().toStdString();
  }
  // The arriving stay has no room type: its line names the room and nights alone.
  for (const QString &t : texts(view()))
    EXPECT_FALSE(t.trimmed().startsWith(QChar(0x00B7))) << t.toStdString();
  const QString shots = qEnvironmentVariable("VEL_SHOTS");
  if (!shots.isEmpty()) {
    QDir().mkpath(shots);
    screen->grab().save(shots + "/home_long_name_800.png");
  }
}

// Room 301's guest leaves today and has not checked out yet; Omar arrives in 301 today. The
// arrival's button writes nothing while the room still holds the guest and says who holds it;
// once the guest has left, it checks Omar's own stay in and only then says so.
TEST_F(HomeViewTest, CheckInBesideAnArrivalWritesThatArrivalsStay) {
  const auto day = [](int offset) { return sv::d(HsController::dateOf(offset)); };
  const auto guestStay = [&](const QString &room, int in, int out, const QString &status,
                             const QString &guest) {
    Row r = doc("hotel_stays", stay(room, day(in), day(out), status));
    r.insert("guest_name", guest);
    put("hotel_stays", r);
    return r.value("id").toString();
  };
  // The "تسجيل دخول" beside the guest in today's arrivals.
  const auto checkInOf = [&](const QString &guest) -> QPushButton * {
    auto *list = view()->findChild<QWidget *>("arrivalsList");
    for (QPushButton *b : list ? list->findChildren<QPushButton *>() : QList<QPushButton *>())
      if (b->text() == "تسجيل دخول" && texts(b->parentWidget()).join('\n').contains(guest))
        return b;
    return nullptr;
  };
  const auto toastBecomes = [&](const QString &text) {
    return QTest::qWaitFor([&] {
      HsSnackBar *bar = hs::currentSnackBar(screen.get());
      return bar && bar->text() == text;
    }, 30000);
  };
  room("r301", "301", "t-double", 3, "occupied");
  const QString leaving = guestStay("r301", -2, 0, "in_house", "إبراهيم الشريف");
  const QString arriving = guestStay("r301", 0, 2, "confirmed", "عمر الساعدي");
  openHome("reception", {"res", "rooms"});

  QPushButton *go = checkInOf("عمر الساعدي");
  ASSERT_TRUE(go);
  const int queued = LocalDb::outboxCount();
  go->click();
  EXPECT_TRUE(toastBecomes("لم يُسجَّل دخول عمر الساعدي: الغرفة 301 ما زالت مشغولة بالنزيل "
                           "إبراهيم الشريف الذي لم يسجّل مغادرته بعد."));
  settle();
  EXPECT_EQ(LocalDb::outboxCount(), queued);
  EXPECT_EQ(doc("hotel_stays", arriving).value("status"), "confirmed");
  EXPECT_EQ(doc("hotel_stays", leaving).value("status"), "in_house");
  ASSERT_TRUE(checkInOf("عمر الساعدي")); // still among the arrivals

  ASSERT_TRUE(test::await(screen->controller().checkOutStay(leaving)));
  ASSERT_TRUE(test::await(screen->controller().markCleaned("301"))); // left waiting to be cleaned
  settle();
  go = checkInOf("عمر الساعدي");
  ASSERT_TRUE(go);
  go->click();
  EXPECT_TRUE(toastBecomes("تم تسجيل دخول عمر الساعدي"));
  EXPECT_EQ(doc("hotel_stays", arriving).value("status"), "in_house");
  EXPECT_EQ(doc("hotel_stays", leaving).value("status"), "checked_out");
  EXPECT_EQ(doc("hotel_rooms", "r301").value("status"), "occupied");
  settle();
  EXPECT_FALSE(checkInOf("عمر الساعدي"));
}

// The arrival's row leaves the list once it is checked in; the page stays where the clerk left
// it. Before, the clicked button went with the row holding the focus, and the scroll area
// brought the next button that takes the focus into view: the page jumped down to the
// departures.
TEST_F(HomeViewTest, ACheckInLeavesThePageWhereItWas) {
  const auto day = [](int offset) { return sv::d(HsController::dateOf(offset)); };
  for (int i = 1; i <= 4; ++i) {
    const QString arrival = QString("r30%1").arg(i), leaving = QString("r40%1").arg(i);
    room(arrival, arrival.mid(1), "t-double", 3, "reserved");
    room(leaving, leaving.mid(1), "t-double", 4, "occupied");
    Row in = doc("hotel_stays", stay(arrival, day(0), day(2), "confirmed"));
    in.insert("guest_name", QString("الواصل %1").arg(i));
    put("hotel_stays", in);
    Row out = doc("hotel_stays", stay(leaving, day(-2), day(0), "in_house"));
    out.insert("guest_name", QString("المغادر %1").arg(i));
    put("hotel_stays", out);
  }
  provide({"folio"}); // each departure gets its "كشف الحساب"
  signIn("reception", {"res", "rooms"});
  open(1400, 600);
  screen->setSection("home");
  settle();
  screen->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
  auto *list = screen->findChild<QScrollArea *>("sectionList");
  ASSERT_TRUE(list);
  QScrollBar *bar = list->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0); // the page is longer than the window
  bar->setValue(0);

  QPushButton *go = nullptr;
  for (QPushButton *b : view()->findChild<QWidget *>("arrivalsList")->findChildren<QPushButton *>())
    if (b->text() == "تسجيل دخول" && texts(b->parentWidget()).join('\n').contains("الواصل 1"))
      go = b;
  ASSERT_TRUE(go);
  QTest::mouseClick(go, Qt::LeftButton);
  ASSERT_EQ(QApplication::focusWidget(), go);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    HsSnackBar *toast = hs::currentSnackBar(screen.get());
    return toast && toast->text() == "تم تسجيل دخول الواصل 1";
  }, 30000));
  settle();
  EXPECT_EQ(bar->value(), 0);
}

// The quick buttons never ask for the width of all of them side by side: in
// less width than that they take a second line.
TEST_F(HomeViewTest, QuickButtonsWrapInANarrowWindow) {
  ASSERT_TRUE(homeParts().newReservation && homeParts().pickForCheckIn);
  signIn("reception", {"res", "close"});
  open(800);
  screen->setSection("home");
  settle();
  QList<QPushButton *> buttons;
  int row = 0;
  for (const char *name : {"homeNewReservation", "homeCheckIn", "homeExpense"}) {
    auto *b = view()->findChild<QPushButton *>(name);
    ASSERT_TRUE(b) << name;
    buttons << b;
    row += b->sizeHint().width();
  }
  QWidget *line = buttons.first()->parentWidget();
  ASSERT_TRUE(line->layout());
  EXPECT_LT(line->minimumSizeHint().width(), row);
  const int high = buttons.first()->sizeHint().height();
  EXPECT_GE(line->layout()->heightForWidth(row - 10), 2 * high);
  EXPECT_LT(line->layout()->heightForWidth(row + 40), 2 * high);
}

TEST_F(HomeViewTest, ShiftBarForTheReceptionRoleOnlyOnceBuilt) {
  PageRegistry::global().provide(kShiftBarPage, [](const PageContext &, QWidget *parent) {
    auto *bar = new QLabel("shift", parent);
    bar->setObjectName("shiftBar");
    return bar;
  });
  struct Case {
    const char *role;
    bool bar;
  } cases[] = {{"reception", true}, {"housekeeping", false}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.role);
    openHome(k.role, {"res"});
    EXPECT_EQ(bool(view()->findChild<QLabel *>("shiftBar")), k.bar);
    screen.reset();
  }
  // The owner lands on the dashboard, without the bar; where the dashboard
  // is not built, on the home page.
  signIn("reception", {}, true);
  open();
  screen->setSection("home");
  settle();
  QWidget *shown = screen->content();
  EXPECT_TRUE(shown->objectName() == "ownerDashboard" ||
              shown->findChild<QWidget *>("ownerDashboard"));
  EXPECT_FALSE(shown->findChild<HomeView *>());
  EXPECT_FALSE(shown->findChild<QLabel *>("shiftBar"));
  screen.reset();
  PageRegistry::global().withdraw("dashboard");
  open();
  screen->setSection("home");
  settle();
  EXPECT_TRUE(screen->content()->findChild<HomeView *>());
  EXPECT_FALSE(screen->content()->findChild<QLabel *>("shiftBar"));
  registerDashboardPages();
}

// A sync takes no widget away from under the pointer: the reception shift bar
// keeps its last state in sight while it reads the shift again, and the
// arrival's check-in button stays the same button in the same place.
TEST_F(HomeViewTest, ASyncLeavesTheButtonsUnderThePointerInPlace) {
  registerShiftsPages(); // the shifts area's own bar
  test::Gate answer;
  bool hold = false;
  int reads = 0;
  rpc.answerLater("hotel_reception_shift_current", [&](QJsonObject) -> QCoro::Task<QJsonValue> {
    ++reads;
    if (!hold)
      co_return QJsonValue(
          QJsonObject{{"id", "r1"},
                      {"no", 12},
                      {"status", "open"},
                      {"opened_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
    co_await qCoro(&answer, &test::Gate::opened);
    co_return QJsonValue(); // closed meanwhile at another desk
  });
  openHome("reception", {"res", "rooms"});
  stay("r101", HsController::today().toString("yyyy-MM-dd"),
       HsController::today().addDays(2).toString("yyyy-MM-dd"));
  test::await(screen->controller().refresh());
  settle();
  QPushButton *close = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    close = view()->findChild<QPushButton *>("closeShift");
    return close && close->isVisible();
  }, 30000));
  QPushButton *checkIn = nullptr;
  for (QPushButton *b : view()->findChild<QWidget *>("arrivalsList")->findChildren<QPushButton *>())
    if (b->text() == "تسجيل دخول") checkIn = b;
  ASSERT_TRUE(checkIn);
  const QPointer<QPushButton> closeKept = close, checkInKept = checkIn;
  const auto place = [&](QWidget *w) {
    return QRect(w->mapTo(screen.get(), QPoint(0, 0)), w->size());
  };
  const QRect closeAt = place(close), checkInAt = place(checkIn);

  hold = true;
  const int before = reads;
  test::await(screen->controller().refresh()); // the sync
  settle();
  ASSERT_GT(reads, before); // the bar's new read waits for its answer
  ASSERT_TRUE(closeKept && checkInKept);
  EXPECT_EQ(view()->findChild<QPushButton *>("closeShift"), closeKept.data());
  EXPECT_TRUE(close->isVisible() && checkIn->isVisible());
  EXPECT_EQ(place(close), closeAt);
  EXPECT_EQ(place(checkIn), checkInAt);
  // A press meanwhile is the bar's: it asks before closing.
  QTest::mouseClick(close, Qt::LeftButton);
  QDialog *asking = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    asking = view()->findChild<QDialog *>();
    return asking && asking->isVisible();
  }, 30000));
  asking->reject();
  settle();

  answer.open();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    auto *open = view()->findChild<QPushButton *>("openShift");
    return open && open->isVisible();
  }, 30000));
  EXPECT_TRUE(checkInKept);
  EXPECT_EQ(place(checkIn), checkInAt);
}

} // namespace
