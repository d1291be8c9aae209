// The staff part of HotelRolesService: employees, their roles, the owner's
// per-role overrides and the discount limits, all on the local replica.
#include "features/hotel_common/hotel_staff_roles.h"

#include "offline/offline_client.h"
#include "offline/reply.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

const QString kEmployees = u"provider_employees"_s;
const QString kRoles = u"hotel_staff_roles"_s;
const QString kRolePerms = u"hotel_role_perms"_s;
const QString kSettings = u"hotel_system_settings"_s;
const QString kProvider = u"provider_id"_s;
const QString kEmployee = u"employee_id"_s;

} // namespace

// Reads employees and roles separately and joins them here by employee id. An employee without a
// role row is still listed, with role unset, and a role row without a listed employee is ignored.
// If either read throws, no list is returned.
QCoro::Task<QList<HotelStaffMember>> HotelStaffRoles::fetchStaff(QString pid) {
  const OfflineClient &client = OfflineClient::instance();
  // Queries are built before they are awaited (see the coroutine note in the map).
  LocalQuery peopleQuery = client.from(kEmployees);
  peopleQuery.select(u"id, full_name, is_active"_s).eq(kProvider, pid).order(u"full_name"_s);
  LocalQuery rolesQuery = client.from(kRoles);
  rolesQuery.select(u"employee_id, role"_s).eq(kProvider, pid);
  const QueryResult people = co_await peopleQuery;
  const QueryResult roles = co_await rolesQuery;
  // For a repeated employee_id the last row would win; the table's key of provider_id and
  // employee_id leaves one row per employee.
  QHash<QString, QString> roleOf;
  for (const Row &r : roles.rows())
    roleOf.insert(reply::text(r.value("employee_id"_L1)), reply::text(r.value("role"_L1)));
  QList<HotelStaffMember> out;
  for (const Row &r : people.rows()) {
    HotelStaffMember m;
    m.id = reply::text(r.value("id"_L1));
    const QJsonValue name = r.value("full_name"_L1);
    // A missing name becomes a dash, so the employee still appears in the list.
    m.name = reply::absent(name) ? u"—"_s : reply::text(name);
    // Only an explicit false makes an employee inactive; a null or missing is_active counts as
    // active.
    m.isActive = !(r.value("is_active"_L1) == QJsonValue(false));
    if (const auto it = roleOf.constFind(m.id); it != roleOf.constEnd()) m.role = *it;
    out.append(m);
  }
  co_return out;
}

// Giving no role deletes the row instead of storing an empty role, so fetchStaff then finds
// nothing for the employee and leaves his role unset.
QCoro::Task<void> HotelStaffRoles::setRole(QString pid, QString employeeId,
                                             std::optional<QString> role) {
  const OfflineClient &client = OfflineClient::instance();
  LocalQuery q = client.from(kRoles);
  if (!role) {
    q.delete_().eq(kProvider, pid).eq(kEmployee, employeeId);
    co_await q;
    co_return;
  }
  Row row;
  row.insert(kProvider, pid);
  row.insert(kEmployee, employeeId);
  row.insert(u"role"_s, *role);
  // The time is written in UTC with a trailing "Z", so it names the same moment on devices in
  // different zones.
  row.insert(u"updated_at"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
  q.upsert(row);
  co_await q;
}

// Holds only overrides that are stored. A key absent from the inner map has no override, which is
// not the same as one stored as false. A single row of reception, "disc", true gives
// out["reception"]["disc"] = true and says nothing about "pay".
QCoro::Task<QHash<QString, QHash<QString, bool>>> HotelStaffRoles::fetchRolePerms(QString pid) {
  LocalQuery q = OfflineClient::instance().from(kRolePerms);
  q.select(u"role, perm, allowed"_s).eq(kProvider, pid);
  const QueryResult rows = co_await q;
  QHash<QString, QHash<QString, bool>> out;
  // The first row of a role creates its inner map, and false is the fallback for an allowed value
  // that cannot be read.
  for (const Row &r : rows.rows())
    out[reply::text(r.value("role"_L1))].insert(reply::text(r.value("perm"_L1)),
                                                reply::truth(r.value("allowed"_L1), false));
  co_return out;
}

// Storing false is an override as well, one that can take away a key the preset grants. It does
// not remove the override; resetRolePerms does that, for the whole hotel at once.
QCoro::Task<void> HotelStaffRoles::setRolePerm(QString pid, QString role, QString perm,
                                                 bool allowed) {
  Row row;
  row.insert(u"provider_id"_s, pid);
  row.insert(u"role"_s, role);
  row.insert(u"perm"_s, perm);
  row.insert(u"allowed"_s, allowed);
  LocalQuery q = OfflineClient::instance().from(kRolePerms);
  q.upsert(row);
  co_await q;
}

QCoro::Task<void> HotelStaffRoles::resetRolePerms(QString pid) {
  LocalQuery q = OfflineClient::instance().from(kRolePerms);
  q.delete_().eq(kProvider, pid);
  co_await q;
}

// Starts from the defaults in HotelDiscountLimits and replaces each limit on its own. A row with
// 80 for reception and no accountant value gives 80 and 100; with no settings row the result is 50
// and 100.
QCoro::Task<HotelDiscountLimits> HotelStaffRoles::fetchLimits(QString pid) {
  LocalQuery q = OfflineClient::instance().from(kSettings);
  q.select(u"discount_limit_reception, discount_limit_accountant"_s).eq(kProvider, pid).maybeSingle();
  const QueryResult found = co_await q;
  HotelDiscountLimits limits;
  if (const auto row = found.maybeRow()) {
    const QJsonValue rec = row->value("discount_limit_reception"_L1);
    const QJsonValue acc = row->value("discount_limit_accountant"_L1);
    if (!reply::absent(rec)) limits.reception = reply::n(rec);
    if (!reply::absent(acc)) limits.accountant = reply::n(acc);
  }
  co_return limits;
}

// Updates just these two columns and leaves the other settings as they are. Being an update, it
// creates no settings row, unlike HotelSettingsStore::upsertSettings.
QCoro::Task<void> HotelStaffRoles::saveLimits(QString pid, double reception, double accountant) {
  Row values;
  values.insert(u"discount_limit_reception"_s, reception);
  values.insert(u"discount_limit_accountant"_s, accountant);
  LocalQuery q = OfflineClient::instance().from(kSettings);
  q.update(values).eq(kProvider, pid);
  co_await q;
}
