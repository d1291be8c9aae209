/*
 * Styles two small rounded controls: a label whose text and fill both derive from one status
 * colour, and a checkable button measured as if its text were bold.
 */
#include "core/ui/chip.h"

#include "core/ui/hs_style.h"

#include <QStyleOptionButton>

Chip::Chip(const QString &text, const QColor &status, QWidget *parent) : QLabel(text, parent) {
  setStatus(status);
}

QColor Chip::textColor() const {
  return HsC::tagFg(status_);
}

QColor Chip::fillColor() const {
  return HsC::tagBg(status_);
}

void Chip::setStatus(const QColor &status) {
  // Stored before the sheet is built, because fillColor and textColor read it.
  status_ = status;
  // The fill is written as #AARRGGBB so that a translucent background keeps its alpha; the text
  // colour is written without one.
  setStyleSheet(
      QStringLiteral(
          "background:%1; color:%2; border-radius:9px; padding:2px 10px; font-weight:600;")
          .arg(fillColor().name(QColor::HexArgb), textColor().name()));
}

FilterChip::FilterChip(const QString &text, QWidget *parent, const QString &padding)
    : QPushButton(text, parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(HsStyle::withPalette(
      QStringLiteral("QPushButton{background:white;border:1px solid $line;border-radius:14px;"
                     "padding:%1;color:$ink;}"
                     "QPushButton:checked{background:$soft;border-color:$blue;color:$blue;"
                     "font-weight:700;}")
          .arg(padding)));
}

QSize FilterChip::sizeHint() const {
  // As QPushButton measures, with the chosen chip's bold text.
  ensurePolished();
  QStyleOptionButton option;
  initStyleOption(&option);
  QFont bold = font();
  bold.setWeight(QFont::Bold);
  // With TextShowMnemonic an "&" that marks a shortcut letter adds no width, matching how the
  // button draws its text.
  const QSize text = QFontMetrics(bold).size(Qt::TextShowMnemonic, this->text());
  return style()->sizeFromContents(QStyle::CT_PushButton, &option, text, this);
}
