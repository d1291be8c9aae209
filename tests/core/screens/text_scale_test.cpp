/*
 * Pushes a login screen into the app frame, sets the user scale to 1.3 and expects the title
 * already on show to grow by that factor.
 */
#include "core/screens/login_screen.h"
#include "core/screens/sync_bar.h"
#include "core/ui_scale.h"
#include "core/vel_app.h"
#include "entry_screens_support.h"
#include "platform/system/preferences.h"

#include <QLabel>

using namespace entrytest;

namespace {

class TextScaleTest : public EntryTest {
protected:
  void TearDown() override {
    // UiScale is shared by the whole process, so a scale left at 1.3 would reach later tests.
    test::await(UiScale::set(1.0));
    Preferences::remove(UiScale::kPrefKey);
    EntryTest::TearDown();
  }
  static double titleSize(QWidget *frame) {
    for (QLabel *l : frame->findChildren<QLabel *>())
      if (l->text() == "تسجيل الدخول") {
        l->ensurePolished();
        return l->font().pointSizeF();
      }
    // Zero stands for no such title, which ASSERT_GT catches.
    return 0;
  }
};

TEST_F(TextScaleTest, LoginTextFollowsTheChosenScaleLive) {
  QWidget view;
  view.resize(1280, 720);
  auto *app = new VelApp(&view, nullptr);
  app->setTopBar(new SyncBar);
  app->navigator()->push(new LoginScreen);
  const double before = titleSize(app);
  ASSERT_GT(before, 0);
  test::await(UiScale::set(1.3));
  EXPECT_NEAR(titleSize(app), before * 1.3, 0.05);
}

} // namespace
