/*
 * Turns a stay row and its folio rows into plain sums, from which the struct's inline formulas
 * work out what is due and the bounds for new discounts and refunds.
 */
#include "features/stays/stay_figures.h"

namespace {

// Amounts may arrive as JSON numbers or as numeric strings; text that does not parse counts as 0.
double num(const QJsonValue &v) {
  if (v.isDouble()) return v.toDouble();
  if (v.isString()) return v.toString().toDouble();
  return 0;
}

double sumOf(const Rows &rows, const QString &kind = {}) {
  double sum = 0;
  for (const Row &r : rows)
    if (kind.isEmpty() || r.value(QStringLiteral("kind")).toString() == kind)
      sum += num(r.value(QStringLiteral("amount")));
  return sum;
}

} // namespace

FolioFigures stayFigures(const Row &stay, const Rows &charges, const Rows &payments,
                         const Rows &adjustments) {
  FolioFigures f;
  f.roomTotal = num(stay.value(QStringLiteral("total")));
  f.prepaid = num(stay.value(QStringLiteral("paid")));
  f.extras = sumOf(charges);
  f.received = sumOf(payments);
  // Adjustments of another kind enter neither sum.
  f.discounts = sumOf(adjustments, QStringLiteral("discount"));
  f.refunds = sumOf(adjustments, QStringLiteral("refund"));
  return f;
}

Rows recordedRows(const Rows &rows, const QSet<QString> &unsent) {
  if (unsent.isEmpty()) return rows;
  Rows out;
  for (const Row &r : rows)
    if (!unsent.contains(r.value(QStringLiteral("id")).toString())) out.append(r);
  return out;
}
