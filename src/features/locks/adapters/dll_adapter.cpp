/*
 * Calls one function of the vendor's library for a card request and compares the number it returns
 * with the configured success value. The argument list is checked for refusals, then turned into
 * typed arguments, and the call goes out only when both steps pass. The test method probes the
 * library with whichever function names are set.
 */
#include "features/locks/adapters/dll_adapter.h"

using namespace LockTemplate;

QList<VendorLibrary::Arg> DllAdapter::arguments(const QString &list,
                                                const QMap<QString, QString> &values,
                                                QString *refusal) {
  QList<VendorLibrary::Arg> args;
  for (const QString &raw : list.split(QLatin1Char(','))) {
    const QString piece = raw.trimmed();
    // Skipped, so an empty list gives a call without arguments and a trailing comma adds none.
    if (piece.isEmpty()) continue;
    const qsizetype colon = piece.indexOf(QLatin1Char(':'));
    // A piece with no kind before a colon is text as a whole: {lock} and :5 both count as s. Only
    // i makes a number; any other kind passes text.
    const bool plain = colon <= 0;
    const QString kind = plain ? QStringLiteral("s") : piece.left(colon).toLower();
    const QString text = plain ? piece : piece.mid(colon + 1);
    const QString value = fill(text, values);
    if (kind == QLatin1String("i")) {
      const std::optional<qint64> n = integer(value);
      // A literal that is no number passes 0; a request's own value must be one.
      if (const QStringList names = used(text, values); !n && !names.isEmpty()) {
        if (refusal)
          *refusal = QStringLiteral("رُفض الطلب: قيمة {") + names.first() +
                     QStringLiteral("} ليست رقمًا والدالة تنتظر رقمًا");
        return {};
      }
      args << VendorLibrary::Arg(n.value_or(0));
    } else {
      args << VendorLibrary::Arg(value);
    }
  }
  return args;
}

QCoro::Task<LockResult> DllAdapter::run(LockReq req) {
  const bool cancel = req.op == QLatin1String("cancel");
  const QString fn = param(cancel ? "cancelFn" : "issueFn").trimmed();
  if (fn.isEmpty())
    co_return cancel ? skipped(QStringLiteral("لا توجد دالة إلغاء مضبوطة"))
                     : done(false, QStringLiteral("دالة الإصدار غير مضبوطة"));
  const QString list = param(cancel ? "cancelArgs" : "issueArgs");
  const QMap<QString, QString> vals = values(req);
  if (const auto refused = LockTemplate::refusal({list}, vals)) co_return done(false, *refused);
  QString refusal;
  const QList<VendorLibrary::Arg> args = arguments(list, vals, &refusal);
  // The refusal text decides, not the list, since an empty list is also a valid call with no
  // arguments.
  if (!refusal.isEmpty()) co_return done(false, refusal);
  if (args.size() > 8) co_return done(false, QStringLiteral("عدد معاملات الدالة أكبر من 8"));
  const QString path = param("path").trimmed();
  const auto answer = co_await VendorLibrary::call(path, fn, args, limit());
  if (!answer.value)
    co_return done(false,
                   QStringLiteral("تعذّر استدعاء المكتبة: تأكد من المسار والاسم وأنها 64 بت (") +
                       answer.error + QLatin1Char(')'));
  // Only the low 32 bits count, read as signed: an answer of 4294967295 becomes -1.
  const qint32 code = qint32(quint32(quint64(*answer.value) & 0xffffffffu));
  // Unset or unreadable, the success value is 0.
  const qint64 expected = integer(param("okValue")).value_or(0);
  if (code == expected) co_return done(true, QStringLiteral("تم"));
  co_return done(false, QStringLiteral("أعادت المكتبة الرمز ") + QString::number(code) +
                            QStringLiteral(" (المتوقع ") + QString::number(expected) +
                            QLatin1Char(')'));
}

QCoro::Task<LockResult> DllAdapter::test() {
  QStringList functions;
  // Blank names are left out, so a missing cancel function does not fail the test.
  for (const char *key : {"issueFn", "cancelFn"})
    if (const QString fn = param(key).trimmed(); !fn.isEmpty()) functions << fn;
  const QString path = param("path").trimmed();
  const auto answer = co_await VendorLibrary::probe(path, functions, limit());
  if (answer.value) co_return done(true, QStringLiteral("فُتحت المكتبة ووُجدت الدوال"));
  co_return done(false, QStringLiteral("تعذّر فتح المكتبة أو إيجاد الدالة (") + answer.error +
                            QLatin1Char(')'));
}
