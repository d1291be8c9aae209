/*
 * Checks the catalogue of ready reports and the filter over it. One test reads the catalogue
 * directly, by size, group order and key; the other runs search and group pairs through
 * matchingReportKinds and reduces the results to keys, so a failure prints readable names.
 */
#include "features/hotel_common/hotel_profile.h"
#include "features/ready_reports/hotel_report_kinds.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QStringList keys(const QList<HotelReportKind> &kinds) {
  QStringList out;
  for (const HotelReportKind &k : kinds)
    out << k.key;
  return out;
}

TEST(HotelReportKinds, FifteenReportsInFourGroups) {
  EXPECT_EQ(kHotelReportKinds().size(), 15);
  EXPECT_EQ(hotelReportGroups(),
            (QStringList{u"الإدارة"_s, u"المال"_s, u"الاستقبال"_s, u"التشغيل"_s}));
  EXPECT_EQ(hotelReportKind(u"occupancy"_s)->icon, u"\U0001F6CF\uFE0F"_s);
  EXPECT_EQ(hotelReportKind(u"nothing"_s), nullptr);
}

TEST(HotelReportKinds, SearchAndGroupFilter) {
  // Search and group must both match, so "daily" with the last group finds nothing. An empty
  // search or group leaves that side open.
  const struct {
    QString search, group;
    QStringList keys;
  } cases[] = {
      {u"daily"_s, {}, {u"dayclose"_s}},
      {u"DAILY"_s, {}, {u"dayclose"_s}},
      {u"الإشغال"_s, {}, {u"occupancy"_s}},
      {u"تقرير"_s, u"الإدارة"_s, {u"overview"_s, u"occupancy"_s, u"revenue"_s}},
      {u"daily"_s, u"التشغيل"_s, {}},
      {u"zzz"_s, {}, {}},
      {{}, u"التشغيل"_s, {u"attendance"_s, u"workorders"_s}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(keys(matchingReportKinds(c.search, c.group)), c.keys)
        << c.search.toStdString() << " / " << c.group.toStdString();
  EXPECT_EQ(matchingReportKinds({}).size(), 15);
}

} // namespace
