/*
 * Checks the stay-edit service against rows stored through the desk fixture: which later stay
 * blocks a room, which rooms are free, what the change log keeps, and how hotel settings are read
 * and written. Tests store stays, rooms or settings first, then wait for the service's
 * asynchronous calls and compare what they return. The last test needs no stored data and only
 * maps error texts to the messages shown.
 */
#include "features/stays/stay_edit_service.h"

#include "features/stays/hotel_system_service.h"

#include "desk_fixture.h"

using namespace desk;

class StayEditServiceTest : public DeskTest {
protected:
  // Loads the stay through fetchStayDetail, so the service is given the row that call returns
  // rather than one written by hand.
  static Row detail(const QString &id) {
    return test::await(HotelSystemService::fetchStayDetail(id));
  }
};

TEST_F(StayEditServiceTest, NextConflictIsTheNextHoldingStayOfTheRoom) {
  // This stay leaves on 2024-05-04. The cancelled stay of that day does not hold the room, and the
  // one of 2024-05-05 is in another room. Of the two left, the nearer wins although it was stored
  // after the later one.
  const QString edited = stay("r101", "2024-05-01", "2024-05-04", "in_house");
  stay("r101", "2024-05-04", "2024-05-05", "cancelled");
  stay("r101", "2024-05-09", "2024-05-10");
  stay("r101", "2024-05-06", "2024-05-08");
  stay("r102", "2024-05-05", "2024-05-08");
  EXPECT_EQ(test::await(StayEditService::nextConflict(detail(edited))), QDate(2024, 5, 6));

  // Without a room there is nothing to collide with, so no date comes back.
  const QString roomless = stay("", "2024-05-01", "2024-05-04");
  EXPECT_FALSE(test::await(StayEditService::nextConflict(detail(roomless))));
  // The other stay of r102 begins before this one, and only later stays can block it.
  const QString last = stay("r102", "2024-05-10", "2024-05-12");
  EXPECT_FALSE(test::await(StayEditService::nextConflict(detail(last))));
}

TEST_F(StayEditServiceTest, FreeRoomsForTheStaysNights) {
  // Closed for maintenance, so it is left out although no stay is placed in it.
  room("r103", "103", "t-double", 1, "maintenance");
  // Occupied today but with no stay over these nights, so it is offered: that status alone does
  // not exclude a room.
  room("r104", "104", "t-double", 1, "occupied");
  room("r105", "105", "t-double", 1);
  const QString edited = stay("r101", "2024-05-01", "2024-05-04");
  stay("r102", "2024-04-28", "2024-05-01", "in_house"); // leaves on arrival day
  stay("r105", "2024-05-03", "2024-05-06");             // arrives during the stay
  stay("r201", "2024-05-02", "2024-05-03", "cancelled");
  // A stay without a room takes none of the rooms away.
  stay("", "2024-05-01", "2024-05-04");

  QStringList numbers;
  for (const Row &r : test::await(StayEditService::freeRooms(kHotel, detail(edited))))
    numbers << r.value("room_number").toString();
  // The stay's own room 101 is not offered, and 105 drops out because its next guest arrives
  // before this stay ends.
  EXPECT_EQ(numbers, (QStringList{"102", "104", "201"}));
}

TEST_F(StayEditServiceTest, ChangeLogRowsAndHistory) {
  const QString id = stay("r101", "2024-05-01", "2024-05-04");
  const Row before = detail(id);
  StayLogOptions extend;
  extend.after = Row{{"check_in", "2024-05-01"}, {"check_out", "2024-05-06"}};
  // A reason of spaces only is stored as no reason, while the padded one further down is stored
  // trimmed.
  extend.reason = "   ";
  // The new total comes before the old one: 500 and 300 are logged as a delta of 200.
  test::await(StayEditService::log(kHotel, id, "extend", "تمديد", before, 500, 300, extend));
  StayLogOptions move;
  move.oldRoom = "r101";
  move.newRoom = "r102";
  move.reason = " طلب الضيف ";
  move.fee = 20;
  test::await(StayEditService::log(kHotel, id, "room", "نقل", before, 300, 300, move));

  const Rows rows = test::await(StayEditService::changes(id));
  ASSERT_EQ(rows.size(), 2);
  // The rows are told apart by kind, because two entries logged in quick succession may carry the
  // same time and come back in either order.
  Row ext = rows[0].value("kind") == "extend" ? rows[0] : rows[1];
  Row mv = rows[0].value("kind") == "room" ? rows[0] : rows[1];
  EXPECT_DOUBLE_EQ(ext.value("delta").toDouble(), 200);
  EXPECT_DOUBLE_EQ(ext.value("fee").toDouble(), 0);
  EXPECT_DOUBLE_EQ(ext.value("refund").toDouble(), 0);
  EXPECT_EQ(ext.value("old_check_out").toString(), "2024-05-04");
  EXPECT_EQ(ext.value("new_check_out").toString(), "2024-05-06");
  // A value that was not given may be a missing column or a null one; both pass.
  EXPECT_FALSE(ext.contains("reason") && !ext.value("reason").isNull());
  EXPECT_FALSE(ext.contains("new_room_id") && !ext.value("new_room_id").isNull());
  EXPECT_EQ(mv.value("reason").toString(), "طلب الضيف");
  EXPECT_EQ(mv.value("new_room_id").toString(), "r102");
  EXPECT_FALSE(mv.contains("new_check_in") && !mv.value("new_check_in").isNull());
  // Newest first. Equal times are accepted, and the comparison is on the stored text.
  EXPECT_GE(rows[0].value("created_at").toString(), rows[1].value("created_at").toString());
  EXPECT_TRUE(test::await(StayEditService::changes(newId())).isEmpty());
}

TEST_F(StayEditServiceTest, CancellationPolicyDefaults) {
  // A null policy reads as no_refund and null days as 0, each without disturbing the other column.
  const struct {
    QJsonValue policy, days;
    const char *expectPolicy;
    int expectDays;
  } cases[] = {
      {"free_before_days", 3, "free_before_days", 3},
      {QJsonValue(), 2, "no_refund", 2},
      {"free_anytime", QJsonValue(), "free_anytime", 0},
  };
  // Read before this test stores a provider row, so the defaults must also hold when nothing is
  // found.
  const auto none = test::await(StayEditService::policy(kHotel));
  EXPECT_EQ(none.policy, "no_refund");
  EXPECT_EQ(none.freeDays, 0);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.expectPolicy);
    // The same provider id is stored for each case, so a null must replace the previous case's
    // value: the second case may not read free_before_days again.
    put("providers",
        {{"id", kHotel}, {"cancellation_policy", c.policy}, {"cancellation_free_days", c.days}});
    const auto p = test::await(StayEditService::policy(kHotel));
    EXPECT_EQ(p.policy, c.expectPolicy);
    EXPECT_EQ(p.freeDays, c.expectDays);
  }
}

TEST_F(StayEditServiceTest, EarlyCheckoutNightsAreKeptWithoutASettingsRow) {
  // With no settings stored the count is 0, and the first save has to work without an existing
  // row.
  EXPECT_EQ(test::await(StayEditService::earlyCheckoutNights(kHotel)), 0);
  test::await(StayEditService::setEarlyCheckoutNights(kHotel, 2));
  EXPECT_EQ(test::await(StayEditService::earlyCheckoutNights(kHotel)), 2);

  // This hotel already has a settings row. Saving must change the number of nights in it and keep
  // the other columns, such as the name checked below.
  put("hotel_system_settings",
      {{"provider_id", kOtherHotel}, {"hotel_name", "آخر"}, {"early_checkout_nights", 1}});
  test::await(StayEditService::setEarlyCheckoutNights(kOtherHotel, 3));
  EXPECT_EQ(test::await(StayEditService::earlyCheckoutNights(kOtherHotel)), 3);
  // Saving for one hotel leaves the other's value alone.
  EXPECT_EQ(test::await(StayEditService::earlyCheckoutNights(kHotel)), 2);
  for (const Row &r : LocalDb::all("hotel_system_settings"))
    if (r.value("provider_id") == kOtherHotel) {
      EXPECT_EQ(r.value("hotel_name").toString(), "آخر");
    }

  // 23514 is the PostgreSQL code for a check violation. Eleven nights are refused, and the 2 saved
  // earlier stays in place.
  EXPECT_EQ(codeOf(StayEditService::setEarlyCheckoutNights(kHotel, 11)), "23514");
  EXPECT_EQ(test::await(StayEditService::earlyCheckoutNights(kHotel)), 2);
}

// Errors are recognised by a piece of their text. 23P01, PostgreSQL's exclusion violation, and the
// name no_room_overlap lead to the same message about an occupied room; both permission texts lead
// to the one that calls for the manager; and an unrecognised error gets the general request to try
// again.
TEST(StayEditServiceText, AFailedEditSaysWhyInArabic) {
  struct Case {
    const char *error, *shown;
  } cases[] = {
      {"conflicting key value violates exclusion constraint 23P01",
       "الغرفة محجوزة لنزيل آخر في هذه الفترة."},
      {"no_room_overlap", "الغرفة محجوزة لنزيل آخر في هذه الفترة."},
      {"تجاوزت حدّك للاسترداد", "ليست لديك صلاحية كافية لهذا الاسترداد. يلزم المدير."},
      {"ليست لديك صلاحية", "ليست لديك صلاحية كافية لهذا الاسترداد. يلزم المدير."},
      {"network down", "تعذّر تنفيذ التعديل، حاول مرة أخرى."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(StayEditService::runErrorFor(QString::fromUtf8(c.error)), QString::fromUtf8(c.shown));
  }
}
