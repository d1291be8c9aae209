/*
 * Registers two page factories with the global registry, each turning a PageContext into a widget
 * under the given parent. The hub can be built without a desk, with a null controller and no
 * contract callback; the popup cannot.
 */
#include "features/marketplace/marketplace_pages.h"

#include "core/page_registry.h"
#include "features/marketplace/screens/zv_booking_popup.h"
#include "features/marketplace/screens/zv_bookings_screen.h"
#include "features/stays/desk_handle.h"

void registerMarketplacePages() {
  PageRegistry &r = PageRegistry::global();
  r.provide(QStringLiteral("zv"), [](const PageContext &ctx, QWidget *parent) -> QWidget * {
    ZvBookingsScreen::Options o;
    o.pid = ctx.providerId;
    o.controller = ctx.desk ? &ctx.desk->controller() : nullptr;
    o.embedded = ctx.embedded;
    o.hotelName = ctx.hotelName;
    // The callback below copies the desk pointer rather than keeping the context reference, so the
    // desk must outlive the screen.
    o.contractNeedsAction = ctx.desk && ctx.desk->contractNeedsAction();
    // The desk hears of a contract decided or sent, to update its reminder.
    if (DeskHandle *desk = ctx.desk) o.onContractChanged = [desk] { desk->contractChanged(); };
    return new ZvBookingsScreen(o, parent);
  });
  r.provide(QStringLiteral("zv.popup"), [](const PageContext &ctx, QWidget *parent) -> QWidget * {
    // The popup needs the desk's controller, so openers get nullptr without one.
    if (!ctx.desk) return nullptr;
    auto *popup = new ZvBookingPopup(ctx.desk->controller(),
                                     ctx.args.value(QStringLiteral("ids")).toStringList(), parent);
    if (ctx.args.value(QStringLiteral("unasked")).toBool()) popup->setUnasked();
    return popup;
  });
}
