/*
 * Shows a picture, or a text in its place, through one label inside a scroll area. Every new scale
 * passes through scaleAbout(), which redraws from the full-size pix_, so repeated zooming does not
 * add up losses, then moves the bars and emits scaleChanged. fitted_ decides whether a resize fits
 * the picture again: fitWidth() sets it, setScale() and the Ctrl wheel clear it. A null pix_ means
 * text, with no zoom or drag.
 */
#include "features/marketplace/screens/zoom_image.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

ZoomImage::ZoomImage(QWidget *parent) : QScrollArea(parent) {
  setObjectName(QStringLiteral("zoomImage"));
  setAlignment(Qt::AlignCenter);
  setWidgetResizable(false);
  label_ = new QLabel;
  label_->setObjectName(QStringLiteral("receiptImage"));
  label_->setAlignment(Qt::AlignCenter);
  label_->setWordWrap(true);
  setWidget(label_);
}

void ZoomImage::setImage(const QPixmap &pix) {
  pix_ = pix;
  fitWidth();
  viewport()->setCursor(Qt::OpenHandCursor);
}

void ZoomImage::setText(const QString &text) {
  pix_ = QPixmap();
  label_->setPixmap(QPixmap());
  label_->setText(text);
  label_->resize(viewport()->width(), label_->heightForWidth(viewport()->width()));
  viewport()->unsetCursor();
}

double ZoomImage::fitScale() const {
  if (pix_.isNull() || pix_.width() <= 0) return 1;
  // The frame is measured rather than the viewport, which shrinks when a bar appears and would
  // change the answer. An 840 by 1680 picture in a 420 square starts at 0.5, is 840 tall, and with
  // a 16 pixel bar ends at 404 / 840, about 0.48.
  const QRect inside = contentsRect();
  double s = double(inside.width()) / pix_.width();
  // A picture taller than the frame brings the vertical bar, which takes its room.
  if (pix_.height() * s > inside.height())
    s = double(inside.width() - verticalScrollBar()->sizeHint().width()) / pix_.width();
  return std::clamp(std::min(s, 1.0), kMin, kMax);
}

void ZoomImage::fitWidth() {
  fitted_ = true;
  scaleAbout(fitScale(), QPointF(0, 0));
  verticalScrollBar()->setValue(0);
}

void ZoomImage::setScale(double s) {
  fitted_ = false;
  scaleAbout(s, QRectF(viewport()->rect()).center());
}

void ZoomImage::scaleAbout(double s, QPointF at) {
  if (pix_.isNull()) return;
  s = std::clamp(s, kMin, kMax);
  // The picture's point under `at` stays under it.
  const QPointF onPicture = QPointF(label_->mapFrom(viewport(), at.toPoint())) / scale_;
  // Replaced only now, because onPicture had to be divided by the old scale.
  scale_ = s;
  const QSize size(std::max(1, int(std::lround(pix_.width() * s))),
                   std::max(1, int(std::lround(pix_.height() * s))));
  label_->setPixmap(pix_.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  label_->resize(size);
  const QPointF left = at - onPicture * s; // where the picture's corner should go
  // In a right-to-left layout the bar counts from the right end. With a viewport of 400, a picture
  // of 1000 and left at -200, the value is 400 instead of 200.
  const int across = isRightToLeft()
                         ? int(std::lround(left.x() - viewport()->width() + size.width()))
                         : int(std::lround(-left.x()));
  horizontalScrollBar()->setValue(across);
  verticalScrollBar()->setValue(int(std::lround(-left.y())));
  emit scaleChanged(scale_);
}

void ZoomImage::wheelEvent(QWheelEvent *e) {
  if (!(e->modifiers() & Qt::ControlModifier) || pix_.isNull()) {
    QScrollArea::wheelEvent(e);
    return;
  }
  // One wheel notch is 120, so 240 zooms by 1.25 twice. Smaller turns give 0 and are swallowed, so
  // Ctrl never scrolls.
  const int steps = e->angleDelta().y() / 120;
  if (steps == 0) {
    e->accept();
    return;
  }
  fitted_ = false;
  scaleAbout(scale_ * std::pow(kStep, steps), e->position());
  e->accept();
}

void ZoomImage::mousePressEvent(QMouseEvent *e) {
  if (e->button() == Qt::LeftButton && !pix_.isNull()) {
    dragging_ = true;
    drag_ = e->position().toPoint();
    viewport()->setCursor(Qt::ClosedHandCursor);
    e->accept();
    return;
  }
  QScrollArea::mousePressEvent(e);
}

void ZoomImage::mouseMoveEvent(QMouseEvent *e) {
  if (!dragging_) {
    QScrollArea::mouseMoveEvent(e);
    return;
  }
  const QPoint now = e->position().toPoint();
  const QPoint d = now - drag_;
  drag_ = now;
  horizontalScrollBar()->setValue(horizontalScrollBar()->value() - d.x());
  verticalScrollBar()->setValue(verticalScrollBar()->value() - d.y());
  e->accept();
}

void ZoomImage::mouseReleaseEvent(QMouseEvent *e) {
  if (dragging_) {
    dragging_ = false;
    viewport()->setCursor(Qt::OpenHandCursor);
    e->accept();
    return;
  }
  QScrollArea::mouseReleaseEvent(e);
}

void ZoomImage::resizeEvent(QResizeEvent *e) {
  QScrollArea::resizeEvent(e);
  if (fitted_ && !pix_.isNull()) scaleAbout(fitScale(), QPointF(0, 0));
}
