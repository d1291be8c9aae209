/*
 * Checks the room board, its room panel, its dialogs and the housekeeping view by seeding local
 * rows, opening the main screen on them and clicking as a desk clerk would. Rows go in before the
 * screen opens; those changed later reach it through the controller's refresh() or a desk action's
 * own reload. Desk actions finish after the click returns, so a test first waits for the message,
 * then calls writesDone() before it trusts stored rows, the outbox or the repainted tiles. The
 * page registry, the lock hooks, the business clock and the local database outlive a single
 * screen, so tests and looped cases put back what they changed. A few plain tests need no screen
 * and call the tile grouping, the tile painting and the add-rooms check directly.
 */
#include "board_fixture.h"

#include "features/front_desk/screens/board/housekeeping_view.h"
#include "features/front_desk/screens/board/rooms_prices_card.h"
#include "features/front_desk/screens/hs_view_kit.h"
#include "features/front_desk/screens/reservations/res_logic.h"
#include "features/front_desk/screens/reservations/res_tape_model.h"
#include "features/front_desk/screens/stay_edit_dialog.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/money.h"
#include "features/outlets/hotel_outlet_service.h"
#include "features/stays/desk_lock_hooks.h"
#include "features/stays/hotel_system_service.h"
#include "offline/sync_test_access.h"
#include "platform/backend/backend_client.h"
#include "support/fake_backend.h"
#include "support/qstring_print.h"
#include "support/time_zone.h"

#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

using namespace desk;

namespace {

// Compares channel by channel with a tolerance of 3, so small rounding in a grabbed picture does
// not fail a test: for #16A34A, whose red is 22, a red from 19 to 25 passes. Alpha is not
// compared.
bool near(const QColor &a, const QColor &b) {
  return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
         std::abs(a.blue() - b.blue()) <= 3;
}

// A missing card or label gives an empty string, so the comparison in the test fails with a
// readable message instead of a crash on a null pointer.
QString countOn(QPushButton *card) {
  auto *n = card ? card->findChild<QLabel *>("statCount") : nullptr;
  return n ? n->text() : QString();
}

} // namespace

// One room of each status, a second available one upstairs.
class BoardStatuses : public BoardTest {
public:
  // The base fixture already has rooms 101, 102 and 201. Reusing the ids r102 and r201 rewrites
  // those two rows, so the board ends with six rooms, not eight.
  void SetUp() override {
    BoardTest::SetUp();
    room("r102", "102", "t-double", 1, "occupied");
    room("r201", "201", "t-single", 2, "reserved");
    room("r202", "202", "t-single", 2, "cleaning");
    room("r203", "203", "t-single", 2, "maintenance");
    room("r204", "204", "t-double", 2, "available");
  }
};

TEST_F(BoardStatuses, TilesTakeTheirStatusColourAndCardsCountEveryRoom) {
  RoomBoardView *b = openBoard();
  ASSERT_TRUE(b);
  struct Case {
    const char *value, *room, *count, *colour;
  };
  // Available is the one status with two rooms, 101 and 204, so a count that only tells present
  // from absent would fail there.
  const Case cases[] = {{"available", "101", "2", "#16A34A"},
                        {"occupied", "102", "1", "#DC2626"},
                        {"reserved", "201", "1", "#D97706"},
                        {"cleaning", "202", "1", "#3B82C4"},
                        {"maintenance", "203", "1", "#8A94A0"}};
  // The sum of the five status counts below: 2 + 1 + 1 + 1 + 1.
  EXPECT_EQ(countOn(b->findChild<QPushButton *>("stat_all")), "6");
  for (const Case &k : cases) {
    SCOPED_TRACE(k.value);
    EXPECT_EQ(countOn(b->findChild<QPushButton *>(QString("stat_") + k.value)), k.count);
    // tileColour() reads a single pixel, 6 to the right and 8 down from the tile's top left
    // corner, so the status colour has to reach that spot.
    EXPECT_TRUE(near(tileColour(k.room), QColor(k.colour)))
        << tileColour(k.room).name().toStdString();
  }
  // The labels read in the legend's order, after "الكل".
  QStringList labels;
  // findChildren returns the labels in child order, so comparing the whole list checks the order
  // of the cards as well as their words.
  for (QLabel *l : b->findChild<QWidget *>("statCards")->findChildren<QLabel *>("statLabel"))
    labels << l->text();
  EXPECT_EQ(labels, (QStringList{"الكل", "متاحة", "مشغولة", "محجوزة", "تحتاج تنظيف", "صيانة"}));
}

TEST_F(BoardStatuses, FiltersNarrowTheTilesNotTheCounts) {
  RoomBoardView *b = openBoard();
  click(b, "stat_occupied");
  // Room 102 is the only occupied one, so floor 2 has nothing left to show.
  EXPECT_EQ(tileNumbers(), QStringList{"102"});
  EXPECT_EQ(b->tiles()->floors().size(), 1) << "a floor left empty has no heading";
  // Still 2 while no available room is on screen: the cards count the rooms, not the tiles that
  // pass the filter.
  EXPECT_EQ(countOn(b->findChild<QPushButton *>("stat_available")), "2");
  EXPECT_TRUE(b->findChild<QPushButton *>("stat_occupied")->property("selected").toBool());
  // The choice is kept in the screen's view state rather than in the board alone, which is how it
  // can outlast a board laid out anew.
  EXPECT_EQ(screen->viewState().boardFilter, "occupied");
  click(b, "stat_all");
  EXPECT_EQ(tileNumbers(), (QStringList{"101", "102", "201", "202", "203", "204"}));

  // The narrow chips show the same counts and set the same filter, which
  // survives the change of layout.
  screen->resize(600, 900);
  settle();
  // Looked up again because the change of layout may have put another board in place of the one
  // `b` pointed to.
  b = board();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->findChild<QPushButton *>("chip_all")->text(), "الكل (6)");
  EXPECT_EQ(b->findChild<QPushButton *>("chip_cleaning")->text(), "تحتاج تنظيف (1)");
  click(b, "chip_reserved");
  // A second click on the chip already chosen must not switch the filter off: the checks below
  // still find it selected and 201 the only tile. The board is looked up again in case the first
  // click rebuilt it.
  click(board(), "chip_reserved");
  EXPECT_TRUE(board()->findChild<QPushButton *>("chip_reserved")->property("selected").toBool());
  EXPECT_EQ(tileNumbers(), QStringList{"201"});
  screen->resize(1400, 900);
  settle();
  // The filter was set on a chip and is now read from a card: the two layouts share one choice.
  EXPECT_TRUE(board()->findChild<QPushButton *>("stat_reserved")->property("selected").toBool());
}

// Calls the grouping directly, with rooms built in memory, so neither a screen nor stored rows
// play a part in the result.
TEST(RoomTiles, FloorsGoInNumericOrderAndEmptyOnesAreLeftOut) {
  const auto roomOn = [](const QString &n, int floor, HsRoomStatus s = HsRoomStatus::available) {
    HsRoom r;
    r.number = n;
    r.floor = floor;
    r.status = s;
    return r;
  };
  // Given out of order on purpose. Sorted as text, floor 10 would come before 2; a basement at -1
  // and a ground floor at 0 are real floors and must not be taken for missing ones.
  const QList<HsRoom> rooms = {roomOn("1001", 10), roomOn("201", 2),
                               roomOn("101", 1),   roomOn("900", 9, HsRoomStatus::occupied),
                               roomOn("G1", 0),    roomOn("B1", -1)};
  struct Case {
    const char *filter;
    QList<int> floors;
  };
  // Only room 900 is occupied, so that filter leaves floor 9 alone. No room is being cleaned, so
  // the last filter must give an empty list, not floors without rooms.
  const Case cases[] = {{"all", {-1, 0, 1, 2, 9, 10}}, {"occupied", {9}}, {"cleaning", {}}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.filter);
    QList<int> got;
    for (const RoomTiles::Floor &f : RoomTiles::floorsOf(rooms, k.filter))
      got << f.number;
    EXPECT_EQ(got, k.floors);
  }
}

// The width picks the kind of overlay: 1400 opens a drawer and 600 a sheet. They differ in what
// closing does to the selection: the drawer clears selectedRoom, so no tile stays marked.
TEST_F(BoardTest, SelectionMarksTheTileAndADrawerClosedLetsItGo) {
  RoomBoardView *b = openBoard();
  tapRoom("102");
  ASSERT_TRUE(overlay());
  EXPECT_EQ(overlay()->kind(), RoomOverlay::Kind::Drawer);
  EXPECT_EQ(overlay()->panel()->width(), RoomOverlay::kDrawerWidth);
  EXPECT_EQ(screen->viewState().selectedRoom, "102");
  EXPECT_EQ(panel()->findChild<QLabel *>("panelTitle")->text(), "غرفة 102");
  click(overlay(), "drawerClose");
  EXPECT_FALSE(overlay());
  EXPECT_FALSE(screen->viewState().selectedRoom);
  // Esc closes it as the close button does.
  tapRoom("102");
  ASSERT_TRUE(overlay());
  // The key is sent to the overlay's panel rather than to the screen, so Esc has to work from
  // there.
  QTest::keyClick(overlay()->panel(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(overlay());

  // A dismissed sheet keeps the room marked.
  screen->resize(600, 900);
  settle();
  tapRoom("201");
  ASSERT_TRUE(overlay());
  EXPECT_EQ(overlay()->kind(), RoomOverlay::Kind::Sheet);
  overlay()->dismiss();
  settle();
  EXPECT_EQ(screen->viewState().selectedRoom, "201");
  Q_UNUSED(b);
}

// One board stays open for the whole table. Before each tap the loop sets which optional areas are
// present, because the panel offers their actions only when the page or hook exists.
TEST_F(BoardTest, PanelOffersTheActionsOfTheRoomsStatus) {
  room("r102", "102", "t-double", 1, "occupied"); // a guest with a stay
  room("r201", "201", "t-single", 2, "occupied"); // no stay loaded
  room("r202", "202", "t-single", 2, "reserved");
  room("r203", "203", "t-single", 2, "cleaning");
  room("r204", "204", "t-single", 2, "maintenance");
  room("r205", "205", "t-single", 2, "maintenance"); // an urgent repair over a guest in house
  stay("r102", day(-1), day(2), "in_house");
  stay("r202", day(0), day(1), "confirmed");
  stay("r205", day(-2), day(1), "in_house");
  // `folio` says whether the folio's two pages are registered. `actions` holds the expected button
  // texts in order; the comparison is of whole lists, so an extra, missing or moved action fails.
  struct Case {
    const char *room;
    bool folio;
    QStringList actions;
    bool locks = false; // the door-lock area has filled its hook
  };
  // Read the rows of one room together. 102 offers only the move at first, gains the account and
  // service actions with the folio, and the key cards just before the move with the locks. 201 is
  // occupied with no stay, so even with both areas present it offers a plain check-out. 205 joins
  // the actions of its guest in house with the reopening that its maintenance status calls for.
  const Case cases[] = {
      {"101", false, {"تسجيل دخول نزيل لهذه الغرفة", "حجز جديد", "إغلاق للصيانة"}},
      {"102", false, {"نقل لغرفة أخرى"}},
      {"102", true, {"كشف حساب النزيل والمغادرة", "＋ إضافة خدمة / وجبة", "نقل لغرفة أخرى"}},
      {"102",
       true,
       {"كشف حساب النزيل والمغادرة", "＋ إضافة خدمة / وجبة", "🔑 كروت الدخول", "نقل لغرفة أخرى"},
       true},
      {"201", true, {"تسجيل مغادرة"}, true},
      {"202", false, {"تسجيل دخول النزيل"}},
      {"203", false, {"✔ تم التنظيف"}},
      {"204", false, {"إعادة فتح الغرفة"}},
      {"205", false, {"نقل لغرفة أخرى", "إعادة فتح الغرفة"}},
      {"205",
       true,
       {"كشف حساب النزيل والمغادرة", "＋ إضافة خدمة / وجبة", "🔑 كروت الدخول", "نقل لغرفة أخرى",
        "إعادة فتح الغرفة"},
       true},
  };
  QList<PageContext> opened;
  // The folio page and its charge form come together from the folio's area.
  const auto provideFolio = [&] {
    // Both ids share one provider that records the context it was opened with, so `opened` shows
    // how many pages were asked for and with which arguments.
    for (const char *id : {"folio", "folio.charge"})
      PageRegistry::global().provide(id, [&](const PageContext &ctx, QWidget *) {
        opened << ctx;
        return new QLabel("folio");
      });
  };
  // The registry outlives this test while the provider refers to the local `opened`, so the pages
  // have to be withdrawn before the test returns as well as between cases.
  const auto withdrawFolio = [] {
    for (const char *id : {"folio", "folio.charge"})
      PageRegistry::global().withdraw(id);
  };
  openBoard();
  for (const Case &k : cases) {
    SCOPED_TRACE(std::string(k.room) + (k.folio ? " with folio" : ""));
    if (k.folio)
      provideFolio();
    else
      withdrawFolio();
    if (k.locks)
      deskLockHooks().afterCheckIn = [](QWidget *, KeyCardIssue) -> QCoro::Task<void> {
        // This makes the lambda a coroutine; without it the body would end without returning the
        // Task it promises.
        co_return;
      };
    tapRoom(k.room);
    // Cleared straight after the tap, yet the key-card action is still expected below: the panel
    // looks at the hook while it is being built, not when its actions are read.
    deskLockHooks().afterCheckIn = nullptr;
    ASSERT_TRUE(panel());
    EXPECT_EQ(panel()->actions(), k.actions);
    overlay()->dismiss();
    settle();
  }
  // The folio opens on the room's stay, the service action on its charge form.
  provideFolio();
  tapRoom("102");
  button(panel(), "＋ إضافة خدمة / وجبة")->click();
  settle();
  withdrawFolio();
  // Exactly one page in all: none of the taps in the loop may have opened one by itself, and the
  // service action opens its page once.
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].args.value("roomNo"), "102");
  EXPECT_FALSE(opened[0].args.value("stayId").toString().isEmpty());
  EXPECT_FALSE(overlay());
  // The provider made the label without a parent, so no screen deletes it. It is found among the
  // top-level widgets by its text and dropped here.
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *l = qobject_cast<QLabel *>(w); l && l->text() == "folio") l->deleteLater();
}

// Another desk's check-in whose room write has not arrived yet: the room still reads reserved
// while its guest is in house, and a later booking waits for the room. The panel names the guest
// in house and offers what a stay in house offers; its actions act on that stay and never check
// the later booking in.
TEST_F(BoardTest, AReservedRoomWithAGuestInHouseActsOnThatGuest) {
  room("r101", "101", "t-double", 1, "reserved");
  // Both stays name r101, but only the one in house covers today: `later` runs from day 3 to day
  // 5, `inHouse` from day -1 to day 2. A panel that went by the room's reserved status would pick
  // the wrong one.
  const QString later = guestStay("نور", "r101", day(3), day(5));
  const QString inHouse = guestStay("سالم", "r101", day(-1), day(2), "in_house");
  QList<PageContext> opened;
  PageRegistry::global().provide("folio.charge", [&](const PageContext &ctx, QWidget *) {
    opened << ctx;
    return new QLabel("charge");
  });
  // Without the door-lock area: the panel then offers no key cards.
  const auto keys = std::exchange(deskLockHooks().afterCheckIn, nullptr);
  // A failed ASSERT returns from the test at once, so the clean-up sits in a guard, which runs on
  // that path too. It puts back the hook that was taken out above.
  const auto restore = qScopeGuard([keys] {
    PageRegistry::global().withdraw("folio.charge");
    deskLockHooks().afterCheckIn = keys;
  });
  openBoard();
  // Counted once the board is open and before the tap, so the comparison at the end covers only
  // what the panel and its action queue.
  const int queued = LocalDb::outboxCount();
  tapRoom("101");
  ASSERT_TRUE(panel());
  QLabel *name = panel()->findChild<QLabel *>("guestName");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->toolTip(), "سالم");
  EXPECT_EQ(panel()->actions(), (QStringList{"＋ إضافة خدمة / وجبة", "نقل لغرفة أخرى"}));
  QPushButton *charge = button(panel(), "＋ إضافة خدمة / وجبة");
  ASSERT_TRUE(charge);
  charge->click();
  // A write started by mistake would be stored a moment later. The wait gives it time to appear
  // before the checks that nothing was written.
  writesDone();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].args.value("stayId"), inHouse);
  EXPECT_EQ(doc("hotel_stays", later).value("status"), "confirmed");
  EXPECT_EQ(LocalDb::outboxCount(), queued);
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *l = qobject_cast<QLabel *>(w); l && l->text() == "charge") l->deleteLater();
}

// The key cards of a guest in house, asked for from the room's panel, start now on the hotel's
// clock (UTC+2), not the device's (UTC+9 here), as the key-card dialog's "من:" reads it.
TEST_F(BoardTest, TheKeysButtonGivesTheHotelsTime) {
  // In this notation the sign counts hours west of Greenwich, so XST-9 is nine hours east of it.
  // At 12:00 UTC the device reads 21:00 and the hotel 14:00; mixing up the two clocks gives a
  // visibly different string.
  const test::TimeZone device("XST-9");
  // Held near the real time: the desk's reads are windowed around the device's date.
  const QDateTime at = QDateTime::currentDateTimeUtc();
  // The clock stands still at `at`, so the minute cannot change between working out the expected
  // text and the click.
  BusinessClock::setNowForTests([at] { return at; });
  const QString hotelTime = at.toOffsetFromUtc(2 * 3600).toString("yyyy-MM-dd HH:mm");
  const auto restore = qScopeGuard([] {
    BusinessClock::setNowForTests(nullptr);
    deskLockHooks().afterCheckIn = nullptr;
  });
  room("r102", "102", "t-double", 1, "occupied");
  stay("r102", day(-1), day(2), "in_house");
  QStringList from;
  deskLockHooks().afterCheckIn = [&from](QWidget *, KeyCardIssue issue) -> QCoro::Task<void> {
    from << issue.from.toString("yyyy-MM-dd HH:mm");
    co_return;
  };
  openBoard();
  tapRoom("102");
  ASSERT_TRUE(panel());
  QPushButton *keys = button(panel(), "🔑 كروت الدخول");
  ASSERT_TRUE(keys) << panel()->actions().join(" | ").toStdString();
  keys->click();
  settle();
  // A list of one entry: the hook has to be called once, and with the hotel's time.
  EXPECT_EQ(from, QStringList{hotelTime});
}

TEST_F(BoardTest, StatusActionClosesThePanelClearsTheRoomAndWrites) {
  openBoard();
  tapRoom("101");
  button(panel(), "إغلاق للصيانة")->click();
  // Checked with no wait after the click: the panel closes and the selection is cleared before the
  // write is known to be stored.
  EXPECT_FALSE(overlay());
  EXPECT_FALSE(screen->viewState().selectedRoom);
  EXPECT_TRUE(toastBecomes("أُغلقت الغرفة 101 ولن تُباع"));
  EXPECT_EQ(doc("hotel_rooms", "r101").value("status"), "maintenance");
  // The message comes once the write is stored, but the tile takes its new colour from the reload
  // after it, hence this second wait.
  writesDone();
  EXPECT_TRUE(near(tileColour("101"), QColor("#8A94A0")));
}

// A room action says what the room became, read once its write is stored: reopened under an
// urgent work order still open, the room stays under maintenance and nothing is written or
// sent; cleaned while a later stay is placed in it, it reads reserved. The panel and the
// housekeeping view say the same.
TEST_F(BoardTest, ARoomActionSaysWhatTheRoomBecame) {
  const QString kept =
      "لم يُعَد فتح الغرفة 204: تبقى في الصيانة حتى يُنجَز أمر الصيانة العاجل المفتوح عليها.";
  // `before` is the status room 204 is given and `after` the one it must end with. The two flags
  // between them add what can change the outcome, and `housekeeping` sends the same action through
  // the other view.
  struct Case {
    const char *what;
    const char *before;
    bool urgentOrder, laterStay, housekeeping;
    QString says;
    const char *after;
  };
  const Case cases[] = {
      {"reopened", "maintenance", false, false, false, "أُعيد فتح الغرفة 204", "available"},
      {"reopened under an open urgent order", "maintenance", true, false, false, kept,
       "maintenance"},
      {"the same from housekeeping", "maintenance", true, false, true, kept, "maintenance"},
      {"cleaned", "cleaning", false, false, false, "الغرفة 204 جاهزة وظهرت كمتاحة", "available"},
      {"cleaned with a later stay placed in it", "cleaning", false, true, false,
       "الغرفة 204 جاهزة وظهرت كمحجوزة", "reserved"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    // Writes the same row id in each case, which undoes the status the previous case left.
    room("r204", "204", "t-single", 2, k.before);
    if (k.urgentOrder)
      put("hotel_work_orders", {{"id", "wo-204"},
                                {"provider_id", kHotel},
                                {"room_id", "r204"},
                                {"place", "غرفة 204"},
                                {"title", "تسرب مياه"},
                                {"priority", "urgent"},
                                {"status", "open"},
                                {"created_at", iso(QDateTime::currentDateTimeUtc())}});
    // Starts three days from now, so the room is empty today; the stay still makes it reserved
    // instead of available once it is cleaned.
    const QString later = k.laterStay ? stay("r204", day(3), day(5)) : QString();
    openBoard();
    // Marks the place in the outbox. roomWrites() is given it below, so only the room's writes
    // queued after this point are compared.
    const int before = LocalDb::outbox().size();
    if (k.housekeeping) {
      screen->setSection("house");
      settle();
      auto *house = screen->content()->findChild<HousekeepingView *>();
      ASSERT_TRUE(house);
      click(house, "house_204");
    } else {
      tapRoom("204");
      ASSERT_TRUE(panel());
      // Compared as text: two const char pointers would be compared by address. The panel has one
      // button for a room being cleaned and another for one under maintenance.
      const QString action = QLatin1String(k.before) == QLatin1String("cleaning")
                                 ? QString("✔ تم التنظيف")
                                 : QString("إعادة فتح الغرفة");
      ASSERT_TRUE(button(panel(), action));
      button(panel(), action)->click();
    }
    EXPECT_TRUE(toastBecomes(k.says)) << toastText().toStdString();
    // The distance from the start of the table is the case's index, so each case gets its own
    // picture, room_action_0.png onwards.
    if (const QString folder = qEnvironmentVariable("VEL_SHOTS"); !folder.isEmpty())
      screen->grab().save(folder + "/room_action_" + QString::number(&k - cases) + ".png");
    writesDone();
    EXPECT_EQ(doc("hotel_rooms", "r204").value("status"), k.after);
    // An unchanged status must send nothing: maintenance to maintenance expects an empty list,
    // while cleaning to reserved expects the single write "reserved".
    const QStringList sent =
        QLatin1String(k.after) == QLatin1String(k.before) ? QStringList{} : QStringList{k.after};
    EXPECT_EQ(roomWrites(before, "r204"), sent);
    // The screen goes first, so it is no longer there to react when the rows are removed, and the
    // next case opens a new one on its own rows.
    screen.reset();
    LocalDb::remove("hotel_work_orders", "wo-204");
    if (k.laterStay) LocalDb::remove("hotel_stays", later);
  }
}

TEST_F(BoardTest, GuestBoxShowsWhatIsLeftToPay) {
  struct Case {
    double paid;
    const char *state;
  };
  // The stay costs 300. Paying 100 leaves 200, paying 300 settles it, and paying 450 must also
  // read as settled, not as a negative amount left.
  const Case cases[] = {{100, "متبقٍ 200"}, {300, "مسدّد"}, {450, "مسدّد"}};
  QStringList ids;
  for (const Case &k : cases) {
    Row r = doc("hotel_stays", stay("r101", day(-1), day(1), "in_house", 300));
    r.insert("paid", k.paid);
    r.insert("guest_phone", "+218910000000");
    put("hotel_stays", r);
    ids << r.value("id").toString();
    openBoard();
    SCOPED_TRACE(k.paid);
    tapRoom("101");
    ASSERT_TRUE(panel());
    const QString shown = panel()->findChild<QLabel *>("guestBalance")->text();
    // Only the start is compared, as more text may follow the amount.
    EXPECT_TRUE(shown.startsWith(QString::fromUtf8(k.state))) << shown.toStdString();
    // The telephone keeps its "+" in front inside the right-to-left box.
    QStringList lines;
    for (const QLabel *l : panel()->findChildren<QLabel *>())
      lines << l->text().split(QLatin1Char('\n'));
    // U+2066 opens a left-to-right isolate and U+2069 closes it. Without them the right-to-left
    // text around the number could move the "+" to its other end. Labels are split into lines
    // first, as the telephone may share one with other text.
    EXPECT_TRUE(lines.contains(QChar(0x2066) + QString("+218910000000") + QChar(0x2069)));
    overlay()->dismiss();
    screen.reset();
    // Each case books r101 for the same days, so the stay just shown has to go before the next one
    // is added.
    LocalDb::remove("hotel_stays", ids.last());
  }
}

// A sale point's charge to a room, written on the backend, reaches the room's open panel with no
// wait for the next cycle: the stay's charges are read from the backend as soon as the sale is
// confirmed; where they cannot be, the pull that follows the sale brings them.
TEST_F(BoardTest, ASalePointChargeToTheRoomShowsInItsPanel) {
  // The backend instance and the sync's hotel are set for the whole process; the guard takes them
  // back even when an ASSERT ends the test early.
  const auto restore = qScopeGuard([] {
    OfflineSyncTestAccess::setHotel({});
    BackendClient::setInstance(nullptr);
  });
  // The sale's reply is fixed here and says only that 121 went to the room. The panel's new
  // balance has to come from the charge row, not from this answer.
  rpc.reply("hotel_outlet_sale", QJsonObject{{"id", "s1"},
                                             {"receipt_no", "CAF-0001"},
                                             {"outlet_id", "o1"},
                                             {"pay", "room"},
                                             {"status", "paid"},
                                             {"total", 121},
                                             {"lines", QJsonArray{}}});
  // Finds the panel and its label afresh on each call, since a reload may rebuild them while the
  // test waits. While either is missing it gives an empty string, and the wait simply goes on.
  const auto balance = [&] {
    RoomPanel *p = panel();
    auto *l = p ? p->findChild<QLabel *>("guestBalance") : nullptr;
    return l ? l->text() : QString();
  };
  // The two rounds shut off one path each. In the first the backend answers and the pull brings
  // nothing; in the second the backend is offline and the pull stores the charge.
  for (const bool readAtOnce : {true, false}) {
    SCOPED_TRACE(readAtOnce ? "read at once" : "brought by the pull");
    const QString id = stay("r101", day(-1), day(1), "in_house", 300);
    const Row charge{{"id", "c-sale"},  {"provider_id", kHotel},
                     {"stay_id", id},   {"category", "مطعم"},
                     {"amount", 121.0}, {"created_at", iso(QDateTime::currentDateTime())}};
    // The backend holds the charge once the sale is made; unreachable, only the pull brings it.
    auto *backend = new test::FakeBackend;
    BackendClient::setInstance(backend);
    backend->holdSession("u1");
    // The row is in the backend's table from the start but not in the local database, so the panel
    // opens on 300 and changes only when something fetches the charge.
    backend->tables["hotel_folio_charges"] = {charge};
    backend->offline = !readAtOnce;
    OfflineSyncTestAccess::setHotel(kHotel);
    // Stands in for the pull. It holds its own copy of the row, so it does not depend on this
    // round's locals when it is called.
    HsController::syncNowHook = [charge, readAtOnce]() -> QCoro::Task<void> {
      if (!readAtOnce) put("hotel_folio_charges", charge);
      co_return;
    };
    openBoard();
    tapRoom("101");
    ASSERT_EQ(balance(), "متبقٍ " + Money::fromUnits(300).desk());
    HotelOutletService::SaleAsk ask;
    ask.pay = "room";
    ask.stay = id;
    test::await(HotelOutletService::sale("o1", {HotelOutletService::CartItem{"tea", {}, 1}}, ask));
    // 300 for the stay plus the charge of 121 makes 421. The panel stays open throughout: it has
    // to refresh itself, with no new tap.
    EXPECT_TRUE(QTest::qWaitFor([&] {
      return balance() == "متبقٍ " + Money::fromUnits(421).desk();
    }, 30000)) << balance().toStdString();
    overlay()->dismiss();
    screen.reset();
    LocalDb::remove("hotel_stays", id);
    // Left in place, the charge would already be in the local database when the second round
    // begins.
    LocalDb::remove("hotel_folio_charges", "c-sale");
  }
}

TEST_F(BoardTest, AssignDialogOffersTheReservedTypeFirst) {
  const QString later = stay("", day(2), day(4)); // a double, not yet arriving
  openBoard();
  const HsReservation res = screen->controller().resById(later);
  // The dialog is opened without tapping anything, so the test builds its environment from a page
  // context in which only the desk is set.
  const BoardEnv env = BoardEnv::of([&] {
    PageContext ctx;
    ctx.desk = screen.get();
    return ctx;
  }());
  struct Case {
    const char *what;
    QStringList occupied;
    QStringList buttons;
    bool notice;
  };
  const QList<std::tuple<QString, QString, QString, int>> kRooms = {{"r101", "101", "t-double", 1},
                                                                    {"r102", "102", "t-double", 1},
                                                                    {"r201", "201", "t-single", 2}};
  // The stay is booked as a double. While 101 or 102 is free the single 201 is left out and no
  // notice is shown; once both doubles are taken 201 is offered with a notice; with nothing free
  // the notice stands alone.
  const Case cases[] = {{"same type free", {}, {"101", "102"}, false},
                        {"only another type", {"r101", "r102"}, {"201"}, true},
                        {"nothing free", {"r101", "r102", "r201"}, {}, true}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    for (const auto &[id, number, type, floor] : kRooms)
      room(id, number, type, floor, k.occupied.contains(id) ? "occupied" : "available");
    // The rooms were changed behind the open screen's back. Without this reload the dialog would
    // be built from the rooms the controller read earlier.
    test::await(screen->controller().refresh());
    QDialog *d = assignRoomDialog(env, res);
    QStringList shown;
    for (QPushButton *b : d->findChildren<QPushButton *>())
      if (b->objectName().startsWith("roomBtn_")) shown << b->objectName().mid(8);
    // The buttons are named "roomBtn_" and the room number; mid(8) above drops that prefix,
    // leaving numbers to compare in the order shown.
    EXPECT_EQ(shown, k.buttons);
    EXPECT_EQ(bool(d->findChild<QLabel *>("assignNotice")), k.notice);
    delete d;
  }
  // A later arrival gets the room reserved for it.
  room("r102", "102", "t-double", 1, "available");
  test::await(screen->controller().refresh());
  QDialog *d = assignRoomDialog(env, res);
  d->findChild<QPushButton *>("roomBtn_102")->click();
  EXPECT_TRUE(toastBecomes("عُيّنت الغرفة 102"));
  // Reserved, not occupied: the guest arrives in two days, and assigning a room does not check him
  // in.
  EXPECT_EQ(doc("hotel_rooms", "r102").value("status"), "reserved");
  EXPECT_EQ(doc("hotel_stays", later).value("room_id"), "r102");
  writesDone();
}

TEST(AddRooms, FormIsCheckedBeforeAnythingIsWritten) {
  const QString bad = "تحقق من الأرقام المدخلة";
  const QStringList existing = {"101", "103", "0105"};
  // Numbers 300 to 308, one more than the eight that the message lists before it breaks off.
  QStringList nine;
  for (int i = 0; i < 9; ++i)
    nine << QString::number(300 + i);
  struct Case {
    const char *floor, *first, *count;
    QStringList existing;
    QString message; // empty: accepted
    int added = 0;
  };
  // The count may be 1 to 100, with spaces around it allowed, so 100 passes and 101 does not.
  // Floors may be negative and numbering may start at 0. A run of 100 from 2147483600 would end at
  // 2147483699, past the largest 32-bit integer, 2147483647, and is refused. A run of five from
  // 101 clashes with 101 and 103 only; one of ten from 300 meets nine existing rooms, names eight
  // and ends with "…".
  const Case cases[] = {
      {"1", "201", "5", existing, {}, 5},
      {"1", "201", " 100 ", existing, {}, 100},
      {"-2", "0", "1", existing, {}, 1},
      {"1", "201", "101", existing, bad},
      {"1", "201", "0", existing, bad},
      {"1", "201", "-3", existing, bad},
      {"1", "201", "2.5", existing, bad},
      {"x", "201", "2", existing, bad},
      {"1", "", "2", existing, bad},
      {"1", "2147483600", "100", existing, bad},
      {"1", "101", "5", existing, "أرقام موجودة مسبقاً: 101، 103 — اختر رقماً أول آخر."},
      {"1", "300", "10", nine,
       "أرقام موجودة مسبقاً: 300، 301، 302، 303، 304، 305، 306، 307… — اختر رقماً أول آخر."},
      {"1", "105", "1", existing, {}, 1}, // "0105" is another number
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(std::string(k.floor) + "/" + k.first + "/" + k.count);
    const auto got = checkAddRooms(k.floor, k.first, k.count, k.existing);
    // The result is either a run or a message. Which one it holds is asserted first, because
    // std::get on the other would throw.
    if (k.message.isEmpty()) {
      ASSERT_TRUE(std::holds_alternative<AddRoomsRun>(got));
      EXPECT_EQ(std::get<AddRoomsRun>(got).count, k.added);
    } else {
      ASSERT_TRUE(std::holds_alternative<QString>(got));
      EXPECT_EQ(std::get<QString>(got), k.message);
    }
  }
}

TEST_F(BoardTest, AddRoomsDialogKeepsAClashAndAddsAValidRun) {
  openBoard();
  auto *toggle = board()->findChild<QPushButton *>("roomsPricesToggle");
  ASSERT_TRUE(toggle);
  toggle->click();
  settle();
  click(board(), "addRooms");
  auto *d = screen->findChild<AddRoomsDialog *>();
  ASSERT_TRUE(d);
  d->submit(); // 101..105 on floor 1: 101 and 102 exist
  EXPECT_EQ(toastText(), "أرقام موجودة مسبقاً: 101، 102 — اختر رقماً أول آخر.");
  // A clash leaves the dialog open, so the fields can be corrected below and sent again from the
  // same form.
  EXPECT_TRUE(d->isVisible());
  d->first()->setText("301");
  d->floor()->setText("3");
  d->count()->setText("3");
  d->submit();
  // Read right after submit(), before the rooms exist: this is the message shown while they are
  // being added. The wait that follows looks for six rooms, the three there were and 301 to 303.
  EXPECT_EQ(toastText(), "جارٍ إضافة الغرف...");
  (void)QTest::qWaitFor([&] { return screen->controller().rooms.size() == 6; }, 30000);
  writesDone();
  EXPECT_EQ(tileNumbers(), (QStringList{"101", "102", "201", "301", "302", "303"}));
}

TEST_F(BoardTest, OnlyTheOwnerOrSetSeesTheWayToAddRooms) {
  struct Case {
    const char *who;
    QStringList perms;
    bool owner;
    bool sees;
  };
  // The "set" permission is enough without being the owner, while "rooms" alone lets the board
  // open but hides the button and the prices note.
  const Case cases[] = {{"owner", {}, true, true},
                        {"set", {"rooms", "set"}, false, true},
                        {"rooms only", {"rooms"}, false, false}};
  rpc.answer("hotel_desk_status", [](const QJsonObject &) {
    return QJsonObject{{"desk_ok", true}};
  });
  for (const Case &k : cases) {
    SCOPED_TRACE(k.who);
    // Signs in before the screen is opened, so the board is built for this user. The screen is
    // dropped at the end of each round for the same reason.
    signIn("reception", k.perms, k.owner);
    open();
    screen->setSection("board");
    settle();
    (void)QTest::qWaitFor([&] { return board() != nullptr; }, 30000);
    ASSERT_TRUE(board());
    EXPECT_EQ(bool(board()->findChild<QPushButton *>("addRooms")), k.sees);
    EXPECT_EQ(bool(board()->findChild<QLabel *>("pricesNote")), k.sees);
    // The number of rooms is shown to each of the three users, including the one who cannot add
    // any.
    EXPECT_TRUE(board()->findChild<QLabel *>("roomsPricesSub")->text().startsWith("3 غرفة"));
    screen.reset();
  }
}

TEST_F(BoardTest, HousekeepingListsCleaningAndMaintenanceOnly) {
  signIn("", {}, true);
  open();
  screen->setSection("house");
  settle();
  auto *house = screen->content()->findChild<HousekeepingView *>();
  ASSERT_TRUE(house);
  // The fixture's rooms are all available to begin with, so the empty state is checked first, on
  // the same screen that gets its rows later.
  EXPECT_TRUE(texts(house).contains("0 غرفة"));
  EXPECT_TRUE(texts(house).contains("كل الغرف جاهزة"));

  room("r102", "102", "t-double", 1, "cleaning");
  room("r201", "201", "t-single", 2, "maintenance");
  room("r103", "103", "t-double", 1, "occupied");
  test::await(screen->controller().refresh());
  settle();
  // Taken from the screen again after the reload, which may have replaced the view.
  house = screen->content()->findChild<HousekeepingView *>();
  // Two, not three: the occupied room 103 was added along with the others and must neither be
  // counted nor get a button.
  EXPECT_TRUE(texts(house).contains("2 غرفة"));
  // Why it waits is read after the rows are shown.
  EXPECT_TRUE(QTest::qWaitFor([&] { return texts(house).contains("بانتظار التنظيف بعد المغادرة"); },
                              30000));
  EXPECT_TRUE(texts(house).contains("مغلقة للصيانة"));
  EXPECT_EQ(house->findChild<QPushButton *>("house_102")->text(), "تم التنظيف");
  EXPECT_EQ(house->findChild<QPushButton *>("house_201")->text(), "إعادة فتح");
  EXPECT_FALSE(house->findChild<QPushButton *>("house_103"));
  house->findChild<QPushButton *>("house_102")->click();
  // Read as soon as the click returns, ahead of the wait for the stored status: housekeeping
  // speaks at once here.
  EXPECT_EQ(toastText(), "الغرفة 102 جاهزة");
  (void)QTest::qWaitFor([&] { return doc("hotel_rooms", "r102").value("status") == "available"; },
                        30000);
  writesDone();
  house = screen->content()->findChild<HousekeepingView *>();
  EXPECT_FALSE(house->findChild<QPushButton *>("house_102"));
}

// Housekeeping says why a room waits to be cleaned: after a repair when an urgent work order
// finished on it was opened after its last guest left, after the departure otherwise.
TEST_F(BoardTest, HousekeepingSaysWhyARoomWaitsToBeCleaned) {
  // Stores an urgent order already done, opened at noon of the given day: 12 * 3600 seconds after
  // the hotel's midnight. Noon keeps it well inside that day, so a case compares days and not
  // hours.
  const auto finishedRepair = [](const QString &id, const QString &roomId, int openedDay) {
    put("hotel_work_orders",
        {{"id", id},
         {"provider_id", kHotel},
         {"room_id", roomId},
         {"place", "غرفة"},
         {"title", "تسرب مياه"},
         {"priority", "urgent"},
         {"status", "done"},
         {"created_at",
          iso(BusinessClock::midnightUtc(HsController::dateOf(openedDay)).addSecs(12 * 3600))}});
  };
  struct Case {
    const char *number;
    int leftDay;                  // its last guest's check-out
    std::optional<int> repaired;  // the day an urgent order finished since was opened
    QString says;
  };
  // What counts is which came last. Room 202 was left five days ago and its repair opened
  // yesterday, so it waits after the repair; 203 had its repair opened four days ago and was left
  // yesterday, so it waits after the departure. 102 had no repair at all.
  const Case cases[] = {
      {"102", 0, std::nullopt, "بانتظار التنظيف بعد المغادرة"},
      {"202", -5, -1, "بانتظار التنظيف بعد الصيانة"},
      {"203", -1, -4, "بانتظار التنظيف بعد المغادرة"}, // repaired, then a guest left
  };
  for (const Case &k : cases) {
    const QString id = QString("r") + k.number;
    room(id, k.number, "t-double", QString(k.number).left(1).toInt(), "cleaning");
    // A stay of two nights that ends on leftDay: for -5 it runs from day -7 to day -5.
    stay(id, day(k.leftDay - 2), day(k.leftDay), "checked_out");
    if (k.repaired) finishedRepair("wo-" + id, id, *k.repaired);
  }
  signIn("", {}, true);
  open();
  screen->setSection("house");
  settle();
  // The reason sits beside the button, so it is reached through the button's parent. Until the row
  // and its text exist this gives an empty string, which lets the wait below call it again and
  // again.
  const auto reason = [&](const char *number) {
    auto *house = screen->content()->findChild<HousekeepingView *>();
    auto *b = house ? house->findChild<QPushButton *>(QString("house_") + number) : nullptr;
    auto *l = b ? b->parentWidget()->findChild<QLabel *>("rowSubtitle") : nullptr;
    return l ? l->text() : QString();
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.number);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reason(k.number) == k.says; }, 30000))
        << reason(k.number).toStdString();
  }
  if (const QString folder = qEnvironmentVariable("VEL_SHOTS"); !folder.isEmpty())
    screen->grab().save(folder + "/housekeeping_causes.png");
}

TEST_F(BoardTest, CheckInForAnAvailableRoomAssignsExactlyThatRoom) {
  // Booked as a double and checked into the single 201 below: the room tapped on the board wins
  // over the type reserved.
  const QString today = stay("", day(0), day(2)); // a double
  openBoard();
  tapRoom("201"); // a single
  button(panel(), "تسجيل دخول نزيل لهذه الغرفة")->click();
  settle();
  EXPECT_FALSE(overlay());
  auto *d = screen->findChild<QDialog *>("pickReservation");
  ASSERT_TRUE(d);
  EXPECT_TRUE(texts(d).contains("الغرفة المختارة: 201 (مفردة)"));
  // There is one reservation to choose from, so the first button with this text is the right one.
  button(d, "اختيار")->click();
  EXPECT_TRUE(toastBecomes("تم تسجيل دخول ضيف في الغرفة 201"));
  EXPECT_EQ(doc("hotel_rooms", "r201").value("status"), "occupied");
  EXPECT_EQ(doc("hotel_stays", today).value("room_id"), "r201");
  EXPECT_EQ(doc("hotel_stays", today).value("status"), "in_house");
  writesDone();
}

TEST_F(BoardTest, MoveOpensTheStayEditOnItsRoomChange) {
  room("r101", "101", "t-double", 1, "occupied");
  stay("r101", day(-1), day(2), "in_house");
  openBoard();
  tapRoom("101");
  button(panel(), "نقل لغرفة أخرى")->click();
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return screen->findChild<StayEditDialog *>() != nullptr; }, 30000));
  auto *edit = screen->findChild<StayEditDialog *>();
  ASSERT_TRUE(edit);
  // The dialog has to open already switched to the room change, with no further choice by the
  // user.
  EXPECT_EQ(edit->state().mode, "room");
  // Closes the dialog without saving, so no move is made.
  edit->reject();
  settle();
}

// A guest in house is offered only the rooms the move's own gate lets through: not one waiting
// to be cleaned, under maintenance, or still held by a guest who has not left though his stay
// ended; the gate refuses each room the list leaves out and takes the one it offers.
TEST_F(BoardTest, TheMoveOffersOnlyTheRoomsItsGateLetsThrough) {
  room("r101", "101", "t-double", 1, "occupied");
  const QString moving = guestStay("سالم", "r101", day(-1), day(2), "in_house");
  room("r102", "102", "t-double", 1, "cleaning");
  room("r103", "103", "t-double", 1);
  room("r104", "104", "t-double", 1, "occupied");
  // By its dates 104 has been free since yesterday, but the guest is still in house. A list that
  // looked only at dates would offer it.
  stay("r104", day(-3), day(-1), "in_house"); // should have left yesterday
  room("r105", "105", "t-double", 1, "maintenance");
  openBoard();
  tapRoom("101");
  button(panel(), "نقل لغرفة أخرى")->click();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return screen->findChild<StayEditDialog *>() != nullptr; }, 30000));
  auto *edit = screen->findChild<StayEditDialog *>();
  auto *rooms = edit->findChild<QComboBox *>("room");
  ASSERT_TRUE(rooms);
  QStringList offered;
  for (int i = 0; i < rooms->count(); ++i)
    offered << rooms->itemText(i);
  // One room left of the four: 102 waits for cleaning, 104 still has its guest and 105 is under
  // maintenance.
  EXPECT_EQ(offered, QStringList{"غرفة 103"});
  for (const char *number : {"102", "103", "104", "105"}) {
    SCOPED_TRACE(number);
    const auto refused = test::await(
        HotelSystemService::moveRefusal(QString("r") + number, moving, "سالم", number));
    // An empty result means the move is allowed, so a refusal is expected for each number except
    // 103. This ties the dialog's list to the check behind the move: if one changes alone, the
    // test fails.
    EXPECT_EQ(refused.has_value(), QString(number) != "103");
  }
  if (const QString folder = qEnvironmentVariable("VEL_SHOTS"); !folder.isEmpty())
    edit->grab().save(folder + "/move_dialog.png");
  edit->reject();
  settle();
}

TEST_F(BoardTest, ArrivalsCheckInByTheirRoomOrThroughTheAssignDialog) {
  room("r102", "102", "t-double", 1, "reserved");
  const QString withRoom = stay("r102", day(0), day(2));
  stay("", day(0), day(3));
  stay("", day(1), day(3)); // tomorrow: not an arrival of today
  openBoard();
  const BoardEnv env = BoardEnv::of([&] {
    PageContext ctx;
    ctx.desk = screen.get();
    return ctx;
  }());
  // The list is made outside the screen and owned by the test, so it stays put while the check-ins
  // below reload the board.
  std::unique_ptr<QWidget> list(arrivalsList(env));
  const QStringList shown = texts(list.get());
  EXPECT_TRUE(shown.contains("مزدوجة · غرفة 102 · 2 ليلة"));
  EXPECT_TRUE(shown.contains("مزدوجة · غرفة غير معيّنة · 3 ليلة"));
  // The check-in button of the row that reads `where`.
  const auto goOf = [&](const QString &where) -> QPushButton * {
    // Finds a row's button by the texts around it: for each button it reads what its parent shows
    // and takes the first that contains `where`. With no such row the result is null.
    for (QPushButton *b : list->findChildren<QPushButton *>())
      for (const QString &t : texts(b->parentWidget()))
        if (t.contains(where)) return b;
    return nullptr;
  };
  // Two of the three stays: the one from tomorrow gets no row.
  ASSERT_EQ(list->findChildren<QPushButton *>().size(), 2);
  goOf("غرفة غير معيّنة")->click(); // no room yet: the assign dialog
  settle();
  EXPECT_TRUE(screen->findChild<QDialog *>("assignRoom"));
  // This stay already has its room, so the guest is checked in directly, with no dialog in
  // between.
  goOf("غرفة 102")->click();
  // Said once the stay, then its room, are written.
  EXPECT_TRUE(toastBecomes("تم تسجيل دخول ضيف"));
  EXPECT_EQ(doc("hotel_stays", withRoom).value("status"), "in_house");
  EXPECT_EQ(doc("hotel_rooms", "r102").value("status"), "occupied");
  // The assign dialog from the first click was never answered, and is removed here by hand.
  delete screen->findChild<QDialog *>("assignRoom");
}

// Room 301 holds إبراهيم, in house, leaving today and owing 95; عمر arrives today, booked into
// 301, and is checked in from room 302's panel. 301 stays إبراهيم's: occupied on the board and
// on what is sent, its panel his folio and check-out, never "✔ تم التنظيف".
TEST_F(BoardTest, CheckingAnArrivalInElsewhereLeavesTheGuestInTheRoomHeWasBookedInto) {
  room("r301", "301", "t-double", 3, "occupied");
  room("r302", "302", "t-double", 3);
  // He leaves today, the day the next guest arrives, so the two bookings of 301 meet without
  // sharing a night.
  guestStay("إبراهيم الشريف", "r301", day(-2), day(0), "in_house", 95);
  const QString arrivingId = guestStay("عمر الساعدي", "r301", day(0), day(2));
  PageRegistry::global().provide(
      "folio", [](const PageContext &, QWidget *) { return new QLabel("folio"); });
  const auto withdraw = qScopeGuard([] { PageRegistry::global().withdraw("folio"); });
  openBoard();
  QDialog *d = pickFor("302");
  ASSERT_TRUE(d);
  // Taken with the dialog open and before the choice, so only the check-in's own writes are
  // compared below.
  const int before = LocalDb::outbox().size();
  d->findChild<QPushButton *>("pick_" + arrivingId)->click();
  EXPECT_TRUE(toastBecomes("تم تسجيل دخول عمر الساعدي في الغرفة 302"));
  writesDone();
  EXPECT_EQ(doc("hotel_stays", arrivingId).value("room_id"), "r302");
  EXPECT_EQ(doc("hotel_stays", arrivingId).value("status"), "in_house");
  EXPECT_EQ(doc("hotel_rooms", "r302").value("status"), "occupied");
  EXPECT_EQ(doc("hotel_rooms", "r301").value("status"), "occupied");
  // Not even a write of the same status is allowed: another desk receiving one for 301 could take
  // it for a change to the room.
  EXPECT_EQ(roomWrites(before, "r301"), QStringList{});
  EXPECT_EQ(roomWrites(before, "r302"), QStringList{"occupied"});
  tapRoom("301");
  ASSERT_TRUE(panel());
  EXPECT_EQ(panel()->findChild<QLabel *>("panelStatus")->text(), "مشغولة");
  EXPECT_TRUE(texts(panel()).contains("إبراهيم الشريف"));
  EXPECT_TRUE(panel()->findChild<QLabel *>("guestBalance")->text().contains("95"));
  EXPECT_TRUE(panel()->actions().contains("كشف حساب النزيل والمغادرة"));
  EXPECT_FALSE(panel()->actions().contains("✔ تم التنظيف"));
}

// The room is free when the pick dialog opens; then a stay arrives (a pull)
// that holds one of the nights, or the write itself fails. Nothing is stored
// or queued, the reason is shown, and no success follows it.
TEST_F(BoardTest, CheckInThatIsNotStoredSaysWhyAndNothingElse) {
  // `spoil` runs between opening the dialog and choosing, and `reason` is the one message that may
  // follow.
  struct Case {
    const char *what;
    std::function<void()> spoil;
    QString reason;
  };
  // The arrival needs the nights from day 0 to day 3. The first case takes the one from day 1 to
  // day 2, and sharing a single night is enough to refuse it.
  const Case cases[] = {
      {"another stay holds a night", [] { stay("r101", day(1), day(2)); },
       HsController::kOverlapMsg},
      {"the write fails", [] { failWrites("hotel_rooms"); }, HsController::kFailMsg},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    const QString arriving = stay("", day(0), day(3));
    openBoard();
    QDialog *d = pickFor("101");
    ASSERT_TRUE(d);
    // The dialog was built while the room was free and still offers the choice. The refusal
    // therefore has to come from the check-in itself, not from a disabled button.
    k.spoil();
    const int queued = LocalDb::outboxCount();
    button(d, "اختيار")->click();
    EXPECT_TRUE(toastBecomes(k.reason)) << toastText().toStdString();
    writesDone();
    // Read a second time after the writes have had time to finish, so a late success message in
    // place of the reason would be caught.
    EXPECT_EQ(toastText(), k.reason);
    EXPECT_EQ(doc("hotel_stays", arriving).value("status"), "confirmed");
    EXPECT_TRUE(doc("hotel_stays", arriving).value("room_id").isNull());
    EXPECT_EQ(doc("hotel_rooms", "r101").value("status"), "available");
    EXPECT_EQ(LocalDb::outboxCount(), queued);
    screen.reset();
    registerHotelTables();
    // Removes the stays by listing them, as the one added by the first case's spoil has an id that
    // was not kept.
    for (const Row &r : LocalDb::all("hotel_stays"))
      LocalDb::remove("hotel_stays", r.value("id").toString());
  }
}

// A panel's check-in that cannot go ahead says why and writes nothing: a reserved room with no
// arrival waiting for it, an arrival booked into a room under maintenance or not yet cleaned.
TEST_F(BoardTest, CheckInFromThePanelThatCannotGoAheadSaysWhy) {
  struct Case {
    const char *roomStatus;
    bool arrival; // an arrival of today is booked into 101, checked in from the arrivals list
    QString says;
  };
  const Case cases[] = {
      {"reserved", false, "لا يوجد حجز بانتظار الوصول في الغرفة 101."},
      {"maintenance", true, "لم يُسجَّل دخول ضيف: الغرفة 101 مغلقة للصيانة."},
      {"cleaning", true, "لم يُسجَّل دخول ضيف: الغرفة 101 بانتظار التنظيف، علّمها «تم التنظيف» أولًا."},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.roomStatus);
    room("r101", "101", "t-double", 1, k.roomStatus);
    const QString arriving = k.arrival ? stay("r101", day(0), day(2)) : QString();
    openBoard();
    const int queued = LocalDb::outboxCount();
    if (k.arrival) {
      // With no room selected a panel shows the day's lists in place of one room, and the
      // arrivals' check-in button is on those.
      screen->viewState().selectedRoom.reset();
      const BoardEnv env = BoardEnv::of([&] {
        PageContext ctx;
        ctx.desk = screen.get();
        return ctx;
      }());
      // A panel of the test's own, with a callback that does nothing. It is destroyed at the end
      // of this block, so the message awaited below has to arrive without it.
      RoomPanel list(env, [](bool) {});
      button(&list, "تسجيل دخول")->click();
    } else {
      tapRoom("101");
      button(panel(), "تسجيل دخول النزيل")->click();
    }
    EXPECT_TRUE(toastBecomes(k.says)) << toastText().toStdString();
    writesDone();
    EXPECT_EQ(toastText(), k.says);
    EXPECT_EQ(LocalDb::outboxCount(), queued);
    // The status is compared with the one the case began with: a refused check-in leaves the room
    // as it was, whichever status that is.
    EXPECT_EQ(doc("hotel_rooms", "r101").value("status"), k.roomStatus);
    screen.reset();
    registerHotelTables();
    if (k.arrival) {
      EXPECT_EQ(doc("hotel_stays", arriving).value("status"), "confirmed");
      LocalDb::remove("hotel_stays", arriving);
    }
  }
}

// A reservation of three nights from today; room 101 is held by Salem from
// the day after tomorrow.
TEST_F(BoardTest, CheckInDialogsSayWhichRoomsAreFreeForTheWholeStay) {
  const QString arriving = stay("", day(0), day(3));
  // The two stays share one night, from day 2 to day 3: the new guest stays from 0 to 3, Salem
  // from 2 to 4. Room 101 is free tonight and tomorrow, so a check of today alone would offer it.
  Row held = doc("hotel_stays", stay("r101", day(2), day(4)));
  held.insert("guest_name", "سالم");
  put("hotel_stays", held);
  openBoard();
  const QString heldBy = "محجوزة لـ سالم · " + resv::dayText(2) + " ← " + resv::dayText(4);
  // Some labels hold several lines. Joining the texts and splitting them again lets one line be
  // matched on its own.
  const auto lines = [&](QWidget *w) { return texts(w).join('\n').split('\n'); };

  struct Case {
    const char *room;
    QString says;
    bool offered;
  };
  const Case cases[] = {{"101", "✕ الغرفة " + heldBy, false},
                        {"102", "✓ الغرفة خالية طوال الإقامة", true}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.room);
    QDialog *d = pickFor(k.room);
    ASSERT_TRUE(d);
    EXPECT_TRUE(lines(d).contains(k.says)) << lines(d).join(" | ").toStdString();
    // For the taken room the reservation is still listed but its button is disabled, so the reason
    // can be read next to it.
    EXPECT_EQ(d->findChild<QPushButton *>("pick_" + arriving)->isEnabled(), k.offered);
    if (const QString folder = qEnvironmentVariable("VEL_SHOTS"); !folder.isEmpty())
      d->grab().save(folder + "/pick_" + k.room + ".png");
    // pickFor() looks a dialog up by its name; one left over from this case would be found in
    // place of the next.
    delete d;
  }

  // The assign dialog offers the free room and names the stay holding the other.
  const BoardEnv env = BoardEnv::of([&] {
    PageContext ctx;
    ctx.desk = screen.get();
    return ctx;
  }());
  std::unique_ptr<QDialog> d(assignRoomDialog(env, screen->controller().resById(arriving)));
  EXPECT_TRUE(d->findChild<QPushButton *>("roomBtn_102"));
  EXPECT_FALSE(d->findChild<QPushButton *>("roomBtn_101"));
  auto *taken = d->findChild<QLabel *>("takenRoom_101");
  ASSERT_TRUE(taken);
  // The wording after the room is the same text as in the pick dialog, so both dialogs name the
  // same guest and dates.
  EXPECT_EQ(taken->text(), "غرفة 101 — " + heldBy);
  if (const QString folder = qEnvironmentVariable("VEL_SHOTS"); !folder.isEmpty())
    d->grab().save(folder + "/assign_taken.png");
}

// At 02:00 on the hotel's clock, before its 06:00 day start, the business
// date is still yesterday: a stored date shows as that date everywhere.
TEST_F(BoardTest, BeforeTheDayStartsStoredDatesShowAsTheyAre) {
  struct ClockGuard {
    ~ClockGuard() { BusinessClock::setNowForTests(nullptr); }
  } guard;
  const QDate calendar = QDate::currentDate();
  // Midnight UTC is 02:00 at UTC+2, four hours short of the day's start. On the 10th by the
  // calendar, the business date is therefore still the 9th.
  BusinessClock::setNowForTests([calendar] { return QDateTime(calendar, QTime(0, 0), Qt::UTC); });
  const QDate stored = calendar.addDays(-1);
  room("r101", "101", "t-double", 1, "occupied");
  stay("r101", sv::d(stored), sv::d(stored.addDays(3)), "in_house");
  openBoard();
  // Asserted before the rest: if the business date were the calendar date, the checks below would
  // no longer cover the hours they are about.
  ASSERT_EQ(HsController::today(), stored);

  static const QStringList names = {"الأحد",  "الاثنين", "الثلاثاء", "الأربعاء",
                                    "الخميس", "الجمعة",  "السبت"};
  const auto longDay = [](const QDate &d) {
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, and the names start with Sunday. The
    // remainder by 7 turns Sunday into 0 and leaves the other days as they are.
    return names[d.dayOfWeek() % 7] + QString(" %1/%2").arg(d.day()).arg(d.month());
  };
  const auto shortDay = [](const QDate &d) { return QString("%1/%2").arg(d.day()).arg(d.month()); };
  tapRoom("101");
  const QString panelDates = longDay(stored) + " ← " + longDay(stored.addDays(3)) + " (3 ليلة)";
  EXPECT_TRUE(texts(panel()).join('\n').contains(panelDates))
      << texts(panel()).join('|').toStdString();
  // The reservations list, the tape's today column and the requests use the same days.
  const HsReservation &r = screen->controller().reservations.first();
  EXPECT_TRUE(resv::subtitle(r).endsWith(shortDay(stored) + " ← " + shortDay(stored.addDays(3))));
  ResTapeModel tape;
  // With the day kTapeFirst in column 1 and one column per day, today, at offset 0, falls in
  // column 1 - kTapeFirst.
  EXPECT_EQ(tape.index(0, 1 - resv::kTapeFirst).data().toString(), shortDay(stored));
  EXPECT_EQ(hsDayLong(r.outDay), longDay(stored.addDays(3)));
}

// With no room chosen the panel shows what waits for an answer before the
// day's arrivals.
TEST_F(BoardTest, PanelWithoutARoomListsThePendingRequests) {
  put("bookings", {{"id", "b1"},
                   {"provider_id", kHotel},
                   {"room_type_id", "t-double"},
                   {"check_in", day(1)},
                   {"check_out", day(3)},
                   {"status", "pending"},
                   {"amount", 300.0},
                   {"customer_name", "زبون المنصة"},
                   {"created_at", iso(QDateTime::currentDateTimeUtc())}});
  openBoard();
  const BoardEnv env = BoardEnv::of([&] {
    PageContext ctx;
    ctx.desk = screen.get();
    return ctx;
  }());
  // The panel falls back to its lists only when no room is selected, so the selection is cleared
  // before it is built.
  screen->viewState().selectedRoom.reset();
  // From here on this local hides the fixture's panel(), so the checks read this panel and not one
  // in an overlay.
  RoomPanel panel(env, [](bool) {});
  const QStringList shown = texts(&panel);
  const auto requests = shown.indexOf("📥 طلبات بانتظار ردك");
  ASSERT_GE(requests, 0);
  EXPECT_TRUE(shown.contains("زبون المنصة"));
  // Positions in the order the texts are read. If the arrivals heading were missing its index
  // would be -1, and the comparison would fail as it should.
  EXPECT_LT(requests, shown.indexOf("🛬 وصول اليوم"));
  ASSERT_TRUE(panel.findChild<QPushButton *>("accept_b_b1"));
}

// A floor's title starts at the right edge, as the rows read, in both layouts.
TEST(RoomTiles, FloorTitlesSitOnTheRight) {
  HsRoom room;
  room.number = "101";
  room.floor = 1;
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "wide" : "narrow");
    RoomTiles tiles;
    // Set by hand because the tiles stand alone here, with no screen to inherit a direction from.
    tiles.setLayoutDirection(Qt::RightToLeft);
    tiles.show({room}, "all", std::nullopt, wide);
    // Given the full height it asks for at this width, so the title and the tile both fit in the
    // picture.
    tiles.resize(wide ? 900 : 420, tiles.heightForWidth(wide ? 900 : 420));
    const QImage picture = tiles.grab().toImage();
    // The title lies above the first tile, so only the rows of pixels over that tile's top are
    // searched.
    const int titleBottom = tiles.tiles().first().second.top();
    // The title's darkest marks: grey or dark text, not the thin line after it.
    int left = picture.width(), right = -1;
    // Finds the leftmost and rightmost dark pixel. `left` starts at the picture's width and
    // `right` at -1, so a strip with no dark pixel leaves `right` at -1 and fails the assertion
    // after the loop.
    for (int y = 0; y < titleBottom; ++y)
      for (int x = 0; x < picture.width(); ++x)
        if (qGray(picture.pixel(x, y)) < 150) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    ASSERT_GE(right, 0) << "no title drawn";
    // At 900 wide the title has to reach past 880 and start after 450; at 420 wide, past 400 and
    // after 210. The first check pins it to the edge, the second stops a title stretched or drawn
    // from the left.
    EXPECT_GT(right, picture.width() - 20);
    EXPECT_GT(left, picture.width() / 2);
  }
}
