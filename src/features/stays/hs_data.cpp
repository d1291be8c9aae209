/*
 * Defines the process-wide price, capacity and order tables with four starting room types; the
 * three starting lists repeat the same names, which must match for a type to have both a price and
 * a capacity.
 */
#include "features/stays/hs_data.h"

namespace {
QMap<QString, int> initialPrices() {
  return {{QStringLiteral("فردية"), 120},
          {QStringLiteral("مزدوجة"), 180},
          {QStringLiteral("عائلية"), 260},
          {QStringLiteral("جناح"), 400}};
}
QMap<QString, int> initialCapacities() {
  return {{QStringLiteral("فردية"), 1},
          {QStringLiteral("مزدوجة"), 2},
          {QStringLiteral("عائلية"), 4},
          {QStringLiteral("جناح"), 4}};
}
QStringList initialOrder() {
  return {QStringLiteral("فردية"), QStringLiteral("مزدوجة"), QStringLiteral("عائلية"),
          QStringLiteral("جناح")};
}
} // namespace

QMap<QString, int> HsData::prices = initialPrices();
QMap<QString, int> HsData::capacities = initialCapacities();
QStringList HsData::order = initialOrder();
QList<PriceRule> HsData::priceRules;
DynPolicy HsData::dyn;

QStringList HsData::types() {
  QStringList out;
  // A name without a price is skipped, and a repeated name is kept once.
  for (const QString &name : order)
    if (prices.contains(name) && !out.contains(name)) out << name;
  // Types missing from the order follow, sorted by name as QMap iterates.
  for (auto it = prices.cbegin(); it != prices.cend(); ++it)
    if (!out.contains(it.key())) out << it.key();
  return out;
}

void HsData::resetForTests() {
  order = initialOrder();
  prices = initialPrices();
  capacities = initialCapacities();
  priceRules.clear();
  dyn = DynPolicy{};
}
