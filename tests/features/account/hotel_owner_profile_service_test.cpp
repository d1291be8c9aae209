#include "features/account/hotel_owner_profile_service.h"

#include "platform/backend/backend_error.h"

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
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HotelOwnerProfileService::failureText(c.error, fallback), c.shown);
  }
}
