#pragma once

#include "features/hotel_common/hotel_perms.h"
#include "offline/local_query.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

// The staff roles in their usual order, and the label of each.
extern const QStringList kHotelRoles;
extern const QMap<QString, QString> kRoleLabels;
// The label to show for a role; "موظف" for none or an unknown one.
QString hotelRoleLabel(const std::optional<QString> &role);

// The preset of a role for one permission key, before the owner's overrides.
bool hotelDefaultPerm(const QString &role, const QString &key);

// The signed-in user's access: role, one answer per permission key, owner flag.
// The default value (no role, no key, not owner) is what callers use when
// reading the access failed.
struct HotelAccess {
  std::optional<QString> role;
  QHash<QString, bool> perms;
  bool isOwner = false;

  // A key that is absent (a mistyped one included) is never granted.
  bool can(const QString &key) const { return perms.value(key, false); }
};

// A maintenance work order as the desk and the reports read it.
struct HotelWorkOrder {
  QString id;
  QString place;
  QString title;
  QString priority;    // "urgent" or "normal"
  QString status;      // "open", "in_progress" or "done"
  QDateTime createdAt; // local time

  // Absent when a field is missing or not text.
  static std::optional<HotelWorkOrder> from(const QJsonObject &row);
};

class HotelRolesService {
public:
  HotelRolesService() = delete;
  // The access of the signed-in user for the hotel, answered from the device's
  // access cache through the local client, online and offline alike.
  static QCoro::Task<HotelAccess> fetchMyAccess(const QString &pid);

  // --- Work orders (local replica; the store applies the room rule) ---
  static constexpr int kOrdersShown = 100;
  // The newest orders, newest first. A malformed row is left out and logged.
  static QCoro::Task<QList<HotelWorkOrder>> fetchOrders(QString pid);
  static QCoro::Task<void> addOrder(QString pid, QString place, std::optional<QString> roomId,
                                    QString title, bool urgent);
  static QCoro::Task<void> setOrderStatus(QString orderId, QString status);
  // The same writes as prepared queries, not yet run, for an action that stores them with
  // others (LocalQuery::runTogether).
  static LocalQuery orderInsert(const QString &pid, const QString &place,
                                const std::optional<QString> &roomId, const QString &title,
                                bool urgent);
  static LocalQuery orderStatusUpdate(const QString &orderId, const QString &status);
};
