#include "features/stays/desk_controller_fixture.h"

using namespace desk;

namespace {

// The outbox entries since `from` that write that room's status.
QStringList roomWrites(int from, const QString &roomId) {
  QStringList out;
  const auto all = LocalDb::outbox();
  for (int i = from; i < all.size(); ++i) {
    if (all[i].table != "hotel_rooms") continue;
    const QString filters = QString::fromUtf8(QJsonDocument(all[i].filters).toJson());
    if (filters.contains(roomId)) out << all[i].payload.toObject().value("status").toString();
  }
  return out;
}

} // namespace

TEST_F(ControllerTest, MovingAStayFreesTheRoomItLeaves) {
  struct Case {
    const char *what;
    int inDay;
    const char *stayStatus, *oldBefore, *oldAfter, *newAfter;
  };
  const Case cases[] = {{"a reservation", 2, "confirmed", "reserved", "available", "reserved"},
                        {"a guest in house", -1, "in_house", "occupied", "cleaning", "occupied"}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    room("r101", "101", "t-double", 1, k.oldBefore);
    room("r102", "102", "t-double", 1);
    const QString id = stay("r101", day(k.inDay), day(k.inDay + 2), k.stayStatus);
    init();
    const int before = LocalDb::outbox().size();
    EXPECT_TRUE(test::await(c.assignRoom(id, "102")));
    EXPECT_EQ(doc("hotel_stays", id).value("room_id"), "r102");
    EXPECT_EQ(doc("hotel_rooms", "r101").value("status"), k.oldAfter);
    EXPECT_EQ(doc("hotel_rooms", "r102").value("status"), k.newAfter);
    EXPECT_EQ(roomWrites(before, "r101"), QStringList{k.oldAfter});
    EXPECT_EQ(roomWrites(before, "r102"), QStringList{k.newAfter});
    LocalDb::remove("hotel_stays", id);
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
