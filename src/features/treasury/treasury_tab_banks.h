#pragma once

#include "features/treasury/treasury_tab.h"

#include <qcoro/qcorotask.h>

// The bank accounts tab: each account with its details and balance.
class TreasuryTabBanks : public TreasuryTab {
  Q_OBJECT
public:
  explicit TreasuryTabBanks(HotelTreasuriesScreen &screen);

  // Adds a bank account (none given) or edits one.
  QCoro::Task<void> editBank(std::optional<HTre> account);

protected:
  QWidget *build() override;
};
