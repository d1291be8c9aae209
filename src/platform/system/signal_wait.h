#pragma once

#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <optional>
#include <utility>

namespace SignalWait {
namespace detail {
// Where the wait stands: resumed once, by whichever of its ends comes first.
struct State {
  std::coroutine_handle<> waiting;
  std::optional<bool> fired;

  void end(bool byTheSignal) {
    if (fired) return;
    fired = byTheSignal;
    if (const std::coroutine_handle<> h = std::exchange(waiting, {})) h.resume();
  }
};

struct Ended {
  State &state;
  bool await_ready() const noexcept { return state.fired.has_value(); }
  void await_suspend(std::coroutine_handle<> h) const noexcept { state.waiting = h; }
  bool await_resume() const noexcept { return *state.fired; }
};
} // namespace detail

// Waits for the next emission of `signal` by `sender`, at most `limit` (without a limit when
// it is negative): true when the signal came, false when the limit passed or the sender went
// away first.
//
// Every end of the wait (the signal, the limit, the sender's end) reaches it through a call
// queued to a receiver that the wait owns, on a later turn of the event loop, so it is never
// resumed inside the sender's own emission. A signal and a limit that come in the same turn
// resume it once: the call queued for the other goes with the receiver when the wait ends.
// (A wait whose queued call is addressed to the sender itself would be resumed a second time,
// after it has ended, when the sender outlives it.)
template <typename Sender, typename Signal>
QCoro::Task<bool> within(Sender *sender, Signal signal, std::chrono::milliseconds limit) {
  detail::State state;
  QTimer timer;
  timer.setSingleShot(true);
  // Declared last, so gone first: with it go its connections and the calls queued to it.
  QObject receiver;
  QObject::connect(
      sender, signal, &receiver, [&state] { state.end(true); }, Qt::QueuedConnection);
  QObject::connect(
      sender, &QObject::destroyed, &receiver, [&state] { state.end(false); }, Qt::QueuedConnection);
  if (limit.count() >= 0) {
    QObject::connect(
        &timer, &QTimer::timeout, &receiver, [&state] { state.end(false); }, Qt::QueuedConnection);
    timer.start(limit);
  }
  const detail::Ended ended{state};
  co_return co_await ended;
}
} // namespace SignalWait
