// Pictures of the reservations section and the booking dialogs for a person
// to look at: written only when VEL_SHOTS names a folder.
#include "res_fixture.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

using namespace desk;

// Seeds one hotel, then grabs the three tabs and both dialogs in turn. The test body states no
// expectation, so a picture that looks wrong does not fail the run; a person has to look.
TEST_F(ResTest, Shots) {
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  // Saving a picture does not create folders and the result of save() is not looked at here, so
  // the folder must exist first.
  QDir().mkpath(folder);
  room("r202", "202", "t-single", 2, "maintenance");
  room("r103", "103", "t-double", 1);
  // stay() is given no guest name or phone, so this finds the stored row by id, fills both in on a
  // copy and puts the copy back under the same id.
  const auto guest = [](const QString &id, const QString &name, const QString &phone) {
    for (Row s : LocalDb::all("hotel_stays"))
      if (s.value("id").toString() == id) {
        s.insert("guest_name", name);
        s.insert("guest_phone", phone);
        put("hotel_stays", s);
      }
  };
  guest(stay("r101", day(-1), day(2), "in_house", 450), "سالم أحمد الورفلي", "0912345678");
  guest(stay("r102", day(0), day(3), "confirmed", 450), "منى علي الفيتوري", "0923456789");
  // The empty first argument makes a stay that has no room yet.
  guest(stay({}, day(1), day(4), "confirmed", 450), "خالد عمر الزروق", "0911122233");
  guest(stay("r103", day(-4), day(0), "checked_out", 600), "هدى سعيد", "0944455566");
  // A double booking, made at two desks while apart: both show on the room schedule.
  guest(stay("r201", day(1), day(3), "confirmed", 300), "ليلى حسن", "0915550000");
  // The first stay covers the nights of day 1 and day 2, this one those of day 2 and day 3, so the
  // night of day 2 is the one they share.
  guest(stay("r201", day(2), day(4), "confirmed", 300), "عمر سالم", "0915550001");
  put("bookings", {{"id", "b1"},
                   {"provider_id", kHotel},
                   {"room_type_id", "t-double"},
                   {"check_in", day(2)},
                   {"check_out", day(5)},
                   {"status", "pending"},
                   {"amount", 450.0},
                   {"customer_name", "أحمد المنصوري"},
                   {"created_at", iso(QDateTime::currentDateTimeUtc())}});
  put("hotel_agencies", {{"id", "ag1"},
                         {"provider_id", kHotel},
                         {"name", "شركة الواحة للنفط"},
                         {"contract_type", "percent"},
                         {"discount_percent", 10.0},
                         {"credit_limit", 5000.0},
                         {"is_active", true}});
  put("hotel_guest_categories", {{"id", "g1"},
                                 {"provider_id", kHotel},
                                 {"name", "أعضاء النادي"},
                                 {"discount_percent", 15.0},
                                 {"is_active", true}});
  open(1400, 900);
  // The list opens on guests in house only; "all" brings the coming and departed stays into the
  // picture too.
  screen->viewState().resFilter = "all";
  for (const char *tab : {"list", "tape", "req"}) {
    screen->viewState().resView = tab;
    // The tab is written into the view state instead of clicked, so the section is left and
    // entered again to draw with the new value.
    screen->setSection("res");
    screen->setSection("home");
    screen->setSection("res");
    settle();
    QTest::qWait(150);
    screen->grab().save(folder + "/res_" + tab + ".png");
  }
  // Read after "ag1" and "g1" are stored, since both dialogs work from these lists and
  // setCompany() picks "ag1" by its id.
  const auto companies = test::await(HotelContractsService::companies(kHotel, true));
  const auto categories = test::await(HotelContractsService::categories(kHotel, true));
  auto *d = new NewReservationDialog(screen.get(), companies, categories);
  d->show();
  type(d, "name", "محمد علي");
  type(d, "phone", "091 234 5678");
  type(d, "docNumber", "A12345");
  d->setCompany(QString("ag1"));
  d->setNights(3);
  d->setTiming("deposit");
  d->setMethod("cash");
  type(d, "deposit", "100");
  test::await(d->save()); // shows the name errors
  // grab() takes the widget at its present size, so the size set here decides how much of the form
  // the picture holds.
  d->resize(560, 1500);
  settle();
  d->grab().save(folder + "/new_reservation.png");
  delete d;

  auto *g = new GroupBookingDialog(screen.get(), companies, categories);
  g->show();
  type(g, "groupName", "وفد مؤتمر الطاقة");
  type(g, "leader", "خالد الزروق");
  type(g, "leaderPhone", "0912345678");
  type(g, "leaderDoc", "123456");
  g->setCompany(QString("ag1"));
  g->setNights(3);
  // Counts are set by the type's shown name, not its id.
  g->setCount("مزدوجة", 4);
  g->setCount("مفردة", 1);
  g->resize(580, 1100);
  settle();
  g->grab().save(folder + "/group_booking.png");
  delete g;
}
