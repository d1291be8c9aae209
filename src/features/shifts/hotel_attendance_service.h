#pragma once

#include "features/shifts/attendance_file.h"
#include "offline/row.h"

#include <QDate>
#include <QHash>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>

// A kind of shift: its planned hours (HH:MM, 24-hour clock) and its name.
struct AttShift {
  QString start;
  QString end;
  QString name;
};

// The hotel's shift types by code, in their order: the defaults m, e, n
// first, each replaced in its place by a hotel row of the same code, then the
// hotel's own codes.
class AttShiftTypes {
public:
  static AttShiftTypes defaults();

  const QStringList &codes() const { return codes_; }
  bool contains(const QString &code) const { return byCode_.contains(code); }
  // Null when the hotel has no such type.
  const AttShift *find(const QString &code) const;
  void set(const QString &code, const AttShift &shift);

private:
  QStringList codes_;
  QHash<QString, AttShift> byCode_;
};

// What an import of punches gave: every batch accepted, or the failure that
// stopped it (the batches before it stay imported).
struct AttImportResult {
  bool ok = false;
  int employees = 0;          // whose attendance the backend merged
  QStringList unknownCodes;   // codes of no employee, in the order first met
  QString failure;            // why a batch failed

  // The sentence shown when it ends.
  QString message() const;
};

// A check-in this desk queued that the backend did not take: it already held
// one of that employee for that work date, and the first check-in of a day
// stands. The desk's row has left the replica.
struct AttUncounted {
  QString id; // the desk's row
  QString employeeId;
  QDate workDate;
  QJsonValue checkIn;     // the desk's
  QJsonValue heldCheckIn; // the one the backend kept
};

// The attendance of the hotel's staff: the day's check-ins and check-outs,
// the shift plan, the fingerprint codes, all read and written in the local
// replica (so they work offline); and the attendance device's key, which only
// the backend makes.
class HotelAttendanceService {
public:
  HotelAttendanceService() = delete;

  // Rows (id, employee_id, work_date, check_in, check_out, source) whose work
  // date lies from `from` to `to`, both included.
  static QCoro::Task<Rows> fetchAttendance(QString pid, QDate from, QDate to);
  // Rows (employee_id, work_date, shift_code) of the same window.
  static QCoro::Task<Rows> fetchAssignments(QString pid, QDate from, QDate to);
  // The defaults overlaid by the hotel's shift types; a failed read gives the defaults.
  static QCoro::Task<AttShiftTypes> ensureShiftTypes(QString pid);
  // Profile rows (employee_id, role_label, biometric_code, track_attendance)
  // by employee id. The employees themselves are the staff service's
  // (HotelStaffRoles::fetchStaff); att::trackedStaff picks the tracked ones.
  static QCoro::Task<QHash<QString, Row>> fetchProfiles(QString pid);

  // The employee's job label ("موظف" when blank) and fingerprint code (none when blank).
  static QCoro::Task<void> saveProfile(QString pid, QString employeeId, QString role,
                                       QString code);
  // A check-in now for that work date; the first check-in of a day stands.
  static QCoro::Task<void> manualCheckIn(QString pid, QString employeeId, QDate workDate);
  // The hotel's check-ins the backend did not take, oldest first, until dismissed.
  static QCoro::Task<QList<AttUncounted>> uncountedCheckIns(QString pid);
  // Forgets that one (the desk's row id) once it has been seen.
  static QCoro::Task<void> dismissUncounted(QString id);
  // The check-out of that attendance row, now.
  static QCoro::Task<void> manualCheckOut(QString rowId);
  // Plans the shift code for the employee on that date.
  static QCoro::Task<void> setAssignment(QString pid, QString employeeId, QDate date,
                                         QString code);
  // A new key for the attendance device (the previous one stops working);
  // needs the network.
  static QCoro::Task<QString> generateDeviceKey(QString pid);

  // Sends the punches to the backend in order, in batches of kImportBatch,
  // each awaited before the next; stops at the first failed batch.
  static constexpr int kImportBatch = 1000;
  static QCoro::Task<AttImportResult> importPunches(QString pid, QList<attfile::Punch> punches);

  // Where attendance devices send their punches (POST, key in x-device-key).
  static QString webhookAddress();

  // Why a call of the backend failed, in one sentence (the import's batches).
  static QString failureText(std::exception_ptr error);
};
