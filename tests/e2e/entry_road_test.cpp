// The entry road end to end: start-up builds the frame on the login page, the
// owner signs in, the first pull runs, the main screen opens with the hotel's
// name, the sync bar shows the connection and the last pull, turns amber when
// the backend goes away, and a lock returns to a fresh login page.

#include "../core/screens/entry_screens_support.h"
#include "core/app_start.h"
#include "core/screens/login_screen.h"
#include "core/screens/sync_bar.h"
#include "core/vel_app.h"
#include "features/hotel_system/screens/hotel_entry_hooks.h"
#include "features/hotel_system/screens/hotel_system_screen.h"
#include "offline/offline_sync.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

using namespace entrytest;

namespace {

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
  }
  void TearDown() override {
    QApplication::setFont(font);
    QApplication::setPalette(palette);
    QApplication::setStyle(QStyleFactory::create(styleName));
    QApplication::setLayoutDirection(direction);
    QLocale::setDefault(locale);
    view.reset();
    OfflineSync::resetForTests();
    entryHooks() = EntryHooks{};
    BackendClient::setInstance(nullptr);
    DesktopAuth::resetForTests();
    LocalDb::resetForTests();
  }

  std::unique_ptr<QWidget> view = std::make_unique<QWidget>();
  QFont font;
  QPalette palette;
  QString styleName;
  Qt::LayoutDirection direction = Qt::LeftToRight;
  QLocale locale;
};

TEST_F(EntryRoad, OwnerSignsInSyncsLosesTheBackendAndLocks) {
  SyncLink::setInstance(nullptr); // the program's synchroniser
  installHotelEntryHooks();
  VelAppHost host;
  host.view = view.get();
  bool shown = false;
  host.firstPageBuilt = [&] { shown = true; };
  test::await(startApplication(&host));
  ASSERT_TRUE(shown);
  view->resize(1280, 720);
  view->show();
  Navigator *nav = VelApp::instance()->navigator();
  auto *login = qobject_cast<LoginScreen *>(nav->top());
  ASSERT_NE(login, nullptr);
  // The first probe goes to the build's backend address; let it end before
  // the backend is swapped for the in-memory one.
  for (int i = 0; i < 120 && !login->online().has_value(); ++i)
    QTest::qWait(50);

  // The hosted backend of the demo hotel.
  auto *backend = new SignInBackend;
  backend->tables["providers"] = {
      QJsonObject{{"id", "h1"}, {"name", "فندق الواحة"}, {"account_id", "owner-1"}}};
  backend->tables["hotel_rooms"] = {
      QJsonObject{{"id", "r1"}, {"provider_id", "h1"}, {"room_number", "101"}}};
  backend->rpcHandler = [](const QString &name, const QJsonObject &) -> QJsonValue {
    if (name == u"vel_login_kind") return "password";
    if (name == u"owns_provider") return true;
    if (name == u"hotel_role") return QJsonValue();
    if (name == u"hotel_can") return true;
    return {};
  };
  BackendClient::setInstance(backend);
  DesktopAuth::startSessionVault();

  auto *bar = VelApp::instance()->findChild<SyncBar *>();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isHidden()); // nothing is synchronised before a sign-in

  test::await(login->checkNet());
  login->userField()->setText("owner@hotel.ly");
  QTest::mouseClick(login->button("متابعة"), Qt::LeftButton);
  ASSERT_EQ(login->view(), LoginScreen::View::Admin);
  login->passwordField()->setText("demo-password");
  test::await(login->adminLogin());
  QTest::qWait(50);

  auto *main = qobject_cast<HotelSystemScreen *>(nav->top());
  ASSERT_NE(main, nullptr) << login->errorText().toStdString();
  EXPECT_EQ(main->findChild<QLabel *>("pageTitle")->text(), "فندق الواحة");
  EXPECT_EQ(LocalDb::getMeta("hasData:h1"), "1");
  EXPECT_EQ(LocalDb::all("hotel_rooms").size(), 1);

  // Let the synchroniser finish its first cycle.
  test::await(OfflineSync::instance().cycle());
  const auto lastSync = OfflineSync::instance().lastSync();
  ASSERT_TRUE(lastSync.has_value());
  EXPECT_FALSE(bar->isHidden());
  EXPECT_EQ(bar->text(), "متصل · آخر مزامنة " + SyncBar::hm(*lastSync));
  EXPECT_EQ(bar->backgroundColor(), QColor(0xE7, 0xF7, 0xEC));

  // The backend goes away: the next cycle turns the bar amber.
  backend->healthy = false;
  test::await(OfflineSync::instance().cycle());
  EXPECT_EQ(bar->text(), "بدون إنترنت — العمل مستمر محليًا");
  EXPECT_EQ(bar->backgroundColor(), QColor(0xFF, 0xF4, 0xE0));

  QTest::mouseClick(main->findChild<QPushButton *>("lockButton"), Qt::LeftButton);
  QTest::qWait(50);
  login = qobject_cast<LoginScreen *>(nav->top());
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(nav->depth(), 1);
  EXPECT_EQ(login->view(), LoginScreen::View::User);
  EXPECT_FALSE(DesktopAuth::currentUser().has_value());
  EXPECT_TRUE(bar->isHidden());
}

} // namespace
