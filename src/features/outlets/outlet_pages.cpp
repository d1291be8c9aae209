#include "features/outlets/outlet_pages.h"

#include "core/page_registry.h"
#include "features/outlets/screens/hotel_outlets_screen.h"
#include "features/outlets/screens/outlet_report_view.h"

void registerOutletPages() {
  PageRegistry::global().provide(
      QStringLiteral("out"), [](const PageContext &c, QWidget *parent) -> QWidget * {
        // In a wide window the main screen's side bar draws the outlet chips;
        // in a narrow one the page keeps its own row.
        return new HotelOutletsScreen(c.providerId, c.hotelName, c.embedded, c.wide, parent);
      });
  // The outlets' sales for the reports screen: every outlet the user may see.
  PageRegistry::global().provide(
      QStringLiteral("out.report"), [](const PageContext &c, QWidget *parent) -> QWidget * {
        return new OutletReportsPage(c.providerId, parent);
      });
}
