/*
 * Registers a factory under the key "tre" that builds the treasuries screen from the page context
 * and the given parent.
 */
#include "features/treasury/treasury_pages.h"

#include "core/page_registry.h"
#include "features/treasury/hotel_treasuries_screen.h"

void registerTreasuryPages() {
  PageRegistry::global().provide(
      QStringLiteral("tre"), [](const PageContext &c, QWidget *parent) -> QWidget * {
        return new HotelTreasuriesScreen(c.providerId, c.hotelName, c.embedded, parent);
      });
}
