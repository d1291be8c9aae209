#pragma once

#include "offline/desktop_auth.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// What hotel_staff_tre_info tells: whether the hotel's books are on, the
// treasuries an employee may be linked to, and the treasury each employee got
// when he was created.
struct StaffTreInfo {
  bool accounting = false;
  QList<std::pair<QString, QString>> treasuries; // id, name
  QHash<QString, QString> names;                 // employee id -> treasury name
  static StaffTreInfo from(const QJsonValue &reply);
};

// Usernames and the card locks devices have reported.
struct StaffLogins {
  QHash<QString, QString> unames;
  QHash<QString, QJsonObject> locks;
  static StaffLogins from(const QJsonValue &reply);
};

// The staff screen's calls that go straight to the backend (logins, usernames,
// treasury links, manager permissions, account creation, suspension), and the
// device's own register of employees' PINs. Every backend call needs the
// network; none is queued.
class StaffAccountsService {
public:
  StaffAccountsService() = delete;

  static constexpr std::chrono::milliseconds kLimit{30000};
  static constexpr std::chrono::milliseconds kSyncLimit{20000};

  static QCoro::Task<StaffTreInfo> treInfo(QString pid);
  static QCoro::Task<StaffLogins> logins(QString pid);
  // mode "new" or "existing"; the treasury only with "existing".
  static QCoro::Task<void> setTreasury(QString pid, QString employeeId, QString mode,
                                       std::optional<QString> treasuryId);
  static QCoro::Task<void> setUsername(QString pid, QString employeeId, QString username);
  static QCoro::Task<void> unlock(QString pid, QString employeeId);
  // A value counts as on only when it is exactly true.
  static QCoro::Task<QHash<QString, bool>> managerPerms(QString pid, QString employeeId);
  static QCoro::Task<void> setManagerPerms(QString pid, QString employeeId,
                                           QHash<QString, bool> perms);
  // A manager's login username.
  static QCoro::Task<void> usernameSetFor(QString pid, QString employeeId, QString username);
  // Suspends or reactivates the employee on the backend; the replica learns
  // it from the next pull.
  static QCoro::Task<void> setActive(QString pid, QString employeeId, bool active);
  // The employee-management function's "create": its reply's data.
  static QCoro::Task<QJsonValue> createEmployee(QJsonObject body);

  // One full synchronisation, waited for at most kSyncLimit; never fails.
  static QCoro::Task<void> syncNow();

  // --- this device
  // The backend user id registered here for the employee, none when never.
  static std::optional<QString> uidOf(const QString &pid, const QString &employeeId);
  static bool hasPin(const QString &pid, const QString &employeeId);
  static bool lockedHere(const QString &pid, const QString &employeeId);
  static void unlockHere(const QString &pid, const QString &employeeId);
  static void setUsernameHere(const QString &pid, const QString &employeeId,
                              const QString &username);
  // A suspended employee can no longer sign in on this device.
  static void forgetHere(const QString &pid, const QString &employeeId);
  static QCoro::Task<ActivationResult> activate(QString pid, QString employeeId, QString pin,
                                                std::optional<QString> username);
  // The signed-in user may manage logins: admin, or owner when admin is unset.
  static bool currentUserIsAdmin();
};
