/*
 * Sends payroll and leave operations to the backend as named remote procedures and turns the JSON
 * replies into the structs the payroll screen shows. Each operation fills an object of p_
 * parameters and passes it to call(), marked as a read or a change. Replies to reads go through
 * the from() functions, which share the small field readers and listOf. No state is held between
 * calls, so a caller has to read again to see what a change did. Errors are not caught here and
 * reach whoever awaits the task.
 */
#include "features/staff/hotel_payroll_service.h"

#include "features/treasury/hotel_treasury_service.h"
#include "offline/offline_client.h"
#include "offline/reply.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

// `reads` must be false for anything that alters data, since it picks between the read and the
// change options. The limit is the treasury service's, so altering kLimit there alters payroll
// calls too. `params` comes by value, so the coroutine owns its copy across the await and run()
// can send the same object twice.
QCoro::Task<QJsonValue> call(const char *procedure, QJsonObject params, bool reads) {
  const QString name = QString::fromLatin1(procedure);
  const RpcOptions base = reads ? RpcOptions::reads() : RpcOptions::changes();
  const RpcOptions options = base.within(HotelTreasuryService::kLimit);
  co_return co_await OfflineClient::instance().call(name, params, options);
}

QJsonObject pidParams(const QString &pid) {
  QJsonObject p;
  p.insert(u"p_pid"_s, pid);
  return p;
}

// A missing date becomes an explicit JSON null, so its key stays in the request; a date goes as
// text such as "2027-03-05".
QJsonValue day(const std::optional<QDate> &d) {
  return d ? QJsonValue(d->toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
}

Money amount(const QJsonObject &o, const char *key) {
  return Money::fromReplyOrZero(o.value(QLatin1String(key)));
}

qint64 count(const QJsonObject &o, const char *key, qint64 whenAbsent = 0) {
  return reply::whole(o, QLatin1String(key)).value_or(whenAbsent);
}

QString txt(const QJsonObject &o, const char *key) {
  return reply::text(o.value(QLatin1String(key)));
}

// Keeps the reply's order. An empty array gives an empty list, but a null or missing value is
// refused, and one element that makes T::from throw loses the whole list, not just that element.
template <typename T> QList<T> listOf(const QJsonValue &got, const QString &what) {
  if (!got.isArray()) reply::bad(what, "not a list");
  QList<T> out;
  for (const QJsonValue &e : got.toArray())
    out.append(T::from(e));
  return out;
}

} // namespace

PayLine PayLine::from(const QJsonValue &entry) {
  const QJsonObject o = reply::map(entry, u"payroll line"_s);
  PayLine l;
  l.id = txt(o, "id");
  l.employeeName = txt(o, "employee_name");
  l.base = amount(o, "base");
  l.allowances = amount(o, "allowances");
  l.absentDays = count(o, "absent_days");
  l.unpaidDays = count(o, "unpaid_days");
  l.dailyRate = amount(o, "daily_rate");
  l.deduction = amount(o, "deduction");
  l.adjust = amount(o, "adjust");
  l.adjustNote = reply::optionalText(o.value("adjust_note"_L1));
  l.net = amount(o, "net");
  return l;
}

// The sheet's own fields sit under "run" while the lines sit beside it, so two objects are opened.
// A reply without a lines array fails, whereas an empty array gives a sheet with no lines.
PayRun PayRun::from(const QJsonValue &got) {
  const QJsonObject o = reply::map(got, u"hotel_payroll_get"_s);
  const QJsonObject run = reply::map(o.value("run"_L1), u"payroll run"_s);
  PayRun r;
  r.id = txt(run, "id");
  r.status = txt(run, "status");
  r.basis = txt(run, "basis");
  r.absenceFactor = reply::n(run.value("absence_factor"_L1));
  r.workDays = count(run, "work_days", 26);
  r.totalNet = amount(run, "total_net");
  r.lines = listOf<PayLine>(o.value("lines"_L1), u"payroll lines"_s);
  return r;
}

PayPolicy PayPolicy::from(const QJsonValue &got) {
  const QJsonObject o = reply::map(got, u"hotel_payroll_policy"_s);
  PayPolicy p;
  p.basis = txt(o, "basis");
  p.factor = reply::n(o.value("factor"_L1));
  p.workDays = count(o, "work_days", 26);
  return p;
}

PayStaff PayStaff::from(const QJsonValue &entry) {
  const QJsonObject o = reply::map(entry, u"salary file"_s);
  PayStaff s;
  s.employeeId = txt(o, "employee_id");
  s.name = txt(o, "name");
  s.baseSalary = amount(o, "base_salary");
  s.housing = amount(o, "allowance_housing");
  s.transport = amount(o, "allowance_transport");
  s.other = amount(o, "allowance_other");
  s.hireDate = reply::date(o.value("hire_date"_L1));
  s.contractEnd = reply::date(o.value("contract_end"_L1));
  return s;
}

PayLeave PayLeave::from(const QJsonValue &entry) {
  const QJsonObject o = reply::map(entry, u"leave"_s);
  PayLeave l;
  l.id = txt(o, "id");
  l.name = txt(o, "name");
  l.kind = txt(o, "kind");
  l.status = txt(o, "status");
  // Both days are required, unlike the dates of a salary file: a leave lacking either one fails
  // the whole list.
  l.firstDay = reply::requireDate(o.value("from"_L1), "from");
  l.lastDay = reply::requireDate(o.value("to"_L1), "to");
  l.note = reply::optionalText(o.value("note"_L1));
  return l;
}

// Prepare comes first because get reads what it built; it goes as a change, and if it throws, get
// is not sent. Both carry the same parameters, with the month cut to its first day: 2027-03-17
// goes as "2027-03-01".
QCoro::Task<std::optional<PayRun>> HotelPayrollService::run(QString pid, QDate month) {
  QJsonObject p = pidParams(pid);
  p.insert(u"p_month"_s, QDate(month.year(), month.month(), 1).toString(Qt::ISODate));
  co_await call("hotel_payroll_prepare", p, false);
  const QJsonValue got = co_await call("hotel_payroll_get", p, true);
  if (got.isNull() || got.isUndefined()) co_return std::nullopt;
  co_return PayRun::from(got);
}

QCoro::Task<PayPolicy> HotelPayrollService::policy(QString pid) {
  const QJsonObject p = pidParams(pid);
  const QJsonValue got = co_await call("hotel_payroll_policy", p, true);
  co_return PayPolicy::from(got);
}

QCoro::Task<QList<PayStaff>> HotelPayrollService::staff(QString pid) {
  const QJsonObject p = pidParams(pid);
  const QJsonValue got = co_await call("hotel_payroll_staff", p, true);
  co_return listOf<PayStaff>(got, u"hotel_payroll_staff"_s);
}

QCoro::Task<QList<PayLeave>> HotelPayrollService::leaves(QString pid) {
  const QJsonObject p = pidParams(pid);
  const QJsonValue got = co_await call("hotel_leave_list", p, true);
  co_return listOf<PayLeave>(got, u"hotel_leave_list"_s);
}

// Sends the whole profile each time. A caller changing one amount must fill in the others too, as
// a field left at its default still goes out.
QCoro::Task<void> HotelPayrollService::setProfile(QString pid, Profile profile) {
  QJsonObject p = pidParams(pid);
  p.insert(u"p_emp"_s, profile.employeeId);
  p.insert(u"p_base"_s, profile.base.units());
  p.insert(u"p_housing"_s, profile.housing.units());
  p.insert(u"p_transport"_s, profile.transport.units());
  p.insert(u"p_other"_s, profile.other.units());
  p.insert(u"p_hire"_s, day(profile.hire));
  p.insert(u"p_end"_s, day(profile.end));
  co_await call("hotel_payroll_set_profile", p, false);
}

// The line id alone says which line is meant, so no hotel id goes along. The sign carries the
// meaning, -200 for an advance of 200. The parameter `amount` hides the amount() reader above.
QCoro::Task<void> HotelPayrollService::setAdjust(QString lineId, QString note, Money amount) {
  QJsonObject p;
  p.insert(u"p_line"_s, lineId);
  p.insert(u"p_adjust"_s, amount.units());
  p.insert(u"p_note"_s, note);
  co_await call("hotel_payroll_set_adjust", p, false);
}

QCoro::Task<void> HotelPayrollService::setPolicy(QString pid, PayPolicy policy) {
  QJsonObject p = pidParams(pid);
  p.insert(u"p_basis"_s, policy.basis);
  p.insert(u"p_factor"_s, policy.factor);
  p.insert(u"p_days"_s, policy.workDays);
  co_await call("hotel_payroll_set_policy", p, false);
}

QCoro::Task<void> HotelPayrollService::approve(QString runId, QString treasuryId) {
  QJsonObject p;
  p.insert(u"p_run"_s, runId);
  p.insert(u"p_treasury"_s, treasuryId);
  co_await call("hotel_payroll_approve", p, false);
}

QCoro::Task<void> HotelPayrollService::decide(QString leaveId, bool approve) {
  QJsonObject p;
  p.insert(u"p_id"_s, leaveId);
  p.insert(u"p_approve"_s, approve);
  co_await call("hotel_leave_decide", p, false);
}

// Both days are needed, so they bypass day() and its null; an invalid QDate would go out as empty
// text. An empty note also goes as an empty string, not as null.
QCoro::Task<void> HotelPayrollService::saveLeave(QString pid, LeaveAsk leave) {
  QJsonObject p = pidParams(pid);
  p.insert(u"p_emp"_s, leave.employeeId);
  p.insert(u"p_from"_s, leave.from.toString(Qt::ISODate));
  p.insert(u"p_to"_s, leave.to.toString(Qt::ISODate));
  p.insert(u"p_kind"_s, leave.kind);
  p.insert(u"p_note"_s, leave.note);
  co_await call("hotel_leave_save", p, false);
}
