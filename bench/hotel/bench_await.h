#pragma once

#include <QEventLoop>
#include <QtGlobal>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

// Awaiting a task from a benchmark. QCoro::waitFor never returns from a task that throws, so
// it is not used: these run the event loop until the task has ended, whether it returned or
// threw, and give back what it threw.
namespace BenchAwait {

// What a task gives: its value, or true for a task without one.
template <typename T> using Value = std::conditional_t<std::is_void_v<T>, bool, T>;

// How a task ended: its value when it returned, what it threw when it did not.
template <typename T> struct Ended {
  std::optional<Value<T>> value;
  std::exception_ptr thrown;
  std::string error; // what it threw, told
  bool ok() const { return value.has_value(); }
};

inline std::string describe(const std::exception_ptr &error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception &e) {
    return std::string("the task threw: ") + e.what();
  } catch (...) {
    return "the task threw";
  }
}

// Runs the event loop until the task has ended.
template <typename T> Ended<T> settle(QCoro::Task<T> &&task) {
  Ended<T> ended;
  bool done = false;
  QEventLoop loop;
  auto body = [&]() -> QCoro::Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        ended.value.emplace(true);
      } else {
        ended.value.emplace(co_await std::move(task));
      }
    } catch (...) {
      ended.thrown = std::current_exception();
      ended.error = describe(ended.thrown);
    }
    done = true;
    loop.quit();
  };
  auto running = body();
  if (!done) loop.exec();
  return ended;
}

// Marks the benchmark failed with that error, unless it already failed.
inline void fail(benchmark::State &state, const std::string &error) {
  if (!state.error_occurred()) state.SkipWithError(error.c_str());
}

// The task's value. When it threw, the benchmark reports what it threw as its error and the
// value is an empty one: the caller leaves the round when state.error_occurred().
template <typename T> Value<T> await(benchmark::State &state, QCoro::Task<T> &&task) {
  Ended<T> ended = settle(std::move(task));
  if (ended.ok()) return std::move(*ended.value);
  fail(state, ended.error);
  return Value<T>{};
}

// The task's value, for steps without which no figure of the run means anything (a benchmark's
// setup, a helper without the benchmark's state): when it threw, the run stops with what it
// threw.
template <typename T> Value<T> await(QCoro::Task<T> &&task) {
  Ended<T> ended = settle(std::move(task));
  if (!ended.ok()) qFatal("%s", ended.error.c_str());
  return std::move(*ended.value);
}

} // namespace BenchAwait
