#pragma once

#include <QColor>
#include <QLabel>
#include <QPushButton>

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

// One choice of a row of filters: white with a thin line; the chosen one light blue, its text
// blue and bold. Sized for its text in bold whether chosen or not, so that choosing it cuts no
// letter and moves none of its neighbours. `padding` is the style sheet's.
class FilterChip : public QPushButton {
  Q_OBJECT
public:
  explicit FilterChip(const QString &text, QWidget *parent = nullptr,
                      const QString &padding = QStringLiteral("4px 12px"));

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
};
