// Pictures of the main screen's side bar with the outlets and of the home
// view's quick buttons, for a person to look at: written only when VEL_SHOTS
// names a folder.
#include "main_screen_fixture.h"

#include "features/front_desk/screens/home/home_parts.h"
#include "features/front_desk/screens/home/home_view.h"
#include "features/outlets/outlet_pages.h"

#include <QDir>
#include <QJsonArray>
#include <QTest>

using namespace desk;

// Two sign-ins, two widths each: an owner looks at the outlets section, then a receptionist who is
// no owner, with the rights "res" and "close", looks at home. The pages and scripted answers are
// set up before the first screen is built.
TEST_F(MainScreenTest, SideBarOutletsAndHomeButtonsShots) {
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  QDir().mkpath(folder);
  registerOutletPages();
  PageRegistry::global().provide("home", makeHomePage);
  // The id serves as the outlet's code too, so "r", "c" and "s" tell the three records apart.
  const auto outlet = [](const char *id, const char *name, const char *icon, const char *color) {
    return QJsonObject{{"id", id},         {"name", QString::fromUtf8(name)}, {"code", id},
                       {"kind", "items"},  {"icon", QString::fromUtf8(icon)}, {"color", color},
                       {"level", "manage"}, {"active", true}};
  };
  rpc.reply("hotel_outlet_list",
            QJsonObject{{"can_manage_all", true},
                        {"accounting", true},
                        {"outlets", QJsonArray{outlet("r", "مطعم الواحة", "🍽️", "#B45309"),
                                               outlet("c", "مقهى السطح", "☕", "#0F766E"),
                                               outlet("s", "صالون الحلاقة", "✂️", "#7C3AED")}}});
  rpc.reply("hotel_outlet_items", QJsonArray{});
  rpc.reply("hotel_outlet_shift_current", QJsonValue());
  // Twenty rounds of settling and waiting 20 ms give late answers and repaints at least 400 ms
  // before the grab. The screen is captured by reference, so the picture is of whichever one
  // open() built last.
  const auto shoot = [&](const QString &name) {
    for (int i = 0; i < 20; ++i) {
      settle();
      QTest::qWait(20);
    }
    screen->grab().save(folder + "/" + name + ".png");
  };
  signIn("", {}, true, "عبد الرحمن المبروك");
  for (const int width : {1400, 800}) {
    open(width, 900);
    screen->setSection("out");
    shoot(QString("side_outlets_%1").arg(width));
    // The old screen goes before the next width builds its own; the sign-in above the loop serves
    // both.
    screen.reset();
  }
  signIn("reception", {"res", "close"}, false, "منى");
  for (const int width : {800, 420}) {
    open(width, 900);
    screen->setSection("home");
    shoot(QString("home_buttons_%1").arg(width));
    screen.reset();
  }
}
