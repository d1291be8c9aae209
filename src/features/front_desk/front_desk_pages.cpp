/*
 * Connects the front desk's views to the page registry, where a section is built by its key.
 * registerFrontDeskPages() runs the whole setup once, while registerFrontDeskViews() can be called
 * again and provides the same builders anew. The home view reaches board and reservation features
 * through functions placed in the shared homeParts(), which receive the screen at each call and
 * keep none.
 */
#include "features/front_desk/front_desk_pages.h"

#include "core/page_registry.h"
#include "features/marketplace/zv_desk.h"
#include "features/shifts/outlet_attendance.h"
#include "features/stays/desk_sections.h"

#include "features/front_desk/screens/accounts/accounts_view.h"
#include "features/front_desk/screens/board/board_env.h"
#include "features/front_desk/screens/board/room_board_view.h"
#include "features/front_desk/screens/board/room_panel.h"
#include "features/front_desk/screens/home/home_parts.h"
#include "features/front_desk/screens/home/home_view.h"
#include "features/front_desk/screens/rates/rates_pages.h"
#include "features/front_desk/screens/hotel_system_screen.h"
#include "features/front_desk/screens/reservations/new_reservation_dialog.h"
#include "features/front_desk/screens/reservations/reservations_view.h"
#include "features/front_desk/screens/settings/settings_section.h"
#include "features/front_desk/screens/stay_edit_dialog.h"
#include <QDialog>
#include <QPointer>

namespace {

// The board's environment on the main screen, for the parts the home view borrows.
BoardEnv boardOn(HotelSystemScreen &screen) {
  // Built afresh for each call from the screen passed in, so the environment matches that screen's
  // present values.
  PageContext ctx;
  ctx.providerId = screen.providerId();
  ctx.hotelName = screen.hotelName();
  ctx.desk = &screen;
  return BoardEnv::of(ctx);
}

// What the home view shows of the board and the reservations.
void lendHomeParts() {
  HomeParts &parts = homeParts();
  parts.arrivalsList = [](HotelSystemScreen &s) { return arrivalsList(boardOn(s)); };
  parts.pickForCheckIn = [](HotelSystemScreen &s) {
    // There may be no dialog to show. open() returns at once, so the home view is not blocked
    // while the dialog is up.
    if (QDialog *d = pickReservationForCheckIn(boardOn(s), std::nullopt)) d->open();
  };
  parts.pendingList = [](HotelSystemScreen &s) { return resv::pendingList(&s); };
  parts.newReservation = [](HotelSystemScreen &s) {
    // The QPointer turns null if the screen is destroyed while the reservation is still being
    // entered.
    hsNewReservation(QPointer<HotelSystemScreen>(&s));
  };
  parts.openFolio = [](HotelSystemScreen &s, const HsReservation &r, const QString &room) {
    resv::openFolio(&s, r, room);
  };
}

} // namespace

// The sections this area draws itself.
void registerFrontDeskViews() {
  PageRegistry &r = PageRegistry::global();
  r.provide(QStringLiteral("home"), makeHomePage);
  r.provide(QStringLiteral("acc"), makeAccountsPage);
  r.provide(QStringLiteral("board"), makeBoardPage);
  r.provide(QStringLiteral("house"), makeHousekeepingPage);
  // This page cannot work without the main screen; a context that has none yields no page instead
  // of a broken one.
  r.provide(QStringLiteral("set"), [](const PageContext &ctx, QWidget *parent) -> QWidget * {
    auto *host = HotelSystemScreen::of(ctx);
    return host ? new HsSettingsSection(*host, parent) : nullptr;
  });
  r.provide(QStringLiteral("res"), [](const PageContext &ctx, QWidget *parent) -> QWidget * {
    auto *host = HotelSystemScreen::of(ctx);
    return host ? new ReservationsView(host, parent) : nullptr;
  });
  // The stay edit, which the guest folio opens by id.
  r.provide(QStringLiteral("stay.edit"), [](const PageContext &ctx, QWidget *parent) -> QWidget * {
    return StayEditDialog::asPage(ctx, parent);
  });
  registerRatesScreens();
  lendHomeParts();
}

void registerFrontDeskPages() {
  // The static's initializer runs on the first call and later calls skip it. The comma operator
  // fixes the order, left to right, and the closing true gives the variable its value. None of
  // these steps may call this function again, because its initialization would still be under way.
  static const bool once = (registerDeskSections(), ZvDesk::install(), OutletAttendance::install(),
                            registerFrontDeskViews(), true);
  Q_UNUSED(once);
}
