#pragma once

#include <QTextLayout>

#include <memory>

// Text measured and drawn in points: the layout's font is resolved at 72 dots per inch and
// without hinting, so the widths measured here are the widths painted on any device.
namespace PrintText {

QFont font(const QString &family, qreal size, int weight);

struct Laid {
  std::unique_ptr<QTextLayout> layout;
  qreal height = 0;
  qreal naturalWidth = 0; // widest line
};

// Wraps the text to the width (a negative width: one line per paragraph, unwrapped).
Laid layout(const QString &text, const QFont &font, qreal width, Qt::Alignment align,
            Qt::LayoutDirection direction);

} // namespace PrintText
