#pragma once

#include "features/treasury/treasury_tab.h"

#include <qcoro/qcorotask.h>

// The pending transfers tab: each transfer waiting for its receiver, with
// what each side may do.
class TreasuryTabPending : public TreasuryTab {
  Q_OBJECT
public:
  explicit TreasuryTabPending(HotelTreasuriesScreen &screen);

  // Accepts or refuses (or, for the sender, cancels) a pending transfer.
  QCoro::Task<void> respond(QString transferId, bool accept);

protected:
  QWidget *build() override;
};
