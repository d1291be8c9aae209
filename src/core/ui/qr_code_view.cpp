/*
 * Encodes the text once, at construction, and draws the stored modules as squares on each paint.
 */
#include "core/ui/qr_code_view.h"

#include <QPainter>

QrCodeView::QrCodeView(const QString &text, int side, QWidget *parent)
    : QWidget(parent), code_(QrCode::encode(text)) {
  setFixedSize(side, side);
}

void QrCodeView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  // Without a code only the white square shows.
  if (code_.isNull()) return;
  const int quiet = 2;
  // With 21 modules and a side of 150 a cell is 150 / (21 + 4) = 6 pixels.
  const double cell = double(std::min(width(), height())) / (code_.size + 2 * quiet);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  // The extra 0.01 lets neighbouring cells overlap, so that fractional sizes leave no gaps.
  for (int y = 0; y < code_.size; ++y)
    for (int x = 0; x < code_.size; ++x)
      if (code_.dark(x, y))
        p.drawRect(QRectF((x + quiet) * cell, (y + quiet) * cell, cell + 0.01, cell + 0.01));
}
