#pragma once

#include "platform/backend/standin_fixture.h"

#include "offline/desktop_auth.h"
#include "offline/offline_client.h"

#include <QTest>

namespace test {

// The stand-in with the desk's own sign-in in front of it: a fresh replica, the real HTTP
// client as the backend and the session vault started, as the program has them at its start.
class DesktopStandInFixture : public StandInFixture {
protected:
  void SetUp() override {
    StandInFixture::SetUp();
    DesktopAuth::resetForTests();
  }
  // Points the desk at the stand-in; a fixture that seeds rows first calls this after them.
  void connectDesk() {
    BackendClient::setInstance(makeClient().release());
    DesktopAuth::startSessionVault();
  }
  void TearDown() override {
    // The sign-in log is sent without waiting; let it arrive before the client goes.
    QTest::qWait(300);
    BackendClient::setInstance(nullptr);
    DesktopAuth::resetForTests();
    OfflineClient::resetForTests();
    StandInFixture::TearDown();
  }

  FreshDb db;
};

} // namespace test
