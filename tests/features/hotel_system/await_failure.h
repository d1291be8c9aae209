#pragma once

#include "test_support.h"

#include <exception>
#include <utility>

namespace test {

// Runs the task to its end and gives the error it threw, or null. (A task that
// throws never finishes test::await, so failures are awaited through this.)
template <typename T> std::exception_ptr failureOf(QCoro::Task<T> &&task) {
  std::exception_ptr error;
  await([](QCoro::Task<T> t, std::exception_ptr &out) -> QCoro::Task<void> {
    try {
      co_await std::move(t);
    } catch (...) {
      out = std::current_exception();
    }
  }(std::move(task), error));
  return error;
}

} // namespace test
