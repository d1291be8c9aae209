/*
 * Answers the staff-management calls of a hotel backend: named procedures enter through
 * staffProcedure, functions with a status and a JSON body through staffFunction. A procedure
 * builds one Procedures object, finds its handler by name, settles which hotel the caller acts
 * for, then checks the employee and writes. Procedures refuse by throwing, functions by returning
 * a status. Facts about an employee sit in side tables whose row id is the employee id, so
 * putByEmployee can merge into a single row. The password reset keeps its codes and its try
 * counters in one table, told apart by kind. staffBeforeRest puts the same manager check before
 * direct table writes.
 */
#include "standin_staff.h"

#include "http_server.h"
#include "rest_engine.h"
#include "standin_books.h"
#include "standin_caller.h"
#include "standin_store.h"
#include "standin_tokens.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <tuple>

using namespace Qt::StringLiterals;

namespace standin {

namespace {

const QString kJobs = u"hotel_jobs"_s;            // the hotel's own titles
const QString kStaffJobs = u"hotel_staff_jobs"_s; // one per employee, id = employee id
const QString kLocks = u"hotel_staff_locks"_s;    // card locks devices reported, id = employee id
const QString kManagerPerms = u"hotel_manager_perms"_s; // id = employee id
// Pay figures, phone and contract dates; id = employee id, written through putByEmployee.
const QString kProfiles = u"hotel_staff_profiles"_s;
const QString kEmployees = u"provider_employees"_s;

// A missing key and a value that is not a string both read as empty. A treasury code stored as a
// number would therefore count as 0 in setTreasury, which is why the code is written there as
// text.
QString text(const QJsonObject &r, const char *key) {
  return r.value(QLatin1String(key)).toString();
}

// The ready-made titles, by department.
struct StdJob {
  // The id is what staff rows keep as job_id. Names and departments are UTF-8 literals and need
  // fromUtf8, while the ids are plain ASCII. The att flag is only passed on to the client by
  // jobsList; what is stored as track comes from the call.
  const char *id, *dept, *name;
  bool att;
};
// demoStaffJobs uses std-rec-2, std-hk-2, std-fb-2 and std-fin-2 without testing the lookup, so
// these four ids have to stay in the list.
const StdJob kStdJobs[] = {
    {"std-rec-1", "الاستقبال", "رئيس الاستقبال", true},
    {"std-rec-2", "الاستقبال", "موظف استقبال", true},
    {"std-rec-3", "الاستقبال", "موظف حجوزات", true},
    {"std-rec-4", "الاستقبال", "كونسيرج (خدمة الضيوف)", true},
    {"std-hk-1", "التدبير المنزلي", "مدير التدبير المنزلي", true},
    {"std-hk-2", "التدبير المنزلي", "مشرفة / مشرف طابق", true},
    {"std-fb-1", "الأغذية والمشروبات", "مدير المطعم", true},
    {"std-fb-2", "الأغذية والمشروبات", "كاشير مطعم / كافيه", true},
    {"std-mt-1", "الصيانة", "فني صيانة عام", true},
    {"std-mt-2", "الصيانة", "كهربائي", true},
    {"std-fin-1", "المالية", "المدير المالي", false},
    {"std-fin-2", "المالية", "محاسب", true},
    {"std-fin-3", "المالية", "أمين صندوق", true},
    {"std-fin-4", "المالية", "مراجع ليلي (Night Auditor)", true},
};

// The pointer goes into the static table and stays valid for the whole run; nullptr means the id
// may still be one of the hotel's own titles.
const StdJob *stdJob(const QString &id) {
  for (const StdJob &j : kStdJobs)
    if (id == QLatin1String(j.id)) return &j;
  return nullptr;
}

// Staff management is the owner's, and a manager's who holds "set".
HotelMember manager(const Store &store, const QJsonObject &params, const QString &uid) {
  // A manager needs both the role and the permission, while an owner passes before either is
  // looked at. Handlers go on with the pid of the member returned here and not with the raw
  // parameter, so that what was checked is also what is written.
  const HotelMember m = hotelCaller(store, params, uid);
  if (!m.owner && !(m.hasRole("manager") && memberMay(store, m, u"set"_s)))
    deny(u"إدارة الموظفين للمالك والمدير."_s);
  return m;
}

HotelMember ownerOnly(const Store &store, const QJsonObject &params, const QString &uid) {
  const HotelMember m = hotelCaller(store, params, uid);
  if (!m.owner) deny(u"هذه العملية للمالك فقط."_s);
  return m;
}

// An employee of the caller's hotel, suspended ones included.
QJsonObject employeeOf(const Store &store, const HotelMember &m, const QString &emp) {
  // Only rows of the member's hotel are compared, so an employee of another hotel gets the same
  // "not found" as an id that does not exist. Several handlers ignore the returned row and call
  // this just for that refusal.
  for (const QJsonObject &r : hotelRows(store, kEmployees, m.pid))
    if (text(r, "id") == emp) return r;
  notFound(u"الموظف غير موجود."_s);
}

// Empty when the employee has no role row; callers compare with "manager", so no role counts as an
// ordinary employee.
QString roleOf(const Store &store, const QString &pid, const QString &emp) {
  for (const QJsonObject &r : hotelRows(store, u"hotel_staff_roles"_s, pid))
    if (text(r, "employee_id") == emp) return text(r, "role");
  return {};
}

// A row keyed by the employee: merged into the stored one, or added.
void putByEmployee(Store &store, const QString &table, const QString &pid, const QString &emp,
                   const QJsonObject &values) {
  // Starting from the stored row keeps the keys that are not in values: setHours writes two times
  // and leaves job_id and label as they were. A JSON null in values is still a value and
  // overwrites, which is how setHours clears the hours.
  QJsonObject row = store.row(table, emp).value_or(QJsonObject{});
  for (auto it = values.begin(); it != values.end(); ++it)
    row.insert(it.key(), it.value());
  // Set after the merge, so neither the stored row nor values can leave another hotel's id in
  // place.
  row.insert(u"provider_id"_s, pid);
  if (store.row(table, emp)) {
    row.insert(u"id"_s, emp);
    store.updateRow(table, emp, row);
  } else {
    row.insert(u"id"_s, emp);
    row.insert(u"employee_id"_s, emp);
    store.insertRow(table, row);
  }
}

// Absent or null gives nullopt, which setHours takes as "no hours"; anything else has to be a
// 24-hour time with two digits on each side. "07:30" passes, "7:30" and "24:00" are refused.
std::optional<QString> hmParam(const QJsonObject &p, const char *key) {
  const QJsonValue v = p.value(QLatin1String(key));
  if (v.isNull() || v.isUndefined()) return std::nullopt;
  static const QRegularExpression hm(u"^([01]\\d|2[0-3]):[0-5]\\d$"_s);
  if (!v.isString() || !hm.match(v.toString()).hasMatch())
    refuseInput(u"الوقت بصيغة HH:MM."_s);
  return v.toString();
}

// Empty both for an employee without an account, such as one made by addNoLogin, and for an
// account whose username is null.
QString usernameOf(Store &store, const QString &uid) {
  auto st = store.db().prepare(u"SELECT username FROM users WHERE id=?"_s);
  st.bind(1, uid);
  return st.step() && !st.isNull(0) ? st.text(0) : QString();
}

// The name is trimmed and lowered before the rule is applied, so " Ali.K " is kept as "ali.k".
// resetTarget lowers what is typed in the same way, and a name stored with capitals would not be
// found there.
void setUsername(Store &store, const QString &uid, const QString &typed) {
  const QString uname = typed.trimmed().toLower();
  static const QRegularExpression rule(u"^[a-z0-9._@#$%&*!-]{3,20}$"_s);
  if (!rule.match(uname).hasMatch())
    refuseInput(u"اسم المستخدم من 3 إلى 20 محرفاً: حروف إنجليزية وأرقام ورموز."_s);
  // The account's own row is left out, so setting the name it already has is not refused as taken.
  auto taken = store.db().prepare(u"SELECT id FROM users WHERE username=? AND id<>?"_s);
  taken.bind(1, uname).bind(2, uid);
  if (taken.step()) refuseRule(u"اسم المستخدم مستخدم لحساب آخر."_s);
  auto st = store.db().prepare(u"UPDATE users SET username=? WHERE id=?"_s);
  st.bind(1, uname).bind(2, uid);
  st.run();
}

// Each call draws a new salt and writes it together with the hash in one statement, so the two
// cannot get out of step. The hash is made over the Latin-1 bytes of the salt text that is stored,
// and a later check has to use those same bytes. Sessions are not touched here; passwordReset ends
// them itself.
void setPassword(Store &store, const QString &uid, const QString &password) {
  const QByteArray salt = tokens::randomToken(16).toLatin1();
  auto st = store.db().prepare(u"UPDATE users SET pw_salt=?, pw_hash=? WHERE id=?"_s);
  st.bind(1, QString::fromLatin1(salt)).bind(2, tokens::hashPassword(password, salt)).bind(3, uid);
  st.run();
}

// One object serves one call. Handlers take no arguments and read the parameters, the caller and
// the time from the members, so rows written by one call carry the same moment. The store is held
// by reference and has to outlive the object.
class Procedures {
public:
  Procedures(Store &store, const QJsonObject &params, const QString &uid, const QDateTime &now)
      : store_(store), p_(params), uid_(uid), now_(now) {}

  // nullopt means only that the name is not in the table. A handler with nothing to tell returns a
  // JSON null, which is a filled optional, so callers can tell "done" from "not covered". A new
  // procedure needs its entry here to be reachable.
  std::optional<QJsonValue> call(const QString &name) {
    using Fn = QJsonValue (Procedures::*)();
    static const QHash<QString, Fn> table = {
        {u"hotel_jobs_list"_s, &Procedures::jobsList},
        {u"hotel_job_add"_s, &Procedures::jobAdd},
        {u"hotel_job_set"_s, &Procedures::jobSet},
        {u"hotel_staff_job_info"_s, &Procedures::jobInfo},
        {u"hotel_staff_set_job"_s, &Procedures::setJob},
        {u"hotel_staff_set_hours"_s, &Procedures::setHours},
        {u"hotel_payroll_set_profile"_s, &Procedures::setPay},
        {u"hotel_staff_add_nologin"_s, &Procedures::addNoLogin},
        {u"hotel_staff_tre_info"_s, &Procedures::treInfo},
        {u"hotel_staff_set_treasury"_s, &Procedures::setTreasury},
        {u"hotel_staff_logins"_s, &Procedures::logins},
        {u"hotel_staff_set_username"_s, &Procedures::setUsernameOf},
        {u"vel_username_set_for"_s, &Procedures::usernameFor},
        {u"hotel_staff_unlock"_s, &Procedures::unlock},
        {u"hotel_staff_report_lock"_s, &Procedures::reportLock},
        {u"hotel_staff_lock_open"_s, &Procedures::lockOpen},
        {u"hotel_manager_perms_get"_s, &Procedures::permsGet},
        {u"hotel_manager_perms_set"_s, &Procedures::permsSet},
    };
    const auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return (this->*it.value())();
  }

private:
  // Open to every caller hotelCaller accepts, without the manager check. Ready-made titles come
  // first, then the hotel's own, which have no department. Hidden titles are listed too with
  // active false; a row without the key counts as active.
  QJsonValue jobsList() {
    const HotelMember m = hotelCaller(store_, p_, uid_);
    QJsonArray out;
    for (const StdJob &j : kStdJobs)
      out.append(QJsonObject{{"id", QLatin1String(j.id)},
                             {"dept", QString::fromUtf8(j.dept)},
                             {"name", QString::fromUtf8(j.name)},
                             {"att", j.att},
                             {"custom", false},
                             {"active", true}});
    for (const QJsonObject &j : hotelRows(store_, kJobs, m.pid))
      out.append(QJsonObject{{"id", j.value("id"_L1)},
                             {"dept", ""},
                             {"name", j.value("name"_L1)},
                             {"att", true},
                             {"custom", true},
                             {"active", j.value("active"_L1) != QJsonValue(false)}});
    return out;
  }

  // The trimmed name is compared exactly with the hotel's own titles, hidden ones included; the
  // ready-made ones are not looked at. `self` is the id of the title being renamed, so that it
  // does not clash with itself. jobAdd passes an empty one, and every stored title counts.
  QString checkedTitle(const QString &pid, const QString &typed, const QString &self) const {
    const QString name = typed.trimmed();
    if (name.size() < 2) refuseInput(u"اسم الوظيفة حرفان على الأقل."_s);
    for (const QJsonObject &j : hotelRows(store_, kJobs, pid))
      if (text(j, "id") != self && text(j, "name") == name)
        refuseRule(u"توجد وظيفة بهذا الاسم."_s);
    return name;
  }

  QJsonValue jobAdd() {
    const HotelMember m = manager(store_, p_, uid_);
    const QString name = checkedTitle(m.pid, textParam(p_, "p_name"), {});
    const QString id = newUuid();
    store_.insertRow(kJobs, QJsonObject{{"id", id},
                                        {"provider_id", m.pid},
                                        {"name", name},
                                        {"active", true},
                                        {"created_at", isoTime(now_)}});
    return id;
  }

  QJsonValue jobSet() {
    // The title is read before the caller is checked because the hotel comes from its row. A p_pid
    // sent with the call is not used, so a manager of one hotel cannot name theirs and change a
    // title of another.
    const auto job = rowById(store_, kJobs, textParam(p_, "p_id"));
    if (!job) notFound(u"الوظيفة غير موجودة."_s);
    const HotelMember m = manager(store_, QJsonObject{{"p_pid", text(*job, "provider_id")}}, uid_);
    QJsonObject row = *job;
    row.insert(u"name"_s, checkedTitle(m.pid, textParam(p_, "p_name"), text(*job, "id")));
    // Only an explicit false hides the title. A rename sent without p_active stores true, so a
    // client renaming a hidden title has to send the flag again.
    row.insert(u"active"_s, p_.value("p_active"_L1) != QJsonValue(false));
    store_.updateRow(kJobs, text(*job, "id"), row);
    return {};
  }

  // The answer is a map by employee id, and employees without a job row are absent from it. A
  // missing track or has_login reads as true: when setHours creates the row it writes neither, and
  // such an employee must not appear as one without a sign-in.
  QJsonValue jobInfo() {
    const HotelMember m = manager(store_, p_, uid_);
    QJsonObject out;
    for (const QJsonObject &r : hotelRows(store_, kStaffJobs, m.pid))
      out.insert(text(r, "id"), QJsonObject{{"job_id", r.value("job_id"_L1)},
                                            {"label", r.value("label"_L1)},
                                            {"track", r.value("track"_L1) != QJsonValue(false)},
                                            {"has_login", r.value("has_login"_L1) != QJsonValue(false)},
                                            {"work_start", r.value("work_start"_L1)},
                                            {"work_end", r.value("work_end"_L1)}});
    return out;
  }

  // The title's name, refused when the hotel has no such title.
  QString titleName(const QString &pid, const QString &jobId) const {
    // Ready-made ids are the same for each hotel and are tried first; the hotel's rows are read
    // only when that fails.
    if (const StdJob *j = stdJob(jobId)) return QString::fromUtf8(j->name);
    for (const QJsonObject &j : hotelRows(store_, kJobs, pid))
      if (text(j, "id") == jobId) return text(j, "name");
    notFound(u"الوظيفة غير موجودة."_s);
  }

  QJsonValue setJob() {
    const HotelMember m = manager(store_, p_, uid_);
    const QString emp = textParam(p_, "p_emp");
    employeeOf(store_, m, emp);
    // A manager cannot change the job of any manager, their own included. The role comes from the
    // roles table and not from the job title, since a title gives no rights here.
    if (!m.owner && roleOf(store_, m.pid, emp) == "manager"_L1)
      deny(u"وظيفة المدير يحددها المالك."_s);
    const QString jobId = textParam(p_, "p_job");
    store_.tx([&] {
      // The label is a copy of the title's name at this moment. jobSet changes only the title's
      // row, so employees keep the old label until their job is set again. An unknown title throws
      // while the arguments are still being built, before anything is written.
      putByEmployee(store_, kStaffJobs, m.pid, emp,
                    {{"job_id", jobId},
                     {"label", titleName(m.pid, jobId)},
                     {"track", p_.value("p_track"_L1) != QJsonValue(false)}});
    });
    return {};
  }

  // Both times or neither: two absent ones store nulls and clear the hours. Their order is not
  // compared, so a night shift from 23:00 to 07:00 is accepted.
  QJsonValue setHours() {
    const HotelMember m = manager(store_, p_, uid_);
    const QString emp = textParam(p_, "p_emp");
    employeeOf(store_, m, emp);
    const auto start = hmParam(p_, "p_start");
    const auto end = hmParam(p_, "p_end");
    if (start.has_value() != end.has_value())
      refuseInput(u"بداية الدوام ونهايته معًا، أو لا شيء."_s);
    store_.tx([&] {
      putByEmployee(store_, kStaffJobs, m.pid, emp,
                    {{"work_start", start ? QJsonValue(*start) : QJsonValue()},
                     {"work_end", end ? QJsonValue(*end) : QJsonValue()}});
    });
    return {};
  }

  // Asks for either of two permissions and not for the manager role, so a payroll clerk can keep
  // pay files without managing staff. The amounts and dates are all checked before the
  // transaction, and a refusal leaves the stored profile as it was.
  QJsonValue setPay() {
    const HotelMember m = hotelCaller(store_, p_, uid_);
    if (!memberMay(store_, m, u"pay_staff"_s) && !memberMay(store_, m, u"set"_s))
      deny(u"ملفات الرواتب لمن يملك صلاحية الرواتب."_s);
    const QString emp = textParam(p_, "p_emp");
    const QJsonObject who = employeeOf(store_, m, emp);
    QJsonObject values{{"full_name", who.value("full_name"_L1)}};
    for (const char *key : {"base", "housing", "transport", "other"}) {
      // The joined name is a temporary that lives until the end of this full expression, so the
      // pointer from c_str() holds for the call and no longer; it must not be kept in a variable.
      // The sign is tested on the integer, before units() turns it into the stored form.
      const qint64 v = millisParam(p_, (std::string("p_") + key).c_str());
      if (v < 0) refuseInput(u"المبالغ لا تكون سالبة."_s);
      values.insert(QLatin1String(key), units(v));
    }
    // The base figure is stored under two keys, here and in addNoLogin. Code that changes one has
    // to change the other.
    values.insert(u"salary"_s, values.value("base"_L1));
    // A date given replaces the stored one; none keeps it.
    for (const auto &[param, column] : {std::pair{"p_hire", "hire_date"}, std::pair{"p_end", "contract_end"}}) {
      const QJsonValue v = p_.value(QLatin1String(param));
      if (v.isNull() || v.isUndefined()) continue;
      // This tests the calendar as well as the form: "2025-02-30" is refused. A value that is not
      // a string becomes empty text and is refused too.
      if (!QDate::fromString(v.toString(), Qt::ISODate).isValid())
        refuseInput(u"التاريخ بصيغة yyyy-MM-dd."_s);
      values.insert(QLatin1String(column), v);
    }
    store_.tx([&] { putByEmployee(store_, kProfiles, m.pid, emp, values); });
    return {};
  }

  // Makes an employee without an account: no users row is written, so logins lists no username for
  // them and a session call ends with no_email. The employee, job and profile rows go in as one
  // transaction, because the last two mean nothing without the first.
  QJsonValue addNoLogin() {
    const HotelMember m = manager(store_, p_, uid_);
    const QString name = textParam(p_, "p_name").trimmed();
    if (name.isEmpty()) refuseInput(u"اسم الموظف مطلوب."_s);
    const QString jobId = textParam(p_, "p_job");
    // Looked up before the transaction, so an unknown title refuses the call before an employee
    // row exists.
    const QString label = titleName(m.pid, jobId);
    const QString id = newUuid();
    store_.tx([&] {
      store_.insertRow(kEmployees, QJsonObject{{"id", id},
                                              {"provider_id", m.pid},
                                              {"full_name", name},
                                              {"is_active", true},
                                              {"created_at", isoTime(now_)}});
      // has_login has to be written as false, since a missing key reads as true in jobInfo. Later
      // calls of setJob and setHours merge into this row and keep it.
      putByEmployee(store_, kStaffJobs, m.pid, id,
                    {{"job_id", jobId},
                     {"label", label},
                     {"track", p_.value("p_track"_L1) != QJsonValue(false)},
                     {"has_login", false}});
      QJsonObject profile{{"full_name", name}, {"phone", p_.value("p_phone"_L1)}};
      for (const char *key : {"base", "housing", "transport", "other"})
        profile.insert(QLatin1String(key), units(millisParam(p_, (std::string("p_") + key).c_str())));
      profile.insert(u"salary"_s, profile.value("base"_L1));
      putByEmployee(store_, kProfiles, m.pid, id, profile);
    });
    return id;
  }

  // The two lists have different filters. A treasury can be chosen when it is not switched off and
  // reception_ok is true; a missing active counts as yes, a missing reception_ok as no.
  QJsonValue treInfo() {
    const HotelMember m = manager(store_, p_, uid_);
    QJsonArray treasuries;
    for (const QJsonObject &t : hotelRows(store_, u"hotel_treasuries"_s, m.pid))
      if (t.value("active"_L1) != QJsonValue(false) && t.value("reception_ok"_L1).toBool())
        treasuries.append(QJsonObject{{"id", t.value("id"_L1)}, {"name", t.value("name"_L1)}});
    QJsonObject assigned;
    // Inactive treasuries count here too. The map is keyed by employee, so when one owns several
    // treasuries the last row read is the one shown.
    for (const QJsonObject &t : hotelRows(store_, u"hotel_treasuries"_s, m.pid))
      if (!text(t, "owner_id").isEmpty())
        assigned.insert(text(t, "owner_id"), QJsonObject{{"name", t.value("name"_L1)}});
    return QJsonObject{{"accounting", booksEnabled(store_, m.pid)},
                       {"treasuries", treasuries},
                       {"assigned", assigned}};
  }

  // "new" creates a treasury for the employee, "existing" hands over one the hotel has; any other
  // mode is refused. The treasury and the staff row that links it to the employee are written in
  // one transaction, so one does not appear without the other.
  QJsonValue setTreasury() {
    const HotelMember m = manager(store_, p_, uid_);
    const QString emp = textParam(p_, "p_emp");
    const QJsonObject who = employeeOf(store_, m, emp);
    const QString mode = textParam(p_, "p_mode");
    QString tid;
    store_.tx([&] {
      if (mode == "new"_L1) {
        // Starting at 1009 makes the first code 1010. Bank treasuries are left out of the search:
        // with codes 1010 and 1012 and a bank at 1100 the next is 1013. A code that is not a
        // number reads as 0 and changes nothing.
        int code = 1009;
        for (const QJsonObject &t : hotelRows(store_, u"hotel_treasuries"_s, m.pid))
          if (text(t, "kind") != "bank"_L1) code = std::max(code, text(t, "code").toInt());
        tid = newUuid();
        const QString name = textParam(p_, "p_name").isEmpty()
                                 ? u"خزينة %1"_s.arg(text(who, "full_name"))
                                 : textParam(p_, "p_name");
        store_.insertRow(u"hotel_treasuries"_s, QJsonObject{{"id", tid},
                                                            {"provider_id", m.pid},
                                                            {"name", name},
                                                            {"kind", "custom"},
                                                            {"code", QString::number(code + 1)},
                                                            {"color", "#0E7490"},
                                                            {"reception_ok", true},
                                                            {"active", true},
                                                            {"system", false},
                                                            {"owner", who.value("full_name"_L1)},
                                                            {"owner_id", emp},
                                                            {"sort", code + 1},
                                                            {"opening", 0}});
      } else if (mode == "existing"_L1) {
        tid = textParam(p_, "p_treasury");
        const auto t = rowById(store_, u"hotel_treasuries"_s, tid);
        // rowById looks through all hotels, so the owner of the row is compared here; another
        // hotel's treasury is answered like one that does not exist.
        if (!t || text(*t, "provider_id") != m.pid) notFound(u"الخزينة غير موجودة."_s);
        QJsonObject row = *t;
        // The card shows the name; the id tells whose treasury it is.
        row.insert(u"owner"_s, who.value("full_name"_L1));
        row.insert(u"owner_id"_s, emp);
        store_.updateRow(u"hotel_treasuries"_s, tid, row);
      } else {
        refuseInput(u"p_mode: new أو existing"_s);
      }
      store_.insertRow(u"hotel_treasury_staff"_s,
                       QJsonObject{{"id", newUuid()},
                                   {"provider_id", m.pid},
                                   {"employee_id", emp},
                                   {"treasury_id", tid},
                                   {"level", 1}});
    });
    return {};
  }

  // Two maps by employee id, each holding only those who have something to show: no username, no
  // entry. The lock's "at" is the time of the last report, because reportLock writes the row anew
  // each time.
  QJsonValue logins() {
    const HotelMember m = manager(store_, p_, uid_);
    QJsonObject names, locks;
    for (const QJsonObject &r : hotelRows(store_, kEmployees, m.pid))
      if (const QString u = usernameOf(store_, text(r, "id")); !u.isEmpty())
        names.insert(text(r, "id"), u);
    for (const QJsonObject &r : hotelRows(store_, kLocks, m.pid))
      locks.insert(text(r, "id"), QJsonObject{{"device", r.value("device"_L1)},
                                              {"at", r.value("created_at"_L1)}});
    return QJsonObject{{"usernames", names}, {"locks", locks}};
  }

  QJsonValue setUsernameOf() {
    const HotelMember m = manager(store_, p_, uid_);
    const QString emp = textParam(p_, "p_emp");
    employeeOf(store_, m, emp);
    // Here a manager may set the sign-in names of ordinary employees, while a manager's name is
    // left to the owner. usernameFor needs no such test, as it admits the owner alone.
    if (!m.owner && roleOf(store_, m.pid, emp) == "manager"_L1)
      deny(u"بيانات دخول المدير يحددها المالك."_s);
    setUsername(store_, emp, textParam(p_, "p_username"));
    return {};
  }

  QJsonValue usernameFor() {
    const HotelMember m = ownerOnly(store_, p_, uid_);
    const QString emp = textParam(p_, "p_emp");
    employeeOf(store_, m, emp);
    setUsername(store_, emp, textParam(p_, "p_username"));
    return {};
  }

  QJsonValue unlock() {
    const HotelMember m = manager(store_, p_, uid_);
    const QString emp = textParam(p_, "p_emp");
    // Lock rows are read by employee id without a hotel, so this check is what ties the lock to
    // the caller's hotel. Opening a card that has no lock succeeds and changes nothing.
    employeeOf(store_, m, emp);
    if (store_.row(kLocks, emp)) store_.deleteRow(kLocks, emp);
    return {};
  }

  // A device reports a card locked after wrong PINs; the lock stays open on
  // the backend until someone opens it.
  QJsonValue reportLock() {
    // Does not go through manager(), since the report comes from the device in use. The hotel is
    // taken from the employee's own row, and hotelCallerFor is called only for its refusal.
    const QString emp = textParam(p_, "p_emp");
    const auto who = rowById(store_, kEmployees, emp);
    if (!who) notFound(u"الموظف غير موجود."_s);
    hotelCallerFor(store_, *who, uid_);
    QJsonObject row{{"id", emp},
                    {"provider_id", text(*who, "provider_id")},
                    {"device", textParam(p_, "p_device")},
                    {"created_at", isoTime(now_)}};
    // One lock row per employee: a repeated report replaces the device and the time instead of
    // adding a second row that unlock would have to find.
    if (store_.row(kLocks, emp))
      store_.updateRow(kLocks, emp, row);
    else
      store_.insertRow(kLocks, row);
    return {};
  }

  QJsonValue lockOpen() {
    const QString emp = textParam(p_, "p_emp");
    const auto who = rowById(store_, kEmployees, emp);
    if (!who) notFound(u"الموظف غير موجود."_s);
    hotelCallerFor(store_, *who, uid_);
    // True means that a reported lock is still standing, not that the card has been opened.
    return store_.row(kLocks, emp).has_value();
  }

  QJsonValue permsGet() {
    const HotelMember m = ownerOnly(store_, p_, uid_);
    const QString emp = textParam(p_, "p_emp");
    employeeOf(store_, m, emp);
    const auto row = store_.row(kManagerPerms, emp);
    // No stored row and an empty map give the same answer; the client cannot tell "not set yet"
    // from "nothing granted".
    return row ? row->value("perms"_L1).toObject() : QJsonObject();
  }

  QJsonValue permsSet() {
    const HotelMember m = ownerOnly(store_, p_, uid_);
    const QString emp = textParam(p_, "p_emp");
    employeeOf(store_, m, emp);
    const QJsonValue perms = p_.value("p_perms"_L1);
    if (!perms.isObject()) refuseInput(u"p_perms: خريطة الصلاحيات"_s);
    // putByEmployee merges by column, and perms is one column, so the map is replaced as a whole.
    // With {"a":true,"b":true} stored, sending {"a":false} leaves only "a".
    store_.tx([&] { putByEmployee(store_, kManagerPerms, m.pid, emp, {{"perms", perms}}); });
    return {};
  }

  Store &store_;
  QJsonObject p_;
  QString uid_;
  QDateTime now_;
};

FunctionReply failed(int status, const QString &error) {
  return {status, QJsonObject{{"error", error}}};
}

// Drops signs, spaces and brackets so that numbers can be compared however they were typed: "+218
// 91-00" becomes "2189100".
QString digits(const QString &phone) {
  QString d;
  for (const QChar c : phone)
    if (c.isDigit()) d.append(c);
  return d;
}

// The caller has already passed manager() in staffFunction. All refusals come before the
// transaction, so a refused call leaves neither an account nor an employee.
FunctionReply createEmployee(Store &store, const StaffAccounts &accounts, const QJsonObject &body,
                             const HotelMember &m) {
  const QString name = body.value("fullName"_L1).toString().trimmed();
  if (name.isEmpty()) return failed(400, u"اسم الموظف مطلوب."_s);
  const QString phone = body.value("phone"_L1).toString();
  if (!phone.isEmpty()) {
    // Each stored number is reduced to digits in turn, because SQL equality would miss the same
    // number written with spaces or a plus sign.
    auto st = store.db().prepare(u"SELECT phone FROM users WHERE phone<>''"_s);
    while (st.step())
      if (digits(st.text(0)) == digits(phone))
        return failed(409, u"الرقم مستخدم لحساب آخر."_s);
  }
  // A call without a password asks for a manager account. An empty string is still a password
  // given, so it takes the other branch and fails the length test.
  const bool isManager = body.value("password"_L1).isNull() ||
                         body.value("password"_L1).isUndefined();
  QString password = body.value("password"_L1).toString();
  if (isManager) {
    if (!m.owner) return failed(403, u"إنشاء المدير للمالك فقط."_s);
    password = tokens::randomPassword(10);
  } else if (password.size() < 6) {
    return failed(400, u"كلمة المرور 6 محارف على الأقل."_s);
  }
  QString id;
  store.tx([&] {
    const QString tag = newUuid().left(8);
    // The id of the new account becomes the employee's id. usernameOf, staffPin and the session
    // call rely on the two being equal. No role row is written in this function, not even for a
    // manager.
    id = accounts.createUser(u"emp-%1@staff.velmora.test"_s.arg(tag), phone, password, {});
    store.insertRow(kEmployees, QJsonObject{{"id", id},
                                           {"provider_id", m.pid},
                                           {"full_name", name},
                                           {"is_active", true},
                                           {"created_at", nowIso()}});
    putByEmployee(store, kStaffJobs, m.pid, id, {{"has_login", true}, {"track", true}});
  });
  QJsonObject out{{"id", id}};
  // A generated password goes back to the owner in this reply, since nobody typed it; for the
  // others the caller already knows it.
  if (isManager) out.insert(u"tempPassword"_s, password);
  return {200, out};
}

// A hotel-staff-pin call: the signed-in employee's new six-digit PIN, set on
// this device, becomes their sign-in secret. Owners and managers sign in with
// passwords and have no PIN.
FunctionReply staffPin(Store &store, const QJsonObject &body, const QString &uid) {
  if (uid.isEmpty()) return failed(401, u"unauthorized"_s);
  // Exactly six digits: a final line feed is not one of them.
  static const QRegularExpression sixDigits(QRegularExpression::anchoredPattern(u"[0-9]{6}"_s));
  const QString pin = body.value("pin"_L1).toString();
  if (!sixDigits.match(pin).hasMatch()) return failed(400, u"الرمز السري 6 أرقام."_s);
  bool staff = false;
  // The call names no hotel, so the employees of all hotels are searched for the signed-in
  // account. Suspended rows are skipped, and an account with no active row, such as an owner's,
  // ends in 403.
  for (const QJsonObject &e : store.rows(kEmployees)) {
    if (text(e, "id") != uid || e.value("is_active"_L1) == QJsonValue(false)) continue;
    if (roleOf(store, text(e, "provider_id"), uid) == "manager"_L1)
      return failed(400, u"manager_uses_password"_s);
    staff = true;
  }
  if (!staff) return failed(403, u"forbidden"_s);
  // The PIN takes the place of the account's password, so the earlier secret stops working.
  setPassword(store, uid, pin);
  return {200, QJsonObject{{"ok", true}}};
}

// The telephone digits as stored with the accounts (country code first) of a
// Libyan number typed with or without it.
QString libyanPhone(const QString &typed) {
  // Three typed forms come to one: "00218910000000", "0910000000" and "910000000" all give
  // "218910000000". Other digits are returned unchanged, which covers numbers already starting
  // with 218 and foreign ones.
  const QString d = digits(typed);
  if (d.startsWith(u"00218"_s)) return d.mid(2);
  if (d.size() == 10 && d.startsWith(u'0')) return u"218"_s + d.mid(1);
  if (d.size() == 9 && d.startsWith(u'9')) return u"218"_s + d;
  return d;
}

// Whom a reset names: the key its limits are counted under (the account, or
// the name typed when no account answers to it), and the account with its
// telephone when it is an owner's or an active manager's. Every identifier
// costs the same reads, whoever it names, so that the time of the answer does
// not tell who is an owner or a manager.
struct ResetTarget {
  QString key;
  QString uid, phone; // empty unless the account may reset its password
};

ResetTarget resetTarget(Store &store, const QString &identifier) {
  const QString phone = libyanPhone(identifier);
  auto st = store.db().prepare(
      u"SELECT id, phone FROM users WHERE username=?1 OR (phone<>'' AND phone=?2)"_s);
  // An identifier without digits would give an empty telephone; "-" takes its place, as it cannot
  // equal a number kept as digits, and the name is then matched by username alone.
  st.bind(1, identifier.toLower()).bind(2, phone.isEmpty() ? u"-"_s : phone);
  const bool found = st.step();
  const QString uid = found ? st.text(0) : QString();
  const QString stored = found && !st.isNull(1) ? st.text(1) : QString();
  bool owner = false, manager = false;
  // The loop runs to its end even after a hit. Leaving early would make the answer for an owner
  // quicker than for others.
  for (const QJsonObject &p : store.rows(u"providers"_s))
    owner = owner || (found && text(p, "account_id") == uid);
  // Read once before the loop whether or not an employee will match, so the number of reads does
  // not depend on the name typed.
  const QList<QJsonObject> roles = store.rows(u"hotel_staff_roles"_s);
  for (const QJsonObject &e : store.rows(kEmployees)) {
    if (!found || text(e, "id") != uid || e.value("is_active"_L1) == QJsonValue(false)) continue;
    for (const QJsonObject &r : roles)
      manager = manager || (text(r, "provider_id") == text(e, "provider_id") &&
                            text(r, "employee_id") == uid && text(r, "role") == "manager"_L1);
  }
  // A name no account answers to is counted as typed, a telephone in one form.
  static const QRegularExpression phoneLike(u"\\A[+0-9 ()-]+\\z"_s);
  // The prefixes keep typed names and telephones apart from account ids and from each other.
  // "0910000000" and "+218 91 000 0000" both count under "phone:218910000000", so a different
  // spelling does not start a fresh limit.
  ResetTarget t{found ? uid
                      : phoneLike.match(identifier).hasMatch() ? u"phone:"_s + phone
                                                              : u"name:"_s + identifier.toLower(),
                {}, {}};
  // An account that may not reset, or whose number does not start with 218, keeps its key but gets
  // an empty uid. The request is then counted and answered as usual, nothing is sent, and the
  // confirmation fails.
  if ((owner || manager) && stored.startsWith(u"218"_s)) {
    t.uid = uid;
    t.phone = stored;
  }
  return t;
}

// Together with the cost of a wrong try this allows five at most: 600 / 120 = 5. A code made at
// second 0 and tried wrongly twice ends at 360 instead of 600.
constexpr qint64 kResetCodeSecs = 600;
constexpr qint64 kResetWrongTry = 120; // a wrong code takes this off the code's life
// Within an hour, a name gets kResetCodesAnHour codes and kResetWrongAnHour
// wrong codes across all of them; then it is refused until the hour is over.
constexpr qint64 kResetWindowSecs = 3600;
constexpr int kResetCodesAnHour = 3;
constexpr int kResetWrongAnHour = 5;
const QString kResetSent = u"password_reset_sent"_s;   // one row a code sent
const QString kResetWrong = u"password_reset_wrong"_s; // one row a wrong code

// The seconds until the key may try again, when it has used `limit` tries of
// that kind within the hour; nullopt while it may.
std::optional<qint64> resetLimitLeft(Store &store, const QString &kind, const QString &key,
                                     int limit, qint64 at) {
  // The hour runs separately for each try, as every row expires an hour after it was made. With a
  // limit of 3 and tries at seconds 0, 600 and 1200, a call at 1500 finds three rows, the earliest
  // ending at 3600, and answers 2100 seconds.
  auto st = store.db().prepare(u"SELECT COUNT(*), MIN(expires_at) FROM otps WHERE kind=?"
                               " AND user_id=? AND expires_at>?"_s);
  st.bind(1, kind).bind(2, key).bind(3, at);
  // An aggregate without GROUP BY gives one row even when nothing matches, so the result of step
  // is not tested. MIN is then null, but a count of 0 has already returned below.
  st.step();
  if (st.int64(0) < limit) return std::nullopt;
  return st.int64(1) - at;
}

// The row is a mere counter, so target and secret stay blank. user_id holds the reset key, which
// may be a typed name and not an account. expires_at marks when the try stops counting.
void countResetTry(Store &store, const QString &kind, const QString &key, qint64 at) {
  auto st = store.db().prepare(u"INSERT INTO otps(kind, target, user_id, secret, expires_at)"
                               " VALUES(?, '', ?, '', ?)"_s);
  st.bind(1, kind).bind(2, key).bind(3, at + kResetWindowSecs);
  st.run();
}

// vel-password-reset: a six-digit code sent to the telephone of an owner's or
// a manager's account ("request"), then the code and the new password
// ("confirm"). Every name is answered alike, whether an account answers to it
// or not; a completed reset ends every session of the account.
FunctionReply passwordReset(Store &store, const StaffAccounts &accounts, const QJsonObject &body,
                            const QDateTime &now) {
  const QString action = body.value("action"_L1).toString();
  const QString identifier = body.value("identifier"_L1).toString().trimmed();
  if (identifier.isEmpty()) return failed(400, u"اكتب اسم المستخدم أو رقم الهاتف."_s);
  if (action != "request"_L1 && action != "confirm"_L1) return failed(400, u"unknown_action"_s);
  const qint64 at = now.toSecsSinceEpoch();
  const ResetTarget target = resetTarget(store, identifier);
  const auto locked = [](qint64 secs) {
    return FunctionReply{429, QJsonObject{{"ok", false}, {"error", lockedMessage(secs)}}};
  };
  // The live code kept under a key, if any, goes.
  const auto dropCode = [&store](const QString &key) {
    auto del = store.db().prepare(u"DELETE FROM otps WHERE kind='password_reset' AND user_id=?"_s);
    del.bind(1, key);
    del.run();
  };
  // Clears outdated rows of these three kinds for every key, not only this one, so names that are
  // never tried again leave nothing behind. Other kinds in the table are left alone.
  auto expired = store.db().prepare(u"DELETE FROM otps WHERE kind IN ('password_reset', ?, ?)"
                                    " AND expires_at<=?"_s);
  expired.bind(1, kResetSent).bind(2, kResetWrong).bind(3, at);
  expired.run();
  if (action == "request"_L1) {
    // Checked before the new try is counted: three codes go out within the hour and the fourth
    // request is refused.
    if (const auto left = resetLimitLeft(store, kResetSent, target.key, kResetCodesAnHour, at))
      return locked(*left);
    // A code is kept for every name, sent only to an account's telephone.
    const QString code = tokens::randomCode();
    // Counting, dropping the old code and storing the new one belong together. A second request
    // replaces the first code, so one key has one code at most, and the older message no longer
    // works.
    store.tx([&] {
      countResetTry(store, kResetSent, target.key, at);
      dropCode(target.key);
      auto st = store.db().prepare(u"INSERT INTO otps(kind, target, user_id, secret, expires_at)"
                                   " VALUES('password_reset', ?, ?, ?, ?)"_s);
      st.bind(1, target.phone).bind(2, target.key).bind(3, code).bind(4, at + kResetCodeSecs);
      st.run();
    });
    // Sent after the transaction, so a code that could not be stored does not reach anyone.
    // sendCode may be unset, and the call then still answers as usual.
    if (!target.uid.isEmpty() && accounts.sendCode) accounts.sendCode(target.phone, code);
    return {200, QJsonObject{{"ok", true}}};
  }
  // The limit comes before the comparison: after five wrong codes within the hour even the right
  // one is refused.
  if (const auto left = resetLimitLeft(store, kResetWrong, target.key, kResetWrongAnHour, at))
    return locked(*left);
  auto st = store.db().prepare(u"SELECT secret FROM otps WHERE kind='password_reset' AND"
                               " user_id=? AND expires_at>?"_s);
  st.bind(1, target.key).bind(2, at);
  // Without a live code the typed one is still compared, with a code nobody has.
  const bool live = st.step();
  const QString kept = live ? st.text(0) : tokens::randomCode();
  const bool right = tokens::sameSecret(body.value("code"_L1).toString().trimmed(), kept);
  // All three tests are needed. A typed code could by chance equal the random one compared when
  // none is live, and names that may not reset have a stored code too, which must not open
  // anything.
  if (!right || !live || target.uid.isEmpty()) {
    // The try is counted and the code shortened in one step, then the limit is read again, so the
    // fifth wrong code is itself answered with 429 rather than the sixth. For a name without a
    // live code the update simply matches no row.
    store.tx([&] {
      countResetTry(store, kResetWrong, target.key, at);
      auto shorten = store.db().prepare(u"UPDATE otps SET expires_at=expires_at-? WHERE"
                                        " kind='password_reset' AND user_id=?"_s);
      shorten.bind(1, kResetWrongTry).bind(2, target.key);
      shorten.run();
    });
    // The try that uses the last one ends the code: no later one reaches it.
    if (const auto left = resetLimitLeft(store, kResetWrong, target.key, kResetWrongAnHour, at)) {
      dropCode(target.key);
      return locked(*left);
    }
    return failed(400, u"رمز التحقق غير صحيح أو انتهت صلاحيته."_s);
  }
  // The new password is judged only after the code proved right. A weak one neither counts as a
  // wrong try nor uses up the code, so the person can send a better one with the same code while
  // it lives.
  const QString password = body.value("new_password"_L1).toString();
  static const QRegularExpression upper(u"[A-Z]"_s), lower(u"[a-z]"_s), digit(u"[0-9]"_s);
  if (password.size() < 6 || !upper.match(password).hasMatch() ||
      !lower.match(password).hasMatch() || !digit.match(password).hasMatch())
    return failed(400, u"كلمة المرور 6 خانات على الأقل: حرف كبير وصغير ورقم."_s);
  store.tx([&] {
    // The password, the used code and the sessions change together: a failure between them must
    // not leave the code usable or old sessions open. With a uid present it equals the key, so
    // dropCode finds the code by it.
    setPassword(store, target.uid, password);
    dropCode(target.uid);
    // Whoever was signed in with the old password is signed out.
    auto end = store.db().prepare(u"UPDATE sessions SET revoked=1 WHERE user_id=?"_s);
    end.bind(1, target.uid);
    end.run();
  });
  return {200, QJsonObject{{"ok", true}}};
}

} // namespace

// Minutes are rounded up, with 1 as the least: 61 seconds give 2, 60 give 1 and 0 gives 1.
// Rounding down would send people back too early.
QString lockedMessage(qint64 secs) {
  return u"تم قفل المحاولات مؤقتاً. حاول بعد %1 دقيقة."_s.arg(qMax<qint64>(1, (secs + 59) / 60));
}

std::optional<QJsonValue> staffProcedure(Store &store, const QString &name,
                                         const QJsonObject &params, const QString &uid,
                                         const QDateTime &now) {
  return Procedures(store, params, uid, now).call(name);
}

std::optional<FunctionReply> staffFunction(Store &store, const StaffAccounts &accounts,
                                           const QString &name, const QJsonValue &bodyValue,
                                           const QString &uid, const QDateTime &now) {
  const QJsonObject body = bodyValue.toObject();
  // These two come before the sign-in and manager checks below: an ordinary employee sets their
  // own PIN, and whoever forgot a password is not signed in. nullopt, as in the procedures, means
  // a name not covered here.
  if (name == "hotel-staff-pin"_L1) return staffPin(store, body, uid);
  if (name == "vel-password-reset"_L1) return passwordReset(store, accounts, body, now);
  const bool manage = name == "manage-provider-employee"_L1;
  if (!manage && name != "hotel-staff-session"_L1) return std::nullopt;
  if (uid.isEmpty()) return failed(401, u"unauthorized"_s);
  std::optional<HotelMember> caller;
  // manager() refuses by throwing, but a function has to answer with a status, so the refusal
  // becomes a 403 here. Past this block the optional is filled.
  try {
    const QString pid = body.value("provider_id"_L1).toString();
    QJsonObject params;
    // An empty hotel id is left out rather than passed on, so hotelCaller sees a call that names
    // no hotel.
    if (!pid.isEmpty()) params.insert(u"p_pid"_s, pid);
    caller = manager(store, params, uid);
  } catch (const PgError &) {
    return failed(403, u"forbidden"_s);
  }
  const HotelMember &m = *caller;
  if (manage) {
    const QString action = body.value("action"_L1).toString();
    if (action == "create"_L1) return createEmployee(store, accounts, body, m);
    if (action == "reset_password"_L1) {
      const QString emp = body.value("employeeId"_L1).toString();
      // Only active employees of the caller's hotel count; a suspended one is answered as not
      // found, unlike in employeeOf.
      bool ours = false;
      for (const QJsonObject &r : hotelRows(store, kEmployees, m.pid))
        ours = ours || (text(r, "id") == emp && r.value("is_active"_L1) != QJsonValue(false));
      if (!ours) return failed(404, u"employee_not_found"_s);
      const QString password = body.value("password"_L1).toString();
      if (password.size() < 6) return failed(400, u"weak_password"_s);
      setPassword(store, emp, password);
      return FunctionReply{200, QJsonObject{{"ok", true}}};
    }
    return failed(400, u"unknown_action"_s);
  }
  // hotel-staff-session: a one-time sign-in of the employee for the device.
  const QString emp = body.value("employee_id"_L1).toString();
  std::optional<QJsonObject> who;
  for (const QJsonObject &r : hotelRows(store, kEmployees, m.pid))
    if (text(r, "id") == emp && r.value("is_active"_L1) != QJsonValue(false)) who = r;
  if (!who) return failed(404, u"employee_not_found"_s);
  const QString role = roleOf(store, m.pid, emp);
  if (role == "manager"_L1) return failed(400, u"manager_uses_password"_s);
  auto st = store.db().prepare(u"SELECT email FROM users WHERE id=?"_s);
  st.bind(1, emp);
  // Employees added without a sign-in have no account row and end here.
  if (!st.step() || st.isNull(0) || st.text(0).isEmpty()) return failed(400, u"no_email"_s);
  // The sign-in link is made last, after every check, so a refused call creates none. An employee
  // without a role gets a JSON null and not an empty string.
  return FunctionReply{200, QJsonObject{{"token_hash", accounts.magicLink(emp)},
                                        {"full_name", who->value("full_name"_L1)},
                                        {"email", st.text(0)},
                                        {"role", role.isEmpty() ? QJsonValue() : QJsonValue(role)}}};
}

// Takes pairs of employee id and role and gives back pairs of table name and row. Nothing is
// stored here, and the rows carry no provider_id. A role missing from byRole, such as a manager's,
// gets no job row.
QList<std::pair<QString, QJsonObject>>
demoStaffJobs(const QList<std::pair<QString, QString>> &staff) {
  static const QHash<QString, std::tuple<const char *, const char *, const char *>> byRole = {
      {u"reception"_s, {"std-rec-2", "07:00", "15:00"}},
      {u"accountant"_s, {"std-fin-2", "08:00", "16:00"}},
      {u"housekeeping"_s, {"std-hk-2", "08:00", "16:00"}},
      {u"outlet"_s, {"std-fb-2", "09:00", "23:00"}},
  };
  QList<std::pair<QString, QJsonObject>> rows;
  const QString pool = u"job-demo-pool"_s;
  rows.append({kJobs, QJsonObject{{"id", pool}, {"name", "مسؤول المسبح"}, {"active", true}}});
  for (const auto &[id, role] : staff) {
    const auto it = byRole.constFind(role);
    if (it == byRole.constEnd()) continue;
    const auto &[job, from, to] = *it;
    // The label comes through stdJob without a null test, so each job id in byRole has to exist in
    // kStdJobs.
    rows.append({kStaffJobs, QJsonObject{{"id", id},
                                         {"employee_id", id},
                                         {"job_id", QLatin1String(job)},
                                         {"label", QString::fromUtf8(stdJob(QLatin1String(job))->name)},
                                         {"track", true},
                                         {"has_login", true},
                                         {"work_start", QLatin1String(from)},
                                         {"work_end", QLatin1String(to)}}});
  }
  return rows;
}


void staffBeforeRest(Store &store, const QString &table, const HttpRequest &req,
                     const QString &uid) {
  if (table != kEmployees && table != u"hotel_staff_roles"_s && table != u"hotel_role_perms"_s)
    return;
  // Reads pass without this check; any other method counts as a write.
  if (req.method == "GET" || req.method == "HEAD") return;
  const QStringList pids = hotelsWritten(store, table, req);
  // Every hotel the request touches has to pass, and the first refusal throws and stops the whole
  // request. An empty id is replaced by "-", so it is checked as an id of its own and not taken
  // for a call that names no hotel.
  for (const QString &pid : std::as_const(pids))
    manager(store, QJsonObject{{"p_pid", pid.isEmpty() ? u"-"_s : pid}}, uid);
}

} // namespace standin
