#pragma once

#include "features/hotel_common/money.h"

#include <QDate>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// Monthly payroll and leave. The backend builds the month's lines from the
// salary files, attendance and leave, and does every figure; the device sends
// what was typed and shows what comes back. Each operation is one remote
// procedure (the month's sheet is two: prepare, then get) and needs the
// network; nothing is kept on the device.
//
// Reading: amounts are lenient (missing or not a number reads 0); counts must
// be numbers when present (cut to whole numbers, 26 work days when absent); a
// value of the wrong shape fails the whole reply (reply::FormatError).

// One employee's line on the month's sheet.
struct PayLine {
  QString id; // what an adjustment is made on
  QString employeeName;
  Money base;
  Money allowances;
  qint64 absentDays = 0; // absent without leave
  qint64 unpaidDays = 0; // unpaid leave
  Money dailyRate;
  Money deduction;
  Money adjust; // above 0 a bonus, below 0 a deduction or an advance
  std::optional<QString> adjustNote;
  Money net;

  static PayLine from(const QJsonValue &entry);
};

// One month's sheet.
struct PayRun {
  QString id;
  QString status; // "approved": posted as a salaries expense and locked
  QString basis;  // "gross" or "base"
  double absenceFactor = 0;
  qint64 workDays = 26;
  Money totalNet;
  QList<PayLine> lines;

  bool approved() const { return status == QLatin1String("approved"); }
  // From the reply of hotel_payroll_get: {run: {...}, lines: [...]}.
  static PayRun from(const QJsonValue &reply);
};

// The hotel's daily-rate and absence rule.
struct PayPolicy {
  QString basis = QStringLiteral("gross"); // "gross": base and allowances; "base": base only
  double factor = 1;                       // days of pay one day absent without leave costs
  qint64 workDays = 26;

  static PayPolicy from(const QJsonValue &reply);
};

// One employee's salary file; a base of 0 keeps them off the sheet.
struct PayStaff {
  QString employeeId;
  QString name;
  Money baseSalary;
  Money housing;
  Money transport;
  Money other;
  std::optional<QDate> hireDate;
  std::optional<QDate> contractEnd;

  Money allowances() const { return housing + transport + other; }
  static PayStaff from(const QJsonValue &entry);
};

// A leave request.
struct PayLeave {
  QString id;
  QString name;
  QString kind;   // "annual", "sick", "unpaid"
  QString status; // "pending", "approved", "rejected"
  QDate firstDay;
  QDate lastDay; // included
  std::optional<QString> note;

  static PayLeave from(const QJsonValue &entry);
};

class HotelPayrollService {
public:
  HotelPayrollService() = delete;

  // Prepares the month (any day in it) and reads its sheet; none when no
  // employee has a salary.
  static QCoro::Task<std::optional<PayRun>> run(QString pid, QDate month);
  static QCoro::Task<PayPolicy> policy(QString pid);
  static QCoro::Task<QList<PayStaff>> staff(QString pid);
  static QCoro::Task<QList<PayLeave>> leaves(QString pid);

  struct Profile {
    QString employeeId;
    Money base, housing, transport, other;
    std::optional<QDate> hire;
    std::optional<QDate> end;
  };
  static QCoro::Task<void> setProfile(QString pid, Profile profile);
  static QCoro::Task<void> setAdjust(QString lineId, QString note, Money amount);
  static QCoro::Task<void> setPolicy(QString pid, PayPolicy policy);
  static QCoro::Task<void> approve(QString runId, QString treasuryId);
  static QCoro::Task<void> decide(QString leaveId, bool approve);
  struct LeaveAsk {
    QString employeeId;
    QDate from, to;
    QString kind;
    QString note; // empty when none
  };
  static QCoro::Task<void> saveLeave(QString pid, LeaveAsk leave);
};
