#include "platform/system/worker_thread.h"

#include <QObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace {
// What the worker and the waiting coroutine share: whether the work has
// ended, and the coroutine to resume when it ends after the wait began.
struct WorkState {
  std::mutex lock;
  bool ended = false;
  std::coroutine_handle<> waiting;
  std::exception_ptr error;
};

// Resumes the coroutine through the event loop of the thread it waits on.
struct WorkEnded {
  std::shared_ptr<WorkState> state;
  QObject *context; // lives on the waiting thread

  bool await_ready() {
    const std::lock_guard guard(state->lock);
    return state->ended;
  }
  bool await_suspend(std::coroutine_handle<> h) {
    const std::lock_guard guard(state->lock);
    if (state->ended) return false; // ended meanwhile: go on at once
    state->waiting = h;
    return true;
  }
  void await_resume() {}
};
} // namespace

QCoro::Task<void> onWorkerThread(const std::function<void()> &work) {
  QObject context;
  auto state = std::make_shared<WorkState>();
  std::thread worker([&work, state, ctx = &context] {
    std::exception_ptr error;
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    const std::lock_guard guard(state->lock);
    state->error = error;
    state->ended = true;
    if (const std::coroutine_handle<> h = state->waiting)
      QMetaObject::invokeMethod(
          ctx, [h] { h.resume(); }, Qt::QueuedConnection);
  });
  // A named local: GCC 12 destroys a class temporary of an awaited expression twice.
  WorkEnded ended{state, &context};
  co_await ended;
  worker.join();
  if (state->error) std::rethrow_exception(state->error);
}
