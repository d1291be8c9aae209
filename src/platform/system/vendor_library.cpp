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
  const ProgramOutcome run = co_await ProgramRun::run(helper, arguments, limit);
  if (!run.started) {
    answer.error = QStringLiteral("لم يبدأ برنامج الاستدعاء: ") + run.error;
    co_return answer;
  }
  if (run.timedOut) {
    answer.timedOut = true;
    answer.error = QStringLiteral("لم تُنهِ المكتبة الاستدعاء في الوقت المحدد");
    co_return answer;
  }
  // The last line that the helper printed carries the answer; nothing means
  // the library ended the process before the helper could answer.
  const QStringList lines =
      QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  const QString last = lines.isEmpty() ? QString() : lines.last().trimmed();
  if (last.startsWith(QLatin1String("error "))) {
    answer.error = last.mid(6);
  } else if (last == QLatin1String("ok")) {
    answer.value = 0;
  } else if (last.startsWith(QLatin1String("ok "))) {
    bool ok = false;
    const qint64 v = last.mid(3).toLongLong(&ok);
    if (ok) answer.value = v;
    else answer.error = QStringLiteral("ردّ غير مفهوم من برنامج الاستدعاء");
  } else {
    answer.error = QStringLiteral("توقفت المكتبة بشكل غير متوقع أثناء الاستدعاء");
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
