#pragma once

#include "features/rates/hotel_pricing_service.h"

#include <QList>
#include <QMap>
#include <QString>

// Process-wide pricing tables that every front-desk load fills and the
// reservation dialogs read; the last load (front desk or pricing screen) wins.
class HsData {
public:
  HsData() = delete;

  // Room-type name to the base price per night in whole currency units.
  static QMap<QString, int> prices;
  // Room-type name to guests per room.
  static QMap<QString, int> capacities;
  static QList<PriceRule> priceRules;
  static DynPolicy dyn;

  // Back to the values before any load.
  static void resetForTests();
};
