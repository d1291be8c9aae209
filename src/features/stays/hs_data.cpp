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
} // namespace

QMap<QString, int> HsData::prices = initialPrices();
QMap<QString, int> HsData::capacities = initialCapacities();
QList<PriceRule> HsData::priceRules;
DynPolicy HsData::dyn;

void HsData::resetForTests() {
  prices = initialPrices();
  capacities = initialCapacities();
  priceRules.clear();
  dyn = DynPolicy{};
}
