#include "features/stays/hs_controller.h"

#include "features/hotel_common/money.h"

#include <algorithm>
#include <cmath>

// The marketplace figures of the front desk, read from its own lists: open
// requests and what the marketplace brought. Answering the marketplace is the
// marketplace area's (ZvDesk).

namespace {

// A pending request still waits for the hotel by the hub's rule: one the hotel accepted waits
// for the guest's payment instead. Read without its booking row, or without the rule, it waits.
bool waitsForHotel(const HsReservation &r) {
  if (r.status != HsResStatus::pending) return false;
  return r.booking.isEmpty() || !HsController::zvNeedsActionHook ||
         HsController::zvNeedsActionHook(r.booking);
}

} // namespace

QList<HsReservation> HsController::pending() const {
  QList<HsReservation> out;
  for (const HsReservation &r : reservations)
    if (waitsForHotel(r)) out.append(r);
  return out;
}

bool HsController::zvAwaitsHotel(const HsReservation &r) {
  return r.bookingId && waitsForHotel(r);
}

int HsController::zvPendingCount() const {
  return int(std::count_if(reservations.cbegin(), reservations.cend(), &zvAwaitsHotel));
}

double HsController::revenueZv() const {
  double sum = 0;
  for (const HsReservation &r : reservations)
    if (r.platform && r.stayed()) sum += r.paid;
  return sum;
}

double HsController::commissionZv() const {
  // The hotel's own rate (percent; none read yet counts as 0). Counted in
  // thousandths first, so that a sum such as 5094.999999999999 is the 5095 it
  // stands for; then whole units, half away from zero.
  const qint64 millis = Money::fromUnits(revenueZv()).millis();
  const qint64 fee = std::llround(double(millis) * commissionRate.value_or(0) / 100);
  const qint64 units = fee >= 0 ? (fee + 500) / 1000 : -((-fee + 500) / 1000);
  return double(units);
}

int HsController::internalCount() const {
  int n = 0;
  for (const HsReservation &r : reservations)
    if (!r.platform && r.stayed()) ++n;
  return n;
}
