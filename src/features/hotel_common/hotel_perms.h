#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The permission keys of the access model. registerHotelTables() hands
// hotelAccessKeys() to the offline layer's AccessKeys, since the synchroniser
// fills the access cache with one answer per key.

// One permission key and its label.
struct HotelPerm {
  QString key;
  QString label;
};

// The permission keys, in the order of every loop over them (asking, storing, showing).
extern const QList<HotelPerm> kHotelPerms;
// Asked and stored besides kHotelPerms, not listed with them.
inline const QString kPermAudit = QStringLiteral("audit");
inline const QString kPermMyAttendance = QStringLiteral("myatt");
inline const QString kPermAuditLabel =
    QStringLiteral("سجل نشاط الموظفين (متابعة كل عمليات الموظفين)");
// kHotelPerms' keys followed by "audit" and "myatt".
const QStringList &hotelAccessKeys();
