#include "features/locks/adapters/lock_adapter.h"

#include "features/locks/adapters/cmd_adapter.h"
#include "features/locks/adapters/dll_adapter.h"
#include "features/locks/adapters/net_adapter.h"

#include <QRegularExpression>
#include <QUrl>

std::unique_ptr<LockAdapter> LockAdapter::of(const QString &type, const LockParams &p) {
  if (type == QLatin1String("cmd")) return std::make_unique<CmdAdapter>(p);
  if (type == QLatin1String("net")) return std::make_unique<NetAdapter>(p);
  if (type == QLatin1String("dll")) return std::make_unique<DllAdapter>(p);
  return nullptr;
}

std::chrono::milliseconds LockAdapter::limit() const {
  const qint64 seconds = LockTemplate::integer(param("timeout")).value_or(15);
  return std::chrono::seconds(seconds > 0 ? seconds : 15);
}

LockResult LockAdapter::done(bool ok, const QString &message) {
  LockResult r;
  r.ok = ok;
  r.message = message;
  return r;
}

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
  case LockSlot::Line: {
    QString out;
    for (const QChar c : value)
      if (c.category() != QChar::Other_Control) out += c;
    return out;
  }
  case LockSlot::Argument: {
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

static const QRegularExpression &placeholder() {
  static const QRegularExpression name(QStringLiteral("\\{(\\w+)\\}"));
  return name;
}

QStringList used(const QString &text, const QMap<QString, QString> &values) {
  QStringList names;
  for (auto it = placeholder().globalMatch(text); it.hasNext();)
    if (const QString key = it.next().captured(1); values.contains(key)) names << key;
  return names;
}

std::optional<QString> leavesFolder(const QStringList &templates,
                                    const QMap<QString, QString> &values) {
  static const QRegularExpression step(QStringLiteral("[/\\\\]"));
  for (const QString &text : templates)
    for (const QString &key : used(text, values))
      for (const QString &part : values.value(key).split(step)) {
        const QString p = part.trimmed();
        if (p.size() >= 2 && p.count(QLatin1Char('.')) == p.size())
          return QStringLiteral("رُفض الطلب: قيمة {") + key +
                 QStringLiteral("} تخرج من مجلد القفل (..)");
      }
  return std::nullopt;
}

QString fill(const QString &text, const QMap<QString, QString> &values, LockSlot slot) {
  const QRegularExpression &name = placeholder();
  QString out;
  qsizetype at = 0;
  auto it = name.globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    out += text.mid(at, m.capturedStart() - at);
    const QString key = m.captured(1);
    out += values.contains(key) ? slotted(values.value(key), slot) : m.captured(0);
    at = m.capturedEnd();
  }
  out += text.mid(at);
  return out;
}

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
    if (!current.isEmpty() || marked) args << current;
    current.clear();
    marked = false;
  };
  for (const QChar c : line) {
    if (c == QLatin1Char('"')) {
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
  for (qsizetype at = text.indexOf(word, 0, cs); at >= 0; at = text.indexOf(word, at + 1, cs)) {
    const qsizetype end = at + word.size();
    const bool startOk = at == 0 || !wordChar(text[at - 1]) || !wordChar(word.front());
    const bool endOk = end >= text.size() || !wordChar(text[end]) || !wordChar(word.back());
    if (startOk && endOk) return true;
  }
  return false;
}

} // namespace LockTemplate
