/*
 * Builds a hotel's monthly pay sheets and keeps the leave requests that feed them, on rows held in
 * the Store. A call enters through payrollProcedure, which finds the method by name, and a method
 * checks the caller's pay_staff right before it writes. Preparing a month turns salary files,
 * policy, shift plan, attendance and approved leave into one line per paid employee plus a draft
 * run; a line can then be adjusted, and approval charges a treasury and closes the run to change.
 * Amounts are computed as integer thousandths and stored through units(). addDemoPayroll fills the
 * same tables for the demo hotel.
 */
#include "standin_payroll.h"

#include "demo_hotel.h"
#include "standin_caller.h"
#include "standin_store.h"
#include "standin_treasury.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <tuple>

using namespace Qt::StringLiterals;

namespace standin {

namespace {

// The hotel id doubles as the row id, so a hotel has at most one policy row and policyOf can fetch
// it without a search.
const QString kPolicy = u"hotel_payroll_policy"_s; // id = hotel id
const QString kRuns = u"hotel_payroll_runs"_s;
const QString kLines = u"hotel_payroll_lines"_s;
const QString kLeaves = u"hotel_leaves"_s;
const QString kProfiles = u"hotel_staff_profiles"_s;
// The shift plan and the attendance rows are only read here; absentDays compares the two.
const QString kPlan = u"hotel_shift_assignments"_s;
const QString kAttendance = u"hotel_attendance"_s;
const QString kTreasuries = u"hotel_treasuries"_s;

// Indexed by month number minus one in approve, so the order must stay January to December.
const QStringList kMonths{u"يناير"_s,  u"فبراير"_s, u"مارس"_s,   u"أبريل"_s,
                          u"مايو"_s,   u"يونيو"_s,  u"يوليو"_s,  u"أغسطس"_s,
                          u"سبتمبر"_s, u"أكتوبر"_s, u"نوفمبر"_s, u"ديسمبر"_s};

QString text(const QJsonObject &r, const char *key) {
  return r.value(QLatin1String(key)).toString();
}

// A missing or unreadable amount counts as zero, so a salary file without a housing part, or a
// line without an adjustment, needs no special case in the sums.
qint64 millisOfKey(const QJsonObject &r, const char *key) {
  return readMillis(r.value(QLatin1String(key))).value_or(0);
}

// To the currency's cents, halves away from zero.
qint64 cents(double millis) {
  // Works in thousandths and returns a multiple of ten: 134615.38 becomes 13461.538, rounds to
  // 13462 and comes back as 134620, that is 134.62.
  return qint64(std::llround(millis / 10.0)) * 10;
}

// For procedures whose parameters name the hotel. Those that are given a row's id (openLine,
// approve, decide) take the hotel from the stored row instead and repeat the same right check.
HotelMember payKeeper(const Store &store, const QJsonObject &params, const QString &uid) {
  const HotelMember m = hotelCaller(store, params, uid);
  if (!memberMay(store, m, u"pay_staff"_s)) deny(u"الرواتب والإجازات لمن يملك صلاحيتها."_s);
  return m;
}

// Text that does not parse is refused, and so is a day that does not exist, such as 2025-02-30, so
// callers can do date arithmetic on the result without checking it.
QDate dateParam(const QJsonObject &p, const char *key) {
  const QDate d = QDate::fromString(textParam(p, key), Qt::ISODate);
  if (!d.isValid()) refuseInput(u"التاريخ بصيغة yyyy-MM-dd."_s);
  return d;
}

// The initial values are the policy of a hotel that has never saved one. basis is "gross" (base
// plus allowances) or "base"; factor is how many day's wages one absent day costs, while a day of
// unpaid leave costs exactly one whatever the factor.
struct Policy {
  QString basis = u"gross"_s;
  double factor = 1;
  int workDays = 26;
};

Policy policyOf(const Store &store, const QString &pid) {
  Policy p;
  if (const auto row = store.row(kPolicy, pid)) {
    p.basis = text(*row, "basis");
    p.factor = row->value("factor"_L1).toDouble();
    p.workDays = row->value("work_days"_L1).toInt();
  }
  return p;
}

// The salary file of each active employee, in the order they were added.
struct File {
  // The four amounts are in thousandths. A base of zero keeps the employee out of the pay sheet,
  // though staff() still lists them.
  QString id, name, role;
  qint64 base = 0, housing = 0, transport = 0, other = 0;
  QJsonValue hire, end;
};

QList<File> filesOf(const Store &store, const QString &pid) {
  QHash<QString, QJsonObject> profiles;
  // Keyed by employee so each file is found without another scan; if an employee had two profile
  // rows, the later one would win.
  for (const QJsonObject &r : hotelRows(store, kProfiles, pid))
    profiles.insert(text(r, "employee_id"), r);
  QList<File> out;
  // The staff list drives the result, not the profiles: an employee without a profile still gets a
  // file, with zero amounts, and a profile whose employee is not in the list is ignored.
  for (const auto &[id, name] : hotelStaff(store, pid)) {
    const QJsonObject p = profiles.value(id);
    File f{id, name, text(p, "role_label")};
    // The older "salary" key is used only when "base" is absent. A base that is present wins even
    // if it is zero.
    f.base = p.contains("base"_L1) ? millisOfKey(p, "base") : millisOfKey(p, "salary");
    f.housing = millisOfKey(p, "housing");
    f.transport = millisOfKey(p, "transport");
    f.other = millisOfKey(p, "other");
    f.hire = p.value("hire_date"_L1);
    f.end = p.value("contract_end"_L1);
    out.append(f);
  }
  return out;
}

// The month is compared as text, so it must be in the form monthParam gives: the first day, as in
// 2025-03-01.
std::optional<QJsonObject> runOf(const Store &store, const QString &pid, const QString &month) {
  for (const QJsonObject &r : hotelRows(store, kRuns, pid))
    if (text(r, "month") == month) return r;
  return std::nullopt;
}

QList<QJsonObject> linesOf(const Store &store, const QString &runId) {
  QList<QJsonObject> out;
  for (const QJsonObject &l : store.rows(kLines))
    if (text(l, "run_id") == runId) out.append(l);
  return out;
}

// The days of the month an employee is away on approved leave, and how many
// of them are unpaid.
struct Away {
  // Holds paid and unpaid leave alike, since either kind excuses an absence; unpaid counts the
  // subset that is deducted.
  QSet<QDate> days;
  int unpaid = 0;
};

Away awayOf(const Store &store, const QString &pid, const QString &emp, const QDate &first,
            const QDate &last) {
  Away a;
  for (const QJsonObject &l : hotelRows(store, kLeaves, pid)) {
    if (text(l, "employee_id") != emp || text(l, "status") != "approved"_L1) continue;
    const QDate from = QDate::fromString(text(l, "from"), Qt::ISODate);
    const QDate to = QDate::fromString(text(l, "to"), Qt::ISODate);
    // Cuts the leave to the month: one from 28 January to 3 February gives February the days 1, 2
    // and 3. Each calendar day counts, whether or not a shift was planned on it.
    for (QDate d = std::max(from, first); d.isValid() && d <= std::min(to, last);
         d = d.addDays(1)) {
      // Where approved leaves overlap, a day counts once, and the leave stored first decides
      // whether it is unpaid.
      if (a.days.contains(d)) continue;
      a.days.insert(d);
      if (text(l, "kind") == "unpaid"_L1) ++a.unpaid;
    }
  }
  return a;
}

// Planned working days up to `upTo` with no check-in and no approved leave.
int absentDays(const Store &store, const QString &pid, const QString &emp, const QDate &first,
               const QDate &upTo, const Away &away) {
  // Days on which the employee checked in at least once. They are kept as the stored text and
  // matched against the plan's work_date, so both tables must write dates the same way.
  QSet<QString> came;
  for (const QJsonObject &r : hotelRows(store, kAttendance, pid))
    if (text(r, "employee_id") == emp && !text(r, "check_in").isEmpty())
      came.insert(text(r, "work_date"));
  // A set, so two shifts planned on one day make a single absent day.
  QSet<QString> counted;
  for (const QJsonObject &r : hotelRows(store, kPlan, pid)) {
    if (text(r, "employee_id") != emp || text(r, "shift_code") == "off"_L1) continue;
    const QString day = text(r, "work_date");
    const QDate d = QDate::fromString(day, Qt::ISODate);
    // Leave days are skipped here because prepareMonth deducts the unpaid ones separately;
    // counting them here too would deduct them twice. When upTo lies before first, as for a month
    // not yet begun, nothing is counted.
    if (!d.isValid() || d < first || d > upTo || came.contains(day) || away.days.contains(d))
      continue;
    counted.insert(day);
  }
  return int(counted.size());
}

// Lives for one call: it holds the caller, the parameters and the time, so every step of a
// procedure sees the same now_.
class Procedures {
public:
  Procedures(Store &store, const QJsonObject &params, const QString &uid, const QDateTime &now)
      : store_(store), p_(params), uid_(uid), now_(now) {}

  std::optional<QJsonValue> call(const QString &name) {
    using Fn = QJsonValue (Procedures::*)();
    // Each entry takes no arguments and reads its input from p_. A new procedure needs its entry
    // here and a name with one of the prefixes payrollProcedure lets through.
    static const QHash<QString, Fn> table = {
        {u"hotel_payroll_prepare"_s, &Procedures::prepare},
        {u"hotel_payroll_get"_s, &Procedures::get},
        {u"hotel_payroll_policy"_s, &Procedures::policy},
        {u"hotel_payroll_set_policy"_s, &Procedures::setPolicy},
        {u"hotel_payroll_staff"_s, &Procedures::staff},
        {u"hotel_payroll_set_adjust"_s, &Procedures::setAdjust},
        {u"hotel_payroll_approve"_s, &Procedures::approve},
        {u"hotel_leave_list"_s, &Procedures::leaves},
        {u"hotel_leave_save"_s, &Procedures::saveLeave},
        {u"hotel_leave_decide"_s, &Procedures::decide},
    };
    const auto it = table.find(name);
    // nullopt means the name is not covered. A procedure with nothing to answer returns a null
    // JSON value instead, which callers must keep apart from it.
    if (it == table.end()) return std::nullopt;
    return (this->*it.value())();
  }

private:
  // Any day of the month will do: 2025-03-17 becomes 2025-03-01, the key under which the run is
  // stored and found.
  QString monthParam() const {
    const QDate d = dateParam(p_, "p_month");
    return QDate(d.year(), d.month(), 1).toString(Qt::ISODate);
  }

  // Builds the month's lines again with the current files, policy,
  // attendance and leave; adjustments stay with their employee. An approved
  // month is left as it is.
  QJsonValue prepare() {
    const HotelMember m = payKeeper(store_, p_, uid_);
    const QString month = monthParam();
    // Old lines are deleted before new ones are written, so the whole rebuild runs inside one tx.
    store_.tx([&] { prepareMonth(m.pid, month); });
    return {};
  }

  void prepareMonth(const QString &pid, const QString &month) {
    const std::optional<QJsonObject> old = runOf(store_, pid, month);
    // The treasury has already been charged for an approved run, so its lines must keep the
    // figures that were paid. The call ends quietly rather than with a refusal.
    if (old && text(*old, "status") == "approved"_L1) return;
    // Carries each line's id, adjustment and note over the rebuild. An employee who is no longer
    // paid loses the line and the adjustment with it.
    QHash<QString, QJsonObject> kept; // employee -> old line
    if (old)
      for (const QJsonObject &l : linesOf(store_, rowId(*old))) {
        // linesOf returned its own list, so deleting from the table does not disturb the loop.
        kept.insert(text(l, "employee_id"), l);
        store_.deleteRow(kLines, rowId(l));
      }
    QList<File> paid;
    for (const File &f : filesOf(store_, pid))
      if (f.base > 0) paid.append(f);
    // A month with nobody to pay has no run at all; a draft left from before goes too, and get()
    // then answers null.
    if (paid.isEmpty()) {
      if (old) store_.deleteRow(kRuns, rowId(*old));
      return;
    }
    const Policy policy = policyOf(store_, pid);
    const QDate first = QDate::fromString(month, Qt::ISODate);
    const QDate last = first.addMonths(1).addDays(-1);
    // A running month is judged only up to the hotel's business date, so shifts planned for later
    // days are not taken as absences. Unpaid leave is counted to the end of the month all the
    // same.
    const QDate upTo = std::min(last, hotelBusinessDate(store_, pid, now_));
    // The run keeps its id when prepared again, so an id the caller already holds still works for
    // approve.
    const QString runId = old ? rowId(*old) : newUuid();
    qint64 total = 0;
    for (const File &f : paid) {
      const qint64 allowances = f.housing + f.transport + f.other;
      const qint64 basis = policy.basis == "base"_L1 ? f.base : f.base + allowances;
      // The day's wage is rounded before it is multiplied, so the deduction agrees with the
      // daily_rate shown on the line. With base 3000, allowances 500, the gross basis and 26 days:
      // 3500 / 26 gives 134.62.
      const qint64 daily = cents(double(basis) / std::max(1, policy.workDays));
      const Away away = awayOf(store_, pid, f.id, first, last);
      const int absent = absentDays(store_, pid, f.id, first, upTo, away);
      // Continuing at 134.62 a day, two absences at factor 1.5 and one unpaid day make 2 × 1.5 + 1
      // = 4 days, a deduction of 538.48 and a net of 2961.52 before any adjustment.
      const qint64 deduction = cents(double(daily) * (absent * policy.factor + away.unpaid));
      const QJsonObject before = kept.value(f.id);
      const qint64 adjust = millisOfKey(before, "adjust");
      const qint64 net = f.base + allowances - deduction + adjust;
      total += net;
      // For an employee without an earlier line the id is new and adjust_note is undefined, which
      // QJsonObject stores as no key at all.
      store_.insertRow(kLines, QJsonObject{{"id", before.isEmpty() ? newUuid() : rowId(before)},
                                           {"provider_id", pid},
                                           {"run_id", runId},
                                           {"employee_id", f.id},
                                           {"employee_name", f.name},
                                           {"role_label", f.role},
                                           {"base", units(f.base)},
                                           {"allowances", units(allowances)},
                                           {"absent_days", absent},
                                           {"unpaid_days", away.unpaid},
                                           {"daily_rate", units(daily)},
                                           {"deduction", units(deduction)},
                                           {"adjust", units(adjust)},
                                           {"adjust_note", before.value("adjust_note"_L1)},
                                           {"net", units(net)}});
    }
    // The policy is copied into the run, so a later change of policy does not alter what this run
    // says it was computed with until the month is prepared again.
    const QJsonObject run{{"id", runId},
                          {"provider_id", pid},
                          {"month", month},
                          {"status", u"draft"_s},
                          {"basis", policy.basis},
                          {"absence_factor", policy.factor},
                          {"work_days", policy.workDays},
                          {"total_net", units(total)}};
    if (old)
      store_.updateRow(kRuns, runId, run);
    else
      store_.insertRow(kRuns, run);
  }

  // Answers what the last prepare and any later adjustments stored, and computes nothing itself. A
  // month without a run is a null answer, not a refusal.
  QJsonValue get() {
    const HotelMember m = payKeeper(store_, p_, uid_);
    const std::optional<QJsonObject> run = runOf(store_, m.pid, monthParam());
    if (!run) return QJsonValue(QJsonValue::Null);
    QJsonArray lines;
    for (const QJsonObject &l : linesOf(store_, rowId(*run)))
      lines.append(l);
    return QJsonObject{{"run", *run}, {"lines", lines}};
  }

  QJsonValue policy() {
    const HotelMember m = payKeeper(store_, p_, uid_);
    const Policy p = policyOf(store_, m.pid);
    return QJsonObject{{"basis", p.basis}, {"factor", p.factor}, {"work_days", p.workDays}};
  }

  QJsonValue setPolicy() {
    const HotelMember m = payKeeper(store_, p_, uid_);
    const QString basis = textParam(p_, "p_basis");
    if (basis != "gross"_L1 && basis != "base"_L1) refuseInput(u"أساس أجر اليوم غير معروف."_s);
    // Read as thousandths like an amount, then scaled back: 1.5 arrives as 1500 and becomes 1.5,
    // so the factor carries three decimals at most.
    const double factor = double(millisParam(p_, "p_factor")) / 1000.0;
    if (factor < 0 || factor > 5) refuseInput(u"معامل الخصم من 0 إلى 5."_s);
    const QJsonValue days = p_.value("p_days"_L1);
    // The range is tested before the conversion to int below, which drops a fraction: 26.9 is
    // stored as 26, and 0.5 is refused rather than becoming 0.
    if (!days.isDouble() || days.toDouble() < 1 || days.toDouble() > 31)
      refuseInput(u"أيام العمل من 1 إلى 31."_s);
    const QJsonObject row{{"id", m.pid},
                          {"provider_id", m.pid},
                          {"basis", basis},
                          {"factor", factor},
                          {"work_days", int(days.toDouble())}};
    store_.tx([&] {
      // The first save inserts the row and later ones update it. Runs already prepared are not
      // recomputed.
      if (store_.row(kPolicy, m.pid))
        store_.updateRow(kPolicy, m.pid, row);
      else
        store_.insertRow(kPolicy, row);
    });
    return {};
  }

  QJsonValue staff() {
    const HotelMember m = payKeeper(store_, p_, uid_);
    QJsonArray out;
    for (const File &f : filesOf(store_, m.pid))
      out.append(QJsonObject{{"employee_id", f.id},
                             {"name", f.name},
                             {"role_label", f.role},
                             {"base_salary", units(f.base)},
                             {"allowance_housing", units(f.housing)},
                             {"allowance_transport", units(f.transport)},
                             {"allowance_other", units(f.other)},
                             {"hire_date", f.hire.isString() ? f.hire : QJsonValue()},
                             {"contract_end", f.end.isString() ? f.end : QJsonValue()}});
    return out;
  }

  // The line, its run and the caller, refused once the run is approved.
  std::tuple<QJsonObject, QJsonObject, HotelMember> openLine() {
    const std::optional<QJsonObject> line = rowById(store_, kLines, textParam(p_, "p_line"));
    if (!line) notFound(u"سطر الكشف غير موجود."_s);
    const HotelMember m = hotelCallerFor(store_, *line, uid_);
    if (!memberMay(store_, m, u"pay_staff"_s)) deny(u"الرواتب والإجازات لمن يملك صلاحيتها."_s);
    const std::optional<QJsonObject> run = rowById(store_, kRuns, text(*line, "run_id"));
    if (!run) notFound(u"الكشف غير موجود."_s);
    if (text(*run, "status") == "approved"_L1) refuseRule(u"الكشف معتمد ولا يمكن تعديله."_s);
    return {*line, *run, m};
  }

  QJsonValue setAdjust() {
    auto [line, run, m] = openLine();
    const qint64 adjust = millisParam(p_, "p_adjust");
    const QString note = textParam(p_, "p_note");
    // An adjustment needs its reason in writing; setting it back to zero does not, and an empty
    // note is then stored as null.
    if (adjust != 0 && note.isEmpty()) refuseInput(u"اكتب سبب التسوية"_s);
    // The old adjustment is taken out before the new one goes in, so adjustments replace each
    // other and do not add up: going from 50 to 80 raises the net by 30.
    const qint64 net = millisOfKey(line, "net") - millisOfKey(line, "adjust") + adjust;
    if (net < 0) refuseInput(u"التسوية تجعل صافي الراتب سالبًا."_s);
    // Moves the run's total by the change in this line alone. It must be worked out while line
    // still holds the old net, which is overwritten below.
    const qint64 total = millisOfKey(run, "total_net") - millisOfKey(line, "net") + net;
    line.insert(u"adjust"_s, units(adjust));
    line.insert(u"adjust_note"_s, note.isEmpty() ? QJsonValue() : QJsonValue(note));
    line.insert(u"net"_s, units(net));
    run.insert(u"total_net"_s, units(total));
    // The line and the run are written together, because total_net has to stay the sum of the
    // lines' nets: approve pays that stored total without adding them up again.
    store_.tx([&] {
      store_.updateRow(kLines, rowId(line), line);
      store_.updateRow(kRuns, rowId(run), run);
    });
    return {};
  }

  QJsonValue approve() {
    const std::optional<QJsonObject> found = rowById(store_, kRuns, textParam(p_, "p_run"));
    if (!found) notFound(u"الكشف غير موجود."_s);
    QJsonObject run = *found;
    const HotelMember m = hotelCallerFor(store_, run, uid_);
    if (!memberMay(store_, m, u"pay_staff"_s)) deny(u"الرواتب والإجازات لمن يملك صلاحيتها."_s);
    if (text(run, "status") == "approved"_L1) refuseRule(u"الكشف معتمد مسبقًا."_s);
    const qint64 total = millisOfKey(run, "total_net");
    if (total <= 0) refuseRule(u"لا صافي رواتب لاعتماده."_s);
    const std::optional<QJsonObject> t = rowById(store_, kTreasuries, textParam(p_, "p_treasury"));
    // The treasury must belong to the run's hotel; one from another hotel gets the same answer as
    // one that does not exist.
    if (!t || text(*t, "provider_id") != m.pid) notFound(u"الخزينة غير موجودة."_s);
    // Only an explicit false stops the treasury; a row without the key counts as active.
    if (t->value("active"_L1) == QJsonValue(false))
      refuseRule(u"الخزينة «%1» موقوفة."_s.arg(text(*t, "name")));
    // A total equal to the balance is accepted and empties the treasury.
    if (total > treasuryBalance(store_, rowId(*t)))
      refuseRule(u"المبلغ أكبر من رصيد %1."_s.arg(text(*t, "name")));
    const QDate month = QDate::fromString(text(run, "month"), Qt::ISODate);
    // For a run of 2025-03-01 the index is 2, which gives the Arabic name for March followed by
    // 2025.
    const QString desc =
        u"رواتب "_s + kMonths.value(month.month() - 1) + u' ' + QString::number(month.year());
    run.insert(u"status"_s, u"approved"_s);
    run.insert(u"treasury_id"_s, rowId(*t));
    run.insert(u"approved_by"_s, uid_);
    run.insert(u"approved_at"_s, isoTime(now_));
    // The treasury move and the approved status belong in one tx: the status is what refuses a
    // second approval, so a move stored without it could be made again.
    store_.tx([&] {
      addTreasuryMove(store_, m.pid, rowId(*t), hotelBusinessDate(store_, m.pid, now_), now_, desc,
                      0, total, false);
      store_.updateRow(kRuns, rowId(run), run);
    });
    return {};
  }

  QJsonValue leaves() {
    const HotelMember m = payKeeper(store_, p_, uid_);
    QHash<QString, QString> names;
    // Built from the current staff list, so leave of someone no longer on it is still answered,
    // with an empty name.
    for (const auto &[id, name] : hotelStaff(store_, m.pid))
      names.insert(id, name);
    QList<QJsonObject> rows = hotelRows(store_, kLeaves, m.pid);
    // The newest first.
    std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
      // ISO dates sort as text in date order, so they need no parsing. Leaves that start on the
      // same day keep their stored order.
      return text(a, "from") > text(b, "from");
    });
    QJsonArray out;
    for (const QJsonObject &l : rows)
      out.append(QJsonObject{{"id", rowId(l)},
                             {"employee_id", l.value("employee_id"_L1)},
                             {"name", names.value(text(l, "employee_id"))},
                             {"kind", l.value("kind"_L1)},
                             {"status", l.value("status"_L1)},
                             {"from", l.value("from"_L1)},
                             {"to", l.value("to"_L1)},
                             {"note", l.value("note"_L1)}});
    return out;
  }

  QJsonValue saveLeave() {
    const HotelMember m = payKeeper(store_, p_, uid_);
    const QString emp = textParam(p_, "p_emp");
    bool known = false;
    // The employee must be on this hotel's staff list, which keeps a leave from being filed under
    // another hotel's employee.
    for (const auto &[id, name] : hotelStaff(store_, m.pid))
      known = known || id == emp;
    if (!known) notFound(u"الموظف غير موجود."_s);
    const QDate from = dateParam(p_, "p_from"), to = dateParam(p_, "p_to");
    if (to < from) refuseInput(u"آخر يوم قبل أول يوم."_s);
    // A leave lies within a few years of today and lasts a year at most.
    const QDate today = hotelBusinessDate(store_, m.pid, now_);
    // Both ends count as leave days: 2025-01-01 to 2026-01-01 is 365 days apart and passes, one
    // day more is refused. A single day, with from equal to to, is allowed.
    if (from < today.addYears(-5) || to > today.addYears(5) || from.daysTo(to) > 365)
      refuseInput(u"مدة الإجازة غير صالحة."_s);
    const QString kind = textParam(p_, "p_kind");
    if (kind != "annual"_L1 && kind != "sick"_L1 && kind != "unpaid"_L1)
      refuseInput(u"نوع الإجازة غير معروف."_s);
    const QString note = textParam(p_, "p_note");
    // A new leave is pending and has no effect on pay until decide approves it. Overlap with other
    // leaves is not refused here; awayOf counts a shared day once.
    store_.tx([&] {
      store_.insertRow(kLeaves,
                       QJsonObject{{"id", newUuid()},
                                   {"provider_id", m.pid},
                                   {"employee_id", emp},
                                   {"kind", kind},
                                   {"status", u"pending"_s},
                                   {"from", from.toString(Qt::ISODate)},
                                   {"to", to.toString(Qt::ISODate)},
                                   {"note", note.isEmpty() ? QJsonValue() : QJsonValue(note)},
                                   {"created_by", uid_},
                                   {"created_at", isoTime(now_)}});
    });
    return {};
  }

  QJsonValue decide() {
    const std::optional<QJsonObject> found = rowById(store_, kLeaves, textParam(p_, "p_id"));
    if (!found) notFound(u"الإجازة غير موجودة."_s);
    QJsonObject leave = *found;
    const HotelMember m = hotelCallerFor(store_, leave, uid_);
    if (!memberMay(store_, m, u"pay_staff"_s)) deny(u"الرواتب والإجازات لمن يملك صلاحيتها."_s);
    // A decision is final: only a pending leave can be approved or rejected.
    if (text(leave, "status") != "pending"_L1) refuseRule(u"تم البت في هذه الإجازة."_s);
    const QJsonValue yes = p_.value("p_approve"_L1);
    // toBool() gives false for anything that is not a boolean, so without this check a missing
    // p_approve would be recorded as a rejection.
    if (!yes.isBool()) refuseInput(u"القرار اعتماد أو رفض."_s);
    leave.insert(u"status"_s, yes.toBool() ? u"approved"_s : u"rejected"_s);
    leave.insert(u"decided_by"_s, uid_);
    leave.insert(u"decided_at"_s, isoTime(now_));
    // Only the leave changes. A draft run for the same days takes the decision in when the month
    // is next prepared, and an approved run does not take it in at all.
    store_.tx([&] { store_.updateRow(kLeaves, rowId(leave), leave); });
    return {};
  }

  Store &store_;
  QJsonObject p_;
  QString uid_;
  QDateTime now_;
};

} // namespace

std::optional<QJsonValue> payrollProcedure(Store &store, const QString &name,
                                           const QJsonObject &params, const QString &uid,
                                           const QDateTime &now) {
  // Turns away other names before the parameters are copied into a Procedures object. A name with
  // one of these prefixes that the table lacks ends as nullopt as well.
  if (!name.startsWith("hotel_payroll_"_L1) && !name.startsWith("hotel_leave_"_L1))
    return std::nullopt;
  Procedures p(store, params, uid, now);
  return p.call(name);
}

void addDemoPayroll(DemoHotel &hotel, const QString &pid, const QDate &today,
                    const QDateTime &now) {
  QList<QJsonObject> &profiles = hotel.tables[kProfiles];
  int n = 0;
  for (QJsonObject &p : profiles) {
    // Splits the pay into the keys filesOf reads: base takes the existing salary, housing
    // alternates between 150 and 100, and only the first profile gets another 120.
    p.insert(u"base"_s, p.value("salary"_L1));
    p.insert(u"housing"_s, n % 2 == 0 ? 150 : 100);
    p.insert(u"transport"_s, 80);
    p.insert(u"other"_s, n == 0 ? 120 : 0);
    ++n;
  }
  // The sample leaves need two employees; with fewer, the profiles filled above are all the
  // payroll data the demo gets.
  if (hotel.staff.size() < 2) return;
  QList<QJsonObject> &leaves = hotel.tables[kLeaves];
  const QDate first(today.year(), today.month(), 1);
  // Takes the id from the number of leaves already in the table, so the calls below must keep
  // their order for each leave to keep its id.
  const auto leave = [&](const DemoStaff &who, const char *kind, const char *status,
                         const QDate &from, const QDate &to, const QString &note) {
    // Ids drawn from the hotel's, so that the same plan gives the same hotel.
    const QString id = QUuid::createUuidV5(QUuid(pid), u"leave-"_s + QString::number(leaves.size()))
                           .toString(QUuid::WithoutBraces);
    leaves.append(QJsonObject{{"id", id},
                              {"provider_id", pid},
                              {"employee_id", who.id},
                              {"kind", kind},
                              {"status", status},
                              {"from", from.toString(Qt::ISODate)},
                              {"to", to.toString(Qt::ISODate)},
                              {"note", note.isEmpty() ? QJsonValue() : QJsonValue(note)},
                              {"created_at", isoTime(now)}});
  };
  // Approved and on the first of the current month, so preparing that month shows one unpaid day
  // for this employee if they have a base salary.
  leave(hotel.staff.at(0), "unpaid", "approved", first, first, u"ظرف عائلي"_s);
  leave(hotel.staff.at(1), "annual", "pending", today.addDays(10), today.addDays(14), {});
  // Falls on the 4th and 5th of the previous month: its first day plus three and plus four.
  leave(hotel.staff.at(1), "sick", "approved", first.addMonths(-1).addDays(3),
        first.addMonths(-1).addDays(4), u"تقرير طبي"_s);
}

} // namespace standin
