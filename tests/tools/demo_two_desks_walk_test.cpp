// Two desks on the demo hotel, the way the front desk meets them: desk A (this program) works
// away from the backend while desk B (another client) changes the same stays first. When A
// comes back, the backend keeps B's changes, A's changes made from the states B changed are
// refused and listed in the sync centre, A's replica holds what the backend holds at once; then
// an urgent work order A opens is finished after the sync and its room put back on sale.
#include "two_desks_fixture.h"

#include "core/screens/sync_center_screen.h"
#include "features/folio/folio_model.h"
#include "features/folio/guest_folio_screen.h"
#include "features/folio/guest_folio_service.h"
#include "features/folio/work_orders_screen.h"
#include "features/front_desk/screens/stay_edit_dialog.h"
#include "features/hotel_common/business_clock.h"
#include "features/reports/hotel_report.h"
#include "features/reports/hotel_reports_service.h"
#include "features/stays/hs_controller.h"
#include "offline/local_db.h"
#include "offline/local_query.h"
#include "offline/outbox.h"
#include "offline/sync_center_service.h"
#include "offline/sync_test_access.h"
#include "support/qstring_print.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kPid = u"3e9b6c1d-5a2f-4d80-b7e4-6f1a0c9d2b48"_s;

class DemoTwoDesksWalk : public test::TwoDesksFixture {
protected:
  void SetUp() override {
    TwoDesksFixture::SetUp();
    ASSERT_TRUE(
        standIn
            ->seed({{"demo_hotel",
                     QJsonObject{{"seed", 5}, {"provider_id", kPid}, {"owner_id", ownerId}}}})
            .isEmpty());
    openDesks(kPid);
  }
  static QString numberOf(const QString &roomId) {
    return local("hotel_rooms", roomId).value("room_number").toVariant().toString();
  }
  // Stays of the demo in that state, arriving (confirmed) or leaving (in house) after today.
  static QList<Row> stays(const char *status, bool arrivingToday) {
    const QString today = BusinessClock::today().toString(Qt::ISODate);
    QList<Row> out;
    for (const Row &s : LocalDb::all("hotel_stays"))
      if (s.value("status") == QLatin1String(status) && !s.value("room_id").toString().isEmpty() &&
          (!arrivingToday || (s.value("check_in").toString().left(10) == today &&
                              local("hotel_rooms", s.value("room_id").toString()).value("status") ==
                                  QLatin1String("reserved"))) &&
          s.value("check_out").toString().left(10) > today)
        out << s;
    return out;
  }
  // The same stays, those with a payment first: a cancellation refunds them.
  static QList<Row> paidFirst(QList<Row> stays) {
    std::stable_partition(stays.begin(), stays.end(), [](const Row &s) {
      for (const Row &p : LocalDb::all("hotel_payments"))
        if (p.value("stay_id") == s.value("id")) return true;
      return false;
    });
    return stays;
  }
  void editStay(const Row &stay, const char *chip, int plus = 0) {
    StayEditDialog d(test::await(loadStayEditInputs(
        kPid, u"غرفة "_s + numberOf(stay.value("room_id").toString()), stay, true)));
    d.show();
    QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("chip_") + chip), Qt::LeftButton);
    for (int i = 0; i < plus; ++i)
      QTest::mouseClick(d.findChild<QPushButton *>("plus"), Qt::LeftButton);
    QTest::mouseClick(d.findChild<QPushButton *>("confirm"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, 30000))
        << d.runError().toStdString();
  }
};

} // namespace

TEST_F(DemoTwoDesksWalk, TheBackendKeepsTheFirstDeskAndTheOtherSeesItAtOnce) {
  const QList<Row> arriving = stays("confirmed", true);
  // A guest in house whose room is free for the two nights after their stay.
  QList<Row> inHouse = stays("in_house", false);
  inHouse.removeIf([](const Row &guest) {
    const QDate out = QDate::fromString(guest.value("check_out").toString().left(10), Qt::ISODate);
    for (const Row &s : LocalDb::all("hotel_stays")) {
      const QString status = s.value("status").toString();
      if (s.value("room_id") != guest.value("room_id") || s.value("id") == guest.value("id") ||
          (status != "confirmed"_L1 && status != "in_house"_L1))
        continue;
      const QDate in = QDate::fromString(s.value("check_in").toString().left(10), Qt::ISODate);
      if (in < out.addDays(3) &&
          out < QDate::fromString(s.value("check_out").toString().left(10), Qt::ISODate))
        return true;
    }
    return false;
  });
  ASSERT_GE(arriving.size(), 2);
  ASSERT_GE(inHouse.size(), 1);
  const Row cancelled = arriving[0], checkedIn = arriving[1], extended = inHouse[0];
  const QString cancelledId = cancelled.value("id").toString();
  const QString checkedInId = checkedIn.value("id").toString();
  const QString extendedId = extended.value("id").toString();

  // Desk A, away: cancels one arrival, checks another in, extends a guest in house by a night.
  editStay(cancelled, "cancel");
  HsController a;
  test::await(a.init(kPid));
  ASSERT_TRUE(test::await(a.checkInStay(checkedInId))) << a.lastMessage().toStdString();
  editStay(extended, "extend", 1);
  ASSERT_GT(local("hotel_stays", extendedId).value("total").toDouble(),
            extended.value("total").toDouble());

  // Desk B, first: checks the first arrival in, cancels the second, and sells the night after
  // the guest in house's stay to someone else.
  onDeskB("hotel_stays", cancelledId, {{"status", "in_house"}}, {{"status", "confirmed"}});
  onDeskB("hotel_rooms", cancelled.value("room_id").toString(), {{"status", "occupied"}});
  onDeskB("hotel_stays", checkedInId, {{"status", "cancelled"}}, {{"status", "confirmed"}});
  const QString out = extended.value("check_out").toString().left(10);
  {
    BackendQuery q = deskB->from("hotel_stays");
    q.insert(QJsonObject{
        {"provider_id", kPid},
        {"room_type_id", extended.value("room_type_id")},
        {"room_id", extended.value("room_id")},
        {"guest_name", "نزيل الجهاز الآخر"},
        {"check_in", out},
        {"check_out", QDate::fromString(out, Qt::ISODate).addDays(2).toString(Qt::ISODate)},
        {"status", "confirmed"},
        {"total", 200}});
    test::run(q.execute());
  }

  // Desk A comes back.
  test::await(OfflineSync::instance().syncNow());
  EXPECT_EQ(LocalDb::outboxCount(), 0);
  for (const auto &[id, status] :
       {std::pair{cancelledId, "in_house"}, std::pair{checkedInId, "cancelled"},
        std::pair{extendedId, "in_house"}}) {
    SCOPED_TRACE(id.toStdString());
    EXPECT_EQ(standInRow("hotel_stays", id).value("status"), status);
    // The replica holds what the backend holds, right after the sync.
    for (const char *column : {"status", "check_out", "total"})
      EXPECT_EQ(local("hotel_stays", id).value(column), standInRow("hotel_stays", id).value(column))
          << column;
  }
  // The folio counts what the backend holds: the refused night is not in it.
  const auto folio = test::await(GuestFolioService::load(kPid, extendedId));
  ASSERT_TRUE(folio);
  EXPECT_EQ(Folio::figures(*folio).roomTotal,
            standInRow("hotel_stays", extendedId).value("total").toDouble());
  // No refund of the refused cancellation reached the backend.
  for (const QJsonObject &r : standIn->rows(u"hotel_adjustments"_s))
    EXPECT_NE(r.value("stay_id").toString(), cancelledId);
  EXPECT_EQ(SyncCenterService::refusedCount(), 3);

  // An urgent repair opened on a room for sale, synced, finished from the work-orders screen,
  // the room cleaned: the room is on sale again, here and on the backend.
  QString roomId;
  for (const Row &r : LocalDb::all("hotel_rooms"))
    if (r.value("status") == "available"_L1) roomId = r.value("id").toString();
  ASSERT_FALSE(roomId.isEmpty());
  {
    HotelWorkOrdersScreen orders(kPid, [] {});
    test::await(orders.load());
    auto *place = orders.findChild<QComboBox *>("placeChoice");
    place->setCurrentIndex(place->findData(roomId));
    orders.findChild<QCheckBox *>("urgentSwitch")->setChecked(true);
    orders.findChild<QLineEdit *>("problemField")->setText(u"تسريب في الحمّام"_s);
    test::await(orders.add());
    EXPECT_EQ(local("hotel_rooms", roomId).value("status"), "maintenance");
    test::await(OfflineSync::instance().syncNow());
    EXPECT_EQ(standInRow("hotel_rooms", roomId).value("status"), "maintenance");
    test::await(orders.load());
    QString orderId;
    for (const HotelWorkOrder &o : orders.orders())
      if (o.title == u"تسريب في الحمّام"_s && o.status == "open"_L1) orderId = o.id;
    ASSERT_FALSE(orderId.isEmpty()); // the pulled order is whole
    test::await(orders.setStatus(orderId, u"done"_s, u"أُغلق الأمر"_s));
  }
  ASSERT_TRUE(test::await(a.markCleaned(numberOf(roomId))));
  test::await(OfflineSync::instance().syncNow());
  EXPECT_EQ(standInRow("hotel_rooms", roomId).value("status"), "available");
  EXPECT_EQ(local("hotel_rooms", roomId).value("status"), "available");

  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  if (!folder.isEmpty()) {
    SyncCenterScreen centre;
    centre.resize(1100, 800);
    centre.show();
    QTest::qWait(300);
    centre.grab().save(folder + u"/walk_sync_centre.png"_s);
  }
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !a.loading && !a.reloadingAfterPull() && LocalQuery::inFlight() == 0; }, 30000));
}

// Desk A on the demo hotel cancels an arrival that paid (refunding it) and checks another in
// while the backend is away; when it is back, desk A stops (killed) right after the backend
// applied the cancellation, before it recorded the answer. Started again, it finishes both
// actions whole and once.
TEST_F(DemoTwoDesksWalk, ADeskStoppedInMidSyncFinishesItsActionsOnce) {
  // The arrival to cancel has paid something: its refund is at stake.
  const QList<Row> arriving = paidFirst(stays("confirmed", true));
  ASSERT_GE(arriving.size(), 2);
  const Row cancelled = arriving[0], checkedIn = arriving[1];
  const QString cancelledId = cancelled.value("id").toString();
  const QString checkedInId = checkedIn.value("id").toString();
  editStay(cancelled, "cancel");
  int refunds = 0;
  for (const OutboxEntry &e : LocalDb::outbox())
    refunds += e.table == "hotel_adjustments"_L1;
  HsController a;
  test::await(a.init(kPid));
  ASSERT_TRUE(test::await(a.checkInStay(checkedInId))) << a.lastMessage().toStdString();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !a.loading && !a.reloadingAfterPull() && LocalQuery::inFlight() == 0; }, 30000));
  const Row cancelledHere = local("hotel_stays", cancelledId);
  const QJsonValue roomLeft = local("hotel_rooms", cancelled.value("room_id").toString()).value("status");

  stopDeskAfterUpdateOf(u"hotel_stays"_s);
  ASSERT_EQ(standInRow("hotel_stays", cancelledId).value("status"), "cancelled");
  test::await(OfflineSync::instance().syncNow());

  EXPECT_EQ(LocalDb::outboxCount(), 0);
  EXPECT_EQ(LocalDb::conflictCount(), 0);
  EXPECT_EQ(standInRow("hotel_stays", cancelledId).value("total"), cancelledHere.value("total"));
  EXPECT_EQ(standInRow("hotel_rooms", cancelled.value("room_id").toString()).value("status"),
            roomLeft);
  int changes = 0, backendRefunds = 0;
  for (const QJsonObject &r : standIn->rows(u"hotel_stay_changes"_s))
    changes += r.value("stay_id").toString() == cancelledId;
  for (const QJsonObject &r : standIn->rows(u"hotel_adjustments"_s))
    backendRefunds += r.value("stay_id").toString() == cancelledId;
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(backendRefunds, refunds);
  EXPECT_EQ(standInRow("hotel_stays", checkedInId).value("status"), "in_house");
  EXPECT_EQ(standInRow("hotel_rooms", checkedIn.value("room_id").toString()).value("status"),
            "occupied");
  // The desk reloads after each pull: let its last reload end before it goes.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !a.loading && !a.reloadingAfterPull() && LocalQuery::inFlight() == 0; }, 30000));
}

// Desk A on the demo hotel moves an arrival to another room, back, and to that room again, and
// is stopped between the backend's answer to the last move and its record of it. Started again,
// it knows the first move's record for its own: the stay, both rooms and the change log are
// whole on the backend, nothing is refused, and desk B reads the room as taken.
TEST_F(DemoTwoDesksWalk, ADesksSameMoveMadeAgainIsItsOwnAfterAStop) {
  const QList<Row> arriving = stays("confirmed", true);
  ASSERT_GE(arriving.size(), 1);
  const QString stayId = arriving[0].value("id").toString();
  const QString from = arriving[0].value("room_id").toString();
  editOnDeskA(stayId, u"room"_s);
  const QString to = local("hotel_stays", stayId).value("room_id").toString();
  ASSERT_NE(to, from);
  test::await(OfflineSync::instance().syncNow());
  editOnDeskA(stayId, u"room"_s, from);
  test::await(OfflineSync::instance().syncNow());
  ASSERT_EQ(LocalDb::outboxCount(), 0);
  editOnDeskA(stayId, u"room"_s, to);
  const QJsonValue fromStatus = local("hotel_rooms", from).value("status");
  const QJsonValue toStatus = local("hotel_rooms", to).value("status");
  ASSERT_EQ(toStatus, "reserved");

  stopDeskAfterUpdateOf(u"hotel_stays"_s);
  ASSERT_EQ(standInRow("hotel_stays", stayId).value("room_id"), to);
  test::await(OfflineSync::instance().syncNow());

  EXPECT_EQ(LocalDb::outboxCount(), 0);
  EXPECT_EQ(LocalDb::conflictCount(), 0);
  EXPECT_EQ(standInRow("hotel_rooms", from).value("status"), fromStatus);
  BackendQuery q = deskB->from(u"hotel_rooms"_s);
  q.select(u"status"_s).eq(u"id"_s, to);
  EXPECT_EQ(test::run(q.execute()).toArray().at(0).toObject().value("status"), toStatus);
  int changes = 0;
  for (const QJsonObject &r : standIn->rows(u"hotel_stay_changes"_s))
    changes += r.value("stay_id").toString() == stayId;
  EXPECT_EQ(changes, 3);
}

// On the demo hotel desk A cancels an arrival that paid (refunding it) while desk B checks the
// guest in first; the backend refuses A's cancellation, and the refund and change-log row held
// beside it wait in the sync centre, counted nowhere. The person ignores the card there: they
// leave desk A at once, with no pull, and the open folio, a freshly read one and the hotel
// report count the guest's money as the backend holds it.
TEST_F(DemoTwoDesksWalk, AnIgnoredRefusedCancellationLeavesNoRefundBehind) {
  const QList<Row> arriving = paidFirst(stays("confirmed", true));
  ASSERT_GE(arriving.size(), 1);
  const Row guest = arriving[0];
  const QString id = guest.value("id").toString();
  const QString roomId = guest.value("room_id").toString();
  editStay(guest, "cancel");
  const auto heldHere = [&](const char *table) {
    int n = 0;
    for (const Row &r : LocalDb::all(table))
      n += r.value("stay_id").toString() == id;
    return n;
  };
  ASSERT_EQ(heldHere("hotel_adjustments"), 1); // the refund
  onDeskB("hotel_stays", id, {{"status", "in_house"}}, {{"status", "confirmed"}});
  onDeskB("hotel_rooms", roomId, {{"status", "occupied"}});
  test::await(OfflineSync::instance().syncNow());
  ASSERT_EQ(SyncCenterService::conflictsByAction().size(), 1);
  ASSERT_EQ(local("hotel_stays", id).value("status"), "in_house");

  const QDate today = BusinessClock::today();
  const auto figures = [&] {
    const auto folio = test::await(GuestFolioService::load(kPid, id));
    const HotelReport report =
        test::await(HotelReportsService::build(kPid, today.addDays(-60), today.addDays(60)));
    return QList<double>{Folio::figures(*folio).refunds, Folio::figures(*folio).due(),
                         report.refundsTotal()};
  };
  const QList<double> refused = figures();
  EXPECT_EQ(refused.first(), 0.0);

  GuestFolioParams params;
  params.pid = kPid;
  params.hotelName = u"فندق العرض"_s;
  params.stayId = id;
  params.roomNo = numberOf(roomId);
  params.canCheckOut = params.canDiscount = params.canPay = true;
  GuestFolioScreen folio(params);
  folio.resize(1100, 900);
  folio.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return folio.loaded() && !folio.loading(); }, 30000));
  ASSERT_EQ(folio.data()->adjustments.size(), 1); // listed, as not recorded

  // The person, who may settle conflicts, ignores the card in the sync centre.
  LocalUser owner = test::localUser(ownerId, kPid);
  owner.isOwner = true;
  DesktopAuth::setCurrentUser(owner);
  SyncCenterScreen centre;
  centre.resize(1100, 800);
  centre.show();
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  if (!folder.isEmpty()) centre.grab().save(folder + u"/walk_refused_centre.png"_s);
  QPushButton *ignore = nullptr;
  for (QPushButton *b : centre.findChildren<QPushButton *>())
    if (b->text() == u"تجاهل"_s && b->isVisibleTo(&centre)) ignore = b;
  ASSERT_TRUE(ignore);
  QTest::mouseClick(ignore, Qt::LeftButton);
  QDialog *asked = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QDialog *d : centre.findChildren<QDialog *>())
          if (d->isVisible()) asked = d;
        return asked != nullptr;
      },
      30000));
  QPushButton *confirm = nullptr;
  for (QPushButton *b : asked->findChildren<QPushButton *>())
    if (b->text() == u"تجاهل"_s) confirm = b;
  ASSERT_TRUE(confirm);
  QTest::mouseClick(confirm, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([] { return LocalDb::conflictCount() == 0; }, 30000));
  OfflineSyncTestAccess::holdCycles(); // no pull from here on

  EXPECT_EQ(heldHere("hotel_adjustments"), 0);
  EXPECT_EQ(heldHere("hotel_stay_changes"), 0);
  EXPECT_EQ(figures(), refused);
  // The open folio reads again: nothing of the cancellation is listed, nor counted.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !folio.loading() && folio.data()->adjustments.isEmpty(); }, 30000));
  EXPECT_EQ(folio.figures().refunds, 0.0);
  EXPECT_EQ(folio.figures().due(), refused.at(1));
  for (const QJsonObject &r : standIn->rows(u"hotel_adjustments"_s))
    EXPECT_NE(r.value("stay_id").toString(), id);

  if (!folder.isEmpty()) {
    QTest::qWait(300);
    centre.grab().save(folder + u"/walk_ignored_centre.png"_s);
    if (auto *scroll = folio.findChild<QScrollArea *>(); scroll && scroll->widget())
      scroll->widget()->grab().save(folder + u"/walk_ignored_folio.png"_s);
  }
}

// On the demo hotel desk A checks an arrival in, and its window is closed while the backend's
// answer to the stay's write is held. The program finishes that check-in before it ends: desk B
// reads the guest in house and the room occupied, never a guest in a room still on the reserved
// list.
TEST_F(DemoTwoDesksWalk, AWindowClosedInMidSyncFinishesTheCheckInItIsSending) {
  const QList<Row> arriving = stays("confirmed", true);
  ASSERT_GE(arriving.size(), 1);
  const QString stayId = arriving[0].value("id").toString();
  const QString roomId = arriving[0].value("room_id").toString();
  {
    HsController a;
    test::await(a.init(kPid));
    ASSERT_TRUE(test::await(a.checkInStay(stayId))) << a.lastMessage().toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !a.loading && !a.reloadingAfterPull() && LocalQuery::inFlight() == 0; },
        30000));
  }
  ASSERT_EQ(local("hotel_rooms", roomId).value("status"), "occupied");

  closeDeskWhileUpdateOf(u"hotel_stays"_s);

  EXPECT_EQ(LocalDb::outboxCount(), 0);
  for (const auto &[table, id, status] : {std::tuple{"hotel_stays", stayId, "in_house"},
                                          std::tuple{"hotel_rooms", roomId, "occupied"}}) {
    BackendQuery q = deskB->from(QString::fromLatin1(table));
    q.select(u"status"_s).eq(u"id"_s, id);
    EXPECT_EQ(test::run(q.execute()).toArray().at(0).toObject().value("status"), status) << table;
  }
}
