/*
 * Holds the hotel's permission keys, roles and Arabic labels, and decides what a role may do by
 * default. The permission list feeds hotelAccessKeys, which adds two more keys, while the presets
 * of hotelDefaultPerm repeat the keys by hand. A key renamed in one place must therefore be
 * renamed in the other, or the preset stops matching without any error. Roles are plain strings,
 * and one that is unknown gets a general label and no default permission.
 */
#include "features/hotel_system/services/hotel_roles_service.h"

#include <QSet>

const QList<HotelPerm> kHotelPerms = {
    {QStringLiteral("res"), QStringLiteral("الحجوزات (عرض وإنشاء)")},
    {QStringLiteral("ci"), QStringLiteral("تسجيل الوصول والمغادرة")},
    {QStringLiteral("folio"), QStringLiteral("كشف حساب النزيل وبياناته")},
    {QStringLiteral("pay"), QStringLiteral("تسجيل المقبوضات")},
    {QStringLiteral("disc"), QStringLiteral("الخصم والاسترداد")},
    {QStringLiteral("close"), QStringLiteral("إغلاق اليومية والمصاريف")},
    {QStringLiteral("rep"), QStringLiteral("التقارير والمؤشرات")},
    {QStringLiteral("acct"), QStringLiteral("المحاسبة (القيود والقوائم المالية)")},
    {QStringLiteral("agency"), QStringLiteral("ذمم الوكالات والرسوم")},
    {QStringLiteral("tre"), QStringLiteral("الخزائن (كل الخزائن والتحويلات والجرد)")},
    {QStringLiteral("trer"), QStringLiteral("خزينة الاستقبال (إيداع وسحب وتحويل وجرد)")},
    {QStringLiteral("out"), QStringLiteral("نقاط الخدمة: إدارة كاملة")},
    {QStringLiteral("outr"), QStringLiteral("نقاط الخدمة: عرض التقارير")},
    {QStringLiteral("shf"),
     QStringLiteral("الورديات: تأكيد الإغلاق واستلام الأموال وإغلاق حسابات النقاط")},
    {QStringLiteral("att"), QStringLiteral("الحضور والورديات (للجميع)")},
    {QStringLiteral("rooms"), QStringLiteral("حالة الغرف والتنظيف")},
    {QStringLiteral("wo"), QStringLiteral("أوامر الصيانة")},
    {QStringLiteral("set"), QStringLiteral("إعدادات المنظومة والموظفون")},
    {QStringLiteral("pay_staff"), QStringLiteral("الرواتب والإجازات وملفات الموظفين")},
};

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

// Built once, on the first call, and shared by reference after that. The first call must come
// after kHotelPerms is constructed, so not from another file's static initialiser, or the list may
// stay without those keys for the whole run.
const QStringList &hotelAccessKeys() {
  static const QStringList keys = [] {
    QStringList k;
    for (const HotelPerm &p : kHotelPerms)
      k << p.key;
    return k << kPermAudit << kPermMyAttendance;
  }();
  return keys;
}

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
  // Tested before the presets, so the manager gets true for any key, even one that no list holds.
  if (role == QLatin1String("manager")) return true;
  // An unlisted role yields an empty set and so false. For example reception with "trer" is true
  // and with "tre" false; "out", "att", "set" and "pay_staff" stand in no preset.
  return presets.value(role).contains(key);
}
