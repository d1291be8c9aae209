/*
 * These tests check how the hotel desk's controller turns stored rows into what the desk shows,
 * who may open which section, and how its money figures come out. The loading tests put rows into
 * the local replica first and then call init(), because the lists are built during that load. The
 * figure and page tests fill a bare controller by hand and load nothing. The last group adds a
 * fake backend and a counting hook to the load, to follow a row from a pull through the replica to
 * the open desk and to count the reloads it causes.
 */
#include "desk_controller_fixture.h"
#include "features/hotel_common/business_clock.h"
#include "offline/table_pull.h"
#include "platform/backend/backend_client.h"
#include "support/fake_backend.h"
#include "support/gate.h"

#include <QTest>

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

#include <memory>

using namespace desk;

namespace {

// Writes one money row for a stay straight into the replica, so the stay must already have its id.
// Only payments carry a method, and the kind is left out when empty, as for folio charges.
void putMoney(const QString &table, const QString &stayId, double amount,
              const QString &kind = {}) {
  Row r{{"id", newId()},
        {"provider_id", kHotel},
        {"stay_id", stayId},
        {"amount", amount},
        {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
  if (table == "hotel_payments") r.insert("method", "cash");
  if (!kind.isEmpty()) r.insert("kind", kind);
  LocalDb::put(table, keyOf(table, r), r);
}

} // namespace

// Follows one in-house stay through payments, adjustments and charges, beside a booking that must
// be hidden and one that must show.
TEST_F(ControllerTest, LoadBuildsReservationsWithTheirMoney) {
  // Three nights for 300, with today inside the stay, so one night is worth 100.
  const QString inHouse = stay("r101", day(-2), day(1), "in_house", 300);
  putMoney("hotel_payments", inHouse, 200);
  putMoney("hotel_payments", inHouse, 50);
  putMoney("hotel_adjustments", inHouse, 30, "refund");
  putMoney("hotel_adjustments", inHouse, 10, "discount");
  putMoney("hotel_folio_charges", inHouse, 40);
  // A cancelled stay hides its marketplace booking; an open request shows.
  Row cancelled = doc("hotel_stays", stay("", day(3), day(5), "cancelled"));
  cancelled["booking_id"] = "B-gone";
  // The row keeps its id, so this replaces the stay stored just above instead of adding a second
  // one.
  put("hotel_stays", cancelled);
  // The two bookings differ only in their id, so only the link from the cancelled stay can explain
  // why one is hidden.
  for (const char *id : {"B-gone", "B-open"})
    put("bookings", {{"id", id},
                     {"provider_id", kHotel},
                     {"room_type_id", "t-single"},
                     {"check_in", day(2)},
                     {"check_out", day(4)},
                     {"amount", 180.0},
                     {"status", "pending"},
                     {"customer_name", "ليلى"},
                     {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
  put("hotel_expenses", {{"id", newId()},
                         {"provider_id", kHotel},
                         {"category", "كهرباء"},
                         {"amount", 75.5},
                         {"note", QJsonValue()},
                         {"expense_date", day(0)}});

  init();

  EXPECT_FALSE(c.loading);
  EXPECT_TRUE(c.mode);
  ASSERT_EQ(c.rooms.size(), 3);
  EXPECT_EQ(c.rooms[2].number, "201");
  EXPECT_EQ(c.rooms[2].type, "مفردة");
  // The in-house stay and the open booking are left; the cancelled stay is not listed either.
  ASSERT_EQ(c.reservations.size(), 2);
  const HsReservation &s = c.reservations[0];
  EXPECT_EQ(s.status, HsResStatus::inHouse);
  EXPECT_EQ(s.room, "101");
  EXPECT_EQ(s.inDay, -2);
  EXPECT_EQ(s.outDay, 1);
  // Payments less the refund: 200 + 50 - 30 = 220. The discount does not touch this figure.
  EXPECT_DOUBLE_EQ(s.paid, 220);
  // Folio charges less the discount: 40 - 10 = 30.
  EXPECT_DOUBLE_EQ(s.extras, 30);
  // A booking without a stay of its own is listed under its booking id with "b_" in front.
  EXPECT_EQ(c.reservations[1].id, "b_B-open");
  EXPECT_EQ(c.reservations[1].status, HsResStatus::pending);
  ASSERT_EQ(c.expenses.size(), 1);
  // The null note is shown as a dash.
  EXPECT_EQ(c.expenses[0].note, "—");
  // The stay's total spread over its nights, 300 / 3, whatever has been paid so far.
  EXPECT_DOUBLE_EQ(c.todayRoomRevenue(), 100);
  EXPECT_EQ(c.guestOfRoom("101")->id, inHouse);
  EXPECT_EQ(c.zvPendingCount(), 1);
  EXPECT_TRUE(toasts.isEmpty());
}

// At 03:00 in the hotel's zone a day starting at midnight is today, one
// starting at 06:00 still yesterday: the first load counts by the hotel's hour.
TEST_F(ControllerTest, OffsetsCountFromTheHotelsOwnDayStart) {
  const QDateTime utc(QDateTime::currentDateTimeUtc().date(), QTime(1, 0), Qt::UTC);
  BusinessClock::setNowForTests([utc] { return utc; });
  // Set to differ from the stored hour 0, so the test fails if the load counts days before it has
  // read the settings. With a start at 6 the business day would still be yesterday and the stay
  // would read 1 and 3 instead of 0 and 2.
  BusinessClock::setDayStartHour(6);
  put("hotel_system_settings", {{"provider_id", kHotel},
                                {"enabled", true},
                                {"accept_platform_requests", true},
                                {"day_start_hour", 0}});
  const QString today = sv::d(utc.date());
  stay("r101", today, sv::d(utc.date().addDays(2)));
  init();
  // The clock and the start hour are static and outlive this test. Both are put back before the
  // checks, because a failing ASSERT leaves the function at once; the loaded hour is read out
  // first.
  BusinessClock::setNowForTests(nullptr);
  const int hour = BusinessClock::dayStartHour();
  BusinessClock::setDayStartHour(6);
  EXPECT_EQ(hour, 0);
  ASSERT_EQ(c.reservations.size(), 1);
  EXPECT_EQ(c.reservations[0].inDay, 0);
  EXPECT_EQ(c.reservations[0].outDay, 2);
}

// Each row brings one edge: a price with a fraction, a missing capacity, one too large, one of
// zero, and a name used twice.
TEST_F(ControllerTest, RoomTypesFillThePricingTables) {
  put("room_types", {{"id", "t-fam"},
                     {"provider_id", kHotel},
                     {"name", "عائلية"},
                     {"price_per_night", 249.5},
                     {"capacity", QJsonValue()},
                     {"is_active", true}});
  put("room_types", {{"id", "t-big"},
                     {"provider_id", kHotel},
                     {"name", "جناح"},
                     {"price_per_night", 500.0},
                     {"capacity", 20},
                     {"is_active", true}});
  put("room_types", {{"id", "t-zero"},
                     {"provider_id", kHotel},
                     {"name", "صغيرة"},
                     {"price_per_night", 10.0},
                     {"capacity", 0},
                     {"is_active", true}});
  // Same name as "مزدوجة" and dearer: the later row wins.
  put("room_types", {{"id", "t-double2"},
                     {"provider_id", kHotel},
                     {"name", "مزدوجة"},
                     {"price_per_night", 170.0},
                     {"capacity", 3},
                     {"is_active", true}});
  init();
  // Prices are held as whole numbers: 249.5 becomes 250.
  EXPECT_EQ(HsData::prices.value("عائلية"), 250);
  // A missing capacity counts as 2; a given one is kept between 1 and 12, so 20 becomes 12 and 0
  // becomes 1.
  EXPECT_EQ(HsData::capacities.value("عائلية"), 2);
  EXPECT_EQ(HsData::capacities.value("جناح"), 12);
  EXPECT_EQ(HsData::capacities.value("صغيرة"), 1);
  // The id and the price under a shared name must come from the same row, here the one at 170.
  EXPECT_EQ(c.typeIds.value("مزدوجة"), "t-double2");
  EXPECT_EQ(HsData::prices.value("مزدوجة"), 170);
  EXPECT_FALSE(HsData::prices.contains("قديمة")); // inactive
  EXPECT_FALSE(HsData::prices.contains("فردية")); // the defaults are gone
  // Lists and the default choice follow the order read, the cheapest first,
  // not the names' alphabetical order.
  EXPECT_EQ(HsData::types(), QStringList({"صغيرة", "مفردة", "مزدوجة", "عائلية", "جناح"}));
}

TEST_F(ControllerTest, DeskSwitchedOffReadsNoLists) {
  put("hotel_system_settings", {{"provider_id", kHotel}, {"enabled", false}});
  // Stored so that the empty list below shows the load was skipped, not that there was nothing to
  // read.
  stay("r101", day(0), day(2));
  init();
  EXPECT_FALSE(c.mode);
  EXPECT_TRUE(c.rooms.isEmpty());
  EXPECT_TRUE(c.reservations.isEmpty());
}

TEST_F(ControllerTest, OutletRoleLoadsNothing) {
  stay("r101", day(0), day(2));
  // The role is set by hand and refresh() called directly, so the load starts with the outlet role
  // in place.
  c.providerId = kHotel;
  c.access.role = "outlet";
  test::await(c.refresh());
  EXPECT_TRUE(c.rooms.isEmpty());
  EXPECT_TRUE(c.reservations.isEmpty());
}

// Each case lists sections that must open and sections that must stay shut. A section name the
// controller does not know is refused even to the owner.
TEST(HsControllerPages, SectionsFollowOwnerRoleAndPermissions) {
  struct Case {
    const char *who;
    HotelAccess access;
    bool outletManager;
    QStringList allowed;
    QStringList refused;
  };
  HotelAccess owner;
  owner.isOwner = true;
  HotelAccess reception;
  reception.role = "reception";
  reception.perms = {{"res", true}, {"ci", false}};
  HotelAccess outlet;
  outlet.role = "outlet";
  // Both flags are on, yet "set" and "res" are refused below: for this role the permissions do not
  // open those sections.
  outlet.perms = {{"set", true}, {"res", true}};
  HotelAccess auditor;
  auditor.role = "accountant";
  auditor.perms = {{"audit", true}, {"pay", true}};
  // The outlet manager differs from the outlet only in the flag, which adds "att". The last case
  // is a default HotelAccess, which still opens "home" and "cus" but not "board", "res" or "out".
  const Case cases[] = {
      {"owner", owner, false, {"profile", "activity", "contract", "set", "rep"}, {"xyz"}},
      {"reception with res",
       reception,
       false,
       {"home", "board", "res", "zv", "cus", "direct"},
       {"acc", "rep", "set", "profile", "activity", "contract", "house", "tre", "staff", "xyz"}},
      {"outlet", outlet, false, {"out"}, {"att", "home", "res", "set", "cus"}},
      {"outlet manager", outlet, true, {"out", "att"}, {"home"}},
      {"auditor", auditor, false, {"activity", "acc", "staff"}, {"contract", "profile", "board"}},
      {"failed access", HotelAccess{}, false, {"home", "cus"}, {"board", "res", "out"}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.who);
    HsController c;
    c.access = k.access;
    c.setOutletManager(k.outletManager);
    for (const QString &s : k.allowed)
      EXPECT_TRUE(c.canPage(s)) << k.who << " " << s.toStdString();
    for (const QString &s : k.refused)
      EXPECT_FALSE(c.canPage(s)) << k.who << " " << s.toStdString();
  }
  // A new controller refuses "out" until setOutletAccess() is called.
  HsController c;
  EXPECT_FALSE(c.canPage("out"));
  c.setOutletAccess();
  EXPECT_TRUE(c.canPage("out"));
}

TEST(HsControllerFigures, AccountsSummaryAndDailyLists) {
  HsController c;
  c.commissionRate = 10;
  // The total is 90 a night, so an expected nightly revenue can be read straight off the case.
  const auto res = [](bool platform, HsResStatus status, double paid, int in, int out) {
    HsReservation r;
    r.platform = platform;
    r.status = status;
    r.paid = paid;
    r.inDay = in;
    r.outDay = out;
    r.total = 90.0 * (out - in);
    return r;
  };
  // Days are offsets from today. The six stays cover a departure today, a past departure, a stay
  // over tonight, an arrival today, an arrival overdue since yesterday, and a pending request.
  c.reservations = {
      res(true, HsResStatus::inHouse, 1000, -3, 0), res(true, HsResStatus::checkedOut, 255, -5, -1),
      res(false, HsResStatus::inHouse, 400, -1, 2), res(false, HsResStatus::confirmed, 50, 0, 2),
      res(false, HsResStatus::confirmed, 0, -1, 1), res(true, HsResStatus::pending, 0, 1, 2)};
  c.expenses = {HsExpense{"ماء", 100, "—", 0}, HsExpense{"غاز", 20.5, "—", -2}};
  c.rooms = {HsRoom{"1", 1, "x", HsRoomStatus::available, "a"},
             HsRoom{"2", 1, "x", HsRoomStatus::occupied, "b"}};
  EXPECT_DOUBLE_EQ(c.revenueZv(), 1255);
  // Ten percent of 1255 is 125.5, rounded up to 126.
  EXPECT_DOUBLE_EQ(c.commissionZv(), 126);
  // Of the three internal stays only the one in house counts; the two confirmed ones do not.
  EXPECT_EQ(c.internalCount(), 1);
  EXPECT_DOUBLE_EQ(c.systemFee(), 1);
  // 1000 + 255 + 400. The 50 already paid on a stay that is only confirmed is left out.
  EXPECT_DOUBLE_EQ(c.revenuePaid(), 1655);
  EXPECT_DOUBLE_EQ(c.expensesTotal(), 120.5);
  EXPECT_DOUBLE_EQ(c.net(), 1655 - 120.5 - 126 - 1);
  // Only the confirmed stay with arrival day 0.
  EXPECT_EQ(c.arrivalsToday().size(), 1);
  // Also takes in the guest who was due yesterday, so an overdue arrival can still be checked in.
  EXPECT_EQ(c.readyToCheckIn().size(), 2);
  // The in-house stay whose last day is 0. The one that left yesterday is already checked out.
  EXPECT_EQ(c.departuresToday().size(), 1);
  const HsStats s = c.stats();
  EXPECT_EQ(s.available, 1);
  EXPECT_EQ(s.arrivals, 1);
  EXPECT_EQ(s.departures, 1);
  // Only the in-house stay spanning tonight: 270 over 3 nights.
  EXPECT_DOUBLE_EQ(c.todayRoomRevenue(), 90);
  EXPECT_EQ(c.pending().size(), 1);
}

// The cases sit on both sides of a half: 2.5 gives 3 and 2.4 gives 2. The long sum must be treated
// as 5095, whose tenth is 509.5 and gives 510; taken as the raw binary sum it would fall just
// below the half and give 509. Without a rate the commission is 0.
TEST(HsControllerFigures, CommissionIsTheHotelsRateOfTheRevenueRoundedHalfAway) {
  const struct {
    QList<double> paid;
    double commission;
    std::optional<double> rate = 10;
  } cases[] = {
      {{1255}, 126},
      {{1244.9}, 124},
      {{25}, 3},
      {{24}, 2},
      // Sums to 5094.999999999999 in binary floating point: 5095 stands.
      {{1971.27, 708.87, 1290.84, 413.91, 686.36, 23.75}, 510},
      {{}, 0},
      {{1000}, 124, 12.4},
      {{1000}, 0, std::nullopt},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(testing::Message() << "commission " << k.commission);
    HsController c;
    c.commissionRate = k.rate;
    for (double p : k.paid) {
      HsReservation r;
      r.platform = true;
      r.status = HsResStatus::checkedOut;
      r.paid = p;
      c.reservations << r;
    }
    EXPECT_DOUBLE_EQ(c.commissionZv(), k.commission) << c.revenueZv();
  }
}

// A confirmed stay counts as the room's guest only while the room is marked reserved, and a
// checked-out stay does not count even then.
TEST(HsControllerGuest, GuestOfRoomNeedsInHouseOrAReservedRoom) {
  HsController c;
  HsReservation r;
  r.id = "s1";
  r.room = "101";
  r.status = HsResStatus::confirmed;
  c.reservations = {r};
  c.rooms = {HsRoom{"101", 1, "x", HsRoomStatus::available, "r101"}};
  EXPECT_FALSE(c.guestOfRoom("101"));
  c.rooms[0].status = HsRoomStatus::reserved;
  EXPECT_EQ(c.guestOfRoom("101")->id, "s1");
  c.reservations[0].status = HsResStatus::checkedOut;
  EXPECT_FALSE(c.guestOfRoom("101"));
  // An unknown room number or reservation id throws, whereas a room without a guest gives an empty
  // result.
  EXPECT_THROW(c.roomByNumber("999"), std::out_of_range);
  EXPECT_THROW(c.resById("nope"), std::out_of_range);
}

namespace {

// An open desk while the synchroniser pulls from a backend that holds what the replica holds.
class PulledDeskTest : public ControllerTest {
protected:
  void SetUp() override {
    ControllerTest::SetUp();
    backend = new test::FakeBackend;
    backend->rpcHandler = [](const QString &, const QJsonObject &) { return QJsonValue(); };
    BackendClient::setInstance(backend);
    OfflineSync::resetForTests();
    // The backend starts with the rows the replica already has, so whatever a later pull brings is
    // what the test itself added.
    for (const TablePull::Rule &rule : TablePull::rules())
      for (const Row &r : LocalDb::all(rule.table))
        backend->tables[rule.table].append(r);
    savedMarket_ = HsController::marketLoadHook;
    // Every load of the desk is counted, and held while `hold` is set.
    HsController::marketLoadHook = [this](HsController &, QString) -> QCoro::Task<void> {
      // Counted before the wait and again after it, so loads is ahead of passed while a load is
      // held. A held load uses this fixture when it resumes, so a test must open the gate and let
      // it finish before TearDown.
      ++loads;
      if (hold) co_await qCoro(&gate, &test::Gate::opened);
      ++passed;
    };
    ASSERT_TRUE(pull()); // the replica in the backend's own shape
  }
  void TearDown() override {
    // The hook is static and captures this fixture, so it must be put back before the fixture goes
    // away.
    HsController::marketLoadHook = savedMarket_;
    OfflineSync::resetForTests();
    BackendClient::setInstance(nullptr);
    ControllerTest::TearDown();
  }

  bool pull() { return test::await(OfflineSync::instance().initialPull(kHotel)); }
  // A stay made on the backend by another desk, arriving today.
  QString stayOnBackend(const QString &room, const QString &guest) {
    // The row goes only into the backend's table; the desk can learn of it through a pull and no
    // other way.
    const QString id = newId();
    backend->tables["hotel_stays"].append(
        QJsonObject{{"id", id},
                    {"provider_id", kHotel},
                    {"room_id", room},
                    {"room_type_id", "t-double"},
                    {"guest_name", guest},
                    {"check_in", day(0)},
                    {"check_out", day(2)},
                    {"status", "confirmed"},
                    {"total", 300.0},
                    {"paid", 0.0},
                    {"source", "internal"},
                    {"updated_at", iso(QDateTime::currentDateTimeUtc())}});
    return id;
  }
  // Sorted, because stays with the same arrival day come in no fixed order.
  static QStringList guestsOf(const QList<HsReservation> &list) {
    QStringList out;
    for (const HsReservation &r : list)
      out << r.guest;
    out.sort();
    return out;
  }

  test::FakeBackend *backend = nullptr;
  test::Gate gate;
  bool hold = false;
  int loads = 0;
  int passed = 0; // loads past the hold

private:
  std::function<QCoro::Task<void>(HsController &, QString)> savedMarket_;
};

} // namespace

// A pull that brings a new stay while the desk is open: the desk reloads and lists it among
// the reservations and today's arrivals; a pull that brings nothing new reloads nothing.
TEST_F(PulledDeskTest, APullThatBringsANewStayWhileTheDeskIsOpenShowsIt) {
  init();
  ASSERT_TRUE(c.reservations.isEmpty());
  int changes = 0;
  QObject::connect(&c, &HsController::changed, [&] { ++changes; });
  // Opening the desk has already loaded once, so the tests count from here.
  const int loaded = loads;

  ASSERT_TRUE(pull());
  // Lets waiting work run first, so that a reload still on its way would be counted.
  drainQueries();
  EXPECT_EQ(loads, loaded);
  EXPECT_EQ(changes, 0);

  stayOnBackend("r102", "ليلى");
  ASSERT_TRUE(pull());
  // The reload goes on after pull() has returned, so the test waits for the signal before reading
  // the lists.
  ASSERT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, 30000));
  ASSERT_EQ(c.reservations.size(), 1);
  EXPECT_EQ(guestsOf(c.arrivalsToday()), QStringList{"ليلى"});
  EXPECT_EQ(c.reservations.first().room, "102");
  EXPECT_EQ(loads, loaded + 1);
}

// Pulls that land while the desk reloads after one are served by one more reload after it.
TEST_F(PulledDeskTest, PullsDuringAReloadGiveOneMoreReload) {
  init();
  const int loaded = loads;
  // Set only after init(), which would otherwise wait at the closed gate and never return.
  hold = true;
  stayOnBackend("r101", "سالم");
  ASSERT_TRUE(pull());
  ASSERT_TRUE(QTest::qWaitFor([&] { return loads == loaded + 1; }, 30000)); // held
  stayOnBackend("r102", "منى");
  ASSERT_TRUE(pull());
  stayOnBackend("r201", "خالد");
  ASSERT_TRUE(pull());
  // The first reload is still held, and the two later pulls have not started another beside it.
  EXPECT_EQ(loads, loaded + 1);
  // Cleared before the gate opens, so that the follow-up reload passes straight through instead of
  // waiting for a signal that has already been sent.
  hold = false;
  gate.open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.reservations.size() == 3; }, 30000));
  drainQueries();
  // One load for the first pull and one for the other two together.
  EXPECT_EQ(loads, loaded + 2);
  EXPECT_EQ(guestsOf(c.reservations), (QStringList{"خالد", "سالم", "منى"}));
}

// A desk that is gone is left alone by the pulls after it.
TEST_F(PulledDeskTest, APullAfterTheDeskIsGoneReloadsNothing) {
  // Held by pointer, unlike the fixture's own desk, so it can be destroyed in the middle of a
  // load.
  auto desk = std::make_unique<HsController>();
  test::await(desk->init(kHotel));
  const int loaded = loads;
  hold = true;
  stayOnBackend("r101", "سالم");
  ASSERT_TRUE(pull());
  ASSERT_TRUE(QTest::qWaitFor([&] { return loads == loaded + 1; }, 30000)); // held
  // The load is still suspended at the gate when its controller goes away.
  desk.reset();
  stayOnBackend("r102", "منى");
  ASSERT_TRUE(pull());
  hold = false;
  gate.open();
  // The held load must get past the gate after its desk has gone, and only then is the count
  // final.
  ASSERT_TRUE(QTest::qWaitFor([&] { return passed == loads; }, 30000));
  drainQueries();
  // Only the load begun before the desk went away; the second pull started none.
  EXPECT_EQ(loads, loaded + 1);
}
