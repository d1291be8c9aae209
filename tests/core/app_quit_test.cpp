#include "support/builders.h"
#include "support/late_answers.h"
#include "support/qstring_print.h"
#include "test_support.h"

#include "core/app_quit.h"
#include "offline/desktop_auth.h"
#include "offline/local_db.h"
#include "offline/offline_sync.h"
#include "offline/outbox.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Op = BackendQuery::Operation;

// The program is asked to end while the synchroniser pushes; its window is a plain view.
class AppQuitTest : public ::testing::Test {
public:
  void SetUp() override {
    late = new test::LateAnswers;
    late->rpcHandler = [](const QString &, const QJsonObject &) { return QJsonValue(); };
    BackendClient::setInstance(late);
    OfflineSync::resetForTests();
    DesktopAuth::setCurrentUser(test::localUser("u1", "h1"));
    late->holdSession("u1");
    view.resize(900, 600);
    view.show();
    host.view = &view;
    AppQuit::install(&host);
  }
  void TearDown() override {
    OfflineSync::resetForTests();
    DesktopAuth::resetForTests();
    BackendClient::setInstance(nullptr);
  }
  // Queues a room's update, of that action.
  static void queueOf(const QString &act, const char *room) {
    LocalDb::tx([&] {
      LocalDb::enqueue("hotel_rooms", "update", QJsonObject{{"status", "occupied"}},
                       QJsonArray{QJsonArray{"eq", "id", room}}, {{Outbox::kActionKey, act}});
    });
  }
  QWidget *notice() const { return view.findChild<QWidget *>("closingNotice"); }
  QString noticeTitle() const {
    auto *title = view.findChild<QLabel *>("closingTitle");
    return title && title->isVisible() ? title->text() : QString();
  }

  test::FreshDb db;
  test::LateAnswers *late = nullptr;
  QWidget view;
  VelAppHost host;
};

} // namespace

// While the answer to a write is on its way, the notice over the window says the sync is being
// finished; once its action is sent, it says how many writes wait for the next start, and only
// then may the program end.
TEST_F(AppQuitTest, TheNoticeSaysTheSyncFinishesThenWhatWaits) {
  queueOf("a", "r1");
  queueOf("b", "r2");
  late->table = "hotel_rooms";
  late->op = Op::Update;
  late->armed = true;
  OfflineSync::instance().start("h1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return late->holding; }, 30000));

  bool ended = false;
  host.beforeQuit([&] { ended = true; });
  EXPECT_FALSE(ended);
  ASSERT_TRUE(notice());
  EXPECT_TRUE(notice()->isVisible());
  EXPECT_EQ(notice()->geometry(), view.rect());
  EXPECT_EQ(noticeTitle(), "جارٍ إنهاء المزامنة…");
  if (const QString folder = qEnvironmentVariable("VEL_SHOTS"); !folder.isEmpty())
    view.grab().save(folder + "/closing_notice.png");

  late->gate.open();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return noticeTitle() == "ستُرسل 1 عملية عند التشغيل التالي."; }, 30000))
      << noticeTitle().toStdString();
  if (const QString folder = qEnvironmentVariable("VEL_SHOTS"); !folder.isEmpty())
    view.grab().save(folder + "/closing_notice_left.png");
  EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 30000));
  EXPECT_EQ(LocalDb::outboxCount(), 1);
}

// With nothing being sent the program may end at once, with no notice.
TEST_F(AppQuitTest, WithNothingBeingSentTheProgramEndsAtOnce) {
  queueOf("a", "r1");
  bool ended = false;
  host.beforeQuit([&] { ended = true; });
  EXPECT_TRUE(ended);
  EXPECT_FALSE(notice());
}
