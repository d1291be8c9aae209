#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <variant>

// Calls into a vendor's native library (a door-lock encoder's SDK) through
// the helper program vel-lock-call, in a process of its own with a time
// limit: a library that crashes or hangs costs that process, never the desk.
namespace VendorLibrary {

// One argument: an integer, or a text passed as the address of its
// zero-terminated UTF-8 copy.
using Arg = std::variant<qint64, QString>;

struct Answer {
  // The function's 64-bit return value; unset when the call failed, and
  // unless the helper answered and then exited normally with status 0.
  std::optional<qint64> value;
  // Why it failed: the library's or the system's words.
  QString error;
  bool timedOut = false;
};

// At most 8 arguments (more fail without a call).
QCoro::Task<Answer> call(QString library, QString function, QList<Arg> args,
                         std::chrono::milliseconds limit);
// Opens the library and looks up each named function; value 0 when all are there.
QCoro::Task<Answer> probe(QString library, QStringList functions,
                          std::chrono::milliseconds limit);

// The helper beside the running program (bin/vel-lock-call).
QString helperPath();
// Tests: the helper built in the tree.
void setHelperPathForTests(const QString &path);

} // namespace VendorLibrary
