#include "features/folio/folio_pages.h"

#include "core/page_registry.h"
#include "features/folio/activity_log_screen.h"
#include "features/folio/day_close_screen.h"
#include "features/folio/room_closures_screen.h"
#include "features/folio/work_orders_screen.h"
#include "features/front_desk/models/hs_controller.h"
#include "features/front_desk/screens/hotel_system_screen.h"

#include <QPointer>

namespace {

// The front desk's controller when the page is opened from the main screen.
QPointer<HotelSystemScreen> hostOf(const PageContext &ctx) {
  return qobject_cast<HotelSystemScreen *>(ctx.host);
}

} // namespace

void registerFolioPages() {
  PageRegistry &r = PageRegistry::global();
  r.provide(QStringLiteral("dayclose"), makeDayClosePage);
  // Work orders: a change reloads the desk so the board shows the room's status.
  r.provide(QStringLiteral("wo"), [](const PageContext &ctx, QWidget *parent) -> QWidget * {
    QPointer<HotelSystemScreen> host = hostOf(ctx);
    return new HotelWorkOrdersScreen(
        ctx.providerId,
        [host] {
          if (host) host->controller().refresh();
        },
        parent);
  });
  // Closures: the rooms of the desk; a change reloads tonight's figures.
  r.provide(QStringLiteral("closures"), [](const PageContext &ctx, QWidget *parent) -> QWidget * {
    QPointer<HotelSystemScreen> host = hostOf(ctx);
    QList<ClosureRoom> rooms;
    if (host)
      for (const HsRoom &room : host->controller().rooms)
        if (!room.id.isEmpty()) rooms.append({room.id, QStringLiteral("غرفة ") + room.number});
    return new HotelRoomClosuresScreen(
        ctx.providerId, rooms,
        [host] {
          if (host) host->controller().refreshMetrics();
        },
        parent);
  });
  r.provide(QStringLiteral("activity"), [](const PageContext &ctx, QWidget *parent) -> QWidget * {
    return new HotelActivityScreen(ctx.providerId, true, ctx.back, parent);
  });
}
