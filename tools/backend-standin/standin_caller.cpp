/*
 * Works out who is calling, which hotel they act for and what they may do there, and turns request
 * values into amounts, text and dates. hotelCaller settles on a hotel and has hotelMember confirm
 * the membership; the HotelMember it returns is what memberMay then weighs a permission against.
 * Refusals leave as a thrown PgError, while the functions returning an optional let their caller
 * decide. The store is only read here, and money is counted in whole thousandths so that sums stay
 * exact.
 */
#include "standin_caller.h"

#include "demo_hotel.h"
#include "http_server.h"
#include "rest_engine.h"
#include "standin_store.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace standin {

namespace {

// A missing key, a null and a non-string value all read as an empty string, so two absent ids
// would compare equal; callers rule out empty ids first.
QString str(const QJsonObject &r, const char *key) {
  return r.value(QLatin1String(key)).toString();
}

} // namespace

// Like the three helpers below, this always throws, so code after a call can rely on the check
// having passed.
void deny(const QString &message) {
  throw PgError{403, QStringLiteral("42501"), message, {}, {}};
}

void refuseRule(const QString &message) {
  throw PgError{400, QStringLiteral("P0001"), message, {}, {}};
}

void refuseInput(const QString &message) {
  throw PgError{400, QStringLiteral("22023"), message, {}, {}};
}

void notFound(const QString &message) {
  throw PgError{404, QStringLiteral("P0002"), message, {}, {}};
}

// Ownership is tested first, so an owner who is also listed as an employee keeps the owner's
// rights.
std::optional<HotelMember> hotelMember(const Store &store, const QString &uid, const QString &pid) {
  if (uid.isEmpty() || pid.isEmpty()) return std::nullopt;
  for (const QJsonObject &r : store.rows(QStringLiteral("providers")))
    if (str(r, "id") == pid && str(r, "account_id") == uid)
      return HotelMember{uid, pid, true, QStringLiteral("owner"), str(r, "name")};
  std::optional<HotelMember> m;
  // Only an explicit false in is_active shuts an employee out; a row without the field counts as
  // active.
  for (const QJsonObject &r : store.rows(QStringLiteral("provider_employees")))
    if (str(r, "id") == uid && str(r, "provider_id") == pid &&
        r.value(QLatin1String("is_active")) != QJsonValue(false))
      m = HotelMember{uid, pid, false, {}, str(r, "full_name")};
  if (!m) return std::nullopt;
  // A role row alone grants nothing, since membership is already settled. Without one the role
  // stays empty, and memberMay then refuses every permission.
  for (const QJsonObject &r : store.rows(QStringLiteral("hotel_staff_roles")))
    if (str(r, "provider_id") == pid && str(r, "employee_id") == uid) m->role = str(r, "role");
  return m;
}

HotelMember hotelCaller(const Store &store, const QJsonObject &params, const QString &uid) {
  if (uid.isEmpty())
    throw PgError{401, QStringLiteral("PGRST301"), QStringLiteral("يلزم تسجيل الدخول."), {}, {}};
  QString pid = params.value(QLatin1String("p_pid")).toString();
  // With no hotel named, an owned hotel is preferred to one the caller works in. This only picks a
  // candidate: an inactive employee gets an id here and is still refused by hotelMember.
  if (pid.isEmpty()) {
    for (const QJsonObject &r : store.rows(QStringLiteral("providers")))
      if (str(r, "account_id") == uid) pid = str(r, "id");
    if (pid.isEmpty())
      for (const QJsonObject &r : store.rows(QStringLiteral("provider_employees")))
        if (str(r, "id") == uid) pid = str(r, "provider_id");
  }
  const auto m = hotelMember(store, uid, pid);
  if (!m) deny(QStringLiteral("غير مسموح: هذا الحساب ليس من فريق هذا الفندق."));
  return *m;
}

HotelMember hotelCallerFor(const Store &store, const QJsonObject &row, const QString &uid) {
  // A row of no hotel is nobody's: never the caller's own hotel by default.
  const QString pid = str(row, "provider_id");
  // The dash stands in for an empty id, because an empty p_pid would set off hotelCaller's search
  // for the caller's own hotel.
  return hotelCaller(store, QJsonObject{{"p_pid", pid.isEmpty() ? QStringLiteral("-") : pid}}, uid);
}

bool memberMay(const Store &store, const HotelMember &m, const QString &perm) {
  if (m.owner) return true;
  if (m.role.isEmpty()) return false;
  // The hotel's own row for this role and permission overrides the preset both ways, so a stored
  // false withdraws what the preset would grant.
  for (const QJsonObject &r : hotelRows(store, QStringLiteral("hotel_role_perms"), m.pid))
    if (str(r, "role") == m.role && str(r, "perm") == perm)
      return r.value(QLatin1String("allowed")).toBool();
  // Missing or unreadable presets give an empty array, which refuses.
  const QJsonArray preset =
      QJsonDocument::fromJson(store.meta(QStringLiteral("role_presets")).toUtf8())
          .object()
          .value(m.role)
          .toArray();
  return preset.contains(QStringLiteral("*")) || preset.contains(perm);
}

QList<QJsonObject> hotelRows(const Store &store, const QString &table, const QString &pid) {
  QList<QJsonObject> out;
  for (const QJsonObject &r : store.rows(table))
    if (str(r, "provider_id") == pid) out.append(r);
  return out;
}

std::optional<QJsonObject> rowById(const Store &store, const QString &table, const QString &id) {
  if (id.isEmpty()) return std::nullopt;
  return store.row(table, id);
}

// The result may hold an empty string, from a row or an update that names no hotel.
QStringList hotelsWritten(const Store &store, const QString &table, const HttpRequest &req) {
  QStringList pids;
  if (req.method == "POST") {
    const QJsonDocument doc = QJsonDocument::fromJson(req.body);
    const QJsonArray rows = doc.isArray() ? doc.array() : QJsonArray{doc.object()};
    for (const QJsonValue &v : rows) {
      pids << str(v.toObject(), "provider_id");
      // An upsert by id writes over the stored row: its hotel is touched too.
      if (const auto stored = rowById(store, table, str(v.toObject(), "id")))
        pids << str(*stored, "provider_id");
    }
    pids.removeDuplicates();
    return pids;
  }
  // The hotels of the rows the filter selects, whichever columns it names.
  const QList<QJsonObject> hits = rowsMatching(store, table, req);
  for (const QJsonObject &r : hits)
    pids << str(r, "provider_id");
  const QString byHotel = req.queryValue(QStringLiteral("provider_id"));
  // When no row matches, the hotel named in the filter still counts: "eq.h1" yields "h1".
  if (hits.isEmpty() && byHotel.startsWith(QLatin1String("eq."))) pids << byHotel.mid(3);
  // An update that names a hotel moves the rows there: that hotel is touched too.
  const QJsonValue moved =
      QJsonDocument::fromJson(req.body).object().value(QLatin1String("provider_id"));
  if (req.method == "PATCH" && !moved.isUndefined()) pids << moved.toString();
  pids.removeDuplicates();
  return pids;
}

QString personName(const Store &store, const QString &pid, const QString &uid) {
  if (uid.isEmpty()) return {};
  for (const QJsonObject &r : store.rows(QStringLiteral("providers")))
    if (str(r, "id") == pid && str(r, "account_id") == uid) {
      for (const QJsonObject &p : hotelRows(store, QStringLiteral("hotel_owner_profile"), pid))
        if (!str(p, "name").isEmpty()) return str(p, "name");
      return str(r, "name");
    }
  // Inactive employees are found too, unlike in hotelStaff, so earlier work keeps its name.
  for (const QJsonObject &r : hotelRows(store, QStringLiteral("provider_employees"), pid))
    if (str(r, "id") == uid) return str(r, "full_name");
  return {};
}

QList<std::pair<QString, QString>> hotelStaff(const Store &store, const QString &pid) {
  QList<std::pair<QString, QString>> out;
  for (const QJsonObject &r : hotelRows(store, QStringLiteral("provider_employees"), pid))
    if (r.value(QLatin1String("is_active")) != QJsonValue(false))
      out.append({str(r, "id"), str(r, "full_name")});
  return out;
}

QDate hotelBusinessDate(const Store &store, const QString &pid, const QDateTime &now) {
  // Six stays in force unless the settings hold a number.
  int hour = 6;
  for (const QJsonObject &r : hotelRows(store, QStringLiteral("hotel_system_settings"), pid))
    if (r.value(QLatin1String("day_start_hour")).isDouble())
      hour = r.value(QLatin1String("day_start_hour")).toInt();
  return demoBusinessDate(now, hour);
}

qint64 millisParam(const QJsonObject &params, const char *key) {
  const auto m = readMillis(params.value(QLatin1String(key)));
  if (!m) refuseInput(QStringLiteral("المبلغ غير صالح: ") + QLatin1String(key));
  return *m;
}

// Absent or null is zero, but blank text, a boolean or unreadable text gives nullopt. 12.3456 and
// "12.3456" both become 12346.
std::optional<qint64> readMillis(const QJsonValue &v) {
  if (v.isNull() || v.isUndefined()) return 0;
  bool ok = v.isDouble();
  double x = v.toDouble();
  if (v.isString()) x = v.toString().trimmed().toDouble(&ok);
  // Beyond a thousand billion the figure is a typing slip, not money.
  if (!ok || !std::isfinite(x) || std::abs(x) > 1e12) return std::nullopt;
  return std::llround(x * 1000.0);
}

std::optional<qint64> addMillis(qint64 a, qint64 b) {
  qint64 sum = 0;
  // Overflow is tested first, since a wrapped sum could land back inside the bounds.
  if (__builtin_add_overflow(a, b, &sum) || sum > kMaxMillis || sum < -kMaxMillis)
    return std::nullopt;
  return sum;
}

double units(qint64 millis) {
  return double(millis) / 1000.0;
}

// Unlike readMillis this never refuses: text that is not a number becomes 0.
qint64 millisOf(const QJsonValue &v) {
  if (v.isString()) return std::llround(v.toString().toDouble() * 1000.0);
  return std::llround(v.toDouble() * 1000.0);
}

// A value of another type, such as a number, reads as empty, just like a missing one.
QString textParam(const QJsonObject &params, const char *key) {
  const QJsonValue v = params.value(QLatin1String(key));
  return v.isString() ? v.toString().trimmed() : QString();
}

// Converting to UTC first gives every time the same suffix: 14:30 at +03:00 is written as
// 11:30:00.000Z.
QString isoTime(const QDateTime &t) {
  return t.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace standin
