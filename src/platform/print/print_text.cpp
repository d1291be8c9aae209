/*
 * Builds fonts and breaks text into placed lines, with one layout unit equal to one point.
 * Measuring and painting both go through layout, which keeps their line breaks the same. clipped
 * calls it repeatedly to find a cut that fits, while elided measures a single line against the
 * same 72 dpi device.
 */
#include "platform/print/print_text.h"

#include <QFontMetricsF>
#include <QImage>

namespace {

// A device of 72 dots per inch: one layout unit is one point.
const QPaintDevice &pointDevice() {
  // Only the resolution of this image matters: 72 / 0.0254 rounds to 2835 dots per metre. It is
  // static because layouts keep a pointer to it.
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

QFont font(const QString &family, qreal size, int weight, const QStringList &fallbacks) {
  QFont f(family);
  // setFamilies replaces the whole list, so the main family is repeated at its head.
  if (!fallbacks.isEmpty()) f.setFamilies(QStringList{family} + fallbacks);
  f.setPointSizeF(size);
  f.setWeight(QFont::Weight(weight));
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setKerning(true);
  return f;
}

Laid layout(const QString &text, const QFont &font, qreal width, const Options &options) {
  Laid out;
  QString shown = text;
  // QTextLayout breaks at a line separator but not at a newline. One character replaces one, so
  // positions in the layout still index the caller's text, which clipped relies on.
  shown.replace(u'\n', QChar::LineSeparator);
  out.layout = std::make_unique<QTextLayout>(shown, font, &pointDevice());
  QTextOption option(options.align);
  option.setTextDirection(options.direction);
  option.setUseDesignMetrics(true);
  option.setWrapMode(width < 0 || !options.wrap ? QTextOption::NoWrap
                                                : QTextOption::WrapAtWordBoundaryOrAnywhere);
  out.layout->setTextOption(option);
  out.layout->setCacheEnabled(true);
  const qreal pitch = options.lineHeight * font.pointSizeF();
  out.layout->beginLayout();
  for (QTextLine line = out.layout->createLine(); line.isValid(); line = out.layout->createLine()) {
    line.setLineWidth(width >= 0 ? width : 1e6);
    if (pitch > 0) {
      // The glyphs sit in the middle of their slot; tall marks may reach past it.
      line.setPosition(QPointF(0, out.height + (pitch - line.height()) / 2));
      out.height += pitch;
    } else {
      line.setPosition(QPointF(0, out.height));
      out.height += line.height();
    }
    out.lineBottoms.append(out.height);
    out.naturalWidth = qMax(out.naturalWidth, line.naturalTextWidth());
  }
  out.layout->endLayout();
  return out;
}

QString elided(const QString &text, const QFont &font, qreal width) {
  QString line = text;
  line.replace(u'\n', u' ');
  return QFontMetricsF(font, &pointDevice()).elidedText(line, Qt::ElideRight, width);
}

QString clipped(const QString &text, const QFont &font, qreal width, const Options &options,
                int lines) {
  // A limit or width of zero or less means no clipping.
  if (lines <= 0 || width <= 0) return text;
  const Laid whole = layout(text, font, width, options);
  if (whole.layout->lineCount() <= lines) return text;
  const QTextLine last = whole.layout->lineAt(lines - 1);
  // The end of the last allowed line is where the search starts; only the ellipsis may still push
  // it over.
  QString kept = text.left(last.textStart() + last.textLength());
  // Shortened from its end until it and the ellipsis fit in the lines.
  while (!kept.isEmpty()) {
    const QString candidate = kept.trimmed() + QChar(0x2026);
    if (layout(candidate, font, width, options).layout->lineCount() <= lines) return candidate;
    // A surrogate pair is removed whole, since half of one is not a valid character.
    kept.chop(kept.size() > 1 && kept.at(kept.size() - 1).isLowSurrogate() ? 2 : 1);
  }
  return QString(QChar(0x2026));
}

} // namespace PrintText
