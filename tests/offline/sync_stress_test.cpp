// Full syncs back to back on a hotel where every full pull brings thousands of changed rows
// (another desk rewrites the note of every expense), while the front desk checks guests in at
// a random pace: the synchroniser, the desk's reloads and the work done apart from the window
// all run against the backend stand-in over loopback. Run under the sanitizers, with freed
// memory filled, a resume that reaches freed memory ends the run.
#if __has_include("backend_standin.h")

#include "owner_sign_in.h"
#include "test_support.h"

#include "backend_standin.h"
#include "features/hotel_common/business_clock.h"
#include "features/stays/hs_controller.h"
#include "features/stays/hs_data.h"
#include "offline/desktop_auth.h"
#include "offline/local_db.h"
#include "offline/local_query.h"
#include "offline/offline_sync.h"
#include "offline/table_pull.h"

#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QString kHotel = QStringLiteral("0b8f5a1e-4c7d-4e2a-9d3b-5f6e7a8b9c01");
constexpr int kRooms = 24;
constexpr int kExpenses = 3000; // past TablePull::kRowsWrittenApart: written apart every pull
constexpr int kPayments = 2500; // its new cursor is worked out apart too
constexpr int kLimitMs = 1500;

class SyncStress : public ::testing::Test {
public:
  void SetUp() override {
    static_assert(kExpenses >= TablePull::kRowsWrittenApart);
    static_assert(kPayments >= TablePull::kRowsWrittenApart);
    ASSERT_TRUE(test::startBehindProxy(backendDir.file("standin.db"), standin, proxy));
    test::signInOwnerThrough(*standin, proxy->url(), kHotel, "desk@stress.test",
                             "stress-pass-5521");
    OfflineSync::resetForTests();
    HsData::resetForTests();
    const QDateTime noon(QDate::currentDate(), QTime(12, 0), Qt::UTC);
    BusinessClock::setNowForTests([noon] { return noon; });
    today = BusinessClock::today();
    seed();
  }
  void TearDown() override {
    OfflineSync::resetForTests();
    HsData::resetForTests();
    BusinessClock::setNowForTests(nullptr);
    DesktopAuth::resetForTests();
    BackendClient::setInstance(nullptr);
    proxy.reset();
    standin.reset();
  }

  QString d(int offset) const { return today.addDays(offset).toString(Qt::ISODate); }

  void seed() {
    const QString stamp = QStringLiteral("2026-01-01T10:00:00Z");
    standin->putRows("hotel_system_settings", {QJsonObject{{"provider_id", kHotel},
                                                           {"enabled", true},
                                                           {"accept_platform_requests", false}}});
    standin->putRows("hotel_room_types", {QJsonObject{{"id", "t1"},
                                                      {"provider_id", kHotel},
                                                      {"name", "مزدوجة"},
                                                      {"base_price", 200},
                                                      {"capacity", 2}}});
    QList<QJsonObject> rooms, stays, payments;
    for (int i = 0; i < kRooms; ++i) {
      const QString n = QString::number(101 + i);
      rooms << QJsonObject{{"id", "room-" + n},    {"provider_id", kHotel}, {"room_number", n},
                           {"room_type_id", "t1"}, {"status", "reserved"},  {"updated_at", stamp}};
      stays << QJsonObject{
          {"id", "stay-" + n}, {"provider_id", kHotel},     {"room_id", "room-" + n},
          {"check_in", d(0)},  {"check_out", d(2)},         {"status", "confirmed"},
          {"total", 400},      {"guest_name", "نزيل " + n}, {"updated_at", stamp}};
    }
    for (int i = 0; i < kPayments; ++i)
      payments << QJsonObject{{"id", QStringLiteral("pay-%1").arg(i)},
                              {"provider_id", kHotel},
                              {"stay_id", QStringLiteral("old-%1").arg(i % 400)},
                              {"amount", 100 + i % 50},
                              {"method", "cash"},
                              {"created_at", stamp},
                              {"updated_at", stamp}};
    standin->putRows("hotel_rooms", rooms);
    standin->putRows("hotel_stays", stays);
    standin->putRows("hotel_payments", payments);
    rewriteExpenses();
  }

  // Another desk rewrites the note of every expense.
  void rewriteExpenses() {
    ++round;
    QList<QJsonObject> rows;
    rows.reserve(kExpenses);
    for (int i = 0; i < kExpenses; ++i)
      rows << QJsonObject{
          {"id", QStringLiteral("exp-%1").arg(i)},
          {"provider_id", kHotel},
          {"expense_date", d(-(i % 300))},
          {"category", "صيانة"},
          {"amount", 10 + i % 90},
          {"note", QStringLiteral("دورة %1").arg(round)},
          {"created_at", "2026-01-01T10:00:00Z"},
          {"updated_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    standin->putRows("hotel_expenses", rows);
  }

  test::TempFolder backendDir;
  test::FreshDb db;
  std::unique_ptr<BackendStandIn> standin;
  std::unique_ptr<FaultProxy> proxy;
  QDate today;
  int round = 0;
};

} // namespace

TEST_F(SyncStress, CheckInsAtARandomPaceWhileLargeFullSyncsRunBackToBack) {
  ASSERT_TRUE(test::await(OfflineSync::instance().initialPull(kHotel)));
  HsController desk;
  test::await(desk.init(kHotel));
  // Some tables answer just as the time limit of their request runs out, while the window's
  // thread is busy with the large tables: an answer and its time limit often meet in one turn
  // of the event loop.
  OfflineSync::setRequestLimitForTests(kLimitMs);
  for (const char *table : {"hotel_rooms", "hotel_room_types", "hotel_system_settings"})
    proxy->addRule({"GET",
                    QStringLiteral("/rest/v1/") + table,
                    FaultProxy::Fault::Slow,
                    0,
                    {},
                    kLimitMs - 40,
                    -1,
                    0});
  OfflineSync::instance().start(kHotel); // its own cycles, quick checks and debounced pushes too

  // The seed is printed so that a failing order of events can be run again.
  const quint32 seed = QRandomGenerator::global()->generate();
  SCOPED_TRACE("seed " + std::to_string(seed));
  QRandomGenerator random(seed);

  QStringList waiting;
  for (int i = 0; i < kRooms; ++i)
    waiting << QStringLiteral("stay-%1").arg(101 + i);
  int checkedIn = 0;
  int checkInsRunning = 0;
  QTimer pace;
  pace.setSingleShot(true);
  const auto next = [&] { pace.start(int(random.bounded(50, 600))); };
  QObject::connect(&pace, &QTimer::timeout, [&] {
    if (waiting.isEmpty()) return;
    const QString stay = waiting.takeFirst();
    ++checkInsRunning;
    [](HsController &desk, QString stay, int &done, int &running) -> QCoro::Task<void> {
      if (co_await desk.checkInStay(stay)) ++done;
      --running;
    }(desk, stay, checkedIn, checkInsRunning);
    next();
  });
  next();

  const int syncs = 3 + int(random.bounded(13));
  for (int i = 0; i < syncs; ++i) {
    rewriteExpenses();
    test::await(OfflineSync::instance().syncNow());
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.isEmpty() && checkInsRunning == 0; }, 120000));
  // What is still queued goes with the next syncs, the backend answering in time again.
  proxy->clearRules();
  OfflineSync::setRequestLimitForTests(OfflineSync::kRequestLimitMs);
  for (int i = 0; i < 5 && LocalDb::outboxCount() > 0; ++i)
    test::await(OfflineSync::instance().syncNow());
  OfflineSync::instance().stop();
  EXPECT_EQ(LocalDb::outboxCount(), 0);
  // The desk's last reload ends before the test does.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !desk.loading && !desk.reloadingAfterPull() && LocalQuery::inFlight() == 0; },
      120000));

  EXPECT_EQ(checkedIn, kRooms);
  EXPECT_EQ(LocalDb::conflictCount(), 0);
  for (const QJsonObject &s : standin->rows("hotel_stays"))
    EXPECT_EQ(s.value("status").toString(), "in_house") << s.value("id").toString().toStdString();
  for (const QJsonObject &r : standin->rows("hotel_rooms"))
    EXPECT_EQ(r.value("status").toString(), "occupied") << r.value("id").toString().toStdString();
  // Every rewrite of the notes reached the replica's expenses at some pull.
  EXPECT_EQ(LocalDb::all("hotel_expenses").size(), kExpenses);
}

#endif
