#include "desk_controller_fixture.h"

#include "core/screens/sync_center_screen.h"
#include "features/folio/folio_model.h"
#include "features/folio/guest_folio_service.h"
#include "features/front_desk/screens/stay_edit_dialog.h"
#include "features/hotel_common/business_clock.h"
#include "features/reports/hotel_report.h"
#include "features/reports/hotel_reports_service.h"
#include "offline/desktop_auth.h"
#include "offline/local_query.h"
#include "offline/outbox.h"
#include "offline/sync_center_service.h"
#include "offline/sync_test_access.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/backend_error.h"
#include "support/builders.h"
#include "support/fake_backend.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

using namespace desk;

namespace {

// Refuses every local write of that table's documents while it lives.
class Refusal {
public:
  explicit Refusal(const QString &table) {
    LocalDb::db().exec("CREATE TEMP TRIGGER refuse_write BEFORE INSERT ON docs WHEN NEW.tbl = '" +
                       table + "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
  ~Refusal() { LocalDb::db().exec("DROP TRIGGER refuse_write"); }
};

// What the replica holds of the desk's tables, and the outbox's length.
struct Snapshot {
  QList<Rows> tables;
  int queued = 0;
  bool operator==(const Snapshot &) const = default;
};
Snapshot snapshot() {
  Snapshot s;
  for (const char *t : {"hotel_stays", "hotel_rooms", "hotel_adjustments", "hotel_stay_changes"})
    s.tables << LocalDb::all(t);
  s.queued = LocalDb::outboxCount();
  return s;
}

// The outbox entries since `from` as table:op, and how many actions they make.
std::pair<QStringList, int> actionSince(int from) {
  QStringList writes;
  QSet<QString> actions;
  const auto all = LocalDb::outbox();
  for (int i = from; i < all.size(); ++i) {
    writes << all[i].table + ":" + all[i].op;
    actions.insert(all[i].extra.value(Outbox::kActionKey).toString());
  }
  return {writes, int(actions.size())};
}

// The one action the sync centre holds: "table op code" of each of its writes, the refused one
// first.
QStringList heldAction() {
  const QList<Rows> byAction = SyncCenterService::conflictsByAction();
  if (byAction.size() != 1) return {QString::number(byAction.size()) + " actions"};
  QStringList out;
  for (const Row &c : byAction.first())
    out << c.value("table").toString() + " " + c.value("op").toString() + " " +
               c.value("code").toString();
  return out;
}

class RoomHoldTest : public ControllerTest {
protected:
  void TearDown() override {
    OfflineSync::resetForTests();
    DesktopAuth::resetForTests();
    BackendClient::setInstance(nullptr);
    ControllerTest::TearDown();
  }
  // The backend, holding what the replica holds now of the stays, rooms and payments; not
  // reached yet.
  void backendAsTheReplica() {
    backend_ = std::make_unique<test::FakeBackend>();
    backend_->rpcHandler = [](const QString &, const QJsonObject &) { return QJsonValue(); };
    for (const char *t : {"hotel_stays", "hotel_rooms", "hotel_payments"})
      for (const Row &r : LocalDb::all(t))
        backend_->tables[t].append(r);
  }
  // The backend reached, with the user signed in on it, refusing the writes of `table` with
  // `code` and `message`, and one sync cycle run against it.
  test::FakeBackend *syncRefusing(const QString &table, const QString &code,
                                  const QString &message) {
    return syncRefusing(QStringList{table}, code, message);
  }
  test::FakeBackend *syncRefusing(const QStringList &tables, const QString &code,
                                  const QString &message) {
    return syncRefusingAfter(tables, {}, code, message);
  }
  // The same, the backend first doing what `also` does with each request.
  test::FakeBackend *syncRefusingAfter(
      const QStringList &tables, std::function<void(const test::FakeBackend::Request &)> also,
      const QString &code = "42501", const QString &message = "denied") {
    test::FakeBackend *b = backend_.release();
    b->before = [tables, code, message, also](const test::FakeBackend::Request &r) {
      if (also) also(r);
      if (tables.contains(r.table) && r.op != BackendQuery::Operation::Select)
        throw BackendError(message, code, {}, {}, 400);
    };
    BackendClient::setInstance(b);
    OfflineSync::resetForTests();
    DesktopAuth::setCurrentUser(test::localUser("u1", kHotel));
    b->holdSession("u1");
    OfflineSyncTestAccess::setHotel(kHotel);
    test::await(OfflineSync::instance().cycle());
    return b;
  }
  // The stay extended by a night, and the extension refused by a backend whose pulls of the
  // stays fail throughout, as does the read-back right after the refusal; `readBacks` counts
  // the read-backs of the stays asked of it.
  test::FakeBackend *refuseAnExtensionUnread(const QString &stayId, int &readBacks) {
    backendAsTheReplica();
    extendByANight(stayId);
    EXPECT_GT(doc("hotel_stays", stayId).value("check_out").toString(), day(6));
    return syncRefusingAfter({"hotel_stays"}, [&readBacks](const test::FakeBackend::Request &r) {
      if (r.table != "hotel_stays" || r.op != BackendQuery::Operation::Select) return;
      const bool readBack =
          std::any_of(r.query.filters().cbegin(), r.query.filters().cend(),
                      [](const BackendFilter &f) { return f.op == BackendFilter::Op::In; });
      if (!readBack || readBacks++ == 0) throw BackendNetworkError("reset");
    });
  }
  static QJsonObject backendRow(test::FakeBackend *b, const QString &table, const QString &id) {
    for (const QJsonObject &r : b->tables.value(table))
      if (r.value("id").toString() == id) return r;
    return {};
  }
  // A confirmed stay in room 101 with 200 paid; its id.
  QString paidStay() {
    room("r101", "101", "t-double", 1, "reserved");
    const QString id = stay("r101", day(3), day(6), "confirmed", 300);
    put("hotel_payments", {{"id", newId()},
                           {"provider_id", kHotel},
                           {"stay_id", id},
                           {"method", "cash"},
                           {"amount", 200.0}});
    return id;
  }
  StayEditInputs load(const QString &stayId, const QString &label) {
    return test::await(loadStayEditInputs(kHotel, label, doc("hotel_stays", stayId), true));
  }
  // Moves the stay to that room through the stay edit, as a person would; the dialog's
  // refusal, empty when stored.
  QString moveInDialog(const QString &stayId, const QString &roomId) {
    StayEditDialog d(load(stayId, "غرفة 101"));
    d.show();
    QTest::mouseClick(d.findChild<QPushButton *>("chip_room"), Qt::LeftButton);
    QComboBox *rooms = d.findChild<QComboBox *>("room");
    const int at = rooms->findData(roomId);
    EXPECT_GE(at, 0) << roomId.toStdString();
    rooms->setCurrentIndex(at);
    emit rooms->activated(at);
    QTest::mouseClick(d.findChild<QPushButton *>("confirm"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return d.result() == QDialog::Accepted || !d.runError().isEmpty(); }, 30000));
    return d.runError();
  }

  // Extends the stay in room 101 by a night through the stay edit, as a person would.
  void extendByANight(const QString &stayId) {
    StayEditDialog d(load(stayId, "غرفة 101"));
    d.show();
    QTest::mouseClick(d.findChild<QPushButton *>("chip_extend"), Qt::LeftButton);
    QTest::mouseClick(d.findChild<QPushButton *>("plus"), Qt::LeftButton);
    QTest::mouseClick(d.findChild<QPushButton *>("confirm"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, 30000));
  }

  std::unique_ptr<test::FakeBackend> backend_;
};

} // namespace

// A stay of a later day placed in a room reserves it only where the room is available; an
// occupied, cleaning or maintenance room keeps its status while the stay holds it, and a
// guest in house there keeps the room (and its panel's folio and check-out).
TEST_F(RoomHoldTest, ALaterStayReservesOnlyAnAvailableRoom) {
  struct Case {
    const char *status;
    bool guestInHouse;
  };
  const Case cases[] = {{"available", false},
                        {"reserved", false},
                        {"occupied", true},
                        {"cleaning", false},
                        {"maintenance", false}};
  for (const bool byStayEdit : {false, true})
    for (const Case &k : cases) {
      SCOPED_TRACE(std::string(k.status) + (byStayEdit ? ", by the stay edit" : ", by assignment"));
      room("r102", "102", "t-double", 1, k.status);
      const QString inHouse =
          k.guestInHouse ? guestStay("إبراهيم", "r102", day(-1), day(1), "in_house") : QString();
      // The stay edit moves a stay that holds a room; the assignment places one that has none.
      room("r101", "101", "t-double", 1, byStayEdit ? "reserved" : "available");
      const QString later = stay(byStayEdit ? "r101" : "", day(1), day(4));
      init();
      const int before = LocalDb::outboxCount();
      if (byStayEdit) {
        if (k.status == QLatin1String("maintenance")) {
          // Not offered to the stay edit at all.
          LocalDb::remove("hotel_stays", later);
          continue;
        }
        EXPECT_EQ(moveInDialog(later, "r102"), "");
      } else {
        EXPECT_TRUE(test::await(c.assignRoom(later, "102"))) << c.lastMessage().toStdString();
      }
      EXPECT_EQ(doc("hotel_stays", later).value("room_id"), "r102");
      const bool wasFree = k.status == QLatin1String("available");
      EXPECT_EQ(doc("hotel_rooms", "r102").value("status"), wasFree ? "reserved" : k.status);
      EXPECT_EQ(roomWrites(before, "r102"), wasFree ? QStringList{"reserved"} : QStringList{});
      if (byStayEdit) {
        EXPECT_EQ(doc("hotel_rooms", "r101").value("status"), "available");
      }
      if (!inHouse.isEmpty()) {
        test::await(c.refresh());
        ASSERT_TRUE(c.guestOfRoom("102"));
        EXPECT_EQ(c.guestOfRoom("102")->stayId, inHouse);
        LocalDb::remove("hotel_stays", inHouse);
      }
      LocalDb::remove("hotel_stays", later);
    }
}

// The stay edit moves a guest in house only into a room that could take a check-in: it offers
// no other room, and the move's own gate says why it refuses one, naming the guest, the room and
// why, and writes nothing.
TEST_F(RoomHoldTest, AGuestInHouseMovesOnlyIntoARoomThatTakesACheckIn) {
  struct Case {
    const char *status;
    bool otherGuest; // a guest who has not checked out is still in 102
    QString refusal; // none: moved
  };
  const Case cases[] = {
      {"cleaning", false,
       "لم يُنقل ضيف إلى الغرفة 102: الغرفة بانتظار التنظيف، علّمها «تم التنظيف» أولًا."},
      {"occupied", true,
       "لم يُنقل ضيف إلى الغرفة 102: ما زالت مشغولة بالنزيل سالم الذي لم يسجّل مغادرته بعد."},
      {"available", false, {}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.status);
    room("r101", "101", "t-double", 1, "occupied");
    room("r102", "102", "t-double", 1, k.status);
    const QString other =
        k.otherGuest ? guestStay("سالم", "r102", day(-3), day(-1), "in_house") : QString();
    const QString id = stay("r101", day(-1), day(2), "in_house");
    const Snapshot before = snapshot();
    if (k.refusal.isEmpty()) {
      EXPECT_EQ(moveInDialog(id, "r102"), k.refusal);
    } else {
      StayEditDialog d(load(id, "غرفة 101"));
      d.show();
      QTest::mouseClick(d.findChild<QPushButton *>("chip_room"), Qt::LeftButton);
      EXPECT_LT(d.findChild<QComboBox *>("room")->findData(QString("r102")), 0);
      EXPECT_EQ(test::await(HotelSystemService::moveRefusal("r102", id, "ضيف", "102")),
                std::optional<QString>(k.refusal));
    }
    if (k.refusal.isEmpty()) {
      EXPECT_EQ(doc("hotel_stays", id).value("room_id"), "r102");
      EXPECT_EQ(doc("hotel_rooms", "r102").value("status"), "occupied");
      EXPECT_EQ(doc("hotel_rooms", "r101").value("status"), "cleaning");
    } else {
      EXPECT_TRUE(snapshot() == before);
    }
    LocalDb::remove("hotel_stays", id);
    if (!other.isEmpty()) LocalDb::remove("hotel_stays", other);
  }
}

// The check-in takes an arrival due on the hotel's business day, or overdue; a later one is
// named with its date and nothing is written. At 03:00 on the 18th the business day (from
// 06:00) is still the 17th, whatever the device's date.
TEST_F(RoomHoldTest, CheckInTakesAnArrivalDueOnTheBusinessDay) {
  const QDateTime now(QDate(2026, 12, 18), QTime(1, 0), Qt::UTC);
  BusinessClock::setNowForTests([now] { return now; });
  BusinessClock::setDayStartHour(6);
  const auto restore = qScopeGuard([] { BusinessClock::setNowForTests(nullptr); });
  struct Case {
    const char *arrival;
    QString refusal; // none: checked in
  };
  const Case cases[] = {
      {"2026-12-18", "لم يُسجَّل دخول ضيف: وصوله في 18/12/2026، لا قبل ذلك. لتسجيل دخوله الآن "
                     "عدّل تاريخ وصول الإقامة أولًا."},
      {"2026-12-17", {}},
      {"2026-12-16", {}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.arrival);
    room("r101", "101", "t-double", 1, "reserved");
    const QString id = stay("r101", k.arrival, "2026-12-20");
    init();
    toasts.clear();
    const Snapshot before = snapshot();
    EXPECT_EQ(test::await(c.checkInStay(id)), k.refusal.isEmpty());
    if (k.refusal.isEmpty()) {
      EXPECT_EQ(doc("hotel_stays", id).value("status"), "in_house");
      EXPECT_EQ(doc("hotel_rooms", "r101").value("status"), "occupied");
    } else {
      EXPECT_EQ(toasts, QStringList{k.refusal});
      EXPECT_TRUE(snapshot() == before);
    }
    LocalDb::remove("hotel_stays", id);
  }
}

// The writes of one desk action are stored with their outbox entries in one local
// transaction: when its room write fails, the replica and the outbox hold nothing of it, not
// even the stay; stored, its entries are one action.
TEST_F(RoomHoldTest, AnActionsWritesAreStoredWholeOrNotAtAll) {
  put("bookings", {{"id", "B7"},
                   {"provider_id", kHotel},
                   {"room_type_id", "t-single"},
                   {"check_in", day(1)},
                   {"check_out", day(3)},
                   {"amount", 450.0},
                   {"status", "confirmed"},
                   {"paid_at", "2024-01-01T00:00:00Z"},
                   {"customer_name", "هدى"}});
  struct Case {
    const char *what;
    const char *roomStatus;
    std::function<QString()> stay; // the stay the action writes, made in the replica
    std::function<QCoro::Task<bool>(HsController &, const QString &)> run;
    QStringList writes;
  };
  const Case cases[] = {
      {"check-in",
       "reserved",
       [] { return stay("r101", day(0), day(2)); },
       [](HsController &c, const QString &id) { return c.checkInStay(id); },
       {"hotel_stays:update", "hotel_rooms:update"}},
      {"check-out of the room",
       "occupied",
       [] { return stay("r101", day(-1), day(1), "in_house"); },
       [](HsController &c, const QString &) { return c.checkOutKeepPaid("101"); },
       {"hotel_stays:update", "hotel_rooms:update"}},
      {"check-out of the stay",
       "occupied",
       [] { return stay("r101", day(-1), day(1), "in_house"); },
       [](HsController &c, const QString &id) { return c.checkOutStay(id); },
       {"hotel_stays:update", "hotel_rooms:update"}},
      {"marketplace assignment",
       "available",
       [] { return QString(); },
       [](HsController &c, const QString &) { return c.assignRoom("b_B7", "101"); },
       {"hotel_stays:insert", "hotel_rooms:update"}},
      {"room moved by assignment",
       "available",
       [] { return stay("r102", day(1), day(3)); },
       [](HsController &c, const QString &id) { return c.assignRoom(id, "101"); },
       {"hotel_stays:update", "hotel_rooms:update"}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    room("r101", "101", "t-double", 1, k.roomStatus);
    room("r102", "102", "t-double", 1, "reserved");
    const QString id = k.stay();
    init();
    const Snapshot before = snapshot();
    {
      const Refusal rooms("hotel_rooms");
      EXPECT_FALSE(test::await(k.run(c, id)));
    }
    EXPECT_TRUE(snapshot() == before);
    EXPECT_TRUE(test::await(k.run(c, id)));
    const auto [writes, actions] = actionSince(before.queued);
    EXPECT_EQ(writes.mid(0, 2), k.writes);
    EXPECT_EQ(actions, 1);
    for (const Row &s : LocalDb::all("hotel_stays"))
      LocalDb::remove("hotel_stays", s.value("id").toString());
  }
}

// A cancellation in the stay edit stores its refund in the same action as the stay, its room
// and its change-log row, the refund last. A refused local write stores none of them; when the
// backend refuses the cancellation, the refund waits beside it in the sync centre, unsent.
TEST_F(RoomHoldTest, AStayEditsCancellationAndItsRefundAreOneAction) {
  const QString id = paidStay();
  backendAsTheReplica();
  StayEditDialog d(load(id, "غرفة 101"));
  d.show();
  QTest::mouseClick(d.findChild<QPushButton *>("chip_cancel"), Qt::LeftButton);
  const Snapshot before = snapshot();
  {
    const Refusal log("hotel_stay_changes");
    QTest::mouseClick(d.findChild<QPushButton *>("confirm"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.runError().isEmpty(); }, 30000));
  }
  EXPECT_TRUE(snapshot() == before);

  QTest::mouseClick(d.findChild<QPushButton *>("confirm"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, 30000));
  EXPECT_EQ(doc("hotel_stays", id).value("status"), "cancelled");
  EXPECT_EQ(doc("hotel_rooms", "r101").value("status"), "available");
  EXPECT_EQ(LocalDb::all("hotel_adjustments").size(), 1);
  const auto [writes, actions] = actionSince(before.queued);
  EXPECT_EQ(writes, QStringList({"hotel_stays:update", "hotel_rooms:update",
                                 "hotel_stay_changes:insert", "hotel_adjustments:insert"}));
  EXPECT_EQ(actions, 1);

  // The backend refuses the cancellation (the guest was checked in at another desk, say).
  test::FakeBackend *b = syncRefusing("hotel_stays", "42501", "denied");
  EXPECT_EQ(LocalDb::outboxCount(), 0);
  EXPECT_EQ(heldAction(),
            (QStringList{"hotel_stays update 42501", "hotel_rooms update " + Outbox::kHeldCode,
                         "hotel_stay_changes insert " + Outbox::kHeldCode,
                         "hotel_adjustments insert " + Outbox::kHeldCode}));
  EXPECT_EQ(b->countOf("hotel_adjustments", BackendQuery::Operation::Insert), 0);
  EXPECT_TRUE(b->tables.value("hotel_adjustments").isEmpty());
  EXPECT_TRUE(b->tables.value("hotel_stay_changes").isEmpty());
  EXPECT_EQ(backendRow(b, "hotel_stays", id).value("status"), "confirmed");
  EXPECT_EQ(backendRow(b, "hotel_rooms", "r101").value("status"), "reserved");
}

// The backend keeps the cancellation and refuses its refund (beyond the person's limit): the
// stay, its room and its change-log row are stored there, and the refund waits in the sync
// centre on a card of its own with the backend's sentence.
TEST_F(RoomHoldTest, ARefundRefusedAfterItsCancellationShowsInTheSyncCentre) {
  const QString id = paidStay();
  backendAsTheReplica();
  StayEditDialog d(load(id, "غرفة 101"));
  d.show();
  QTest::mouseClick(d.findChild<QPushButton *>("chip_cancel"), Qt::LeftButton);
  QTest::mouseClick(d.findChild<QPushButton *>("confirm"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, 30000));
  ASSERT_EQ(LocalDb::all("hotel_adjustments").size(), 1);
  const QString limit = QStringLiteral("الاسترداد يتجاوز حدّك المسموح");
  test::FakeBackend *b = syncRefusing("hotel_adjustments", "P0001", limit);
  EXPECT_EQ(LocalDb::outboxCount(), 0);
  EXPECT_EQ(backendRow(b, "hotel_stays", id).value("status"), "cancelled");
  EXPECT_EQ(backendRow(b, "hotel_rooms", "r101").value("status"), "available");
  EXPECT_EQ(b->tables.value("hotel_stay_changes").size(), 1);
  EXPECT_TRUE(b->tables.value("hotel_adjustments").isEmpty());
  EXPECT_EQ(heldAction(), QStringList{"hotel_adjustments insert P0001"});

  SyncCenterScreen centre;
  QStringList shown;
  for (const QLabel *l : centre.findChildren<QLabel *>())
    shown << l->text();
  EXPECT_TRUE(shown.contains(limit)) << shown.join(" | ").toStdString();
  EXPECT_TRUE(shown.contains(SyncCenterText::opLabel("insert") + " · " +
                             SyncCenterText::tableLabel("hotel_adjustments")));
}

// A payment the backend refused was never the guest's: the stay edit does not count it as paid,
// and cancelling the stay refunds nothing of it (as the folio leaves it out of its figures).
TEST_F(RoomHoldTest, ACancellationRefundsNoPaymentTheBackendRefused) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "recorded");
    const QString id = paidStay();
    if (refused) {
      const Row payment = LocalDb::all("hotel_payments").constLast();
      qint64 seq = 0;
      LocalDb::tx([&] { seq = LocalDb::enqueue("hotel_payments", "insert", payment, {}); });
      for (const OutboxEntry &e : LocalDb::outbox())
        if (e.seq == seq) LocalDb::moveToConflict(e, "42501", "denied");
    }
    const StayEditInputs in = load(id, "غرفة 101");
    EXPECT_EQ(in.account.paid(), refused ? 0.0 : 200.0);
    StayEditDialog d(in);
    d.show();
    QTest::mouseClick(d.findChild<QPushButton *>("chip_cancel"), Qt::LeftButton);
    QTest::mouseClick(d.findChild<QPushButton *>("confirm"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, 30000));
    EXPECT_EQ(doc("hotel_stays", id).value("status"), "cancelled");
    EXPECT_EQ(LocalDb::all("hotel_adjustments").size(), refused ? 0 : 1);
    for (const char *t : {"hotel_adjustments", "hotel_payments", "hotel_stays"})
      for (const Row &r : LocalDb::all(t))
        LocalDb::remove(t, r.value("id").toString());
    LocalDb::deleteAllConflicts();
  }
}

// When the backend refuses a write, what it changed on the desk goes back to what the backend
// holds as the refusing sync ends, and what it added counts nowhere: the folio, the stay edit,
// the invoice and the desk's lists read the backend's figures at once.
TEST_F(RoomHoldTest, ARefusedExtensionIsUndoneOnTheDeskAtOnce) {
  const QString id = paidStay();
  backendAsTheReplica();
  extendByANight(id);
  ASSERT_GT(doc("hotel_stays", id).value("check_out").toString(), day(6));
  ASSERT_GT(doc("hotel_stays", id).value("total").toDouble(), 300.0);

  syncRefusing("hotel_stays", "42501", "denied");
  EXPECT_EQ(doc("hotel_stays", id).value("check_out"), day(6));
  EXPECT_EQ(doc("hotel_stays", id).value("total").toDouble(), 300.0);
  const auto folio = test::await(GuestFolioService::load(kHotel, id));
  EXPECT_EQ(Folio::figures(*folio).roomTotal, 300.0);
  EXPECT_EQ(Folio::figures(*folio).due(), 100.0);
  // The extension stays listed in the change log, as not done.
  ASSERT_EQ(folio->changes.size(), 1);
  EXPECT_TRUE(folio->unsentChanges.contains(folio->changes.first().value("id").toString()));
  EXPECT_EQ(load(id, "غرفة 101").account.roomTotal, 300.0);
}

TEST_F(RoomHoldTest, ARefusedChargeCountsNowhere) {
  const QString id = paidStay();
  backendAsTheReplica();
  test::await(HotelSystemService::addCharge(kHotel, id, "minibar", "مشروبات", 25));
  init();
  ASSERT_EQ(c.reservations.size(), 1);
  ASSERT_EQ(c.reservations.first().extras, 25.0);

  syncRefusing("hotel_folio_charges", "42501", "denied");
  const auto folio = test::await(GuestFolioService::load(kHotel, id));
  ASSERT_EQ(folio->charges.size(), 1); // listed, as not recorded
  EXPECT_TRUE(folio->unsentCharges.contains(folio->charges.first().value("id").toString()));
  EXPECT_EQ(Folio::figures(*folio).extras, 0.0);
  EXPECT_EQ(Folio::figures(*folio).due(), 100.0);
  const HotelInvoiceInput invoice = Folio::invoiceInput(*folio, {}, "فندق", 100, "101");
  EXPECT_TRUE(invoice.extras.isEmpty());
  const HotelContractInput contract = Folio::contractInput(*folio, {}, "فندق", 100, "101");
  EXPECT_EQ(contract.total, 300.0);
  EXPECT_EQ(load(id, "غرفة 101").account.extras, 0.0);
  // The desk reloads on the refusal and leaves the charge out of the stay's sums.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return c.reservations.size() == 1 && c.reservations.first().extras == 0.0; }, 30000));
}

TEST_F(RoomHoldTest, ARefusedCancellationBringsTheStayBackToTheLists) {
  const QString id = paidStay();
  backendAsTheReplica();
  init();
  ASSERT_EQ(c.reservations.size(), 1);
  StayEditDialog d(load(id, "غرفة 101"));
  d.show();
  QTest::mouseClick(d.findChild<QPushButton *>("chip_cancel"), Qt::LeftButton);
  QTest::mouseClick(d.findChild<QPushButton *>("confirm"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, 30000));
  init(); // the desk as it reloads after the dialog
  ASSERT_TRUE(c.reservations.isEmpty());

  syncRefusing("hotel_stays", "42501", "denied");
  EXPECT_EQ(doc("hotel_stays", id).value("status"), "confirmed");
  EXPECT_EQ(doc("hotel_rooms", "r101").value("status"), "reserved");
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.reservations.size() == 1; }, 30000));
  EXPECT_EQ(c.reservations.first().stayId, id);
  // The refund held with the cancellation is not counted as paid back.
  const auto folio = test::await(GuestFolioService::load(kHotel, id));
  EXPECT_EQ(Folio::figures(*folio).refunds, 0.0);
  EXPECT_EQ(Folio::figures(*folio).received, 200.0);
}

// Money rows the backend refused or holds beside a refused write count in no figure of the
// replica: a refund held behind a refused cancellation, a refused charge and a refused agency
// payment leave every figure as it was before they were written.
TEST_F(RoomHoldTest, AHeldRefundAndRefusedMoneyRowsCountInNoFigure) {
  const QString cancelled = paidStay();
  room("r102", "102", "t-double", 1, "occupied");
  const QString guest = stay("r102", day(-1), day(2), "in_house", 300);
  put("hotel_agencies", {{"id", "ag1"}, {"provider_id", kHotel}, {"name", "وكالة"},
                         {"is_active", true}});
  backendAsTheReplica();
  init();
  const QDate today = BusinessClock::today();
  struct Figures {
    double refunds, extras, receipts, ledger, dayExtras, dayReceipts, deskExtras, deskPaid;
    bool operator==(const Figures &) const = default;
  };
  const auto figures = [&] {
    // The desk's own reload after a sync told its tables ends first.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !c.loading && !c.reloadingAfterPull() && LocalQuery::inFlight() == 0; },
        30000));
    const HotelReport r =
        test::await(HotelReportsService::build(kHotel, today.addDays(-30), today.addDays(30)));
    double dayReceipts = 0;
    for (double v : test::await(HotelSystemService::fetchReceiptsByMethod(kHotel, today)))
      dayReceipts += v;
    double deskExtras = 0, deskPaid = 0;
    for (const HsReservation &res : c.reservations) {
      deskExtras += res.extras;
      deskPaid += res.paid;
    }
    double ledger = 0;
    for (const AgencyLedgerRow &row : test::await(HotelReportsService::fetchLedger(kHotel)))
      ledger += row.total();
    return Figures{r.refundsTotal(),
                   r.extrasTotal(),
                   amountSum(r.receipts),
                   ledger,
                   test::await(HotelSystemService::fetchExtrasForDay(kHotel, today)),
                   dayReceipts,
                   deskExtras,
                   deskPaid};
  };
  const Figures before = figures();

  {
    StayEditDialog d(load(cancelled, "غرفة 101"));
    d.show();
    QTest::mouseClick(d.findChild<QPushButton *>("chip_cancel"), Qt::LeftButton);
    QTest::mouseClick(d.findChild<QPushButton *>("confirm"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, 30000));
  }
  test::await(HotelSystemService::addCharge(kHotel, guest, "minibar", "مشروبات", 25));
  test::await(HotelSystemService::addPayment(kHotel, guest, "agency_credit", QStringLiteral("ag1"), 80));
  init();
  ASSERT_NE(figures(), before); // written, and waiting to be sent, they count

  syncRefusing({"hotel_stays", "hotel_folio_charges", "hotel_payments"}, "42501", "denied");
  ASSERT_EQ(SyncCenterService::unsentInserts("hotel_adjustments").size(), 1); // the refund, held
  ASSERT_EQ(SyncCenterService::unsentInserts("hotel_folio_charges").size(), 1);
  ASSERT_EQ(SyncCenterService::unsentInserts("hotel_payments").size(), 1);
  init();
  const Figures after = figures();
  EXPECT_EQ(after.refunds, before.refunds);
  EXPECT_EQ(after.extras, before.extras);
  EXPECT_EQ(after.receipts, before.receipts);
  EXPECT_EQ(after.ledger, before.ledger);
  EXPECT_EQ(after.dayExtras, before.dayExtras);
  EXPECT_EQ(after.dayReceipts, before.dayReceipts);
  EXPECT_EQ(after.deskExtras, before.deskExtras);
  EXPECT_EQ(after.deskPaid, before.deskPaid);
  // The folio still lists them, as not recorded.
  const auto folio = test::await(GuestFolioService::load(kHotel, guest));
  EXPECT_EQ(folio->charges.size(), 1);
  EXPECT_EQ(folio->payments.size(), 1);
}

// A refused write whose rows could not be read back at once is put right at the next cycle,
// not only by a later full pull.
TEST_F(RoomHoldTest, AFailedReadBackOfARefusedWriteIsTriedAgainAtTheNextCycle) {
  const QString id = paidStay();
  int readBacks = 0;
  refuseAnExtensionUnread(id, readBacks);
  ASSERT_EQ(readBacks, 1);
  ASSERT_GT(doc("hotel_stays", id).value("check_out").toString(), day(6)); // not yet
  test::await(OfflineSync::instance().cycle());
  EXPECT_EQ(readBacks, 2);
  EXPECT_EQ(doc("hotel_stays", id).value("check_out"), day(6));
  EXPECT_EQ(doc("hotel_stays", id).value("total").toDouble(), 300.0);
}

// A write ignored in the sync centre puts its rows back as the backend holds them in the same
// step, when the backend can be read (here the read right after its refusal had failed); away
// from the backend they are left for the next pull, and nothing is asked of it.
TEST_F(RoomHoldTest, AnIgnoredWritesRowsGoBackAsTheBackendHoldsThem) {
  for (const bool online : {true, false}) {
    SCOPED_TRACE(online ? "online" : "offline");
    const QString id = paidStay();
    int readBacks = 0;
    test::FakeBackend *b = refuseAnExtensionUnread(id, readBacks);
    ASSERT_EQ(readBacks, 1);
    ASSERT_GT(doc("hotel_stays", id).value("check_out").toString(), day(6));
    if (!online) {
      b->offline = true;
      test::await(OfflineSync::instance().cycle());
      ASSERT_FALSE(OfflineSync::instance().online());
    }

    const qint64 refused = SyncCenterService::conflicts().last().value("id").toInteger();
    test::await(SyncCenterService::ignore(refused));
    EXPECT_EQ(LocalDb::conflictCount(), 0);
    EXPECT_EQ(readBacks, online ? 2 : 1);
    EXPECT_EQ(doc("hotel_stays", id).value("check_out").toString() == day(6), online);
    if (online) {
      EXPECT_EQ(doc("hotel_stays", id).value("total").toDouble(), 300.0);
      const auto folio = test::await(GuestFolioService::load(kHotel, id));
      EXPECT_EQ(Folio::figures(*folio).roomTotal, 300.0);
      EXPECT_TRUE(folio->changes.isEmpty()); // the extension's change-log row never recorded
    }
    for (const char *t : {"hotel_stay_changes", "hotel_payments", "hotel_stays"})
      for (const Row &r : LocalDb::all(t))
        LocalDb::remove(t, r.value("id").toString());
  }
}

// A card retried from the open sync centre and refused again shows there again as soon as the
// sync that refused it ends, as the sync bar counts it.
TEST_F(RoomHoldTest, ACardRetriedAndRefusedAgainShowsAgainInTheOpenCentre) {
  const QString id = paidStay();
  backendAsTheReplica();
  test::await(HotelSystemService::addCharge(kHotel, id, "minibar", "مشروبات", 25));
  syncRefusing("hotel_folio_charges", "42501", "denied");
  ASSERT_EQ(LocalDb::conflictCount(), 1);
  SyncCenterScreen centre;
  centre.show();
  const auto retryButtons = [&] {
    QList<QPushButton *> out;
    for (QPushButton *b : centre.findChildren<QPushButton *>())
      if (b->text() == "إعادة المحاولة" && b->isVisibleTo(&centre)) out << b;
    return out;
  };
  ASSERT_EQ(retryButtons().size(), 1);
  QTest::mouseClick(retryButtons().first(), Qt::LeftButton);
  ASSERT_EQ(LocalDb::outboxCount(), 1);
  EXPECT_TRUE(retryButtons().isEmpty());

  test::await(OfflineSync::instance().cycle());
  ASSERT_EQ(LocalDb::conflictCount(), 1);
  EXPECT_EQ(OfflineSync::instance().conflicts(), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return retryButtons().size() == 1; }, 30000));
  if (const QString folder = qEnvironmentVariable("VEL_SHOTS"); !folder.isEmpty()) {
    centre.resize(1100, 700);
    centre.grab().save(folder + "/sync_centre_refused_again.png");
  }
}
