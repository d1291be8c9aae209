#pragma once

#include "platform/backend/backend_error.h"

#include <QObject>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

// Tells a waiting coroutine that the watched task has finished.
class TimeLimitNotifier : public QObject {
  Q_OBJECT
signals:
  void finished();
};

namespace TimeLimit {
namespace detail {
template <typename T> struct State {
  bool done = false;
  std::exception_ptr error;
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
};

template <typename T>
QCoro::Task<void> watch(QCoro::Task<T> task, std::shared_ptr<State<T>> state,
                        std::shared_ptr<TimeLimitNotifier> notifier) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      state->value = true;
    } else {
      state->value = co_await std::move(task);
    }
  } catch (...) {
    state->error = std::current_exception();
  }
  state->done = true;
  emit notifier->finished();
}
} // namespace detail

// Waits for the task at most `limit`; after that raises BackendNetworkError
// (timed out). The task itself runs on to its end and its result is dropped.
template <typename T> QCoro::Task<T> within(QCoro::Task<T> task, std::chrono::milliseconds limit) {
  auto state = std::make_shared<detail::State<T>>();
  auto notifier = std::make_shared<TimeLimitNotifier>();
  auto watcher = detail::watch(std::move(task), state, notifier);
  if (!state->done) {
    const auto fired = co_await qCoro(notifier.get(), &TimeLimitNotifier::finished, limit);
    if (!fired && !state->done)
      throw BackendNetworkError(QStringLiteral("انتهت مهلة الاتصال بالخادم."), true);
  }
  if (state->error) std::rethrow_exception(state->error);
  if constexpr (!std::is_void_v<T>) co_return std::move(*state->value);
}
} // namespace TimeLimit
