#pragma once

#include <QString>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <utility>

namespace test {

// Runs the event loop until the task has finished and gives its result.
template <typename T> T await(QCoro::Task<T> &&task) {
  return QCoro::waitFor(std::move(task));
}
inline void await(QCoro::Task<void> &&task) {
  QCoro::waitFor(std::move(task));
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
