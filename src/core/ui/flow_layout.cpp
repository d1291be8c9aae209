/*
 * Places items in wrapping lines, with place() doing the arithmetic both for setGeometry() and for
 * the measuring heightForWidth(), so the two agree. The layout owns its items, and takeAt() hands
 * one back to the caller.
 */
#include "core/ui/flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget *parent, int hGap, int vGap)
    : QLayout(parent), hGap_(hGap), vGap_(vGap) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem *item = takeAt(0))
    delete item;
}

void FlowLayout::addItem(QLayoutItem *item) {
  items_.append(item);
}

QLayoutItem *FlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem *item : items_)
    size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect) {
  QLayout::setGeometry(rect);
  place(rect, false);
}

int FlowLayout::place(const QRect &rect, bool measureOnly) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  const bool rtl = parentWidget() ? parentWidget()->isRightToLeft() : false;
  int x = 0, y = area.y(), lineHeight = 0;
  for (QLayoutItem *item : items_) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // With x at 0 an item stays put even if it is too wide. Width 100, gap 6, items 40, 40 and 30:
    // the third would run from 92 to 122, so it wraps.
    if (x > 0 && x + hint.width() > area.width()) {
      x = 0;
      y += lineHeight + vGap_;
      lineHeight = 0;
    }
    if (!measureOnly) {
      // QRect::right() is the last column inside, hence the + 1.
      const int left = rtl ? area.right() + 1 - x - hint.width() : area.x() + x;
      item->setGeometry(QRect(QPoint(left, y), hint));
    }
    x += hint.width() + hGap_;
    lineHeight = std::max(lineHeight, hint.height());
  }
  const QMargins m = contentsMargins();
  return y + lineHeight - rect.y() + m.bottom();
}
