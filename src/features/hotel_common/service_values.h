#pragma once

#include "platform/backend/backend_error.h"

#include <QDate>
#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <cmath>
#include <optional>
#include <stdexcept>

// Small readers shared by the front-desk services: how a stored value becomes
// a number, a whole number, a date or a date text.
namespace sv {

// yyyy-MM-dd, year always four digits.
inline QString d(const QDate &date) {
  return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// The value's text form ("" for null, absent, objects and lists).
inline QString text(const QJsonValue &v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return {};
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

// A decimal amount in currency units as whole thousandths, half away from zero.
inline qint64 millis(const QJsonValue &v) {
  return std::llround(n(v) * 1000.0);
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

// A stored row that does not have the shape its reader needs.
class FormatError : public std::runtime_error {
public:
  explicit FormatError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

// The same date, failing on anything else.
inline QDate requireDate(const QJsonValue &v, const char *column) {
  auto dt = date(v);
  if (!dt) throw FormatError(QStringLiteral("%1: not a date").arg(QLatin1String(column)));
  return *dt;
}

// Bad input is refused the way the backend refuses a row: code "23514".
[[noreturn]] inline void refuse(const QString &message) {
  throw BackendError(message, QStringLiteral("23514"));
}

// An amount in currency units: finite, and not below 0 unless allowed.
inline double amount(double value, bool allowNegative = false) {
  if (!std::isfinite(value)) refuse(QStringLiteral("المبلغ غير صالح."));
  if (!allowNegative && value < 0) refuse(QStringLiteral("لا يمكن أن يكون المبلغ سالبًا."));
  return value;
}

// UTC ISO-8601 with milliseconds and "Z", the form timestamps are stored in.
inline QString iso(const QDateTime &t) {
  return t.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace sv
