/*
 * Reads from the offline client the extra rows that one ready report needs. load() picks a branch
 * by the report key, awaits that branch's reads one after another and gathers the results in a
 * single ReportExtras. Reads that return rows go through safe(), which turns a failure into an
 * empty list, while the work orders and the books have a catch of their own. The helper coroutines
 * take texts and dates by value, so their arguments stay valid across each suspension. A key
 * without a branch gets the extras back with nothing filled in.
 */
#include "features/ready_reports/hotel_report_data.h"

#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/service_values.h"
#include "offline/offline_client.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

LocalQuery from(const QString &table) {
  return OfflineClient::instance().from(table);
}

// Stays that leave on or after `first` and arrive on or before `last`, with their room number
// and room type name.
QCoro::Task<Rows> staysOf(QString pid, QDate first, QDate last) {
  // Only the lower bound, on check_out, is part of the query. The upper bound, on arrival, is
  // applied in the loop below once the room and type names are at hand.
  const LocalQuery staysQuery = from(u"hotel_stays"_s)
                                    .select(u"id, room_type_id, room_id, guest_name, guest_phone, "
                                            "check_in, check_out, status, total, paid, source, "
                                            "created_at"_s)
                                    .eq(u"provider_id"_s, pid)
                                    .gte(u"check_out"_s, sv::d(first))
                                    .order(u"check_in"_s);
  const Rows stays = (co_await staysQuery).rows();
  const LocalQuery roomsQuery =
      from(u"hotel_rooms"_s).select(u"id, room_number"_s).eq(u"provider_id"_s, pid);
  // Rooms and types are read once for the provider and looked up by id, so the number of queries
  // stays at three however many stays there are.
  QHash<QString, QString> rooms;
  for (const Row &r : (co_await roomsQuery).rows())
    rooms.insert(r.value(u"id"_s).toString(), sv::text(r.value(u"room_number"_s)));
  const LocalQuery typesQuery =
      from(u"room_types"_s).select(u"id, name"_s).eq(u"provider_id"_s, pid);
  QHash<QString, QString> types;
  for (const Row &t : (co_await typesQuery).rows())
    types.insert(t.value(u"id"_s).toString(), sv::text(t.value(u"name"_s)));

  const QString lastDay = sv::d(last);
  Rows out;
  for (Row stay : stays) {
    const QString checkIn = stay.value(u"check_in"_s).toString();
    // A missing check_in gives an empty text and ends here too. The exception abandons the whole
    // list, and through safe() the report gets no stays at all instead of a list that silently
    // lacks one.
    if (checkIn.size() < 10) throw sv::FormatError(u"check_in"_s);
    // Comparing texts gives the order of days only while both sides are year first and of fixed
    // width. Cutting to ten characters matters on the last day itself: "2024-03-05T14:00" sorts
    // after "2024-03-05" and would be dropped, whereas its first ten characters are equal and
    // stay.
    if (checkIn.left(10) > lastDay) continue;
    const QString roomId = stay.value(u"room_id"_s).toString();
    // A stay without a room, or with one that is not in the list, still belongs in the report, so
    // it gets a dash instead of being skipped.
    stay.insert(u"room_label"_s, rooms.value(roomId, u"—"_s));
    stay.insert(u"type_name"_s, types.value(stay.value(u"room_type_id"_s).toString(), u"—"_s));
    out.append(stay);
  }
  co_return out;
}

// Both ends of the period count: an expense dated `first` or `last` is included.
QCoro::Task<Rows> expensesOf(QString pid, QDate first, QDate last) {
  const LocalQuery q = from(u"hotel_expenses"_s)
                           .select(u"id, category, amount, note, expense_date"_s)
                           .eq(u"provider_id"_s, pid)
                           .gte(u"expense_date"_s, sv::d(first))
                           .lte(u"expense_date"_s, sv::d(last))
                           .order(u"expense_date"_s);
  co_return (co_await q).rows();
}

// The orders created from midnight of `first` to midnight after `last` on the hotel clock.
QCoro::Task<void> workOrdersOf(QString pid, QDate first, QDate last, ReportExtras *extras) {
  // `extras` is written after the read has suspended, so the caller must keep it alive until the
  // task ends. load() does so by awaiting the task while the struct sits in its own frame.
  const LocalQuery q =
      from(u"hotel_work_orders"_s)
          .select(u"id, place, title, priority, status, room_id, created_at, started_at, "
                  "closed_at"_s)
          .eq(u"provider_id"_s, pid)
          .gte(u"created_at"_s, sv::iso(BusinessClock::midnightUtc(first)))
          .lt(u"created_at"_s, sv::iso(BusinessClock::midnightUtc(last.addDays(1))))
          .order(u"created_at"_s, false);
  const Rows rows = (co_await q).rows();
  QList<HotelWorkOrder> orders;
  QHash<QString, Row> times;
  for (const Row &r : rows) {
    const std::optional<HotelWorkOrder> order = HotelWorkOrder::from(r);
    // A row that gives no work order is left out of both the list and the times, which keeps the
    // two in step by id.
    if (!order) continue;
    orders.append(*order);
    times.insert(order->id, Row{{u"id"_s, order->id},
                                {u"started_at"_s, r.value(u"started_at"_s)},
                                {u"closed_at"_s, r.value(u"closed_at"_s)}});
  }
  // Both fields are filled only after every row has been read, so a failure earlier on leaves
  // `extras` as it was.
  extras->workOrders = std::move(orders);
  extras->workOrderTimes = std::move(times);
}

// Active employees by name, leaving out those whose attendance is not kept.
QCoro::Task<Rows> employeesOf(QString pid) {
  const LocalQuery q = from(u"provider_employees"_s)
                           .select(u"id, full_name, is_active"_s)
                           .eq(u"provider_id"_s, pid)
                           .eq(u"is_active"_s, true)
                           .order(u"full_name"_s);
  const Rows employees = (co_await q).rows();
  const LocalQuery profiles = from(u"hotel_staff_profiles"_s)
                                  .select(u"employee_id, track_attendance"_s)
                                  .eq(u"provider_id"_s, pid);
  // Only an explicit false excludes someone. An employee with no profile row, or whose
  // track_attendance is null, stays in the list.
  QSet<QString> untracked;
  for (const Row &p : (co_await profiles).rows())
    if (p.value(u"track_attendance"_s) == QJsonValue(false))
      untracked.insert(p.value(u"employee_id"_s).toString());
  Rows out;
  for (const Row &e : employees)
    if (!untracked.contains(e.value(u"id"_s).toString())) out.append(e);
  co_return out;
}

// Shared by the attendance and the shift assignments, which both carry provider_id and work_date.
// Both days are included, and no order is asked for, so users of the rows must not count on one.
QCoro::Task<Rows> periodRows(QString table, QString columns, QString pid, QDate first,
                             QDate last) {
  const LocalQuery q = from(table)
                           .select(columns)
                           .eq(u"provider_id"_s, pid)
                           .gte(u"work_date"_s, sv::d(first))
                           .lte(u"work_date"_s, sv::d(last));
  co_return (co_await q).rows();
}

// The task's result, or the fallback when it fails in any way.
template <typename T> QCoro::Task<T> safe(QCoro::Task<T> task, T fallback) {
  try {
    // The await has to be inside the try: an exception thrown in the task's body is kept by the
    // task and comes out here, not where the task was created.
    co_return co_await std::move(task);
  } catch (...) {
    co_return fallback;
  }
}

} // namespace

QCoro::Task<ReportExtras> HotelReportData::load(QString kind, QString providerId, QDate from_,
                                                QDate to) {
  ReportExtras x;
  const Rows none;
  if (kind == u"arrivals"_s || kind == u"reservations"_s || kind == u"zvcommission"_s) {
    auto stays = safe(staysOf(providerId, from_, to), none);
    x.stays = co_await std::move(stays);
  } else if (kind == u"expenses"_s) {
    auto expenses = safe(expensesOf(providerId, from_, to), none);
    x.expenses = co_await std::move(expenses);
  } else if (kind == u"workorders"_s) {
    // workOrdersOf() returns no value and fills two fields through a pointer, so safe() does not
    // fit. The catch empties both, so that no order is left without its times or the reverse.
    try {
      auto orders = workOrdersOf(providerId, from_, to, &x);
      co_await std::move(orders);
    } catch (...) {
      x.workOrders.clear();
      x.workOrderTimes.clear();
    }
  } else if (kind == u"attendance"_s) {
    // Each of the three reads has its own guard. If the attendance cannot be read, the employees
    // already loaded remain and the shift assignments are still tried.
    auto employees = safe(employeesOf(providerId), none);
    x.employees = co_await std::move(employees);
    const QString attendanceTable = u"hotel_attendance"_s;
    const QString attendanceColumns = u"id, employee_id, work_date, check_in, check_out, source"_s;
    auto attendance =
        safe(periodRows(attendanceTable, attendanceColumns, providerId, from_, to), none);
    x.attendance = co_await std::move(attendance);
    const QString planTable = u"hotel_shift_assignments"_s;
    const QString planColumns = u"employee_id, work_date, shift_code"_s;
    auto assignments = safe(periodRows(planTable, planColumns, providerId, from_, to), none);
    x.assignments = co_await std::move(assignments);
  } else if (kind == u"pnl"_s) {
    try {
      auto books = HotelAccountingService::fetch(providerId);
      x.books = co_await std::move(books);
    } catch (...) {
      // An empty optional tells a failed read apart from books that were read and hold nothing.
      x.books.reset();
    }
  }
  co_return x;
}
