#pragma once

#include <QList>
#include <QStringList>
#include <QTextLayout>

#include <memory>

// Text measured and drawn in points: the layout's font is resolved at 72 dots per inch and
// without hinting, so the widths measured here are the widths painted on any device.
namespace PrintText {

QFont font(const QString &family, qreal size, int weight,
           const QStringList &fallbacks = QStringList());

struct Options {
  Qt::Alignment align = Qt::AlignLeft;
  Qt::LayoutDirection direction = Qt::LeftToRight;
  qreal lineHeight = 0; // pitch as a multiple of the font's size; 0: the font's own
  bool wrap = true;
};

struct Laid {
  std::unique_ptr<QTextLayout> layout;
  qreal height = 0;
  qreal naturalWidth = 0;   // widest line
  QList<qreal> lineBottoms; // where each line's slot ends
};

// Wraps the text to the width (a negative width: one line per paragraph, unwrapped).
Laid layout(const QString &text, const QFont &font, qreal width, const Options &options);

// The text cut with an ellipsis so that it fits the width on one line.
QString elided(const QString &text, const QFont &font, qreal width);

// The text cut so that it wraps to at most `lines` lines at the width, the
// last one ending in "…"; the text as it is when it fits.
QString clipped(const QString &text, const QFont &font, qreal width, const Options &options,
                int lines);

} // namespace PrintText
