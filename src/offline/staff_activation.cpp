// Activating a staff member's PIN on this device.
#include "offline/desktop_auth.h"

bool DesktopAuth::isActivated(const QString &uid) {
  for (const LocalUser &u : users())
    if (u.uid == uid) return !u.isAdmin() && u.hasPin();
  return false;
}
