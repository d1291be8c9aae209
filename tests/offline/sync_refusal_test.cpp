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
#include "features/hotel_common/business_clock.h"
#include "features/stays/hotel_system_service.h"
#include "features/stays/hs_controller.h"
#include "features/stays/stay_edit_service.h"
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
  QJsonObject backendRow(const QString &table, const QString &id) const {
    for (const QJsonObject &r : standin->rows(table))
      if (r.value("id").toString() == id) return r;
    return {};
  }
  QString backendCheckOut(const QString &id) const {
    return backendRow("hotel_stays", id).value("check_out").toString();
  }
  // Another desk changes the backend's stays: a row of the same id is replaced.
  void onTheBackend(const QJsonObject &stayRow) {
    QList<QJsonObject> stays;
    for (const QJsonObject &r : standin->rows("hotel_stays"))
      if (r.value("id") != stayRow.value("id")) stays << r;
    stays << stayRow;
    standin->putRows("hotel_stays", stays);
  }
  void seed(const char *roomStatus) {
    standin->putRows("hotel_rooms", {QJsonObject{{"id", "room-201"},
                                                 {"provider_id", kHotel},
                                                 {"room_number", "201"},
                                                 {"status", roomStatus},
                                                 {"updated_at", "2026-12-18T10:00:00Z"}}});
    standin->putRows("hotel_stays", {stay("stay-a", "2026-12-19", "2026-12-22")});
    ASSERT_TRUE(test::await(OfflineSync::instance().initialPull(kHotel)));
  }
  void goOffline() { proxy->addRule({"", "", FaultProxy::Fault::DropRequest, 0, {}, 0, -1, 0}); }
  // The one action the sync centre holds: "table op code" of each of its writes, the refused
  // one first.
  static QStringList heldAction() {
    QStringList out;
    const QList<Rows> byAction = SyncCenterService::conflictsByAction();
    if (byAction.size() != 1) return {QString::number(byAction.size()) + " actions"};
    for (const Row &c : byAction.first())
      out << c.value("table").toString() + " " + c.value("op").toString() + " " +
                 c.value("code").toString();
    return out;
  }

  // The desk extends stay-a by two nights to the 24th through the stay edit while the network
  // is gone; meanwhile another desk books the room from the 22nd. The extension comes back
  // refused, and its change-log row waits beside it, unsent.
  void refuseAnOfflineExtension() {
    seed("reserved");
    goOffline();
    const Row stayRow = test::await(HotelSystemService::fetchStayDetail("stay-a"));
    const StayEditInputs in =
        test::await(StayEditService::load(kHotel, "201", stayRow, false, QDate(2026, 12, 19)));
    StayEditState state;
    state.mode = "extend";
    state.extendCount = 2;
    const StayEditPreview preview = computeStayEdit(in, state);
    ASSERT_FALSE(preview.message) << preview.message->toStdString();
    const auto failed =
        test::await(StayEditService::apply(in, state, preview, false, [] { return true; }));
    ASSERT_FALSE(failed) << failed->toStdString();
    test::await(OfflineSync::instance().cycle());
    ASSERT_EQ(LocalDb::outboxCount(), 2);

    onTheBackend(stay("stay-b", "2026-12-22", "2026-12-24"));
    proxy->clearRules();
    test::await(OfflineSync::instance().syncNow());
    EXPECT_EQ(LocalDb::outboxCount(), 0);
    EXPECT_EQ(heldAction(), (QStringList{"hotel_stays update 23P01",
                                         "hotel_stay_changes insert " + Outbox::kHeldCode}));
    EXPECT_TRUE(standin->rows("hotel_stay_changes").isEmpty());
    EXPECT_EQ(backendCheckOut("stay-a"), "2026-12-22");
  }
  static qint64 refusedId() {
    return SyncCenterService::conflictsByAction().value(0).value(0).value("id").toInteger();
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

TEST_F(SyncRefusal, IgnoredOfflineExtensionTakesItsChangeLogRowWithIt) {
  refuseAnOfflineExtension();
  SyncCenterService::ignore(refusedId());
  EXPECT_EQ(SyncCenterService::conflictCount(), 0);
  test::await(OfflineSync::instance().syncNow());
  EXPECT_EQ(LocalDb::outboxCount(), 0);
  EXPECT_TRUE(standin->rows("hotel_stay_changes").isEmpty());
  EXPECT_EQ(backendCheckOut("stay-a"), "2026-12-22");
}

TEST_F(SyncRefusal, RedoneOfflineExtensionGoesWithItsChangeLogRow) {
  refuseAnOfflineExtension();
  OfflineSync &sync = OfflineSync::instance();
  // Redone while the room is still sold: both come back to the sync centre, nothing is stored.
  SyncCenterService::retry(refusedId());
  EXPECT_EQ(LocalDb::outboxCount(), 2);
  test::await(sync.syncNow());
  EXPECT_EQ(heldAction(), (QStringList{"hotel_stays update 23P01",
                                       "hotel_stay_changes insert " + Outbox::kHeldCode}));
  EXPECT_TRUE(standin->rows("hotel_stay_changes").isEmpty());

  // The other booking is cancelled; redone again, the extension and its row are both stored.
  QJsonObject cancelled = stay("stay-b", "2026-12-22", "2026-12-24");
  cancelled.insert("status", "cancelled");
  onTheBackend(cancelled);
  SyncCenterService::retry(refusedId());
  test::await(sync.syncNow());
  EXPECT_EQ(SyncCenterService::conflictCount(), 0);
  EXPECT_EQ(LocalDb::outboxCount(), 0);
  EXPECT_EQ(backendCheckOut("stay-a"), "2026-12-24");
  const QList<QJsonObject> changes = standin->rows("hotel_stay_changes");
  ASSERT_EQ(changes.size(), 1);
  EXPECT_EQ(changes.first().value("stay_id").toString(), "stay-a");
  EXPECT_EQ(changes.first().value("new_check_out").toString(), "2026-12-24");
}

// A second desk checks a guest in while the network is gone; meanwhile the first desk cancels
// that stay and sells its room's nights to another guest. The check-in comes back refused (the
// stay is no longer the confirmed one it was made from) and the room's "occupied" waits beside
// it: the backend's room keeps its status.
TEST_F(SyncRefusal, OfflineCheckInRefusedSetsNoRoomStatusOnTheBackend) {
  seed("reserved");
  goOffline();
  HsController desk;
  desk.providerId = kHotel;
  // The arrival's own day at the hotel: a check-in takes no earlier arrival.
  BusinessClock::setNowForTests(
      [] { return QDateTime(QDate(2026, 12, 19), QTime(10, 0), Qt::UTC); });
  EXPECT_TRUE(test::await(desk.checkInStay("stay-a")));
  BusinessClock::setNowForTests(nullptr);
  OfflineSync &sync = OfflineSync::instance();
  test::await(sync.cycle());
  ASSERT_EQ(LocalDb::outboxCount(), 2);

  QJsonObject cancelled = stay("stay-a", "2026-12-19", "2026-12-22");
  cancelled.insert("status", "cancelled");
  onTheBackend(cancelled);
  onTheBackend(stay("stay-b", "2026-12-20", "2026-12-23"));
  proxy->clearRules();
  test::await(sync.syncNow());
  EXPECT_EQ(LocalDb::outboxCount(), 0);
  EXPECT_EQ(heldAction(), (QStringList{"hotel_stays update " + Outbox::kStaleCode,
                                       "hotel_rooms update " + Outbox::kHeldCode}));
  EXPECT_EQ(backendRow("hotel_rooms", "room-201").value("status").toString(), "reserved");
  EXPECT_EQ(backendRow("hotel_stays", "stay-a").value("status").toString(), "cancelled");
}

#endif
