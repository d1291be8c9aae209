// The folio's check-out through the front desk: its own stay, only in house, its own room.
#include "features/stays/desk_controller_fixture.h"

#include "support/qstring_print.h"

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

} // namespace
} // namespace desk
