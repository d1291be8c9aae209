#pragma once

#include "core/ui/busy_runner.h"
#include "features/treasury/custody/custody_vouchers.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class CustodyForm;
class QVBoxLayout;

// What the hotel's staff hold on its behalf: cash advances paid out of a
// treasury ("fin") and items of equipment in their keeping ("ast"). Everything
// shown and every right comes from the server; the screen keeps only the last
// replies and works online only.
class HotelCustodyScreen : public QWidget {
  Q_OBJECT
public:
  HotelCustodyScreen(QString pid, QString hotelName, QWidget *parent = nullptr);

  // Reloads both replies; a failure shows in place of the tab.
  QCoro::Task<void> load();

  bool loading() const { return loading_; }
  bool busy() const { return runner_->busy(); }
  QString errorText() const { return error_; }
  QString tab() const { return tab_; }
  void setTab(const QString &key);

private:
  // One change at a time: the action, a reload and the message, or the
  // error's sentence. reloadAfterFailure: a failure may have left part of the
  // change done, so the screen shows what the server holds now.
  QCoro::Task<void> run(BusyRunner::Action action, QString message,
                        bool reloadAfterFailure = false);
  // Opens the form; once confirmed it sends the change with the form still
  // open: a refusal keeps what was typed and shows its sentence; success
  // closes it, then the screen reloads and shows the message.
  QCoro::Task<void> submit(CustodyForm *form, BusyRunner::Action action,
                           std::function<QString()> message);
  QCoro::Task<void> submit(CustodyForm *form, BusyRunner::Action action, QString message);
  QCoro::Task<void> printVoucher(CustodyVoucher voucher);

  void redraw();
  QWidget *header();
  QWidget *finTab();
  QWidget *astTab();
  QWidget *advanceCard(const QJsonObject &advance, bool canIssue);
  QWidget *assetCard(const QJsonObject &item, bool manages, const QString &me);
  // A button that starts a change: disabled while one runs.
  QWidget *guarded(QWidget *control);

  // The treasuries the server offers for advances; nothing (the failure
  // shown) when they cannot be had or the screen has gone.
  QCoro::Task<std::optional<QList<QJsonObject>>> offeredTreasuries();
  QCoro::Task<void> issue();
  QCoro::Task<void> settle(QJsonObject advance);
  QCoro::Task<void> grantors();
  QCoro::Task<void> assetDialog(std::optional<QJsonObject> item);
  QCoro::Task<void> assign(QJsonObject item);
  QCoro::Task<void> takeBack(QJsonObject item);

  QString pid_;
  QString hotelName_;
  bool loading_ = true;
  QString error_;
  QString tab_ = QStringLiteral("fin");
  QJsonObject custody_;
  QJsonObject assets_;
  bool notReturned_ = false;

  BusyRunner *runner_;
  QVBoxLayout *root_;
  QPointer<QWidget> content_;
  QList<QPointer<QWidget>> guarded_;
};
