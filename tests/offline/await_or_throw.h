#pragma once

#include "test_support.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <utility>

namespace test {
// Like await(), for tasks that may fail: the task's error is raised here
// instead of being lost inside the nested event loop.
template <typename T> T awaitOrThrow(QCoro::Task<T> &&task) {
  struct Outcome {
    T value{};
    std::exception_ptr error;
  };
  auto capture = [](QCoro::Task<T> t) -> QCoro::Task<Outcome> {
    // co_await kept out of braced initialisers: GCC 12 destroys such temporaries twice.
    Outcome out;
    try {
      out.value = co_await t;
    } catch (...) {
      out.error = std::current_exception();
    }
    co_return out;
  };
  Outcome out = await(capture(std::move(task)));
  if (out.error) std::rethrow_exception(out.error);
  return std::move(out.value);
}
} // namespace test
