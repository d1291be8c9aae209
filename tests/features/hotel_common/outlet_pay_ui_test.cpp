#include "features/hotel_common/outlet_pay_ui.h"

#include <QLayout>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The services' tiles (104 wide, 6 apart) fill each line as far as the width
// goes, right to left, before the next line starts.
TEST(OSvcGrid, TilesWrapByWidth) {
  struct Case {
    int width;
    int perLine;
  };
  const QList<Case> cases{{1400, 12}, {764, 7}, {763, 6}, {230, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.width);
    OSvcGrid grid({}, std::nullopt, {}, true);
    grid.setLayoutDirection(Qt::RightToLeft);
    grid.resize(c.width, 1000);
    grid.layout()->activate();
    const QList<QPushButton *> tiles = grid.findChildren<QPushButton *>(u"svcTile"_s);
    ASSERT_EQ(tiles.size(), 13);
    int first = 0;
    for (const QPushButton *t : tiles) {
      EXPECT_GE(t->x(), 0);
      EXPECT_LE(t->geometry().right(), c.width - 1);
      if (t->y() == tiles.first()->y()) ++first;
    }
    EXPECT_EQ(first, c.perLine);
    EXPECT_EQ(tiles.first()->geometry().right(), c.width - 1); // the first stands at the right
    EXPECT_GT(tiles.last()->y(), tiles.first()->y());
  }
}

} // namespace
