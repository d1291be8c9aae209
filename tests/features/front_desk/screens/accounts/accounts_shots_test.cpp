// Pictures of the accounts and home views for a person to look at: written
// only when VEL_SHOTS names a folder.
#include "../main_screen_fixture.h"

#include "features/front_desk/screens/accounts/accounts_view.h"
#include "features/front_desk/screens/home/home_view.h"

#include <QDir>
#include <QTest>

using namespace desk;

namespace {

// The guest's name doubles as the id, so names within one list must differ. The total is 180 a
// night: from day -4 to day -1 is three nights, 540.
HsReservation resv(const QString &guest, bool platform, HsResStatus status, double paid, int in,
                   int out, const QString &room) {
  HsReservation r;
  r.id = guest;
  r.guest = guest;
  r.platform = platform;
  r.status = status;
  r.paid = paid;
  r.inDay = in;
  r.outDay = out;
  r.total = 180.0 * (out - in);
  r.room = room;
  return r;
}

} // namespace

TEST_F(MainScreenTest, AccountsAndHomeShots) {
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  // Leaves the test here, before any page is provided to the shared registry.
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  QDir().mkpath(folder);
  PageRegistry::global().provide("home", makeHomePage);
  PageRegistry::global().provide("acc", makeAccountsPage);
  // An empty page is enough: the cash tab is listed only while some "dayclose" page is provided.
  PageRegistry::global().provide("dayclose",
                                 [](const PageContext &, QWidget *p) { return new QWidget(p); });
  // Sets the figures straight on the controller, without the database. The views follow only once
  // changed() is emitted.
  const auto fill = [](HsController &c) {
    c.commissionRate = 10;
    c.reservations = {resv("أحمد الفيتوري", true, HsResStatus::checkedOut, 540, -4, -1, "101"),
                      resv("سارة بن علي", false, HsResStatus::inHouse, 150, -2, 0, "102"),
                      resv("محمد الزروق", true, HsResStatus::inHouse, 200, -1, 0, "201"),
                      resv("خالد العبيدي", false, HsResStatus::inHouse, 900, -3, 2, "103"),
                      resv("نورا سالم", false, HsResStatus::checkedOut, 720, -6, -2, "104")};
    c.expenses = {HsExpense{"كهرباء", 420, "فاتورة مارس", 0}, HsExpense{"وقود", 150, "مولد", -1},
                  HsExpense{"صيانة", 95.5, "سباكة الغرفة 102", -2},
                  HsExpense{"رواتب", 1800, "—", -5}, HsExpense{"وقود", 80, "—", -9}};
    MetricsLive m;
    m.tonight.occupancy = 0.6;
    m.tonight.adr = 176500;
    // Agrees with the two figures above: 0.6 of 176500 is 105900.
    m.tonight.revpar = 105900;
    m.monthToDate.occupancy = 0.482;
    c.metrics = m;
    emit c.changed();
  };
  struct Shot {
    const char *name;
    const char *role;
    QStringList perms;
    QString section, tab;
    int width;
  };
  // An empty tab leaves the accounts choice untouched; the home pictures use that.
  const Shot shots[] = {
      {"accounts_summary", "accountant", {"close", "pay"}, "acc", "sum", 1400},
      {"accounts_expenses", "accountant", {"close", "pay"}, "acc", "exp", 1400},
      {"accounts_day_close", "accountant", {"close", "pay"}, "acc", "cash", 1400},
      {"home_reception", "reception", {"res", "close"}, "home", "", 1400},
      {"home_narrow", "reception", {"res"}, "home", "", 800},
  };
  for (const Shot &s : shots) {
    signIn(s.role, s.perms, false, "منى");
    open(s.width, 900);
    // Set before the section is shown, so the accounts page opens on this tab.
    if (!s.tab.isEmpty()) screen->viewState().accView = s.tab;
    screen->setSection(s.section);
    // Needs the open screen, whose controller it fills.
    fill(screen->controller());
    settle();
    // Keeps handling events for a while, so timers and repaints still due can run before the
    // picture is taken.
    QTest::qWait(200);
    screen->grab().save(folder + "/" + s.name + ".png");
    // Drops the screen so that the next picture starts with a new one, under its own role and
    // width.
    screen.reset();
  }
  // Taken back because the registry outlives this test.
  PageRegistry::global().withdraw("dayclose");
}
