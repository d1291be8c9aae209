#pragma once

#include "offline/row.h"

#include <QSet>

// A stay's account: amounts in currency units as stored, a missing one as 0.
// The folio, its invoice and the stay edit all count what is due by it.
struct FolioFigures {
  double roomTotal = 0;
  double prepaid = 0; // paid before the folio (marketplace, advance at booking)
  double extras = 0;
  double received = 0;
  double discounts = 0;
  double refunds = 0;

  double due() const { return roomTotal + extras - discounts - prepaid - received + refunds; }
  double paid() const { return prepaid + received; }
  // The most a new discount or refund may be (inclusive).
  double discountBound() const { return roomTotal + extras - discounts; }
  double refundBound() const { return prepaid + received - refunds; }
};

// The figures of a stay row with its folio charges, payments and adjustments
// (discounts and refunds by their "kind").
FolioFigures stayFigures(const Row &stay, const Rows &charges, const Rows &payments,
                         const Rows &adjustments);

// The rows whose write was recorded: without those whose id is among `unsent` (refused by the
// backend, or held beside a refused write: SyncCenterService::unsentIds). What was never
// recorded is neither counted nor refunded.
Rows recordedRows(const Rows &rows, const QSet<QString> &unsent);
