#pragma once

#include "offline/offline_sync.h"

// Reaches the synchroniser's private steps and flags from the tests.
struct OfflineSyncTestAccess {
  static QCoro::Task<void> quickCheck() { return OfflineSync::instance().quickCheck(); }
  static bool busy() { return OfflineSync::instance().busy_; }
  // One push of the outbox, without the cycle's probe; whether it was drained.
  static QCoro::Task<bool> push() { return OfflineSync::instance().push(); }
  // The hotel a cycle works for, without a pull.
  static void setHotel(const QString &pid) { OfflineSync::instance().pid_ = pid; }
  // No cycle starts by itself from here on (a local write's included): the test runs them.
  static void holdCycles() {
    OfflineSync &s = OfflineSync::instance();
    s.debounce_.stop();
    s.cycleTimer_.stop();
    s.quickTimer_.stop();
  }
};
