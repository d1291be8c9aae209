#include "core/ui/drop_box.h"

#include "core/ui/hs_style.h"

#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

void DropBox::paintEvent(QPaintEvent *) {
  QStylePainter p(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  // With nothing chosen the placeholder stands in, in grey.
  const bool placeholder = currentIndex() < 0 && !placeholderText().isEmpty();
  const QString shown = placeholder ? placeholderText() : opt.currentText;
  opt.currentText.clear();
  p.drawComplexControl(QStyle::CC_ComboBox, opt);
  // The chosen item starts where the line starts, the chevron sits at its end.
  const QRect textArea =
      rect().adjusted(isRightToLeft() ? 30 : 10, 0, isRightToLeft() ? -10 : -30, 0);
  p.setPen(isEnabled() && !placeholder ? HsC::ink : HsC::muted);
  p.drawText(textArea,
             int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter)),
             shown);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(
      QPen(isEnabled() ? HsC::muted : HsC::line, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const qreal cx = isRightToLeft() ? 16 : width() - 16;
  const qreal cy = height() / 2.0;
  p.drawPolyline(QPolygonF({{cx - 4, cy - 2}, {cx, cy + 2}, {cx + 4, cy - 2}}));
}
