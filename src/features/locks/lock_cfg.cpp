/*
 * Converts the lock settings to and from JSON, lists and labels the adapter types, and formats
 * dates and times as text. Reading forgives what is absent but not what is malformed: missing
 * values take defaults, while a number field or parameter map of the wrong kind rejects the whole
 * object. toJson and fromJson share their key names, so a renamed key must change in both.
 */
#include "features/locks/lock_cfg.h"

#include <QJsonValue>

#include <cmath>

namespace {

// Pads to at least two digits: 7 gives "07" and 12 stays "12".
QString two(int n) {
  return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// A stored number, truncated; nullopt for a value of another kind.
std::optional<int> whole(const QJsonObject &o, const char *key, int fallback) {
  const QJsonValue v = o.value(QLatin1String(key));
  // Absent or null is no error and takes the fallback; only a present value of another kind, such
  // as the string "2", gives nullopt.
  if (v.isUndefined() || v.isNull()) return fallback;
  if (!v.isDouble()) return std::nullopt;
  // Truncation goes toward zero: 2.9 becomes 2.
  return int(std::trunc(v.toDouble()));
}

// Only an explicit false switches a flag off; a missing key, null or even the number 0 reads as
// true, in line with the struct's defaults.
bool flag(const QJsonObject &o, const char *key) {
  const QJsonValue v = o.value(QLatin1String(key));
  return !(v.isBool() && !v.toBool());
}

QString asText(const QJsonValue &v) {
  if (v.isString()) return v.toString();
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isDouble()) {
    const double d = v.toDouble();
    // Whole numbers are printed as integers, because QString::number on a double keeps six
    // significant digits: 1000000 would become "1e+06".
    if (d == std::trunc(d) && std::abs(d) < 1e15) return QString::number(qint64(d));
    return QString::number(d);
  }
  if (v.isNull() || v.isUndefined()) return QStringLiteral("null");
  // Arrays and objects have no text form here and become an empty string.
  return QString();
}

} // namespace

QJsonObject LockCfg::toJson() const {
  QJsonObject params;
  for (auto it = p.cbegin(); it != p.cend(); ++it) params.insert(it.key(), it.value());
  return QJsonObject{{QStringLiteral("type"), type},
                     {QStringLiteral("p"), params},
                     {QStringLiteral("count"), count},
                     {QStringLiteral("outHour"), outHour},
                     {QStringLiteral("grace"), graceHours},
                     {QStringLiteral("cancelOld"), cancelOld},
                     {QStringLiteral("autoCancel"), autoCancel},
                     {QStringLiteral("allowFail"), allowFail}};
}

std::optional<LockCfg> LockCfg::fromJson(const QJsonObject &o) {
  LockCfg c;
  const QString type = o.value(QStringLiteral("type")).toString();
  // An unknown type turns the locks off but does not reject the object, so its parameters survive.
  c.type = types().contains(type) ? type : QStringLiteral("none");
  const QJsonValue params = o.value(QStringLiteral("p"));
  if (!params.isUndefined() && !params.isNull()) {
    if (!params.isObject()) return std::nullopt;
    const QJsonObject map = params.toObject();
    for (auto it = map.begin(); it != map.end(); ++it) c.p.insert(it.key(), asText(it.value()));
  }
  const auto count = whole(o, "count", 2);
  const auto outHour = whole(o, "outHour", 12);
  const auto grace = whole(o, "grace", 0);
  if (!count || !outHour || !grace) return std::nullopt;
  c.count = *count;
  c.outHour = *outHour;
  c.graceHours = *grace;
  c.cancelOld = flag(o, "cancelOld");
  c.autoCancel = flag(o, "autoCancel");
  c.allowFail = flag(o, "allowFail");
  return c;
}

const QStringList &LockCfg::types() {
  static const QStringList keys{QStringLiteral("none"), QStringLiteral("dll"),
                                QStringLiteral("net"), QStringLiteral("cmd"),
                                QStringLiteral("man")};
  return keys;
}

// "none" and any unknown key share the last label.
QString LockCfg::typeLabel(const QString &type) {
  if (type == QLatin1String("dll")) return QStringLiteral("مكتبة DLL / SDK من المورّد");
  if (type == QLatin1String("net"))
    return QStringLiteral("خادم الأقفال عبر الشبكة (HTTP / TCP / سحابي)");
  if (type == QLatin1String("cmd")) return QStringLiteral("محوّل عام (أمر سطر أوامر)");
  if (type == QLatin1String("man")) return QStringLiteral("يدوي (الموظف يصدر من برنامج الأقفال)");
  return QStringLiteral("غير مفعّل");
}

namespace LockText {
QString ymd(const QDateTime &t) {
  const QDate d = t.date();
  return QString::number(d.year()) + QLatin1Char('-') + two(d.month()) + QLatin1Char('-') +
         two(d.day());
}
QString hm(const QDateTime &t) {
  return two(t.time().hour()) + QLatin1Char(':') + two(t.time().minute());
}
} // namespace LockText
