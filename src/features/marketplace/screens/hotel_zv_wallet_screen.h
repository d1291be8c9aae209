#pragma once

#include "features/marketplace/hotel_zv_wallet_service.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QVBoxLayout;
class StatePane;

// The owner's payout page of the marketplace: the approved payout accounts
// with a pending change, the withdrawal requests with their state, reason and
// receipt, and the two requests (a withdrawal, an accounts change) that the
// marketplace's staff review. Nothing is kept on the device: the page reads
// the backend again after every request.
class HotelZvWalletScreen : public QWidget {
  Q_OBJECT
public:
  using OnLoaded = std::function<void(double balance, double heldNet, int heldCount)>;

  HotelZvWalletScreen(QString pid, bool embedded, OnLoaded onLoaded, QWidget *parent = nullptr);

  // Reads everything again; the whole page shows the progress meanwhile.
  QCoro::Task<void> load();
  // The withdrawal flow: no account, or not loaded yet, says so and stops.
  QCoro::Task<void> withdraw();
  QCoro::Task<void> editAccounts();

  bool loading() const { return loading_; }
  bool busy() const { return busy_; }
  const ZvWallet &wallet() const { return w_; }

private:
  void draw();
  QWidget *accountsCard();
  QWidget *withdrawalsCard();
  QCoro::Task<void> receipt(ZvWithdrawal wd);
  void toast(const QString &text);

  QString pid_;
  OnLoaded onLoaded_;
  bool loading_ = true;
  bool busy_ = false;
  std::optional<QString> error_;
  ZvWallet w_;
  StatePane *pane_;
};
