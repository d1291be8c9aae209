#pragma once

#include <QDate>
#include <QString>

// The owner dashboard's period: the last n days up to today, today included,
// compared with the n days before them.
enum class DashPeriod { today, week, month, half, year };

inline constexpr DashPeriod kDashPeriods[] = {DashPeriod::today, DashPeriod::week,
                                              DashPeriod::month, DashPeriod::half,
                                              DashPeriod::year};

// Both ends included.
struct DashRange {
  QDate from;
  QDate to;
  bool operator==(const DashRange &) const = default;
};

struct DashRanges {
  DashRange current;
  DashRange previous;
};

int dashDays(DashPeriod period);
// The name that keys the period's figures in the cache: "today", "week", ...
QString dashPeriodName(DashPeriod period);
QString dashChipLabel(DashPeriod period);
QString dashPeriodLabel(DashPeriod period);
QString dashRevenueTitle(DashPeriod period);
// Counted back from today's calendar date on this machine (not the business
// date): the current n days ending today and the n days before them.
DashRanges dashRanges(DashPeriod period, QDate today);
