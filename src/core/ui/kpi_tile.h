#pragma once

#include <QColor>
#include <QFrame>

class QLabel;
class Text;

// A key figure on a card: its label (in the hotel's words) above the value in
// the tile's colour, and an optional line under it.
class KpiTile : public QFrame {
  Q_OBJECT
public:
  KpiTile(const QString &label, const QString &value, const QColor &color, const QString &sub = {},
          QWidget *parent = nullptr);

  QString label() const;
  QString value() const;
  QString sub() const;
  QColor color() const { return color_; }
  // The label and line as shown, after relabelling.
  QString shownLabel() const;

  void setValue(const QString &value);
  void setSub(const QString &sub);
  void setColor(const QColor &color);

protected:
  void changeEvent(QEvent *event) override;

private:
  // Texts start at the tile's leading edge whatever their own direction
  // ("ADR", "56%" would otherwise sit at the left of a right-to-left tile).
  void alignTexts();

  Text *label_;
  QLabel *value_;
  Text *sub_;
  QColor color_;
};
