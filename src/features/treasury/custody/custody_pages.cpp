/*
 * Registers under "cus" a factory that builds the custody screen from the page context's provider
 * and hotel name.
 */
#include "features/treasury/custody/custody_pages.h"

#include "core/page_registry.h"
#include "features/treasury/custody/hotel_custody_screen.h"

void registerCustodyPages() {
  PageRegistry::global().provide(
      QStringLiteral("cus"), [](const PageContext &ctx, QWidget *parent) -> QWidget * {
        return new HotelCustodyScreen(ctx.providerId, ctx.hotelName, parent);
      });
}
