/*
 * Adapts the OfflineSync singleton to the SyncLink interface and holds the one current link in a
 * function-local static. The changed signal of whichever link is current is forwarded to a single
 * notifier, so a listener connected there keeps working when the link is swapped.
 */
#include "core/screens/sync_link.h"

#include "offline/offline_sync.h"

#include <memory>

namespace {
// The program's synchroniser.
class OfflineSyncLink : public SyncLink {
public:
  OfflineSyncLink() {
    connect(&OfflineSync::instance(), &OfflineSync::changed, this, &SyncLink::changed);
  }
  SyncState state() const override {
    const OfflineSync &s = OfflineSync::instance();
    SyncState st;
    // An empty pid becomes none, so readers of SyncState need only test the optional.
    if (!s.pid().isEmpty()) st.pid = s.pid();
    st.online = s.online();
    st.syncing = s.syncing();
    st.needsLink = s.needsLink();
    st.foreignPending = s.foreignPending();
    st.pending = s.pending();
    st.conflicts = s.conflicts();
    st.lastSync = s.lastSync();
    return st;
  }
  void start(const QString &hotelId) override { OfflineSync::instance().start(hotelId); }
  void stop() override {
    OfflineSync::instance().stop();
    emit changed(); // stopping clears the hotel without a notification of its own
  }
  QCoro::Task<void> syncNow() override { return OfflineSync::instance().syncNow(); }
  void onLocalWrite() override { OfflineSync::instance().onLocalWrite(); }
  QCoro::Task<bool> initialPull(const QString &hotelId) override {
    return OfflineSync::instance().initialPull(hotelId);
  }
};

std::unique_ptr<SyncLink> &slot() {
  static std::unique_ptr<SyncLink> link;
  return link;
}
} // namespace

SyncLink *SyncLink::instance() {
  // The first call creates the default link, and so emits the notifier's changed before it
  // returns.
  if (!slot()) setInstance(nullptr);
  return slot().get();
}

void SyncLink::setInstance(SyncLink *link) {
  slot().reset(link ? link : new OfflineSyncLink);
  // Connected anew on every swap: reset deleted the former link, and its connection went with it.
  QObject::connect(slot().get(), &SyncLink::changed, &notifier(), &SyncLinkNotifier::changed);
  emit notifier().changed();
}

SyncLinkNotifier &SyncLink::notifier() {
  static SyncLinkNotifier n;
  return n;
}
