#pragma once

#include "features/outlets/outlet_manage.h"
#include "features/outlets/outlet_records.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;

// The catalogue tab of one outlet, for its managers: the items by category,
// an inline price for each item still without one (such items are not sold),
// the item dialog, deleting items and whole categories, and for an outlet of
// items the ready-made menu.
class OutletItemsView : public QWidget {
  Q_OBJECT
public:
  explicit OutletItemsView(HOutlet outlet, QWidget *parent = nullptr);

  const QList<HOItem> &items() const { return items_; }
  bool loading() const { return loading_; }
  bool busy() const { return busy_; }
  const std::optional<QString> &error() const { return error_; }
  const std::optional<QString> &chosen() const { return chosen_; }
  // The categories in order of first appearance.
  QStringList categories() const;

  QCoro::Task<void> load();
  void choose(std::optional<QString> category);
  // The item dialog for a new item (none) or an existing one.
  QCoro::Task<void> editDialog(std::optional<HOItem> item);
  QCoro::Task<void> quickPrice(HOItem item);
  QCoro::Task<void> deleteItem(HOItem item);
  QCoro::Task<void> deleteCategory(QString category);
  QCoro::Task<void> importMenu();

private:
  bool isItems() const { return outlet_.kind == QLatin1String("items"); }
  // Saves a price typed inline; every other value stays the item's.
  QCoro::Task<void> save(HOItem item, qint64 price);
  // After a save: the list read again and "تم الحفظ".
  QCoro::Task<void> reloadSaved(std::optional<HOItem> item);
  void rebuild();
  QWidget *toolRow();
  QWidget *chipRow();
  QWidget *categoryChip(const QString &label, int count, bool selected, bool unpriced,
                        std::function<void()> action);
  QWidget *itemRow(const HOItem &item);

  HOutlet outlet_;
  QList<HOItem> items_;
  bool loading_ = true;
  bool busy_ = false;
  std::optional<QString> error_;
  std::optional<QString> chosen_;
  QHash<QString, QString> typedPrices_; // the inline price fields' texts, by item
  QVBoxLayout *root_;
  QPointer<QWidget> body_;
};
