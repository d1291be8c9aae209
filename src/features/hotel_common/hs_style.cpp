/*
 * Builds the style sheet of flat buttons and picks status tag colours. applyTo sets the text from
 * styleSheet, whose hover and pressed fills come from overlay; tagFg and tagBg turn one status
 * colour into a matching pair.
 */
#include "features/hotel_common/hs_style.h"

#include <QAbstractButton>

namespace {

// HexArgb writes #AARRGGBB, which Qt style sheets read, so the alpha survives.
QString css(const QColor &c) {
  return c.name(QColor::HexArgb);
}

// Colour of a pressed or hovered button: the foreground laid over the fill.
QColor overlay(const QColor &fill, const QColor &fg, double amount) {
  // Blends per channel: white over a red channel of 30 at 0.08 gives 30 + 225 * 0.08 = 48.
  return QColor::fromRgbF(fill.redF() + (fg.redF() - fill.redF()) * amount,
                          fill.greenF() + (fg.greenF() - fill.greenF()) * amount,
                          fill.blueF() + (fg.blueF() - fill.blueF()) * amount, 1.0);
}

} // namespace

QString HsButtonStyle::styleSheet() const {
  // Each arg() fills the lowest-numbered markers left, so the calls must keep the order of %1 to
  // %11.
  return QStringLiteral("QAbstractButton { background: %1; color: %2; border: none;"
                        " border-radius: %3px; padding: %4px %5px; font-size: %6px;"
                        " font-weight: %7; }"
                        "QAbstractButton:hover { background: %8; }"
                        "QAbstractButton:pressed { background: %9; }"
                        "QAbstractButton:disabled { background: %10; color: %11; }")
      .arg(css(background), css(foreground))
      .arg(radius)
      .arg(paddingV)
      .arg(paddingH)
      .arg(fontSize)
      .arg(fontWeight)
      .arg(css(overlay(background, foreground, 0.08)), css(overlay(background, foreground, 0.16)),
           QStringLiteral("#1f14213d"), QStringLiteral("#6114213d"));
}

void HsButtonStyle::applyTo(QAbstractButton *button) const {
  button->setStyleSheet(styleSheet());
  button->setCursor(Qt::PointingHandCursor);
}

QColor HsC::tagFg(const QColor &status) {
  // Compares packed ARGB values, so a colour with another alpha falls through to muted.
  const QRgb s = status.rgba();
  if (s == green.rgba()) return QColor::fromRgba(0xFF0D6B30);
  if (s == amber.rgba()) return QColor::fromRgba(0xFF8A4B00);
  if (s == red.rgba()) return red;
  if (s == blue.rgba()) return blue;
  return muted;
}

QColor HsC::tagBg(const QColor &status) {
  // Keep these cases in step with tagFg, or text and background stop matching.
  const QRgb s = status.rgba();
  if (s == green.rgba()) return QColor::fromRgba(0xFFE7F7EC);
  if (s == amber.rgba()) return QColor::fromRgba(0xFFFFF4E0);
  if (s == red.rgba()) return QColor::fromRgba(0xFFFDECEC);
  if (s == blue.rgba()) return soft;
  return QColor::fromRgba(0xFFEEF1FA);
}
