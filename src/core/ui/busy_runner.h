#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// Runs a screen's asynchronous actions one at a time while the screen shows
// that it is busy. A second action asked for while one runs is dropped.
//
// Build the actions in named locals before awaiting run (GCC 12 destroys class
// temporaries of an awaited call twice).
class BusyRunner : public QObject {
  Q_OBJECT
public:
  using Action = std::function<QCoro::Task<void>()>;
  // The message to show when the action is done, or nothing.
  using Message = std::function<std::optional<QString>()>;

  // screen owns the runner and shows its messages; onChange runs each time the
  // runner becomes busy or idle (the screen redraws its buttons).
  explicit BusyRunner(QWidget *screen, std::function<void()> onChange = {});

  bool busy() const { return busy_; }
  // Messages as plain bars at the bottom edge, each after the one shown,
  // instead of one floating bar.
  void setPlainMessages(bool plain) { plain_ = plain; }
  // runThen shows the message as soon as the action is done, before the
  // reload, instead of after it.
  void setMessageFirst(bool first) { messageFirst_ = first; }

  // Drop: runs the action while busy. False when one was already running.
  // What the action throws comes out of run, with the runner idle again.
  QCoro::Task<bool> run(Action action);
  // After: the action, then reload, then the message (a snack bar); busy until
  // the message shows (with setMessageFirst: the action, the message, then
  // reload). Nothing follows the action once the screen is gone.
  QCoro::Task<bool> runThen(Action action, Action reload, Message message);

signals:
  void busyChanged(bool busy);

private:
  void setBusy(bool busy);

  QPointer<QWidget> screen_;
  std::function<void()> onChange_;
  bool busy_ = false;
  bool plain_ = false;
  bool messageFirst_ = false;
};
