/*
 * Registers the factory that builds the owner's profile screen, under the key "profile", from the
 * page context's values.
 */
#include "features/account/account_pages.h"

#include "core/page_registry.h"
#include "features/account/hotel_owner_profile_screen.h"

void registerAccountPages() {
  PageRegistry::global().provide(
      QStringLiteral("profile"), [](const PageContext &c, QWidget *parent) -> QWidget * {
        return new HotelOwnerProfileScreen(c.providerId, c.embedded, parent);
      });
}
