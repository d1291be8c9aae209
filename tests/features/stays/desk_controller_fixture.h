#pragma once

#include "features/stays/desk_fixture.h"

#include "features/stays/hs_controller.h"
#include "features/stays/hs_data.h"
#include "features/hotel_common/service_values.h"
#include "offline/offline_sync.h"

#include <QStringList>

namespace desk {

// The small hotel of DeskTest with its front desk switched on, and a
// controller whose messages are kept.
class ControllerTest : public DeskTest {
protected:
  void SetUp() override {
    // The synchroniser points the client's online test at itself when it is
    // first built, which the controller's access step does. Built here, before
    // the fixture resets the client, a test's own online test stands whether
    // or not an earlier test in the same process built it.
    OfflineSync::instance();
    DeskTest::SetUp();
    HsData::resetForTests();
    put("hotel_system_settings",
        {{"provider_id", kHotel}, {"enabled", true}, {"accept_platform_requests", true}});
    c.onToast = [this](const QString &t) { toasts << t; };
    savedAccess_ = HsController::refreshAccessHook;
    savedSync_ = HsController::syncNowHook;
    // Nobody is signed in here: the access step asks nothing of a backend.
    HsController::syncNowHook = []() -> QCoro::Task<void> { co_return; };
  }
  void TearDown() override {
    HsController::refreshAccessHook = savedAccess_;
    HsController::syncNowHook = savedSync_;
    HsData::resetForTests();
    DeskTest::TearDown();
  }

  void init() { test::await(c.init(kHotel)); }
  // The business date plus `offset` days, as stored.
  static QString day(int offset) { return sv::d(HsController::dateOf(offset)); }
  static Rows rowsOf(const QString &table) {
    Rows out;
    for (const Row &r : LocalDb::all(table))
      if (r.value("provider_id").toString() == kHotel || !r.contains("provider_id")) out << r;
    return out;
  }
  // Tables of the outbox entries queued since `from`, oldest first.
  static QStringList outboxSince(int from) {
    QStringList tables;
    const auto all = LocalDb::outbox();
    for (int i = from; i < all.size(); ++i)
      tables << all[i].table + ":" + all[i].op;
    return tables;
  }

  HsController c;
  QStringList toasts;

private:
  std::function<QCoro::Task<void>()> savedAccess_, savedSync_;
};

} // namespace desk
