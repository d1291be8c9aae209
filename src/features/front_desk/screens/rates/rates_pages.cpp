/*
 * Registers a factory for each page id, so a page is built only when its factory runs. Pricing
 * needs the hotel system screen found through the context, and its factory gives null without one;
 * contracts needs just the provider id.
 */
#include "features/front_desk/screens/rates/rates_pages.h"

#include "core/page_registry.h"
#include "features/front_desk/screens/hotel_system_screen.h"
#include "features/front_desk/screens/rates/contracts_screen.h"
#include "features/front_desk/screens/rates/pricing_screen.h"
#include "features/stays/hs_controller.h"

void registerRatesScreens() {
  PageRegistry &r = PageRegistry::global();
  r.provide(QStringLiteral("pricing"), [](const PageContext &ctx, QWidget *parent) -> QWidget * {
    HotelSystemScreen *host = HotelSystemScreen::of(ctx);
    if (!host) return nullptr;
    HsController &c = host->controller();
    return new HotelPricingScreen(ctx.providerId, &c, c.access.isOwner, parent);
  });
  r.provide(QStringLiteral("contracts"), [](const PageContext &ctx, QWidget *parent) -> QWidget * {
    return new HotelContractsScreen(ctx.providerId, parent);
  });
}
