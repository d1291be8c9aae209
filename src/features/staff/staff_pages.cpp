#include "features/staff/staff_pages.h"

#include "core/page_registry.h"
#include "features/staff/screens/hotel_payroll_screen.h"
#include "features/staff/screens/hotel_staff_roles_screen.h"
#include "features/stays/desk_handle.h"
#include "features/stays/hs_controller.h"

void registerStaffPages() {
  PageRegistry::global().provide(
      QStringLiteral("staff"), [](const PageContext &c, QWidget *parent) -> QWidget * {
        // Ownership comes from the desk's access; a page without a desk is
        // opened for the owner only by the frame's rule.
        const bool owner = c.desk ? c.desk->controller().access.isOwner : false;
        return new HotelStaffRolesScreen(c.providerId, owner, c.embedded, c.back, parent);
      });
  // Payroll and leave: the "pay" section; a narrow main screen passes its
  // back callback only when the page is embedded.
  PageRegistry::global().provide(
      QStringLiteral("pay"), [](const PageContext &c, QWidget *parent) -> QWidget * {
        return new HotelPayrollScreen(c.providerId, c.embedded ? c.back : nullptr, parent);
      });
}
