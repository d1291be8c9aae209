#include "desk_controller_fixture.h"

#include "features/hotel_common/business_clock.h"
#include "support/time_zone.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace desk;

namespace {

Rows where(const Rows &rows, const QString &column, const QJsonValue &value) {
  Rows out;
  for (const Row &r : rows)
    if (r.value(column) == value) out << r;
  return out;
}

HsNewReservation walkIn() {
  HsNewReservation r;
  r.guestName = "أحمد علي";
  r.phone = "0912345678";
  r.docType = "passport";
  r.docNumber = "P123";
  r.typeName = "مزدوجة";
  r.checkInDay = 1;
  r.nights = 2;
  r.total = 300;
  return r;
}

} // namespace

TEST_F(ControllerTest, NewReservationStoresStayCompanionsAndPayment) {
  init();
  const int before = LocalDb::outbox().size();
  HsNewReservation r = walkIn();
  r.companions = {{"D1", "سعاد"}, {"", "منى"}};
  r.payMethod = "cash";
  r.paidNow = 150;
  EXPECT_TRUE(test::await(c.addReservation(r)));

  const Rows stays = rowsOf("hotel_stays");
  ASSERT_EQ(stays.size(), 1);
  const Row s = stays[0];
  EXPECT_EQ(s.value("status"), "confirmed");
  EXPECT_EQ(s.value("source"), "internal");
  EXPECT_EQ(s.value("check_in"), day(1));
  EXPECT_EQ(s.value("check_out"), day(3));
  EXPECT_TRUE(s.value("room_id").isNull());
  EXPECT_EQ(s.value("room_type_id"), "t-double");
  const Rows guests = where(rowsOf("hotel_stay_guests"), "stay_id", s.value("id"));
  ASSERT_EQ(guests.size(), 2);
  const Rows pays = rowsOf("hotel_payments");
  ASSERT_EQ(pays.size(), 1);
  EXPECT_EQ(pays[0].value("amount").toDouble(), 150);
  EXPECT_FALSE(pays[0].contains("agency_id"));
  EXPECT_EQ(outboxSince(before),
            QStringList({"hotel_stays:insert", "hotel_stay_guests:insert",
                         "hotel_stay_guests:insert", "hotel_payments:insert"}));
  // The reload shows it.
  ASSERT_EQ(c.reservations.size(), 1);
  EXPECT_EQ(c.reservations[0].inDay, 1);
  EXPECT_DOUBLE_EQ(c.reservations[0].paid, 150);
}

TEST_F(ControllerTest, NewReservationRefusalsStoreNothing) {
  init();
  struct Case {
    const char *what;
    std::function<void(HsNewReservation &)> change;
    QString toast; // empty: nothing shown
  };
  const Case cases[] = {
      {"agency credit without agency",
       [](HsNewReservation &r) {
         r.payMethod = "agency_credit";
         r.paidNow = 100;
       },
       "اختر الوكالة أو الشركة التي يُقيَّد عليها الحساب الآجل."},
      {"unknown method",
       [](HsNewReservation &r) {
         r.payMethod = "barter";
         r.paidNow = 10;
       },
       "طريقة الدفع غير معروفة."},
      {"type not active", [](HsNewReservation &r) { r.typeName = "قديمة"; },
       "نوع الغرفة «قديمة» غير متاح، لم يُحفظ الحجز."},
      {"negative total", [](HsNewReservation &r) { r.total = -1; }, "مبلغ الإقامة غير صالح."},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    toasts.clear();
    HsNewReservation r = walkIn();
    k.change(r);
    const int before = LocalDb::outbox().size();
    EXPECT_FALSE(test::await(c.addReservation(r))) << k.what;
    EXPECT_TRUE(rowsOf("hotel_stays").isEmpty()) << k.what;
    EXPECT_EQ(LocalDb::outbox().size(), before) << k.what;
    EXPECT_EQ(toasts, k.toast.isEmpty() ? QStringList() : QStringList{k.toast}) << k.what;
  }
  // Cash with nothing paid is a stay without a payment.
  HsNewReservation r = walkIn();
  r.payMethod = "cash";
  EXPECT_TRUE(test::await(c.addReservation(r)));
  EXPECT_EQ(rowsOf("hotel_stays").size(), 1);
  EXPECT_TRUE(rowsOf("hotel_payments").isEmpty());
}

TEST_F(ControllerTest, GroupBookingStoresOneGroupAndARowPerRoom) {
  init();
  HsGroupBooking g;
  g.billMode = "single";
  g.contactName = "خالد";
  g.groupName = "رحلة";
  g.docNumber = "ID9";
  g.checkInDay = 0;
  g.nights = 3;
  g.prices = {{"مزدوجة", {400, "عرض", 10}}, {"مفردة", {240, "", 0}}};
  g.rooms = {{"مفردة", 1}, {"مزدوجة", 2}}; // written and numbered in this order
  EXPECT_TRUE(test::await(c.addGroupReservation(g)));

  const Rows groups = rowsOf("hotel_booking_groups");
  ASSERT_EQ(groups.size(), 1);
  EXPECT_EQ(groups[0].value("rooms_count").toInt(), 3);
  QStringList names;
  for (const HsReservation &s : c.reservations)
    names << s.guest + "|" + s.type;
  names.sort(); // stays of one arrival day come in no particular order
  EXPECT_EQ(names, QStringList({"خالد — رحلة (1)|مفردة", "خالد — رحلة (2)|مزدوجة",
                                "خالد — رحلة (3)|مزدوجة"}));
  for (const Row &s : rowsOf("hotel_stays")) {
    EXPECT_EQ(s.value("group_id"), groups[0].value("id"));
    EXPECT_EQ(s.value("doc_type"), "id_card");
  }

  // Nothing asked, or a type that is not there: nothing stored.
  HsGroupBooking none = g;
  none.rooms = {{"مزدوجة", 0}};
  EXPECT_FALSE(test::await(c.addGroupReservation(none)));
  HsGroupBooking bad = g;
  bad.rooms = {{"مزدوجة", 1}, {"ملكية", 1}};
  EXPECT_FALSE(test::await(c.addGroupReservation(bad)));
  EXPECT_EQ(rowsOf("hotel_booking_groups").size(), 1);
  EXPECT_EQ(rowsOf("hotel_stays").size(), 3);
}

TEST_F(ControllerTest, AssigningARoomDependsOnTheArrivalDay) {
  const QString today = stay("", day(0), day(2));
  const QString later = stay("", day(1), day(3));
  init();
  QStringList checkedIn;
  c.onCheckedIn = [&](const QString &room, const QString &, const QDateTime &, const QDate &out) {
    checkedIn << room + "@" + sv::d(out);
  };
  EXPECT_TRUE(test::await(c.assignRoom(today, "101")));
  EXPECT_TRUE(test::await(c.assignRoom(later, "102")));
  EXPECT_EQ(doc("hotel_stays", today).value("status"), "in_house");
  EXPECT_EQ(doc("hotel_stays", today).value("room_id"), "r101");
  EXPECT_EQ(doc("hotel_rooms", "r101").value("status"), "occupied");
  EXPECT_EQ(doc("hotel_stays", later).value("status"), "confirmed");
  EXPECT_EQ(doc("hotel_rooms", "r102").value("status"), "reserved");
  EXPECT_EQ(checkedIn, QStringList{"101@" + day(2)});

  // An overlapping stay of the room is refused and changes nothing.
  const QString clash = stay("", day(1), day(2));
  test::await(c.refresh());
  const int before = LocalDb::outbox().size();
  EXPECT_FALSE(test::await(c.assignRoom(clash, "101")));
  EXPECT_EQ(toasts, QStringList{HsController::kOverlapMsg});
  EXPECT_TRUE(doc("hotel_stays", clash).value("room_id").isNull());
  EXPECT_EQ(LocalDb::outbox().size(), before);
}

TEST_F(ControllerTest, AssigningAMarketplaceBookingMakesAPlatformStay) {
  put("bookings", {{"id", "B7"},
                   {"provider_id", kHotel},
                   {"room_type_id", "t-single"},
                   {"check_in", day(0)},
                   {"check_out", day(2)},
                   {"amount", 450.0},
                   {"status", "confirmed"},
                   {"paid_at", "2024-01-01T00:00:00Z"},
                   {"customer_name", "هدى"}});
  init();
  EXPECT_TRUE(test::await(c.assignRoom("b_B7", "201")));
  const Rows stays = rowsOf("hotel_stays");
  ASSERT_EQ(stays.size(), 1);
  EXPECT_EQ(stays[0].value("source"), "platform");
  EXPECT_EQ(stays[0].value("booking_id"), "B7");
  EXPECT_EQ(stays[0].value("total").toDouble(), 450);
  EXPECT_EQ(stays[0].value("paid").toDouble(), 450);
  EXPECT_EQ(stays[0].value("status"), "in_house");
  EXPECT_TRUE(stays[0].value("guest_phone").isNull());
  ASSERT_EQ(c.reservations.size(), 1);
  EXPECT_EQ(c.reservations[0].stayId, stays[0].value("id").toString());
}

TEST_F(ControllerTest, CheckInCheckOutAndRoomStatuses) {
  const QString s = stay("r101", day(0), day(2));
  room("r101", "101", "t-double", 1, "reserved");
  init();
  QStringList events;
  c.onCheckedIn = [&](const QString &room, const QString &, const QDateTime &, const QDate &) {
    events << "in " + room;
  };
  c.onCheckedOut = [&](const QString &room) { events << "out " + room; };

  EXPECT_TRUE(test::await(c.checkInStay(s)));
  EXPECT_EQ(doc("hotel_stays", s).value("status"), "in_house");
  EXPECT_EQ(doc("hotel_rooms", "r101").value("status"), "occupied");
  EXPECT_FALSE(test::await(c.checkInStay(s))); // already in house

  EXPECT_TRUE(test::await(c.checkOutKeepPaid("101")));
  EXPECT_EQ(doc("hotel_stays", s).value("status"), "checked_out");
  EXPECT_EQ(doc("hotel_rooms", "r101").value("status"), "cleaning");
  EXPECT_TRUE(test::await(c.checkOut("102"))); // no guest: still to cleaning
  EXPECT_EQ(doc("hotel_rooms", "r102").value("status"), "cleaning");
  EXPECT_EQ(events, QStringList({"in 101", "out 102"}));

  const struct {
    QCoro::Task<bool> (HsController::*op)(QString);
    const char *status;
  } statusOps[] = {{&HsController::block, "maintenance"},
                   {&HsController::unblock, "available"},
                   {&HsController::block, "maintenance"},
                   // Cleaning done does not reopen a room closed by hand.
                   {&HsController::markCleaned, "maintenance"},
                   {&HsController::unblock, "available"}};
  for (const auto &op : statusOps) {
    SCOPED_TRACE(op.status);
    EXPECT_TRUE(test::await((c.*op.op)("201")));
    EXPECT_EQ(doc("hotel_rooms", "r201").value("status"), op.status);
  }
}

// Room 301's guest leaves today and has not checked out; Omar arrives in it today. Checking
// Omar in writes nothing while the room still holds the guest, and says so; once the guest has
// left it writes Omar's own stay, never the leaving guest's.
TEST_F(ControllerTest, CheckInWritesTheArrivalsOwnStayOnceTheRoomIsLeft) {
  room("r301", "301", "t-double", 3, "occupied");
  const QString leavingId = guestStay("إبراهيم الشريف", "r301", day(-2), day(0), "in_house");
  const QString arrivingId = guestStay("عمر الساعدي", "r301", day(0), day(2));
  init();
  QStringList checkedIn;
  c.onCheckedIn = [&](const QString &room, const QString &guest, const QDateTime &, const QDate &) {
    checkedIn << room + " " + guest;
  };

  const int before = LocalDb::outbox().size();
  EXPECT_FALSE(test::await(c.checkInStay(arrivingId)));
  EXPECT_EQ(toasts, QStringList{"لم يُسجَّل دخول عمر الساعدي: الغرفة 301 ما زالت مشغولة بالنزيل "
                                "إبراهيم الشريف الذي لم يسجّل مغادرته بعد."});
  EXPECT_EQ(LocalDb::outbox().size(), before);
  EXPECT_EQ(doc("hotel_stays", arrivingId).value("status"), "confirmed");
  EXPECT_EQ(doc("hotel_stays", leavingId).value("status"), "in_house");
  EXPECT_TRUE(checkedIn.isEmpty());

  EXPECT_TRUE(test::await(c.checkOutStay(leavingId)));
  EXPECT_TRUE(test::await(c.markCleaned("301")));
  EXPECT_TRUE(test::await(c.checkInStay(arrivingId)));
  EXPECT_EQ(doc("hotel_stays", arrivingId).value("status"), "in_house");
  EXPECT_EQ(doc("hotel_stays", leavingId).value("status"), "checked_out");
  EXPECT_EQ(doc("hotel_rooms", "r301").value("status"), "occupied");
  EXPECT_EQ(checkedIn, QStringList{"301 عمر الساعدي"});
}

// A guest goes in house only into a room that can take them. Under maintenance or waiting to
// be cleaned, the check-in (of the stay booked into the room, or of an arrival given the room)
// is refused with the room and why, and nothing is written or sent; a reserved or available
// room takes the guest.
TEST_F(ControllerTest, CheckInNeedsARoomThatCanTakeTheGuest) {
  struct Case {
    const char *roomStatus;
    QString refusal; // none: the guest is checked in
  };
  const Case cases[] = {
      {"maintenance", "لم يُسجَّل دخول ضيف: الغرفة 101 مغلقة للصيانة."},
      {"cleaning", "لم يُسجَّل دخول ضيف: الغرفة 101 بانتظار التنظيف، علّمها «تم التنظيف» أولًا."},
      {"reserved", {}},
      {"available", {}},
  };
  for (const bool assigned : {false, true})
    for (const Case &k : cases) {
      SCOPED_TRACE(std::string(k.roomStatus) + (assigned ? ", room given on arrival" : ""));
      room("r101", "101", "t-double", 1, k.roomStatus);
      const QString id = stay(assigned ? "" : "r101", day(0), day(2));
      init();
      toasts.clear();
      const int before = LocalDb::outbox().size();
      const bool stored = test::await(assigned ? c.assignRoom(id, "101") : c.checkInStay(id));
      EXPECT_EQ(stored, k.refusal.isEmpty());
      if (stored) {
        EXPECT_EQ(doc("hotel_stays", id).value("status"), "in_house");
        EXPECT_EQ(doc("hotel_rooms", "r101").value("status"), "occupied");
      } else {
        EXPECT_EQ(toasts, QStringList{k.refusal});
        EXPECT_EQ(LocalDb::outbox().size(), before);
        EXPECT_EQ(doc("hotel_stays", id).value("status"), "confirmed");
        EXPECT_EQ(doc("hotel_rooms", "r101").value("status"), k.roomStatus);
      }
      LocalDb::remove("hotel_stays", id);
    }
}

TEST_F(ControllerTest, AddRoomsRefusesATakenNumberBeforeAnyInsert) {
  init();
  room("r103", "103", "t-double", 1);
  const int before = LocalDb::outbox().size();
  EXPECT_FALSE(test::await(c.addRooms("مزدوجة", 1, 101 + 1, 5)));
  EXPECT_EQ(rowsOf("hotel_rooms").size(), 4);
  EXPECT_EQ(LocalDb::outbox().size(), before);
  ASSERT_EQ(toasts.size(), 1);
  EXPECT_TRUE(toasts[0].contains("102"));

  EXPECT_TRUE(test::await(c.addRooms("مفردة", 3, 301, 3)));
  EXPECT_EQ(rowsOf("hotel_rooms").size(), 7);
  EXPECT_EQ(c.roomByNumber("303").floor, 3);
  EXPECT_EQ(c.roomByNumber("303").type, "مفردة");
  EXPECT_FALSE(test::await(c.addRooms("قديمة", 3, 401, 1)));
}

TEST_F(ControllerTest, ExpenseAndDeskSwitch) {
  put("hotel_system_settings",
      {{"provider_id", kHotel}, {"enabled", true}, {"accept_platform_requests", false}});
  init();
  EXPECT_TRUE(test::await(c.addExpense("صيانة", "", 80)));
  ASSERT_EQ(c.expenses.size(), 1);
  EXPECT_EQ(c.expenses[0].day, 0); // of the hotel's business day, whatever the device's date

  EXPECT_TRUE(test::await(c.setMode(false)));
  EXPECT_FALSE(c.mode);
  const Rows settings = rowsOf("hotel_system_settings");
  ASSERT_EQ(settings.size(), 1);
  EXPECT_EQ(settings[0].value("enabled"), false);
  EXPECT_EQ(settings[0].value("accept_platform_requests"), false);
  EXPECT_EQ(c.rooms.size(), 3); // the lists stay until the next init
}

// A check-in's moment, from which its key cards are valid ("من:" in the key-card dialog), is
// read on the hotel's clock (UTC+2), not the device's (UTC+9 here), whether
// the guest is checked in or placed in a room on the day they arrive.
TEST_F(ControllerTest, ACheckInsKeyCardsStartOnTheHotelsClock) {
  const test::TimeZone device("XST-9");
  // Held near the real time: the desk's reads are windowed around the device's date.
  const QDateTime at = QDateTime::currentDateTimeUtc();
  BusinessClock::setNowForTests([at] { return at; });
  const QString hotelTime = at.toOffsetFromUtc(2 * 3600).toString("yyyy-MM-dd HH:mm");
  const auto restore = qScopeGuard([] { BusinessClock::setNowForTests(nullptr); });
  struct Case {
    const char *what;
    std::function<QCoro::Task<bool>(HsController &, const QString &)> run;
    const char *room;
  };
  const Case cases[] = {
      {"check-in", [](HsController &c, const QString &id) { return c.checkInStay(id); }, "r101"},
      {"assignment", [](HsController &c, const QString &id) { return c.assignRoom(id, "102"); },
       ""},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    const QString id = stay(k.room, day(0), day(2));
    init();
    QStringList from;
    c.onCheckedIn = [&](const QString &, const QString &, const QDateTime &at, const QDate &) {
      from << at.toString("yyyy-MM-dd HH:mm");
    };
    EXPECT_TRUE(test::await(k.run(c, id)));
    EXPECT_EQ(from, QStringList{hotelTime});
  }
}

// The board checks a room's guest out only while the stay is in house as the desk reads it now:
// a stay cancelled meanwhile (a pull brought another desk's cancellation, the board not yet
// reloaded) is not turned into a departure.
TEST_F(ControllerTest, CheckOutByRoomLeavesAStayThatIsNoLongerInHouse) {
  const QString s = stay("r101", day(-1), day(2), "in_house");
  room("r101", "101", "t-double", 1, "occupied");
  init();
  Row cancelled = doc("hotel_stays", s);
  cancelled.insert("status", "cancelled");
  put("hotel_stays", cancelled);
  const int queued = LocalDb::outboxCount();

  EXPECT_FALSE(test::await(c.checkOut("101")));
  EXPECT_EQ(doc("hotel_stays", s).value("status"), "cancelled");
  EXPECT_EQ(doc("hotel_rooms", "r101").value("status"), "occupied");
  EXPECT_EQ(LocalDb::outboxCount(), queued);
}
