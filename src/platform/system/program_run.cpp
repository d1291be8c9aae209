#include "platform/system/program_run.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <qcoro/qcoroprocess.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace ProgramRun {

namespace {

// Appends what fits below the bound; the rest is dropped.
void keep(QByteArray &into, const QByteArray &bytes, qsizetype bound) {
  const qsizetype room = bound - into.size();
  if (room > 0) into.append(bytes.left(room));
}

// The pipe of a program's answer: this process reads, the program writes.
class AnswerPipe {
public:
  AnswerPipe() = default;
  AnswerPipe(const AnswerPipe &) = delete;
  AnswerPipe &operator=(const AnswerPipe &) = delete;
  ~AnswerPipe() {
    closeWrite();
    if (read_ >= 0) ::close(read_);
  }

  bool open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read_ = fds[0];
    write_ = fds[1];
    // Descriptors 0 to 2 become the program's own outputs: the write end goes above them.
    if (write_ <= 2) {
      const int moved = ::fcntl(write_, F_DUPFD_CLOEXEC, 3);
      ::close(write_);
      write_ = moved;
    }
    return write_ >= 0;
  }
  int writeEnd() const { return write_; }
  void closeWrite() {
    if (write_ >= 0) ::close(write_);
    write_ = -1;
  }
  // What was written so far, up to the bound; never waits (a process the
  // program left behind may still hold the write end).
  QByteArray drain(qsizetype bound) {
    QByteArray out;
    if (read_ < 0) return out;
    ::fcntl(read_, F_SETFL, ::fcntl(read_, F_GETFL) | O_NONBLOCK);
    char buffer[1024];
    while (out.size() < bound) {
      const ssize_t n = ::read(read_, buffer, sizeof buffer);
      if (n > 0) keep(out, QByteArray(buffer, qsizetype(n)), bound);
      else if (n < 0 && errno == EINTR) continue;
      else break;
    }
    return out;
  }

private:
  int read_ = -1;
  int write_ = -1;
};

struct Kept {
  QByteArray out;
  QByteArray err;
};

QCoro::Task<ProgramOutcome> runIn(QString program, QStringList arguments,
                                  std::chrono::milliseconds limit, bool withAnswer) {
  ProgramOutcome outcome;
  AnswerPipe answer;
  if (withAnswer && !answer.open()) {
    outcome.error = QString::fromLocal8Bit(std::strerror(errno));
    co_return outcome;
  }
  const int answerFd = withAnswer ? answer.writeEnd() : -1;
  auto process = std::make_unique<QProcess>();
  process->setProgram(program);
  process->setArguments(arguments);
  process->setProcessChannelMode(QProcess::SeparateChannels);
  if (withAnswer) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kAnswerFdVariable), QString::number(answerFd));
    process->setProcessEnvironment(env);
  }
  // In the child before it starts the program: a group of its own, so that at
  // the limit whatever it started goes with it; the answer's end kept open.
  process->setChildProcessModifier([answerFd] {
    ::setpgid(0, 0);
    if (answerFd >= 0) ::fcntl(answerFd, F_SETFD, 0);
  });
  // The outputs are kept up to their bound as they arrive: a program that
  // prints without end costs no memory here.
  auto kept = std::make_shared<Kept>();
  QProcess *p = process.get();
  QObject::connect(p, &QProcess::readyReadStandardOutput, p,
                   [p, kept] { keep(kept->out, p->readAllStandardOutput(), kKept); });
  QObject::connect(p, &QProcess::readyReadStandardError, p,
                   [p, kept] { keep(kept->err, p->readAllStandardError(), kKept); });
  const bool started = co_await qCoro(*process).start(QIODevice::ReadWrite, limit);
  answer.closeWrite();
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
    if (const qint64 pid = process->processId(); pid > 0) ::kill(-pid_t(pid), SIGKILL);
    process->kill();
    process->waitForFinished(2000);
  } else {
    outcome.crashed = process->exitStatus() == QProcess::CrashExit;
    outcome.exitCode = outcome.crashed ? -1 : process->exitCode();
  }
  keep(kept->out, process->readAllStandardOutput(), kKept);
  keep(kept->err, process->readAllStandardError(), kKept);
  process->disconnect();
  outcome.out = kept->out;
  outcome.err = kept->err;
  if (withAnswer) outcome.answer = answer.drain(kAnswerKept);
  co_return outcome;
}

} // namespace

QCoro::Task<ProgramOutcome> run(QString program, QStringList arguments,
                                std::chrono::milliseconds limit) {
  co_return co_await runIn(std::move(program), std::move(arguments), limit, false);
}

QCoro::Task<ProgramOutcome> runWithAnswer(QString program, QStringList arguments,
                                          std::chrono::milliseconds limit) {
  co_return co_await runIn(std::move(program), std::move(arguments), limit, true);
}

QString locate(const QString &program) {
  if (program.contains(QLatin1Char('/'))) {
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
  }
  return QStandardPaths::findExecutable(program);
}

} // namespace ProgramRun
