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
#include "core/screens/store_damaged_screen.h"
#include "core/screens/sync_bar.h"
#include "core/screens/sync_link.h"
#include "core/vel_app.h"
#include "core/vel_update.h"
#include "features/front_desk/screens/hotel_entry_hooks.h"
#include "features/front_desk/screens/hotel_system_screen.h"
#include "features/stays/hs_controller.h"
#include "offline/desktop_auth.h"
#include "offline/local_db.h"
#include "offline/local_query.h"
#include "offline/offline_sync.h"
#include "platform/backend/http_backend_client.h"
#include "support/damaged_replica.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    // The owner's dashboard, the sign-in log and the synchroniser run tasks of
    // their own on the replica; each one's frame would outlive the test.
    const auto quiet = [] {
      const VelApp *app = VelApp::instance();
      const auto *login = app ? qobject_cast<LoginScreen *>(app->navigator()->top()) : nullptr;
      return !VelUpdate::checking() && (!login || login->online().has_value()) &&
             LocalQuery::inFlight() == 0 && DesktopAuth::loginLogsInFlight() == 0 &&
             OfflineSync::instance().idle();
    };
    // A query's caller resumes on a later turn and may start the next one.
    for (int settled = 0, turn = 0; settled < 3 && turn < 20; ++turn)
      settled = waitFor(quiet) && (QTest::qWait(50), quiet()) ? settled + 1 : 0;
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

  // Runs the event loop until the condition holds or 60 s have passed: the
  // first pull of the demo hotel is long under the sanitizer on a loaded
  // machine.
  static bool waitFor(const std::function<bool()> &condition) {
    for (int i = 0; i < 1200 && !condition(); ++i)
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

  // The backend stops: the next cycle turns the bar amber. A cycle still on
  // its way (the sign-in's own writes start one) is let end first, since a
  // cycle asked for meanwhile is the running one's.
  ASSERT_TRUE(waitFor([] { return OfflineSync::instance().idle(); }));
  standin->stop();
  test::await(OfflineSync::instance().cycle());
  // (or the one a write's pause started just before it)
  ASSERT_TRUE(waitFor([&] { return OfflineSync::instance().idle(); }));
  EXPECT_EQ(bar->text(), "بدون إنترنت — العمل مستمر محليًا");
  EXPECT_EQ(bar->backgroundColor(), QColor(0xFF, 0xF4, 0xE0));
  EXPECT_EQ(bar->textColor(), QColor(0x8A, 0x4B, 0x00));

  // The desk has loaded before the user locks.
  ASSERT_TRUE(waitFor([&] { return !main->controller().loading; }));
  QTest::mouseClick(main->findChild<QPushButton *>("lockButton"), Qt::LeftButton);
  ASSERT_TRUE(
      waitFor([&] { return qobject_cast<LoginScreen *>(nav->top()) && nav->depth() == 1; }));
  login = qobject_cast<LoginScreen *>(nav->top());
  EXPECT_EQ(login->view(), LoginScreen::View::User);
  EXPECT_TRUE(login->userField()->text().isEmpty());
  EXPECT_FALSE(DesktopAuth::currentUser().has_value());
  EXPECT_TRUE(bar->isHidden());
}

// Start-up on a data folder as it was left: a damaged replica shows the damaged
// state with the newest backup offered; restoring it goes on to the login page.
struct StartCase {
  const char *name;
  std::function<void(const QString &folder)> make;
  bool damaged;
  bool fileLeft = true; // a damaged file that is there to be set aside
};
void PrintTo(const StartCase &c, std::ostream *os) {
  *os << c.name;
}

// The program's data folder in a folder of the test's own.
class EntryFolder : public EntryRoad {
protected:
  void SetUp() override {
    EntryRoad::SetUp();
    dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", folder.path().toUtf8());
  }
  void TearDown() override {
    EntryRoad::TearDown();
    qputenv("XDG_DATA_HOME", dataHome);
  }
  QString data() const { return folder.file(QStringLiteral("ZentavoVEL")); }
  QByteArray dataHome;
};

class EntryStart : public EntryFolder, public testing::WithParamInterface<StartCase> {};

TEST_P(EntryStart, DamagedReplicaShowsTheDamagedStateAndRestoresTheNewestBackup) {
  const StartCase &c = GetParam();
  c.make(data());
  VelAppHost host;
  host.view = view.get();
  int shown = 0;
  host.firstPageBuilt = [&] { ++shown; };
  test::await(startApplication(&host));
  view->resize(1280, 720);
  view->show();
  EXPECT_EQ(shown, 1);
  auto *damaged = view->findChild<StoreDamagedScreen *>();
  if (!c.damaged) {
    EXPECT_EQ(damaged, nullptr);
    ASSERT_NE(VelApp::instance(), nullptr);
    EXPECT_NE(qobject_cast<LoginScreen *>(VelApp::instance()->navigator()->top()), nullptr);
    EXPECT_TRUE(LocalDb::isOpen());
    return;
  }
  ASSERT_NE(damaged, nullptr);
  EXPECT_EQ(damaged->title(), "قاعدة البيانات المحلية تالفة");
  EXPECT_EQ(damaged->geometry(), view->rect());
  EXPECT_FALSE(LocalDb::isOpen());
  ASSERT_NE(damaged->restoreButton(), nullptr);
  QTest::mouseClick(damaged->restoreButton(), Qt::LeftButton);
  EXPECT_TRUE(damaged->errorText().isEmpty()) << damaged->errorText().toStdString();
  ASSERT_NE(VelApp::instance(), nullptr);
  EXPECT_NE(qobject_cast<LoginScreen *>(VelApp::instance()->navigator()->top()), nullptr);
  EXPECT_EQ(LocalDb::all("hotel_rooms").size(), 300);
  EXPECT_EQ(QFileInfo::exists(data() + "/vel.db.damaged"), c.fileLeft) << "kept for recovery";
  EXPECT_EQ(shown, 1);
}

TEST_F(EntryFolder, DamageMetLaterCoversTheFrameAndOffersTheNewestBackup) {
  test::usedReplica(data(), true);
  VelAppHost host;
  host.view = view.get();
  test::await(startApplication(&host));
  view->resize(1280, 720);
  view->show();
  VelApp *app = VelApp::instance();
  ASSERT_NE(app, nullptr);

  test::scrambleDataPages(LocalDb::dbPath());
  LocalDb::db().exec("PRAGMA shrink_memory"); // the pages are read from the file again
  EXPECT_THROW(LocalDb::all("hotel_rooms"), SqliteError);
  StoreDamagedScreen *damaged = nullptr;
  ASSERT_TRUE(waitFor([&] { return (damaged = app->findChild<StoreDamagedScreen *>()); }));
  EXPECT_TRUE(damaged->isVisible());
  EXPECT_EQ(damaged->geometry(), app->rect());
  ASSERT_NE(damaged->restoreButton(), nullptr);
  QTest::mouseClick(damaged->restoreButton(), Qt::LeftButton);
  EXPECT_EQ(damaged->title(), "تمت استعادة آخر نسخة احتياطية");
  EXPECT_EQ(LocalDb::all("hotel_rooms").size(), 300);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, EntryStart,
    testing::Values(StartCase{"FirstStartOnAnEmptyFolder", [](const QString &) {}, false},
                    StartCase{"RandomBytesOverDataPages",
                              [](const QString &folder) {
                                test::usedReplica(folder, true);
                                test::scrambleDataPages(folder + "/vel.db");
                              },
                              true},
                    StartCase{"EmptyFileAfterPriorUse",
                              [](const QString &folder) {
                                test::usedReplica(folder, true);
                                test::emptyFile(folder + "/vel.db");
                              },
                              true},
                    // The pepper and the backups show earlier use: the queued
                    // writes were in the deleted file, this is no first run.
                    StartCase{"FileDeletedAfterPriorUse",
                              [](const QString &folder) {
                                test::usedReplica(folder, true);
                                ASSERT_TRUE(QFile::remove(folder + "/vel.db"));
                              },
                              true, false}),
    [](const testing::TestParamInfo<StartCase> &info) { return std::string(info.param.name); });

} // namespace
