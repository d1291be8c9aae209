#pragma once

#include <QObject>

// A drop-down or a spin box (dates too) takes the mouse wheel only while it
// has the keyboard focus; otherwise the wheel scrolls the page around it, so
// that scrolling a long form never changes a value on the way. One filter for
// the whole application, installed once at start-up.
class WheelGuard : public QObject {
  Q_OBJECT
public:
  // Installs the filter on the application; a second call does nothing.
  static void install();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  using QObject::QObject;
};
