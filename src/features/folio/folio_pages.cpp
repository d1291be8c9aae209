#include "features/folio/folio_pages.h"

#include "core/page_registry.h"
#include "features/folio/activity_log_screen.h"
#include "features/folio/day_close_screen.h"
#include "features/folio/folio_charge_dialog.h"
#include "features/folio/guest_folio_screen.h"
#include "features/folio/room_closures_screen.h"
#include "features/folio/work_orders_screen.h"
#include "features/stays/desk_handle.h"
#include "features/stays/hs_controller.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Once the check-out is stored, the key cards of the room the folio names (the
// stay's room as last read) are cancelled as after the board's own check-out
// (the desk's callback, when it has one).
QCoro::Task<bool> checkOutThrough(QPointer<HsController> controller, QString stayId,
                                  QString roomNo) {
  if (!controller) co_return false;
  auto leaving = controller->checkOutStay(stayId);
  const bool done = co_await std::move(leaving);
  if (done && controller && controller->onCheckedOut && !roomNo.isEmpty())
    controller->onCheckedOut(roomNo);
  co_return done;
}

HsController *controllerOf(const PageContext &ctx) {
  return ctx.desk ? &ctx.desk->controller() : nullptr;
}

std::function<void()> changedThrough(HsController *controller) {
  if (!controller) return {};
  QPointer<HsController> c = controller;
  return [c] {
    if (c) c->refresh();
  };
}

// The opener's right, and the main screen's user's own when there is one.
bool right(const PageContext &ctx, const HsController *controller, const QString &key) {
  const bool asked = ctx.args.value(key).toBool();
  if (!controller) return asked;
  return asked && (controller->access.isOwner || controller->access.can(key));
}

GuestFolioParams paramsOf(const PageContext &ctx) {
  HsController *controller = controllerOf(ctx);
  GuestFolioParams p;
  p.pid = ctx.providerId;
  p.hotelName = ctx.hotelName;
  p.stayId = ctx.args.value(u"stayId"_s).toString();
  p.roomNo = ctx.args.value(u"roomNo"_s).toString();
  p.roomType = ctx.args.value(u"roomType"_s).toString();
  p.nightlyRate = ctx.args.value(u"nightlyRate"_s).toDouble();
  p.canCheckOut = right(ctx, controller, u"ci"_s);
  p.canDiscount = right(ctx, controller, u"disc"_s);
  p.canPay = right(ctx, controller, u"pay"_s);
  if (controller) {
    QPointer<HsController> c = controller;
    const QString stayId = p.stayId;
    p.onCheckOut = [c, stayId](QString roomNo) {
      return checkOutThrough(c, stayId, std::move(roomNo));
    };
  }
  p.onChanged = changedThrough(controller);
  return p;
}

// The room's confirmed and in-house stays, by their dates.
QList<ClosureStay> staysOf(const HsController &desk, const HsRoom &room) {
  QList<ClosureStay> out;
  for (const HsReservation &r : desk.reservations) {
    if (r.room != room.number) continue;
    const bool inHouse = r.status == HsResStatus::inHouse;
    if (!inHouse && r.status != HsResStatus::confirmed) continue;
    out.append({r.guest, HsController::dateOf(r.inDay), HsController::dateOf(r.outDay), inHouse});
  }
  return out;
}

} // namespace

void registerFolioPages() {
  PageRegistry &r = PageRegistry::global();
  r.provide(QStringLiteral("dayclose"), makeDayClosePage);
  // Work orders: a change reloads the desk so the board shows the room's status.
  r.provide(QStringLiteral("wo"), [](const PageContext &ctx, QWidget *parent) -> QWidget * {
    return new HotelWorkOrdersScreen(ctx.providerId, changedThrough(controllerOf(ctx)), parent);
  });
  // Closures: the rooms of the desk with their stays; a change reloads tonight's figures.
  r.provide(QStringLiteral("closures"), [](const PageContext &ctx, QWidget *parent) -> QWidget * {
    QPointer<HsController> desk = controllerOf(ctx);
    QList<ClosureRoom> rooms;
    if (desk)
      for (const HsRoom &room : desk->rooms)
        if (!room.id.isEmpty())
          rooms.append({room.id, QStringLiteral("غرفة ") + room.number, staysOf(*desk, room)});
    return new HotelRoomClosuresScreen(
        ctx.providerId, rooms,
        [desk] {
          if (desk) desk->refreshMetrics();
        },
        parent);
  });
  r.provide(QStringLiteral("activity"), [](const PageContext &ctx, QWidget *parent) -> QWidget * {
    return new HotelActivityScreen(ctx.providerId, true, ctx.back, parent);
  });

  r.provide(u"folio"_s, [](const PageContext &ctx, QWidget *parent) -> QWidget * {
    return new GuestFolioScreen(paramsOf(ctx), parent);
  });
  r.provide(u"folio.charge"_s, [](const PageContext &ctx, QWidget *parent) -> QWidget * {
    return new FolioChargeDialog(ctx.providerId, ctx.args.value(u"stayId"_s).toString(),
                                 ctx.args.value(u"roomNo"_s).toString(),
                                 changedThrough(controllerOf(ctx)), parent);
  });
}
