#pragma once

#include <QWidget>

#include <functional>

class Text;

// A rounded, tappable label for choices. It keeps no selection of its own:
// the owner sets selected after a tap.
class HsPill : public QWidget {
  Q_OBJECT
public:
  HsPill(const QString &label, bool selected, std::function<void()> onTap = {},
         QWidget *parent = nullptr);

  QString label() const;
  bool selected() const { return selected_; }
  void setSelected(bool selected);
  // The colours a person sees.
  QColor fillColor() const;
  QColor borderColor() const;
  QColor labelColor() const;

signals:
  void tapped();

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  void restyle();
  void tap();

  Text *text_;
  bool selected_;
  bool pressed_ = false;
  std::function<void()> onTap_;
};
