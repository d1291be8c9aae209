/*
 * Checks the geometry behind the dashboard's donut and sparkline as plain numbers, then paints
 * both widgets off screen. The angle and point functions need no widget, so exact values can be
 * compared; the painting test covers filled and nearly empty data and samples one pixel.
 */
#include "features/dashboard/dashboard_charts.h"

#include <QDir>
#include <QHBoxLayout>
#include <QImage>

#include <gtest/gtest.h>

#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

TEST(DashboardCharts, DonutAngles) {
  EXPECT_EQ(dashDonutOval(QRectF(0, 0, 138, 138)), QRectF(7.5, 7.5, 123, 123));
  EXPECT_TRUE(dashDonutArcs({{0, Qt::red}, {0, Qt::blue}}).isEmpty());
  EXPECT_TRUE(dashDonutArcs({}).isEmpty());

  const QList<DashArc> one = dashDonutArcs({{0, Qt::red}, {4, Qt::blue}});
  ASSERT_EQ(one.size(), 1);
  EXPECT_DOUBLE_EQ(one[0].start, -pi / 2);
  // Angles are in radians from twelve o'clock, -pi/2. Even a lone segment gives up the 0.03 gap.
  EXPECT_DOUBLE_EQ(one[0].sweep, 2 * pi - 0.03);
  EXPECT_EQ(one[0].color, QColor(Qt::blue));

  // A quarter, a zero (skipped, no gap) and three quarters.
  const QList<DashArc> arcs = dashDonutArcs({{1, Qt::red}, {0, Qt::green}, {3, Qt::blue}});
  ASSERT_EQ(arcs.size(), 2);
  EXPECT_DOUBLE_EQ(arcs[0].sweep, pi / 2 - 0.03);
  // The start advances by the full quarter, gap included: -pi/2 + pi/2 = 0.
  EXPECT_DOUBLE_EQ(arcs[1].start, 0.0);
  EXPECT_DOUBLE_EQ(arcs[1].sweep, 1.5 * pi - 0.03);

  // A sliver smaller than the gap draws nothing but still advances.
  const QList<DashArc> tiny = dashDonutArcs({{0.001, Qt::red}, {1000, Qt::blue}});
  // Its share, about 0.000006 radians, minus the gap would be negative, so the sweep is held at 0.
  EXPECT_EQ(tiny[0].sweep, 0.0);
  EXPECT_GT(tiny[1].start, -pi / 2);
}

TEST(DashboardCharts, SparklinePoints) {
  EXPECT_TRUE(dashSparkPoints({}, 100, 54).isEmpty());
  EXPECT_TRUE(dashSparkPoints({5}, 100, 54).isEmpty());
  // The largest value sits 8 below the top and the smallest 6 above the bottom: 3 maps to 8, 1 to
  // 48, and 2 halfway to 28.
  EXPECT_EQ(dashSparkPoints({1, 3, 2}, 100, 54),
            (QList<QPointF>{{0, 48}, {50, 8}, {100, 28}}));
  // Equal values: a flat curve 6 above the bottom.
  EXPECT_EQ(dashSparkPoints({7, 7}, 60, 70), (QList<QPointF>{{0, 64}, {60, 64}}));

  const QPainterPath line = dashSparkLine({{0, 48}, {50, 8}});
  // One move and one cubic curve, which takes three elements. Both control points lie at the
  // middle x, so the curve leaves and arrives level.
  ASSERT_EQ(line.elementCount(), 4);
  EXPECT_EQ(QPointF(line.elementAt(1)), QPointF(25, 48));
  EXPECT_EQ(QPointF(line.elementAt(2)), QPointF(25, 8));
  EXPECT_EQ(QPointF(line.elementAt(3)), QPointF(50, 8));
}

TEST(DashboardCharts, WidgetsPaint) {
  QWidget host;
  host.setLayoutDirection(Qt::RightToLeft);
  host.setStyleSheet(QStringLiteral("background:#0B1F5C"));
  auto *row = new QHBoxLayout(&host);
  auto *ring = new DashDonut;
  ring->setSegments({{12, QColor(0x3B, 0x2F, 0xC9)},
                     {4, QColor(0x8F, 0xA0, 0xD6)},
                     {2, QColor(0xB8, 0x86, 0x0B)},
                     {1, QColor(0x5A, 0x5F, 0x7D)},
                     {9, QColor(0xD6, 0xDC, 0xF3)}});
  // No segments here, and a single value in flat below: both must paint although they have no arcs
  // or points to draw.
  auto *empty = new DashDonut;
  auto *curve = new DashSparkline(QColor(0x3B, 0x2F, 0xC9), 70);
  curve->setValues({120, 340, 260, 410, 380, 520, 470});
  auto *flat = new DashSparkline(QColor(0x16, 0xA3, 0x4A), 54);
  flat->setValues({5});
  curve->setMinimumWidth(260);
  flat->setMinimumWidth(160);
  row->addWidget(ring);
  row->addWidget(empty);
  row->addWidget(curve);
  row->addWidget(flat);
  host.resize(800, 170);
  const QImage shot = host.grab().toImage();
  if (const QByteArray dir = qgetenv("VEL_SHOTS"); !dir.isEmpty())
    shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("dashboard_charts.png")));
  // The ring's top carries the first segment's colour just past twelve o'clock.
  const QImage ringShot = ring->grab().toImage();
  EXPECT_EQ(ringShot.pixelColor(75, 4).rgb(), QColor(0x3B, 0x2F, 0xC9).rgb());
}

} // namespace
