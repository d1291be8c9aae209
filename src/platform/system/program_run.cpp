#include "platform/system/program_run.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <qcoro/qcoroprocess.h>

#include <memory>

namespace ProgramRun {

QCoro::Task<ProgramOutcome> run(QString program, QStringList arguments,
                                std::chrono::milliseconds limit) {
  ProgramOutcome outcome;
  auto process = std::make_unique<QProcess>();
  process->setProgram(program);
  process->setArguments(arguments);
  process->setProcessChannelMode(QProcess::SeparateChannels);
  const bool started = co_await qCoro(*process).start(QIODevice::ReadWrite, limit);
  if (!started) {
    outcome.error = process->errorString();
    if (process->state() != QProcess::NotRunning) {
      process->kill();
      process->waitForFinished(2000);
    }
    co_return outcome;
  }
  outcome.started = true;
  process->closeWriteChannel();
  // A program that ended before the wait began is not waited for (the wait
  // would answer false).
  if (process->state() != QProcess::NotRunning)
    co_await qCoro(*process).waitForFinished(limit);
  if (process->state() != QProcess::NotRunning) {
    outcome.timedOut = true;
    process->kill();
    process->waitForFinished(2000);
  } else {
    outcome.crashed = process->exitStatus() == QProcess::CrashExit;
    outcome.exitCode = outcome.crashed ? -1 : process->exitCode();
  }
  outcome.out = process->readAllStandardOutput();
  outcome.err = process->readAllStandardError();
  co_return outcome;
}

QString locate(const QString &program) {
  if (program.contains(QLatin1Char('/'))) {
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
  }
  return QStandardPaths::findExecutable(program);
}

} // namespace ProgramRun
