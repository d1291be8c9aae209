#include "features/hotel_common/hotel_roles_service.h"

#include "offline/offline_client.h"

#include <QJsonObject>
#include <QSet>

#include <vector>

const QStringList kHotelRoles = {
    QStringLiteral("manager"),      QStringLiteral("reception"),   QStringLiteral("accountant"),
    QStringLiteral("housekeeping"), QStringLiteral("maintenance"), QStringLiteral("outlet"),
};

const QMap<QString, QString> kRoleLabels = {
    {QStringLiteral("manager"), QStringLiteral("المدير")},
    {QStringLiteral("reception"), QStringLiteral("الاستقبال")},
    {QStringLiteral("accountant"), QStringLiteral("المحاسب")},
    {QStringLiteral("housekeeping"), QStringLiteral("موظفو النظافة")},
    {QStringLiteral("maintenance"), QStringLiteral("الصيانة")},
    {QStringLiteral("outlet"), QStringLiteral("موظف نقطة خدمة")},
};

QString hotelRoleLabel(const std::optional<QString> &role) {
  return role ? kRoleLabels.value(*role, QStringLiteral("موظف")) : QStringLiteral("موظف");
}

bool hotelDefaultPerm(const QString &role, const QString &key) {
  static const QHash<QString, QSet<QString>> presets = {
      {QStringLiteral("reception"),
       {QStringLiteral("res"), QStringLiteral("ci"), QStringLiteral("folio"), QStringLiteral("pay"),
        QStringLiteral("rooms"), QStringLiteral("wo"), QStringLiteral("trer")}},
      {QStringLiteral("accountant"),
       {QStringLiteral("folio"), QStringLiteral("pay"), QStringLiteral("disc"),
        QStringLiteral("close"), QStringLiteral("rep"), QStringLiteral("agency"),
        QStringLiteral("acct"), QStringLiteral("tre"), QStringLiteral("trer"),
        QStringLiteral("outr"), QStringLiteral("shf")}},
      {QStringLiteral("housekeeping"), {QStringLiteral("rooms"), QStringLiteral("wo")}},
      {QStringLiteral("maintenance"), {QStringLiteral("wo")}},
      {QStringLiteral("outlet"), {kPermMyAttendance}},
  };
  if (role == QLatin1String("manager")) return true;
  return presets.value(role).contains(key);
}

QCoro::Task<HotelAccess> HotelRolesService::fetchMyAccess(const QString &pid) {
  const OfflineClient &client = OfflineClient::instance();
  const auto can = [&client, &pid](const QString &key) {
    QJsonObject params;
    params.insert(QStringLiteral("pid"), pid);
    params.insert(QStringLiteral("perm"), key);
    return client.rpc(QStringLiteral("hotel_can"), params);
  };
  HotelAccess access;
  QJsonObject rolePid;
  rolePid.insert(QStringLiteral("pid"), pid);
  const QJsonValue role = co_await client.rpc(QStringLiteral("hotel_role"), rolePid);
  if (role.isString() && !role.toString().isEmpty()) access.role = role.toString();

  // Every listed key is asked at once; any failure fails the whole read.
  std::vector<QCoro::Task<QJsonValue>> asked;
  for (const HotelPerm &p : kHotelPerms)
    asked.push_back(can(p.key));
  for (size_t i = 0; i < asked.size(); ++i)
    access.perms.insert(kHotelPerms.at(qsizetype(i)).key,
                        (co_await std::move(asked[i])) == QJsonValue(true));

  for (const QString &extra : {kPermAudit, kPermMyAttendance}) {
    bool granted = false;
    try {
      granted = (co_await can(extra)) == QJsonValue(true);
    } catch (...) {
    }
    access.perms.insert(extra, granted);
  }
  QJsonObject target;
  target.insert(QStringLiteral("target_provider_id"), pid);
  access.isOwner =
      (co_await client.rpc(QStringLiteral("owns_provider"), target)) == QJsonValue(true);
  co_return access;
}
