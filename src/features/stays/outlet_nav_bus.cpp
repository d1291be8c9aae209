/*
 * Holds one process-wide set of outlet chips with their callbacks; publish replaces the whole set,
 * clear empties it, and both announce it through changed().
 */
#include "features/stays/outlet_nav_bus.h"

OutletNavBus &OutletNavBus::I() {
  static OutletNavBus *bus = new OutletNavBus; // lives as long as the process
  return *bus;
}

void OutletNavBus::publish(QList<Item> items, std::optional<QString> selected,
                           std::function<void(const QString &)> onSelect,
                           std::function<void()> onRefresh, std::function<void()> onAdd) {
  items_ = std::move(items);
  selected_ = std::move(selected);
  onSelect_ = std::move(onSelect);
  onRefresh_ = std::move(onRefresh);
  onAdd_ = std::move(onAdd);
  emit changed();
}

void OutletNavBus::clear() {
  // A publish without items but with a select handler still counts as something to clear.
  if (items_.isEmpty() && !onSelect_) return;
  items_.clear();
  selected_.reset();
  onSelect_ = nullptr;
  onRefresh_ = nullptr;
  onAdd_ = nullptr;
  emit changed();
}
