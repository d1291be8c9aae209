#pragma once

#include "features/outlets/outlet_records.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;

// Prints the receipt of a finished appointment and gives the print's result
// code (none when there is nothing to tell); throws when printing failed.
QCoro::Task<std::optional<QString>> printApptReceipt(QWidget *context, HOSale receipt);

// The work tab of an outlet that books by time: one day's appointments,
// booking one with an optional deposit, finishing one with what is left to
// pay (cash, an electronic payment service or the guest's room) and
// cancelling one with or without its deposit. The page keeps the view while
// its outlet stays chosen, so the day shown stays.
class OutletApptView : public QWidget {
  Q_OBJECT
public:
  OutletApptView(HOutlet outlet, QString pid, QSet<QString> svcOff,
                 std::function<void()> onChanged, QWidget *parent = nullptr);

  // The same outlet as the page read it again.
  void setOutlet(const HOutlet &outlet, const QSet<QString> &svcOff);
  const HOutlet &outlet() const { return outlet_; }
  const QDate &day() const { return day_; }
  const QList<HOAppt> &appointments() const { return appts_; }
  // The outlet's services on sale: active, priced above 0.
  const QList<HOItem> &services() const { return services_; }
  bool loading() const { return loading_; }
  bool busy() const { return busy_; }
  const std::optional<QString> &error() const { return error_; }

  QCoro::Task<void> load();
  // Moves the shown day by whole calendar days; 0 returns to today.
  void stepDay(int days);
  QCoro::Task<void> bookDialog();
  QCoro::Task<void> finishDialog(HOAppt appt);
  QCoro::Task<void> cancelDialog(HOAppt appt);

private:
  void rebuild();
  QWidget *header();
  QWidget *apptCard(const HOAppt &appt);
  // After a change the backend accepted: the message, the page told, the day read again.
  QCoro::Task<void> done(QString message);
  // A remote change with the view busy; a failure clears busy and passes on.
  template <typename T>
  QCoro::Task<T> whileBusy(QCoro::Task<T> work);

  HOutlet outlet_;
  QString pid_;
  QSet<QString> svcOff_;
  std::function<void()> onChanged_;
  QDate day_;
  QList<HOAppt> appts_;
  QList<HOItem> services_;
  bool loading_ = true;
  bool busy_ = false;
  std::optional<QString> error_;
  int loads_ = 0; // a reply to an older load is dropped
  QVBoxLayout *root_;
  QPointer<QWidget> body_;
};
