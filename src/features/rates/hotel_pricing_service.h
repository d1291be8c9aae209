#pragma once

#include "features/hotel_common/business_clock.h"
#include "offline/row.h"

#include <QDate>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// A price rule: a season, holiday or weekend price, in percent of the base
// price ("pct") or as a fixed price per night, for one room type or all.
struct PriceRule {
  QString id;
  QString name;
  QString days = QStringLiteral("all"); // "all", "we" (Fri and Sat), "wd" (the other days)
  QString kind = QStringLiteral("pct");
  QDate from;
  QDate to;
  std::optional<QString> roomTypeId;
  double value = 0;
  int priority = 1;
  bool active = true;

  // Throws sv::FormatError (bad date) or std::invalid_argument (wrong type).
  static PriceRule fromRow(const Row &row);
  Row toRow() const;
  bool matches(const QDate &date, const QString &roomTypeId) const;
  QString valueLabel() const;
};

struct DynStep {
  int occ = 0;
  int up = 0;
};

// The occupancy ladder: each step raises the night's price from its
// occupancy on, held between floor and ceiling percent of the base price.
struct DynPolicy {
  bool on = false;
  QList<DynStep> steps; // ascending by occ
  int floor = 80;
  int ceiling = 160;

  // No row gives the default policy. Throws std::invalid_argument on a wrong type.
  static DynPolicy fromRow(const std::optional<Row> &row);
  int upFor(double occupancy) const;
};

struct NightPrice {
  double price = 0;
  std::optional<QString> rule;
  int up = 0;
};

class HotelPricingService {
public:
  HotelPricingService() = delete;

  static QCoro::Task<QList<PriceRule>> rules(QString providerId);
  static QCoro::Task<DynPolicy> policy(QString providerId);
  static QCoro::Task<void> saveRule(QString providerId, PriceRule rule, bool isNew);
  static QCoro::Task<void> deleteRule(QString ruleId);
  // Writes the ladder into the hotel's settings row, making the row when the
  // device holds none; the steps are stored in the order given.
  static QCoro::Task<void> savePolicy(QString providerId, DynPolicy policy);

  // The price of one night. `date` is the night's calendar date: the hotel's
  // business date plus the night's offset (see nightDate).
  static NightPrice night(const QDate &date, const DynPolicy &policy, const QList<PriceRule> &rules,
                          const QString &roomTypeId, double base, double occupancy);

  // The calendar date of the night `offset` days after the hotel's business
  // date, so that a stay booked after midnight but before the day starts is
  // still priced on the right night.
  static QDate nightDate(const QDate &businessDate, int offset) {
    return businessDate.addDays(offset);
  }
  // The same from now: the business date is now at UTC+2 less the day start hour.
  static QDate nightDate(int offset, int dayStartHour) {
    return BusinessClock::businessDate(dayStartHour, offset);
  }
};
