/*
 * Reads and changes a hotel's jobs and its staff's job, hours and pay through backend procedures.
 * Each method builds its named parameters, usually starting from pidParams(), and awaits rpc(),
 * the one place that reaches OfflineClient. Replies are turned into HJob and HStaffJob records or
 * an id, while the setters drop theirs. Nothing is caught here, so a failure reaches the awaiting
 * caller as an exception, and err() turns it into a text to show.
 */
#include "features/staff/hotel_jobs_service.h"

#include "offline/failure_text.h"
#include "offline/offline_client.h"
#include "offline/reply.h"
#include "platform/backend/backend_error.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

// Reads go out with the same RpcOptions::changes() as writes, so altering the options here affects
// both. The parameters are taken by value because they must outlive the suspension at co_await; a
// reference could dangle.
QCoro::Task<QJsonValue> rpc(const char *procedure, QJsonObject params) {
  const QString name = QString::fromLatin1(procedure);
  const RpcOptions options = RpcOptions::changes();
  co_return co_await OfflineClient::instance().call(name, params, options);
}

QJsonObject pidParams(const QString &pid) {
  QJsonObject p;
  p.insert(u"p_pid"_s, pid);
  return p;
}

} // namespace

HJob HJob::from(const QJsonValue &entry) {
  const QJsonObject o = reply::map(entry, u"job"_s);
  HJob j;
  j.id = reply::text(o.value("id"_L1));
  j.dept = reply::text(o.value("dept"_L1));
  j.name = reply::text(o.value("name"_L1));
  // Only an explicit false switches this off; a missing or null value counts as true. The custom
  // flag below works the other way and needs a true value.
  j.att = o.value("att"_L1) != QJsonValue(false);
  j.custom = reply::isTrue(o.value("custom"_L1));
  j.active = o.value("active"_L1) != QJsonValue(false);
  return j;
}

HStaffJob HStaffJob::from(const QJsonValue &entry) {
  const QJsonObject o = reply::map(entry, u"staff job"_s);
  HStaffJob j;
  j.jobId = reply::optionalText(o.value("job_id"_L1));
  j.label = reply::text(o.value("label"_L1));
  // As with a job's flags, tracking and login hold unless the reply says false.
  j.track = o.value("track"_L1) != QJsonValue(false);
  j.hasLogin = o.value("has_login"_L1) != QJsonValue(false);
  j.workStart = reply::optionalText(o.value("work_start"_L1));
  j.workEnd = reply::optionalText(o.value("work_end"_L1));
  return j;
}

// The reply is a map whose keys become the keys of the result. One entry that is not a map fails
// the whole read, so callers never get a partly filled result.
QCoro::Task<QHash<QString, HStaffJob>> HotelJobsService::staffInfo(QString pid) {
  const QJsonObject p = pidParams(pid);
  const QJsonValue got = co_await rpc("hotel_staff_job_info", p);
  const QJsonObject byEmp = reply::map(got, u"hotel_staff_job_info"_s);
  QHash<QString, HStaffJob> out;
  for (auto it = byEmp.begin(); it != byEmp.end(); ++it)
    out.insert(it.key(), HStaffJob::from(it.value()));
  co_return out;
}

QCoro::Task<QList<HJob>> HotelJobsService::list(QString pid) {
  const QJsonObject p = pidParams(pid);
  const QJsonValue got = co_await rpc("hotel_jobs_list", p);
  // Checked explicitly because toArray() turns any other value into an empty array, and a
  // malformed reply would then look like a hotel without jobs.
  if (!got.isArray()) reply::bad(u"hotel_jobs_list"_s, "not a list");
  QList<HJob> out;
  for (const QJsonValue &e : got.toArray())
    out.append(HJob::from(e));
  co_return out;
}

QCoro::Task<QString> HotelJobsService::add(QString pid, QString name) {
  QJsonObject p = pidParams(pid);
  p.insert(u"p_name"_s, name);
  const QJsonValue id = co_await rpc("hotel_job_add", p);
  co_return reply::text(id);
}

// Name and active state are sent together each time, so a caller changing one must pass the other
// as it stands.
QCoro::Task<void> HotelJobsService::rename(QString jobId, QString name, bool active) {
  QJsonObject p;
  p.insert(u"p_id"_s, jobId);
  p.insert(u"p_name"_s, name);
  p.insert(u"p_active"_s, active);
  co_await rpc("hotel_job_set", p);
}

QCoro::Task<void> HotelJobsService::setStaffJob(QString pid, QString employeeId, QString jobId,
                                                bool track) {
  QJsonObject p = pidParams(pid);
  p.insert(u"p_emp"_s, employeeId);
  p.insert(u"p_job"_s, jobId);
  // The label is sent as null because the job is named by its id.
  p.insert(u"p_label"_s, QJsonValue::Null);
  p.insert(u"p_track"_s, track);
  co_await rpc("hotel_staff_set_job", p);
}

// Start and end are independent: either may be none, and both keys are sent even then. The pair is
// not checked here, so an end earlier than the start goes out unchanged.
QCoro::Task<void> HotelJobsService::setHours(QString pid, QString employeeId,
                                             std::optional<QString> start,
                                             std::optional<QString> end) {
  QJsonObject p = pidParams(pid);
  p.insert(u"p_emp"_s, employeeId);
  p.insert(u"p_start"_s, reply::orNull(start));
  p.insert(u"p_end"_s, reply::orNull(end));
  co_await rpc("hotel_staff_set_hours", p);
}

// All four parts of the pay are sent on each call, so a caller changing only the housing must also
// pass the present base, transport and other amounts.
QCoro::Task<void> HotelJobsService::setPay(QString pid, QString employeeId, Money base,
                                           Money housing, Money transport, Money other) {
  QJsonObject p = pidParams(pid);
  p.insert(u"p_emp"_s, employeeId);
  p.insert(u"p_base"_s, base.units());
  p.insert(u"p_housing"_s, housing.units());
  p.insert(u"p_transport"_s, transport.units());
  p.insert(u"p_other"_s, other.units());
  // Hire and end dates are not among this method's arguments; their keys go out as null.
  p.insert(u"p_hire"_s, QJsonValue::Null);
  p.insert(u"p_end"_s, QJsonValue::Null);
  co_await rpc("hotel_payroll_set_profile", p);
}

// Sends the person, the job and the pay in one call, so no separate setStaffJob() or setPay()
// follows from here. The reply is the id, given back as text.
QCoro::Task<QString> HotelJobsService::addNoLogin(QString pid, NoLogin who) {
  QJsonObject p = pidParams(pid);
  p.insert(u"p_name"_s, who.name);
  p.insert(u"p_phone"_s, reply::orNull(who.phone));
  p.insert(u"p_job"_s, who.jobId);
  p.insert(u"p_label"_s, QJsonValue::Null);
  p.insert(u"p_track"_s, who.track);
  p.insert(u"p_base"_s, who.base.units());
  p.insert(u"p_housing"_s, who.housing.units());
  p.insert(u"p_transport"_s, who.transport.units());
  p.insert(u"p_other"_s, who.other.units());
  p.insert(u"p_hire"_s, QJsonValue::Null);
  const QJsonValue id = co_await rpc("hotel_staff_add_nologin", p);
  co_return reply::text(id);
}

QString HotelJobsService::err(std::exception_ptr error) {
  // Built once, on the first call, and reused afterwards. Being offline has its own message; the
  // other four cases set here share the generic sentence.
  static const FailureText text = [] {
    const QString generic = u"تعذّرت العملية، تأكد من الاتصال بالإنترنت"_s;
    FailureText t;
    t.offline = OfflineClient::kOfflineMessage;
    t.network = generic;
    t.blank = generic;
    t.other = generic;
    t.unknown = generic;
    return t;
  }();
  return text(error);
}
