/*
 * Pins two rules for the hotel owner's profile: which text a failed call shows, and that changes
 * are refused while the session needs linking. The first test hands ready-made exceptions to
 * failureText and needs no backend. The second installs a fake backend and a needs-link hook, both
 * shared by the whole process, and resets them at its end so that later tests don't inherit them.
 */
#include "features/account/hotel_owner_profile_service.h"

#include "offline/offline_client.h"
#include "platform/backend/backend_error.h"
#include "support/fake_backend.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(OwnerProfileFailure, ShowsTheRefusalTheBackendsMessageOrTheFallback) {
  const QString fallback = QStringLiteral("تعذّر تنفيذ العملية");
  struct Case {
    const char *name;
    std::exception_ptr error;
    QString shown;
  } cases[] = {
      {"refusal",
       std::make_exception_ptr(OwnerProfileRefusal{QStringLiteral("رقم الهاتف غير صحيح.")}),
       QStringLiteral("رقم الهاتف غير صحيح.")},
      {"backend message", std::make_exception_ptr(BackendError("Phone already used", "422")),
       QStringLiteral("Phone already used")},
      {"backend without message", std::make_exception_ptr(BackendError("", "500")), fallback},
      {"no connection",
       std::make_exception_ptr(BackendNetworkError(QStringLiteral("timed out"), true)), fallback},
      {"anything else", std::make_exception_ptr(std::runtime_error("boom")), fallback},
  };
  // The last two errors carry texts of their own, "timed out" and "boom"; expecting the fallback
  // there keeps such technical wording off the screen.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HotelOwnerProfileService::failureText(c.error, fallback), c.shown);
  }
}

// The owner's account is changed straight on the backend: never in another
// user's session. Reading it is not refused (the owner sees what to re-link).
TEST(OwnerProfileRemote, ChangesAreRefusedWhileTheSessionIsAnotherUsers) {
  auto *backend = new test::FakeBackend;
  backend->rpcHandler = [](const QString &name, const QJsonObject &) -> QJsonValue {
    if (name == QLatin1String("hotel_owner_profile_get")) return QJsonObject{{"name", "سارة"}};
    return QJsonValue();
  };
  BackendClient::setInstance(backend); // owned by the client from here
  OfflineClient::setNeedsLink([] { return true; });

  try {
    test::await(HotelOwnerProfileService::savePersonal("h1", "سارة", "", ""));
    ADD_FAILURE() << "not refused";
  } catch (const BackendError &e) {
    EXPECT_EQ(e.code, OfflineClient::kNeedsLinkCode);
  }
  // savePersonal throws the refusal, but saveUsername returns it as its result text, so there is
  // nothing to catch here.
  EXPECT_EQ(test::await(HotelOwnerProfileService::saveUsername("h1", "sara")),
            OfflineClient::kNeedsLinkMessage);
  // Zero calls show that the refusal came before any request was sent, not from an answer of the
  // backend.
  EXPECT_EQ(backend->rpcCount("hotel_owner_profile_save"), 0);
  EXPECT_EQ(backend->rpcCount("vel_username_set"), 0);

  const auto profile = test::await(HotelOwnerProfileService::profile("h1"));
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->name, "سارة");

  OfflineClient::setNeedsLink({});
  BackendClient::setInstance(nullptr);
}
