#pragma once

#include <QColor>
#include <QString>

class QAbstractButton;

// A button style: a filled, flat, rounded button.
struct HsButtonStyle {
  QColor background;
  QColor foreground;
  int paddingH = 16;
  int paddingV = 11;
  int radius = 10;
  int fontSize = 13;
  int fontWeight = 700;

  // The style sheet of a QPushButton (or QToolButton) in this style.
  QString styleSheet() const;
  void applyTo(QAbstractButton *button) const;
};

// The house palette and styles every screen shares. Static members only.
class HsC {
public:
  HsC() = delete;

  static inline const QColor blue = QColor::fromRgba(0xFF1E4FD8);
  static inline const QColor navy = QColor::fromRgba(0xFF0B1F5C);
  static inline const QColor ink = QColor::fromRgba(0xFF14213D);
  static inline const QColor muted = QColor::fromRgba(0xFF6B7794);
  static inline const QColor line = QColor::fromRgba(0xFFDDE4F5);
  static inline const QColor bg = QColor::fromRgba(0xFFF5F7FC);
  static inline const QColor soft = QColor::fromRgba(0xFFEAF0FF);
  static inline const QColor green = QColor::fromRgba(0xFF16A34A);
  static inline const QColor amber = QColor::fromRgba(0xFFD97706);
  static inline const QColor red = QColor::fromRgba(0xFFDC2626);

  // Main action: white on blue. Secondary action: blue on light blue.
  static HsButtonStyle primaryBtn() { return {blue, Qt::white}; }
  static HsButtonStyle ghostBtn() { return {soft, blue}; }

  // Text and background colours of a status tag of the given status colour.
  static QColor tagFg(const QColor &status);
  static QColor tagBg(const QColor &status);
};
