// Two desks on one hotel: this program (desk A) works on its replica while another client of the
// backend (desk B) changes the same stays first. A change desk A made from a state desk B has
// since changed is refused on the backend, not applied over it: the backend keeps desk B's, the
// writes tied to desk A's change are held with it, and desk A's replica goes back to what the
// backend holds as soon as the sync that refused it ends.
#include "two_desks_fixture.h"

#include "core/screens/sync_center_screen.h"
#include "features/front_desk/screens/stay_edit_dialog.h"
#include "features/hotel_common/business_clock.h"
#include "features/shifts/hotel_attendance_service.h"
#include "features/stays/hs_controller.h"
#include "offline/local_db.h"
#include "offline/local_query.h"
#include "offline/outbox.h"
#include "offline/sync_center_service.h"
#include "support/qstring_print.h"

#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kPid = u"5a0c6f3e-2b7d-4e19-9c84-1d3f6a2b7e55"_s;

class TwoDesksTest : public test::TwoDesksFixture {
protected:
  void SetUp() override {
    TwoDesksFixture::SetUp();
    const QDate today = BusinessClock::today();
    const auto day = [&](int d) { return today.addDays(d).toString(Qt::ISODate); };
    standIn->putRows(u"providers"_s, {QJsonObject{{"id", kPid}, {"account_id", ownerId}}});
    standIn->putRows(u"hotel_system_settings"_s,
                     {QJsonObject{{"provider_id", kPid}, {"enabled", true}}});
    standIn->putRows(u"room_types"_s, {QJsonObject{{"id", "t1"},
                                                   {"provider_id", kPid},
                                                   {"name", "مزدوجة"},
                                                   {"price_per_night", 100},
                                                   {"is_active", true}}});
    standIn->putRows(u"hotel_rooms"_s,
                     {room("r1", "101", "reserved"), room("r2", "102", "occupied"),
                      room("r3", "103", "reserved")});
    standIn->putRows(u"hotel_stays"_s, {stay("s1", "r1", "confirmed", day(0), day(3)),
                                        stay("s2", "r2", "in_house", day(-2), day(1)),
                                        stay("s3", "r3", "confirmed", day(0), day(2))});
    standIn->putRows(u"hotel_payments"_s, {QJsonObject{{"id", "p1"},
                                                       {"provider_id", kPid},
                                                       {"stay_id", "s1"},
                                                       {"method", "cash"},
                                                       {"amount", 200}}});
    openDesks(kPid);
  }
  static QJsonObject room(const QString &id, const QString &number, const QString &status) {
    return {{"id", id},   {"provider_id", kPid}, {"room_type_id", "t1"}, {"room_number", number},
            {"floor", 1}, {"status", status}};
  }
  static QJsonObject stay(const QString &id, const QString &room, const QString &status,
                          const QString &in, const QString &out) {
    return {{"id", id},         {"provider_id", kPid},       {"room_type_id", "t1"},
            {"room_id", room},  {"guest_name", "ضيف " + id}, {"check_in", in},
            {"check_out", out}, {"status", status},          {"total", 300}};
  }
  // The refused action of that stay in the sync centre: "table op code", the refused one first.
  static QStringList actionOf(const QString &stayId) {
    for (const Rows &action : SyncCenterService::conflictsByAction()) {
      const QJsonArray f = action.first().value("filters").toArray();
      if (action.first().value("table") != "hotel_stays" || f.at(0).toArray().at(2) != stayId)
        continue;
      QStringList out;
      for (const Row &c : action)
        out << c.value("table").toString() + " " + c.value("op").toString() + " " +
                   c.value("code").toString();
      return out;
    }
    return {};
  }
};

} // namespace

TEST_F(TwoDesksTest, AChangeMadeFromAStateAnotherDeskChangedIsRefusedNotApplied) {
  // Desk A, away from the backend: cancels s1 in the stay edit (its payment refunded), checks
  // s3 in and checks s2 out.
  {
    StayEditDialog d(
        test::await(loadStayEditInputs(kPid, u"غرفة 101"_s, local("hotel_stays", "s1"), true)));
    d.show();
    QTest::mouseClick(d.findChild<QPushButton *>("chip_cancel"), Qt::LeftButton);
    QTest::mouseClick(d.findChild<QPushButton *>("confirm"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, 5000))
        << d.runError().toStdString();
  }
  ASSERT_EQ(local("hotel_stays", "s1").value("status"), "cancelled");
  ASSERT_EQ(LocalDb::all("hotel_adjustments").size(), 1); // the refund
  HsController a;
  test::await(a.init(kPid));
  ASSERT_TRUE(test::await(a.checkInStay(u"s3"_s)));
  ASSERT_TRUE(test::await(a.checkOutStay(u"s2"_s)));
  ASSERT_EQ(local("hotel_stays", "s3").value("status"), "in_house");
  ASSERT_EQ(local("hotel_stays", "s2").value("status"), "checked_out");

  // Meanwhile desk B checks s1 in, cancels s3, and cancels s2.
  onDeskB("hotel_stays", "s1", {{"status", "in_house"}}, {{"status", "confirmed"}});
  onDeskB("hotel_rooms", "r1", {{"status", "occupied"}});
  onDeskB("hotel_stays", "s3", {{"status", "cancelled"}}, {{"status", "confirmed"}});
  onDeskB("hotel_rooms", "r3", {{"status", "available"}});
  onDeskB("hotel_stays", "s2", {{"status", "cancelled"}}, {{"status", "in_house"}});
  onDeskB("hotel_rooms", "r2", {{"status", "available"}});

  // Desk A comes back.
  test::await(OfflineSync::instance().syncNow());
  EXPECT_EQ(LocalDb::outboxCount(), 0);

  struct Case {
    const char *name, *stay, *room, *stayStatus, *roomStatus;
    QStringList action;
  };
  const QString stale = "hotel_stays update " + Outbox::kStaleCode;
  const QString held = " " + Outbox::kHeldCode;
  const Case cases[] = {
      {"a cancellation against a check-in",
       "s1",
       "r1",
       "in_house",
       "occupied",
       {stale, "hotel_rooms update" + held, "hotel_stay_changes insert" + held,
        "hotel_adjustments insert" + held}},
      {"a check-in against a cancellation",
       "s3",
       "r3",
       "cancelled",
       "available",
       {stale, "hotel_rooms update" + held}},
      {"a check-out against a cancellation",
       "s2",
       "r2",
       "cancelled",
       "available",
       {stale, "hotel_rooms update" + held}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // The backend keeps desk B's change, and so does desk A's replica, at once.
    EXPECT_EQ(standInRow("hotel_stays", k.stay).value("status"), k.stayStatus);
    EXPECT_EQ(standInRow("hotel_rooms", k.room).value("status"), k.roomStatus);
    EXPECT_EQ(local("hotel_stays", k.stay).value("status"), k.stayStatus);
    EXPECT_EQ(local("hotel_rooms", k.room).value("status"), k.roomStatus);
    EXPECT_EQ(actionOf(k.stay), k.action);
  }
  // Nothing tied to the refused cancellation reached the backend: no refund, no change-log row.
  EXPECT_TRUE(standIn->rows("hotel_adjustments").isEmpty());
  EXPECT_TRUE(standIn->rows("hotel_stay_changes").isEmpty());
  // The sync centre says why.
  EXPECT_TRUE(explainError(Outbox::kStaleCode, {}, true).contains(u"على جهاز آخر"_s));
  // A refused change is not sent again by itself.
  test::await(OfflineSync::instance().syncNow());
  EXPECT_EQ(SyncCenterService::conflictsByAction().size(), 3);
  EXPECT_EQ(standInRow("hotel_stays", "s1").value("status"), "in_house");
}

// A change another desk did not touch still goes through, and the same change sent again after
// its first answer was lost is taken as done rather than refused. The same change made first
// by another desk is refused: this desk's tied writes would be made twice.
TEST_F(TwoDesksTest, AChangeWhoseRowAlreadyHoldsItIsDoneOnlyWhenItWasSentBefore) {
  HsController a;
  test::await(a.init(kPid));
  ASSERT_TRUE(test::await(a.checkInStay(u"s1"_s)));
  // The backend already holds the check-in, as after a send whose answer was lost.
  onDeskB("hotel_stays", "s1", {{"status", "in_house"}}, {{"status", "confirmed"}});
  for (const OutboxEntry &e : LocalDb::outbox())
    LocalDb::bumpTry(e.seq, u"timed out"_s);
  test::await(OfflineSync::instance().syncNow());
  EXPECT_EQ(LocalDb::outboxCount(), 0);
  EXPECT_EQ(LocalDb::conflictCount(), 0);
  EXPECT_EQ(standInRow("hotel_rooms", "r1").value("status"), "occupied");

  ASSERT_TRUE(test::await(a.checkOutStay(u"s2"_s)));
  onDeskB("hotel_stays", "s2", {{"status", "checked_out"}}, {{"status", "in_house"}});
  test::await(OfflineSync::instance().syncNow());
  EXPECT_EQ(LocalDb::conflictCount(), 2); // the check-out, and its room held with it

  ASSERT_TRUE(test::await(a.checkInStay(u"s3"_s)));
  test::await(OfflineSync::instance().syncNow());
  EXPECT_EQ(LocalDb::conflictCount(), 2); // none more
  EXPECT_EQ(standInRow("hotel_stays", "s3").value("status"), "in_house");
  EXPECT_EQ(standInRow("hotel_rooms", "r3").value("status"), "occupied");
  // The desk reloads after each pull: let its last reload end before it goes.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !a.loading && !a.reloadingAfterPull() && LocalQuery::inFlight() == 0; }, 10000));
}

// A manual check-out is made from the open attendance row the desk read: a check-out another
// desk or the attendance device recorded meanwhile stands, and the desk shows it at once.
TEST_F(TwoDesksTest, AManualCheckOutOfARowClosedMeanwhileIsRefused) {
  const QString today = BusinessClock::today().toString(Qt::ISODate);
  standIn->putRows(u"hotel_attendance"_s, {QJsonObject{{"id", "att-1"},
                                                       {"provider_id", kPid},
                                                       {"employee_id", ownerId},
                                                       {"work_date", today},
                                                       {"check_in", today + "T06:02:00Z"},
                                                       {"source", "device"}}});
  test::await(OfflineSync::instance().syncNow());
  ASSERT_FALSE(local("hotel_attendance", "att-1").isEmpty());

  test::await(HotelAttendanceService::manualCheckOut(u"att-1"_s));
  onDeskB("hotel_attendance", "att-1", {{"check_out", today + "T14:00:00Z"}});
  test::await(OfflineSync::instance().syncNow());

  EXPECT_EQ(standInRow("hotel_attendance", "att-1").value("check_out"), today + "T14:00:00Z");
  EXPECT_EQ(local("hotel_attendance", "att-1").value("check_out"), today + "T14:00:00Z");
  ASSERT_EQ(SyncCenterService::conflicts().size(), 1);
  EXPECT_EQ(SyncCenterService::conflicts().first().value("code"), Outbox::kStaleCode);
}
