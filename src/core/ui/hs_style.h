#pragma once

#include <QColor>
#include <QObject>
#include <QString>

#include <functional>

class QAbstractButton;
class QPushButton;
class QWidget;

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

// Style sheets that follow the frame's text scale, and the bordered buttons of
// the entry screens (login, sync bar, sync centre, their dialogs).
namespace HsStyle {
// The current interface text scale (1 before the frame exists).
double textScale();
// The style sheet with every "font-size:Npt" multiplied by the text scale;
// sizes written in style sheets do not follow the frame's font by themselves.
QString scaled(const QString &styleSheet);
// The style sheet with the house colours put in for $blue, $navy, $ink,
// $muted, $line, $bg, $soft, $green, $amber and $red.
QString withPalette(QString styleSheet);
// Sets the widget's style sheet, scaled.
void sheet(QWidget *widget, const QString &styleSheet);
// Runs fn whenever the frame's text scale changes, while owner lives.
void onTextScale(QObject *owner, std::function<void()> fn);

enum class Button { Primary, Ghost, DangerOutline, Danger, Text };
// Styles the button and gives it back.
QPushButton *style(QPushButton *button, Button kind);
QPushButton *button(const QString &text, Button kind, QWidget *parent = nullptr);
} // namespace HsStyle
