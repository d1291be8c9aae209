#pragma once

#include <QEventLoop>
#include <QString>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace test {

// Runs the event loop until the task has finished and gives its result, or
// rethrows its exception. (QCoro::waitFor loses a thrown exception and never
// returns, so it is not used.)
template <typename T> T await(QCoro::Task<T> &&task) {
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
  std::exception_ptr error;
  bool done = false;
  QEventLoop loop;
  auto body = [&]() -> QCoro::Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
      } else {
        result.emplace(co_await std::move(task));
      }
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
    loop.quit();
  };
  auto running = body();
  if (!done) loop.exec();
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// A fresh folder for one test, removed afterwards.
class TempFolder {
public:
  TempFolder() { dir_.setAutoRemove(true); }
  QString path() const { return dir_.path(); }
  QString file(const QString &name) const { return dir_.filePath(name); }

private:
  QTemporaryDir dir_;
};

// A fresh, open local database in its own temporary data folder.
class FreshDb {
public:
  FreshDb();
  ~FreshDb();
  QString dir() const { return folder_.path(); }

private:
  TempFolder folder_;
};

} // namespace test
