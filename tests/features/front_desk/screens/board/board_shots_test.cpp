// Pictures of the room board for a person to look at: written only when
// VEL_SHOTS names a folder.
#include "board_fixture.h"

#include <QDialog>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace desk;

// Draws one crowded board and walks it through its states, saving a picture after each step.
// Without VEL_SHOTS it is skipped before a row is written or a folder made.
TEST_F(BoardTest, Shots) {
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  QDir().mkpath(folder);
  const char *statuses[] = {"available", "occupied",  "available", "reserved",
                            "cleaning",  "available", "occupied",  "maintenance",
                            "available", "occupied",  "available", "available"};
  // Runs on across the floors, so the twelve statuses repeat over forty rooms. On the first floor
  // i = 3 takes index 0, so 103 is available, and i = 10 takes index 7, so 110 is under
  // maintenance; the taps below count on both.
  int k = 0;
  for (int floor : {1, 2, 3, 10})
    for (int i = 3; i <= 12; ++i) {
      const QString n = QString::number(floor * 100 + i);
      room("x" + n, n, (i % 3) ? "t-double" : "t-single", floor, statuses[k++ % 12]);
    }
  room("r101", "101", "t-double", 1, "occupied");
  const QString s = stay("r101", day(-1), day(2), "in_house", 450);
  // The row is read back, changed and put again whole. With 450 due and 200 paid, the guest box
  // has 250 left to show.
  Row paid = doc("hotel_stays", s);
  paid.insert("guest_name", "أحمد سالم الورفلي");
  paid.insert("guest_phone", "0912345678");
  paid.insert("paid", 200.0);
  put("hotel_stays", paid);
  // Confirmed for today with no room: this is the arrival that arrivalsToday().first() needs
  // further down, where an empty list has no first element.
  stay("", day(0), day(3), "confirmed", 300);
  // Room 110 is under an urgent repair with its guest in house.
  Row repaired = doc("hotel_stays", stay("x110", day(-2), day(1), "in_house", 600));
  repaired.insert("guest_name", "خالد عمر الزوي");
  put("hotel_stays", repaired);
  RoomBoardView *b = openBoard(1400, 900);
  ASSERT_NE(b, nullptr);
  screen->grab().save(folder + "/board_wide.png");
  tapRoom("101");
  QTest::qWait(400);
  screen->grab().save(folder + "/board_drawer.png");
  overlay()->dismiss();
  settle();
  tapRoom("103");
  QTest::qWait(400);
  screen->grab().save(folder + "/board_drawer_available.png");
  overlay()->dismiss();
  settle();
  tapRoom("110");
  QTest::qWait(400);
  screen->grab().save(folder + "/board_drawer_repair_in_house.png");
  overlay()->dismiss();
  settle();
  board()->findChild<QPushButton *>("roomsPricesToggle")->click();
  settle();
  auto *scroll = board()->findChild<QScrollArea *>("boardScroll");
  // Scrolled to its end so that the section opened by the toggle above is in the picture.
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  settle();
  screen->grab().save(folder + "/board_prices.png");
  const HsReservation arriving = screen->controller().arrivalsToday().first();
  QDialog *assign = assignRoomDialog(BoardEnv::of([&] {
                                       PageContext ctx;
                                       ctx.desk = screen.get();
                                       return ctx;
                                     }()),
                                     arriving);
  assign->show();
  settle();
  assign->grab().save(folder + "/assign_dialog.png");
  delete assign;

  // At this width the same tap opens the room in a sheet instead of the drawer.
  screen->resize(600, 900);
  settle();
  tapRoom("101");
  QTest::qWait(400);
  screen->grab().save(folder + "/board_sheet.png");
  overlay()->dismiss();
  settle();
  screen->grab().save(folder + "/board_narrow.png");

  screen->resize(1400, 900);
  screen->setSection("house");
  settle();
  screen->grab().save(folder + "/housekeeping.png");
}
