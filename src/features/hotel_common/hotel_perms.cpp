/*
 * Holds the table of permission keys with their Arabic labels, and derives from it the flat key
 * list used for access answers.
 */
#include "features/hotel_common/hotel_perms.h"

// The order here is the order in which permissions are listed and asked. An entry added here also
// reaches hotelAccessKeys() by itself.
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

// The list is built from kHotelPerms on the first call and then kept, so that call must come after
// the globals are constructed. The two keys that are not in the table go last, behind its 19
// entries, which makes 21.
const QStringList &hotelAccessKeys() {
  static const QStringList keys = [] {
    QStringList k;
    for (const HotelPerm &p : kHotelPerms)
      k << p.key;
    return k << kPermAudit << kPermMyAttendance;
  }();
  return keys;
}
