#include "platform/print/print_text.h"

#include <QImage>

namespace {

// A device of 72 dots per inch: one layout unit is one point.
const QPaintDevice &pointDevice() {
  static const QImage device = [] {
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setDotsPerMeterX(qRound(72 / 0.0254));
    image.setDotsPerMeterY(qRound(72 / 0.0254));
    return image;
  }();
  return device;
}

} // namespace

namespace PrintText {

QFont font(const QString &family, qreal size, int weight) {
  QFont f(family);
  f.setPointSizeF(size);
  f.setWeight(QFont::Weight(weight));
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setKerning(true);
  return f;
}

Laid layout(const QString &text, const QFont &font, qreal width, Qt::Alignment align,
            Qt::LayoutDirection direction) {
  Laid out;
  QString shown = text;
  shown.replace(u'\n', QChar::LineSeparator);
  out.layout = std::make_unique<QTextLayout>(shown, font, &pointDevice());
  QTextOption option(align);
  option.setTextDirection(direction);
  option.setUseDesignMetrics(true);
  option.setWrapMode(width < 0 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
  out.layout->setTextOption(option);
  out.layout->setCacheEnabled(true);
  out.layout->beginLayout();
  for (QTextLine line = out.layout->createLine(); line.isValid(); line = out.layout->createLine()) {
    line.setLineWidth(width >= 0 ? width : 1e6);
    line.setPosition(QPointF(0, out.height));
    out.height += line.height();
    out.naturalWidth = qMax(out.naturalWidth, line.naturalTextWidth());
  }
  out.layout->endLayout();
  return out;
}

} // namespace PrintText
