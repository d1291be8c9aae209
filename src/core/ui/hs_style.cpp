/*
 * Turns the shared palette into style sheets for buttons, tags and other widgets. A named button
 * kind goes through style and borderedCss to sheet, which scales the text and sets it on the
 * widget. Scaling happens only at that moment, so a screen that must follow a later change repeats
 * the call from onTextScale. HsButtonStyle stands apart: it writes pixel sizes and sets its sheet
 * directly, so the text scale does not reach it.
 */
#include "core/ui/hs_style.h"

#include "core/vel_app.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// HexArgb writes "#AARRGGBB", alpha first, so a translucent fill keeps its alpha in the sheet;
// plain name() would drop it.
QString css(const QColor &c) {
  return c.name(QColor::HexArgb);
}

// Colour of a pressed or hovered button: the foreground laid over the fill.
QColor overlay(const QColor &fill, const QColor &fg, double amount) {
  // Each channel moves from fill towards fg by amount: red 30 under white (255) at 0.08 gives 30 +
  // 225 * 0.08 = 48. The result is opaque whatever the alpha of the fill.
  return QColor::fromRgbF(fill.redF() + (fg.redF() - fill.redF()) * amount,
                          fill.greenF() + (fg.greenF() - fill.greenF()) * amount,
                          fill.blueF() + (fg.blueF() - fill.blueF()) * amount, 1.0);
}

} // namespace

QString HsButtonStyle::styleSheet() const {
  // arg() fills the lowest marker still left, so the calls must keep the order of the numbers. The
  // last call fills %8 to %11 together; Qt reads two digits, so %10 is not taken for %1 followed
  // by 0.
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
  // Replaces whatever sheet the button had before.
  button->setStyleSheet(styleSheet());
  button->setCursor(Qt::PointingHandCursor);
}

// Matches the exact RGBA value of a palette colour, so even a slightly different green falls
// through to muted. Green and amber get a darker text shade of their own, while red and blue are
// used as they are.
QColor HsC::tagFg(const QColor &status) {
  const QRgb s = status.rgba();
  if (s == green.rgba()) return QColor::fromRgba(0xFF0D6B30);
  if (s == amber.rgba()) return QColor::fromRgba(0xFF8A4B00);
  if (s == red.rgba()) return red;
  if (s == blue.rgba()) return blue;
  return muted;
}

// Uses the same exact matching as tagFg. The two form pairs, so a new status colour needs a case
// in both or its text and background will not belong together.
QColor HsC::tagBg(const QColor &status) {
  const QRgb s = status.rgba();
  if (s == green.rgba()) return QColor::fromRgba(0xFFE7F7EC);
  if (s == amber.rgba()) return QColor::fromRgba(0xFFFFF4E0);
  if (s == red.rgba()) return QColor::fromRgba(0xFFFDECEC);
  if (s == blue.rgba()) return soft;
  return QColor::fromRgba(0xFFEEF1FA);
}

namespace HsStyle {
double textScale() {
  return VelApp::instance() ? VelApp::instance()->textScale() : 1.0;
}

QString scaled(const QString &styleSheet) {
  // Only sizes in pt match; those in px pass through unchanged at every scale.
  static const QRegularExpression size(QStringLiteral("font-size:\\s*([0-9.]+)pt"));
  const double k = textScale();
  if (qFuzzyCompare(k, 1.0)) return styleSheet;
  QString out;
  qsizetype last = 0;
  for (auto it = size.globalMatch(styleSheet); it.hasNext();) {
    const auto m = it.next();
    // Copies the text since the last match, then the enlarged size: at scale 1.2 "font-size:10pt"
    // becomes "font-size:12.00pt". The input must be the unscaled sheet, since scaling a result
    // again would multiply twice.
    out += styleSheet.mid(last, m.capturedStart() - last);
    out += QStringLiteral("font-size:%1pt").arg(m.captured(1).toDouble() * k, 0, 'f', 2);
    last = m.capturedEnd();
  }
  return out + styleSheet.mid(last);
}

QString withPalette(QString styleSheet) {
  static const QList<std::pair<QString, const QColor *>> colours = {
      {QStringLiteral("$blue"), &HsC::blue},   {QStringLiteral("$navy"), &HsC::navy},
      {QStringLiteral("$ink"), &HsC::ink},     {QStringLiteral("$muted"), &HsC::muted},
      {QStringLiteral("$line"), &HsC::line},   {QStringLiteral("$bg"), &HsC::bg},
      {QStringLiteral("$soft"), &HsC::soft},   {QStringLiteral("$green"), &HsC::green},
      {QStringLiteral("$amber"), &HsC::amber}, {QStringLiteral("$red"), &HsC::red}};
  // Tokens are replaced in list order as plain text, so none may begin with another listed before
  // it: a "$bgDark" after "$bg" would lose its first three characters to the wrong colour.
  for (const auto &[token, colour] : colours)
    styleSheet.replace(token, colour->name());
  return styleSheet;
}

void sheet(QWidget *widget, const QString &styleSheet) {
  widget->setStyleSheet(scaled(styleSheet));
}

void onTextScale(QObject *owner, std::function<void()> fn) {
  // The owner is the connection's context, so the connection ends with it. fn does not run at
  // connection time, so the caller sets its first sheet itself; without an app nothing is
  // connected.
  if (VelApp *app = VelApp::instance())
    QObject::connect(app, &VelApp::textScaleChanged, owner, [fn = std::move(fn)](double) { fn(); });
}

namespace {
// The hover fill is the background made slightly darker, but a fully transparent background has
// nothing to darken and gets a fixed tint instead. The sheet has no font-size, so scaled leaves it
// as it is. %5 stands twice and one argument fills both places.
QString borderedCss(const QColor &bgColor, const QColor &fg, const QColor &border) {
  return QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:10px;"
                        "padding:9px 16px;font-weight:700;}"
                        "QPushButton:hover{background:%4;}"
                        "QPushButton:disabled{background:%5;color:%6;border-color:%5;}")
      .arg(bgColor.name(QColor::HexArgb), fg.name(), border.name(QColor::HexArgb),
           bgColor.alpha() ? bgColor.darker(108).name() : QStringLiteral("#FDECEC"),
           QColor(0xE3, 0xE7, 0xF0).name(), HsC::muted.name());
}
} // namespace

QPushButton *style(QPushButton *b, Button kind) {
  switch (kind) {
  case Button::Primary:
    sheet(b, borderedCss(HsC::blue, Qt::white, HsC::blue));
    break;
  case Button::Ghost:
    sheet(b, borderedCss(HsC::soft, HsC::blue, HsC::soft));
    break;
  case Button::DangerOutline:
    // Alpha 0 is what makes borderedCss choose the fixed hover tint.
    sheet(b, borderedCss(QColor(0, 0, 0, 0), HsC::red, HsC::red));
    break;
  case Button::Danger:
    sheet(b, borderedCss(HsC::red, Qt::white, HsC::red));
    break;
  case Button::Text:
    b->setFlat(true);
    sheet(b, QStringLiteral("QPushButton{background:transparent;border:none;color:%1;"
                            "padding:4px 6px;font-weight:600;}"
                            "QPushButton:disabled{color:%2;}")
                 .arg(HsC::blue.name(), HsC::muted.name()));
    break;
  }
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

QPushButton *button(const QString &text, Button kind, QWidget *parent) {
  // Without a parent the button belongs to the caller until a layout or widget takes it.
  return style(new QPushButton(text, parent), kind);
}
} // namespace HsStyle
