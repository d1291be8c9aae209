#include "features/shifts/shifts_pages.h"

#include "core/page_registry.h"
#include "features/shifts/screens/hotel_attendance_screen.h"
#include "features/shifts/screens/hotel_shifts_screen.h"
#include "features/shifts/screens/reception_shift_bar.h"
#include "features/stays/desk_handle.h"
#include "features/stays/hs_controller.h"

namespace {

// Full attendance for the owner and whoever holds "att"; anyone else, and an
// access not read (yet), sees it read-only.
bool limitedFor(const PageContext &c) {
  if (!c.desk) return true;
  const HotelAccess &a = c.desk->controller().access;
  return !(a.isOwner || a.can(QStringLiteral("att")));
}

} // namespace

void registerShiftsPages() {
  PageRegistry::global().provide(
      QStringLiteral("att"), [](const PageContext &c, QWidget *parent) -> QWidget * {
        return new HotelAttendanceScreen(c.providerId, c.embedded, c.back, limitedFor(c), parent);
      });
  PageRegistry::global().provide(QStringLiteral("shf"),
                                 [](const PageContext &c, QWidget *parent) -> QWidget * {
                                   return new HotelShiftsScreen(c.providerId, parent);
                                 });
  // The front desk's home asks for the bar under this id for a receptionist
  // and keeps it; the bar reads the shift again at each change of the desk.
  PageRegistry::global().provide(QStringLiteral("shiftbar"),
                                 [](const PageContext &c, QWidget *parent) -> QWidget * {
                                   auto *bar = new ReceptionShiftBar(c.providerId, parent);
                                   if (c.desk)
                                     QObject::connect(&c.desk->controller(),
                                                      &HsController::changed, bar,
                                                      [bar] { bar->reload(); });
                                   return bar;
                                 });
}
