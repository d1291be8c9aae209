#pragma once

// The staff part of the roles service: the hotel's employees with their roles,
// the owner's per-role permission overrides and the two discount limits, all
// on the local replica (every write queues one outbox entry, so all of it
// works offline). Kept apart from hotel_roles_service.h, which nearly every
// screen includes.

#include <QHash>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// One employee as the staff screen lists him; no role: he keeps the rights his
// account had before roles were given.
struct HotelStaffMember {
  QString id;
  QString name;
  bool isActive = true;
  std::optional<QString> role;
};

// The largest discount or refund, in currency units, that an accountant or a
// reception employee grants without a manager.
struct HotelDiscountLimits {
  double accountant = 100;
  double reception = 50;
};

class HotelStaffRoles {
public:
  HotelStaffRoles() = delete;

  // The hotel's employees in name order, each with his role.
  static QCoro::Task<QList<HotelStaffMember>> fetchStaff(QString pid);
  // No role removes the employee's role row.
  static QCoro::Task<void> setRole(QString pid, QString employeeId, std::optional<QString> role);
  // Role -> permission key -> allowed, for the owner's overrides only.
  static QCoro::Task<QHash<QString, QHash<QString, bool>>> fetchRolePerms(QString pid);
  static QCoro::Task<void> setRolePerm(QString pid, QString role, QString perm, bool allowed);
  // Every role falls back to its presets.
  static QCoro::Task<void> resetRolePerms(QString pid);
  static QCoro::Task<HotelDiscountLimits> fetchLimits(QString pid);
  static QCoro::Task<void> saveLimits(QString pid, double reception, double accountant);
};
