#include "test_support.h"

#include "core/navigator.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
QCoro::Task<void> waitFor(Navigator &nav, QWidget *page, std::shared_ptr<int> ends) {
  co_await nav.pushAndWait(page);
  ++*ends;
}
} // namespace

// The page waited for and the one above it are removed in one turn: the wait ends once, and
// the second removal's news never reaches the ended wait.
TEST(NavigatorTest, PagesRemovedTogetherEndTheWaitOnce) {
  Navigator nav;
  nav.push(new QWidget);
  auto *waited = new QWidget;
  auto ends = std::make_shared<int>(0);
  waitFor(nav, waited, ends);
  auto *above = new QWidget;
  nav.push(above);
  nav.remove(above);
  nav.remove(waited);
  ASSERT_TRUE(QTest::qWaitFor([&] { return *ends > 0; }, 30000));
  QTest::qWait(50);
  EXPECT_EQ(*ends, 1);
  EXPECT_EQ(nav.depth(), 1);
}
