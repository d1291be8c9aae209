#pragma once

#include <QPixmap>
#include <QScrollArea>

class QLabel;

// A picture in a frame that can be zoomed and moved: it starts fitted to the
// frame's width; Ctrl + the wheel zooms about the pointer, the wheel alone
// scrolls, and the scroll bars (or a drag) move it.
class ZoomImage : public QScrollArea {
  Q_OBJECT
public:
  static constexpr double kMin = 0.1;
  static constexpr double kMax = 8.0;
  static constexpr double kStep = 1.25;

  explicit ZoomImage(QWidget *parent = nullptr);

  // Shows the picture fitted to the width.
  void setImage(const QPixmap &pix);
  // Shows a text in the picture's place (nothing to zoom).
  void setText(const QString &text);
  bool hasImage() const { return !pix_.isNull(); }

  double scale() const { return scale_; }
  // The scale at which the picture fills the frame's width (never above 1:
  // a small picture is not blown up to fit).
  double fitScale() const;
  void zoomIn() { setScale(scale_ * kStep); }
  void zoomOut() { setScale(scale_ / kStep); }
  void fitWidth();
  void setScale(double s);

signals:
  void scaleChanged(double scale);

protected:
  void wheelEvent(QWheelEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;

private:
  // Scales about a point of the viewport, which keeps its place on the picture.
  void scaleAbout(double s, QPointF at);

  QLabel *label_;
  QPixmap pix_;
  double scale_ = 1;
  bool fitted_ = true; // follows the frame's width until zoomed by hand
  QPoint drag_;
  bool dragging_ = false;
};
