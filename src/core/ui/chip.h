#pragma once

#include <QColor>
#include <QLabel>

// A small rounded tag in a status colour: its text in HsC::tagFg of the
// colour on HsC::tagBg of it. Shown as written.
class Chip : public QLabel {
  Q_OBJECT
public:
  Chip(const QString &text, const QColor &status, QWidget *parent = nullptr);

  QColor status() const { return status_; }
  void setStatus(const QColor &status);
  // The colours a person sees.
  QColor textColor() const;
  QColor fillColor() const;

private:
  QColor status_;
};
