#include "features/dashboard/dashboard_pages.h"

#include "core/page_registry.h"
#include "features/dashboard/screens/owner_dashboard.h"
#include "features/stays/desk_handle.h"
#include "features/stays/hs_controller.h"

void registerDashboardPages() {
  PageRegistry::global().provide(
      QStringLiteral("dashboard"), [](const PageContext &ctx, QWidget *parent) -> QWidget * {
        auto *dash = new OwnerDashboard(ctx.providerId, ctx.hotelName, ctx.open, parent);
        if (ctx.desk) {
          // The desk's figures of tonight, its rooms and the pending requests,
          // given again whenever the desk's controller changes.
          HsController *desk = &ctx.desk->controller();
          auto feed = [dash, desk] {
            dash->setInputs({desk->metrics, desk->rooms, desk->zvPendingCount()});
          };
          feed();
          QObject::connect(desk, &HsController::changed, dash, feed);
        }
        return dash;
      });
}
