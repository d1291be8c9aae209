// The folio's check-out through the front desk: its own stay, only in house, its own room.
#include "features/stays/desk_controller_fixture.h"

#include "core/page_registry.h"
#include "features/folio/folio_pages.h"
#include "features/folio/guest_folio_screen.h"
#include "features/stays/desk_handle.h"
#include "features/stays/hotel_system_service.h"
#include "support/qstring_print.h"

#include <QDialog>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace desk {
namespace {

class FolioCheckOut : public ControllerTest {
protected:
  QString status(const QString &table, const QString &id) {
    return doc(table, id).value("status").toString();
  }
};

TEST_F(FolioCheckOut, ActsOnTheFoliosOwnStayOnlyWhileInHouse) {
  struct Case {
    const char *name;
    QString stayStatus; // of the folio's stay, on room 101
    QString room;       // "" : no room
    bool otherOnRoom;   // a second stay, confirmed, on the same room
    bool done;
    QString stayAfter;
    QString roomAfter;
  } cases[] = {
      {"in house", u"in_house"_s, u"r101"_s, false, true, u"checked_out"_s, u"cleaning"_s},
      {"not arrived", u"confirmed"_s, u"r101"_s, false, false, u"confirmed"_s, u"reserved"_s},
      {"two stays on one room", u"in_house"_s, u"r101"_s, true, true, u"checked_out"_s,
       u"cleaning"_s},
      {"no room", u"in_house"_s, u""_s, false, true, u"checked_out"_s, u"reserved"_s},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    room("r101", "101", "t-double", 1, "reserved");
    const QString other = k.otherOnRoom ? stay("r101", day(2), day(4), "confirmed") : QString();
    const QString mine = stay(k.room, day(-2), day(0), k.stayStatus);
    init();
    toasts.clear();
    const int queued = LocalDb::outbox().size();

    EXPECT_EQ(test::await(c.checkOutStay(mine)), k.done);
    EXPECT_EQ(status("hotel_stays", mine), k.stayAfter);
    EXPECT_EQ(status("hotel_rooms", u"r101"_s), k.roomAfter);
    if (!other.isEmpty()) {
      EXPECT_EQ(status("hotel_stays", other), u"confirmed"_s) << "the other guest stays";
    }
    if (!k.done) {
      EXPECT_EQ(LocalDb::outbox().size(), queued) << "nothing written";
      ASSERT_FALSE(toasts.isEmpty());
      EXPECT_EQ(toasts.last(), u"لا يمكن تسجيل المغادرة: النزيل غير مقيم في الفندق الآن."_s);
    }
  }
}

// The desk as a page of it sees it: the controller of the test.
class Desk : public DeskHandle {
public:
  explicit Desk(HsController &c) : c_(c) {}
  HsController &controller() const override { return c_; }
  void toast(const QString &) override {}

private:
  HsController &c_;
};

// The folio of that stay on room 101, opened by the desk with the right to check out, as the
// page registry makes it.
std::unique_ptr<QWidget> folioPage(Desk &desk, const QString &stayId) {
  PageContext ctx;
  ctx.providerId = kHotel;
  ctx.desk = &desk;
  ctx.args = {{u"stayId"_s, stayId}, {u"roomNo"_s, u"101"_s}, {u"ci"_s, true}};
  return std::unique_ptr<QWidget>(PageRegistry::global().make(u"folio"_s, ctx));
}

// The folio's check-out is followed by the desk's key-card cancellation of its
// room, once the check-out is stored; a refused one cancels nothing.
TEST_F(FolioCheckOut, AStoredCheckOutCancelsTheRoomsCards) {
  registerFolioPages();
  room("r101", "101", "t-double", 1, "occupied");
  const QString leaving = stay(u"r101"_s, day(-2), day(0), u"in_house"_s);
  const QString arriving = stay(u"r101"_s, day(2), day(4), u"confirmed"_s);
  init();
  QStringList cancelled;
  c.onCheckedOut = [&](const QString &number) {
    cancelled << number + u":"_s + status("hotel_stays", leaving);
  };
  Desk desk(c);
  for (const QString &id : {arriving, leaving}) {
    SCOPED_TRACE(id.toStdString());
    const std::unique_ptr<QWidget> page = folioPage(desk, id);
    auto *folio = qobject_cast<GuestFolioScreen *>(page.get());
    ASSERT_TRUE(folio);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !folio->loading(); }, 30000));
    EXPECT_EQ(test::await(folio->params().onCheckOut(folio->params().roomNo)), id == leaving);
  }
  EXPECT_EQ(cancelled, QStringList{u"101:checked_out"_s});
}

// The folio offers the check-out only to a stay in house: one not yet arrived (owing its whole
// balance), or already gone, is neither offered it nor asked about its balance, and nothing is
// written.
TEST_F(FolioCheckOut, OffersTheCheckOutOnlyToAStayInHouse) {
  registerFolioPages();
  room("r101", "101", "t-double", 1, "reserved");
  init();
  c.access.isOwner = true; // may check guests out
  Desk desk(c);
  for (const QString &state : {u"in_house"_s, u"confirmed"_s, u"cancelled"_s, u"checked_out"_s}) {
    SCOPED_TRACE(state.toStdString());
    const QString id = stay(u"r101"_s, day(0), day(2), state);
    const std::unique_ptr<QWidget> page = folioPage(desk, id);
    auto *folio = qobject_cast<GuestFolioScreen *>(page.get());
    ASSERT_TRUE(folio);
    ASSERT_TRUE(QTest::qWaitFor([&] { return folio->loaded(); }, 30000));
    const bool inHouse = state == u"in_house"_s;
    EXPECT_EQ(folio->findChild<QPushButton *>(u"checkOut"_s)->isVisibleTo(folio), inHouse);
    if (!inHouse) {
      const int queued = LocalDb::outboxCount();
      auto leaving = folio->checkOut();
      QDialog *asked = folio->findChild<QDialog *>();
      EXPECT_FALSE(asked && asked->isVisible()) << "asked about the balance";
      if (asked) asked->reject();
      test::await(std::move(leaving));
      EXPECT_EQ(LocalDb::outboxCount(), queued);
      EXPECT_EQ(status(u"hotel_stays"_s, id), state);
    }
    LocalDb::remove("hotel_stays", id);
  }
}

// A folio opened on room 101 whose stay then moved to 102 (as the stay edit stores it, the
// folio reading again after it) checks out of 102 and has 102's cards cancelled, not 101's.
TEST_F(FolioCheckOut, AfterAMoveTheFoliosCheckOutCancelsTheNewRoomsCards) {
  registerFolioPages();
  room("r101", "101", "t-double", 1, "occupied");
  room("r102", "102", "t-double", 1, "available");
  const QString leaving = stay(u"r101"_s, day(-2), day(0), u"in_house"_s);
  Row settled = doc("hotel_stays", leaving);
  settled.insert("paid", settled.value("total")); // nothing owed: no question before leaving
  put("hotel_stays", settled);
  init();
  QStringList cancelled;
  c.onCheckedOut = [&](const QString &number) { cancelled << number; };
  Desk desk(c);
  PageContext ctx;
  ctx.providerId = kHotel;
  ctx.desk = &desk;
  ctx.args = {{u"stayId"_s, leaving}, {u"roomNo"_s, u"101"_s}, {u"ci"_s, true}};
  QPointer<GuestFolioScreen> folio =
      qobject_cast<GuestFolioScreen *>(PageRegistry::global().make(u"folio"_s, ctx));
  ASSERT_TRUE(folio);
  EXPECT_TRUE(QTest::qWaitFor([&] { return folio->loaded(); }, 30000));

  test::await(HotelSystemService::updateStay(leaving, {{"room_id", "r102"}}));
  test::await(folio->reload());
  test::await(folio->checkOut());
  EXPECT_TRUE(QTest::qWaitFor([&] { return folio.isNull(); }, 30000))
      << "checked out, the page closes";
  EXPECT_EQ(status("hotel_stays", leaving), u"checked_out"_s);
  EXPECT_EQ(status("hotel_rooms", u"r102"_s), u"cleaning"_s);
  EXPECT_EQ(cancelled, QStringList{u"102"_s});
}

} // namespace
} // namespace desk
