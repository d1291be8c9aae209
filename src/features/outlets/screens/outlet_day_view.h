#pragma once

#include "features/outlets/outlet_records.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;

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

private:
  QCoro::Task<void> load();
  void rebuild();
  QWidget *card(const HOSale &sale);

  HOutlet outlet_;
  std::function<void()> onChanged_;
  QDate day_;
  QList<HOSale> sales_;
  bool loading_ = true;
  std::optional<QString> error_;
  QVBoxLayout *root_;
  QPointer<QWidget> body_;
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
