#pragma once

#include <QColor>

// The colours every hotel document is drawn in.
namespace DocumentTheme {
inline const QColor brand{0x00, 0x35, 0x80};    // titles, table heads, header band
inline const QColor brandEnd{0x0A, 0x4A, 0xB5}; // where the header band's gradient ends
inline const QColor ink{0x1C, 0x27, 0x33};      // body text
inline const QColor muted{0x6B, 0x77, 0x85};    // secondary text
inline const QColor band{0xF4, 0xF7, 0xFC};     // light bands, the footer
inline const QColor hairline{0xE3, 0xE8, 0xEF}; // rules and card borders
inline const QColor negative{0xDC, 0x26, 0x26}; // amounts below zero, warnings
inline const QColor positive{0x16, 0xA3, 0x4A}; // payments received

// White at the given share of full opacity, for texts on the header band.
inline QColor white(qreal opacity) {
  QColor c(Qt::white);
  c.setAlphaF(float(opacity));
  return c;
}
} // namespace DocumentTheme
