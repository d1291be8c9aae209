#pragma once

#include "features/accounting/screens/books_extra_kit.h"
#include "offline/row.h"

#include <optional>

// Stock items with their balances and costs, purchases, counts and waste,
// supplier payments and the recipes that link menu items to stock.
class InventoryPanel : public BxPanel {
public:
  explicit InventoryPanel(QString pid, QWidget *parent = nullptr);
  QCoro::Task<void> load() override;

  // The dialogs' flows, one per action of the panel.
  QCoro::Task<void> editItem(std::optional<Row> item);
  QCoro::Task<void> adjust(Row item, QString kind);
  QCoro::Task<void> receive(Row item);
  QCoro::Task<void> paySupplier();
  QCoro::Task<void> editRecipe(Row menuItem);

protected:
  QWidget *build() override;

private:
  QWidget *itemsCard();
  QWidget *menuCard();
  QWidget *movesCard();
  BxChoices treasuries() const;

  QString pid_;
  bool loaded_ = false;
  QString failure_;
  bool movesShown_ = false;
  QList<Row> items_;
  QList<Row> menu_;
  QList<Row> moves_;
  QList<Row> treasuries_;
  QJsonValue payable_;
};
