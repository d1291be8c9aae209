#include "features/stays/desk_controller_fixture.h"

using namespace desk;

// A stay moved from 101 to 102. The room it leaves changes only where that stay held it: a
// guest in house left there, or a later reservation placed there, keeps it as it was, and
// nothing about it is sent.
TEST_F(ControllerTest, MovingAStayFreesTheRoomItLeaves) {
  struct Case {
    const char *what;
    int inDay;
    const char *stayStatus, *oldBefore, *oldAfter, *newAfter;
    const char *other = nullptr; // another stay placed in 101, from otherIn for two nights
    int otherIn = 0;
  };
  const Case cases[] = {
      {"a reservation", 2, "confirmed", "reserved", "available", "reserved"},
      {"a guest in house", -1, "in_house", "occupied", "cleaning", "occupied"},
      {"an arrival beside a guest in house who leaves today", 0, "confirmed", "occupied",
       "occupied", "occupied", "in_house", -2},
      {"a reservation before a later one", 2, "confirmed", "reserved", "reserved", "reserved",
       "confirmed", 5},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    room("r101", "101", "t-double", 1, k.oldBefore);
    room("r102", "102", "t-double", 1);
    const QString id = stay("r101", day(k.inDay), day(k.inDay + 2), k.stayStatus);
    const QString other =
        k.other ? stay("r101", day(k.otherIn), day(k.otherIn + 2), k.other) : QString();
    init();
    const int before = LocalDb::outbox().size();
    EXPECT_TRUE(test::await(c.assignRoom(id, "102")));
    EXPECT_EQ(doc("hotel_stays", id).value("room_id"), "r102");
    EXPECT_EQ(doc("hotel_rooms", "r101").value("status"), k.oldAfter);
    EXPECT_EQ(doc("hotel_rooms", "r102").value("status"), k.newAfter);
    const QStringList oldSent =
        k.oldAfter == QLatin1String(k.oldBefore) ? QStringList{} : QStringList{k.oldAfter};
    EXPECT_EQ(roomWrites(before, "r101"), oldSent);
    EXPECT_EQ(roomWrites(before, "r102"), QStringList{k.newAfter});
    LocalDb::remove("hotel_stays", id);
    if (k.other) LocalDb::remove("hotel_stays", other);
  }
}

TEST_F(ControllerTest, ARefusedMoveLeavesBothRoomsAndTheOutboxAsTheyWere) {
  room("r101", "101", "t-double", 1, "reserved");
  const QString id = stay("r101", day(2), day(4));
  stay("r102", day(3), day(5)); // holds 102 on one of those nights
  init();
  const int before = LocalDb::outbox().size();
  EXPECT_FALSE(test::await(c.assignRoom(id, "102")));
  EXPECT_EQ(toasts, QStringList{HsController::kOverlapMsg});
  EXPECT_EQ(doc("hotel_stays", id).value("room_id"), "r101");
  EXPECT_EQ(doc("hotel_rooms", "r101").value("status"), "reserved");
  EXPECT_EQ(doc("hotel_rooms", "r102").value("status"), "available");
  EXPECT_EQ(LocalDb::outbox().size(), before);
}
