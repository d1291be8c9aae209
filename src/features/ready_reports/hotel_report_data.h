#pragma once

#include "features/accounting/hotel_accounting_service.h"
#include "features/hotel_common/hotel_roles_service.h"
#include "offline/row.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The rows a ready report needs beyond the period figures; only the fields of the report asked
// for are filled.
struct ReportExtras {
  // Stays that overlap the period, by check-in, with room_label and type_name added.
  Rows stays;
  // id, category, amount, note, expense_date of the period, by date.
  Rows expenses;
  // The work orders created in the period (hotel clock), newest first.
  QList<HotelWorkOrder> workOrders;
  // started_at and closed_at of those orders, by id.
  QHash<QString, Row> workOrderTimes;
  // id, full_name of the active employees whose attendance is kept, by name.
  Rows employees;
  // employee_id, work_date, check_in, check_out of the period.
  Rows attendance;
  // employee_id, work_date, shift_code of the period.
  Rows assignments;
  // The hotel's books; none when they could not be read.
  std::optional<AcctBundle> books;
};

// Loads the extras of one report. Every read is guarded: a read that fails leaves its field empty
// (the report then shows its empty form), never a wrong total, and the next read still runs.
class HotelReportData {
public:
  HotelReportData() = delete;

  static QCoro::Task<ReportExtras> load(QString kind, QString providerId, QDate from, QDate to);
};
