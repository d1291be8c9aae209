#pragma once

#include "offline/offline_sync.h"

// Reaches the synchroniser's private steps from the benchmarks.
struct OfflineSyncBenchAccess {
  static QCoro::Task<bool> push() { return OfflineSync::instance().push(); }
  static QCoro::Task<void> quickCheck() { return OfflineSync::instance().quickCheck(); }
};
