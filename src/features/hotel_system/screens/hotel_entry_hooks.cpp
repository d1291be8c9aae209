/*
 * Fills two slots of the shared entry hooks, so a caller holding only those hooks can open the
 * hotel screen and get a role's label.
 */
#include "features/hotel_system/screens/hotel_entry_hooks.h"

#include "core/screens/entry_hooks.h"
#include "features/hotel_system/screens/hotel_system_screen.h"
#include "features/hotel_system/services/hotel_roles_service.h"

void installHotelEntryHooks() {
  EntryHooks &h = entryHooks();
  h.mainScreen = [](const QString &hotelName, const QString &hotelId) -> QWidget * {
    return new HotelSystemScreen(hotelName, hotelId);
  };
  h.roleLabel = [](const std::optional<QString> &role) { return hotelRoleLabel(role); };
}
