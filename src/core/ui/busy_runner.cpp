/*
 * Guards a screen's coroutines with one busy flag. run is runThen without reload or message;
 * runThen raises the flag, awaits the steps in the chosen order and lowers it on success and on
 * failure alike, as long as the runner still exists.
 */
#include "core/ui/busy_runner.h"

#include "core/ui/hs_snack_bar.h"

#include <QWidget>

BusyRunner::BusyRunner(QWidget *screen, std::function<void()> onChange)
    : QObject(screen), screen_(screen), onChange_(std::move(onChange)) {}

void BusyRunner::setBusy(bool busy) {
  busy_ = busy;
  emit busyChanged(busy);
  if (onChange_) onChange_();
}

QCoro::Task<bool> BusyRunner::run(Action action) {
  const Action none;
  const Message quiet;
  co_return co_await runThen(action, none, quiet);
}

QCoro::Task<bool> BusyRunner::runThen(Action action, Action reload, Message message) {
  if (busy_) co_return false;
  // The runner is a child of the screen and can be deleted during an await, so self is tested
  // before members are touched again.
  QPointer<BusyRunner> self = this;
  const auto show = [&] {
    const std::optional<QString> text = message ? message() : std::nullopt;
    if (!text || !screen_) return;
    if (plain_)
      hs::toastPlain(screen_, *text);
    else
      hs::toast(screen_, *text);
  };
  setBusy(true);
  try {
    co_await action();
    if (self && messageFirst_) show();
    if (self && reload) co_await reload();
  } catch (...) {
    if (self) setBusy(false);
    throw;
  }
  if (!self) co_return true;
  if (!messageFirst_) show();
  setBusy(false);
  co_return true;
}
