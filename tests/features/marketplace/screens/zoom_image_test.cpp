#include "features/marketplace/screens/zoom_image.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// A receipt taller than the frame, with a different colour in every corner.
QPixmap receipt() {
  QPixmap pix(1200, 2400);
  pix.fill(Qt::white);
  QPainter p(&pix);
  p.fillRect(0, 0, 100, 100, Qt::red);
  p.fillRect(1100, 2300, 100, 100, Qt::blue);
  return pix;
}

void wheel(ZoomImage &v, QPoint at, int notches, Qt::KeyboardModifiers mods) {
  QWheelEvent e(QPointF(at), QPointF(v.viewport()->mapToGlobal(at)), QPoint(),
                QPoint(0, 120 * notches), Qt::NoButton, mods, Qt::NoScrollPhase, false);
  QApplication::sendEvent(v.viewport(), &e);
}

// The point of the picture (in its own pixels) under a point of the frame.
QPointF onPicture(ZoomImage &v, QPoint at) {
  auto *label = v.findChild<QLabel *>("receiptImage");
  return QPointF(label->mapFrom(v.viewport(), at)) / v.scale();
}

TEST(ZoomImageTest, StartsFittedToTheWidthAndZoomsByButtonsAndCtrlWheel) {
  ZoomImage v;
  v.setLayoutDirection(Qt::RightToLeft); // as in the receipt dialog
  v.setFixedSize(420, 420);
  v.show();
  v.setImage(receipt());
  QApplication::processEvents();
  auto *label = v.findChild<QLabel *>("receiptImage");
  ASSERT_TRUE(label);
  const double fit = v.fitScale();
  EXPECT_DOUBLE_EQ(v.scale(), fit);
  EXPECT_NEAR(label->width(), v.viewport()->width(), 1); // the whole width, no more
  EXPECT_EQ(v.verticalScrollBar()->value(), 0);

  struct Step {
    const char *what;
    std::function<void()> act;
    double scale; // as a multiple of the fitted scale
  };
  const QPoint at(300, 200);
  const Step steps[] = {
      {"ctrl + wheel up", [&] { wheel(v, at, 1, Qt::ControlModifier); }, 1.25},
      {"ctrl + wheel up twice more", [&] { wheel(v, at, 2, Qt::ControlModifier); }, std::pow(1.25, 3)},
      {"the wheel alone scrolls", [&] { wheel(v, at, -1, Qt::NoModifier); }, std::pow(1.25, 3)},
      {"zoom out button", [&] { v.zoomOut(); }, std::pow(1.25, 2)},
      {"zoom in button", [&] { v.zoomIn(); }, std::pow(1.25, 3)},
      {"back to the width", [&] { v.fitWidth(); }, 1},
      {"far out stops at the least", [&] { wheel(v, at, -40, Qt::ControlModifier); },
       ZoomImage::kMin / fit},
      {"far in stops at the most", [&] { wheel(v, at, 60, Qt::ControlModifier); },
       ZoomImage::kMax / fit},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    QApplication::processEvents();
    EXPECT_NEAR(v.scale(), fit * s.scale, 1e-9);
  }
}

// Zooming with the wheel keeps the picture's point under the pointer, in
// either direction of the frame.
TEST(ZoomImageTest, CtrlWheelZoomsAboutThePointer) {
  for (const Qt::LayoutDirection dir : {Qt::RightToLeft, Qt::LeftToRight}) {
    SCOPED_TRACE(dir == Qt::RightToLeft ? "right to left" : "left to right");
    ZoomImage v;
    v.setLayoutDirection(dir);
    v.setFixedSize(420, 420);
    v.show();
    v.setImage(receipt());
    wheel(v, QPoint(200, 150), 4, Qt::ControlModifier); // well past the width
    QApplication::processEvents();
    for (const QPoint at : {QPoint(100, 100), QPoint(350, 300)}) {
      const QPointF before = onPicture(v, at);
      wheel(v, at, 1, Qt::ControlModifier);
      QApplication::processEvents();
      const QPointF after = onPicture(v, at);
      EXPECT_NEAR(after.x(), before.x(), 2);
      EXPECT_NEAR(after.y(), before.y(), 2);
    }
  }
}

} // namespace
