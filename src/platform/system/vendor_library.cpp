#include "platform/system/vendor_library.h"

#include "platform/system/program_run.h"

#include <QCoreApplication>
#include <QDir>

namespace VendorLibrary {

namespace {

QString &helperOverride() {
  static QString path;
  return path;
}

QCoro::Task<Answer> runHelper(QStringList arguments, std::chrono::milliseconds limit) {
  Answer answer;
  const QString helper = helperPath();
  const ProgramOutcome run = co_await ProgramRun::runWithAnswer(helper, arguments, limit);
  if (!run.started) {
    answer.error = QStringLiteral("لم يبدأ برنامج الاستدعاء: ") + run.error;
    co_return answer;
  }
  if (run.timedOut) {
    answer.timedOut = true;
    answer.error = QStringLiteral("لم تُنهِ المكتبة الاستدعاء في الوقت المحدد");
    co_return answer;
  }
  // The helper answers on a channel of its own, one line, once the call has
  // returned: whatever the library printed is never read as the answer.
  // Nothing means the library ended the process before the helper answered.
  const QString stopped = QStringLiteral("توقفت المكتبة بشكل غير متوقع أثناء الاستدعاء");
  if (run.answer.isEmpty()) {
    answer.error = stopped;
    co_return answer;
  }
  const bool oneLine = run.answer.endsWith('\n') && run.answer.count('\n') == 1;
  const QString line = oneLine ? QString::fromUtf8(run.answer.chopped(1)).trimmed() : QString();
  if (line.startsWith(QLatin1String("error "))) {
    answer.error = line.mid(6);
  } else if (line == QLatin1String("ok")) {
    answer.value = 0;
  } else if (line.startsWith(QLatin1String("ok "))) {
    bool ok = false;
    const qint64 v = line.mid(3).toLongLong(&ok);
    if (ok) answer.value = v;
    else answer.error = QStringLiteral("ردّ غير مفهوم من برنامج الاستدعاء");
  } else {
    answer.error = QStringLiteral("ردّ غير مفهوم من برنامج الاستدعاء");
  }
  // A success counts only from a helper that then exits normally with 0: a
  // library can write on the helper's channel and crash or exit after it.
  if (answer.value && (run.crashed || run.exitCode != 0)) {
    answer.value.reset();
    answer.error = stopped;
  }
  co_return answer;
}

} // namespace

QCoro::Task<Answer> call(QString library, QString function, QList<Arg> args,
                         std::chrono::milliseconds limit) {
  if (args.size() > 8) {
    Answer tooMany;
    tooMany.error = QStringLiteral("more than 8 arguments");
    co_return tooMany;
  }
  QStringList arguments{QStringLiteral("call"), library, function};
  for (const Arg &a : args) {
    if (const auto *n = std::get_if<qint64>(&a))
      arguments << QStringLiteral("i:") + QString::number(*n);
    else
      arguments << QStringLiteral("s:") + std::get<QString>(a);
  }
  co_return co_await runHelper(arguments, limit);
}

QCoro::Task<Answer> probe(QString library, QStringList functions,
                          std::chrono::milliseconds limit) {
  QStringList arguments{QStringLiteral("probe"), library};
  arguments << functions;
  co_return co_await runHelper(arguments, limit);
}

QString helperPath() {
  if (!helperOverride().isEmpty()) return helperOverride();
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vel-lock-call"));
}

void setHelperPathForTests(const QString &path) {
  helperOverride() = path;
}

} // namespace VendorLibrary
