#include "features/accounting/accounting_pages.h"

#include "core/page_registry.h"
#include "features/accounting/screens/hotel_accounting_screen.h"
#include "features/hotel_common/hotel_roles_service.h"

#include <QPointer>

namespace {

// The owner flag comes from the user's access record, which the device keeps.
QCoro::Task<void> readOwner(QPointer<HotelAccountingScreen> screen, QString pid) {
  try {
    const HotelAccess access = co_await HotelRolesService::fetchMyAccess(pid);
    if (screen) screen->setOwner(access.isOwner);
  } catch (...) {
    // Unread, the user is taken for staff: the owner's buttons stay hidden.
  }
}

} // namespace

void registerAccountingPages() {
  PageRegistry::global().provide(
      QStringLiteral("books"), [](const PageContext &ctx, QWidget *parent) -> QWidget * {
        auto *screen = new HotelAccountingScreen(ctx.providerId, false, ctx.embedded, 0, parent);
        auto reading = readOwner(screen, ctx.providerId);
        return screen;
      });
}
