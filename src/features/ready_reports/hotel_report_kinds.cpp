/*
 * Holds the fixed catalogue of ready reports and answers questions about it. The list is built on
 * the first call and kept for the life of the program; the groups, the search and the lookup by
 * key all walk it from the top, so the order of its rows decides the order of groups and results.
 */
#include "features/ready_reports/hotel_report_kinds.h"

#include "features/hotel_common/hotel_profile.h"

using namespace Qt::StringLiterals;

QString HotelReportKind::title() const {
  return HotelProfile::isEn() ? titleEn : titleAr;
}

const QList<HotelReportKind> &kHotelReportKinds() {
  // The rows of a group share one text, because groups are told apart by comparing these Arabic
  // names exactly. A row spelled differently would open a group of its own.
  const QString mgmt = u"الإدارة"_s, fin = u"المال"_s, desk = u"الاستقبال"_s, ops = u"التشغيل"_s;
  // The first text of a row is its key. HotelReportData::load() compares against the same texts,
  // so a key changed only here would match no branch there and its report would get no extra rows.
  static const QList<HotelReportKind> kinds{
      {u"overview"_s, u"التقرير الإداري الشامل"_s, u"Management summary"_s, u"\U0001F4CB"_s, mgmt,
       u"Management"_s},
      {u"occupancy"_s, u"تقرير الإشغال"_s, u"Occupancy report"_s, u"\U0001F6CF\uFE0F"_s, mgmt,
       u"Management"_s},
      {u"revenue"_s, u"تقرير الإيرادات"_s, u"Revenue report"_s, u"\U0001F4B0"_s, mgmt,
       u"Management"_s},
      {u"payments"_s, u"المقبوضات حسب الوسيلة"_s, u"Receipts by method"_s, u"\U0001F4B5"_s, fin,
       u"Finance"_s},
      {u"dayclose"_s, u"الإغلاق اليومي"_s, u"Daily close"_s, u"\U0001F9EE"_s, fin, u"Finance"_s},
      {u"agencies"_s, u"ذمم الوكالات (أعمار الديون)"_s, u"Agency receivables (aging)"_s,
       u"\U0001F3E2"_s, fin, u"Finance"_s},
      {u"adjustments"_s, u"الخصومات والاستردادات"_s, u"Discounts & refunds"_s,
       u"\U0001F3F7\uFE0F"_s, fin, u"Finance"_s},
      {u"govfee"_s, u"الرسوم الحكومية"_s, u"Government fees"_s, u"\U0001F3DB\uFE0F"_s, fin,
       u"Finance"_s},
      {u"zvcommission"_s, u"عمولة زنتافو"_s, u"Zentavo commission"_s, u"\U0001F310"_s, fin,
       u"Finance"_s},
      {u"expenses"_s, u"تقرير المصروفات"_s, u"Expenses report"_s, u"\U0001F9FE"_s, fin,
       u"Finance"_s},
      {u"pnl"_s, u"صافي الأرباح التفصيلي"_s, u"Detailed net profit"_s, u"\U0001F4C8"_s, fin,
       u"Finance"_s},
      {u"arrivals"_s, u"الوصول والمغادرة والمقيمون"_s, u"Arrivals, departures & in-house"_s,
       u"\U0001F6CE\uFE0F"_s, desk, u"Front desk"_s},
      {u"reservations"_s, u"سجل الحجوزات والإلغاءات"_s, u"Reservations & cancellations log"_s,
       u"\U0001F4D2"_s, desk, u"Front desk"_s},
      {u"attendance"_s, u"الحضور والورديات"_s, u"Attendance & shifts"_s, u"\U0001F552"_s, ops,
       u"Operations"_s},
      {u"workorders"_s, u"أوامر الصيانة"_s, u"Work orders"_s, u"\U0001F6E0\uFE0F"_s, ops,
       u"Operations"_s},
  };
  return kinds;
}

QStringList hotelReportGroups() {
  QStringList groups;
  for (const HotelReportKind &k : kHotelReportKinds())
    if (!groups.contains(k.groupAr)) groups.append(k.groupAr);
  return groups;
}

QList<HotelReportKind> matchingReportKinds(const QString &search, const QString &group) {
  QList<HotelReportKind> out;
  for (const HotelReportKind &k : kHotelReportKinds()) {
    if (!group.isEmpty() && k.groupAr != group) continue;
    // Both titles are searched whatever the profile language is. The Arabic one is compared as
    // typed, the English one with both sides in lower case, so "REV" finds "Revenue report".
    if (!search.isEmpty() && !k.titleAr.contains(search) &&
        !k.titleEn.toLower().contains(search.toLower()))
      continue;
    out.append(k);
  }
  return out;
}

const HotelReportKind *hotelReportKind(const QString &key) {
  for (const HotelReportKind &k : kHotelReportKinds())
    if (k.key == key) return &k;
  return nullptr;
}
