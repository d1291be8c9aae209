/*
 * Checks the accounts section from its helpers up to the whole screen: which tabs a user's rights
 * and the provided pages allow, how expenses are totalled and typed amounts read, and what the
 * summary, expenses, books and day close tabs show. The plain tests call the helpers directly; the
 * fixture's tests sign a user in, open the main screen, change the controller's figures, emit its
 * notice and read the labels. Pages come from a registry shared by the process, so the temporary
 * ones are tied to a guard. The chosen tab lives in the screen's view state, which tests both read
 * and set.
 */
#include "../main_screen_fixture.h"
#include "fake_books_page.h"

#include "core/navigator.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/kpi_tile.h"
#include "features/front_desk/screens/accounts/accounts_view.h"
#include "features/front_desk/screens/accounts/expense_register.h"
#include "features/front_desk/screens/accounts/new_expense_dialog.h"
#include "features/front_desk/screens/hs_view_kit.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/money.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QGlyphRun>
#include <QTextLayout>

using namespace desk;

namespace {

QStringList idsOf(const QList<AccTab> &tabs) {
  QStringList ids;
  for (const AccTab &t : tabs)
    ids << t.id;
  return ids;
}

// In the order the tabs must have, with "addacc" last: it is a button that asks for a new account,
// not a tab that can stay chosen.
const QStringList kBookIds = {"a0", "a1", "a2", "a3",  "a4",  "a5",    "a6",
                              "a7", "a8", "a9", "a10", "a11", "addacc"};

// Gives a page to the registry for the test's length.
class Provided {
public:
  Provided(const QString &id, PageFactory make) : id_(id) {
    PageRegistry::global().provide(id, std::move(make));
  }
  // Withdraws by id, so the guard must live as long as the test needs the page.
  ~Provided() { PageRegistry::global().withdraw(id_); }

private:
  QString id_;
};

PageFactory stubPage(const QString &name) {
  // The name is captured by value, since the registry calls the factory later.
  return [name](const PageContext &, QWidget *parent) {
    auto *w = new QLabel(name, parent);
    w->setObjectName(name);
    return w;
  };
}

// Three nights for 300, so 100 a night; the day close test relies on that rate.
HsReservation resv(bool platform, HsResStatus status, double paid) {
  HsReservation r;
  r.platform = platform;
  r.status = status;
  r.paid = paid;
  r.inDay = -2;
  r.outDay = 1;
  r.total = 300;
  return r;
}

// Opens the accounts section inside the real main screen and reads it by object names and visible
// labels, as a user would see it.
class AccountsViewTest : public MainScreenTest {
protected:
  void SetUp() override {
    MainScreenTest::SetUp();
    PageRegistry::global().provide("acc", makeAccountsPage);
  }

  // Rights must be in place before open(), and the events settled before the view is looked up.
  // Tests mostly go through view() afterwards, which finds the view shown at that moment.
  AccountsView &openAccounts(const QString &role, const QStringList &perms, bool owner = false) {
    signIn(role, perms, owner);
    open();
    screen->setSection("acc");
    settle();
    return *view();
  }
  AccountsView *view() const { return shown<AccountsView>(); }
  // The controller's figures as a test sets them; the view follows its notice.
  void change(const std::function<void(HsController &)> &edit) {
    edit(screen->controller());
    emit screen->controller().changed();
    settle();
  }
  // Gives null for a tab that is not listed; tests use this to check that it is gone.
  QPushButton *tab(const QString &id) const {
    return view()->findChild<QPushButton *>("tab_" + id);
  }
  // The value shown beside a label-value row's label.
  QString kvValue(const QString &label) const {
    for (QLabel *l : view()->findChildren<QLabel *>("kvLabel"))
      if (l->text() == label && l->isVisible())
        return l->parentWidget()->findChild<QLabel *>("kvValue")->text();
    return QStringLiteral("<none>");
  }
  QString kpi(const QString &label) const {
    for (KpiTile *t : view()->findChildren<KpiTile *>())
      if (t->label() == label && t->isVisible()) return t->value();
    return QStringLiteral("<none>");
  }
};

// Three things decide: the summary is listed for everyone here, expenses and cash need "close" or
// the owner, the books "acct" or the owner. Cash and books also need their page to be provided.
TEST(AccountsTabs, FollowTheRightsAndTheBuiltPages) {
  struct Case {
    const char *name;
    bool owner;
    QStringList perms;
    bool dayClose, books;
    QStringList tabs;
  };
  const QStringList sum{"sum"}, money{"sum", "exp", "cash"};
  const Case cases[] = {
      {"owner, all built", true, {}, true, true, money + kBookIds},
      {"owner, no books yet", true, {}, true, false, money},
      {"owner, no day close yet", true, {}, false, false, {"sum", "exp"}},
      {"close", false, {"close"}, true, true, money},
      {"acct", false, {"acct"}, true, true, sum + kBookIds},
      {"pay", false, {"pay", "agency"}, true, true, sum},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    const Provided dayClose("dayclose", stubPage("dc"));
    // Optional, so that the books page is provided only in the cases that want it and withdrawn at
    // the end of each.
    std::optional<Provided> books;
    if (k.books) books.emplace(kBooksPage, stubPage("books"));
    // Takes back the page the guard has just provided, for the case without a day close.
    if (!k.dayClose) PageRegistry::global().withdraw("dayclose");
    HsController c;
    c.access.isOwner = k.owner;
    for (const QString &p : k.perms)
      c.access.perms.insert(p, true);
    const QList<AccTab> tabs = accountsTabs(c);
    EXPECT_EQ(idsOf(tabs), k.tabs);
    // A tab no longer listed falls back to the summary; "addacc" is never shown.
    for (const char *id : {"exp", "cash", "a5", "a12", "addacc", "sum"}) {
      const QString chosen = QString::fromLatin1(id);
      // With only "pay" listed as a right, "exp" gives "sum"; for the owner it stays "exp". "a12"
      // is in no list and so gives "sum" in each case.
      EXPECT_EQ(accountsTabShown(chosen, tabs),
                k.tabs.contains(chosen) && chosen != QLatin1String("addacc") ? chosen : "sum")
          << id;
    }
  }
}

// Totals keep a fixed order: the default categories, even at zero, then the others as they first
// appear. The largest is picked in that order.
TEST(AccountsExpenses, TotalsListDefaultsFirstAndTheLargestWinsTiesEarlier) {
  const auto e = [](const char *category, double amount) {
    return HsExpense{category, amount, "—", 0};
  };
  struct Case {
    const char *name;
    QList<HsExpense> expenses;
    QStringList order;
    QString largest;
  };
  const QStringList defaults = defaultExpenseCategories();
  // Second case: fuel sums to 30 + 20 = 50 and beats maintenance with 10. In the tie, cleaning was
  // entered first, yet salaries win at 40 each because a default comes earlier in the totals. A
  // sum of zero never counts as largest, so the dash remains.
  const Case cases[] = {
      {"none", {}, defaults, "—"},
      {"others after defaults, first seen first",
       {e("وقود", 30), e("صيانة", 10), e("إنترنت", 5), e("وقود", 20)},
       defaults + QStringList{"وقود", "إنترنت"},
       "وقود"},
      {"a tie keeps the default",
       {e("نظافة", 40), e("رواتب", 40)},
       defaults + QStringList{"نظافة"},
       "رواتب"},
      {"only zero", {e("كهرباء", 0)}, defaults, "—"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    const auto totals = expenseTotals(k.expenses);
    QStringList order;
    for (const auto &t : totals)
      order << t.first;
    EXPECT_EQ(order, k.order);
    EXPECT_EQ(largestCategory(totals), k.largest);
  }
  const auto totals = expenseTotals({e("وقود", 30), e("وقود", 20.5)});
  // Fuel is no default category, so it comes last: 30 + 20.5.
  EXPECT_DOUBLE_EQ(totals.last().second, 50.5);
}

TEST(AccountsExpenses, TypedAmountsAreReadAsEveryAmountField) {
  // An empty value means refused. Blanks around the figure, grouping commas and Arabic or Persian
  // digits are accepted; signs, exponents, words and zero are not, which also keeps infinity out.
  const struct {
    const char *typed;
    std::optional<double> value;
  } cases[] = {{"12.5", 12.5},   {" 40 ", 40},  {"١٠", 10},  {"٧٥٫٥", 75.5}, {"۱۲", 12},
               {"1,000", 1000},  {"+3", {}},    {"-5", {}},  {"1e2", {}},    {"0", {}},
               {"abc", {}},      {"", {}},      {"inf", {}}, {"1e999", {}}};
  for (const auto &k : cases) {
    SCOPED_TRACE(k.typed);
    EXPECT_EQ(readExpenseAmount(QString::fromUtf8(k.typed)), k.value);
  }
}

// Revenue less expenses, the hotel's own commission rate and the fee per
// internal stay.
TEST_F(AccountsViewTest, SummaryShowsTheNetAtTheHotelsCommissionRate) {
  openAccounts("", {}, true);
  change([](HsController &c) {
    c.commissionRate = 12.5;
    // Received revenue is 1000 + 400 + 200 = 1600: the platform booking still only confirmed and
    // the cancelled one are left out. Commission is 12.5% of the platform's 1000, so 125, and the
    // two internal stays cost a fee of 1 each.
    c.reservations = {
        resv(true, HsResStatus::checkedOut, 1000), resv(true, HsResStatus::confirmed, 500),
        resv(false, HsResStatus::inHouse, 400), resv(false, HsResStatus::checkedOut, 200),
        resv(false, HsResStatus::cancelled, 90)};
    c.expenses = {HsExpense{"وقود", 100, "—", 0}, HsExpense{"كهرباء", 300, "—", -1}};
  });
  EXPECT_EQ(kpi("الإيرادات المقبوضة"), Money::fromUnits(1600).desk());
  EXPECT_EQ(kpi("المصاريف"), Money::fromUnits(400).desk());
  // 1600 - 400 - 125 - 2
  EXPECT_EQ(kpi("الصافي"), Money::fromUnits(1073).desk());
  EXPECT_EQ(kvValue("حجوزات زنتافو"), Money::fromUnits(1000).desk());
  EXPECT_EQ(kvValue("   ↳ عمولة المنصة (12.5%)"), "- " + Money::fromUnits(125).desk());
  EXPECT_EQ(kvValue("حجوزات الاستقبال الداخلية"), Money::fromUnits(600).desk());
  EXPECT_EQ(kvValue("   ↳ رسم المنظومة (2 × " + Money::fromUnits(1).desk() + ")"),
            "- " + Money::fromUnits(2).desk());
  // Bars: defaults first, then "وقود"; the fill is the share of all expenses.
  QStringList bars;
  QList<int> fills;
  for (QWidget *bar : view()->findChildren<QWidget *>("expenseBar")) {
    bars << bar->findChild<QLabel *>("kvLabel")->text();
    fills << bar->findChild<QProgressBar *>("expenseFill")->value();
  }
  EXPECT_EQ(bars, defaultExpenseCategories() + QStringList{"وقود"});
  // Fills are in thousandths of all expenses: electricity 300 of 400 gives 750, fuel 100 of 400
  // gives 250, and defaults without expenses stay at 0.
  EXPECT_EQ(fills, (QList<int>{750, 0, 0, 0, 250}));
}

// A label lays its line out in the direction of its text's first strong letter. Grouped
// by blanks or by commas, an amount of the breakdown reads the same way: its symbol on the
// left of the figure and the figure's groups in their order.
TEST_F(AccountsViewTest, AmountsGroupedByBlanksReadAsThoseGroupedByCommas) {
  openAccounts("", {}, true);
  const QString symbol = HotelProfile::currencySymbol();
  for (const char *group : {"comma", "space"}) {
    SCOPED_TRACE(group);
    // The profile is shared by the process; it is reset at the end of the test so that the
    // grouping does not leak into others.
    HotelProfile::notifier().setValue(
        HotelProfileData::defaults().with({{"num_group", QString::fromLatin1(group)}}));
    change([](HsController &c) {
      c.commissionRate = 10;
      // Large enough that both the amount and its 10% commission, 7759.2, need a group separator.
      c.reservations = {resv(true, HsResStatus::checkedOut, 77592)};
    });
    for (const QString label : {"حجوزات زنتافو", "   ↳ عمولة المنصة (10%)"}) {
      SCOPED_TRACE(label.toStdString());
      const QString text = kvValue(label);
      // The label's text is laid out again here, because a label does not tell where its glyphs
      // stand.
      QTextLayout layout(text);
      QTextOption option;
      option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
      layout.setTextOption(option);
      layout.beginLayout();
      // Wide enough to keep the amount on one line, so positions along x can be compared.
      layout.createLine().setLineWidth(1000);
      layout.endLayout();
      // Where the glyph of each character stands.
      const auto x = [&layout](qsizetype i) {
        // Asks for one character at a time. One without a glyph gives -1, left of everything
        // drawn.
        const QList<QGlyphRun> runs = layout.glyphRuns(int(i), 1);
        return runs.isEmpty() || runs[0].positions().isEmpty() ? -1.0 : runs[0].positions()[0].x();
      };
      QList<qreal> digits;
      // Collected in the order of the text, so positions that grow mean the figure reads from left
      // to right.
      for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i].isDigit()) digits << x(i);
      ASSERT_GE(digits.size(), 4);
      for (qsizetype i = 1; i < digits.size(); ++i)
        EXPECT_LT(digits[i - 1], digits[i]) << "digit " << i << " of " << text.toStdString();
      // The symbol may have several characters; the one standing furthest right is compared with
      // the first digit.
      qreal symbolRight = 0;
      for (qsizetype i = text.indexOf(symbol); i < text.indexOf(symbol) + symbol.size(); ++i)
        symbolRight = std::max(symbolRight, x(i));
      EXPECT_LE(symbolRight, digits.first()) << "the symbol on the figure's left";
    }
  }
  HotelProfile::resetForTests();
}

TEST_F(AccountsViewTest, ExpensesTabWithoutAndWithExpenses) {
  openAccounts("accountant", {"close", "pay"});
  QTest::mouseClick(tab("exp"), Qt::LeftButton);
  settle();
  EXPECT_EQ(screen->viewState().accView, "exp");
  EXPECT_EQ(kpi("عدد الحركات"), "0");
  EXPECT_EQ(kpi("أكبر بند"), "—");
  EXPECT_TRUE(view()->findChild<QLabel *>("noExpenses"));
  // The four default categories have a chip even without a single expense.
  EXPECT_EQ(view()->findChildren<QFrame *>("categoryChip").size(), 4);
  EXPECT_EQ(kvValue("الإجمالي"), Money::fromUnits(0).desk());

  change([](HsController &c) {
    // Sum 60 + 900 + 40 = 1000. Salaries lead with 900 against 100 for both fuel entries together.
    c.expenses = {HsExpense{"وقود", 60, "ديزل", 0}, HsExpense{"رواتب", 900, "—", -3},
                  HsExpense{"وقود", 40, "—", -4}};
  });
  EXPECT_EQ(kpi("إجمالي المصاريف"), Money::fromUnits(1000).desk());
  EXPECT_EQ(kpi("عدد الحركات"), "3");
  EXPECT_EQ(kpi("أكبر بند"), "رواتب");
  auto *table = view()->findChild<ExpenseRegister *>("expenseRegister");
  ASSERT_TRUE(table);
  QAbstractItemModel *m = table->model();
  // One row for each expense, in the controller's order: the two fuel entries are not merged as
  // they are in the totals.
  ASSERT_EQ(m->rowCount(), 3);
  EXPECT_EQ(m->index(0, 1).data().toString(), "وقود");
  EXPECT_EQ(m->index(0, 2).data().toString(), "ديزل");
  EXPECT_EQ(m->index(1, 3).data().toString(), Money::fromUnits(900).desk());
  EXPECT_EQ(m->index(2, 0).data().toString(), hsDayLong(-4));
  EXPECT_EQ(kvValue("الإجمالي"), Money::fromUnits(1000).desk());
  // Fuel adds a fifth chip; salaries already have theirs among the defaults.
  EXPECT_EQ(view()->findChildren<QFrame *>("categoryChip").size(), 5);

  // Losing "close" falls back to the summary on the next build.
  change([](HsController &c) { c.access.perms.remove("close"); });
  EXPECT_EQ(screen->viewState().accView, "sum");
  EXPECT_FALSE(tab("exp"));
}

TEST_F(AccountsViewTest, NewExpenseChecksItsInputThenSavesAndShowsTheRegister) {
  openAccounts("", {}, true);
  // Leaves the accounts section first, so that ending up there later is the work of the dialog's
  // save.
  screen->setSection("home");
  settle();
  NewExpenseDialog dlg(*screen);
  // Choosing "other" brings up the field for a free category name.
  dlg.category()->setCurrentIndex(dlg.category()->findData(NewExpenseDialog::kOther));
  EXPECT_TRUE(dlg.otherName()->isVisibleTo(&dlg));
  // The name is checked before the amount: with both empty the error is about the name. A name of
  // blanks counts as empty.
  const struct {
    const char *name;
    const char *amount;
    const char *error;
  } refused[] = {{"", "", "اكتب اسم البند"},    {"  ", "50", "اكتب اسم البند"},
                 {"وقود", "", "أدخل المبلغ"},   {"وقود", "0", "أدخل المبلغ"},
                 {"وقود", "-5", "أدخل المبلغ"}, {"وقود", "abc", "أدخل المبلغ"}};
  for (const auto &k : refused) {
    SCOPED_TRACE(std::string(k.name) + "|" + k.amount);
    dlg.otherName()->setText(QString::fromUtf8(k.name));
    dlg.amount()->setText(QString::fromUtf8(k.amount));
    dlg.save();
    EXPECT_EQ(dlg.error(), QString::fromUtf8(k.error));
    EXPECT_NE(dlg.result(), QDialog::Accepted);
  }
  // None of the refused attempts wrote a row.
  EXPECT_TRUE(LocalDb::all("hotel_expenses").isEmpty());

  dlg.otherName()->setText("  وقود ");
  dlg.amount()->setText("٧٥٫٥"); // Arabic digits and separator
  dlg.note()->setText(" ديزل المولد ");
  dlg.save();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // A successful save also moves the screen to the accounts section and its expenses tab.
  EXPECT_EQ(screen->section(), "acc");
  EXPECT_EQ(screen->viewState().accView, "exp");
  EXPECT_EQ(hs::currentSnackBar(screen.get())->text(), NewExpenseDialog::kSaved);
  // The controller picks the new expense up some time after the save, so the test waits for it
  // instead of reading at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->controller().expenses.size() == 1; }, 30000));
  const Rows rows = LocalDb::all("hotel_expenses");
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value("category").toString(), "وقود");
  EXPECT_DOUBLE_EQ(rows[0].value("amount").toDouble(), 75.5);
  EXPECT_EQ(rows[0].value("note").toString(), "ديزل المولد");
  settle();
  EXPECT_EQ(view()->findChild<ExpenseRegister *>("expenseRegister")->model()->rowCount(), 1);
  // Listed after the four defaults.
  const auto chips = view()->findChildren<QFrame *>("categoryChip");
  ASSERT_EQ(chips.size(), 5);
  EXPECT_TRUE(texts(chips.last()).contains("وقود"));
}

TEST_F(AccountsViewTest, BooksStayOneScreenAcrossTheirTabsAndAddAccountAsksIt) {
  // These pointers turn null when their page is deleted, which lets the test see both how many
  // pages were made and whether they still live.
  QList<QPointer<FakeBooksPage>> made;
  const Provided books(kBooksPage, [&made](const PageContext &ctx, QWidget *parent) {
    EXPECT_TRUE(ctx.embedded);
    auto *p = new FakeBooksPage(parent);
    made << p;
    return p;
  });
  openAccounts("accountant", {"acct", "pay"});
  QTest::mouseClick(tab("a3"), Qt::LeftButton);
  settle();
  ASSERT_EQ(made.size(), 1);
  EXPECT_TRUE(shown<FakeBooksPage>());
  QTest::mouseClick(tab("addacc"), Qt::LeftButton);
  settle();
  // "addacc" turns into the first books tab, so the view state never rests on it.
  EXPECT_EQ(screen->viewState().accView, "a0");
  ASSERT_EQ(made.size(), 1);
  // One page received both requests, section 3 and then 0: switching books tabs reuses it instead
  // of building another.
  EXPECT_EQ(made[0]->sections, (QList<int>{3, 0}));
  EXPECT_EQ(made[0]->newAccountAsks, 1);
  EXPECT_TRUE(tab("a0")->property("current").toBool());

  // The books go with the last books tab; the summary takes their place.
  QTest::mouseClick(tab("sum"), Qt::LeftButton);
  settle();
  // Waits because the page need not be deleted at the moment the tab changes.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !made[0]; }, 30000));
  // Picks a books tab and takes the right away before the view is rebuilt; the choice must fall
  // back without a second books page being made.
  screen->viewState().accView = "a5";
  change([](HsController &c) { c.access.perms.remove("acct"); });
  EXPECT_EQ(screen->viewState().accView, "sum");
  EXPECT_EQ(made.size(), 1);
}

TEST_F(AccountsViewTest, DayCloseEntryPushesTheDayClosePage) {
  // Filled each time the page is built, so the list shows both the revenue the page could read and
  // how often it was made.
  QList<double> revenues;
  const Provided dayClose("dayclose", [&revenues](const PageContext &ctx, QWidget *parent) {
    revenues << ctx.desk->controller().todayRoomRevenue();
    auto *w = new QLabel("day close", parent);
    w->setObjectName("dayClosePage");
    return w;
  });
  Navigator nav;
  openAccounts("reception", {"close"});
  // Nothing is paid, yet today's room revenue is 100: it is tonight's share of 300 over three
  // nights, not money received.
  change([](HsController &c) { c.reservations = {resv(false, HsResStatus::inHouse, 0)}; });
  QTest::mouseClick(tab("cash"), Qt::LeftButton);
  settle();
  auto *openButton = view()->findChild<QPushButton *>("openDayClose");
  ASSERT_TRUE(openButton);
  QWidget *entry = openButton->parentWidget();
  const QStringList seen = texts(entry);
  // The business day (desk dates count from it), before the day start hour too.
  EXPECT_TRUE(seen.contains("إغلاق اليومية — " + hsDayLong(0)));
  QTest::mouseClick(openButton, Qt::LeftButton);
  // Comparing the whole list also proves that the page was built exactly once.
  ASSERT_EQ(revenues, QList<double>{100});
  EXPECT_EQ(nav.top()->objectName(), "dayClosePage");
}

} // namespace
