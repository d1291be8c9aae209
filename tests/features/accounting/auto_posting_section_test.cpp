/*
 * Covers the accounting settings: the card that locks a period, the rules for the hour of the
 * automatic close and for closing a year, and the card that shows and changes them. The lock card
 * is built on a fake host that holds the role, the running state and the books' health, and
 * records the actions started. The settings card talks to a scripted RPC instead, so the replies
 * must be set before the step that asks for them. Tests that depend on the date hold a
 * HotelNewYear clock for as long as the card is in use.
 */
#include "books_extra_fixture.h"
#include "test_support.h"

#include "features/accounting/books_extra.h"
#include "features/accounting/screens/auto_posting_section.h"
#include "features/accounting/screens/books_sections.h"
#include "support/qstring_print.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(BooksLockCard, ButtonsFollowTheLockAndTheRole) {
  const test::HotelNewYear clock; // the lock's days are the hotel's
  const QDate today = test::HotelNewYear::kDay;
  // The day before the first of this month is the last day of the previous one, whatever its
  // length: 2024-12-31 gives 2024-12-01, then 2024-11-30.
  const QDate monthEnd = QDate(today.year(), today.month(), 1).addDays(-1);
  // The expected values follow one rule: a lock button is on while the lock ends before its day
  // and nothing is running. Unlocking is shown to the owner only, and only when there is a lock.
  // With a lock at the month's end, the first button is off but yesterday can still be locked.
  struct Case {
    const char *name;
    bool healthKnown;
    std::optional<QDate> locked;
    bool owner;
    bool busy;
    bool monthEndOn, yesterdayOn, unlockShown;
    QString badge;
  } cases[] = {
      {"no lock, owner", true, {}, true, false, true, true, false, u"لا توجد فترة مقفلة"_s},
      {"health unknown", false, {}, true, false, true, true, false, u"لا توجد فترة مقفلة"_s},
      {"locked before month end", true, monthEnd.addDays(-1), true, false, true, true, true,
       u"مقفلة حتى "_s + bx::ltr(monthEnd.addDays(-1).toString(Qt::ISODate))},
      {"locked at month end", true, monthEnd, true, false, false, true, true,
       u"مقفلة حتى "_s + bx::ltr(monthEnd.toString(Qt::ISODate))},
      {"locked later, not owner", true, today.addDays(-1), false, false, false, true, false,
       u"مقفلة حتى "_s + bx::ltr(today.addDays(-1).toString(Qt::ISODate))},
      {"busy", true, monthEnd.addMonths(-2), true, true, false, false, true,
       u"مقفلة حتى "_s + bx::ltr(monthEnd.addMonths(-2).toString(Qt::ISODate))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeBooksHost host;
    host.owner = c.owner;
    host.running = c.busy;
    // Otherwise booksHealth stays unset, which is not the same as known health without a lock; the
    // card must cope with both and shows the same for them.
    if (c.healthKnown) host.booksHealth = BooksHealth{{}, {}, c.locked};
    std::unique_ptr<QWidget> card(lockCard(host));
    auto *toMonthEnd = card->findChild<QPushButton *>("lockMonthEnd");
    auto *toYesterday = card->findChild<QPushButton *>("lockYesterday");
    auto *unlock = card->findChild<QPushButton *>("unlock");
    ASSERT_TRUE(toMonthEnd && toYesterday);
    EXPECT_EQ(toMonthEnd->text(), u"إقفال حتى نهاية الشهر الماضي ("_s +
                                      bx::ltr(monthEnd.toString(Qt::ISODate)) + u")"_s);
    EXPECT_EQ(toMonthEnd->isEnabled(), c.monthEndOn);
    EXPECT_EQ(toYesterday->isEnabled(), c.yesterdayOn);
    // Where unlocking isn't allowed the button is missing altogether; while an action runs it is
    // present but disabled.
    EXPECT_EQ(unlock != nullptr, c.unlockShown);
    if (unlock) {
      EXPECT_EQ(unlock->isEnabled(), !c.busy);
    }
    EXPECT_EQ(card->findChild<QLabel *>("sectionBadge")->text(), c.badge);
  }

  test::FakeBooksHost host;
  host.owner = true;
  // A lock at the month's end is the state in which both buttons clicked below are usable; the
  // host then lists the actions in click order.
  host.booksHealth = BooksHealth{{}, {}, monthEnd};
  std::unique_ptr<QWidget> card(lockCard(host));
  card->findChild<QPushButton *>("lockYesterday")->click();
  card->findChild<QPushButton *>("unlock")->click();
  EXPECT_EQ(host.runs, QStringList({u"تم إقفال الفترة"_s, u"تم فتح الفترة"_s}));
}

TEST(BooksSettings, DelaysAndTheHourOfTheAutomaticClose) {
  // The usual choices are 0, 1, 2, 3, 4, 6, 8 and 12. A stored delay outside them is put in at its
  // sorted place, 5 after 4 and 24 at the end, while 3 is not listed twice.
  EXPECT_EQ(autoCloseDelays(5), QList<int>({0, 1, 2, 3, 4, 5, 6, 8, 12}));
  EXPECT_EQ(autoCloseDelays(3), QList<int>({0, 1, 2, 3, 4, 6, 8, 12}));
  EXPECT_EQ(autoCloseDelays(24), QList<int>({0, 1, 2, 3, 4, 6, 8, 12, 24}));
  struct Case {
    int start, delay;
    QString hour;
  } cases[] = {{6, 3, u"09"_s}, {22, 4, u"02"_s}, {0, 0, u"00"_s}, {20, 4, u"00"_s}};
  // The hour wraps at midnight and has two digits: 22 + 4 = 26 gives 02, and 20 + 4 = 24 gives 00,
  // not 24.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.hour.toStdString());
    EXPECT_EQ(autoCloseHour(c.start, c.delay), c.hour);
  }
}

TEST(BooksSettings, YearCloseDecisionOrder) {
  // The year arrives once as a number and once as text; the number 2025.0 must still match the
  // whole year 2025.
  const QList<Row> lastClosed{{{"year", 2025.0}, {"net", 10}}};
  const QList<Row> olderClosed{{{"year", u"2023"_s}, {"net", 10}}};
  struct Case {
    const char *name;
    bool owner;
    QList<Row> years;
    int last, start;
    QString note;
  } cases[] = {
      {"not owner, whatever the years", false, lastClosed, 2025, 2020,
       u"إقفال السنة من صلاحيات المالك."_s},
      {"last year closed", true, lastClosed, 2025, 2026, u"آخر سنة منتهية (2025) مقفلة."_s},
      {"no ended year", true, {}, 2025, 2026, u"لا توجد سنة منتهية منذ بدء المحاسبة."_s},
      {"the button", true, olderClosed, 2025, 2020, QString()},
  };
  // The order shows where two reasons hold at once: the role comes before the years, and a closed
  // last year comes before a start that lies after it (2026 against 2025). An empty note stands
  // for the button.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(yearCloseNote(c.owner, c.years, c.last, c.start), c.note);
  }
}

class SettingsCard : public ::testing::Test {
protected:
  // The settings reply is set before the card exists, since the card stays hidden until its
  // settings arrive; waiting for it to be visible means that they were read.
  void showCard(const QJsonObject &settings, bool owner = true) {
    rpc.reply("hotel_books_settings", settings);
    window.resize(700, 600);
    window.show();
    card = new BooksSettingsCard(
        "h1", owner, [this] { ++changed; }, &window);
    ASSERT_TRUE(test::settle([&] { return card->isVisible(); }));
  }
  // Declared before the window, so it outlives the card that the window owns.
  test::ScriptedRpc rpc;
  QWidget window;
  BooksSettingsCard *card = nullptr;
  int changed = 0;
};

TEST_F(SettingsCard, ShowsTheStoredDelayAndSwitchesTheClose) {
  showCard({{"auto_close", false}, {"auto_close_delay", 5}, {"day_start_hour", 6}});
  auto *box = card->findChild<QComboBox *>("autoCloseDelay");
  EXPECT_EQ(box->currentText(), u"5 ساعات"_s);
  EXPECT_FALSE(box->isEnabled());
  EXPECT_EQ(card->findChild<QLabel *>("autoCloseText")->text(),
            u"متوقف: إيراد الغرف لا يُرحَّل إلا عند إقفال اليومية يدويًا."_s);

  // Switching takes two replies: one for the change itself and one for the settings that the card
  // reads again afterwards.
  rpc.reply("hotel_auto_close_set", QJsonValue());
  rpc.reply("hotel_books_settings",
            QJsonObject{{"auto_close", true}, {"auto_close_delay", 5}, {"day_start_hour", 22}});
  card->findChild<QCheckBox *>("autoCloseSwitch")->click();
  ASSERT_TRUE(test::settle([&] { return test::snack(card) == u"فُعّل الإقفال التلقائي"_s; }));
  const QJsonObject sent = rpc.callsOf("hotel_auto_close_set").value(0);
  EXPECT_EQ(sent.value("p_on"), QJsonValue(true));
  EXPECT_EQ(sent.value("p_delay").toInt(), 5);
  // The new start hour 22 plus the delay of 5 is 27, so 03. The old start of 6 would give 11, so
  // the text proves that the settings were read again.
  EXPECT_TRUE(card->findChild<QLabel *>("autoCloseText")->text().contains(u"الساعة 03:20"_s));
  EXPECT_TRUE(card->findChild<QComboBox *>("autoCloseDelay")->isEnabled());
}

TEST_F(SettingsCard, YearCloseAsksFirstAndReloadsTheBooks) {
  const test::HotelNewYear clock; // the year to close is the hotel's
  showCard({{"accounting_start", u"2019-01-01"_s}});
  // The clock puts the hotel at the end of 2024, so 2023 is the last year that has ended.
  const int lastYear = 2023;
  EXPECT_EQ(card->findChild<QPushButton *>("closeYear")->text(), u"إقفال سنة 2023"_s);
  auto *button = card->findChild<QPushButton *>("closeYear");
  ASSERT_TRUE(button);

  button->click();
  QDialog *ask = nullptr;
  ASSERT_TRUE(test::settle([&] { return (ask = test::openDialog(QString())) != nullptr; }));
  for (QPushButton *b : ask->findChildren<QPushButton *>())
    if (b->text() == u"رجوع"_s) b->click();
  // The pause gives an unwanted request time to appear before the check that none was sent.
  QTest::qWait(20);
  EXPECT_TRUE(rpc.callsOf("hotel_year_close").isEmpty());

  rpc.reply("hotel_year_close", QJsonObject{{"net_profit", 1250.5}});
  card->findChild<QPushButton *>("closeYear")->click();
  ASSERT_TRUE(test::settle([&] { return (ask = test::openDialog(QString())) != nullptr; }));
  for (QPushButton *b : ask->findChildren<QPushButton *>())
    if (b->text() == u"إقفال السنة"_s) b->click();
  // The callback tells the owner of the card that the books changed; the count of one also shows
  // that the cancelled attempt didn't call it.
  ASSERT_TRUE(test::settle([&] { return changed == 1; }));
  EXPECT_EQ(rpc.callsOf("hotel_year_close").value(0).value("p_year").toInt(), lastYear);
  EXPECT_TRUE(test::snack(card).startsWith(u"أُقفلت سنة "_s + QString::number(lastYear)));
}

TEST_F(SettingsCard, StaysHiddenWithoutSettings) {
  rpc.refuse("hotel_books_settings", "لا إعدادات");
  window.show();
  auto *hidden = new BooksSettingsCard("h1", true, {}, &window);
  // Lets the refusal arrive; the window itself is shown, so a hidden card is the card's own doing.
  QTest::qWait(20);
  EXPECT_FALSE(hidden->isVisible());
}

} // namespace
