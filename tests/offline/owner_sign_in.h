#pragma once

// The hotel's owner at the desk, for the tests that drive the synchroniser
// against the backend stand-in over loopback.

#include "fault_proxy.h"
#include "test_support.h"

#include "backend_standin.h"
#include "offline/desktop_auth.h"
#include "platform/backend/http_backend_client.h"

#include <QJsonObject>

#include <memory>

namespace test {

// A fresh stand-in on `databasePath` with a proxy in front of it that can cut
// the network; false when either could not start.
inline bool startBehindProxy(const QString &databasePath, std::unique_ptr<BackendStandIn> &standin,
                             std::unique_ptr<FaultProxy> &proxy) {
  BackendStandIn::Options o;
  o.databasePath = databasePath;
  o.testMode = true;
  standin = std::make_unique<BackendStandIn>(o);
  if (!standin->start()) return false;
  proxy = std::make_unique<FaultProxy>(standin->port());
  return proxy->start();
}

// The desk's signed-in user is the hotel's owner.
inline void actAsOwner(const QString &uid, const QString &hotel) {
  LocalUser me;
  me.uid = uid;
  me.providerId = hotel;
  me.isOwner = true;
  DesktopAuth::setCurrentUser(me);
}

// Makes the owner's account and hotel on the stand-in, and signs the owner in
// at the desk through `url` (the stand-in's, or a proxy's in front of it) with
// the real HTTP client. Gives the owner's id.
inline QString signInOwnerThrough(BackendStandIn &standin, const QString &url,
                                  const QString &hotel, const QString &email,
                                  const QString &password) {
  const QString uid = standin.createUser(email, {}, password);
  standin.putRows("providers", {QJsonObject{{"id", hotel}, {"account_id", uid}}});
  standin.setReply("rpc", "vel_report_install", QJsonValue(), 200);
  HttpBackendOptions options;
  options.url = url;
  options.anonKey = standin.options().anonKey;
  options.storageKey.clear();
  BackendClient::setInstance(new HttpBackendClient(options));
  test::await(BackendClient::instance()->signInWithEmail(email, password));
  actAsOwner(uid, hotel);
  return uid;
}

} // namespace test
