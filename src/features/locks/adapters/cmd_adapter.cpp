/*
 * Runs the configured issue or cancel command for a card request and turns its exit code and
 * output into a result. The command line is split first and filled after, then its first part is
 * started as the program with the rest as arguments. The test method only looks for the program of
 * the issue command.
 */
#include "features/locks/adapters/cmd_adapter.h"

#include "platform/system/program_run.h"

#include <QFileInfo>

using namespace LockTemplate;

QCoro::Task<LockResult> CmdAdapter::run(LockReq req) {
  const bool cancel = req.op == QLatin1String("cancel");
  const QString line = param(cancel ? "cancel" : "issue").trimmed();
  if (line.isEmpty())
    co_return cancel ? skipped(QStringLiteral("لا يوجد أمر إلغاء مضبوط، تُرك بلا إلغاء"))
                     : done(false, QStringLiteral("أمر الإصدار غير مضبوط"));
  const QMap<QString, QString> vals = values(req);
  const QStringList parts = splitArgs(line);
  if (const auto refused = LockTemplate::refusal(parts, vals, LockSlot::Argument))
    co_return done(false, *refused);
  QStringList args;
  // Filling after the split keeps a value with blanks in one argument: enc {guest} with the guest
  // Ali Omar gives two parts, not three.
  for (const QString &arg : parts) args << fill(arg, vals, LockSlot::Argument);
  if (args.isEmpty()) co_return done(false, QStringLiteral("الأمر فارغ"));
  const QString program = args.takeFirst();
  const ProgramOutcome run = co_await ProgramRun::run(program, args, limit());
  if (!run.started)
    co_return done(false, QStringLiteral("تعذّر تشغيل الأمر: تأكد من المسار (") + run.error +
                              QLatin1Char(')'));
  if (run.timedOut) co_return done(false, QStringLiteral("انتهت مهلة انتظار الجهاز"));
  // The line break keeps the last word of one stream from joining the first of the other, which
  // would hide a whole-token match below.
  const QString output =
      (QString::fromUtf8(run.out) + QLatin1Char('\n') + QString::fromUtf8(run.err)).trimmed();
  const QString word = param("ok").trimmed();
  // An exit code other than 0 fails even when the word is there; with no word set, 0 is enough.
  const bool ok =
      run.exitCode == 0 && (word.isEmpty() || hasToken(output, word, Qt::CaseInsensitive));
  if (ok) co_return done(true, QStringLiteral("تم"));
  co_return done(false, QStringLiteral("فشل الأمر (رمز ") + QString::number(run.exitCode) +
                            QStringLiteral(") ") + cut(output));
}

QCoro::Task<LockResult> CmdAdapter::test() {
  const QString line = param("issue").trimmed();
  if (line.isEmpty()) co_return done(false, QStringLiteral("اكتب أمر الإصدار أولًا"));
  const QStringList args = splitArgs(line);
  const QString program = args.isEmpty() ? QString() : args.first();
  // A name with a slash or a drive colon is checked as a file; a bare name is left to the program
  // lookup.
  if (program.contains(QLatin1Char('/')) || program.contains(QLatin1Char('\\')) ||
      program.contains(QLatin1Char(':'))) {
    if (QFileInfo(program).isFile()) co_return done(true, QStringLiteral("وُجد الملف: ") + program);
    co_return done(false, QStringLiteral("الملف غير موجود: ") + program);
  }
  if (!ProgramRun::locate(program).isEmpty())
    co_return done(true, QStringLiteral("وُجد البرنامج: ") + program);
  co_return done(false, QStringLiteral("لم يُعثر على البرنامج: ") + program);
}
