/*
 * Holds an order as a list searched from the front by exact key. put, inc and moveMods all end in
 * add, which raises the line it finds or appends a new one, so a key stands on one line only. Sums
 * and filters by item compare outlet::kid of the key, not the key itself.
 */
#include "features/outlets/outlet_cart.h"

#include "features/outlets/outlet_rules.h"

#include <algorithm>

int OutletCart::find(const QString &key) const {
  for (int i = 0; i < lines_.size(); ++i)
    if (lines_.at(i).key == key) return i;
  return -1;
}

qint64 OutletCart::qty(const QString &key) const {
  const int i = find(key);
  return i < 0 ? 0 : lines_.at(i).qty;
}

qint64 OutletCart::qtyOf(const QString &itemId) const {
  qint64 sum = 0;
  for (const Line &l : lines_)
    if (outlet::kid(l.key) == itemId) sum += l.qty;
  return sum;
}

qint64 OutletCart::total(const QHash<QString, qint64> &priceById) const {
  qint64 sum = 0;
  for (const Line &l : lines_) {
    const auto it = priceById.constFind(outlet::kid(l.key));
    if (it != priceById.cend()) sum += *it * l.qty;
  }
  return sum;
}

void OutletCart::add(const QString &key, qint64 qty) {
  const int i = find(key);
  if (i < 0)
    lines_.append({key, std::min(qty, kMaxQty)});
  else
    lines_[i].qty = std::min(lines_[i].qty + qty, kMaxQty);
}

void OutletCart::inc(const QString &key) {
  add(key, 1);
}

void OutletCart::dec(const QString &key) {
  const int i = find(key);
  if (i < 0) return;
  if (--lines_[i].qty <= 0) lines_.removeAt(i);
}

bool OutletCart::moveMods(const QString &key, const QStringList &mods, bool all) {
  const int i = find(key);
  if (i < 0) return false;
  const QString next = outlet::kmake(outlet::kid(key), mods);
  if (next == key) return false;
  const qint64 q = lines_.at(i).qty;
  // The units leave the old line before add runs, since removeAt shifts the list and i must not be
  // used after it. With 3 units and all false, moved is 1: 2 stay and 1 goes to the other key.
  const qint64 moved = all ? q : 1;
  if (q - moved <= 0)
    lines_.removeAt(i);
  else
    lines_[i].qty = q - moved;
  add(next, moved);
  return true;
}

void OutletCart::keepItems(const std::function<bool(const QString &)> &known) {
  lines_.removeIf([&known](const Line &l) { return !known(outlet::kid(l.key)); });
}
