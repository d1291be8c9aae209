/*
 * Works out who is scheduled, present, late or absent by setting attendance rows against the shift
 * plan. setPlanRows() and setAttendance() must run first: they build the indexes, keyed by
 * employee and day, that planOf() and attOf() read. recordOf() adds the case of a night shift
 * still open from yesterday, and statusOf() and forgottenOf() rest on it, whereas statsFor() walks
 * a range of days with the plain lookups. window() turns a shift's hours into real start and end
 * times, from which lateness, early leaving and overtime are measured.
 */
#include "features/shifts/attendance_rules.h"

#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/service_values.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace att {

namespace {

// A fixed two hours ahead of UTC with no daylight saving, the same offset that attfile::stamp()
// writes.
const QTimeZone kHotelZone(2 * 3600);

// Open means checked in and not yet checked out; a missing, null or empty check_out all count as
// not yet.
bool isOpen(const Row &r) {
  const QJsonValue in = r.value(u"check_in"_s), out = r.value(u"check_out"_s);
  return in.isString() && !in.toString().isEmpty() && !(out.isString() && !out.toString().isEmpty());
}
bool has(const Row &r, const char *key) {
  const QJsonValue v = r.value(QLatin1String(key));
  return v.isString() && !v.toString().isEmpty();
}
// The division cuts toward zero: 10 minutes 59 seconds is 10, and 59 seconds before the mark is 0.
qint64 minutesBetween(const QDateTime &from, const QDateTime &to) {
  return from.secsTo(to) / 60; // the fraction dropped
}

} // namespace

Rows trackedStaff(const QList<HotelStaffMember> &staff, const QHash<QString, Row> &profiles) {
  Rows out;
  for (const HotelStaffMember &m : staff) {
    if (!m.isActive) continue;
    // An explicit false is what takes someone out; an employee without a profile, or whose profile
    // lacks the key, stays in.
    if (profiles.value(m.id).value("track_attendance"_L1) == QJsonValue(false)) continue;
    out << Row{{u"id"_s, m.id}, {u"full_name"_s, m.name}};
  }
  return out;
}

QDate weekStart(const QDate &day) {
  // Weeks start on Saturday. Qt numbers Monday 1 to Sunday 7, so Saturday gives (6 + 1) % 7 = 0
  // days back and Friday (5 + 1) % 7 = 6.
  return day.addDays(-((day.dayOfWeek() + 1) % 7));
}

QString nextCode(const std::optional<QString> &code) {
  static const QStringList cycle{u"m"_s, u"e"_s, u"n"_s, u"off"_s};
  if (!code) return cycle.first();
  const qsizetype at = cycle.indexOf(*code);
  // Steps m, e, n, off and round to m again; a code outside the cycle starts it over at m.
  return at < 0 ? cycle.first() : cycle.at((at + 1) % cycle.size());
}

QString shiftLabel(const std::optional<QString> &code, const AttShiftTypes &types) {
  if (!code) return u"غير مجدول"_s;
  if (*code == u"off"_s) return u"راحة"_s;
  if (const AttShift *s = types.find(*code)) return s->name;
  return *code;
}

std::optional<std::pair<QDateTime, QDateTime>> window(const QDate &date, const QString &code,
                                                      const AttShiftTypes &types) {
  const AttShift *s = types.find(code);
  if (!s) return std::nullopt;
  // Reads "HH:mm" and gives an invalid time for anything else, "24:00" included, so that window()
  // reports no hours for that shift.
  const auto at = [&](const QString &hhmm) -> QDateTime {
    const QStringList parts = hhmm.split(u':');
    bool okH = false, okM = false;
    const int h = parts.value(0).toInt(&okH), m = parts.value(1).toInt(&okM);
    if (!okH || !okM || h < 0 || h > 23 || m < 0 || m > 59) return {};
    return QDateTime(date, QTime(h, m), kHotelZone);
  };
  const QDateTime start = at(s->start);
  QDateTime end = at(s->end);
  if (!start.isValid() || !end.isValid()) return std::nullopt;
  // An end that is not after the start belongs to the next day: 22:00 to 06:00 lasts 8 hours, and
  // equal times make a full 24.
  if (end <= start) end = end.addDays(1);
  return std::pair{start, end};
}

QDateTime hotelTime(const QJsonValue &iso) {
  return iso.isString() ? BusinessClock::hotelTime(iso.toString()) : QDateTime();
}

QString hm(const QJsonValue &iso) {
  const QDateTime t = hotelTime(iso);
  return t.isValid() ? t.toString(u"HH:mm"_s) : u"—"_s;
}

QString uncountedNotice(const QString &name, const AttUncounted &checkIn, const QDate &today) {
  const QString day =
      checkIn.workDate == today ? u"لهذا اليوم"_s : u"ليوم "_s + sv::d(checkIn.workDate);
  // The four values go in with one arg() call, so a "%2" inside a name is not taken for a
  // placeholder.
  return u"سُجّل حضور %1 %2 من قبل الساعة %3، فلم يُحتسب تسجيل الحضور دون اتصال الساعة %4."_s.arg(
      name, day, hm(checkIn.heldCheckIn), hm(checkIn.checkIn));
}

// The setters join employee_id and work_date by hand in this same form; a change here must be made
// there too, or lookups find nothing.
QString Book::key(const QString &employeeId, const QDate &day) {
  return employeeId + u'|' + sv::d(day);
}

void Book::setPlanRows(Rows rows) {
  planRows = std::move(rows);
  plan.clear();
  for (const Row &r : std::as_const(planRows))
    plan.insert(r.value(u"employee_id"_s).toString() + u'|' + r.value(u"work_date"_s).toString(),
                r.value(u"shift_code"_s).toString());
}

std::optional<QString> Book::planOf(const QString &employeeId, const QDate &day) const {
  const auto it = plan.constFind(key(employeeId, day));
  if (it == plan.cend()) return std::nullopt;
  return it.value();
}

void Book::setAttendance(Rows rows) {
  attendance = std::move(rows);
  // The index holds positions in attendance, so the rows must not be reordered or removed without
  // coming through here.
  attIndex.clear();
  // The first row of an employee's day is the one that counts.
  for (qsizetype i = attendance.size() - 1; i >= 0; --i) {
    const Row &r = attendance.at(i);
    // Walking from the end lets a lower position overwrite a higher one, which leaves the first
    // row in the index.
    attIndex.insert(r.value(u"employee_id"_s).toString() + u'|' + r.value(u"work_date"_s).toString(), i);
  }
}

std::optional<Row> Book::attOf(const QString &employeeId, const QDate &day) const {
  const auto it = attIndex.constFind(key(employeeId, day));
  if (it == attIndex.cend()) return std::nullopt;
  return attendance.at(it.value());
}

std::optional<Row> Book::recordOf(const QString &employeeId, const QDate &today) const {
  if (auto row = attOf(employeeId, today)) return row;
  const QDate yesterday = today.addDays(-1);
  const std::optional<QString> code = planOf(employeeId, yesterday);
  if (!code) return std::nullopt;
  const auto w = window(yesterday, *code, types);
  // A shift ending at exactly 00:00 already has today as its end date and so passes.
  if (!w || w->second.date() == yesterday) return std::nullopt; // not past midnight
  auto row = attOf(employeeId, yesterday);
  // Once yesterday's shift is checked out it stays with yesterday, and today has no record.
  if (row && isOpen(*row)) return row;
  return std::nullopt;
}

std::optional<Row> Book::forgottenOf(const QString &employeeId, const QDate &today) const {
  const std::optional<Row> current = recordOf(employeeId, today);
  const QString id = current ? current->value(u"id"_s).toString() : QString();
  const QString todayText = sv::d(today);
  std::optional<Row> best;
  for (const Row &r : attendance) {
    if (r.value(u"employee_id"_s).toString() != employeeId || !isOpen(r)) continue;
    // Dates are compared as text, which gives the right order as long as both are written year
    // first with padded parts.
    if (r.value(u"work_date"_s).toString() >= todayText) continue;
    // Last night's shift that recordOf() still treats as running is not a forgotten one.
    if (!id.isEmpty() && r.value(u"id"_s).toString() == id) continue;
    // Of several open rows the one with the latest check-in is returned.
    if (!best || r.value(u"check_in"_s).toString() > best->value(u"check_in"_s).toString())
      best = r;
  }
  return best;
}

Status Book::statusOf(const QString &employeeId, const QDate &today) const {
  const std::optional<QString> code = planOf(employeeId, today);
  const std::optional<Row> rec = recordOf(employeeId, today);
  // Check-out is tested first because a finished record has a check-in too.
  if (rec && has(*rec, "check_out")) return {u"انصرف"_s, u"#1E4FD8"_s};
  if (rec && has(*rec, "check_in")) {
    if (code && *code != u"off"_s) {
      const auto w = window(today, *code, types);
      const QDateTime in = hotelTime(rec->value(u"check_in"_s));
      if (w && in.isValid()) {
        // A record carried over from yesterday is measured against today's shift, which normally
        // gives a negative figure, so it shows as plainly present.
        const qint64 late = minutesBetween(w->first, in);
        if (late > kGraceMinutes)
          return {u"حاضر · متأخر %1 د"_s.arg(late), u"#D97706"_s};
      }
    }
    return {u"حاضر"_s, u"#16A34A"_s};
  }
  // Reached when there is no check-in, so someone who came in on a day off is shown as present,
  // not resting.
  if (code == u"off"_s) return {u"راحة"_s, u"#6B7794"_s};
  if (!code) return {u"غير مجدول"_s, u"#6B7794"_s};
  return {u"لم يحضر"_s, u"#DC2626"_s};
}

Stats Book::statsFor(const QString &employeeId, const QDate &first, const QDate &last,
                     const QDate &today) const {
  Stats s;
  for (QDate day = first; day.isValid() && day <= last; day = day.addDays(1)) {
    const std::optional<QString> shift = planOf(employeeId, day);
    // A day without a plan counts for nothing, even if it was attended.
    if (!shift) continue;
    const QString &code = *shift;
    if (code == u"off"_s) {
      ++s.rest;
      continue;
    }
    const std::optional<Row> rec = attOf(employeeId, day);
    if (!rec || !has(*rec, "check_in")) {
      // Today is left out because the employee may still arrive.
      if (day < today) ++s.absent;
      continue;
    }
    ++s.present;
    const auto w = window(day, code, types);
    const QDateTime in = hotelTime(rec->value(u"check_in"_s));
    if (!w || !in.isValid()) continue; // a code without hours: presence only
    const qint64 late = minutesBetween(w->first, in);
    // The grace decides whether lateness counts, but is not deducted: past it, the full minutes
    // are added.
    if (late > kGraceMinutes) s.late += int(late);
    const QDateTime out = hotelTime(rec->value(u"check_out"_s));
    if (!out.isValid()) continue;
    const qint64 early = minutesBetween(out, w->second);
    if (early > 0) s.early += int(early);
    const qint64 worked = minutesBetween(in, out), planned = minutesBetween(w->first, w->second);
    // Overtime compares lengths, not the clock: for 08:00 to 16:00, working 08:30 to 17:00 is 510
    // minutes against 480, so 30 of overtime even though 60 were worked after the end.
    if (worked > planned) s.overtimeMinutes += int(worked - planned);
  }
  return s;
}

} // namespace att
