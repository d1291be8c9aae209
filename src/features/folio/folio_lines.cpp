/*
 * Draws rows of title and value straight onto one widget, with no child widgets. setLines() stores
 * the rows, adds up their heights and fixes the widget's height to the sum; paintEvent() walks the
 * same rows from the top and draws those that meet the exposed area. Both take each height from
 * heightOf(), so a change to the row sizes there keeps layout and painting in step.
 */
#include "features/folio/folio_lines.h"

#include "core/ui/hs_style.h"

#include <QPaintEvent>
#include <QPainter>

namespace {
constexpr int kOneLine = 34;
constexpr int kTwoLines = 50;
constexpr int kGap = 12;
} // namespace

FolioLines::FolioLines(QWidget *parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int FolioLines::heightOf(const FolioLine &line) const {
  return line.sub.isEmpty() ? kOneLine : kTwoLines;
}

void FolioLines::setLines(QList<FolioLine> lines) {
  lines_ = std::move(lines);
  // Two plain rows and one with a grey line give 34 + 34 + 50 = 118, which sizeHint() then reports
  // too.
  total_ = 0;
  for (const FolioLine &l : lines_)
    total_ += heightOf(l);
  setFixedHeight(total_);
  updateGeometry();
  update();
}

QSize FolioLines::sizeHint() const {
  return {240, total_};
}

void FolioLines::paintEvent(QPaintEvent *event) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
  const Qt::Alignment end = rtl ? Qt::AlignLeft : Qt::AlignRight;
  QFont regular = font();
  QFont bold = font();
  bold.setBold(true);
  QFont small = font();
  small.setPointSizeF(font().pointSizeF() * 0.85);
  const QFontMetrics boldMetrics(bold);

  int y = 0;
  for (int i = 0; i < lines_.size(); ++i) {
    const FolioLine &l = lines_[i];
    const int h = heightOf(l);
    // Rows run downward, so the first one that starts below the exposed area ends the walk. Rows
    // above that area are not drawn but still move y on.
    if (y > event->rect().bottom()) break;
    if (y + h >= event->rect().top()) {
      const QColor ink = l.color.isValid() ? l.color : HsC::ink;
      // Measured in bold because the value is drawn in bold, with 4 pixels to spare. The title
      // gets the rest: at width 300 and a value of 60, the value box is 64 wide and the text box
      // 300 - 64 - 12 = 224, starting at 76 in a right-to-left layout.
      const int valueWidth = boldMetrics.horizontalAdvance(l.value) + 4;
      const QRect valueRect(rtl ? 0 : width() - valueWidth, y, valueWidth, h);
      const QRect textRect(rtl ? valueWidth + kGap : 0, y, width() - valueWidth - kGap, h);
      p.setPen(ink);
      p.setFont(bold);
      p.drawText(valueRect, int(end | Qt::AlignVCenter), l.value);
      const QFont &titleFont = l.bold ? bold : regular;
      if (l.sub.isEmpty()) {
        p.setFont(titleFont);
        p.drawText(textRect, int(start | Qt::AlignVCenter),
                   QFontMetrics(titleFont).elidedText(l.title, Qt::ElideRight, textRect.width()));
      } else {
        // With h = 50 the title box is 23 high from y + 4 and the grey line's box 21 high from y +
        // 25.
        const QRect top(textRect.x(), y + 4, textRect.width(), h / 2 - 2);
        const QRect under(textRect.x(), y + h / 2, textRect.width(), h / 2 - 4);
        p.setFont(titleFont);
        p.drawText(top, int(start | Qt::AlignVCenter),
                   QFontMetrics(titleFont).elidedText(l.title, Qt::ElideRight, top.width()));
        p.setFont(small);
        p.setPen(HsC::muted);
        p.drawText(under, int(start | Qt::AlignVCenter),
                   QFontMetrics(small).elidedText(l.sub, Qt::ElideRight, under.width()));
      }
      // The rule lies on the row's own last pixel and so adds no height; the last row has none.
      if (i + 1 < lines_.size()) {
        p.setPen(HsC::line);
        p.drawLine(0, y + h - 1, width(), y + h - 1);
      }
    }
    y += h;
  }
}
