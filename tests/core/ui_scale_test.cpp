/*
 * Checks the UI scale from its arithmetic to its effect on a live frame, and the page stack that
 * frame holds. The chosen scale is shared state, so tests that change it set it back to 1.0 at the
 * end. The last test covers the await helper the others rely on, with tasks that fail before and
 * after suspending.
 */
#include "test_support.h"

#include "core/navigator.h"
#include "core/ui_scale.h"
#include "core/vel_app.h"
#include "platform/system/preferences.h"

#include <QLabel>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

namespace {

TEST(UiScale, EffectiveScaleFollowsTheWindowWidth) {
  // From width 1500 to 3000 the factor grows from 1.0 to 1.35, so 2250, halfway, gives 1.175;
  // wider windows gain nothing more. A user scale of 1.3 at 3000 would make 1.755 but is held at
  // 1.7.
  struct Case {
    double user, width, expected;
  } cases[] = {
      {1.0, 1200, 1.0},  {1.0, 1500, 1.0}, {1.0, 2250, 1.175}, {1.0, 3000, 1.35},
      {1.0, 4000, 1.35}, {1.3, 3000, 1.7}, {0.9, 800, 0.9},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.user << " @ " << c.width);
    test::await(UiScale::set(c.user));
    EXPECT_NEAR(UiScale::effective(c.width), c.expected, 1e-9) << c.user << " @ " << c.width;
  }
  test::await(UiScale::set(1.0));
}

TEST(UiScale, LoadKeepsOnlyOfferedScales) {
  struct Case {
    QVariant stored;
    double expected;
  } cases[] = {{1.15, 1.15}, {1.2, 1.0}, {QStringLiteral("big"), 1.0}, {QVariant(), 1.0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.stored.toString().toStdString());
    // Comes before the stored value is written, so that whatever set leaves in the preferences
    // cannot hide the case from load.
    test::await(UiScale::set(1.0));
    if (c.stored.isValid())
      Preferences::setValue(UiScale::kPrefKey, c.stored);
    else
      Preferences::remove(UiScale::kPrefKey);
    test::await(UiScale::load());
    EXPECT_DOUBLE_EQ(UiScale::user(), c.expected) << c.stored.toString().toStdString();
  }
  test::await(UiScale::set(1.0));
}

TEST(VelApp, FrameScalesItsTextLiveAndKeepsPagesBelowTheTopBar) {
  QWidget view;
  view.resize(1280, 720);
  auto *first = new QLabel(QStringLiteral("الأولى"));
  auto *app = new VelApp(&view, first);
  app->setTopBar(new QLabel(QStringLiteral("شريط")));
  view.show();
  const double base = first->font().pointSizeF();
  test::await(UiScale::set(1.3));
  EXPECT_NEAR(first->font().pointSizeF(), base * 1.3, 0.01);
  EXPECT_EQ(app->layoutDirection(), Qt::RightToLeft);
  test::await(UiScale::set(1.0));

  // A page pushed and popped: its waiter completes and the first page shows again.
  auto *second = new QLabel(QStringLiteral("الثانية"));
  bool done = false;
  // The lambda outlives its coroutine: captures live in the lambda object.
  auto body = [&]() -> QCoro::Task<void> {
    co_await app->navigator()->pushAndWait(second);
    done = true;
  };
  auto waiting = body();
  // The push happens before the coroutine first suspends, so the page is on top already.
  EXPECT_EQ(app->navigator()->top(), second);
  app->navigator()->pop();
  test::await(std::move(waiting));
  EXPECT_TRUE(done);
  EXPECT_EQ(app->navigator()->top(), first);
  app->navigator()->pop(); // never the last page
  EXPECT_EQ(app->navigator()->depth(), 1);
}

} // namespace

namespace {
QCoro::Task<int> failsAfterAWait() {
  // Suspends once, so the exception is thrown after the caller has received its task.
  co_await QCoro::sleepFor(std::chrono::milliseconds(1));
  throw std::runtime_error("late");
}
QCoro::Task<int> failsAtOnce(bool fail) {
  if (fail) throw std::runtime_error("early"); // before the first suspension
  co_return 1;
}

TEST(TestSupport, AwaitRethrowsWhatTheTaskThrows) {
  EXPECT_THROW(test::await(failsAfterAWait()), std::runtime_error);
  EXPECT_THROW(test::await(failsAtOnce(true)), std::runtime_error);
  EXPECT_EQ(test::await(failsAtOnce(false)), 1);
}
} // namespace
