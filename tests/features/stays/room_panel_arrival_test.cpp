#include "features/front_desk/screens/board/board_fixture.h"

#include <gtest/gtest.h>

using namespace desk;

// Room 101 is reserved for a guest who arrives tomorrow: its panel's check-in names him and
// his date, and writes nothing; the stay keeps its nights and its room stays reserved.
TEST_F(BoardTest, PanelCheckInOfALaterArrivalSaysWhenAndWritesNothing) {
  room("r101", "101", "t-double", 1, "reserved");
  const QString id = guestStay("سامي النعاس", "r101", day(1), day(3));
  openBoard();
  const int queued = LocalDb::outboxCount();
  tapRoom("101");
  ASSERT_TRUE(panel());
  QPushButton *checkIn = button(panel(), "تسجيل دخول النزيل");
  ASSERT_TRUE(checkIn);
  checkIn->click();
  const QString says = "لم يُسجَّل دخول سامي النعاس: وصوله في " +
                       HsController::dateOf(1).toString("d/M/yyyy") +
                       "، لا قبل ذلك. لتسجيل دخوله الآن عدّل تاريخ وصول الإقامة أولًا.";
  EXPECT_TRUE(toastBecomes(says)) << toastText().toStdString();
  writesDone();
  EXPECT_EQ(LocalDb::outboxCount(), queued);
  EXPECT_EQ(doc("hotel_stays", id).value("status"), "confirmed");
  EXPECT_EQ(doc("hotel_stays", id).value("check_in"), day(1));
  EXPECT_EQ(doc("hotel_rooms", "r101").value("status"), "reserved");
}
