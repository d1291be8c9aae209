// A procedure the backend does not have never shows its raw words: every
// area's failure sentences give the area's "not available" sentence, whether
// the backend names it with its code or only answers "not found".
#include "test_support.h"

#include "features/account/hotel_owner_profile_service.h"
#include "features/accounting/books_extra.h"
#include "features/accounting/screens/hotel_accounting_screen.h"
#include "features/folio/activity_log_service.h"
#include "features/front_desk/screens/desk_gate.h"
#include "features/hotel_common/hs_format.h"
#include "features/marketplace/zv_desk.h"
#include "features/stays/desk_access_service.h"
#include "features/stays/hs_controller.h"
#include "features/treasury/hotel_treasury_service.h"
#include "offline/failure_text.h"
#include "platform/backend/backend_error.h"
#include "support/scripted_rpc.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kRaw =
    QStringLiteral("Could not find the function public.hotel_enable_accounting(p_pid) "
                   "in the schema cache");

// The failure as the local client hands it on for a procedure the backend
// answered with `code` and HTTP `status`.
std::exception_ptr failureOf(const QString &code, int status) {
  test::ScriptedRpc rpc;
  rpc.answer("hotel_enable_accounting", [code, status](const QJsonObject &) -> QJsonValue {
    throw BackendError(kRaw, code, QStringLiteral("Searched for the function"), {}, status);
  });
  try {
    test::await(OfflineClient::instance().call("hotel_enable_accounting", {}, RpcOptions{}));
  } catch (...) {
    return std::current_exception();
  }
  ADD_FAILURE() << "the call did not fail";
  return nullptr;
}

// What the front desk's operations show for the failure.
QString deskOperation(std::exception_ptr error) {
  HsController desk;
  const std::function<QCoro::Task<void>()> action = [error]() -> QCoro::Task<void> {
    std::rethrow_exception(error);
    co_return;
  };
  test::await(desk.exec(action));
  return desk.lastMessage();
}

} // namespace

TEST(UnavailableProcedureTest, EveryAreaSaysItsServiceIsNotAvailable) {
  const QString general = FailureText::kUnavailable;
  const struct {
    const char *area;
    std::function<QString(std::exception_ptr)> sentence;
    QString expected;
  } areas[] = {
      {"hotel_common: direct screens", directErr, "هذه الشاشة غير متاحة على الخادم حاليًا."},
      {"stays: desk operations", deskOperation, HsController::kDeskUnavailable},
      {"stays: outlets", DeskAccessService::outletErr, general},
      {"treasury", HotelTreasuryService::err, "الخزائن غير متاحة على الخادم حاليًا."},
      {"accounting: panels", bx::err, bx::kUnavailable},
      {"accounting: books screen", HotelAccountingScreen::err, bx::kUnavailable},
      {"folio: activity log", HotelActivityService::errorText,
       "سجل النشاط غير متاح على الخادم حاليًا."},
      {"account: owner profile",
       [](std::exception_ptr e) { return HotelOwnerProfileService::failureText(e, "تعذّر الحفظ"); },
       "إعدادات الحساب غير متاحة على الخادم حاليًا."},
      {"front_desk: desk gate", DeskGate::refusalText,
       "حالة مكتب الاستقبال غير متاحة على الخادم حاليًا."},
      {"marketplace: cancellation", ZvDesk::cancelFailure,
       "إلغاء الحجز غير متاح على الخادم حاليًا."},
      {"an area that names no sentence", FailureText{}, general},
  };
  const struct {
    const char *name;
    std::exception_ptr error;
  } failures[] = {
      {"named by its code", failureOf("PGRST202", 404)},
      {"only not found", failureOf("404", 404)},
  };
  for (const auto &f : failures)
    for (const auto &a : areas) {
      SCOPED_TRACE(testing::Message() << a.area << ", " << f.name);
      const QString shown = a.sentence(f.error);
      EXPECT_EQ(shown, a.expected);
      EXPECT_FALSE(shown.contains("function")) << shown.toStdString();
    }
}

// Another refusal keeps the words the backend gave it.
TEST(UnavailableProcedureTest, OtherRefusalsKeepTheirWords) {
  EXPECT_EQ(HotelTreasuryService::err(failureOf("P0001", 400)), kRaw);
  // "No data found" raised by a procedure comes as 404 too: it is not a
  // missing procedure.
  EXPECT_EQ(HotelTreasuryService::err(failureOf("P0002", 404)), kRaw);
}
