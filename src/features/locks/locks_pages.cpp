/*
 * Registers the factories of the two pages and connects the desk's check-in and check-out hooks to
 * the lock service. The hooks read the settings on each call, so a saved change takes effect
 * without registering again.
 */
#include "features/locks/locks_pages.h"

#include "core/page_registry.h"
#include "core/ui/hs_snack_bar.h"
#include "features/locks/hotel_lock_service.h"
#include "features/locks/screens/hotel_locks_screen.h"
#include "features/locks/screens/hotel_printer_card.h"
#include "features/locks/screens/lock_keys_dialog.h"
#include "features/stays/desk_handle.h"
#include "features/stays/desk_lock_hooks.h"
#include "features/stays/hs_controller.h"

namespace {

QCoro::Task<void> afterCheckIn(QWidget *screen, KeyCardIssue issue) {
  const LockCfg cfg = HotelLockService::load();
  if (!cfg.active()) {
    // Asked for from the room's keys button: the clerk is told why no card comes.
    if (!issue.justCheckedIn && screen)
      hs::toast(screen, QStringLiteral("ربط الأقفال غير مفعّل. فعّله من الإعدادات ← أقفال الغرف"),
                3000);
    co_return;
  }
  // validTo uses only the date and sets the hour itself, so midnight is just a filler.
  const QDateTime to = HotelLockService::validTo(cfg, QDateTime(issue.checkOut, QTime(0, 0)));
  co_await showLockKeysDialog(screen, issue.providerId, issue.room, issue.guest, issue.from, to,
                              issue.justCheckedIn);
}

// Nullopt means no cancel was tried, because locks or automatic cancelling are off; a failed
// cancel instead gives an outcome whose first value is false.
QCoro::Task<std::optional<KeyCardOutcome>> afterCheckOut(QString pid, QString room) {
  const LockCfg cfg = HotelLockService::load();
  if (!cfg.active() || !cfg.autoCancel) co_return std::nullopt;
  const LockResult r = co_await HotelLockService::cancel(pid, room, HotelLockService::kCheckOut);
  co_return KeyCardOutcome{r.ok, r.manual, r.message};
}

} // namespace

void registerLocksPages() {
  PageRegistry &r = PageRegistry::global();
  r.provide(QStringLiteral("locks"), [](const PageContext &ctx, QWidget *parent) -> QWidget * {
    // Without a desk the screen gets no rooms and no owner rights, the most restricted case.
    QList<LockRoom> rooms;
    bool owner = false;
    if (ctx.desk) {
      const HsController &c = ctx.desk->controller();
      for (const HsRoom &room : c.rooms) rooms << LockRoom{room.number, room.floor};
      owner = c.access.isOwner;
    }
    return new HotelLocksScreen(ctx.providerId, rooms, owner, parent);
  });
  r.provide(QStringLiteral("printer"), [](const PageContext &ctx, QWidget *parent) -> QWidget * {
    return new HotelPrinterCard(ctx.hotelName, parent);
  });
  // Must stay a reference: assigning to a copy would leave the desk's shared hooks unset.
  DeskLockHooks &hooks = deskLockHooks();
  hooks.afterCheckIn = afterCheckIn;
  hooks.afterCheckOut = afterCheckOut;
}
