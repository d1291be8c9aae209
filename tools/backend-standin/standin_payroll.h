#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace standin {

class Store;
struct DemoHotel;

// Payroll and leave (hotel_payroll_*, hotel_leave_*), for the owner and whoever
// holds "pay_staff". Preparing a month builds one line per employee with a
// salary from the salary files, the shift plan, attendance and approved leave:
// daily rate = base (basis "base") or base plus allowances ("gross") over the
// work days; each planned day without a check-in and outside an approved leave
// costs the factor in days, each day of approved unpaid leave one day; net =
// base + allowances - deduction + adjustment. An approved month is paid from a
// treasury (one movement) and no longer changes. nullopt for a name they do
// not cover; refusals are thrown as PgError. The salary files themselves are
// written by the staff procedures (hotel_payroll_set_profile).
std::optional<QJsonValue> payrollProcedure(Store &store, const QString &name,
                                           const QJsonObject &params, const QString &uid,
                                           const QDateTime &now);

// The demo hotel's allowances on its salary files and a few leave requests
// (one approved unpaid day this month, one waiting).
void addDemoPayroll(DemoHotel &hotel, const QString &pid, const QDate &today, const QDateTime &now);

} // namespace standin
