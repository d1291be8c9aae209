/*
 * Turns a period into its day count, its names and its two date ranges; all of them start from one
 * table row per period.
 */
#include "features/dashboard/dashboard_period.h"

namespace {

struct PeriodInfo {
  int days;
  const char *name;
  const char *chip;
  const char *label;
};

const PeriodInfo &info(DashPeriod period) {
  // The enum value is the index, so the rows must stand in the order of DashPeriod.
  static const PeriodInfo table[] = {
      {1, "today", "اليوم", "اليوم"},
      {7, "week", "الأسبوع", "آخر 7 أيام"},
      {30, "month", "الشهر", "آخر 30 يوماً"},
      {180, "half", "6 أشهر", "آخر 6 أشهر"},
      {365, "year", "سنة", "آخر سنة"},
  };
  return table[int(period)];
}

} // namespace

int dashDays(DashPeriod period) { return info(period).days; }

QString dashPeriodName(DashPeriod period) { return QString::fromLatin1(info(period).name); }

QString dashChipLabel(DashPeriod period) { return QString::fromUtf8(info(period).chip); }

QString dashPeriodLabel(DashPeriod period) { return QString::fromUtf8(info(period).label); }

QString dashRevenueTitle(DashPeriod period) {
  return QStringLiteral("إيرادات ") + dashPeriodLabel(period);
}

DashRanges dashRanges(DashPeriod period, QDate today) {
  const int n = dashDays(period);
  // For 7 days the current range is today - 6 to today and the previous today - 13 to today - 7:
  // they touch but never overlap.
  return {{today.addDays(-(n - 1)), today}, {today.addDays(-(2 * n - 1)), today.addDays(-n)}};
}
