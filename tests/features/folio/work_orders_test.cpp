// Work orders through the real local client: the room rule of the store, the
// newest hundred, and the screen's add form.
#include "features/stays/desk_fixture.h"

#include "features/folio/work_orders_screen.h"
#include "features/hotel_common/hotel_roles_service.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

using namespace desk;

namespace {

class WorkOrdersTest : public DeskTest {
protected:
  // Reads the stored row rather than a service answer, so the checks see what the write left in
  // the database.
  static QString roomStatus(const QString &id) {
    return doc("hotel_rooms", id).value("status").toString();
  }
  static QString orderOn(const QString &roomId) {
    for (const Row &r : LocalDb::all("hotel_work_orders"))
      if (r.value("room_id").toString() == roomId) return r.value("id").toString();
    return {};
  }
  static void settle() {
    for (int i = 0; i < 5; ++i)
      QCoreApplication::processEvents();
  }
};

// One table drives all cases through the same room. An order reaches the room only if it carries a
// room id, and on insert only if it is urgent; closing it moves a room in maintenance on to
// cleaning, whatever the priority.
TEST_F(WorkOrdersTest, TheRoomFollowsTheOrderInTheSameWrite) {
  struct Case {
    const char *name;
    QString roomStart; // status of r101 before the order
    bool onRoom;
    bool urgent;
    // May stop short of "done"; atEnd is the room's status after the last of these, not after
    // closing.
    QStringList steps; // statuses set in turn after the insert
    QString afterInsert, atEnd;
  };
  // First case traced: r101 starts available, the urgent insert makes it maintenance, in_progress
  // leaves it there, done makes it cleaning.
  const Case cases[] = {
      {"urgent order takes the room off sale, closing sends it to cleaning",
       "available",
       true,
       true,
       {"in_progress", "done"},
       "maintenance",
       "cleaning"},
      {"starting leaves the room in maintenance",
       "available",
       true,
       true,
       {"in_progress"},
       "maintenance",
       "maintenance"},
      {"a normal order leaves the room alone",
       "available",
       true,
       false,
       {"in_progress"},
       "available",
       "available"},
      {"closing a normal order frees a room in maintenance",
       "maintenance",
       true,
       false,
       {"done"},
       "maintenance",
       "cleaning"},
      {"an urgent order on the facilities changes no room",
       "available",
       false,
       true,
       {"done"},
       "available",
       "available"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Written again for each case, because the case before may have left r101 in cleaning or
    // maintenance.
    room("r101", "101", "t-double", 1, c.roomStart);
    // Orders of the previous case must go first: the fetch below expects exactly one, and
    // orders[0] has to be this case's order.
    for (const Row &r : LocalDb::all("hotel_work_orders"))
      LocalDb::remove("hotel_work_orders", keyOf("hotel_work_orders", r));
    // Without a room id the order is tied to no room; the place is then only a text.
    const std::optional<QString> roomId = c.onRoom ? std::optional<QString>("r101") : std::nullopt;
    // The title is padded on purpose; the trimmed form is expected back below.
    test::await(HotelRolesService::addOrder(kHotel, c.onRoom ? "غرفة 101" : "مرافق عامة", roomId,
                                            "  تسرب مياه  ", c.urgent));
    EXPECT_EQ(roomStatus("r101"), c.afterInsert);
    const QList<HotelWorkOrder> orders = test::await(HotelRolesService::fetchOrders(kHotel));
    // An assertion, not an expectation: it ends the test before orders[0] is read from an empty
    // list.
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(orders[0].title, "تسرب مياه");
    EXPECT_EQ(orders[0].status, "open");
    EXPECT_EQ(orders[0].priority, c.urgent ? "urgent" : "normal");
    for (const QString &s : c.steps)
      test::await(HotelRolesService::setOrderStatus(orders[0].id, s));
    EXPECT_EQ(roomStatus("r101"), c.atEnd);
  }
}

TEST_F(WorkOrdersTest, ShowsTheHundredNewestAndSkipsAMalformedRow) {
  // Ten days back keeps all 150 times in the past, the last being 149 minutes after the base. A
  // higher number in the id means a newer order.
  const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-10);
  for (int i = 0; i < 150; ++i)
    put("hotel_work_orders", {{"id", QString("wo-%1").arg(i, 3, 10, QChar('0'))},
                              {"provider_id", kHotel},
                              {"place", "مرافق عامة"},
                              {"title", QString("أمر %1").arg(i)},
                              {"priority", "normal"},
                              {"status", "open"},
                              {"created_at", iso(base.addSecs(i * 60))}});
  // The newest row has no title: left out, not a failure of the list.
  Row bad = doc("hotel_work_orders", "wo-149");
  bad.remove("title");
  // Same id as before, so the row without a title takes the place of the complete one.
  put("hotel_work_orders", bad);
  const QList<HotelWorkOrder> orders = test::await(HotelRolesService::fetchOrders(kHotel));
  // The newest hundred are wo-050 to wo-149. The bad row is dropped after that cut, so 99 remain
  // and wo-049 does not move up to fill the gap.
  ASSERT_EQ(orders.size(), 99);
  EXPECT_EQ(orders.first().id, "wo-148");
  EXPECT_EQ(orders.last().id, "wo-050");
  // The row holds a UTC time; the model hands it out in local time.
  EXPECT_EQ(orders.first().createdAt.timeSpec(), Qt::LocalTime);
}

TEST_F(WorkOrdersTest, TheFormRefusesAShortProblemAndWritesATrimmedOne) {
  int changed = 0;
  HotelWorkOrdersScreen screen(kHotel, [&] { ++changed; });
  screen.resize(900, 700);
  screen.show();
  // Lets the first load finish before the form is used.
  while (screen.loading())
    QCoreApplication::processEvents();
  auto *problem = screen.findChild<QLineEdit *>("problemField");
  // Six characters typed but two after trimming: the length rule counts the trimmed text.
  problem->setText("  ab  ");
  test::await(screen.add());
  EXPECT_TRUE(LocalDb::all("hotel_work_orders").isEmpty());
  // A refused text stays in the field so that it can be corrected, and the change callback stays
  // silent.
  EXPECT_EQ(problem->text(), "  ab  ");
  EXPECT_EQ(changed, 0);

  problem->setText("  مكيف لا يعمل ");
  test::await(screen.add());
  const QList<Row> rows = LocalDb::all("hotel_work_orders");
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value("title").toString(), "مكيف لا يعمل");
  EXPECT_EQ(rows[0].value("place").toString(), "مرافق عامة");
  // No room was picked, so the order falls to the public facilities and the room id is stored as
  // null.
  EXPECT_TRUE(rows[0].value("room_id").isNull());
  EXPECT_TRUE(problem->text().isEmpty());
  EXPECT_EQ(changed, 1);
  // The screen's own list already holds the new order once add() has been awaited.
  ASSERT_EQ(screen.orders().size(), 1);

  // open -> in_progress -> done, one step per button, none once done.
  test::await(screen.setStatus(screen.orders()[0].id, "in_progress", "بدأ العمل"));
  EXPECT_EQ(screen.orders()[0].status, "in_progress");
  // A status step notifies like an insert does: one call for each.
  EXPECT_EQ(changed, 2);
}

} // namespace
