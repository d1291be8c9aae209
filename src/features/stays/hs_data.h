#pragma once

#include "features/rates/hotel_pricing_service.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Process-wide pricing tables that every front-desk load fills and the
// reservation dialogs read; the last load (front desk or pricing screen) wins.
class HsData {
public:
  HsData() = delete;

  // Room-type name to the base price per night in whole currency units.
  static QMap<QString, int> prices;
  // Room-type name to guests per room.
  static QMap<QString, int> capacities;
  // The names in the order they were read (the cheapest first): lists of
  // room types and the default choice follow it, not the map's.
  static QStringList order;
  static QList<PriceRule> priceRules;
  static DynPolicy dyn;

  // The priced room types in the order read; a type priced without being
  // read (set by hand) comes after them.
  static QStringList types();

  // Back to the values before any load.
  static void resetForTests();
};
