// Room closures: the current rule around the business date, the nights, the
// writes through the real local client and reopening both ways.
#include "features/stays/desk_fixture.h"

#include "core/ui/chip.h"
#include "core/ui/hs_snack_bar.h"
#include "features/folio/room_closures_screen.h"
#include "features/hotel_common/business_clock.h"
#include "features/reports/hotel_metrics_service.h"
#include "support/confirmation.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace desk;
using test::buttonOf;
using test::confirmation;

namespace {

// Tests that fix the clock set it so the business date comes out as this day. The expected
// strings, such as "2026-03-12" for two days on, are written by hand, so they must change along
// with it.
const QDate kDay(2026, 3, 10);

// The end is a QJsonValue, not a string, so that a case can pass Null for an open-ended closure.
QJsonObject closure(const QString &from, const QJsonValue &to) {
  return {{"id", "c1"}, {"room_id", "r101"}, {"from_date", from}, {"to_date", to}};
}

// Both ends count as closed nights: a closure is current when it starts on or before the business
// date and its last night is that date or later, or Null. With the date at 2026-03-10, an end of
// 03-10 is still current and an end of 03-09 is over.
TEST(RoomClosureRules, CurrentAroundTheBusinessDate) {
  struct Case {
    const char *name;
    QString from;
    QJsonValue to;
    bool current;
  };
  const Case cases[] = {
      {"began earlier, ends later", "2026-03-08", "2026-03-12", true},
      {"ends tonight", "2026-03-08", "2026-03-10", true},
      {"ended last night", "2026-03-05", "2026-03-09", false},
      {"starts tonight", "2026-03-10", "2026-03-10", true},
      {"starts tomorrow", "2026-03-11", "2026-03-15", false},
      {"open-ended since earlier", "2026-01-01", QJsonValue::Null, true},
      {"open-ended from tomorrow", "2026-03-11", QJsonValue::Null, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RoomClosures::isCurrent(closure(c.from, c.to), kDay), c.current);
  }
}

TEST(RoomClosureRules, NightsGiveTheLastNight) {
  struct Case {
    const char *name;
    bool openEnded;
    QString nights;
    // The inner optional is the last night, with none meaning open-ended. An empty
    // std::optional<QDate> in the table therefore fills the outer one and expects acceptance,
    // while std::nullopt expects refusal.
    std::optional<std::optional<QDate>> last; // outer none: refused
  };
  // The first night counts, so N nights end N - 1 days on: " 3 " from 2026-03-10 gives 2026-03-12.
  // Spaces around the number are accepted, but digits of another script are refused like letters.
  const Case cases[] = {
      {"one night closes tonight only", false, "1", std::optional<QDate>(kDay)},
      {"three nights end two days on", false, " 3 ", std::optional<QDate>(kDay.addDays(2))},
      {"open-ended ignores the field", true, "abc", std::optional<QDate>()},
      {"zero", false, "0", std::nullopt},
      {"negative", false, "-2", std::nullopt},
      {"letters", false, "ثلاث", std::nullopt},
      {"other digits", false, "٣", std::nullopt},
      {"empty", false, "", std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = RoomClosures::span(kDay, c.openEnded, c.nights);
    // This has to stop the test on a mismatch, because the lines below dereference both optionals.
    // Cases refused as expected are skipped by the continue.
    ASSERT_EQ(s.has_value(), c.last.has_value());
    if (!s) continue;
    EXPECT_EQ(s->first, kDay);
    EXPECT_EQ(s->last, *c.last);
  }
}

// A guest in house is met even when leaving on the business date. Other stays are met only if one
// of their nights is closed, and the departure day is not a night. For a closure of 10 to 12
// March, arriving on the 12th is met, while arriving on the 13th or leaving on the 10th is not.
TEST(RoomClosureRules, AClosureMeetsTheGuestInHouseAndTheStaysOfItsNights) {
  struct Case {
    const char *name;
    ClosureStay stay;
    std::optional<QDate> last; // none: open-ended
    bool met;
  };
  const Case cases[] = {
      {"in house, leaving today", {"سالم", kDay.addDays(-2), kDay, true}, kDay, true},
      {"arrives on the last night",
       {"هدى", kDay.addDays(2), kDay.addDays(4), false},
       kDay.addDays(2),
       true},
      {"arrives after the last night",
       {"هدى", kDay.addDays(3), kDay.addDays(4), false},
       kDay.addDays(2),
       false},
      {"left this morning", {"منى", kDay.addDays(-3), kDay, false}, kDay.addDays(2), false},
      {"far ahead of an open-ended closure",
       {"نور", kDay.addDays(90), kDay.addDays(92), false},
       std::nullopt,
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QList<ClosureStay> met = RoomClosures::staysMet({c.stay}, {kDay, c.last});
    EXPECT_EQ(met.size(), c.met ? 1 : 0);
  }
}

class RoomClosuresTest : public DeskTest {
protected:
  // Runs after each test, whether or not it fixed the clock, so that a fixed time does not carry
  // over into the next one.
  void TearDown() override {
    BusinessClock::setNowForTests({});
    DeskTest::TearDown();
  }
  // Reads the local database directly, so the checks see what was really written and not the list
  // a screen has loaded.
  static QList<Row> stored() { return LocalDb::all("hotel_room_closures"); }
};

// A reason of spaces alone becomes null, and other text loses the spaces around it. A closure
// without a last night is stored with a null to_date.
TEST_F(RoomClosuresTest, AddStoresDatesAndABlankReasonAsNull) {
  test::await(
      HotelMetricsService::addClosure(kHotel, "r101", "admin", "   ", kDay, kDay.addDays(2)));
  test::await(
      HotelMetricsService::addClosure(kHotel, "r102", "maintenance", " تسرب ", kDay, std::nullopt));
  const QList<QJsonObject> rows = test::await(HotelMetricsService::closures(kHotel));
  ASSERT_EQ(rows.size(), 2);
  // Rows are told apart by room, so the test does not depend on the order in which they come back.
  for (const QJsonObject &r : rows) {
    SCOPED_TRACE(r.value("room_id").toString().toStdString());
    EXPECT_EQ(r.value("from_date").toString(), "2026-03-10");
    if (r.value("room_id") == "r101") {
      EXPECT_TRUE(r.value("reason").isNull());
      EXPECT_EQ(r.value("to_date").toString(), "2026-03-12");
    } else {
      EXPECT_EQ(r.value("reason").toString(), "تسرب");
      EXPECT_TRUE(r.value("to_date").isNull());
    }
  }
}

// The three rooms cover the ways to reopen. r101 has been closed since 7 March, so it keeps the
// nights of the 7th to the 9th and ends there. r102 starts on the business date and r201 two days
// later; neither has a past night, so both rows are deleted.
TEST_F(RoomClosuresTest, ReopenKeepsPastNightsOrDeletes) {
  test::await(HotelMetricsService::addClosure(kHotel, "r101", "maintenance", "", kDay.addDays(-3),
                                              std::nullopt));
  test::await(
      HotelMetricsService::addClosure(kHotel, "r102", "maintenance", "", kDay, kDay.addDays(4)));
  test::await(HotelMetricsService::addClosure(kHotel, "r201", "admin", "", kDay.addDays(2),
                                              kDay.addDays(5)));
  QList<QJsonObject> rows = test::await(HotelMetricsService::closures(kHotel));
  for (const QJsonObject &r : rows)
    test::await(HotelMetricsService::reopen(r, kDay));
  rows = test::await(HotelMetricsService::closures(kHotel));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value("room_id").toString(), "r101");
  EXPECT_EQ(rows[0].value("to_date").toString(), "2026-03-09");
  EXPECT_FALSE(RoomClosures::isCurrent(rows[0], kDay));
}

// Without its first night it cannot be told which nights have passed: the
// closure stays, and the screen names the one it could not read.
TEST_F(RoomClosuresTest, AClosureWhoseStartCannotBeReadIsKept) {
  BusinessClock::setNowForTests([] { return QDateTime(kDay, QTime(10, 0), Qt::UTC); });
  // The rows are put in directly because addClosure takes a QDate and so could not store such
  // text.
  for (const auto &[id, from] : {std::pair("c-blank", ""), std::pair("c-day-first", "10/03/2026")})
    put("hotel_room_closures", {{"id", id},
                                {"provider_id", kHotel},
                                {"room_id", "r101"},
                                {"kind", "maintenance"},
                                {"from_date", from},
                                {"to_date", QJsonValue::Null}});
  // Counted once the rows are in place, so a difference at the end could only come from the reopen
  // attempts.
  const int queued = LocalDb::outboxCount();
  HotelRoomClosuresScreen screen(kHotel, {{"r101", "غرفة 101"}}, [] {});
  screen.resize(900, 700);
  screen.show();
  while (screen.loading())
    QCoreApplication::processEvents();
  const QList<QJsonObject> shown = screen.closures(); // a reopen may reload the screen's list
  ASSERT_EQ(shown.size(), 2);
  for (const QJsonObject &c : shown) {
    const QString from = c.value("from_date").toString();
    SCOPED_TRACE(from.toStdString());
    test::await(screen.reopen(c));
    HsSnackBar *bar = hs::currentSnackBar(&screen);
    ASSERT_TRUE(bar);
    // Text that is there but unreadable is quoted back to the user; a blank start has nothing to
    // quote.
    EXPECT_EQ(bar->text(), from.isEmpty()
                               ? "تعذّرت قراءة تاريخ بداية إغلاق غرفة 101، فبقي الإغلاق كما هو."
                               : "تعذّرت قراءة تاريخ بداية إغلاق غرفة 101 («10/03/2026»)، فبقي "
                                 "الإغلاق كما هو.");
    // The service refuses on its own as well, by throwing, so the row does not depend on the
    // screen for being kept.
    EXPECT_THROW(test::await(HotelMetricsService::reopen(c, kDay)), std::exception);
  }
  EXPECT_EQ(stored().size(), 2);
  EXPECT_EQ(LocalDb::outboxCount(), queued);
}

TEST_F(RoomClosuresTest, TheScreenOffersReopenOnlyForCurrentClosures) {
  // 03:00 in Tripoli with a day start of 6 is still the day before.
  BusinessClock::setNowForTests([] { return QDateTime(QDate(2026, 3, 11), QTime(1, 0), Qt::UTC); });
  test::await(
      HotelMetricsService::addClosure(kHotel, "r101", "maintenance", "", kDay, std::nullopt));
  // This closure starts on 11 March, already the calendar date in Tripoli but one day past the
  // business date, so it must get no reopen button. Its room is missing from the list given to the
  // screen, so the row has to be shown without a room name.
  test::await(HotelMetricsService::addClosure(kHotel, "r-gone", "admin", "", kDay.addDays(1),
                                              kDay.addDays(2)));
  int changed = 0;
  HotelRoomClosuresScreen screen(kHotel, {{"r101", "غرفة 101"}}, [&] { ++changed; });
  screen.resize(900, 700);
  screen.show();
  // Loading finishes through the event loop, so events must be processed before the business date
  // and the rows are looked at.
  while (screen.loading())
    QCoreApplication::processEvents();
  EXPECT_EQ(screen.businessDate(), kDay);
  const auto buttons = screen.findChildren<QPushButton *>("reopenButton");
  EXPECT_EQ(buttons.size(), 1);
  QStringList labels;
  for (QLabel *l : screen.findChildren<QLabel *>())
    labels << l->text();
  EXPECT_TRUE(labels.contains("—"));
  EXPECT_TRUE(labels.contains("مفتوح"));

  // Nights typed wrong write nothing; a good add runs the change callback.
  test::await(screen.addClosure("r101", "maintenance", false, "0", ""));
  EXPECT_EQ(stored().size(), 2);
  // One night gives 2026-03-10 as both first and last night. The count of 1 below also shows that
  // the refused "0" did not run the callback.
  test::await(screen.addClosure("r101", "admin", false, "1", ""));
  EXPECT_EQ(stored().size(), 3);
  EXPECT_EQ(changed, 1);
  // Reopening the one that starts on the business date removes it.
  // A copy: reopening reloads the screen's list.
  const QList<QJsonObject> shown = screen.closures();
  // Both conditions are needed: the r-gone closure is also "admin", and the open-ended one also
  // starts on 2026-03-10.
  for (const QJsonObject &c : shown)
    if (c.value("kind") == "admin" && c.value("from_date") == "2026-03-10")
      test::await(screen.reopen(c));
  EXPECT_EQ(stored().size(), 2);
  EXPECT_EQ(changed, 2);
}

// Room 101 has a guest in house. A wrong count of nights, a failed write and
// a declined confirmation each keep the dialog open with what was typed; the
// confirmation names the guest.
TEST_F(RoomClosuresTest, TheAddDialogStaysWithWhatWasTypedUntilTheClosureIsStored) {
  BusinessClock::setNowForTests([] { return QDateTime(kDay, QTime(10, 0), Qt::UTC); });
  // Only room 101 has a stay, so closing it asks for confirmation, while room 102 goes straight to
  // the write.
  const ClosureStay guest{"سالم", kDay.addDays(-1), kDay.addDays(2), true};
  HotelRoomClosuresScreen screen(kHotel, {{"r101", "غرفة 101", {guest}}, {"r102", "غرفة 102", {}}},
                                 [] {});
  screen.resize(900, 700);
  screen.show();
  while (screen.loading())
    QCoreApplication::processEvents();
  screen.findChild<QPushButton *>("addButton")->click();
  QDialog *d = nullptr;
  // The dialog is not expected to exist as soon as the click returns, so it is looked up
  // repeatedly while events run.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (d = screen.findChild<QDialog *>("closureDialog")); }, 30000));
  auto *nights = d->findChild<QLineEdit *>("nightsField");
  auto *problem = d->findChild<QLabel *>("problem");
  QPushButton *closeRoom = buttonOf(d, "إغلاق الغرفة");
  ASSERT_TRUE(problem && closeRoom);
  d->findChild<QLineEdit *>("reasonField")->setText("تسرب مياه");
  const auto press = [&] { closeRoom->click(); };
  // What must hold after each attempt that does not go through: the dialog is open, the typed
  // reason is still there and no closure is stored.
  const auto kept = [&] {
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->findChild<QLineEdit *>("reasonField")->text(), "تسرب مياه");
    EXPECT_TRUE(stored().isEmpty());
  };

  // Zero nights is refused within the click itself, so the message is checked without waiting.
  nights->setText("0");
  press();
  EXPECT_EQ(problem->text(), "أدخل عدد الليالي");
  EXPECT_TRUE(problem->isVisible());
  kept();

  // Room 102 is free; its write fails.
  d->findChild<QComboBox *>("roomChoice")->setCurrentIndex(1);
  nights->setText("2");
  const int queued = LocalDb::outboxCount();
  // The trigger makes SQLite abort inserts of closure rows only; other tables' documents are still
  // written. Being TEMP, it exists only on this database connection.
  LocalDb::db().exec("CREATE TEMP TRIGGER refuse_closures BEFORE INSERT ON docs "
                     "WHEN NEW.tbl = 'hotel_room_closures' BEGIN SELECT RAISE(ABORT, 'refused'); "
                     "END");
  press();
  // The message is already visible from the refused "0", so visibility alone would not show that
  // the write has ended; the screen must also have stopped being busy.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.busy() && problem->isVisible(); }, 30000));
  // Dropped before the next attempt, or the confirmed closure of room 101 would be refused too.
  LocalDb::db().exec("DROP TRIGGER refuse_closures");
  EXPECT_EQ(problem->text(), "تعذّر تنفيذ العملية، حاول مرة أخرى");
  EXPECT_EQ(nights->text(), "2");
  // A failed write must leave nothing queued in the outbox either.
  EXPECT_EQ(LocalDb::outboxCount(), queued);
  kept();
  if (const QString folder = qEnvironmentVariable("VEL_SHOTS"); !folder.isEmpty())
    d->grab().save(folder + "/closure_failed.png");

  // Room 101: the guest in house is named first; going back writes nothing.
  d->findChild<QComboBox *>("roomChoice")->setCurrentIndex(0);
  // Declining comes first, then accepting in the same dialog with nothing typed again, so the
  // second pass works from the input that was kept, including the "2" nights.
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    press();
    QDialog *ask = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (ask = confirmation()); }, 30000));
    const QString text = ask->findChild<QLabel *>("dialogText")->text();
    // The stay is shown by its arrival and departure days without leading zeros, here 9/3 ← 12/3.
    EXPECT_TRUE(text.contains("نزيل مقيم: سالم (" + kDay.addDays(-1).toString("d/M") + " ← " +
                              kDay.addDays(2).toString("d/M") + ")"))
        << text.toStdString();
    if (const QString folder = qEnvironmentVariable("VEL_SHOTS"); !folder.isEmpty() && !yes)
      ask->grab().save(folder + "/closure_confirm.png");
    buttonOf(ask, yes ? "إغلاق رغم ذلك" : "رجوع")->click();
    if (!yes) {
      // The expected result is that nothing happens, so there is no condition to wait for. The
      // pause lets events run, so that a mistaken write or closing of the dialog would show up.
      QTest::qWait(50);
      kept();
    }
  }
  // The row is awaited first, then the dialog's disappearance. After that, d and the widgets found
  // in it must not be used.
  EXPECT_TRUE(QTest::qWaitFor([&] { return stored().size() == 1; }, 30000));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return !screen.findChild<QDialog *>("closureDialog"); }, 30000));
  // The single row is for room 101, so the failed attempt on room 102 left nothing, and the reason
  // is the one typed before all the attempts.
  EXPECT_EQ(stored()[0].value("room_id"), "r101");
  EXPECT_EQ(stored()[0].value("reason"), "تسرب مياه");
}

} // namespace
