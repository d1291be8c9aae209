#pragma once

#include "features/hotel_common/payment_methods.h"

#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// The parts of the outlet look that speak the hotel's money and payment list
// (the rest is core/ui/outlet_ui.h).

// The amount with the hotel's grouping and decimals, a blank and the currency
// symbol.
QString oMoney(qint64 millis);

// The electronic payment service with that key (exactly), or none.
std::optional<HotelPayMethod> oSvcMethod(const QString &key);

// The tiles of the electronic payment services. Choice mode shows the services
// that are on, the chosen one marked; switch mode shows all thirteen with their
// on/off state. A press calls onTap with the tile's key and changes nothing:
// the owner builds the grid again with new fields.
class OSvcGrid : public QWidget {
  Q_OBJECT
public:
  OSvcGrid(QSet<QString> off, std::optional<QString> selected,
           std::function<void(const QString &)> onTap, bool manage = false,
           QWidget *parent = nullptr);

  const QSet<QString> &off() const { return off_; }
  const std::optional<QString> &selected() const { return selected_; }
  bool manage() const { return manage_; }
  // The keys of the tiles shown, in order.
  QStringList keys() const;

private:
  QWidget *tile(const HotelPayMethod &m);

  QSet<QString> off_;
  std::optional<QString> selected_;
  std::function<void(const QString &)> onTap_;
  bool manage_;
  QStringList keys_;
};
