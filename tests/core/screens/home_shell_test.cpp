/*
 * Follows one visit to the main screen: with an owner signed in, pushing HomeShell brings up
 * HotelSystemScreen, and its lock button leads back to the login page. The identity hooks are set
 * after installHotelEntryHooks, so the test's recorders are the ones in force.
 */
#include "core/screens/home_shell.h"
#include "core/screens/login_screen.h"
#include "entry_screens_support.h"
#include "features/front_desk/screens/hotel_entry_hooks.h"
#include "features/front_desk/screens/hotel_system_screen.h"

#include <QLabel>
#include <QTest>

using namespace entrytest;

namespace {

class HomeShellTest : public EntryTest {};

TEST_F(HomeShellTest, OpensTheMainScreenAndLocksWhenItCloses) {
  installHotelEntryHooks();
  QStringList identity;
  entryHooks().loadIdentity = [&](const QString &id) { identity << "load:" + id; };
  entryHooks().clearIdentity = [&] { identity << "clear"; };
  const LocalUser owner = ownerUser();
  DesktopAuth::setCurrentUser(owner);
  sync->start("h1");
  // One write is left waiting, to show at the end that locking does not drop it.
  LocalDb::tx([] { LocalDb::enqueue("hotel_rooms", "update", QJsonObject{{"id", "r1"}}, {}); });

  nav->push(new HomeShell(owner));
  settle();
  auto *main = qobject_cast<HotelSystemScreen *>(nav->top());
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->hotelId(), "h1");
  EXPECT_EQ(main->findChild<QLabel *>("pageTitle")->text(), "فندق الواحة");
  EXPECT_EQ(identity, QStringList{"load:h1"});

  QTest::mouseClick(main->findChild<QPushButton *>("lockButton"), Qt::LeftButton);
  settle();
  // Depth 1 means that the shell and the main screen are both gone, with nothing beneath the login
  // page to return to.
  EXPECT_EQ(nav->depth(), 1);
  auto *login = qobject_cast<LoginScreen *>(nav->top());
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->view(), LoginScreen::View::User);
  EXPECT_EQ(identity, (QStringList{"load:h1", "clear"}));
  EXPECT_FALSE(DesktopAuth::currentUser().has_value());
  EXPECT_EQ(sync->stops, 1);
  EXPECT_FALSE(sync->state().pid.has_value());
  EXPECT_EQ(LocalDb::outboxCount(), 1); // the queue waits for the next sign-in
}

} // namespace
