// The entry road end to end, the program against the local stand-in of the
// hosted backend with the demo hotel: start-up builds the frame on the login
// page, the owner signs in, the first pull runs, the main screen opens with the
// hotel's name, the sync bar shows the connection and the last pull, turns
// amber when the backend stops, and a lock returns to a fresh login page.

#include "backend_standin.h"
#include "core/app_start.h"
#include "core/navigator.h"
#include "core/screens/entry_hooks.h"
#include "core/screens/login_screen.h"
#include "core/screens/sync_bar.h"
#include "core/screens/sync_link.h"
#include "core/vel_app.h"
#include "core/vel_update.h"
#include "features/front_desk/screens/hotel_entry_hooks.h"
#include "features/front_desk/screens/hotel_system_screen.h"
#include "offline/desktop_auth.h"
#include "offline/local_db.h"
#include "offline/offline_sync.h"
#include "platform/backend/http_backend_client.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The demo hotel that scripts/run seeds too.
QString seedPath() {
  return QDir::cleanPath(
      QStringLiteral(VEL_TEST_FIXTURES "/../../tools/backend-standin/demo_seed.json"));
}

class EntryRoad : public testing::Test {
protected:
  // Start-up installs the program's look for the whole process; the other
  // tests get theirs back afterwards.
  void SetUp() override {
    font = QApplication::font();
    palette = QApplication::palette();
    styleName = QApplication::style()->name();
    direction = QApplication::layoutDirection();
    locale = QLocale();
    SyncLink::setInstance(nullptr); // the program's synchroniser
    installHotelEntryHooks();
  }
  void TearDown() override {
    // Requests still on the network never end once their client is gone: the
    // update check (on activation or the window's first timer) and the sign-in
    // screen's reachability probe end here first.
    waitFor([] {
      const VelApp *app = VelApp::instance();
      const auto *login = app ? qobject_cast<LoginScreen *>(app->navigator()->top()) : nullptr;
      return !VelUpdate::checking() && (!login || login->online().has_value());
    });
    view.reset();
    OfflineSync::resetForTests();
    entryHooks() = EntryHooks{};
    BackendClient::setInstance(nullptr);
    if (standin) standin->stop();
    DesktopAuth::resetForTests();
    LocalDb::resetForTests();
    QApplication::setFont(font);
    QApplication::setPalette(palette);
    QApplication::setStyle(QStyleFactory::create(styleName));
    QApplication::setLayoutDirection(direction);
    QLocale::setDefault(locale);
  }

  // Runs the event loop until the condition holds or 10 s have passed.
  static bool waitFor(const std::function<bool()> &condition) {
    for (int i = 0; i < 200 && !condition(); ++i)
      QTest::qWait(50);
    return condition();
  }

  test::TempFolder folder;
  std::unique_ptr<BackendStandIn> standin;
  std::unique_ptr<QWidget> view = std::make_unique<QWidget>();
  QFont font;
  QPalette palette;
  QString styleName;
  Qt::LayoutDirection direction = Qt::LeftToRight;
  QLocale locale;
};

TEST_F(EntryRoad, OwnerSignsInSyncsLosesTheBackendAndLocks) {
  BackendStandIn::Options o;
  o.databasePath = folder.file(QStringLiteral("standin.db"));
  standin = std::make_unique<BackendStandIn>(o);
  ASSERT_TRUE(standin->start()) << standin->errorString().toStdString();
  const QStringList shown = standin->seedFrom(seedPath());
  ASSERT_EQ(shown.size(), 1); // the owner's login and generated password
  const QString ownerLogin = shown.first().section(u' ', 0, 0);
  const QString ownerPassword = shown.first().section(u' ', 1);

  VelAppHost host;
  host.view = view.get();
  bool shown1 = false;
  host.firstPageBuilt = [&] { shown1 = true; };
  test::await(startApplication(&host));
  ASSERT_TRUE(shown1);
  view->resize(1280, 720);
  view->show();
  Navigator *nav = VelApp::instance()->navigator();
  auto *login = qobject_cast<LoginScreen *>(nav->top());
  ASSERT_NE(login, nullptr);
  auto *bar = VelApp::instance()->findChild<SyncBar *>();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isHidden()); // nothing is synchronised before a sign-in

  // The build's backend address is the stand-in's usual port; this one listens
  // on a free port, so the client is pointed at it once the first probe and
  // the update check of the window's activation ended (a request of a dropped
  // client never ends).
  ASSERT_TRUE(waitFor([&] { return login->online().has_value() && !VelUpdate::checking(); }));
  HttpBackendClient::initialize(standin->url(), o.anonKey);
  DesktopAuth::startSessionVault();
  test::await(login->checkNet());
  EXPECT_EQ(login->chipText(), "● متصل بالإنترنت");

  login->userField()->setText(ownerLogin);
  QTest::mouseClick(login->button("متابعة"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return login->view() == LoginScreen::View::Admin; }));
  login->passwordField()->setText(ownerPassword);
  QTest::mouseClick(login->button("دخول"), Qt::LeftButton);

  HotelSystemScreen *main = nullptr;
  ASSERT_TRUE(waitFor([&] { return (main = qobject_cast<HotelSystemScreen *>(nav->top())); }))
      << login->errorText().toStdString();
  EXPECT_EQ(main->findChild<QLabel *>("pageTitle")->text(), "فندق فيلمورا التجريبي");
  EXPECT_EQ(LocalDb::getMeta("hasData:" + main->hotelId()), "1");

  // The synchroniser's first cycle ends connected, with the time of the pull.
  ASSERT_TRUE(waitFor([&] { return bar->text().startsWith("متصل · آخر مزامنة "); }))
      << bar->text().toStdString();
  const auto lastSync = OfflineSync::instance().lastSync();
  ASSERT_TRUE(lastSync.has_value());
  EXPECT_EQ(bar->text(), "متصل · آخر مزامنة " + SyncBar::hm(*lastSync));
  EXPECT_EQ(bar->backgroundColor(), QColor(0xE7, 0xF7, 0xEC));

  // The backend stops: the next cycle turns the bar amber.
  standin->stop();
  test::await(OfflineSync::instance().cycle());
  EXPECT_EQ(bar->text(), "بدون إنترنت — العمل مستمر محليًا");
  EXPECT_EQ(bar->backgroundColor(), QColor(0xFF, 0xF4, 0xE0));
  EXPECT_EQ(bar->textColor(), QColor(0x8A, 0x4B, 0x00));

  QTest::mouseClick(main->findChild<QPushButton *>("lockButton"), Qt::LeftButton);
  ASSERT_TRUE(
      waitFor([&] { return qobject_cast<LoginScreen *>(nav->top()) && nav->depth() == 1; }));
  login = qobject_cast<LoginScreen *>(nav->top());
  EXPECT_EQ(login->view(), LoginScreen::View::User);
  EXPECT_TRUE(login->userField()->text().isEmpty());
  EXPECT_FALSE(DesktopAuth::currentUser().has_value());
  EXPECT_TRUE(bar->isHidden());
}

} // namespace
