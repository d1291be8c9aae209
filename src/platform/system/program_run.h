#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>

// Runs a program to its end, without a shell: the arguments reach it as they
// are. The program leads a process group of its own; at the limit the whole
// group is stopped (killed), with whatever the program started.
struct ProgramOutcome {
  bool started = false;
  bool timedOut = false;
  // Ended by a signal or a crash rather than by exiting.
  bool crashed = false;
  int exitCode = -1;
  // The first ProgramRun::kKept bytes of each; the rest was read and dropped.
  QByteArray out;
  QByteArray err;
  // What the program wrote on its answer channel (runWithAnswer only), at
  // most ProgramRun::kAnswerKept bytes.
  QByteArray answer;
  // Why it did not start (the system's words).
  QString error;
};

namespace ProgramRun {
inline constexpr qsizetype kKept = 64 * 1024;
inline constexpr qsizetype kAnswerKept = 4 * 1024;
// The environment variable that names the answer channel's descriptor.
inline constexpr char kAnswerFdVariable[] = "VEL_ANSWER_FD";

QCoro::Task<ProgramOutcome> run(QString program, QStringList arguments,
                                std::chrono::milliseconds limit);
// The same, and the program gets a channel of its own for its answer: a pipe
// whose write end it inherits, the descriptor's number in kAnswerFdVariable.
// Nothing the program prints on its outputs can pass for its answer.
QCoro::Task<ProgramOutcome> runWithAnswer(QString program, QStringList arguments,
                                          std::chrono::milliseconds limit);
// The program's full path when it is found on the search path (or is a path
// to an executable file); empty when it is not.
QString locate(const QString &program);
} // namespace ProgramRun
