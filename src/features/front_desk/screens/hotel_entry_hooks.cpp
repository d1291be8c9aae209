/*
 * Registers the front desk's pages, then fills the shared entry hooks with lambdas that build the
 * main screen, load or clear the hotel's branding and profile, and run the password and username
 * dialogs. None of the lambdas captures anything, so they can be called long after the installing
 * call has returned.
 */
#include "features/front_desk/screens/hotel_entry_hooks.h"

#include "core/screens/account_dialogs.h"
#include "core/screens/entry_hooks.h"
#include "core/ui/dialogs.h"
#include "core/ui/hs_snack_bar.h"
#include "features/front_desk/front_desk_pages.h"
#include "features/front_desk/screens/hotel_system_screen.h"
#include "features/hotel_common/hotel_branding.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/hotel_roles_service.h"
#include "features/hotel_common/zv_brand_mark.h"

#include <QPointer>

void installHotelEntryHooks() {
  registerFrontDeskPages();
  EntryHooks &h = entryHooks();
  h.mainScreen = [](const QString &hotelName, const QString &hotelId) -> QWidget * {
    return new HotelSystemScreen(hotelName, hotelId);
  };
  h.loadIdentity = [](const QString &hotelId) {
    HotelBranding::load(hotelId); // not awaited: the screens follow when they arrive
    HotelProfile::load(hotelId);
  };
  h.clearIdentity = [] {
    HotelBranding::clear();
    HotelProfile::clear();
  };
  h.toast = [](QWidget *screen, const QString &text, int durationMs) {
    hs::toast(screen, text, durationMs);
  };
  h.brandMark = []() -> QWidget * { return new ZvBrandMark; };
  h.roleLabel = [](const std::optional<QString> &role) { return hotelRoleLabel(role); };
  h.supportPhone = QString::fromUtf8(ZvBrand::supportPhone);
  h.passwordReset = [](QWidget *screen, QString login) -> QCoro::Task<bool> {
    // The dialog can be destroyed while this coroutine is suspended. The QPointer then reads null,
    // so the answer is false and there is nothing left to delete.
    QPointer<PasswordResetDialog> dlg = new PasswordResetDialog(login, screen);
    co_await Dialogs::await(dlg);
    const bool changed = dlg && dlg->succeeded();
    if (dlg) dlg->deleteLater();
    co_return changed;
  };
  h.askUsername = [](QWidget *screen, LocalUser user) -> QCoro::Task<void> {
    QPointer<UsernameDialog> dlg = new UsernameDialog(user, screen);
    // After the await the pointer is tested again for the same reason as in passwordReset; no
    // answer is handed back.
    co_await Dialogs::await(dlg);
    if (dlg) dlg->deleteLater();
  };
}
