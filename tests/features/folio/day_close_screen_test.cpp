/*
 * Drives the day-close screen against seeded payments and charges, with the clock held in the
 * small hours so the business day under test is the evening before. The fixture writes rows
 * through the database helper, opens the screen on them, types counts into its entries and reads
 * labels, tiles and the toast back by object name or position. Rows must be seeded before the
 * screen opens, because the expected figures come from that load. The tests follow one path: which
 * receipts count, how a typed count is judged, what blocks a close, what a close stores, and what
 * a second close does.
 */
#include "features/stays/desk_fixture.h"

#include "core/ui/chip.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/kpi_tile.h"
#include "features/folio/day_close_screen.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hotel_profile.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace desk;

namespace {

// Hotel clock (UTC+2) to a stored UTC stamp.
QString at(const char *hotelTime) {
  // The text carries no zone, so it is parsed as plain wall time, moved back two hours and given
  // the Z by hand. For example 2024-03-09T05:59:00 becomes 2024-03-09T03:59:00.000Z.
  return QDateTime::fromString(QString::fromLatin1(hotelTime), Qt::ISODate)
             .addSecs(-2 * 3600)
             .toString(Qt::ISODateWithMs) +
         QStringLiteral("Z");
}

// The text as read, without the marks that keep a sign beside its digits.
QString bare(QString text) {
  // These are the left-to-right embedding, its closing mark and the left-to-right mark. They are
  // invisible on screen but would make a plain string comparison fail.
  return text.remove(QChar(0x202A)).remove(QChar(0x202C)).remove(QChar(0x200E));
}

QString sym() {
  return HotelProfile::currencySymbol();
}

// Holds one screen per test plus the helpers to seed rows, read widgets and answer the
// confirmation. The readers dereference what they find, so they need open() first and object names
// that match the screen's.
class DayCloseTest : public DeskTest {
protected:
  void SetUp() override {
    // The base fixture comes up first and the clock is fixed before a test can open a screen,
    // since the screen works out its business day from that clock.
    DeskTest::SetUp();
    // 01:00 on 10 March on the hotel clock: the night audit of the 9th.
    BusinessClock::setNowForTests(
        [] { return QDateTime(QDate(2024, 3, 9), QTime(23, 0), Qt::UTC); });
  }
  void TearDown() override {
    // The screen goes first, while the test clock and the base fixture it was opened on are still
    // in place.
    screen.reset();
    BusinessClock::setNowForTests(nullptr);
    DeskTest::TearDown();
  }

  // The amount goes in under the raw payment method, such as pos or card_online; sorting methods
  // into groups is left to the screen, which is what the tests check. The time is on the hotel
  // clock and is converted by at().
  static void pay(const char *method, double amount, const char *when,
                  const QString &hotel = kHotel) {
    put("hotel_payments", {{"id", newId()},
                           {"provider_id", hotel},
                           {"stay_id", "s1"},
                           {"method", method},
                           {"amount", amount},
                           {"created_at", at(when)}});
  }
  static void charge(double amount, const char *when) {
    put("hotel_folio_charges", {{"id", newId()},
                                {"provider_id", kHotel},
                                {"stay_id", "s1"},
                                {"amount", amount},
                                {"created_at", at(when)}});
  }

  DayCloseScreen &open(double roomRevenue = 450) {
    // The 6 is the hour at which the business day starts, so the window here runs from 06:00 on
    // the 9th up to, but not including, 06:00 on the 10th. The room revenue is passed in rather
    // than computed from seeded rows.
    screen = std::make_unique<DayCloseScreen>(kHotel, roomRevenue, 6);
    screen->resize(1000, 800);
    screen->show();
    // Loading finishes through the event loop, so the figures can't be read straight after show().
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->loading(); }, 30000));
    return *screen;
  }
  QString label(const QString &name) const { return screen->findChild<QLabel *>(name)->text(); }
  // Tiles are picked by their order among the screen's children: 0 is room revenue, 1 extras, 2
  // receipts and 3 the difference. Reordering them in the screen breaks these indexes, and an
  // index out of range gives null.
  KpiTile *tileAt(int i) const { return screen->findChildren<KpiTile *>().value(i); }
  // A tile's value as read, without the marks that keep a sign in place.
  QString tile(int i) const { return bare(tileAt(i)->value()); }
  QPushButton *closeButton() const { return screen->findChild<QPushButton *>("closeDay"); }
  QString toastText() const {
    HsSnackBar *bar = hs::currentSnackBar(screen.get());
    return bar ? bar->text() : QString();
  }
  // Answers the confirmation that closeDay() opens; gives its text.
  QString answer(bool yes) {
    // closeDay() returns while its question is still open, so the dialog is looked for among the
    // top-level windows until it shows. The cast relies on the object name alone.
    QDialog *dlg = nullptr;
    (void)QTest::qWaitFor(
        [&] {
          for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == "dayCloseConfirm" && w->isVisible())
              dlg = static_cast<QDialog *>(w);
          return dlg != nullptr;
        },
        30000);
    // An empty text stands for a dialog that did not appear within the wait.
    if (!dlg) return {};
    // The text is copied before the click, because the click ends the dialog.
    const QString text = dlg->findChild<QLabel *>("dialogText")->text();
    QTest::mouseClick(dlg->findChild<QPushButton *>(yes ? "confirmClose" : "confirmBack"),
                      Qt::LeftButton);
    return text;
  }
  static Rows closes() { return LocalDb::all("hotel_day_closes"); }

  std::unique_ptr<DayCloseScreen> screen;
};

// The business day of a 01:00 audit is the evening before; its window runs
// from the day-start hour to the same hour next morning.
TEST_F(DayCloseTest, ExpectedPerGroupCountTheBusinessDayFromItsStartHour) {
  // Cash keeps only the 50: this 100 falls a minute before the window, and the 9 further down
  // belongs to another hotel. Card is 30 + 20 = 50, company transfer 40 and other 10, which makes
  // 150 expected in total.
  pay("cash", 100, "2024-03-09T05:59:00");       // the 8th's night
  pay("cash", 50, "2024-03-09T06:00:00");        // first minute of the day
  pay("pos", 30, "2024-03-09T23:59:00");         // card
  pay("card_online", 20, "2024-03-10T00:30:00"); // after midnight, same day
  pay("bank", 10, "2024-03-10T05:59:59");        // other, last second
  pay("company_transfer", 40, "2024-03-09T12:00:00");
  // Agency credit is left out of the groups and of the receipts tile, though its time is inside
  // the window.
  pay("agency_credit", 500, "2024-03-09T12:00:00"); // no money in the box
  pay("wallet", 7, "2024-03-10T06:00:00");          // the next day
  pay("cash", 9, "2024-03-09T12:00:00", kOtherHotel);
  charge(12.5, "2024-03-09T07:00:00");
  charge(99, "2024-03-09T05:00:00");

  open();
  EXPECT_EQ(screen->day(), QDate(2024, 3, 9));
  // The expected label has two decimals, while the prefilled entry has its own shorter form: 50
  // gives "50.0" and zero gives plain "0".
  const struct {
    const char *key;
    const char *expected;
    const char *entry;
  } groups[] = {{"cash", "50.00", "50.0"},
                {"card", "50.00", "50.0"},
                {"wallet", "0.00", "0"},
                {"company_transfer", "40.00", "40.0"},
                {"other", "10.00", "10.0"}};
  for (const auto &g : groups) {
    SCOPED_TRACE(g.key);
    EXPECT_EQ(label(QStringLiteral("expected_") + g.key), g.expected);
    EXPECT_EQ(screen->entry(g.key)->text(), g.entry);
  }
  EXPECT_EQ(tile(0), "450.00 " + sym());
  EXPECT_EQ(tile(1), "12.50 " + sym());
  EXPECT_EQ(tile(2), "150.00 " + sym());
  EXPECT_EQ(label("totalExpected"), "150.00");
  // Prefilled counts start matched.
  EXPECT_EQ(label("verdict"), "لا فرق: الصندوق مطابق للمسجّل.");
  EXPECT_TRUE(closeButton()->isEnabled());
}

TEST_F(DayCloseTest, DifferencesWithinNineThousandthsCountAsMatched) {
  pay("cash", 100, "2024-03-09T12:00:00");
  open();
  const QString red = HsC::red.name(), green = HsC::green.name(), amber = HsC::amber.name();
  // Against 100 expected, a gap of 0.008 still matches and one of 0.009 does not. The row is
  // rounded to two decimals separately, so 99.995 shows -0.01 in green while 99.99 shows the same
  // text in red. Arabic digits with their decimal mark and a comma for thousands are read as
  // numbers, and an empty count is zero.
  const struct {
    const char *typed;
    const char *row;
    QString colour;
    QString verdict;
  } cases[] = {
      {"99.99", "-0.01", red, "عجز في الصندوق بمقدار 0.01 " + sym() + " — سيُسجَّل كفرق صندوق."},
      {"99.995", "-0.01", green, "لا فرق: الصندوق مطابق للمسجّل."},
      {"100.008", "+0.01", green, "لا فرق: الصندوق مطابق للمسجّل."},
      {"100.009", "+0.01", amber, "زيادة في الصندوق بمقدار 0.01 " + sym() + " — سيُسجَّل كفرق صندوق."},
      {"١٠٠٫٥", "+0.50", amber, "زيادة في الصندوق بمقدار 0.50 " + sym() + " — سيُسجَّل كفرق صندوق."},
      {"1,000", "+900.00", amber,
       "زيادة في الصندوق بمقدار 900.00 " + sym() + " — سيُسجَّل كفرق صندوق."},
      {"", "-100.00", red, "عجز في الصندوق بمقدار 100.00 " + sym() + " — سيُسجَّل كفرق صندوق."},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.typed);
    screen->entry("cash")->setText(QString::fromUtf8(k.typed));
    QLabel *row = screen->findChild<QLabel *>("diff_cash");
    EXPECT_EQ(bare(row->text()), k.row);
    EXPECT_TRUE(row->styleSheet().contains(k.colour)) << row->styleSheet().toStdString();
    EXPECT_EQ(label("verdict"), k.verdict);
    // A shortage or surplus is recorded, not refused, so the button stays enabled in each case.
    EXPECT_TRUE(closeButton()->isEnabled());
  }
}

TEST_F(DayCloseTest, UnreadableCountsBlockTheCloseAndAreMarked) {
  pay("card", 80, "2024-03-09T12:00:00");
  open();
  // Letters, a minus, four decimals, a space between digits, an exponent, a second point and a
  // plus sign are each refused instead of being read as some nearby number.
  for (const char *typed : {"abc", "-5", "12.3456", "1 000", "5e2", "12.5.1", "+3"}) {
    SCOPED_TRACE(typed);
    screen->entry("card")->setText(QString::fromUtf8(typed));
    EXPECT_TRUE(screen->entry("card")->property("bad").toBool());
    EXPECT_FALSE(screen->entry("cash")->property("bad").toBool());
    EXPECT_EQ(label("diff_card"), "مبلغ غير صالح");
    EXPECT_EQ(label("verdict"), DayCloseScreen::kFixCounts);
    // One unreadable count leaves no meaningful sum, so the total and the difference tile show a
    // dash, while the bad mark stays on the card entry.
    EXPECT_EQ(label("totalCounted"), "—");
    EXPECT_EQ(tile(3), "—");
    EXPECT_FALSE(closeButton()->isEnabled());
  }
  // Asked anyway, it refuses before any question.
  screen->closeDay();
  EXPECT_EQ(toastText(), DayCloseScreen::kFixCounts);
  EXPECT_TRUE(closes().isEmpty());
  screen->entry("card")->setText("80");
  EXPECT_FALSE(screen->entry("card")->property("bad").toBool());
  EXPECT_TRUE(closeButton()->isEnabled());
}

TEST_F(DayCloseTest, CloseStoresOneFinalRowAndShowsItsFigures) {
  pay("cash", 100, "2024-03-09T12:00:00");
  pay("pos", 50.25, "2024-03-09T13:00:00");
  charge(20, "2024-03-09T14:00:00");
  open(300);
  // Cash is 0.01 short and the wallet 5 over, so the net difference is -0.01 + 5 = 4.99. Card
  // keeps its prefilled 50.25.
  screen->entry("cash")->setText("99.99");
  screen->entry("wallet")->setText("5");

  // "رجوع" stores nothing.
  screen->closeDay();
  EXPECT_EQ(answer(false), "يوجد فرق 4.99 " + sym() +
                               " بين المتوقع والفعلي. سيُسجَّل الإغلاق بالفرق ولا يمكن تعديله.");
  // Lets the event loop run so that a write started by mistake would show up in the check below.
  QTest::qWait(50);
  EXPECT_TRUE(closes().isEmpty());
  EXPECT_FALSE(screen->isClosed());

  screen->closeDay();
  answer(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->isClosed() && !screen->busy(); }, 30000));
  EXPECT_EQ(toastText(), DayCloseScreen::kClosed);
  const Rows rows = closes();
  ASSERT_EQ(rows.size(), 1);
  const Row &r = rows[0];
  EXPECT_EQ(r.value("business_date").toString(), "2024-03-09");
  EXPECT_EQ(r.value("provider_id").toString(), kHotel);
  EXPECT_DOUBLE_EQ(r.value("room_revenue").toDouble(), 300);
  EXPECT_DOUBLE_EQ(r.value("extras_total").toDouble(), 20);
  EXPECT_DOUBLE_EQ(r.value("receipts_total").toDouble(), 150.25);
  const QJsonObject expected = r.value("expected").toObject();
  const QJsonObject actual = r.value("actual").toObject();
  // The five groups are stored even when nothing was received in them, as with "other" at 0.
  EXPECT_EQ(expected.keys().size(), 5);
  EXPECT_EQ(actual.keys().size(), 5);
  EXPECT_DOUBLE_EQ(expected.value("card").toDouble(), 50.25);
  EXPECT_DOUBLE_EQ(expected.value("other").toDouble(), 0);
  EXPECT_DOUBLE_EQ(actual.value("cash").toDouble(), 99.99);
  EXPECT_DOUBLE_EQ(actual.value("wallet").toDouble(), 5);
  // The difference comes from decimal arithmetic on doubles, so it is compared with a tolerance.
  EXPECT_NEAR(r.value("difference").toDouble(), 4.99, 1e-9);

  // Closed: the stored figures stand even when the day's receipts change.
  pay("cash", 1000, "2024-03-09T20:00:00");
  // The extra 1000 lies inside the day's window, so a recomputed figure would show as 1100.00 in
  // expected cash.
  screen->load();
  QTest::qWait(50);
  EXPECT_EQ(screen->findChild<Chip *>("statePill")->text(), "مغلقة");
  EXPECT_EQ(screen->findChild<Chip *>("statePill")->status(), HsC::green);
  EXPECT_FALSE(screen->entry("cash")->isEnabled());
  EXPECT_EQ(screen->entry("cash")->text(), "99.99");
  EXPECT_EQ(screen->entry("card")->text(), "50.25");
  EXPECT_TRUE(closeButton()->isHidden());
  EXPECT_TRUE(screen->findChild<QLabel *>("verdict")->isHidden());
  EXPECT_EQ(label("expected_cash"), "100.00");
  EXPECT_EQ(tile(0), "300.00 " + sym());
  EXPECT_EQ(tile(2), "150.25 " + sym());
  EXPECT_EQ(tile(3), "4.99 " + sym());
}

// A close stored meanwhile (pulled from another device) makes the insert fail;
// the screen says so and shows that close.
TEST_F(DayCloseTest, ASecondCloseOfTheDayFailsAndShowsTheStoredOne) {
  pay("cash", 100, "2024-03-09T12:00:00");
  open();
  EXPECT_EQ(screen->findChild<Chip *>("statePill")->text(), "مفتوحة");
  // Written after the screen has loaded, so it still believes the day is open. Its 111, 90 and -10
  // differ from the screen's own 450, 100 and 0, which shows whose figures end up displayed.
  put("hotel_day_closes", {{"id", newId()},
                           {"provider_id", kHotel},
                           {"business_date", "2024-03-09"},
                           {"room_revenue", 111.0},
                           {"extras_total", 0.0},
                           {"receipts_total", 100.0},
                           {"expected", QJsonObject{{"cash", 100.0}}},
                           {"actual", QJsonObject{{"cash", 90.0}}},
                           {"difference", -10.0}});
  screen->closeDay();
  EXPECT_EQ(answer(true), "الصندوق مطابق. سيُسجَّل الإغلاق ولا يمكن تعديله.");
  // The failed insert also ends in the closed state, because the screen then takes up the stored
  // row.
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->isClosed() && !screen->busy(); }, 30000));
  EXPECT_EQ(toastText(), DayCloseScreen::kCloseFailed);
  EXPECT_EQ(closes().size(), 1);
  EXPECT_EQ(screen->entry("cash")->text(), "90.0");
  EXPECT_EQ(tile(0), "111.00 " + sym());
  EXPECT_EQ(tile(3), "-10.00 " + sym());
  EXPECT_EQ(tileAt(3)->color(), HsC::red);
}

TEST_F(DayCloseTest, SignedDifferences) {
  using namespace DayCloseText;
  // Amounts are in thousandths. A value that rounds to 0.00 loses its sign, as 4 and -4 do, and a
  // half rounds away from zero: -12345 is -12.345 and reads -12.35.
  EXPECT_EQ(signedText(0), "0.00");
  EXPECT_EQ(signedText(4), "0.00");
  EXPECT_EQ(signedText(-4), "0.00");
  EXPECT_EQ(signedText(12340), "+12.34");
  EXPECT_EQ(signedText(-12345), "-12.35");
}

} // namespace
