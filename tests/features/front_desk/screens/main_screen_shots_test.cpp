// Pictures of the main screen for a person to look at: written only when
// VEL_SHOTS names a folder.
#include "main_screen_fixture.h"

#include "core/ui/card.h"
#include "core/ui/hs_style.h"
#include "core/ui/kpi_tile.h"
#include "features/account/account_pages.h"
#include "features/front_desk/screens/hs_view_kit.h"
#include "features/hotel_common/money.h"
#include "features/hotel_common/service_values.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QTest>

using namespace desk;

namespace {

// Stand-in views drawn with the shared elements from the controller's data.
QWidget *homeView(HsController &c) {
  // Built without a parent and returned that way, so ownership passes through the page factory to
  // whoever asked for the view.
  auto *w = new QWidget;
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(12, 12, 12, 12);
  col->setSpacing(12);
  auto *tiles = new QHBoxLayout;
  const HsStats s = c.stats();
  tiles->addWidget(hsv::kpi(QString::number(c.rooms.size()), "الغرف", HsC::blue));
  tiles->addWidget(hsv::kpi(QString::number(s.available), "متاحة", HsC::green));
  tiles->addWidget(hsv::kpi(QString::number(s.arrivals), "وصول اليوم", HsC::amber));
  tiles->addWidget(hsv::kpi(QString::number(s.departures), "مغادرة اليوم", HsC::red));
  col->addLayout(tiles);
  // The heading, one row per reservation and the revenue line are gathered first, because
  // hsv::card() takes its content as one list and stacks it in that order.
  QList<QWidget *> lines{hsv::heading("نزلاء اليوم", hsDayLong(0))};
  for (const HsReservation &r : c.reservations)
    lines << hsv::row(hsv::bold(r.guest), r.type + " · " + r.phone, hsv::srcTag(r.platform));
  lines << hsv::kv("الإيراد المدفوع", Money::fromUnits(c.revenuePaid()).desk(), true, HsC::green);
  col->addWidget(hsv::card(lines));
  col->addStretch(1);
  return w;
}

// Lays the rooms out four to a row in list order: the sixth room has i = 5 and lands in row 5 / 4
// = 1, column 5 % 4 = 1.
QWidget *boardView(HsController &c) {
  auto *w = new QWidget;
  auto *grid = new QGridLayout(w);
  grid->setContentsMargins(12, 12, 12, 12);
  int i = 0;
  for (const HsRoom &r : c.rooms)
    grid->addWidget(hsv::card({hsv::bold("غرفة " + r.number), hsv::note(r.type)}), i / 4, i % 4),
        ++i;
  // rowCount() is the index just past the last used row, so the empty row there takes the spare
  // height and the cards stay at the top.
  grid->setRowStretch(grid->rowCount(), 1);
  return w;
}

} // namespace

TEST_F(MainScreenTest, Shots) {
  // An unset variable reads as an empty string, so unset and empty both skip the test before a
  // folder or a row is made.
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  QDir().mkpath(folder);
  registerAccountPages();
  // Stays are stored with dates as text; this turns a day offset from today into that text, so the
  // pictures follow the current date.
  const auto day = [](int offset) { return sv::d(HsController::dateOf(offset)); };
  stay("r101", day(0), day(2), "in_house", 300);
  stay({}, day(0), day(3), "confirmed", 450);
  // make is captured by value because the factory runs later, when a screen opens. It takes the
  // controller from the context it is given, so each screen draws its own data.
  auto provideView = [this](const QString &id, std::function<QWidget *(HsController &)> make) {
    provide({id});
    PageRegistry::global().provide(
        id, [make](const PageContext &ctx, QWidget *) { return make(ctx.desk->controller()); });
  };
  provideView("home", homeView);
  provideView("board", boardView);
  rpc.answer("hotel_desk_status", [](const QJsonObject &) {
    return QJsonObject{{"desk_ok", false},
                       {"role", "reception"},
                       {"active", QJsonArray{QJsonObject{{"name", "منى"}}}}};
  });
  // An empty role goes with the owner, and an empty section leaves the screen on the one it opens
  // with.
  struct Shot {
    const char *name;
    const char *role;
    QStringList perms;
    bool owner;
    int width;
    QString section;
  };
  const Shot shots[] = {
      {"owner_wide", "", {}, true, 1400, "home"},
      {"owner_narrow", "", {}, true, 800, "home"},
      {"owner_more_narrow", "", {}, true, 800, "more"},
      {"reception_wide", "reception", {"res", "ci", "rooms"}, false, 1400, ""},
      {"reception_1920", "reception", {"res", "ci", "rooms"}, false, 1920, ""},
      {"reception_narrow", "reception", {"res", "ci", "rooms"}, false, 800, ""},
      {"reception_refused_narrow", "reception", {"res", "ci", "rooms"}, false, 800, "acc"},
  };
  provide({"acc"});
  for (const Shot &s : shots) {
    // Signing in comes before open(), so the screen is built for this role and its permissions.
    signIn(s.role, s.perms, s.owner, s.owner ? "عبد الرحمن المبروك" : "منى");
    open(s.width, 900);
    if (!s.section.isEmpty()) screen->setSection(s.section);
    settle();
    // Keeps the event loop running so that late layout and painting are done before the grab.
    QTest::qWait(200);
    screen->grab().save(folder + "/" + s.name + ".png");
    // The screen is destroyed before the next sign-in, so no screen lives through a change of
    // user.
    screen.reset();
  }
  // As the program is built today: only the areas that registered a view.
  for (const char *id : {"home", "board", "acc"})
    PageRegistry::global().withdraw(id);
  // Both rounds pass the same permissions and width, so the two pictures differ by role and owner
  // flag.
  for (const bool owner : {true, false}) {
    signIn(owner ? "" : "reception", {"res", "ci", "rooms"}, owner, "منى");
    open(1400, 900);
    QTest::qWait(200);
    screen->grab().save(folder + (owner ? "/owner_today.png" : "/reception_today.png"));
    screen.reset();
  }
}
