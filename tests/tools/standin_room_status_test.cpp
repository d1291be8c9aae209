// A work order on a room, written by the program and pushed to the stand-in: the stand-in moves
// the room by the service's own rule as it stores the order, and the room's status the program
// writes after it, in the same action, is what both hold once the sync is done.
#include "offline/pulled_standin_fixture.h"

#include "features/stays/hotel_system_service.h"
#include "offline/local_db.h"
#include "support/qstring_print.h"

using namespace Qt::StringLiterals;

namespace {

const QString kPid = u"5a0c6f3e-2b7d-4e19-9c84-1d3f6a2b7e55"_s;

class RoomStatusStandInTest : public test::PulledStandInFixture {
protected:
  void SetUp() override {
    PulledStandInFixture::SetUp();
    standIn->putRows(u"providers"_s, {QJsonObject{{"id", kPid}, {"account_id", ownerId}}});
    standIn->putRows(u"room_types"_s, {QJsonObject{{"id", "t1"},
                                                   {"provider_id", kPid},
                                                   {"name", "مزدوجة"},
                                                   {"price_per_night", 150},
                                                   {"is_active", true}}});
    const QDate today = QDate::currentDate();
    const auto day = [&](int d) { return today.addDays(d).toString(Qt::ISODate); };
    standIn->putRows(u"hotel_rooms"_s,
                     {room("r1", "101", "occupied"), room("r2", "102", "reserved"),
                      room("r3", "103", "maintenance")});
    standIn->putRows(u"hotel_stays"_s, {stay("s1", "r1", "in_house", day(-1), day(2)),
                                        stay("s2", "r2", "confirmed", day(1), day(3))});
    pullAsOwner(kPid);
    OfflineClient::setOnline([] { return true; });
  }
  static QJsonObject room(const QString &id, const QString &number, const QString &status) {
    return {{"id", id},   {"provider_id", kPid}, {"room_type_id", "t1"}, {"room_number", number},
            {"floor", 1}, {"status", status}};
  }
  static QJsonObject stay(const QString &id, const QString &room, const QString &status,
                          const QString &in, const QString &out) {
    return {{"id", id},         {"provider_id", kPid}, {"room_type_id", "t1"},
            {"room_id", room},  {"guest_name", "ضيف"}, {"check_in", in},
            {"check_out", out}, {"status", status},    {"total", 300}};
  }
  QString standInStatus(const QString &roomId) const {
    for (const QJsonObject &r : standIn->rows(u"hotel_rooms"_s))
      if (r.value("id").toString() == roomId) return r.value("status").toString();
    return {};
  }
  static QString localStatus(const QString &roomId) {
    for (const Row &r : LocalDb::all(u"hotel_rooms"_s))
      if (r.value("id").toString() == roomId) return r.value("status").toString();
    return {};
  }
};

} // namespace

// Opened and finished, an order leaves its room at the desk's rule on both sides: a guest in
// house keeps the room occupied and a hand closure keeps it under maintenance, where the
// service's rule alone would hand both to cleaning.
TEST_F(RoomStatusStandInTest, TheRoomAfterAWorkOrderIsTheProgramsOnBothSides) {
  struct Case {
    const char *name;
    const char *room;
    bool urgent;
    const char *opened, *finished;
  };
  const Case cases[] = {
      {"an urgent repair while a guest is in house", "r1", true, "maintenance", "occupied"},
      {"an urgent repair while a stay is placed", "r2", true, "maintenance", "cleaning"},
      {"an order on a room closed by hand", "r3", false, "maintenance", "maintenance"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    test::await(
        HotelSystemService::addWorkOrder(kPid, u"غرفة"_s, QString(k.room), u"عطل"_s, k.urgent));
    test::await(OfflineSync::instance().syncNow());
    EXPECT_TRUE(LocalDb::outbox().isEmpty());
    EXPECT_EQ(localStatus(k.room), k.opened);
    EXPECT_EQ(standInStatus(k.room), k.opened);
    QString orderId;
    for (const QJsonObject &o : standIn->rows(u"hotel_work_orders"_s))
      if (o.value("room_id").toString() == k.room) orderId = o.value("id").toString();
    ASSERT_FALSE(orderId.isEmpty());
    test::await(HotelSystemService::setWorkOrderStatus(orderId, u"done"_s));
    test::await(OfflineSync::instance().syncNow());
    EXPECT_TRUE(LocalDb::outbox().isEmpty());
    EXPECT_EQ(localStatus(k.room), k.finished);
    EXPECT_EQ(standInStatus(k.room), k.finished);
  }
}

// The stand-in keeps the service's own rule of a work order written alone: a new urgent order
// takes its room out of sale, and finishing an order hands a room under maintenance to cleaning.
TEST_F(RoomStatusStandInTest, AWorkOrderMovesItsRoomByTheServicesRule) {
  BackendClient *backend = BackendClient::instance();
  const QJsonObject order{{"id", "wo1"},         {"provider_id", kPid}, {"room_id", "r2"},
                          {"place", "غرفة 102"}, {"title", "تسرب"},     {"priority", "urgent"}};
  test::run(backend->from(u"hotel_work_orders"_s).insert(order).execute());
  EXPECT_EQ(standInStatus("r2"), "maintenance");
  BackendQuery done = backend->from(u"hotel_work_orders"_s);
  done.update(QJsonObject{{"status", "done"}}).eq("id", QString("wo1"));
  test::run(done.execute());
  EXPECT_EQ(standInStatus("r2"), "cleaning");
}
