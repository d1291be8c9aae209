// A room's stored status on every road that changes what holds it: seeded random sequences of
// the desk's actions over three rooms and five stays, each step checked against the rule as a
// table of its own (what holds the room, in order), and the faults it was written for walked
// by name.
#include "features/marketplace/market_fixture.h"

#include "features/marketplace/zv_desk.h"
#include "features/stays/hotel_system_service.h"
#include "features/stays/stay_edit_service.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

#include <random>

using namespace desk;

namespace {

// What holds a room, as the desk's actions left it.
struct Holds {
  bool urgentOrder = false;
  bool closedByHand = false;
  bool guestInHouse = false;
  bool awaitsCleaning = false;
  bool stayPlaced = false;
};

// The rule: the first that holds, in this order, gives the status.
QString ruleStatus(const Holds &h) {
  const std::pair<bool Holds::*, const char *> order[] = {
      {&Holds::urgentOrder, "maintenance"}, {&Holds::closedByHand, "maintenance"},
      {&Holds::guestInHouse, "occupied"},   {&Holds::awaitsCleaning, "cleaning"},
      {&Holds::stayPlaced, "reserved"},
  };
  for (const auto &[holds, status] : order)
    if (h.*holds) return status;
  return "available";
}

struct ModelStay {
  QString id;
  QString room; // room id, empty when none
  QString status;
  int in = 0;
  QString booking; // a marketplace stay's booking
};
struct ModelOrder {
  QString id;
  QString room;
  bool urgent = false;
  bool done = false;
};
struct ModelRoom {
  QString id, number;
  bool closedByHand = false;
  bool awaitsCleaning = false;
};

class RoomStatusRuleTest : public MarketScreenTest {
protected:
  void SetUp() override {
    MarketScreenTest::SetUp();
    backend->procedures["cancel_booking_by_provider"] = [](const QJsonValue &) {
      return QJsonObject{{"refunded", 0}};
    };
  }

  // The model's hotel, stored in the replica as a pull would: confirmed stays, two of them
  // placed, and the rooms at the rule's status.
  void seedHotel() {
    rooms = {{"r101", "101"}, {"r102", "102"}, {"r201", "201"}};
    stays.clear();
    orders.clear();
    const std::tuple<int, int, QString> spans[] = {
        {-1, 3, "r101"}, {0, 2, ""}, {0, 3, "r102"}, {2, 3, ""}};
    for (const auto &[in, nights, placed] : spans)
      stays.append({stay(placed, day(in), day(in + nights)), placed, "confirmed", in, ""});
    Row zv = doc("hotel_stays", stay("", day(1), day(4)));
    zv.insert("booking_id", "B1");
    zv.insert("source", "platform");
    put("hotel_stays", zv);
    booking("B1", "confirmed", 1, 4);
    stays.append({zv.value("id").toString(), "", "confirmed", 1, "B1"});
    for (const ModelRoom &r : rooms)
      room(r.id, r.number, r.id == "r201" ? "t-single" : "t-double", r.id == "r201" ? 2 : 1,
           ruleStatus(holdsOf(r)));
  }

  Holds holdsOf(const ModelRoom &r) const {
    Holds h;
    h.closedByHand = r.closedByHand;
    h.awaitsCleaning = r.awaitsCleaning;
    for (const ModelOrder &o : orders)
      if (o.room == r.id && o.urgent && !o.done) h.urgentOrder = true;
    for (const ModelStay &s : stays) {
      if (s.room != r.id) continue;
      if (s.status == "in_house") h.guestInHouse = true;
      if (s.status == "confirmed") h.stayPlaced = true;
    }
    return h;
  }
  ModelRoom &roomById(const QString &id) {
    for (ModelRoom &r : rooms)
      if (r.id == id) return r;
    throw std::out_of_range("room");
  }
  QString reservationOf(const QString &stayId) const {
    for (const HsReservation &r : c.reservations)
      if (r.stayId == stayId) return r.id;
    return {};
  }
  // Every room's stored status is the rule's of what holds it.
  void expectRule(const QString &step) {
    for (const ModelRoom &r : rooms)
      EXPECT_EQ(doc("hotel_rooms", r.id).value("status").toString(), ruleStatus(holdsOf(r)))
          << r.number.toStdString() << " after " << step.toStdString();
  }
  // A guest in house leaves the room: it waits to be cleaned.
  void departs(ModelStay &s) {
    if (s.status == "in_house" && !s.room.isEmpty()) roomById(s.room).awaitsCleaning = true;
  }
  // A hand closure that meets an urgent order ends with that order.
  void urgentOpened(const QString &roomId) { roomById(roomId).closedByHand = false; }

  // The stay edit of that stay in a mode, as its dialog would run it; whether it was stored. A
  // room change takes one of the free rooms at random and names it through movedTo.
  bool stayEdit(const QString &stayId, const QString &mode, std::mt19937 &rng,
                QString *movedTo = nullptr) {
    StayEditInputs in = test::await(StayEditService::load(
        kHotel, "غرفة", doc("hotel_stays", stayId), true, HsController::dateOf(0)));
    if (!in.modes.contains(mode)) return false;
    StayEditState state;
    state.mode = mode;
    if (mode == "room") {
      if (in.freeRooms.isEmpty()) return false;
      const Row &r = in.freeRooms[int(rng() % in.freeRooms.size())];
      state.selectedRoom = r.value("id").toString();
      state.selectedType = r.value("room_type_id").toString();
      *movedTo = *state.selectedRoom;
    }
    const StayEditPreview p = computeStayEdit(in, state);
    if (p.message) return false;
    return !test::await(StayEditService::apply(in, state, p, false, nullptr));
  }

  QList<ModelRoom> rooms;
  QList<ModelStay> stays;
  QList<ModelOrder> orders;
};

enum class Act {
  assign,
  checkIn,
  checkOutPanel,
  checkOutFolio,
  block,
  unblock,
  cleaned,
  openOrder,
  startOrder,
  finishOrder,
  editRoom,
  editDates,
  editCancel,
  marketCancel,
  count
};

} // namespace

// Seeded random sequences of every road over the small hotel: after each step, each room's
// stored status is the rule's of what holds it. Each road is stored at least once.
TEST_F(RoomStatusRuleTest, EveryRoadStoresTheRulesStatus) {
  QMap<int, int> stored;
  for (const unsigned seed : {11u, 23u, 37u, 41u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (const QString t : {"hotel_stays", "hotel_work_orders", "bookings"})
      for (const Row &r : LocalDb::all(t))
        LocalDb::remove(t, keyOf(t, r));
    seedHotel();
    init();
    std::mt19937 rng(seed);
    const auto any = [&rng](auto &list) -> decltype(&list[0]) {
      return list.isEmpty() ? nullptr : &list[int(rng() % list.size())];
    };
    // One of the stays in those statuses (with a room when asked); none when there is none.
    const auto stayIn = [&](QStringList statuses, bool placed = false) -> ModelStay * {
      QList<ModelStay *> fit;
      for (ModelStay &m : stays)
        if (statuses.contains(m.status) && (!placed || !m.room.isEmpty())) fit << &m;
      return fit.isEmpty() ? nullptr : fit[int(rng() % fit.size())];
    };
    const QStringList holding{"confirmed", "in_house"};
    for (int step = 0; step < 40; ++step) {
      const Act act = Act(rng() % int(Act::count));
      test::await(c.refresh());
      ModelRoom *r = any(rooms);
      ModelStay *s = nullptr;
      bool ok = false;
      QString what;
      switch (act) {
      case Act::assign: {
        if (!(s = stayIn(holding)) || r->id == s->room) continue;
        what = "assignment";
        const QString id = reservationOf(s->id);
        ok = !id.isEmpty() && test::await(c.assignRoom(id, r->number));
        if (ok) {
          departs(*s);
          s->room = r->id;
          s->status = s->in <= 0 ? "in_house" : "confirmed";
        }
        break;
      }
      case Act::checkIn:
        if (!(s = stayIn({"confirmed"}, true))) continue;
        what = "check-in";
        ok = test::await(c.checkInStay(s->id));
        if (ok) s->status = "in_house";
        break;
      case Act::checkOutPanel:
      case Act::checkOutFolio:
        if (!(s = stayIn({"in_house"}, true))) continue;
        what = act == Act::checkOutPanel ? "check-out from the panel" : "check-out from the folio";
        ok = act == Act::checkOutPanel ? test::await(c.checkOutKeepPaid(roomById(s->room).number))
                                       : test::await(c.checkOutStay(s->id));
        if (ok) {
          departs(*s);
          s->status = "checked_out";
        }
        break;
      case Act::block:
        what = "closing";
        ok = test::await(c.block(r->number));
        if (ok) r->closedByHand = !holdsOf(*r).urgentOrder;
        break;
      case Act::unblock:
        what = "reopening";
        ok = test::await(c.unblock(r->number));
        if (ok) r->closedByHand = r->awaitsCleaning = false;
        break;
      case Act::cleaned:
        what = "cleaning done";
        ok = test::await(c.markCleaned(r->number));
        if (ok) r->awaitsCleaning = false;
        break;
      case Act::openOrder: {
        const bool urgent = rng() % 2;
        const bool onRoom = rng() % 4 != 0;
        what = urgent ? "urgent order opened" : "order opened";
        const std::optional<QString> roomId = onRoom ? std::optional(r->id) : std::nullopt;
        test::await(HotelSystemService::addWorkOrder(kHotel, "غرفة", roomId, "عطل", urgent));
        ok = true;
        for (const Row &o : LocalDb::all("hotel_work_orders")) {
          const QString id = o.value("id").toString();
          if (std::none_of(orders.begin(), orders.end(),
                           [&](const ModelOrder &m) { return m.id == id; }))
            orders.append({id, onRoom ? r->id : QString(), urgent, false});
        }
        if (onRoom && urgent) urgentOpened(r->id);
        break;
      }
      case Act::startOrder:
      case Act::finishOrder: {
        QList<ModelOrder *> open;
        for (ModelOrder &m : orders)
          if (!m.done) open << &m;
        if (open.isEmpty()) continue;
        ModelOrder *o = open[int(rng() % open.size())];
        const bool finish = act == Act::finishOrder;
        what = finish ? "order finished" : "order started";
        test::await(HotelSystemService::setWorkOrderStatus(o->id, finish ? "done" : "in_progress"));
        ok = true;
        if (finish) {
          o->done = true;
          // A finished urgent repair leaves the room to be cleaned.
          if (o->urgent && !o->room.isEmpty()) roomById(o->room).awaitsCleaning = true;
        }
        break;
      }
      case Act::editRoom: {
        if (!(s = stayIn(holding))) continue;
        what = "stay edit: room";
        QString to;
        ok = stayEdit(s->id, "room", rng, &to);
        if (ok) {
          departs(*s);
          s->room = to;
        }
        break;
      }
      case Act::editDates:
        if (!(s = stayIn(holding))) continue;
        what = "stay edit: dates";
        ok = stayEdit(s->id, "extend", rng);
        break;
      case Act::editCancel:
        if (!(s = stayIn({"confirmed"}))) continue;
        what = "stay edit: cancellation";
        ok = stayEdit(s->id, "cancel", rng);
        if (ok) s->status = "cancelled";
        break;
      case Act::marketCancel:
        s = &stays.last();
        if (s->status != "confirmed") continue;
        what = "marketplace cancellation";
        ok = !test::await(ZvDesk::cancel(c, s->booking, "ظرف")).error;
        if (ok) s->status = "cancelled";
        break;
      case Act::count:
        break;
      }
      if (ok) ++stored[int(act)];
      expectRule(QString::number(step) + ": " + what + (ok ? "" : " (refused)"));
      if (HasFailure()) return;
    }
  }
  for (int a = 0; a < int(Act::count); ++a)
    EXPECT_GT(stored.value(a), 0) << "road " << a << " was never stored";
}

// The faults the rule ends, walked by name: cleaning done, reopening and a finished urgent
// repair over a room a confirmed stay is placed in; a check-out while an urgent order is open;
// reopening a room whose guest is in house.
TEST_F(RoomStatusRuleTest, TheRoomKeepsWhatHoldsIt) {
  struct Step {
    std::function<QCoro::Task<bool>()> run;
    const char *status; // r101's stored status after it
  };
  struct Case {
    const char *name;
    const char *start;
    bool guest;   // a guest in house in 101
    bool arrival; // a confirmed stay of a later day placed in 101
    QList<Step> steps;
  };
  const auto checkOut = [this] { return c.checkOutKeepPaid("101"); };
  const auto cleaned = [this] { return c.markCleaned("101"); };
  const auto block = [this] { return c.block("101"); };
  const auto unblock = [this] { return c.unblock("101"); };
  const auto urgent = []() -> QCoro::Task<bool> {
    co_await HotelSystemService::addWorkOrder(kHotel, "غرفة 101", QString("r101"), "تسرب", true);
    co_return true;
  };
  const auto finish = []() -> QCoro::Task<bool> {
    for (const Row &o : LocalDb::all("hotel_work_orders"))
      co_await HotelSystemService::setWorkOrderStatus(o.value("id").toString(), "done");
    co_return true;
  };
  const Case cases[] = {
      {"a turnover: the next guest's room once cleaned",
       "occupied",
       true,
       true,
       {{checkOut, "cleaning"}, {cleaned, "reserved"}}},
      {"a room closed and reopened while a stay is placed in it",
       "reserved",
       false,
       true,
       {{block, "maintenance"}, {unblock, "reserved"}}},
      {"an urgent repair finished while a stay is placed in it",
       "reserved",
       false,
       true,
       {{urgent, "maintenance"}, {finish, "cleaning"}, {cleaned, "reserved"}}},
      {"a check-out while an urgent order is open",
       "occupied",
       true,
       false,
       {{urgent, "maintenance"},
        {checkOut, "maintenance"},
        {cleaned, "maintenance"},
        {finish, "cleaning"},
        {cleaned, "available"}}},
      {"a room reopened while its guest is in house",
       "occupied",
       true,
       false,
       {{block, "maintenance"}, {unblock, "occupied"}, {checkOut, "cleaning"}}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    for (const QString t : {"hotel_stays", "hotel_work_orders"})
      for (const Row &r : LocalDb::all(t))
        LocalDb::remove(t, keyOf(t, r));
    room("r101", "101", "t-double", 1, k.start);
    if (k.guest) stay("r101", day(-2), day(0), "in_house");
    if (k.arrival) stay("r101", day(0), day(3));
    init();
    int n = 0;
    for (const Step &s : k.steps) {
      SCOPED_TRACE("step " + std::to_string(++n));
      EXPECT_TRUE(test::await(s.run()));
      EXPECT_EQ(doc("hotel_rooms", "r101").value("status").toString(), s.status);
    }
  }
}
