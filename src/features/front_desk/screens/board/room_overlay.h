#pragma once

#include <QWidget>

class QFrame;
class QPropertyAnimation;
class QScrollArea;

// A modal panel over the main screen: in a wide window a drawer 390 pixels
// wide at the left edge that slides in from the left, in a narrow one a sheet
// that rises from the bottom. A tap on the shade around it closes it. It owns
// the content it is given and deletes itself when closed.
class RoomOverlay : public QWidget {
  Q_OBJECT
public:
  enum class Kind { Drawer, Sheet };
  static constexpr int kDrawerWidth = 390;

  RoomOverlay(Kind kind, QWidget *screen);

  Kind kind() const { return kind_; }
  QWidget *panel() const { return panel_; }
  // Puts the content in the scrolling area, in place of the previous one.
  void setContent(QWidget *content);
  QWidget *content() const { return content_; }
  void open();
  // Closes at once; closed() follows.
  void dismiss();

signals:
  void closed();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  void fit();
  QRect panelRect() const;

  Kind kind_;
  QFrame *panel_ = nullptr;
  QScrollArea *scroll_ = nullptr;
  QWidget *content_ = nullptr;
  bool closing_ = false;
};
