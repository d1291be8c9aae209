#pragma once

#include "features/hotel_common/hotel_roles_service.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QVBoxLayout;

// The look shared by the daily-operation pages (work orders, closures, the
// activity log): page background, card titles, fields and drop-downs.
QString opsPageStyle(const QString &pageName);

// Maintenance work orders of the hotel: open one for a room or the general
// facilities, start it, close it. Runs on the replica, offline too; opening
// or closing an order on a room writes the room's status by the desk's rule
// after it (HotelSystemService::addWorkOrder, setWorkOrderStatus).
class HotelWorkOrdersScreen : public QWidget {
  Q_OBJECT
public:
  HotelWorkOrdersScreen(QString pid, std::function<void()> onChanged, QWidget *parent = nullptr);

  QCoro::Task<void> load();
  // The add button: validates the problem text, then writes.
  QCoro::Task<void> add();
  QCoro::Task<void> setStatus(QString orderId, QString status, QString message);

  bool loading() const { return loading_; }
  bool busy() const { return busy_; }
  const QList<HotelWorkOrder> &orders() const { return orders_; }

private:
  QCoro::Task<void> run(std::function<QCoro::Task<void>()> action, QString message);
  void redraw();
  QWidget *orderRow(const HotelWorkOrder &o);
  void toast(const QString &text);

  QString pid_;
  std::function<void()> onChanged_;
  bool loading_ = true;
  bool busy_ = false;
  QList<HotelWorkOrder> orders_;
  QList<QJsonObject> rooms_;

  QComboBox *place_ = nullptr;
  QCheckBox *urgent_ = nullptr;
  QLineEdit *problem_ = nullptr;
  QWidget *list_ = nullptr;
  QVBoxLayout *listCol_ = nullptr;
  QPointer<QWidget> shown_;
};
