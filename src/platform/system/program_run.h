#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>

// Runs a program to its end, without a shell: the arguments reach it as they
// are. A program still running at the limit is stopped (killed).
struct ProgramOutcome {
  bool started = false;
  bool timedOut = false;
  // Ended by a signal or a crash rather than by exiting.
  bool crashed = false;
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
  // Why it did not start (the system's words).
  QString error;
};

namespace ProgramRun {
QCoro::Task<ProgramOutcome> run(QString program, QStringList arguments,
                                std::chrono::milliseconds limit);
// The program's full path when it is found on the search path (or is a path
// to an executable file); empty when it is not.
QString locate(const QString &program);
} // namespace ProgramRun
