#pragma once

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <cmath>
#include <optional>
#include <stdexcept>

// Reading the replies of remote procedures and stored rows: one reader of each
// kind for every service. Lenient readers give a neutral value for a missing
// or odd entry; strict ones fail with FormatError naming the entry, which the
// areas' failure sentences show as a generic failure. Money is read elsewhere.
namespace reply {

// A reply or row that does not have the shape its reader needs.
class FormatError : public std::runtime_error {
public:
  explicit FormatError(const QString &what) : std::runtime_error(what.toStdString()) {}
  QString message() const { return QString::fromUtf8(what()); }
};

[[noreturn]] inline void bad(const QString &what, const char *want) {
  throw FormatError(QStringLiteral("%1: %2").arg(what, QLatin1String(want)));
}

inline bool absent(const QJsonValue &v) {
  return v.isNull() || v.isUndefined();
}

// --- lenient

// The value's text form ("" for null, absent, objects and lists).
inline QString text(const QJsonValue &v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return {};
}

// The value when it is a text, else "".
inline QString str(const QJsonValue &v) {
  return v.isString() ? v.toString() : QString();
}

// A text as it is, a number in its short form (six significant digits), else "".
inline QString shortText(const QJsonValue &v) {
  if (v.isString()) return v.toString();
  return v.isDouble() ? QString::number(v.toDouble()) : QString();
}

// The text form, none when null or absent.
inline std::optional<QString> optionalText(const QJsonValue &v) {
  if (absent(v)) return std::nullopt;
  return text(v);
}

// A decimal: the value's text parsed, 0 when absent, null or not a number.
inline double n(const QJsonValue &v) {
  if (v.isDouble()) return v.toDouble();
  if (!v.isString()) return 0.0;
  bool ok = false;
  const double x = v.toString().trimmed().toDouble(&ok);
  return ok && std::isfinite(x) ? x : 0.0;
}

// A whole number: a number's integer part, a text parsed, anything else 0.
inline qint64 i(const QJsonValue &v) {
  if (v.isDouble()) {
    const double x = v.toDouble();
    return std::isfinite(x) ? qint64(std::trunc(x)) : 0;
  }
  if (v.isString()) {
    bool ok = false;
    const qint64 x = v.toString().trimmed().toLongLong(&ok);
    return ok ? x : 0;
  }
  return 0;
}

// True only for a JSON true.
inline bool isTrue(const QJsonValue &v) {
  return v.isBool() && v.toBool();
}

// A stored truth value: a boolean, a number other than 0, "true", "t" or
// "1"; `whenAbsent` for null or absent.
inline bool truth(const QJsonValue &v, bool whenAbsent) {
  if (absent(v)) return whenAbsent;
  if (v.isBool()) return v.toBool();
  if (v.isDouble()) return v.toDouble() != 0;
  const QString t = v.toString();
  return t == QLatin1String("true") || t == QLatin1String("t") || t == QLatin1String("1");
}

// A date from the first ten characters of a text (an ISO stamp is accepted).
inline std::optional<QDate> date(const QJsonValue &v) {
  if (!v.isString()) return std::nullopt;
  // Read by hand: the format parser is slow, and replicas hold years of stays.
  const QString t = v.toString();
  if (t.size() < 10 || t[4] != u'-' || t[7] != u'-') return std::nullopt;
  const auto num = [&t](int at, int len) {
    int x = 0;
    for (int k = at; k < at + len; ++k) {
      const char16_t c = t[k].unicode();
      if (c < u'0' || c > u'9') return -1;
      x = x * 10 + (c - u'0');
    }
    return x;
  };
  const int y = num(0, 4), m = num(5, 2), d = num(8, 2);
  if (y < 0 || m < 0 || d < 0) return std::nullopt;
  const QDate dt(y, m, d);
  if (!dt.isValid()) return std::nullopt;
  return dt;
}

// Every entry of a list as a map (an entry that is not one reads empty);
// anything but a list reads as no entries.
inline QList<QJsonObject> entries(const QJsonValue &v) {
  QList<QJsonObject> out;
  for (const QJsonValue &entry : v.toArray())
    out.append(entry.toObject());
  return out;
}

// --- strict

// A map, else FormatError naming `what`.
inline QJsonObject map(const QJsonValue &v, const QString &what) {
  if (!v.isObject()) bad(what, "not a map");
  return v.toObject();
}

// A list; null or absent is empty.
inline QJsonArray list(const QJsonValue &v, const QString &what) {
  if (absent(v)) return {};
  if (!v.isArray()) bad(what, "not a list");
  return v.toArray();
}

// A list of maps; null or absent is empty.
inline QList<QJsonObject> maps(const QJsonValue &v, const QString &what) {
  QList<QJsonObject> out;
  for (const QJsonValue &e : list(v, what))
    out << map(e, what);
  return out;
}

// A text, none when null or absent, FormatError for anything else.
inline std::optional<QString> optText(const QJsonObject &o, const QString &key) {
  const QJsonValue v = o.value(key);
  if (absent(v)) return std::nullopt;
  if (!v.isString()) bad(key, "not text");
  return v.toString();
}

// A number's integer part, none when null or absent, FormatError otherwise.
inline std::optional<qint64> whole(const QJsonObject &o, const QString &key) {
  const QJsonValue v = o.value(key);
  if (absent(v)) return std::nullopt;
  if (!v.isDouble() || !std::isfinite(v.toDouble())) bad(key, "not a whole number");
  return qint64(std::trunc(v.toDouble()));
}

// The same date, failing on anything else.
inline QDate requireDate(const QJsonValue &v, const char *what) {
  const auto day = date(v);
  if (!day) bad(QLatin1String(what), "not a date");
  return *day;
}

// --- parameters going out

inline QJsonValue orNull(const std::optional<QString> &text) {
  return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}
inline QJsonValue nullIfEmpty(const QString &text) {
  return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

} // namespace reply
