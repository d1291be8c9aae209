#pragma once

#include "platform/backend/standin_fixture.h"

#include "offline/desktop_auth.h"
#include "offline/offline_client.h"
#include "offline/offline_sync.h"
#include "support/builders.h"
#include "test_support.h"

namespace test {

// The program's own replica pulled from the stand-in by the hotel's owner: a fresh replica, the
// owner signed in on the real HTTP client, and remote procedures sent to the stand-in.
class PulledStandInFixture : public StandInFixture {
protected:
  // Once the stand-in holds the hotel's rows: signs the owner in and pulls the hotel.
  void pullAsOwner(const QString &pid) {
    signInOwner();
    BackendClient::setInstance(client.release());
    DesktopAuth::setCurrentUser(localUser(ownerId, pid));
    OfflineSync::resetForTests();
    // The client of the moment: a test may put desk A behind a proxy later.
    OfflineClient::setRemoteRpc([](QString name, QJsonObject params) -> QCoro::Task<QJsonValue> {
      co_return co_await BackendClient::instance()->rpc(name, params);
    });
    ASSERT_TRUE(await(OfflineSync::instance().initialPull(pid)));
  }
  void TearDown() override {
    OfflineSync::resetForTests();
    BackendClient::setInstance(nullptr);
    DesktopAuth::resetForTests();
    OfflineClient::resetForTests();
    StandInFixture::TearDown();
  }

  FreshDb db;
};

} // namespace test
