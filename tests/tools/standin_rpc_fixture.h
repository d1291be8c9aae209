#pragma once

#include "platform/backend/standin_fixture.h"

#include "offline/offline_client.h"

namespace test {

// A stand-in behind the program's own road to the backend: the offline client
// is online and its procedures go over HTTP as one signed-in client.
class StandInRpcFixture : public StandInFixture {
protected:
  // After the seed and the sign-in: the program calls as the owner.
  void routeAsOwner() {
    OfflineClient::resetForTests();
    OfflineClient::setOnline([] { return true; });
    as(client.get());
  }
  void TearDown() override {
    OfflineClient::resetForTests();
    StandInFixture::TearDown();
  }
  // The program's procedures from now on go as this client's user.
  static void as(BackendClient *who) {
    OfflineClient::setRemoteRpc(
        [who](QString name, QJsonObject params) { return who->rpc(name, params); });
  }
};

} // namespace test
