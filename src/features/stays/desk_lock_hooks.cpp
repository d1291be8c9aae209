/*
 * Holds the one set of lock hooks the whole program shares.
 */
#include "features/stays/desk_lock_hooks.h"

DeskLockHooks &deskLockHooks() {
  static DeskLockHooks hooks;
  return hooks;
}
