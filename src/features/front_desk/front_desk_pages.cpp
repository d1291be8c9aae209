#include "features/front_desk/front_desk_pages.h"

#include "core/page_registry.h"

#include "features/front_desk/screens/accounts/accounts_view.h"
#include "features/front_desk/screens/board/board_env.h"
#include "features/front_desk/screens/board/room_board_view.h"
#include "features/front_desk/screens/board/room_panel.h"
#include "features/front_desk/screens/home/home_parts.h"
#include "features/front_desk/screens/home/home_view.h"
#include "features/front_desk/screens/hotel_system_screen.h"
#include "features/front_desk/screens/reservations/new_reservation_dialog.h"
#include "features/front_desk/screens/reservations/reservations_view.h"
#include "features/front_desk/screens/settings/settings_section.h"
#include <QDialog>
#include <QPointer>

namespace {

void defineSections(PageRegistry &r) {
  using R = PageRule;
  const QString home = QStringLiteral("الرئيسية");
  const PageInfo sections[] = {
      {"home", home, home, home, "home", R::everyone()},
      {"board", "لوحة الغرف", "لوحة الغرف", "الغرف", "stay", R::anyOf({"rooms", "res", "ci"})},
      {"res", "الحجوزات", "الحجوزات والجدول", "الحجوزات", "stay", R::anyOf({"res", "ci", "folio"})},
      {"house", "التنظيف والصيانة", "التنظيف والصيانة", {}, "stay", R::anyOf({"rooms", "wo"})},
      {"acc", "الحسابات", "الحسابات والمصاريف", "الحسابات", "fin",
       R::anyOf({"close", "pay", "agency", "acct"})},
      {"tre", "الخزائن", "الخزائن", {}, "fin", R::anyOf({"tre", "trer", "set"})},
      {"cus", "العهد", "العهد", {}, "fin", R::everyone()},
      // A user given an outlet reaches it without the outlet keys.
      {"out", "نقاط الخدمة", "نقاط الخدمة", {}, "ops", R::anyOf({"out", "outr"}, {"outlet"})},
      {"shf", "الورديات", "الورديات", {}, "ops", R::anyOf({"shf", "outr"})},
      {"att", "الحضور والورديات", "الحضور والورديات", {}, "staff", R::anyOf({"att", "myatt"})},
      {"rep", "التقارير", "التقارير", {}, "rep", R::anyOf({"rep"})},
      {"staff",
       "الموظفون والصلاحيات",
       "الموظفون والصلاحيات",
       {},
       "staff",
       R::anyOf({"set", "audit"})},
      {"direct", "الحجز المباشر", "الحجز المباشر", {}, "sales", R::anyOf({"res", "set"})},
      {"channels", "قنوات البيع", "قنوات البيع", {}, "sales", R::anyOf({"set"})},
      {"pay", "الرواتب والإجازات", "الرواتب والإجازات", {}, "staff", R::anyOf({"pay_staff"})},
      {"zv", "حجوزات زنتافو", "حجوزات زنتافو", {}, "sales", R::anyOf({"res", "set"})},
      {"profile", "الملف الشخصي", "الملف الشخصي", {}, "sys", R::owner()},
      {"set", "الإعدادات", "الإعدادات", {}, "sys", R::anyOf({"set"})},
      {"more", "المزيد", {}, "المزيد", {}, R::everyone()},
  };
  for (const PageInfo &p : sections)
    r.define(p);
}

// The board's environment on the main screen, for the parts the home view borrows.
BoardEnv boardOn(HotelSystemScreen &screen) {
  PageContext ctx;
  ctx.providerId = screen.providerId();
  ctx.hotelName = screen.hotelName();
  ctx.host = &screen;
  return BoardEnv::of(ctx);
}

// What the home view shows of the board and the reservations.
void lendHomeParts() {
  HomeParts &parts = homeParts();
  parts.arrivalsList = [](HotelSystemScreen &s) { return arrivalsList(boardOn(s)); };
  parts.pickForCheckIn = [](HotelSystemScreen &s) {
    if (QDialog *d = pickReservationForCheckIn(boardOn(s), std::nullopt)) d->open();
  };
  parts.pendingList = [](HotelSystemScreen &s) { return resv::pendingList(&s); };
  parts.newReservation = [](HotelSystemScreen &s) {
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
  r.provide(QStringLiteral("set"), [](const PageContext &ctx, QWidget *parent) -> QWidget * {
    auto *host = qobject_cast<HotelSystemScreen *>(ctx.host);
    return host ? new HsSettingsSection(*host, parent) : nullptr;
  });
  r.provide(QStringLiteral("res"), [](const PageContext &ctx, QWidget *parent) -> QWidget * {
    auto *host = qobject_cast<HotelSystemScreen *>(ctx.host);
    return host ? new ReservationsView(host, parent) : nullptr;
  });
  lendHomeParts();
}

void registerFrontDeskPages() {
  static const bool once = (defineSections(PageRegistry::global()), registerFrontDeskViews(), true);
  Q_UNUSED(once);
}
