// Two desks on one hotel: this program (desk A) works on its replica while another client of the
// backend (desk B) changes the same stays first. A change desk A made from a state desk B has
// since changed is refused on the backend, not applied over it: the backend keeps desk B's, the
// writes tied to desk A's change are held with it, and desk A's replica goes back to what the
// backend holds as soon as the sync that refused it ends.
#include "two_desks_fixture.h"

#include "core/screens/sync_center_screen.h"
#include "features/folio/folio_model.h"
#include "features/folio/guest_folio_service.h"
#include "features/front_desk/screens/stay_edit_dialog.h"
#include "features/hotel_common/business_clock.h"
#include "features/reports/hotel_report.h"
#include "features/reports/hotel_reports_service.h"
#include "features/shifts/hotel_attendance_service.h"
#include "features/stays/hs_controller.h"
#include "features/stays/hotel_system_service.h"
#include "offline/local_db.h"
#include "offline/local_query.h"
#include "offline/outbox.h"
#include "offline/sync_center_service.h"
#include "platform/backend/http_backend_client.h"
#include "offline/sync_test_access.h"
#include "support/qstring_print.h"
#include "support/unreached.h"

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
  // Desk A cancels the stay in the stay edit, its payments refunded.
  void cancelOnDeskA(const QString &stayId, const QString &roomLabel) {
    StayEditDialog d(
        test::await(loadStayEditInputs(kPid, roomLabel, local("hotel_stays", stayId), true)));
    d.show();
    QTest::mouseClick(d.findChild<QPushButton *>("chip_cancel"), Qt::LeftButton);
    QTest::mouseClick(d.findChild<QPushButton *>("confirm"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, 30000))
        << d.runError().toStdString();
  }
  // Rows of that table on the backend whose column holds the value.
  int backendRows(const QString &table, const char *column, const QString &value) const {
    int n = 0;
    for (const QJsonObject &r : standIn->rows(table))
      n += r.value(QLatin1String(column)).toString() == value;
    return n;
  }
  // Desk A's backend client goes through a proxy from now on.
  void deskAThrough(const FaultProxy &proxy) {
    HttpBackendOptions options;
    options.url = proxy.url();
    options.anonKey = standIn->options().anonKey;
    options.storageKey.clear();
    auto *c = new HttpBackendClient(options);
    test::await(c->signInWithEmail(kOwnerEmail, kOwnerPassword));
    BackendClient::setInstance(c);
  }
  // Desk A syncs through the proxy, which lets the backend apply its changes of stays and
  // drops their answers.
  static void syncLosingStayAnswers(FaultProxy &proxy) {
    FaultProxy::Rule drop;
    drop.method = "PATCH";
    drop.path = "/rest/v1/hotel_stays";
    drop.fault = FaultProxy::Fault::DropAnswer;
    drop.times = -1; // the client's own resend of the request too
    proxy.addRule(drop);
    test::await(OfflineSync::instance().syncNow());
    proxy.clearRules();
  }
  // Desk A's backend client from now on: at that address, with desk A's session.
  void deskAAt(const QString &url) {
    HttpBackendOptions options;
    options.anonKey = standIn->options().anonKey;
    options.storageKey = u"test/deskA_session"_s;
    options.url = standIn->url();
    {
      HttpBackendClient signingIn(options); // keeps the session under the key
      test::await(signingIn.signInWithEmail(kOwnerEmail, kOwnerPassword));
    }
    options.url = url;
    BackendClient::setInstance(new HttpBackendClient(options));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, 30000))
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
    if (Outbox::countsSends(e)) LocalDb::markLeaving(e.seq); // left, no answer recorded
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
      [&] { return !a.loading && !a.reloadingAfterPull() && LocalQuery::inFlight() == 0; }, 30000));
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

// Desk A is stopped (killed) after the backend applied a change of its and before it recorded the
// answer: once for a cancellation, once for a check-in. Started again, it finishes each action
// whole: the change is taken as its own, its tied writes go once, and nothing is refused.
TEST_F(TwoDesksTest, ADeskStoppedBeforeItRecordedTheAnswerFinishesEachActionOnce) {
  cancelOnDeskA(u"s1"_s, u"غرفة 101"_s);
  ASSERT_EQ(LocalDb::all("hotel_adjustments").size(), 1);
  const double refund = LocalDb::all("hotel_adjustments").first().value("amount").toDouble();
  ASSERT_GT(refund, 0);
  HsController a;
  test::await(a.init(kPid));
  ASSERT_TRUE(test::await(a.checkInStay(u"s3"_s)));
  const QJsonValue roomAfterCancel = local("hotel_rooms", "r1").value("status");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !a.loading && !a.reloadingAfterPull() && LocalQuery::inFlight() == 0; }, 30000));

  // The first run stops on the cancellation's answer; the second (the desk started again)
  // sends the cancellation again, then stops on the check-in's answer.
  stopDeskAfterUpdateOf(u"hotel_stays"_s);
  stopDeskAfterUpdateOf(u"hotel_stays"_s, 1);
  ASSERT_EQ(standInRow("hotel_stays", "s1").value("status"), "cancelled");
  ASSERT_EQ(standInRow("hotel_stays", "s3").value("status"), "in_house");
  ASSERT_EQ(backendRows("hotel_stay_changes", "stay_id", "s1"), 1); // sent by the second run

  // The desk, started again, syncs.
  test::await(OfflineSync::instance().syncNow());
  EXPECT_EQ(LocalDb::outboxCount(), 0);
  EXPECT_EQ(LocalDb::conflictCount(), 0);
  // Each action whole on the backend, once.
  EXPECT_EQ(standInRow("hotel_rooms", "r1").value("status"), roomAfterCancel);
  EXPECT_EQ(backendRows("hotel_stay_changes", "stay_id", "s1"), 1);
  ASSERT_EQ(backendRows("hotel_adjustments", "stay_id", "s1"), 1);
  EXPECT_EQ(standIn->rows("hotel_adjustments").first().value("kind"), "refund");
  EXPECT_EQ(standIn->rows("hotel_adjustments").first().value("amount").toDouble(), refund);
  EXPECT_EQ(standInRow("hotel_rooms", "r3").value("status"), "occupied");
  EXPECT_EQ(local("hotel_stays", "s1").value("status"), "cancelled");
  EXPECT_EQ(local("hotel_stays", "s3").value("status"), "in_house");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !a.loading && !a.reloadingAfterPull() && LocalQuery::inFlight() == 0; }, 30000));
}

// Desk A's window is closed while the backend's answer to a change of its is on its way. The
// program finishes the action it is sending before it ends (the cancellation: the stay, its room,
// its change-log row and its refund) and sends nothing of the next one (a check-in), which waits
// whole for the next start; closed again during that one, it finishes it too.
TEST_F(TwoDesksTest, AWindowClosedDuringASyncFinishesTheActionItIsSending) {
  cancelOnDeskA(u"s1"_s, u"غرفة 101"_s);
  const QJsonValue roomAfterCancel = local("hotel_rooms", "r1").value("status");
  ASSERT_NE(roomAfterCancel, standInRow("hotel_rooms", "r1").value("status"));
  const int cancelWrites = LocalDb::outboxCount();
  HsController a;
  test::await(a.init(kPid));
  ASSERT_TRUE(test::await(a.checkInStay(u"s3"_s)));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !a.loading && !a.reloadingAfterPull() && LocalQuery::inFlight() == 0; }, 30000));
  const int checkInWrites = LocalDb::outboxCount() - cancelWrites;
  ASSERT_EQ(checkInWrites, 2); // the stay and its room

  closeDeskWhileUpdateOf(u"hotel_stays"_s);
  EXPECT_EQ(standInRow("hotel_stays", "s1").value("status"), "cancelled");
  EXPECT_EQ(standInRow("hotel_rooms", "r1").value("status"), roomAfterCancel);
  EXPECT_EQ(backendRows("hotel_stay_changes", "stay_id", "s1"), 1);
  EXPECT_EQ(backendRows("hotel_adjustments", "stay_id", "s1"), 1);
  EXPECT_EQ(standInRow("hotel_stays", "s3").value("status"), "confirmed");
  EXPECT_EQ(standInRow("hotel_rooms", "r3").value("status"), "reserved");
  EXPECT_EQ(LocalDb::outboxCount(), checkInWrites);

  closeDeskWhileUpdateOf(u"hotel_stays"_s);
  EXPECT_EQ(standInRow("hotel_stays", "s3").value("status"), "in_house");
  EXPECT_EQ(standInRow("hotel_rooms", "r3").value("status"), "occupied");
  EXPECT_EQ(LocalDb::outboxCount(), 0);
  EXPECT_EQ(LocalDb::conflictCount(), 0);
}

// Desk A's cancellation meets desk B's same cancellation (the same fee, its own change-log row
// and refund) after desk A's first send failed: refused before it left, or sent with its answer
// lost after desk B's had been applied. Desk A's is refused as another desk's doing, and the
// guest is refunded once.
TEST_F(TwoDesksTest, AFailedFirstSendIsNeverTakenForAnotherDesksSameCancellation) {
  struct Case {
    const char *name;
    const char *stay, *room, *roomLabel;
    bool leaves; // the first send reaches the backend (after desk B's change)
  };
  const Case cases[] = {
      {"refused before it left", "s1", "r1", "غرفة 101", false},
      {"answer lost", "s3", "r3", "غرفة 103", true},
  };
  standIn->putRows(u"hotel_payments"_s, {standInRow(u"hotel_payments"_s, u"p1"_s),
                                         QJsonObject{{"id", "p3"},
                                                     {"provider_id", kPid},
                                                     {"stay_id", "s3"},
                                                     {"method", "cash"},
                                                     {"amount", 280}}});
  test::await(OfflineSync::instance().syncNow());
  FaultProxy proxy(standIn->port());
  ASSERT_TRUE(proxy.start());
  deskAThrough(proxy);
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    const QString stayId = QString::fromLatin1(k.stay);
    const Row before = local("hotel_stays", stayId);
    cancelOnDeskA(stayId, QString::fromUtf8(k.roomLabel));
    const OutboxEntry mark = LocalDb::outbox().first();
    ASSERT_EQ(mark.table, "hotel_stays");
    const QJsonObject sets = mark.payload.toObject();
    QJsonObject refund;
    for (const OutboxEntry &e : LocalDb::outbox())
      if (e.table == "hotel_adjustments") refund = e.payload.toObject();
    ASSERT_FALSE(refund.isEmpty());

    const auto deskBCancels = [&] {
      onDeskB("hotel_stays", stayId, sets, {{"status", before.value("status")}});
      onDeskB("hotel_rooms", k.room, {{"status", "available"}});
      BackendQuery change = deskB->from(u"hotel_stay_changes"_s);
      change.insert(QJsonObject{{"provider_id", kPid},
                                {"stay_id", stayId},
                                {"kind", "cancel"},
                                {"detail", "إلغاء من المكتب الآخر"},
                                {"old_check_in", before.value("check_in")},
                                {"old_check_out", before.value("check_out")},
                                {"fee", sets.value("total")}});
      test::run(change.execute());
      BackendQuery adj = deskB->from(u"hotel_adjustments"_s);
      adj.insert(QJsonObject{{"provider_id", kPid},
                             {"stay_id", stayId},
                             {"kind", "refund"},
                             {"amount", refund.value("amount")},
                             {"reason", "استرداد المكتب الآخر"}});
      test::run(adj.execute());
    };
    if (k.leaves) {
      deskBCancels();
      syncLosingStayAnswers(proxy);
    } else {
      // The backend answers the cycle's probe, then refuses every connection: the update is
      // refused before it leaves.
      FaultProxy::Rule last;
      last.path = "/auth/v1/health";
      last.fault = FaultProxy::Fault::LastAnswer;
      proxy.addRule(last);
      test::await(OfflineSync::instance().syncNow());
      proxy.clearRules();
      ASSERT_EQ(proxy.forwarded("PATCH", "/rest/v1/hotel_stays"), 0);
      ASSERT_TRUE(proxy.start());
      deskBCancels();
    }
    ASSERT_GE(LocalDb::outbox().first().tries, 1);
    test::await(OfflineSync::instance().syncNow());

    EXPECT_EQ(LocalDb::outboxCount(), 0);
    EXPECT_EQ(backendRows("hotel_adjustments", "stay_id", stayId), 1);
    EXPECT_EQ(backendRows("hotel_stay_changes", "stay_id", stayId), 1);
    EXPECT_EQ(actionOf(stayId).value(0), "hotel_stays update " + Outbox::kStaleCode);
    SyncCenterService::ignoreAll();
  }
}

// A stay with no room yet assigned on two desks: the second desk's assignment was made from "no
// room" and is refused, not laid over the first.
TEST_F(TwoDesksTest, AnAssignmentMadeFromNoRoomIsRefusedOnceAnotherDeskAssignedOne) {
  const QDate today = BusinessClock::today();
  const auto day = [&](int d) { return today.addDays(d).toString(Qt::ISODate); };
  QJsonObject unassigned = stay("s4", "", "confirmed", day(1), day(2));
  unassigned.insert("room_id", QJsonValue());
  standIn->putRows(u"hotel_stays"_s, {unassigned});
  standIn->putRows(u"hotel_rooms"_s, {room("r4", "104", "available"), room("r5", "210", "available")});
  test::await(OfflineSync::instance().syncNow());
  ASSERT_TRUE(local("hotel_stays", "s4").value("room_id").isNull());

  // Desk A assigns it to 104 from "no room"; desk B to 210 meanwhile.
  const Row readByA = local("hotel_stays", "s4");
  LocalQuery::runTogether({HotelSystemService::stayUpdate(u"s4"_s, Row{{"room_id", "r4"}},
                                                          HotelSystemService::stateOf(readByA)),
                           HotelSystemService::roomStatusUpdate(u"r4"_s, u"reserved"_s)});
  onDeskB("hotel_stays", "s4", {{"room_id", "r5"}}, {{"status", "confirmed"}});
  onDeskB("hotel_rooms", "r5", {{"status", "reserved"}});
  test::await(OfflineSync::instance().syncNow());

  EXPECT_EQ(standInRow("hotel_stays", "s4").value("room_id"), "r5");
  EXPECT_EQ(standInRow("hotel_rooms", "r4").value("status"), "available");
  EXPECT_EQ(local("hotel_stays", "s4").value("room_id"), "r5");
  EXPECT_EQ(actionOf(u"s4"_s),
            (QStringList{"hotel_stays update " + Outbox::kStaleCode,
                         "hotel_rooms update " + Outbox::kHeldCode}));
}

// An action whose change is found already made, after a send of it left with no answer, and
// whose added rows name no deed: nothing tells whose send made it, so its added rows are not
// sent on a guess. They wait in the sync centre for the person, who sends them on.
TEST_F(TwoDesksTest, AnAddedRowThatNamesNoDeedWaitsForThePersonWhenTheChangeMayBeAnothers) {
  LocalQuery::runTogether(
      {HotelSystemService::stayUpdate(u"s1"_s, Row{{"status", "in_house"}},
                                      HotelSystemService::stateOf(local("hotel_stays", "s1"))),
       LocalQuery(u"hotel_payments"_s)
           .insert(Row{{"id", "p9"},
                       {"provider_id", kPid},
                       {"stay_id", "s1"},
                       {"method", "cash"},
                       {"amount", 50}})});
  onDeskB("hotel_stays", "s1", {{"status", "in_house"}}, {{"status", "confirmed"}});
  for (const OutboxEntry &e : LocalDb::outbox())
    if (Outbox::countsSends(e)) LocalDb::markLeaving(e.seq);
  test::await(OfflineSync::instance().syncNow());

  EXPECT_EQ(LocalDb::outboxCount(), 0);
  ASSERT_EQ(SyncCenterService::conflicts().size(), 1);
  EXPECT_EQ(SyncCenterService::conflicts().first().value("code"), Outbox::kUnsureCode);
  EXPECT_TRUE(standInRow("hotel_payments", "p9").isEmpty());
  EXPECT_TRUE(explainError(Outbox::kUnsureCode, {}, true).contains(u"جهاز آخر"_s));
  // Not sent again by itself; the person sends it.
  test::await(OfflineSync::instance().syncNow());
  EXPECT_TRUE(standInRow("hotel_payments", "p9").isEmpty());
  SyncCenterService::retryAll();
  test::await(OfflineSync::instance().syncNow());
  EXPECT_EQ(standInRow("hotel_payments", "p9").value("amount").toDouble(), 50);
  EXPECT_EQ(LocalDb::conflictCount(), 0);
}

// Desk A makes the same change of a stay a second time, after undoing it in between (a move
// from 101 to 210, back, and to 210 again; a night added, taken off and added again), and the
// answer to the second one is lost: the record the first one left on the backend is desk A's
// own, not another desk's same deed. The change is done once, whole, and nothing is refused.
TEST_F(TwoDesksTest, ADesksOwnEarlierSameChangeIsNeverTakenForAnotherDesks) {
  QList<QJsonObject> rooms = standIn->rows(u"hotel_rooms"_s);
  rooms << room("r5", "210", "available");
  standIn->putRows(u"hotel_rooms"_s, rooms);
  test::await(OfflineSync::instance().syncNow());
  FaultProxy proxy(standIn->port());
  ASSERT_TRUE(proxy.start());
  deskAThrough(proxy);

  // The move, with the answer to the second move to 210 lost.
  editOnDeskA(u"s1"_s, u"room"_s, u"r5"_s);
  test::await(OfflineSync::instance().syncNow());
  editOnDeskA(u"s1"_s, u"room"_s, u"r1"_s);
  test::await(OfflineSync::instance().syncNow());
  ASSERT_EQ(LocalDb::outboxCount(), 0);
  editOnDeskA(u"s1"_s, u"room"_s, u"r5"_s);
  syncLosingStayAnswers(proxy);
  ASSERT_EQ(standInRow("hotel_stays", "s1").value("room_id"), "r5"); // it arrived
  ASSERT_GE(LocalDb::outbox().first().tries, 1);
  test::await(OfflineSync::instance().syncNow());

  EXPECT_EQ(LocalDb::outboxCount(), 0);
  EXPECT_EQ(LocalDb::conflictCount(), 0);
  EXPECT_EQ(standInRow("hotel_stays", "s1").value("room_id"), "r5");
  EXPECT_EQ(standInRow("hotel_rooms", "r5").value("status"), "reserved");
  EXPECT_EQ(standInRow("hotel_rooms", "r1").value("status"), "available");
  EXPECT_EQ(backendRows("hotel_stay_changes", "stay_id", "s1"), 3);

  // The nights, with desk A stopped between the backend's answer to the second extension and
  // its record of it.
  const QString out = standInRow("hotel_stays", "s3").value("check_out").toString();
  editOnDeskA(u"s3"_s, u"extend"_s);
  test::await(OfflineSync::instance().syncNow());
  editOnDeskA(u"s3"_s, u"shorten"_s);
  test::await(OfflineSync::instance().syncNow());
  ASSERT_EQ(standInRow("hotel_stays", "s3").value("check_out"), out);
  editOnDeskA(u"s3"_s, u"extend"_s);
  const QString longer = local("hotel_stays", "s3").value("check_out").toString();
  stopDeskAfterUpdateOf(u"hotel_stays"_s);
  ASSERT_EQ(standInRow("hotel_stays", "s3").value("check_out"), longer);
  test::await(OfflineSync::instance().syncNow());

  EXPECT_EQ(LocalDb::outboxCount(), 0);
  EXPECT_EQ(LocalDb::conflictCount(), 0);
  EXPECT_EQ(standInRow("hotel_stays", "s3").value("check_out"), longer);
  EXPECT_EQ(backendRows("hotel_stay_changes", "stay_id", "s3"), 3);
}

// Desk A checks a guest out while desk B checks the same guest out and has the room cleaned. A
// first send of desk A's that never left (no route to the backend, a connect never answered) is
// no send: desk A's check-out is refused as another desk's doing, its room write held. One that
// arrived with its answer lost is desk A's own, but its room write was made from the guest in
// the room and is not laid over the cleaning. Either way the room stays available.
TEST_F(TwoDesksTest, ACheckOutMetByAnotherDesksCheckOutAndCleaningLeavesTheRoomAvailable) {
  const QDate today = BusinessClock::today();
  const auto day = [&](int d) { return today.addDays(d).toString(Qt::ISODate); };
  QList<QJsonObject> rooms = standIn->rows(u"hotel_rooms"_s), stays = standIn->rows(u"hotel_stays"_s);
  for (const char *n : {"6", "7", "8"}) {
    rooms << room(u"r"_s + n, u"10"_s + n, u"occupied"_s);
    stays << stay(u"s"_s + n, u"r"_s + n, u"in_house"_s, day(-1), day(1));
  }
  standIn->putRows(u"hotel_rooms"_s, rooms);
  standIn->putRows(u"hotel_stays"_s, stays);
  test::await(OfflineSync::instance().syncNow());
  test::SilentPort silent;
  ASSERT_TRUE(silent.ready());
  FaultProxy proxy(standIn->port());
  ASSERT_TRUE(proxy.start());
  OfflineSync::setRequestLimitForTests(2000);
  struct Case {
    const char *name;
    const char *stay, *room;
    QString url; // the first send's backend; empty: it arrives and its answer is lost
  };
  const Case cases[] = {{"no route", "s6", "r6", test::unroutableUrl()},
                        {"a connect never answered", "s7", "r7", silent.url()},
                        {"the answer lost", "s8", "r8", {}}};
  HsController a;
  test::await(a.init(kPid));
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    const QString stayId = QString::fromLatin1(k.stay), roomId = QString::fromLatin1(k.room);
    ASSERT_TRUE(test::await(a.checkOutStay(stayId)));
    ASSERT_EQ(local("hotel_rooms", roomId).value("status"), "cleaning");
    if (!k.url.isEmpty()) {
      deskAAt(k.url);
      EXPECT_FALSE(test::await(OfflineSyncTestAccess::push()));
      const OutboxEntry first = LocalDb::outbox().first();
      ASSERT_EQ(first.tries, 1);
      EXPECT_EQ(Outbox::leftUnanswered(first.extra), 0); // never left
      deskAThrough(proxy);
      onDeskB("hotel_stays", stayId, {{"status", "checked_out"}}, {{"status", "in_house"}});
    } else {
      deskAThrough(proxy);
      syncLosingStayAnswers(proxy);
      ASSERT_EQ(standInRow("hotel_stays", stayId).value("status"), "checked_out");
    }
    onDeskB("hotel_rooms", roomId, {{"status", "available"}}); // cleaned
    test::await(OfflineSync::instance().syncNow());

    EXPECT_EQ(LocalDb::outboxCount(), 0);
    EXPECT_EQ(standInRow("hotel_stays", stayId).value("status"), "checked_out");
    EXPECT_EQ(standInRow("hotel_rooms", roomId).value("status"), "available");
    EXPECT_EQ(local("hotel_rooms", roomId).value("status"), "available");
    if (k.url.isEmpty())
      EXPECT_TRUE(actionOf(stayId).isEmpty());
    else
      EXPECT_EQ(actionOf(stayId), (QStringList{"hotel_stays update " + Outbox::kStaleCode,
                                               "hotel_rooms update " + Outbox::kHeldCode}));
  }
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !a.loading && !a.reloadingAfterPull() && LocalQuery::inFlight() == 0; }, 30000));
}

// Desk A's cancellation, refused since desk B checked the guest in first, is ignored in the sync
// centre. The refund and the change-log row held beside it were never recorded: from the ignore
// on they count in no figure of desk A at once, with no pull, as they count in none on the
// backend: the folio's refunds and due, and the hotel report's refunds.
TEST_F(TwoDesksTest, AnIgnoredRefusedCancellationsRefundCountsNowhereAtOnce) {
  cancelOnDeskA(u"s1"_s, u"غرفة 101"_s);
  onDeskB("hotel_stays", "s1", {{"status", "in_house"}}, {{"status", "confirmed"}});
  onDeskB("hotel_rooms", "r1", {{"status", "occupied"}});
  test::await(OfflineSync::instance().syncNow());
  ASSERT_EQ(actionOf(u"s1"_s).size(), 4); // the cancellation, its room, change-log row and refund
  const QDate today = BusinessClock::today();
  const auto figures = [&] {
    const auto folio = test::await(GuestFolioService::load(kPid, u"s1"_s));
    const HotelReport report =
        test::await(HotelReportsService::build(kPid, today.addDays(-30), today.addDays(30)));
    return QList<double>{Folio::figures(*folio).refunds, Folio::figures(*folio).due(),
                         report.refundsTotal()};
  };
  const QList<double> refused = figures();
  ASSERT_EQ(refused, (QList<double>{0, 100, 0})); // held, the refund counts nowhere yet

  auto ignoring = SyncCenterService::ignore(
      SyncCenterService::conflictsByAction().first().first().value("id").toInteger());
  EXPECT_EQ(LocalDb::conflictCount(), 0);
  EXPECT_TRUE(LocalDb::all("hotel_adjustments").isEmpty());
  EXPECT_TRUE(LocalDb::all("hotel_stay_changes").isEmpty());
  EXPECT_EQ(figures(), refused);
  test::await(std::move(ignoring));
  EXPECT_EQ(figures(), refused);
  EXPECT_TRUE(standIn->rows("hotel_adjustments").isEmpty());
  EXPECT_EQ(local("hotel_stays", "s1").value("status"), "in_house");
  EXPECT_EQ(local("hotel_rooms", "r1").value("status"), "occupied");
}
