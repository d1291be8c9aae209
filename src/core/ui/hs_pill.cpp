/*
 * Draws a rounded label and turns clicks and keys into taps. Mouse and keyboard both end in tap(),
 * which emits tapped() and then runs the callback. The look follows selected_: restyle() sets the
 * font and text colour from it, and paintEvent() the fill and border.
 */
#include "core/ui/hs_pill.h"

#include "core/ui/hs_style.h"
#include "core/ui/text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {
constexpr int kRadius = 20;
constexpr int kPadH = 15;
constexpr int kPadV = 8;
} // namespace

HsPill::HsPill(const QString &label, bool selected, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), text_(new Text(label, this)), selected_(selected), onTap_(std::move(onTap)) {
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(kPadH, kPadV, kPadH, kPadV);
  layout->addWidget(text_, 0, Qt::AlignCenter);
  text_->setAlignment(Qt::AlignCenter);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Repaints the pill when the pointer enters or leaves, which the underMouse() test in
  // paintEvent() relies on.
  setAttribute(Qt::WA_Hover);
  // Without a callback the pill takes no focus or keys, but a click still emits tapped().
  if (onTap_) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
  }
  restyle();
}

QString HsPill::label() const {
  return text_->data();
}

void HsPill::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  restyle();
}

QColor HsPill::fillColor() const {
  return selected_ ? HsC::blue : QColor(Qt::white);
}
QColor HsPill::borderColor() const {
  return selected_ ? HsC::blue : HsC::line;
}
QColor HsPill::labelColor() const {
  return selected_ ? QColor(Qt::white) : HsC::ink;
}

void HsPill::restyle() {
  QFont f = text_->font();
  f.setPixelSize(13);
  f.setWeight(selected_ ? QFont::Bold : QFont::Medium);
  text_->setFont(f);
  QPalette p = text_->palette();
  p.setColor(QPalette::WindowText, labelColor());
  text_->setPalette(p);
  update();
}

void HsPill::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A one-pixel line is centred on its path, so the half-pixel inset puts it on whole pixels
  // inside the widget.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // A pill 34 high gives r a height of 33 and a radius of 16.5, so the ends are half circles;
  // kRadius limits it only once r is higher than 40.
  const qreal radius = qMin<qreal>(kRadius, r.height() / 2);
  QColor fill = fillColor();
  if (onTap_ && (pressed_ || underMouse()) && !selected_) fill = HsC::bg;
  painter.setPen(QPen(borderColor(), 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(r, radius, radius);
  if (hasFocus()) {
    painter.setPen(QPen(HsC::blue, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(r.adjusted(2, 2, -2, -2), radius - 2, radius - 2);
  }
}

void HsPill::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = true;
    update();
  }
  QWidget::mousePressEvent(event);
}

void HsPill::mouseReleaseEvent(QMouseEvent *event) {
  // Releasing outside the pill cancels the tap.
  const bool tap =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  update();
  // Comes last, because the pill may be deleted by the time it returns.
  if (tap) this->tap();
}

void HsPill::tap() {
  // The owner may rebuild (and delete) the pill from either callback.
  QPointer<HsPill> self(this);
  // The copy keeps the callable alive while it runs, even if it deletes the pill and onTap_ with
  // it.
  const std::function<void()> onTap = onTap_;
  emit tapped();
  if (self && onTap) onTap();
}

void HsPill::keyPressEvent(QKeyEvent *event) {
  if (onTap_ && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                 event->key() == Qt::Key_Enter)) {
    tap();
    return;
  }
  QWidget::keyPressEvent(event);
}
