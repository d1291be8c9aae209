/*
 * Builds the front-desk reports (reservations, arrivals and departures, work orders, attendance)
 * as documents made of headline figures, tables and notes. Each builder reads the period from the
 * report and the raw rows from the extras, tallies its figures in local variables, then appends
 * blocks in the order they are to appear. Dates are compared as ISO day text for stays and
 * attendance, and as instants for work orders. No state is kept between calls, so the builders do
 * not depend on one another or on any order of calls.
 */
#include "features/hotel_common/business_clock.h"
#include "features/ready_reports/builder_kit.h"
#include "features/ready_reports/hotel_report_builders.h"

#include <QDateTime>
#include <QSet>

#include <cmath>

using namespace Qt::StringLiterals;
using rf::m;
using rf::tr;
namespace P = ReportPalette;

namespace {

// Whether a stay's date (its first ten characters) lies in the period.
bool inPeriod(const QJsonValue &value, const HotelReport &r) {
  // The value is cut to its day so that a timestamp and a plain date compare alike. A dash means
  // there is no date, and such a stay belongs to no period.
  const QString day = rf::ds(value);
  if (day == u"—"_s) return false;
  // Both ends are inclusive. Text comparison gives date order only because year, month and day are
  // zero-padded and run from largest to smallest: "2024-03-09" sorts before "2024-03-10", which
  // "2024-3-9" would not.
  return day >= r.from.toString(u"yyyy-MM-dd"_s) && day <= r.to.toString(u"yyyy-MM-dd"_s);
}

// A missing status becomes an empty string, which equals none of the status names tested below.
// Such a stay is therefore treated as not cancelled.
QString status(const Row &stay) {
  return stay.value(u"status"_s).toString();
}

// A date key: the first ten characters of a work date, or "—".
QString dateKey(const QJsonValue &value) {
  return rf::ds(value);
}

// Yields an invalid QDateTime for a value that is not a string or does not parse. Callers must
// test isValid() before doing arithmetic with the result.
QDateTime instant(const QJsonValue &value) {
  if (!value.isString()) return {};
  return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

} // namespace

// Lists the stays whose check-in falls in the period, cancelled ones included, but lets only the
// others add to the value. With totals of 500, 300 (cancelled) and 200, the table has three rows,
// the active count is 2 and the total value is 700.
ReportDoc HotelReportBuilders::reservations(const HotelReport &r, const QString &hotelName,
                                            const ReportExtras &x) {
  // Selection goes by arrival day alone: a stay that began before the period is left out even if
  // it runs into it.
  Rows stays;
  for (const Row &s : x.stays)
    if (inPeriod(s.value(u"check_in"_s), r)) stays.append(s);
  int active = 0;
  double value = 0;
  RTable details = rk::table(tr(u"التفاصيل"_s, u"Details"_s),
                             {u"#"_s, tr(u"النزيل"_s, u"Guest"_s), tr(u"الوصول"_s, u"Check-in"_s),
                              tr(u"الليالي"_s, u"Nights"_s), tr(u"المصدر"_s, u"Source"_s),
                              tr(u"الحالة"_s, u"Status"_s), tr(u"المبلغ"_s, u"Amount"_s)},
                             {1, 4, 3, 2, 3, 2, 3}, {false, false, false, true, false, false, true});
  QList<double> carry;
  int no = 0;
  for (const Row &s : stays) {
    const bool cancelled = status(s) == u"cancelled"_s;
    const double total = rf::num(s.value(u"total"_s));
    if (!cancelled) {
      ++active;
      value += total;
    }
    details.rows.append({QString::number(++no), rf::text(s.value(u"guest_name"_s)),
                         rf::ds(s.value(u"check_in"_s)), QString::number(rf::nights(s)),
                         rf::source(s.value(u"source"_s).toString()), rf::stStatus(status(s)),
                         m(total)});
    // The carry list needs one number per row, in row order, so a cancelled stay adds 0 instead of
    // being skipped. Its row still prints the full amount, while the carried figures add up to the
    // same value as the total row.
    carry.append(cancelled ? 0 : total);
  }
  const QString activeText = QString::number(active);
  // The total row has one cell per header, with empty strings holding the place of columns that
  // are not summed. Adding a column means extending this list, the flex and alignment lists and
  // the row cells together.
  details.total = QStringList{QString(),
                              tr(u"الإجمالي ("_s + activeText + u" حجزاً فعلياً)"_s,
                                 u"Total ("_s + activeText + u" active)"_s),
                              QString(),
                              QString(),
                              QString(),
                              QString(),
                              m(value)};
  // Column indexes start at zero, so 6 is the amount, the seventh header. It must move if a column
  // is inserted before it.
  details.carryCol = 6;
  details.carry = carry;
  details.carryFmt = rk::money();
  QList<RBlock> blocks;
  blocks.append(RKpis{{
      rk::kpi(tr(u"إجمالي الحجوزات"_s, u"Total reservations"_s), QString::number(stays.size()),
              P::blue),
      rk::kpi(tr(u"مؤكدة / مقيمة / غادرت"_s, u"Active"_s), activeText, P::green),
      rk::kpi(tr(u"ملغاة"_s, u"Cancelled"_s), QString::number(stays.size() - active), P::red),
      rk::kpi(tr(u"إجمالي القيمة"_s, u"Total value"_s), m(value), P::teal,
              tr(u"بدون الملغاة"_s, u"excluding cancelled"_s)),
  }});
  if (stays.isEmpty())
    blocks.append(
        rf::emptyNote(u"لا توجد حجوزات في الفترة."_s, u"No reservations in this period."_s));
  else
    blocks.append(details);
  return {tr(u"سجل الحجوزات والإلغاءات"_s, u"Reservations & cancellations log"_s), rf::period(r),
          hotelName, blocks, true};
}

// Sorts the stays into three lists that may overlap: a guest still in house whose check-in and
// check-out both fall in the period appears in all three. Arrivals and departures depend on the
// period, while the in-house list depends on status alone.
ReportDoc HotelReportBuilders::arrivals(const HotelReport &r, const QString &hotelName,
                                        const ReportExtras &x) {
  Rows in, out, house;
  double balance = 0;
  for (const Row &s : x.stays) {
    const QString st = status(s);
    if (st != u"cancelled"_s && inPeriod(s.value(u"check_in"_s), r)) in.append(s);
    // A guest still in house counts as a departure when the check-out date lies in the period, so
    // the list covers expected departures as well as completed ones.
    if ((st == u"in_house"_s || st == u"checked_out"_s) && inPeriod(s.value(u"check_out"_s), r))
      out.append(s);
    if (st == u"in_house"_s) {
      house.append(s);
      // The balance is summed over in-house guests only. A total of 900 with 600 paid adds 300,
      // and an overpaid stay lowers the sum.
      balance += rf::num(s.value(u"total"_s)) - rf::num(s.value(u"paid"_s));
    }
  }
  QList<RBlock> blocks;
  blocks.append(RKpis{{
      rk::kpi(tr(u"الواصلون"_s, u"Arrivals"_s), QString::number(in.size()), P::blue),
      rk::kpi(tr(u"المغادرون"_s, u"Departures"_s), QString::number(out.size()), P::teal),
      rk::kpi(tr(u"المقيمون الآن"_s, u"In-house now"_s), QString::number(house.size()), P::green),
      rk::kpi(tr(u"متبقٍ على المقيمين"_s, u"Balance due (in-house)"_s), m(balance),
              balance > 0 ? P::amber : P::green),
  }});
  // The rows are held by reference to the local lists, which avoids copying them. Those lists must
  // be completely filled before this point and must outlive the loop.
  const struct {
    QString ar, en;
    const Rows &rows;
  } lists[] = {{u"الواصلون"_s, u"Arrivals"_s, in},
               {u"المغادرون"_s, u"Departures"_s, out},
               {u"المقيمون حالياً"_s, u"Currently in-house"_s, house}};
  for (const auto &list : lists) {
    // An empty list still leaves a note under its own name, so the reader can tell "none" from a
    // section that was left out.
    if (list.rows.isEmpty()) {
      blocks.append(rf::emptyNote(list.ar + u": لا توجد سجلات في الفترة."_s,
                                  list.en + u": no records in this period."_s));
      continue;
    }
    RTable t = rk::table(tr(list.ar, list.en) + u" ("_s + QString::number(list.rows.size()) + u")"_s,
                         {tr(u"النزيل"_s, u"Guest"_s), tr(u"الغرفة"_s, u"Room"_s),
                          tr(u"النوع"_s, u"Type"_s), tr(u"الوصول"_s, u"Check-in"_s),
                          tr(u"المغادرة"_s, u"Check-out"_s), tr(u"الليالي"_s, u"Nights"_s),
                          tr(u"المتبقي"_s, u"Balance"_s)},
                         {4, 2, 3, 3, 3, 2, 3}, {false, false, false, false, false, true, true});
    for (const Row &s : list.rows)
      t.rows.append({rf::text(s.value(u"guest_name"_s)), rf::text(s.value(u"room_label"_s)),
                     rf::text(s.value(u"type_name"_s)), rf::ds(s.value(u"check_in"_s)),
                     rf::ds(s.value(u"check_out"_s)), QString::number(rf::nights(s)),
                     m(rf::num(s.value(u"total"_s)) - rf::num(s.value(u"paid"_s)))});
    blocks.append(t);
  }
  return {tr(u"الوصول والمغادرة والمقيمون"_s, u"Arrivals, departures & in-house"_s),
          rf::period(r), hotelName, blocks, false};
}

// Reports the orders created in the period, whatever their present state. An order opened earlier
// and closed within the period is not included.
ReportDoc HotelReportBuilders::workOrders(const HotelReport &r, const QString &hotelName,
                                          const ReportExtras &x) {
  const QDateTime first = BusinessClock::midnightUtc(r.from);
  // The window is half-open, ending at the hotel's midnight after the last day. For 1 to 3 March
  // it takes everything from the start of 1 March up to, but not including, the start of 4 March,
  // so the last day counts in full.
  const QDateTime end = BusinessClock::midnightUtc(r.to.addDays(1));
  QList<HotelWorkOrder> orders;
  for (const HotelWorkOrder &o : x.workOrders)
    if (o.createdAt >= first && o.createdAt < end) orders.append(o);

  // Gives the time from start to close as text, or a dash when the order has no recorded times, is
  // not closed, or has a time that does not parse.
  auto duration = [&](const QString &id) -> QString {
    if (!x.workOrderTimes.contains(id)) return u"—"_s;
    const Row &times = x.workOrderTimes[id];
    const QJsonValue closedValue = times.value(u"closed_at"_s);
    if (closedValue.isNull() || closedValue.isUndefined()) return u"—"_s;
    const QDateTime closed = instant(closedValue);
    const QJsonValue startValue = times.value(u"started_at"_s);
    // An order closed without a recorded start uses the closing time for both ends and so shows 0
    // minutes instead of a dash.
    const QDateTime started =
        startValue.isNull() || startValue.isUndefined() ? closed : instant(startValue);
    if (!closed.isValid() || !started.isValid()) return u"—"_s;
    // Integer division drops leftover seconds. 5,430 seconds become 90 minutes and print as 1.5
    // hours; 2,700 seconds become 45 minutes, which is 0.75 hours and so prints as 45 minutes.
    const qint64 minutes = started.secsTo(closed) / 60;
    const double hours = minutes / 60.0;
    if (hours >= 1) return QString::number(hours, 'f', 1) + u' ' + tr(u"س"_s, u"h"_s);
    return QString::number(std::llround(hours * 60)) + u' ' + tr(u"د"_s, u"min"_s);
  };
  auto countOf = [&](const QString &st) {
    return QString::number(std::count_if(orders.begin(), orders.end(),
                                         [&](const HotelWorkOrder &o) { return o.status == st; }));
  };
  // Urgent orders are counted across every status, although the figure is printed as the small
  // line of the "Done" tile.
  const auto urgent = std::count_if(orders.begin(), orders.end(), [](const HotelWorkOrder &o) {
    return o.priority == u"urgent"_s;
  });
  QList<RBlock> blocks;
  blocks.append(RKpis{{
      rk::kpi(tr(u"إجمالي الأوامر"_s, u"Total orders"_s), QString::number(orders.size()), P::blue),
      rk::kpi(tr(u"مفتوحة"_s, u"Open"_s), countOf(u"open"_s), P::amber),
      rk::kpi(tr(u"قيد التنفيذ"_s, u"In progress"_s), countOf(u"in_progress"_s), P::violet),
      rk::kpi(tr(u"مغلقة"_s, u"Done"_s), countOf(u"done"_s), P::green,
              tr(u"عاجلة: "_s, u"Urgent: "_s) + QString::number(urgent)),
  }});
  if (orders.isEmpty()) {
    blocks.append(RNote{tr(u"لا توجد أوامر صيانة في الفترة."_s, u"No work orders in this period."_s)});
  } else {
    RTable log = rk::table(tr(u"سجل الأوامر"_s, u"Order log"_s),
                           {tr(u"التاريخ"_s, u"Date"_s), tr(u"المكان"_s, u"Place"_s),
                            tr(u"العنوان"_s, u"Title"_s), tr(u"الأولوية"_s, u"Priority"_s),
                            tr(u"الحالة"_s, u"Status"_s), tr(u"المدة"_s, u"Duration"_s)},
                           {3, 3, 6, 2, 3, 2}, {false, false, false, false, false, true});
    for (const HotelWorkOrder &o : orders) {
      const QString st = o.status == u"open"_s          ? tr(u"مفتوح"_s, u"Open"_s)
                         : o.status == u"in_progress"_s ? tr(u"قيد التنفيذ"_s, u"In progress"_s)
                                                        : tr(u"مغلق"_s, u"Done"_s);
      // The creation instant is turned into the hotel's own calendar day, matching the hotel
      // midnights used for the filter. A UTC date could show a day outside the period.
      log.rows.append({BusinessClock::hotelDateAt(o.createdAt).toString(u"yyyy-MM-dd"_s), o.place,
                       o.title,
                       o.priority == u"urgent"_s ? tr(u"عاجل"_s, u"Urgent"_s)
                                                 : tr(u"عادي"_s, u"Normal"_s),
                       st, duration(o.id)});
    }
    blocks.append(log);
  }
  return {tr(u"تقرير أوامر الصيانة"_s, u"Work orders report"_s), rf::period(r), hotelName, blocks,
          false};
}

// Matches attendance and shift rows to each employee by id and sums them up per person. The rows
// are taken as supplied, with no period filter here, and rows whose id belongs to no listed
// employee reach neither the table nor the totals.
ReportDoc HotelReportBuilders::attendance(const HotelReport &r, const QString &hotelName,
                                          const ReportExtras &x) {
  RTable table = rk::table(tr(u"حسب الموظف"_s, u"By employee"_s),
                           {tr(u"الموظف"_s, u"Employee"_s),
                            tr(u"الأيام المجدولة"_s, u"Scheduled"_s), tr(u"الحضور"_s, u"Present"_s),
                            tr(u"الغياب"_s, u"Absent"_s), tr(u"الساعات"_s, u"Hours"_s),
                            tr(u"دون انصراف"_s, u"No check-out"_s)},
                           {5, 3, 2, 2, 2, 3}, {false, true, true, true, true, true});
  qint64 present = 0, absent = 0, open = 0;
  double hours = 0;
  for (const Row &e : x.employees) {
    const QString id = e.value(u"id"_s).toString();
    // Sets make each day count once: two attendance records on the same day are one day present,
    // and two shifts on one day are one scheduled day.
    QSet<QString> days, scheduled;
    double worked = 0;
    qint64 noCheckOut = 0;
    for (const Row &a : x.attendance) {
      if (a.value(u"employee_id"_s).toString() != id) continue;
      days.insert(dateKey(a.value(u"work_date"_s)));
      const QJsonValue in = a.value(u"check_in"_s), out = a.value(u"check_out"_s);
      const bool hasIn = !in.isNull() && !in.isUndefined();
      const bool hasOut = !out.isNull() && !out.isUndefined();
      // Hours need both ends. A record with only a check-in is counted as lacking a check-out, and
      // one with only a check-out is not, but either has already marked its day as present above.
      if (!hasIn || !hasOut) {
        if (hasIn) ++noCheckOut;
        continue;
      }
      const QDateTime from = instant(in), to = instant(out);
      // Each record is cut to whole minutes before it is added: 30,640 seconds give 510 minutes,
      // or 8.5 hours.
      if (from.isValid() && to.isValid()) worked += (from.secsTo(to) / 60) / 60.0;
    }
    for (const Row &s : x.assignments)
      if (s.value(u"employee_id"_s).toString() == id &&
          rf::text(s.value(u"shift_code"_s)) != u"off"_s)
        scheduled.insert(dateKey(s.value(u"work_date"_s)));
    // Absence compares days, not counts. Scheduled on the 1st, 2nd and 3rd but present on the 1st
    // and 4th means 2 days present and 2 absent, since the unscheduled 4th does not make up for a
    // missed shift.
    qint64 missed = 0;
    for (const QString &d : scheduled)
      if (!days.contains(d)) ++missed;
    present += days.size();
    absent += missed;
    // The unrounded hours are summed, so the total can differ from the printed rows: two employees
    // with 62 minutes each show 1.0, while the total shows 2.1.
    hours += worked;
    open += noCheckOut;
    table.rows.append({rf::text(e.value(u"full_name"_s)), QString::number(scheduled.size()),
                       QString::number(days.size()), QString::number(missed),
                       QString::number(worked, 'f', 1), QString::number(noCheckOut)});
  }
  table.total = QStringList{rk::total(), QString(), QString::number(present),
                            QString::number(absent), QString::number(hours, 'f', 1),
                            QString::number(open)};
  QList<RBlock> blocks;
  blocks.append(RKpis{{
      rk::kpi(tr(u"الموظفون"_s, u"Employees"_s), QString::number(x.employees.size()), P::blue),
      rk::kpi(tr(u"أيام الحضور"_s, u"Days present"_s), QString::number(present), P::green),
      rk::kpi(tr(u"أيام الغياب"_s, u"Days absent"_s), QString::number(absent),
              absent != 0 ? P::red : P::green,
              tr(u"وردية مجدولة دون حضور"_s, u"scheduled, no attendance"_s)),
      rk::kpi(tr(u"ساعات العمل"_s, u"Work hours"_s), QString::number(hours, 'f', 1), P::teal),
  }});
  if (x.employees.isEmpty())
    blocks.append(RNote{tr(u"لا يوجد موظفون مسجَّلون."_s, u"No employees registered."_s)});
  else
    blocks.append(table);
  blocks.append(RNote{tr(u"الغياب = أيام وردية مجدولة لا يقابلها تسجيل حضور. «دون انصراف» = حضور لم "
                         "يُسجَّل له انصراف."_s,
                         u"Absent = scheduled shift days with no attendance record. “No "
                         "check-out” = attendance without a recorded departure."_s)});
  return {tr(u"تقرير الحضور والورديات"_s, u"Attendance & shifts report"_s), rf::period(r),
          hotelName, blocks, true};
}
