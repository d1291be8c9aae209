#pragma once

#include "features/outlets/outlet_records.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The order being taken: cart keys (outlet::kmake) with their quantities, in
// the order they joined. A quantity is always at least 1 and at most kMaxQty.
class OutletCart {
public:
  // The most units of one line: taps past it add nothing.
  static constexpr qint64 kMaxQty = 9999;

  struct Line {
    QString key;
    qint64 qty = 0;
  };

  const QList<Line> &lines() const { return lines_; }
  bool isEmpty() const { return lines_.isEmpty(); }
  qint64 qty(const QString &key) const;
  // All lines of the item together, whatever their exceptions.
  qint64 qtyOf(const QString &itemId) const;
  // Price times quantity over the lines whose item is known; others add nothing.
  qint64 total(const QHash<QString, qint64> &priceById) const;

  // Adds qty (above 0) to the key, up to kMaxQty; a new key joins the end.
  void put(const QString &key, qint64 qty) { add(key, qty); }
  // One more on the key; a new key joins the end.
  void inc(const QString &key);
  // One less; at 0 the line goes.
  void dec(const QString &key);
  // Moves `moved` units of the line to the key of its item with these
  // exceptions (merging with a line that has them). False when nothing changed.
  bool moveMods(const QString &key, const QStringList &mods, bool all);
  // Drops the lines whose item is not among the ids.
  void keepItems(const std::function<bool(const QString &itemId)> &known);

private:
  int find(const QString &key) const;
  void add(const QString &key, qint64 qty);

  QList<Line> lines_;
};
