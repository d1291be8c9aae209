#pragma once

#include <QTest>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace test {

// A task started at once and followed to its end, for a test that must not wait for that end
// forever: endsWithin turns the event loop until the task has ended, at most a generous bound,
// so a task that never ends fails the test instead of hanging it. What the task leaves is kept
// apart from this object, so a task that ends after the test has stopped waiting reaches no
// freed memory.
template <typename T> class StartedTask {
public:
  explicit StartedTask(QCoro::Task<T> &&task) : state_(std::make_shared<State>()) {
    follow(std::move(task), state_);
  }

  bool ended() const { return state_->ended; }
  // False when the task had not ended within the bound.
  bool endsWithin(int boundMs) const {
    const std::shared_ptr<State> state = state_;
    return QTest::qWaitFor([state] { return state->ended; }, boundMs);
  }
  // What the ended task raised; null when it raised nothing.
  std::exception_ptr error() const { return state_->error; }
  // The error the ended task raised, when it is of type E.
  template <typename E> std::optional<E> errorAs() const {
    if (!state_->error) return std::nullopt;
    try {
      std::rethrow_exception(state_->error);
    } catch (const E &e) {
      return e;
    } catch (...) {
    }
    return std::nullopt;
  }

private:
  struct State {
    bool ended = false;
    std::exception_ptr error;
  };

  static QCoro::Task<void> follow(QCoro::Task<T> task, std::shared_ptr<State> state) {
    try {
      co_await std::move(task);
    } catch (...) {
      state->error = std::current_exception();
    }
    state->ended = true;
  }

  std::shared_ptr<State> state_;
};

} // namespace test
