#pragma once

#include "features/hotel_common/hotel_staff_roles.h"
#include "features/shifts/hotel_attendance_service.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>
#include <utility>

// What the attendance screen shows, worked out from what it loaded: the
// day's status of each employee, the plan's cycle, the month's figures.
// Times are on the hotel clock (UTC+2).
namespace att {

// The employees the screen lists, as rows (id, full_name) in the staff
// list's order: the active ones, less those whose profile says their
// attendance is not tracked (a profile without the flag tracks).
Rows trackedStaff(const QList<HotelStaffMember> &staff, const QHash<QString, Row> &profiles);

// The Saturday on or before the date: the plan's week runs Saturday to Friday.
QDate weekStart(const QDate &day);
// The code a plan cell takes at a tap: none -> m -> e -> n -> off -> m.
QString nextCode(const std::optional<QString> &code);
// "غير مجدول" for none, "راحة" for off, the type's name, else the code itself.
QString shiftLabel(const std::optional<QString> &code, const AttShiftTypes &types);
// The planned start and end of a shift on that date; an end not after its
// start is on the next day. None for "off" or a code without a type.
std::optional<std::pair<QDateTime, QDateTime>> window(const QDate &date, const QString &code,
                                                      const AttShiftTypes &types);
// An ISO-8601 time on the hotel clock; invalid when it is not one.
QDateTime hotelTime(const QJsonValue &iso);
// "HH:MM" of a time, "—" when there is none.
QString hm(const QJsonValue &iso);

// What the screen says of a check-in the backend did not take: the employee,
// the day ("لهذا اليوم" when it is today), the time of the check-in that stood
// and that of the desk's.
QString uncountedNotice(const QString &name, const AttUncounted &checkIn, const QDate &today);

// A status: its text and colour (#RRGGBB).
struct Status {
  QString text;
  QString color;
};

// A month's figures of one employee.
struct Stats {
  int present = 0;
  int absent = 0;
  int rest = 0;
  int late = 0;  // minutes
  int early = 0; // minutes
  int overtimeMinutes = 0;
  double overtime() const { return overtimeMinutes / 60.0; }
};

inline constexpr int kGraceMinutes = 10;

// What one load of the screen holds.
struct Book {
  AttShiftTypes types = AttShiftTypes::defaults();
  Rows employees;
  QHash<QString, Row> profiles;
  Rows planRows;
  QHash<QString, QString> plan; // key() -> shift code
  Rows attendance; // set through setAttendance, which indexes it
  QHash<QString, qsizetype> attIndex; // key() -> row in attendance

  static QString key(const QString &employeeId, const QDate &day);
  void setPlanRows(Rows rows);
  void setAttendance(Rows rows);
  std::optional<QString> planOf(const QString &employeeId, const QDate &day) const;
  // The employee's row of that work date.
  std::optional<Row> attOf(const QString &employeeId, const QDate &day) const;
  // The row the day's status and buttons are about: today's row, else the
  // open row of the day before when that day's shift runs past midnight.
  std::optional<Row> recordOf(const QString &employeeId, const QDate &today) const;
  // An open row older than what recordOf may give: a check-out that was
  // forgotten (the latest such check-in).
  std::optional<Row> forgottenOf(const QString &employeeId, const QDate &today) const;
  Status statusOf(const QString &employeeId, const QDate &today) const;
  // The figures of the planned days from `first` to `last`; a working day
  // from `today` on without a check-in is not an absence.
  Stats statsFor(const QString &employeeId, const QDate &first, const QDate &last,
                 const QDate &today) const;
};

} // namespace att
