/*
 * Registers a factory under "rep" that makes a HotelReportsScreen from the page context and hands
 * it the given parent.
 */
#include "features/reports_screen/reports_screen_pages.h"

#include "core/page_registry.h"
#include "features/reports_screen/screens/hotel_reports_screen.h"

void registerReportsScreenPages() {
  PageRegistry::global().provide(
      QStringLiteral("rep"), [](const PageContext &c, QWidget *parent) -> QWidget * {
        return new HotelReportsScreen(c.providerId, c.hotelName, c.embedded, c.back, parent);
      });
}
