#pragma once

#include "features/treasury/treasury_tab.h"

#include <qcoro/qcorotask.h>

// The treasuries tab: the total, a card per treasury, and the statement of
// the treasury tapped for the period chosen, with its count, handover and
// edit.
class TreasuryTabBoxes : public TreasuryTab {
  Q_OBJECT
public:
  explicit TreasuryTabBoxes(HotelTreasuriesScreen &screen);

  const std::optional<HTreLedger> &ledger() const { return ledger_; }
  QString selectedId() const { return selectedId_; }
  QString period() const { return period_; }
  const HTre *selected() const;

  // Reloads the selected treasury's statement for the period.
  QCoro::Task<void> loadLedger();
  // Taps: a treasury card, a period chip.
  void tapTreasury(const QString &id);
  void setPeriod(const QString &period);
  // Selects the treasury, its statement still to load.
  void select(const QString &id);
  // A new summary arrives: a selection it no longer holds is closed.
  void keepIn(const HTreSummary &summary);

  // Creates a treasury, or edits the selected one.
  QCoro::Task<void> editTreasury(bool create);
  // Counts the selected treasury, or hands its drawer over.
  QCoro::Task<void> count(bool handover);

protected:
  QWidget *build() override;

private:
  QWidget *treasuryCard(const HTre &t);
  QWidget *ledgerCard(const HTre &t);

  QString selectedId_;
  QString period_ = QStringLiteral("today");
  std::optional<HTreLedger> ledger_;
};
