#include "features/outlets/outlet_pages.h"

#include "core/page_registry.h"
#include "features/outlets/screens/hotel_outlets_screen.h"
#include "features/outlets/screens/outlet_report_view.h"

void registerOutletPages() {
  PageRegistry::global().provide(
      QStringLiteral("out"), [](const PageContext &c, QWidget *parent) -> QWidget * {
        // The main screen's side bar does not draw the outlet chips yet, so
        // the page keeps them itself.
        return new HotelOutletsScreen(c.providerId, c.hotelName, c.embedded, false, parent);
      });
  // The outlets' sales for the reports screen: every outlet the user may see.
  PageRegistry::global().provide(
      QStringLiteral("out.report"), [](const PageContext &c, QWidget *parent) -> QWidget * {
        return new OutletReportsPage(c.providerId, parent);
      });
}
