#include "core/ui/chip.h"

#include "core/ui/hs_style.h"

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
  status_ = status;
  setStyleSheet(
      QStringLiteral(
          "background:%1; color:%2; border-radius:9px; padding:2px 10px; font-weight:600;")
          .arg(fillColor().name(QColor::HexArgb), textColor().name()));
}
