// vel-lock-call: calls one function of a door-lock vendor's library in a
// process of its own, so that a library that crashes or never returns cannot
// take the front desk down with it. The desk starts it without a shell and
// stops it at its time limit.
//
//   vel-lock-call call <library> <function> [i:<integer> | s:<text>]...
//       up to 8 arguments, each passed as a 64-bit integer (a text as the
//       address of its zero-terminated UTF-8 copy); answers "ok <return value>"
//   vel-lock-call probe <library> [<function>]...
//       opens the library and looks the functions up; answers "ok"
//
// A failure answers "error <the reason>" and exits with 2. The answer is one
// line on the descriptor named by VEL_ANSWER_FD (standard output when it is
// not set): the library may print on the outputs as it likes, and whatever it
// prints never passes for the answer.

#include <QByteArray>
#include <QCoreApplication>
#include <QLibrary>
#include <QList>
#include <QStringList>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

using I = std::int64_t;

// Where the answer goes: the channel given by the desk, kept from the
// programs the library may start, else standard output.
int answerChannel() {
  static const int fd = [] {
    const char *named = std::getenv("VEL_ANSWER_FD");
    if (!named) return 1;
    char *end = nullptr;
    const long n = std::strtol(named, &end, 10);
    ::unsetenv("VEL_ANSWER_FD");
    if (end == named || *end != '\0' || n < 3 || n > 1 << 20) return 1;
    if (::fcntl(int(n), F_SETFD, FD_CLOEXEC) != 0) return 1;
    return int(n);
  }();
  return fd;
}

void answer(const QByteArray &line) {
  const QByteArray bytes = line + '\n';
  qsizetype at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::write(answerChannel(), bytes.constData() + at, size_t(bytes.size() - at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += n;
  }
}

int fail(const QString &why) {
  answer("error " + why.toUtf8());
  return 2;
}

QString missing(const QString &function) {
  return QStringLiteral("الدالة ") + function + QStringLiteral(" غير موجودة في المكتبة");
}

I invoke(QFunctionPointer f, const QList<I> &a) {
  switch (a.size()) {
  case 0: return reinterpret_cast<I (*)()>(f)();
  case 1: return reinterpret_cast<I (*)(I)>(f)(a[0]);
  case 2: return reinterpret_cast<I (*)(I, I)>(f)(a[0], a[1]);
  case 3: return reinterpret_cast<I (*)(I, I, I)>(f)(a[0], a[1], a[2]);
  case 4: return reinterpret_cast<I (*)(I, I, I, I)>(f)(a[0], a[1], a[2], a[3]);
  case 5: return reinterpret_cast<I (*)(I, I, I, I, I)>(f)(a[0], a[1], a[2], a[3], a[4]);
  case 6:
    return reinterpret_cast<I (*)(I, I, I, I, I, I)>(f)(a[0], a[1], a[2], a[3], a[4], a[5]);
  case 7:
    return reinterpret_cast<I (*)(I, I, I, I, I, I, I)>(f)(a[0], a[1], a[2], a[3], a[4], a[5],
                                                           a[6]);
  default:
    return reinterpret_cast<I (*)(I, I, I, I, I, I, I, I)>(f)(a[0], a[1], a[2], a[3], a[4],
                                                              a[5], a[6], a[7]);
  }
}

} // namespace

int main(int argc, char **argv) {
  answerChannel();
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() < 2) return fail(QStringLiteral("usage: call|probe <library> ..."));
  const QString mode = args[0];
  QLibrary library(args[1]);
  if (!library.load()) return fail(library.errorString());

  if (mode == QLatin1String("probe")) {
    for (const QString &name : args.mid(2))
      if (!library.resolve(name.toUtf8().constData())) return fail(missing(name));
    answer("ok");
    return 0;
  }
  if (mode != QLatin1String("call") || args.size() < 3)
    return fail(QStringLiteral("usage: call <library> <function> [args]"));

  const QFunctionPointer f = library.resolve(args[2].toUtf8().constData());
  if (!f) return fail(missing(args[2]));
  const QStringList given = args.mid(3);
  if (given.size() > 8) return fail(QStringLiteral("more than 8 arguments"));
  // The text copies live until the process ends, past the call.
  QList<QByteArray> texts;
  texts.reserve(given.size());
  QList<I> values;
  for (const QString &arg : given) {
    if (arg.startsWith(QLatin1String("i:"))) {
      bool ok = false;
      const I v = arg.mid(2).toLongLong(&ok);
      if (!ok) return fail(QStringLiteral("bad integer argument: ") + arg.mid(2));
      values << v;
    } else if (arg.startsWith(QLatin1String("s:"))) {
      texts << arg.mid(2).toUtf8();
      values << I(reinterpret_cast<std::intptr_t>(texts.last().constData()));
    } else {
      return fail(QStringLiteral("bad argument: ") + arg);
    }
  }
  const I result = invoke(f, values);
  answer("ok " + QByteArray::number(static_cast<qlonglong>(result)));
  return 0;
}
