#include "core/ui/wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>

namespace {
// The controls whose value the wheel turns.
bool turnsOnWheel(QObject *o) {
  return qobject_cast<QComboBox *>(o) || qobject_cast<QAbstractSpinBox *>(o);
}

// The control or its own line (an editable drop-down, a spin box's text) has the focus.
bool focused(const QWidget *w) {
  const QWidget *f = QApplication::focusWidget();
  return f && (f == w || w->isAncestorOf(f));
}
} // namespace

void WheelGuard::install() {
  static WheelGuard *guard = nullptr;
  if (guard || !qApp) return;
  guard = new WheelGuard(qApp);
  qApp->installEventFilter(guard);
}

bool WheelGuard::eventFilter(QObject *watched, QEvent *event) {
  switch (event->type()) {
  case QEvent::Polish:
    // Qt gives these the focus on a wheel turn over them (and the turn then
    // changes them): only a click or the tab key gives it here.
    if (turnsOnWheel(watched)) {
      auto *w = static_cast<QWidget *>(watched);
      if (w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
    }
    break;
  case QEvent::Wheel:
    if (turnsOnWheel(watched) && !focused(static_cast<QWidget *>(watched))) {
      // Not this control's: the event goes on to the widgets around it.
      event->ignore();
      return true;
    }
    break;
  default:
    break;
  }
  return false;
}
