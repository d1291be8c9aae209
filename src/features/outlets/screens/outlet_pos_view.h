#pragma once

#include "features/outlets/outlet_cart.h"
#include "features/outlets/outlet_records.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;
class QBoxLayout;
class QScrollArea;
class ItemTiles;

// The cashier's selling view of an outlet of priced items: the items by
// category as tiles, and the order being taken as a cart of items with their
// exceptions. The view keeps its state while the same outlet is shown.
class OutletPosView : public QWidget {
  Q_OBJECT
public:
  static constexpr int kWideFrom = 860;

  OutletPosView(HOutlet outlet, QString pid, QSet<QString> svcOff,
                std::function<void()> onChanged, QWidget *parent = nullptr);

  // The outlets page's outlet and tab rows, laid out above the content; the
  // page hands new ones on every build of its own.
  void setHeader(QWidget *header);
  // The same outlet as the page read it again.
  void setOutlet(const HOutlet &outlet);

  const HOutlet &outlet() const { return outlet_; }
  const OutletCart &cart() const { return cart_; }
  const QList<HOItem> &items() const { return items_; }
  bool loading() const { return loading_; }
  std::optional<QString> error() const { return error_; }
  // The category whose items are shown.
  QString category() const;
  bool wide() const { return wide_; }

  QCoro::Task<void> load();
  void add(const HOItem &item);
  void incKey(const QString &key);
  void dec(const QString &key);
  void selectCategory(const QString &category);
  QCoro::Task<void> editMods(QString key);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void rebuild();
  void pruneCarts();
  QWidget *itemsArea();
  QWidget *cartCard();
  QWidget *lineRow(const OutletCart::Line &line, const HOItem &item);
  const HOItem *itemById(const QString &id) const;
  QHash<QString, qint64> prices() const;

  HOutlet outlet_;
  QString pid_;
  QSet<QString> svcOff_;
  std::function<void()> onChanged_;
  QPointer<QWidget> header_;
  QList<HOItem> items_;
  bool loading_ = true;
  std::optional<QString> error_;
  std::optional<QString> category_;
  OutletCart cart_;
  bool busy_ = false;
  bool wide_ = true;
  QVBoxLayout *root_;
  QPointer<QWidget> body_;
};

// The exceptions of one cart line: the outlet's list and the line's own as
// chips, a free exception, and how much of the line they apply to.
class OutletModsDialog : public QDialog {
  Q_OBJECT
public:
  struct Result {
    bool all = true;
    QStringList sel;
  };

  OutletModsDialog(QStringList outletMods, QStringList current, qint64 qty,
                   QWidget *parent = nullptr);

  const QStringList &chosen() const { return sel_; }
  std::optional<Result> result() const { return result_; }
  // Adds the typed free exception (cut to 40 characters) as a chosen one.
  void addFree();
  void toggle(const QString &mod);

private:
  void fillChips();

  QStringList outletMods_;
  QStringList sel_; // insertion order, no repeats
  qint64 qty_;
  QWidget *chips_;
  QLineEdit *free_;
  std::optional<Result> result_;
};
