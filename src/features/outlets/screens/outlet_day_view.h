#pragma once

#include "features/outlets/outlet_records.h"

#include <QAbstractListModel>
#include <QDate>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QListView;
class QVBoxLayout;

// The day's receipts as the list shows them, in the order the backend gave.
class OutletDayModel : public QAbstractListModel {
  Q_OBJECT
public:
  using QAbstractListModel::QAbstractListModel;
  void setSales(const QList<HOSale> &sales, bool canVoid);
  const HOSale &at(int row) const { return sales_[row]; }
  // A manager's list: receipts not yet voided carry the void button.
  bool canVoid() const { return canVoid_; }

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;

private:
  QList<HOSale> sales_;
  bool canVoid_ = false;
};

// One receipt drawn as a card: the number (struck through when voided), the
// pay-mode tag, "ملغى" and the time on the first line, the items and
// the people on the second, the amount and the print and void buttons at the end.
class OutletDayDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  enum class Action { Reprint, Void };
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
  bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                 const QModelIndex &index) override;

  // Where the button stands in a row of that rectangle; empty when the row has none.
  static QRect actionRect(const QRect &row, Qt::LayoutDirection direction, Action action,
                          bool present);

signals:
  void triggered(int row, OutletDayDelegate::Action action);
};

// The receipts of one outlet for one day with the day's count and takings
// (voided receipts left out of both), day by calendar day; any receipt can be
// printed again, and a manager of the outlet voids one with a written reason.
class OutletDayView : public QWidget {
  Q_OBJECT
public:
  OutletDayView(HOutlet outlet, std::function<void()> onChanged, QWidget *parent = nullptr);

  QDate day() const { return day_; }
  const QList<HOSale> &sales() const { return sales_; }
  bool loading() const { return loading_; }
  const std::optional<QString> &error() const { return error_; }
  // The count and total of the receipts that are not voided.
  std::pair<qint64, qint64> takings() const;

  // Shows that day and loads it; a reply for a day no longer shown is dropped.
  void go(QDate day);
  QCoro::Task<void> voidSale(HOSale sale);
  QCoro::Task<void> reprint(HOSale sale);

  // Where that button of a listed receipt stands on the list's viewport;
  // empty when the receipt has none or is scrolled out of sight.
  QRect actionRect(int row, OutletDayDelegate::Action action) const;
  QListView *list() const { return list_; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QCoro::Task<void> load();
  void rebuild();

  HOutlet outlet_;
  std::function<void()> onChanged_;
  QDate day_;
  QList<HOSale> sales_;
  bool loading_ = true;
  std::optional<QString> error_;
  QVBoxLayout *root_;
  QPointer<QWidget> body_;
  OutletDayModel *model_;
  QListView *list_;
  bool overButton_ = false;
};

// The question before a receipt is voided: the reason is required.
class OutletVoidDialog : public QDialog {
  Q_OBJECT
public:
  explicit OutletVoidDialog(const HOSale &sale, QWidget *parent = nullptr);
  // The reason typed, trimmed; set once the dialog was confirmed.
  const std::optional<QString> &reason() const { return reason_; }
  // "إلغاء الإيصال": refused with "اكتب السبب" while the reason is blank.
  void submit();

private:
  class QLineEdit *field_;
  std::optional<QString> reason_;
};
