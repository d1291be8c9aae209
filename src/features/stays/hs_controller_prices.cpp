#include "features/stays/hs_controller.h"

#include "features/stays/hs_data.h"

#include <algorithm>

// Nightly prices and occupancy for the reservation dialogs and the pricing
// calendar, computed on demand from the loaded lists and HsData.

NightPrice HsController::nightPrice(const QString &typeName, int offset) const {
  const double base = HsData::prices.value(typeName, 0);
  if (HsData::priceRules.isEmpty() && !HsData::dyn.on) return NightPrice{base, std::nullopt, 0};
  // The night's calendar date is counted from the business date, like the
  // check-in date the reservation stores.
  const QDate night = HotelPricingService::nightDate(today(), offset);
  return HotelPricingService::night(night, HsData::dyn, HsData::priceRules, typeIds.value(typeName),
                                    base, occupancyOn(offset));
}

double HsController::listTotal(const QString &typeName, int firstOffset, int nights) const {
  double sum = 0;
  for (int i = 0; i < nights; ++i)
    sum += nightPrice(typeName, firstOffset + i).price;
  return sum;
}

double HsController::occupancyOn(int offset) const {
  if (rooms.isEmpty()) return 0;
  qint64 sold = 0;
  for (const HsReservation &r : reservations) {
    if (r.status == HsResStatus::cancelled || r.status == HsResStatus::checkedOut ||
        r.status == HsResStatus::pending)
      continue;
    if (r.inDay <= offset && offset < r.outDay) sold += r.rooms > 0 ? r.rooms : 1;
  }
  return std::clamp(double(sold) * 100.0 / double(rooms.size()), 0.0, 100.0);
}

int HsController::totalOfType(const QString &typeName) const {
  return int(std::count_if(rooms.cbegin(), rooms.cend(), [&](const HsRoom &r) {
    return r.type == typeName && r.status != HsRoomStatus::maintenance;
  }));
}
