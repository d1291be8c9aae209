/*
 * Builds the ledger, trial balance, income, profit and loss and balance sheet widgets from small
 * hand-made books and checks what their tables, tiles and labels show. A test fills host.books and
 * host.choices first and then calls a section function; the fake host only counts rebuilds, so
 * after a changed choice the section must be built again to see the effect. Table cells are read
 * from the model through tableRow, with the direction marks stripped for comparison. The business
 * clock and the application's layout direction are process-wide, so the fixture sets them before
 * each test and afterwards puts back the time source and the direction.
 */
#include "statements_host_fake.h"

#include "core/ui/kpi_tile.h"
#include "features/accounting/screens/statement_figures.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"
#include "support/time_zone.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The id is "a" plus the code, and dr and cr build the same id, so a test can name an account by
// its code alone.
HAccount account(const QString &code, const QString &type, bool contra = false) {
  HAccount a;
  a.id = "a" + code;
  a.code = code;
  a.name = "حساب " + code;
  a.type = type;
  a.isContra = contra;
  return a;
}

// Nothing here checks that debits equal credits; the trial balance test relies on that. entryNo
// stays unset, so the entry is unnumbered until a test gives it a number.
HEntry entry(const QString &id, QDate date, QList<HLine> lines) {
  HEntry e;
  e.id = id;
  e.date = date;
  e.description = "قيد " + id;
  e.status = "posted";
  e.lines = std::move(lines);
  return e;
}

// Amounts are in thousandths: 12'000 stands for 12.000. A line fills one side and leaves the other
// at 0.
HLine dr(const QString &code, qint64 m) {
  return HLine{"a" + code, m, 0, std::nullopt};
}
HLine cr(const QString &code, qint64 m) {
  return HLine{"a" + code, 0, m, std::nullopt};
}

// Without the marks that keep figures left to right.
QString plain(QString text) {
  // U+2066 opens a left-to-right isolate, U+2069 closes it, and U+200E is the left-to-right mark.
  text.remove(QChar(0x2066));
  text.remove(QChar(0x2069));
  text.remove(QChar(0x200E));
  return text;
}

// Searches the whole widget subtree. Callers use contains on the list, which compares whole
// strings, so an expected label must be the complete text.
QStringList labelTexts(QWidget *w) {
  QStringList out;
  for (QLabel *l : w->findChildren<QLabel *>())
    out << plain(l->text());
  return out;
}

struct Cells {
  QStringList raw; // as the view gets them
  QStringList texts;
  QList<QColor> colours;
};

// The cells of the table row whose first cell reads label.
std::optional<Cells> tableRow(QTableView *t, const QString &label) {
  const QAbstractItemModel *m = t->model();
  for (int r = 0; r < m->rowCount(); ++r) {
    // The first match wins. An empty label finds the first row with an empty first cell, which is
    // how the ledger test reaches the opening balance.
    if (plain(m->index(r, 0).data().toString()) != label) continue;
    Cells c;
    for (int col = 0; col < m->columnCount(); ++col) {
      c.raw << m->index(r, col).data().toString();
      c.texts << plain(c.raw.last());
      // A cell without a foreground colour still adds an invalid QColor, so colours[i] and
      // texts[i] belong to the same column.
      c.colours << m->index(r, col).data(Qt::ForegroundRole).value<QColor>();
    }
    return c;
  }
  // No match is not a failure in itself: tests also use it to show that a strip is absent.
  return std::nullopt;
}

// The sections count their periods from the hotel's business day: at 04:00 on the hotel's
// 1 January 2025 that is still 31 December 2024, while the device (UTC+9) is at 11:00 on the
// 1st. Every test here runs at that moment, so a period counted from the device's date fails.
class StatementSectionsTest : public ::testing::Test {
protected:
  // POSIX zone strings count westwards, so -9 means nine hours east of UTC.
  const test::TimeZone device{"XST-9"};
  // Written out rather than asked of BusinessClock, so a wrong business day cannot slip into the
  // expected values too. Members are initialised in the order they are declared: thisMonth (1
  // December) needs today, and lastMonth (1 November) needs thisMonth.
  const QDate today = QDate(2024, 12, 31);
  const QDate thisMonth = QDate(today.year(), today.month(), 1);
  const QDate lastMonth = thisMonth.addMonths(-1);
  FakeStatementsHost host;

  // The program runs right to left throughout.
  void SetUp() override {
    // 02:00 UTC is 04:00 at the hotel, before the 6 o'clock start, so the moment still belongs to
    // the day before.
    BusinessClock::setDayStartHour(6);
    BusinessClock::setNowForTests(
        [] { return QDateTime(QDate(2025, 1, 1), QTime(2, 0), Qt::UTC); });
    QApplication::setLayoutDirection(Qt::RightToLeft);
    host.books.start = QDate(2020, 1, 1);
    host.books.accounts = {
        account("1010", "asset"), account("2010", "liab"), account("3010", "equity"),
        account("4010", "rev"),   account("4020", "rev"),  account("4090", "rev", true),
        account("5010", "exp"),   account("5041", "exp"),  account("5061", "exp")};
  }

  void TearDown() override {
    QApplication::setLayoutDirection(Qt::LeftToRight);
    BusinessClock::setNowForTests(nullptr);
  }

  // Takes ownership of the section and gives it a size without putting it on screen. The result is
  // a local of the test, so it is destroyed before the fixture's host, from which it was built.
  std::unique_ptr<QWidget> show(QWidget *section) {
    std::unique_ptr<QWidget> w(section);
    w->resize(1100, 1400);
    return w;
  }
};

TEST_F(StatementSectionsTest, ProfitAndLossComparesTheMonthWithTheMonthBefore) {
  host.books.entries = {
      // This month: rooms up, food down, a discount, wages up, cost of sales down.
      entry("1", thisMonth, {dr("1010", 12'000), cr("4010", 12'000)}),
      entry("2", thisMonth, {dr("1010", 1'000), cr("4020", 1'000)}),
      entry("3", thisMonth, {dr("4090", 500), cr("1010", 500)}),
      entry("4", thisMonth, {dr("5010", 3'000), cr("1010", 3'000)}),
      entry("5", thisMonth, {dr("5061", 1'000), cr("1010", 1'000)}),
      // The same days of last month.
      entry("6", lastMonth, {dr("1010", 10'000), cr("4010", 10'000)}),
      entry("7", lastMonth, {dr("1010", 2'000), cr("4020", 2'000)}),
      entry("8", lastMonth, {dr("5010", 2'000), cr("1010", 2'000)}),
      entry("9", lastMonth, {dr("5061", 1'500), cr("1010", 1'500)}),
  };
  // Both months end on the same profit, 12'500 - 4'000 now and 12'000 - 3'500 before, so the last
  // row's change is a bare "0" with no percentage.
  auto w = show(profitLossSection(host));
  auto *t = w->findChild<QTableView *>("plTable");
  ASSERT_TRUE(t);
  const QColor green = QColor::fromRgba(0xFF16A34A), red = QColor::fromRgba(0xFFDC2626);
  struct Case {
    QString label;
    QStringList texts;
    QColor change;
  };
  // 12'000 + 1'000 - 500. The share column divides by this: wages of 3'000 / 12'500 give 24.0%.
  const qint64 netRev = 12'500;
  const Case cases[] = {
      {"4010  حساب 4010",
       {Money(12'000).screen(), Money(10'000).screen(), "+" + Money(2'000).screen() + " (+20.0%)",
        "96.0%"},
       green},
      {"4020  حساب 4020",
       {Money(1'000).screen(), Money(2'000).screen(), "-" + Money(1'000).screen() + " (-50.0%)",
        "8.0%"},
       red},
      // A deduction in parentheses; with nothing last month, no percentage.
      {"4090  ناقص: حساب 4090",
       {"(" + Money(500).screen() + ")", Money(0).screen(), "+" + Money(500).screen(), "4.0%"},
       red},
      {"صافي الإيرادات",
       {Money(netRev).screen(), Money(12'000).screen(), "+" + Money(500).screen() + " (+4.2%)",
        "100.0%"},
       green},
      {"5061  حساب 5061",
       {"(" + Money(1'000).screen() + ")", "(" + Money(1'500).screen() + ")",
        "-" + Money(500).screen() + " (-33.3%)", "8.0%"},
       green},
      {"5010  حساب 5010",
       {"(" + Money(3'000).screen() + ")", "(" + Money(2'000).screen() + ")",
        "+" + Money(1'000).screen() + " (+50.0%)", "24.0%"},
       red},
      {"صافي الربح",
       {Money(8'500).screen(), Money(8'500).screen(), "0", "68.0%"},
       QColor::fromRgba(0xFF9FE6BC)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label.toStdString());
    const auto row = tableRow(t, c.label);
    ASSERT_TRUE(row);
    // Column 0 is the label; then come this period, the previous one, the change and the share of
    // net revenue.
    EXPECT_EQ(row->texts.mid(1), c.texts);
    // The colour follows the effect on profit, not the sign: wages up by 1'000 are red, cost of
    // sales down by 500 is green.
    EXPECT_EQ(row->colours[3], c.change);
    // Signs and brackets stay with their figures inside the right-to-left table.
    for (const QString &figure : row->raw.mid(1))
      EXPECT_TRUE(figure.startsWith(QChar(0x2066)) && figure.endsWith(QChar(0x2069)));
  }
  // No fee line: no fee strip; the cost strip is there.
  EXPECT_TRUE(tableRow(t, "٢ · تكلفة المبيعات"));
  EXPECT_FALSE(tableRow(t, "٤ · العمولات وفروقات الصندوق"));
  const QStringList labels = labelTexts(w.get());
  EXPECT_TRUE(labels.contains("صافي الأرباح التفصيلي  " + books::day(thisMonth) + " ← " +
                              books::day(today)));
  // 3'000 of wages and 1'000 of cost of sales. The discount of 500 is taken off revenue and is not
  // part of this total.
  EXPECT_TRUE(labels.contains("أين تذهب التكاليف؟  (الإجمالي " + Money(4'000).screen() + ")"));
}

TEST_F(StatementSectionsTest, ProfitAndLossWithoutRevenueShowsALossAndNoShares) {
  // The only entry is a cost, so net revenue, the divisor of every share, is zero and the share
  // cells show a dash.
  host.books.entries = {entry("1", thisMonth, {dr("5010", 700), cr("1010", 700)})};
  auto w = show(profitLossSection(host));
  auto *t = w->findChild<QTableView *>("plTable");
  const auto result = tableRow(t, "صافي الخسارة");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->texts[4], "—");
  EXPECT_EQ(tableRow(t, "5010  حساب 5010")->texts[4], "—");
  // Costs without cost of sales: no cost strip, gross profit still shown.
  EXPECT_FALSE(tableRow(t, "٢ · تكلفة المبيعات"));
  EXPECT_TRUE(tableRow(t, "إجمالي الربح"));
  bool darkLoss = false, redLight = false;
  // Tiles are found by label, so their order does not matter. The net result changes its label to
  // a loss, while operating profit keeps its label and turns red.
  for (KpiTile *k : w->findChildren<KpiTile *>()) {
    if (k->label() == "صافي الخسارة") darkLoss = true;
    if (k->label() == "الربح التشغيلي") redLight = k->color() == QColor::fromRgba(0xFFDC2626);
  }
  EXPECT_TRUE(darkLoss);
  EXPECT_TRUE(redLight);
}

TEST_F(StatementSectionsTest, PeriodChoiceIsStoredAndRebuilds) {
  auto w = show(incomeSection(host));
  auto *last = w->findChild<QPushButton *>("choice_last");
  ASSERT_TRUE(last);
  QTest::mouseClick(last, Qt::LeftButton);
  EXPECT_EQ(host.choices.statementPeriod, "last");
  EXPECT_EQ(host.rebuilds, 1);
  // Rebuilt on "last", the income statement covers last month.
  auto again = show(incomeSection(host));
  // Counted from 31 December this is 1 to 30 November. The device's date, 1 January, would give
  // December instead.
  const DateRange r = books::range("last", today);
  EXPECT_TRUE(labelTexts(again.get())
                  .contains("قائمة الدخل  " + books::day(r.start) + " ← " + books::day(r.end)));
  EXPECT_TRUE(again->findChild<QPushButton *>("choice_last")->isChecked());
}

TEST_F(StatementSectionsTest, TrialBalanceOffByOneMilliIsFlagged) {
  // 1'001 against 1'000 leaves a difference of 1. The entry is dated a year ahead and still
  // counts: the trial balance does not stop at today.
  host.books.entries = {entry("1", today.addYears(1), {dr("1010", 1'001), cr("4010", 1'000)})};
  auto w = show(trialBalanceSection(host));
  const QStringList labels = labelTexts(w.get());
  EXPECT_TRUE(labels.contains("الميزان غير متوازن!"));
  // Without this flag the checks inside the loop would pass unnoticed if no tile had the label.
  bool diff = false;
  for (KpiTile *k : w->findChildren<KpiTile *>())
    if (k->label() == "الفرق") {
      diff = true;
      EXPECT_EQ(plain(k->value()), Money(1).screen());
      EXPECT_EQ(k->color(), QColor::fromRgba(0xFFDC2626));
    }
  EXPECT_TRUE(diff);
}

TEST_F(StatementSectionsTest, LedgerOfTheMonthOpensWithTheCarriedBalance) {
  HEntry unnumbered = entry("2", thisMonth, {dr("1010", 300), cr("4010", 300)});
  HEntry numbered = entry("1", lastMonth, {dr("1010", 1'000), cr("4010", 1'000)});
  numbered.entryNo = 7;
  host.books.entries = {numbered, unnumbered};

  auto none = show(ledgerSection(host));
  EXPECT_TRUE(labelTexts(none.get()).contains("اختر حساباً لعرض حركته."));
  auto *accounts = none->findChild<QComboBox *>("ledgerAccount");
  ASSERT_TRUE(accounts);
  EXPECT_EQ(accounts->itemText(1), "2010 حساب 2010");
  // Emitted by hand because setCurrentIndex does not emit activated. The combo's own selection is
  // not moved, so the account has to come from the index passed along.
  emit accounts->activated(1);
  EXPECT_EQ(host.choices.ledgerAccountId, "a2010");
  EXPECT_EQ(host.rebuilds, 1);

  host.choices.ledgerAccountId = "a1010";
  host.choices.ledgerPeriod = "month";
  auto month = show(ledgerSection(host));
  auto *t = month->findChild<QTableView *>("ledgerTable");
  ASSERT_TRUE(t);
  // The opening row has no date, hence the empty label. Its balance of 1'000 is last month's entry
  // carried forward.
  EXPECT_EQ(tableRow(t, "")->texts,
            (QStringList{"", "رصيد افتتاحي", "", "", Money(1'000).screen()}));
  // Row 0 is the opening balance. An entry without a number shows a bare "#" before its
  // description.
  EXPECT_EQ(t->model()->index(1, 1).data().toString(), "# قيد 2");

  host.choices.ledgerPeriod = "all";
  auto all = show(ledgerSection(host));
  t = all->findChild<QTableView *>("ledgerTable");
  // Over all time nothing is carried forward, so the first row is already an entry.
  EXPECT_EQ(t->model()->index(0, 1).data().toString(), "#7 قيد 1");
  // The total line sums the rows and ends on the last balance.
  EXPECT_EQ(t->model()->rowCount(), 3);
  // 1'000 + 300, the balance after the second entry.
  EXPECT_EQ(plain(t->model()->index(2, 4).data().toString()), Money(1'300).screen());
}

TEST_F(StatementSectionsTest, BalanceSheetCarriesThePeriodResultIntoEquity) {
  host.books.entries = {entry("1", today, {dr("1010", 1'000), cr("4010", 1'000)}),
                        entry("2", today, {dr("5010", 400), cr("1010", 400)}),
                        // Tomorrow's entry waits for its day.
                        entry("3", today.addDays(1), {dr("1010", 99), cr("2010", 99)})};
  auto w = show(balanceSheetSection(host));
  // The sheet is spread over several tables, so each is searched. No account 3999 exists in the
  // books: the section adds that row itself, here with 1'000 - 400 = 600.
  bool found = false;
  for (QTableView *t : w->findChildren<QTableView *>())
    if (const auto row = tableRow(t, "3999 أرباح/خسائر الفترة الحالية")) {
      found = true;
      EXPECT_EQ(row->texts[1], Money(600).screen());
    }
  EXPECT_TRUE(found);
  auto *verdict = w->findChild<QLabel *>("verdict");
  EXPECT_EQ(verdict->text(), "الميزانية متوازنة ✓");
}

// Pictures of the five sections for a person to look at: written only when
// VEL_SHOTS names a folder.
TEST_F(StatementSectionsTest, Shots) {
  const QString folder = qEnvironmentVariable("VEL_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "VEL_SHOTS is not set";
  QDir().mkpath(folder);
  HEntry opening =
      entry("0", lastMonth.addMonths(-1), {dr("1010", 50'000'000), cr("3010", 50'000'000)});
  opening.entryNo = 1;
  host.books.entries = {opening};
  int no = 2;
  // The older month comes first, so entry numbers rise with the dates: 2 to 7, then 8 to 13.
  for (const QDate day : {lastMonth, thisMonth}) {
    const qint64 k = day == thisMonth ? 12 : 10;
    const qint64 wages = day == thisMonth ? 3'600'000 : 4'100'000;
    for (HEntry e : {entry("r", day, {dr("1010", k * 1'450'000), cr("4010", k * 1'450'000)}),
                     entry("f", day, {dr("1010", k * 380'000), cr("4020", k * 380'000)}),
                     entry("d", day, {dr("4090", k * 45'000), cr("1010", k * 45'000)}),
                     entry("w", day, {dr("5010", wages), cr("1010", wages)}),
                     entry("s", day, {dr("5061", k * 210'000), cr("2010", k * 210'000)}),
                     entry("c", day, {dr("5041", k * 60'000), cr("1010", k * 60'000)})}) {
      // The letters repeat in both months; the number makes the ids unique, such as "r2" and "r8".
      e.id += QString::number(no);
      e.entryNo = no++;
      host.books.entries << e;
    }
  }
  // Without a chosen account the ledger picture would show only the prompt to choose one.
  host.choices.ledgerAccountId = "a1010";
  const std::pair<const char *, QWidget *(*)(BooksScreenHost &)> sections[] = {
      {"ledger", ledgerSection},
      {"trial", trialBalanceSection},
      {"income", incomeSection},
      {"profit_loss", profitLossSection},
      {"balance", balanceSheetSection}};
  for (const auto &[name, make] : sections) {
    auto w = show(make(host));
    w->setObjectName("shot");
    w->setStyleSheet("QWidget#shot{background:#F5F7FC;}");
    // Replaces the fixed height from show with the one the content asks for.
    w->resize(1100, w->sizeHint().height());
    w->grab().save(QDir(folder).filePath(QString("books_%1.png").arg(name)));
  }
}

} // namespace
