/*
 * Checks the statements that HotelAccountingService computes from an AcctBundle, which holds a
 * chart of accounts and a list of journal entries. Small builders make accounts, lines and
 * entries; a statement test takes a fresh chart(), sets its entries, calls the service and
 * compares rows and totals. Lines find their account by id, "a" plus the code, so the builders
 * must agree on that prefix. Drafts, year closes and dates outside the range are mixed in to prove
 * what a statement leaves out.
 */
#include "features/accounting/hotel_accounting_service.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"

#include <gtest/gtest.h>

namespace {

using S = HotelAccountingService;

HAccount account(const QString &code, const QString &type, bool contra = false) {
  HAccount a;
  a.id = "a" + code;
  a.code = code;
  a.name = "n" + code;
  a.type = type;
  a.isContra = contra;
  return a;
}

// A code missing from the chart still gives a well-formed line, but its account id matches
// nothing; some tests use this on purpose.
HLine dr(const QString &code, qint64 m) {
  return HLine{"a" + code, m, 0, std::nullopt};
}
HLine cr(const QString &code, qint64 m) {
  return HLine{"a" + code, 0, m, std::nullopt};
}

// Status and reference type have defaults, so a test spells them out only where they matter, such
// as "draft" or "year_close".
HEntry entry(const QString &id, QDate date, QList<HLine> lines,
             const QString &status = QStringLiteral("posted"),
             const QString &ref = QStringLiteral("manual")) {
  HEntry e;
  e.id = id;
  e.date = date;
  e.status = status;
  e.refType = ref;
  e.lines = std::move(lines);
  return e;
}

const QDate kMay1(2025, 5, 1);

// A small chart: cash, a contra asset, payables, capital, revenue, a discount
// (contra revenue) and expenses of each class of the detailed statement.
AcctBundle chart() {
  AcctBundle b;
  b.accounts = {
      account("1010", "asset"),  account("1090", "asset", true), account("2020", "liab"),
      account("3010", "equity"), account("4010", "rev"),         account("4090", "rev", true),
      account("506", "exp"),     account("5061", "exp"),         account("5041", "exp"),
      account("5090", "exp"),    account("50901", "exp"),        account("5010", "exp")};
  return b;
}

// Keys the rows by code for lookup without a position; at() throws for a code that has no row,
// which fails the test.
std::map<QString, std::pair<qint64, qint64>> tb(const AcctBundle &b) {
  std::map<QString, std::pair<qint64, qint64>> out;
  for (const TbRow &r : S::trialBalance(b))
    out[r.account.code] = {r.debit, r.credit};
  return out;
}

// 3010 gets 100 on each side from e2 and e3, and 5010 gets the same within e4, so both net to zero
// and have no row. The line on "stray" has no account in the chart and yields no row either.
TEST(BooksStatements, TrialBalanceCountsPostedAndReversedOnlyInCodeOrder) {
  AcctBundle b = chart();
  b.entries = {
      entry("e1", kMay1, {dr("4010", 0), cr("4010", 200), dr("1010", 500), cr("2020", 300)}),
      entry("draft", kMay1, {dr("1010", 999), cr("4010", 999)}, "draft"),
      entry("e2", kMay1, {dr("2020", 100), cr("3010", 100)}, "reversed"),
      entry("e3", kMay1, {dr("3010", 100), cr("2020", 100)}, "posted", "reversal"),
      entry("e4", kMay1, {dr("5010", 100), cr("5010", 100), dr("stray", 5), cr("1010", 5)}),
  };
  const QList<TbRow> rows = S::trialBalance(b);
  QStringList codes;
  for (const TbRow &r : rows)
    codes << r.account.code;
  EXPECT_EQ(codes, QStringList({"1010", "2020", "4010"}));
  const auto t = tb(b);
  EXPECT_EQ(t.at("1010"), std::make_pair(qint64(495), qint64(0)));
  // 300 credit, less 100 from the reversed e2, plus 100 from the reversal e3. If reversed entries
  // were skipped, e3 alone would push this to 400.
  EXPECT_EQ(t.at("2020"), std::make_pair(qint64(0), qint64(300)));
  EXPECT_EQ(t.at("4010"), std::make_pair(qint64(0), qint64(200)));
}

// What was posted before the start date is folded into one opening row, while the start day itself
// is listed. The running balance grows on the account's own side: a credit raises 4010, a debit
// raises 1010.
TEST(BooksStatements, LedgerOpeningRowAndNatureOfTheBalance) {
  AcctBundle b = chart();
  const QDate start(2025, 6, 1);
  b.entries = {
      entry("before", start.addDays(-1), {dr("1010", 300), cr("4010", 300)}),
      entry("on", start, {dr("1010", 1000), cr("4010", 1000)}),
      entry("back", start.addDays(1), {dr("4010", 200), cr("1010", 200)}),
      entry("later", QDate(2026, 1, 1), {dr("1010", 50), cr("4010", 50)}),
      entry("draft", start, {dr("1010", 7), cr("4010", 7)}, "draft"),
  };
  const HAccount rev = *b.byCode("4010");
  const QList<LedgerRow> rows = S::ledger(b, rev, start);
  ASSERT_EQ(rows.size(), 4);
  // The opening row stands for no single entry, so its entry is empty and must not be
  // dereferenced.
  EXPECT_FALSE(rows[0].entry);
  EXPECT_EQ(rows[0].balance, 300);
  EXPECT_EQ(rows[1].entry->id, "on");
  EXPECT_EQ(rows[1].credit, 1000);
  EXPECT_EQ(rows[1].balance, 1300);
  EXPECT_EQ(rows[2].debit, 200);
  EXPECT_EQ(rows[2].credit, 0);
  EXPECT_EQ(rows[2].balance, 1100);
  EXPECT_EQ(rows[3].entry->id, "later");

  // Without a start date there is no opening row, and "before" is listed like the other posted
  // entries.
  const QList<LedgerRow> cash = S::ledger(b, *b.byCode("1010"), std::nullopt);
  ASSERT_EQ(cash.size(), 4);
  EXPECT_TRUE(cash[0].entry);
  EXPECT_EQ(cash.last().balance, 300 + 1000 - 200 + 50);
}

// Counting the year close would bring 4010 down to 0 and hide the period's income. Account 5041
// moves 50 each way, so its net is zero and it gets no row.
TEST(BooksStatements, IncomeStatementSkipsYearCloseAndZeroAccounts) {
  AcctBundle b = chart();
  b.entries = {
      entry("sale", kMay1, {dr("1010", 1000), cr("4010", 1000)}),
      entry("disc", kMay1, {dr("4090", 100), cr("1010", 100)}),
      entry("cost", kMay1.addDays(3), {dr("5010", 400), cr("1010", 400)}),
      entry("zero", kMay1, {dr("5041", 50), cr("1010", 50)}),
      entry("zero2", kMay1, {dr("1010", 50), cr("5041", 50)}),
      entry("close", kMay1.addDays(5), {dr("4010", 1000), cr("3010", 1000)}, "posted",
            "year_close"),
      entry("outside", kMay1.addDays(-1), {dr("1010", 9), cr("4010", 9)}),
  };
  const IncomeStatement s = S::incomeStatement(b, kMay1, kMay1.addDays(30));
  ASSERT_EQ(s.rev.size(), 2);
  EXPECT_EQ(s.rev[0].code, "4010");
  EXPECT_EQ(s.rev[0].amount, 1000);
  // A contra revenue account is listed among the revenues with a minus sign, so the total is a
  // plain sum: 1000 - 100 = 900.
  EXPECT_EQ(s.rev[1].amount, -100);
  EXPECT_EQ(s.revTotal, 900);
  ASSERT_EQ(s.exp.size(), 1);
  EXPECT_EQ(s.exp[0].amount, 400);
  EXPECT_EQ(s.net, 500);
}

// Until a year close moves it to equity, the net of revenue and expenses needs its own equity row,
// or the sheet would not balance. In the first case assets of 6000 face liabilities of 400,
// capital of 5000 and a profit of 600.
TEST(BooksStatements, BalanceSheetProfitRowOnlyWhenNotZero) {
  struct Case {
    const char *name;
    QList<HEntry> entries;
    qint64 profit;
  };
  const QList<Case> cases = {
      {"unclosed profit",
       {entry("cap", kMay1, {dr("1010", 5000), cr("3010", 5000)}),
        entry("sale", kMay1, {dr("1010", 1000), cr("4010", 1000)}),
        entry("cost", kMay1, {dr("5010", 400), cr("2020", 400)}),
        entry("dep", kMay1, {dr("5010", 0), cr("1090", 0)})},
       600},
      {"no movement of revenue or expense",
       {entry("cap", kMay1, {dr("1010", 5000), cr("3010", 5000)})},
       0},
      {"closed by a year close",
       {entry("cap", kMay1, {dr("1010", 5000), cr("3010", 5000)}),
        entry("sale", kMay1, {dr("1010", 1000), cr("4010", 1000)}),
        entry("close", kMay1, {dr("4010", 1000), cr("3010", 1000)}, "posted", "year_close")},
       0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AcctBundle b = chart();
    b.entries = c.entries;
    const BalanceSheet s = S::balanceSheet(b, kMay1);
    EXPECT_EQ(s.profit, c.profit);
    // The emptiness check comes first because last() needs a non-empty list. The profit row is
    // expected at the very end of equity.
    const bool hasRow = !s.equity.isEmpty() && s.equity.last().code == "3999";
    EXPECT_EQ(hasRow, c.profit != 0);
    if (hasRow) {
      EXPECT_EQ(s.equity.last().name, "أرباح/خسائر الفترة الحالية");
      EXPECT_EQ(s.equity.last().amount, c.profit);
    }
    EXPECT_EQ(s.aTotal, s.lTotal + s.eTotal);
  }
}

// The sheet includes entries of its own date and leaves out the one dated a day later.
TEST(BooksStatements, BalanceSheetShowsContraAssetNegativeAndStopsAtTheEnd) {
  AcctBundle b = chart();
  b.entries = {entry("buy", kMay1, {dr("1010", 1000), cr("3010", 1000)}),
               entry("dep", kMay1, {dr("3010", 100), cr("1090", 100)}),
               entry("after", kMay1.addDays(1), {dr("1010", 7), cr("3010", 7)})};
  const BalanceSheet s = S::balanceSheet(b, kMay1);
  ASSERT_EQ(s.assets.size(), 2);
  EXPECT_EQ(s.assets[0].amount, 1000);
  EXPECT_EQ(s.assets[1].code, "1090");
  EXPECT_EQ(s.assets[1].amount, -100);
  EXPECT_EQ(s.aTotal, 900);
  EXPECT_EQ(s.eTotal, 900);
}

// 5090 goes to fees but 50901 to opex, so 5090 is matched as a whole code and not as a prefix.
// 5061, in contrast, joins 506 in cogs. The year close is ignored here too, or 4010 would net to
// zero.
TEST(BooksStatements, DetailedProfitClassifiesByCodeAndType) {
  AcctBundle b = chart();
  const QDate prev = kMay1.addMonths(-1);
  b.entries = {
      entry("sale", kMay1, {dr("1010", 1000), cr("4010", 1000)}),
      entry("disc", kMay1, {dr("4090", 50), cr("1010", 50)}),
      entry("c1", kMay1,
            {dr("506", 10), dr("5061", 20), dr("5041", 30), dr("5090", 40), dr("50901", 50),
             dr("5010", 60), cr("1010", 210)}),
      entry("old", prev, {dr("5010", 30), cr("1010", 30)}),
      entry("closing", kMay1, {dr("4010", 1000), cr("3010", 1000)}, "posted", "year_close"),
  };
  const DetailedPl pl = S::detailedProfit(b, kMay1, kMay1.addDays(30), prev, prev.addDays(29));
  const auto codes = [](const QList<PlLine> &ls) {
    QStringList out;
    for (const PlLine &l : ls)
      out << l.code;
    return out;
  };
  EXPECT_EQ(codes(pl.rev), QStringList({"4010"}));
  EXPECT_EQ(codes(pl.deduct), QStringList({"4090"}));
  // Deductions stay positive here, unlike in the income statement, and netRev subtracts them.
  EXPECT_EQ(pl.deduct[0].cur, 50);
  EXPECT_EQ(codes(pl.cogs), QStringList({"506", "5061"}));
  EXPECT_EQ(codes(pl.fees), QStringList({"5041", "5090"}));
  EXPECT_EQ(codes(pl.opex), QStringList({"5010", "50901"}));
  EXPECT_EQ(pl.opex[0].cur, 60);
  EXPECT_EQ(pl.opex[0].prev, 30);
  EXPECT_EQ(pl.grossRev(false), 1000);
  EXPECT_EQ(pl.netRev(false), 950);
  // 950 less cogs of 10 + 20. Opex of 60 + 50 then gives 810, and fees of 30 + 40 come off last,
  // leaving 740.
  EXPECT_EQ(pl.grossProfit(false), 920);
  EXPECT_EQ(pl.operatingProfit(false), 810);
  EXPECT_EQ(pl.netProfit(false), 740);
  EXPECT_EQ(pl.netProfit(true), -30);
}

// The previous range has as many days as the given one and ends the day before it starts, so it
// need not be a calendar month: the 31 days before 1 May reach back to 31 March.
TEST(BooksStatements, PreviousRangeAcrossMonthAndYearEnds) {
  struct Case {
    QDate start, end, prevStart, prevEnd;
  };
  const QList<Case> cases = {
      {{2025, 5, 1}, {2025, 5, 31}, {2025, 3, 31}, {2025, 4, 30}},
      {{2025, 6, 10}, {2025, 6, 10}, {2025, 6, 9}, {2025, 6, 9}},
      {{2025, 1, 1}, {2025, 1, 31}, {2024, 12, 1}, {2024, 12, 31}},
      {{2024, 3, 1}, {2024, 3, 31}, {2024, 1, 30}, {2024, 2, 29}},
      // Across a daylight-saving change a day is still a day.
      {{2025, 3, 30}, {2025, 4, 5}, {2025, 3, 23}, {2025, 3, 29}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.start.toString(Qt::ISODate).toStdString());
    const DateRange r = S::previousRange(c.start, c.end);
    EXPECT_EQ(r.start, c.prevStart);
    EXPECT_EQ(r.end, c.prevEnd);
  }
}

// Assets and expenses have a debit nature, the other types a credit nature, and the contra flag
// turns this around.
TEST(BooksRecords, NatureOfAccounts) {
  struct Case {
    const char *type;
    bool contra;
    bool debit;
  };
  const Case cases[] = {{"asset", false, true}, {"exp", false, true},     {"rev", true, true},
                        {"asset", true, false}, {"equity", false, false}, {"liab", false, false},
                        {"rev", false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.contra ? " contra" : ""));
    EXPECT_EQ(account("1", c.type, c.contra).debitNature(), c.debit);
  }
}

TEST(BooksEntries, ValidateMessages) {
  struct Case {
    const char *name;
    QList<HLine> lines;
    // nullopt means the lines are accepted.
    std::optional<QString> message;
  };
  // Zero lines are not counted, so 100 against 0 is reported as too few lines and not as an
  // imbalance. The "both sides" case totals 105 against 100, which shows that the check of single
  // lines comes before the balance check.
  const QList<Case> cases = {
      {"two lines", {dr("1010", 100), cr("4010", 100)}, std::nullopt},
      {"zero line besides", {dr("1010", 100), cr("4010", 100), dr("5010", 0)}, std::nullopt},
      {"one line", {dr("1010", 100), cr("4010", 0)}, "القيد يحتاج سطرين على الأقل"},
      {"both sides",
       {dr("1010", 100), cr("4010", 95), HLine{"a5010", 5, 5, std::nullopt}},
       "السطر الواحد إما مدين أو دائن"},
      {"unbalanced",
       {dr("1010", 100000), cr("4010", 99500)},
       QStringLiteral("القيد غير متوازن: المدين ") + Money(100000).screen() + " ≠ الدائن " +
           Money(99500).screen()},
  };
  QList<HAccount> accounts = chart().accounts;
  HAccount off = account("1020", "asset");
  off.isActive = false;
  HAccount group = account("1000", "asset");
  group.isGroup = true;
  accounts << off << group;
  // The inactive and group accounts are the two appended above. A zero line on an unknown account
  // passes, since zero lines are not held against the chart.
  const QList<Case> refused = {
      {"unknown account",
       {dr("9999", 100), cr("4010", 100)},
       "حساب السطر غير موجود في دليل الحسابات"},
      {"inactive account", {dr("1020", 100), cr("4010", 100)}, "الحساب غير نشط: n1020"},
      {"group account",
       {dr("1000", 100), cr("4010", 100)},
       "الحساب رئيسي ولا تُسجَّل عليه قيود: n1000"},
      {"zero line on an unknown account",
       {dr("1010", 100), cr("4010", 100), dr("9999", 0)},
       std::nullopt},
  };
  for (const Case &c : cases + refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(S::validate(c.lines, accounts), c.message);
  }
}

} // namespace
