#include "desk_controller_fixture.h"

#include "features/front_desk/screens/stay_edit_dialog.h"
#include "features/hotel_common/business_clock.h"
#include "offline/outbox.h"

#include <QComboBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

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

class RoomHoldTest : public ControllerTest {
protected:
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
        [&] { return d.result() == QDialog::Accepted || !d.runError().isEmpty(); }, 3000));
    return d.runError();
  }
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
        EXPECT_TRUE(test::await(c.assignRoom(later, "102")));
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

// The stay edit moves a guest in house only into a room that could take a check-in; otherwise
// it says that the move was refused, naming the guest, the room and why, and writes nothing.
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
    EXPECT_EQ(moveInDialog(id, "r102"), k.refusal);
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
// and its change-log row: a refused cancellation leaves no refund to reach the backend.
TEST_F(RoomHoldTest, AStayEditsCancellationAndItsRefundAreOneAction) {
  room("r101", "101", "t-double", 1, "reserved");
  const QString id = stay("r101", day(3), day(6), "confirmed", 300);
  put("hotel_payments", {{"id", newId()},
                         {"provider_id", kHotel},
                         {"stay_id", id},
                         {"method", "cash"},
                         {"amount", 200.0}});
  StayEditDialog d(load(id, "غرفة 101"));
  d.show();
  QTest::mouseClick(d.findChild<QPushButton *>("chip_cancel"), Qt::LeftButton);
  const Snapshot before = snapshot();
  {
    const Refusal log("hotel_stay_changes");
    QTest::mouseClick(d.findChild<QPushButton *>("confirm"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.runError().isEmpty(); }, 3000));
  }
  EXPECT_TRUE(snapshot() == before);

  QTest::mouseClick(d.findChild<QPushButton *>("confirm"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, 3000));
  EXPECT_EQ(doc("hotel_stays", id).value("status"), "cancelled");
  EXPECT_EQ(doc("hotel_rooms", "r101").value("status"), "available");
  EXPECT_EQ(LocalDb::all("hotel_adjustments").size(), 1);
  const auto [writes, actions] = actionSince(before.queued);
  EXPECT_EQ(writes, QStringList({"hotel_adjustments:insert", "hotel_stays:update",
                                 "hotel_rooms:update", "hotel_stay_changes:insert"}));
  EXPECT_EQ(actions, 1);
}
