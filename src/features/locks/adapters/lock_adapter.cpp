/*
 * Builds the adapter for a configured type and holds the text handling that the adapters share. A
 * request passes through values, which cleans its text, then refusal, which tests the templates
 * with those values, and last fill, which puts the values in. The check and the fill both go
 * through expand, so a check speaks for the filled text only as far as both use the same slot. The
 * integer parser returns none for unreadable text and leaves the default to its caller.
 */
#include "features/locks/adapters/lock_adapter.h"

#include "features/locks/adapters/cmd_adapter.h"
#include "features/locks/adapters/dll_adapter.h"
#include "features/locks/adapters/net_adapter.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

std::unique_ptr<LockAdapter> LockAdapter::of(const QString &type, const LockParams &p) {
  if (type == QLatin1String("cmd")) return std::make_unique<CmdAdapter>(p);
  if (type == QLatin1String("net")) return std::make_unique<NetAdapter>(p);
  if (type == QLatin1String("dll")) return std::make_unique<DllAdapter>(p);
  return nullptr;
}

std::chrono::milliseconds LockAdapter::limit() const {
  // Bounded before it is counted in milliseconds, which a stored value near
  // the largest integer would overflow.
  const qint64 seconds = LockTemplate::integer(param("timeout")).value_or(kDefaultSeconds);
  // For example 0 and -5 give 15, 1 stays 1, and 900 gives 300.
  return std::chrono::seconds(seconds < kMinSeconds ? kDefaultSeconds
                                                    : std::min(seconds, kMaxSeconds));
}

LockResult LockAdapter::done(bool ok, const QString &message) {
  LockResult r;
  r.ok = ok;
  r.message = message;
  return r;
}

// The result is also ok, so a cancel with nothing set up does not read as a failure; the skipped
// flag tells it from a request that was carried out.
LockResult LockAdapter::skipped(const QString &message) {
  LockResult r = done(true, message);
  r.skipped = true;
  return r;
}

namespace LockTemplate {

namespace {

QString compact(const QDateTime &t) {
  return t.toString(QStringLiteral("yyyyMMddHHmm"));
}

QString slotted(const QString &value, LockSlot slot) {
  switch (slot) {
  case LockSlot::Plain: return value;
  case LockSlot::Url: return QString::fromLatin1(QUrl::toPercentEncoding(value));
  case LockSlot::Json: {
    QString out;
    for (const QChar c : value) {
      if (c == QLatin1Char('"') || c == QLatin1Char('\\')) out += QLatin1Char('\\') + QString(c);
      else if (c == QLatin1Char('\n')) out += QStringLiteral("\\n");
      else if (c == QLatin1Char('\r')) out += QStringLiteral("\\r");
      else if (c == QLatin1Char('\t')) out += QStringLiteral("\\t");
      else if (c.unicode() < 0x20)
        out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
      else out += c;
    }
    return out;
  }
  // Inner line breaks and tabs survive clean(), and here they go: a break in a header value or a
  // TCP message would start a new line of it.
  case LockSlot::Line: {
    QString out;
    for (const QChar c : value)
      if (c.category() != QChar::Other_Control) out += c;
    return out;
  }
  case LockSlot::Argument: {
    // Dashes and blanks are dropped in any mix, so "- -12" gives "12", while "12-3" stays whole.
    qsizetype i = 0;
    while (i < value.size() && (value[i] == QLatin1Char('-') || value[i].isSpace())) ++i;
    return value.mid(i);
  }
  }
  return value;
}

bool wordChar(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_');
}

const QRegularExpression &placeholder() {
  static const QRegularExpression name(QStringLiteral("\\{(\\w+)\\}"));
  return name;
}

// The text filled as fill() does; `origin`, when given, gets for each
// character of the result the name whose value it came from (empty for the
// template's own characters).
QString expand(const QString &text, const QMap<QString, QString> &values, LockSlot slot,
               QStringList *origin) {
  QString out;
  // One origin entry per appended character keeps origin as long as the result, so leavesFolder()
  // can index both alike.
  const auto append = [&](const QString &piece, const QString &from) {
    out += piece;
    if (origin)
      for (qsizetype i = 0; i < piece.size(); ++i) origin->append(from);
  };
  qsizetype at = 0;
  // One pass over the template alone, so braces inside a value are not expanded.
  for (auto it = placeholder().globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    append(text.mid(at, m.capturedStart() - at), {});
    const QString key = m.captured(1);
    if (values.contains(key)) append(slotted(values.value(key), slot), key);
    else append(m.captured(0), {});
    at = m.capturedEnd();
  }
  append(text.mid(at), {});
  return out;
}

// A step of a path made of dots only ("..", "..."), blanks around it aside.
bool dotsOnly(const QString &step) {
  const QString s = step.trimmed();
  return s.size() >= 2 && s.count(QLatin1Char('.')) == s.size();
}

// What a name of a path may hold; anything else ends a step ("/", "\\",
// ":", "=", a quote...).
bool stepChar(QChar c) {
  return wordChar(c) || c.isSpace() || c == QLatin1Char('-') || c == QLatin1Char('.');
}

QString outOfFolder(const QString &key) {
  return QStringLiteral("رُفض الطلب: قيمة {") + key + QStringLiteral("} تخرج من مجلد القفل (..)");
}

} // namespace

QMap<QString, QString> values(const LockReq &req) {
  const QString fromD = LockText::ymd(req.from), fromT = LockText::hm(req.from);
  const QString toD = LockText::ymd(req.to), toT = LockText::hm(req.to);
  return {{QStringLiteral("room"), clean(req.room)},
          {QStringLiteral("lock"), clean(req.lock)},
          {QStringLiteral("guest"), clean(req.guest)},
          {QStringLiteral("count"), QString::number(req.count)},
          {QStringLiteral("key"), QString::number(req.keyNo)},
          {QStringLiteral("from"), fromD + QLatin1Char(' ') + fromT},
          {QStringLiteral("to"), toD + QLatin1Char(' ') + toT},
          {QStringLiteral("from_date"), fromD},
          {QStringLiteral("from_time"), fromT},
          {QStringLiteral("to_date"), toD},
          {QStringLiteral("to_time"), toT},
          {QStringLiteral("from_compact"), compact(req.from)},
          {QStringLiteral("to_compact"), compact(req.to)}};
}

QStringList used(const QString &text, const QMap<QString, QString> &values) {
  QStringList names;
  for (auto it = placeholder().globalMatch(text); it.hasNext();)
    if (const QString key = it.next().captured(1); values.contains(key)) names << key;
  return names;
}

std::optional<QString> leavesFolder(const QStringList &templates,
                                    const QMap<QString, QString> &values, LockSlot slot) {
  static const QRegularExpression step(QStringLiteral("[/\\\\]"));
  for (const QString &text : templates) {
    // First the values by themselves, before a slot escapes their slashes: "a/../b" is refused
    // here, though its Url form holds no slash.
    for (const QString &key : used(text, values))
      for (const QString &part : values.value(key).split(step))
        if (dotsOnly(part)) return outOfFolder(key);
    // Then the filled text, for steps that arise only there. A value "-.." becomes ".." in the
    // Argument slot, and ".{room}" with the room "." gives ".." too.
    QStringList origin;
    const QString filled = expand(text, values, slot, &origin);
    qsizetype start = 0;
    // Runs one past the end so that the last step, which no separator closes, is tested as well.
    for (qsizetype i = 0; i <= filled.size(); ++i) {
      if (i < filled.size() && stepChar(filled[i])) continue;
      // A dots-only step is refused only if a value supplied some of it; in "../{room}" the first
      // step is all template and passes.
      if (dotsOnly(filled.mid(start, i - start)))
        for (qsizetype j = start; j < i; ++j)
          if (!origin[j].isEmpty()) return outOfFolder(origin[j]);
      start = i + 1;
    }
  }
  return std::nullopt;
}

std::optional<QString> emptyValue(const QStringList &templates,
                                  const QMap<QString, QString> &values, LockSlot slot) {
  // Tested as filled, not as cleaned: "--" is a value in the Plain slot but empty in the Argument
  // slot.
  for (const QString &text : templates)
    for (const QString &key : used(text, values))
      if (key != QLatin1String("guest") && slotted(values.value(key), slot).isEmpty())
        return QStringLiteral("رُفض الطلب: قيمة {") + key +
               QStringLiteral("} فارغة بعد حذف الرموز غير المسموح بها");
  return std::nullopt;
}

std::optional<QString> refusal(const QStringList &templates, const QMap<QString, QString> &values,
                               LockSlot slot) {
  if (auto out = leavesFolder(templates, values, slot)) return out;
  return emptyValue(templates, values, slot);
}

QString fill(const QString &text, const QMap<QString, QString> &values, LockSlot slot) {
  return expand(text, values, slot, nullptr);
}

// Quotes, braces, commas and backslashes are among what goes, so "A,{1}" gives "A1". White space
// stays inside the text, line breaks included, and the Line and Json slots deal with those.
QString clean(const QString &text) {
  QString out;
  for (const QChar c : text) {
    const ushort u = c.unicode();
    const bool ascii = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                       (u >= '0' && u <= '9') || u == '_';
    if (ascii || c.isSpace() || u == ':' || u == '-' || u == '.' || u == '/' ||
        (u >= 0x0600 && u <= 0x06FF))
      out += c;
  }
  return out.trimmed();
}

QStringList splitArgs(const QString &line) {
  QStringList args;
  QString current;
  bool quoted = false, marked = false;
  const auto flush = [&] {
    // The mark keeps an argument written as "", which is empty but meant. So a "b c" "" gives
    // three arguments: a, b c and an empty one.
    if (!current.isEmpty() || marked) args << current;
    current.clear();
    marked = false;
  };
  for (const QChar c : line) {
    if (c == QLatin1Char('"')) {
      // Quotes toggle in the middle of a word too: n="x y" gives n=x y. An unclosed quote runs to
      // the end of the line.
      quoted = !quoted;
      marked = true;
    } else if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
      flush();
    } else {
      current += c;
    }
  }
  flush();
  return args;
}

std::optional<qint64> integer(const QString &text) {
  QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool negative = false;
  // The sign is taken off by hand so that it also works before 0x: "-0x10" gives -16. A second
  // sign, as in "+-5", gives none.
  if (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-'))) {
    negative = t.startsWith(QLatin1Char('-'));
    t = t.mid(1);
  }
  bool ok = false;
  qint64 v = 0;
  if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    v = t.mid(2).toLongLong(&ok, 16);
  else if (!t.isEmpty() && t.front().isDigit())
    v = t.toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return negative ? -v : v;
}

QString cut(const QString &text) {
  return text.left(160);
}

bool hasToken(const QString &text, const QString &word, Qt::CaseSensitivity cs) {
  if (word.isEmpty()) return false;
  // Moves on by one character after a failed spot: with OK in "BOOK OK" the match at 2 is joined
  // to a letter and the one at 5 counts.
  for (qsizetype at = text.indexOf(word, 0, cs); at >= 0; at = text.indexOf(word, at + 1, cs)) {
    const qsizetype end = at + word.size();
    // An edge of the word that is itself no word character needs no boundary, so "code:" is found
    // in "code:0".
    const bool startOk = at == 0 || !wordChar(text[at - 1]) || !wordChar(word.front());
    const bool endOk = end >= text.size() || !wordChar(text[end]) || !wordChar(word.back());
    if (startOk && endOk) return true;
  }
  return false;
}

} // namespace LockTemplate
