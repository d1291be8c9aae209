// A work order opened on the desk goes through the backend whole: the backend gives the columns
// the desk left out their defaults, as the desk's store gave them, so the pulled order keeps its
// status, the work-orders screen still lists it, and finishing it and cleaning the room puts the
// room back on sale on the desk and on the backend.
#include "offline/pulled_standin_fixture.h"

#include "features/folio/work_orders_screen.h"
#include "features/stays/hs_controller.h"
#include "offline/local_db.h"
#include "offline/local_query.h"
#include "support/qstring_print.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kPid = u"7c1e4a2b-9d3f-4b6e-8a15-3f0d2c9b1e77"_s;

class WorkOrderRoadTest : public test::PulledStandInFixture {
protected:
  void SetUp() override {
    PulledStandInFixture::SetUp();
    standIn->putRows(u"providers"_s, {QJsonObject{{"id", kPid}, {"account_id", ownerId}}});
    standIn->putRows(u"hotel_system_settings"_s,
                     {QJsonObject{{"provider_id", kPid}, {"enabled", true}}});
    standIn->putRows(u"room_types"_s, {QJsonObject{{"id", "t1"},
                                                   {"provider_id", kPid},
                                                   {"name", "مفردة"},
                                                   {"price_per_night", 90},
                                                   {"is_active", true}}});
    standIn->putRows(u"hotel_rooms"_s, {QJsonObject{{"id", "r1"},
                                                    {"provider_id", kPid},
                                                    {"room_type_id", "t1"},
                                                    {"room_number", "210"},
                                                    {"floor", 2},
                                                    {"status", "available"}}});
    pullAsOwner(kPid);
    OfflineClient::setOnline([] { return true; });
    OfflineClient::setOnLocalWrite([] {}); // syncs only when the test says so
  }
  QString roomOnDesk() const { return local("hotel_rooms").value("status").toString(); }
  QString roomOnBackend() const {
    return standIn->rows(u"hotel_rooms"_s).value(0).value("status").toString();
  }
  static Row local(const QString &table) { return LocalDb::all(table).value(0); }
  static void sync() {
    test::await(OfflineSync::instance().syncNow());
    ASSERT_EQ(LocalDb::outboxCount(), 0);
  }
};

} // namespace

TEST_F(WorkOrderRoadTest, AnUrgentOrderOpenedOnTheDeskIsFinishedAfterTheSync) {
  HotelWorkOrdersScreen screen(kPid, [] {});
  test::await(screen.load());
  auto *place = screen.findChild<QComboBox *>("placeChoice");
  place->setCurrentIndex(place->findData(u"r1"_s));
  screen.findChild<QCheckBox *>("urgentSwitch")->setChecked(true);
  screen.findChild<QLineEdit *>("problemField")->setText(u"تسريب في الحمّام"_s);
  test::await(screen.add());
  ASSERT_EQ(roomOnDesk(), "maintenance");

  sync();
  // The backend holds the order whole, and the pull brings it back so.
  const QJsonObject stored = standIn->rows(u"hotel_work_orders"_s).value(0);
  EXPECT_EQ(stored.value("status"), "open");
  EXPECT_EQ(stored.value("priority"), "urgent");
  EXPECT_EQ(local("hotel_work_orders").value("status"), "open");
  EXPECT_EQ(roomOnBackend(), "maintenance");

  test::await(screen.load());
  ASSERT_EQ(screen.orders().size(), 1);
  test::await(screen.setStatus(screen.orders().first().id, u"done"_s, u"أُغلق الأمر"_s));
  EXPECT_EQ(roomOnDesk(), "cleaning");
  HsController desk;
  test::await(desk.init(kPid));
  ASSERT_TRUE(test::await(desk.markCleaned(u"210"_s)));

  sync();
  EXPECT_EQ(standIn->rows(u"hotel_work_orders"_s).value(0).value("status"), "done");
  EXPECT_EQ(roomOnBackend(), "available");
  EXPECT_EQ(roomOnDesk(), "available");
  // The desk reloads after each pull: let its last reload end before it goes.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !desk.loading && !desk.reloadingAfterPull() && LocalQuery::inFlight() == 0; },
      30000));
}
