#include "features/folio/folio_pages.h"

#include "core/page_registry.h"
#include "features/folio/folio_charge_dialog.h"
#include "features/folio/guest_folio_screen.h"
#include "features/front_desk/models/hs_controller.h"
#include "features/front_desk/screens/hotel_system_screen.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<bool> checkOutThrough(QPointer<HsController> controller, QString stayId) {
  if (!controller) co_return false;
  auto leaving = controller->checkOutStay(stayId);
  co_return co_await std::move(leaving);
}

HsController *controllerOf(const PageContext &ctx) {
  auto *screen = qobject_cast<HotelSystemScreen *>(ctx.host);
  return screen ? &screen->controller() : nullptr;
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
    p.onCheckOut = [c, stayId] { return checkOutThrough(c, stayId); };
  }
  p.onChanged = changedThrough(controller);
  return p;
}

} // namespace

void registerFolioPages() {
  PageRegistry &registry = PageRegistry::global();
  registry.provide(u"folio"_s, [](const PageContext &ctx, QWidget *parent) -> QWidget * {
    return new GuestFolioScreen(paramsOf(ctx), parent);
  });
  registry.provide(u"folio.charge"_s, [](const PageContext &ctx, QWidget *parent) -> QWidget * {
    return new FolioChargeDialog(ctx.providerId, ctx.args.value(u"stayId"_s).toString(),
                                 ctx.args.value(u"roomNo"_s).toString(),
                                 changedThrough(controllerOf(ctx)), parent);
  });
}
