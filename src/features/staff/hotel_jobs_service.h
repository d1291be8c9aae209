#pragma once

#include "features/hotel_common/money.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

// A job title of the hotel: a ready-made one of a department, or one the
// hotel added itself (custom).
struct HJob {
  QString id;
  QString dept;
  QString name;
  bool att = true; // attendance tracked by default for this title
  bool custom = false;
  bool active = true;

  static HJob from(const QJsonValue &entry);
};

// An employee's job as the backend keeps it.
struct HStaffJob {
  std::optional<QString> jobId;
  QString label;
  bool track = true;
  bool hasLogin = true;
  std::optional<QString> workStart; // "HH:MM"
  std::optional<QString> workEnd;

  static HStaffJob from(const QJsonValue &entry);
};

// Job titles, an employee's job, attendance tracking, working hours, the pay
// profile, and employees without a login. Backend only: each operation is one
// remote procedure and needs the network. Amounts are decimal currency units.
class HotelJobsService {
public:
  HotelJobsService() = delete;

  static QCoro::Task<QHash<QString, HStaffJob>> staffInfo(QString pid);
  static QCoro::Task<QList<HJob>> list(QString pid);
  // The new title's id.
  static QCoro::Task<QString> add(QString pid, QString name);
  // Renames, hides or shows a title.
  static QCoro::Task<void> rename(QString jobId, QString name, bool active);
  static QCoro::Task<void> setStaffJob(QString pid, QString employeeId, QString jobId, bool track);
  // None for both clears the hours.
  static QCoro::Task<void> setHours(QString pid, QString employeeId, std::optional<QString> start,
                                    std::optional<QString> end);
  static QCoro::Task<void> setPay(QString pid, QString employeeId, Money base, Money housing,
                                  Money transport, Money other);
  struct NoLogin {
    QString name;
    std::optional<QString> phone; // as typed
    QString jobId;
    bool track = true;
    Money base, housing, transport, other;
  };
  // The new employee's id.
  static QCoro::Task<QString> addNoLogin(QString pid, NoLogin who);

  // The sentence for a failure: the backend's own message when it has one.
  static QString err(std::exception_ptr error);
};
