// A write made offline that the backend refuses when the network comes back
// ends in the sync centre with its explanation, and the backend keeps what it
// had: the synchroniser against the backend stand-in over loopback, behind a
// proxy that cuts the network.
#if __has_include("backend_standin.h")

#include "fault_proxy.h"
#include "owner_sign_in.h"
#include "test_support.h"

#include "backend_standin.h"
#include "core/screens/sync_center_screen.h"
#include "features/stays/hotel_system_service.h"
#include "offline/desktop_auth.h"
#include "offline/local_db.h"
#include "offline/offline_sync.h"
#include "offline/sync_center_service.h"
#include "platform/backend/http_backend_client.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

const QString kHotel = QStringLiteral("6c1d7f8a-2e2b-4d66-8b64-2a9f3f1a1b22");
const QString kEmail = QStringLiteral("desk@refusal.test");
const QString kPassword = QStringLiteral("refusal-pass-4417");

class SyncRefusal : public ::testing::Test {
public:
  void SetUp() override {
    ASSERT_TRUE(test::startBehindProxy(backendDir.file("standin.db"), standin, proxy))
        << (standin ? standin->errorString().toStdString() : std::string());
    test::signInOwnerThrough(*standin, proxy->url(), kHotel, kEmail, kPassword);

    OfflineSync::resetForTests();
    // The hotel's clock stands during the stays below, whose pull window it sets.
    OfflineSync::setClockForTests(
        [] { return QDateTime(QDate(2026, 12, 20), QTime(9, 0), Qt::UTC); });
  }
  void TearDown() override {
    OfflineSync::resetForTests();
    DesktopAuth::resetForTests();
    BackendClient::setInstance(nullptr);
    proxy.reset();
    standin.reset();
  }

  static QJsonObject stay(const char *id, const char *in, const char *out) {
    return QJsonObject{
        {"id", id},       {"provider_id", kHotel}, {"room_id", "room-201"},
        {"check_in", in}, {"check_out", out},      {"status", "confirmed"},
        {"total", 200},   {"guest_name", "نزيل"},  {"updated_at", "2026-12-18T10:00:00Z"}};
  }
  QString backendCheckOut(const QString &id) const {
    for (const QJsonObject &r : standin->rows("hotel_stays"))
      if (r.value("id").toString() == id) return r.value("check_out").toString();
    return {};
  }

  test::TempFolder backendDir;
  test::FreshDb db;
  std::unique_ptr<BackendStandIn> standin;
  std::unique_ptr<FaultProxy> proxy;
};

} // namespace

TEST_F(SyncRefusal, OfflineExtensionOverABookingMadeMeanwhileIsAConflictWithItsExplanation) {
  standin->putRows("hotel_rooms", {QJsonObject{{"id", "room-201"},
                                               {"provider_id", kHotel},
                                               {"room_number", "201"},
                                               {"updated_at", "2026-12-18T10:00:00Z"}}});
  standin->putRows("hotel_stays", {stay("stay-a", "2026-12-19", "2026-12-22")});
  OfflineSync &sync = OfflineSync::instance();
  ASSERT_TRUE(test::await(sync.initialPull(kHotel)));
  ASSERT_EQ(LocalDb::all("hotel_stays").size(), 1);

  // The network goes; the desk extends the stay to the 24th.
  proxy->addRule({"", "", FaultProxy::Fault::DropRequest, 0, {}, 0, -1, 0});
  test::await(
      HotelSystemService::updateStay("stay-a", Row{{"check_out", "2026-12-24"}, {"total", 333}}));
  test::await(sync.cycle());
  EXPECT_FALSE(sync.online());
  EXPECT_EQ(LocalDb::outboxCount(), 1);

  // Meanwhile the room is booked on the backend from the 22nd.
  QList<QJsonObject> stays = standin->rows("hotel_stays");
  stays << stay("stay-b", "2026-12-22", "2026-12-24");
  standin->putRows("hotel_stays", stays);

  proxy->clearRules();
  test::await(sync.syncNow());
  EXPECT_TRUE(sync.online());
  EXPECT_EQ(LocalDb::outboxCount(), 0);
  const Rows conflicts = SyncCenterService::conflicts();
  ASSERT_EQ(conflicts.size(), 1);
  const Row &c = conflicts.first();
  EXPECT_EQ(c.value("table").toString(), "hotel_stays");
  EXPECT_EQ(c.value("code").toString(), "23P01");
  EXPECT_EQ(explainError(c.value("code").toString(), c.value("error").toString()),
            QStringLiteral("الغرفة محجوزة لنفس الفترة من جهاز/مستخدم آخر أثناء انقطاع الإنترنت. "
                           "غيّر الغرفة أو التواريخ من شاشة الحجوزات ثم تجاهل هذا العنصر."));
  // The backend sold each night once.
  EXPECT_EQ(standin->rows("hotel_stays").size(), 2);
  EXPECT_EQ(backendCheckOut("stay-a"), "2026-12-22");
  EXPECT_EQ(backendCheckOut("stay-b"), "2026-12-24");
}

#endif
