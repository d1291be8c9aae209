// The chart of accounts: type cards and balances, the row of each kind of
// account, and the account dialog's rules.
#include "books_screen_fixture.h"

#include "core/ui/drop_box.h"
#include "features/accounting/screens/account_chart.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace books;

namespace {

// Fills a local replica with a small set of books, drives the chart of accounts through it, and
// checks both what the tables show and what gets stored. A test usually opens section 0, looks an
// account up with row(), clicks one of its cells and waits with idle() or settle() before
// checking. The account dialog is reached from the screen, or built directly from fetched accounts
// when only its own rules matter. Expected counts and balances rest on the seven accounts and four
// entries of SetUp(), so a change there shifts them. Amounts given to Money are in thousandths:
// 750000 is 750.
class AccountChartTest : public BooksScreenTest {
protected:
  void SetUp() override {
    BooksScreenTest::SetUp();
    account("grp", "1000", "الأصول المتداولة", "asset", {{"is_group", true}});
    account("cash", "1010", "الصندوق", "asset", {{"is_system", true}});
    // The one account that carries is_active. The rows expected to show as active leave the key
    // out, so a missing flag has to read as active.
    account("bank", "1020", "البنك", "asset", {{"is_active", false}});
    account("fees", "2020", "رسوم مستحقة", "liab", {{"is_system", true}});
    account("sales", "4010", "إيراد الغرف", "rev", {{"is_system", true}});
    account("disc", "4090", "خصومات مسموحة", "rev", {{"is_contra", true}});
    account("exp", "5010", "رواتب", "exp");
    entry("e1", 1, "2025-02-01", "posted", "cash", "sales", 1000);
    entry("e2", 2, "2025-02-02", "posted", "disc", "cash", 50);
    entry("e3", 3, "2025-02-03", "posted", "exp", "cash", 200);
    // The draft has no entry number. Were it counted, cash would show 1749 instead of 750.
    entry("e4", QJsonValue(), "2025-02-04", "draft", "cash", "sales", 999);
  }
  // An account's row in the chart: its type's table and the row there.
  struct ChartRow {
    AccountChartTable *table = nullptr;
    int row = -1;

    // Must hold before data(), text() or click() is used, because they dereference the table
    // unchecked.
    bool found() const { return table && row >= 0; }
    QVariant data(int column, int role = Qt::DisplayRole) const {
      return table->model()->index(row, column).data(role);
    }
    QString text(int column) const { return data(column).toString(); }
    // visualRect() gives viewport coordinates and an item view takes its mouse events there, so
    // the click goes to the viewport and not to the table itself.
    void click(int column) const {
      const QRect cell = table->visualRect(table->model()->index(row, column));
      QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    }
  };
  // Asks each type's table in turn, since an account sits in just one of them; a negative rowOf()
  // means not here. The result is a snapshot of a table and an index, so look the row up again
  // after a change.
  ChartRow row(const QString &code) const {
    for (AccountChartTable *t : screen->findChildren<AccountChartTable *>())
      if (const int r = t->chart()->rowOf(code); r >= 0) return {t, r};
    return {};
  }
  // The search stays inside the given widget because the cards share the same label names. The
  // label must exist, as the result is dereferenced unchecked.
  static QString textOf(QWidget *in, const char *name) {
    return in->findChild<QLabel *>(name)->text();
  }
};

TEST_F(AccountChartTest, TypeCardsAddTheirAccountsWithTheTypeSignAndRowsShowOwnBalances) {
  open(0);
  struct Card {
    const char *type;
    QString count;
    qint64 total;
  };
  // Assets: cash 1000 - 50 - 200; the group and the draft count for nothing.
  // Revenue: sales 1000 less the contra account's 50. No equity accounts.
  const Card cards[] = {{"asset", "3 حساب", 750000},
                        {"liab", "1 حساب", 0},
                        {"equity", "0 حساب", 0},
                        {"rev", "2 حساب", 950000},
                        {"exp", "1 حساب", 200000}};
  // The count takes in the group and the inactive bank: assets show 3 accounts although only cash
  // has a balance. Liabilities stay at 0 because no entry touches their account.
  for (const Card &c : cards) {
    SCOPED_TRACE(c.type);
    QWidget *card = find<QWidget>(QStringLiteral("type_") + c.type);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(textOf(card, "typeCount"), c.count);
    EXPECT_EQ(textOf(card, "typeTotal"), Money(c.total).screen());
  }

  struct Row {
    const char *code;
    qint64 balance;
    QStringList chips;
    QString state;
    QString action; // the action's text, or its tooltip for a button
  };
  const Row rows[] = {
      {"1000", 0, {"رئيسي"}, "نشط", "تعطيل"},
      {"1010", 750000, {"نظام"}, "نشط", "—"},
      {"1020", 0, {"مخصص"}, "غير نشط", "تفعيل"},
      // A contra revenue account has a debit nature: its 50 shows as 50.
      {"4090", 50000, {"مخصص", "مقابل"}, "نشط", "تعطيل"},
      {"4010", 1000000, {"نظام"}, "نشط", "—"},
  };
  // Balances here are the account's own, so sales shows its full 1000 while the revenue card above
  // shows 950.
  for (const Row &r : rows) {
    SCOPED_TRACE(r.code);
    const ChartRow w = row(r.code);
    ASSERT_TRUE(w.found());
    // Ties the row to the table of its own type, so account 1010 must be found in "chart_asset".
    EXPECT_EQ(w.table->objectName(), QString("chart_") + w.table->chart()->account(w.row).type);
    EXPECT_EQ(w.text(AccountChartModel::Balance), Money(r.balance).screen());
    // The lists are compared in order: the contra chip comes after the custom one.
    EXPECT_EQ(w.data(AccountChartModel::Kind, AccountChartModel::ChipsRole).toStringList(),
              r.chips);
    EXPECT_EQ(w.text(AccountChartModel::State), r.state);
    // A valid tooltip is taken first, and the cell's text only when the role yields nothing.
    const QVariant tip = w.data(AccountChartModel::Action, Qt::ToolTipRole);
    EXPECT_EQ(tip.isValid() ? tip.toString() : w.text(AccountChartModel::Action), r.action);
  }
}

TEST_F(AccountChartTest, TogglingAnAccountSavesTheOppositeStateAndSystemRowsOpenNothing) {
  open(0);
  row("1020").click(AccountChartModel::Action);
  idle();
  EXPECT_EQ(toastText(), "تم التفعيل");
  // Read from the replica, so the change is proved stored and not merely shown.
  EXPECT_TRUE(doc("hotel_accounts", "bank").value("is_active").toBool());
  EXPECT_EQ(row("1020").text(AccountChartModel::State), "نشط");

  // Both columns are tried, as a click on the name opens the dialog for an ordinary account and a
  // click on the action toggles it.
  for (const int column : {AccountChartModel::Name, AccountChartModel::Action})
    row("1010").click(column);
  // Lets queued work run first; without it a dialog about to open would be missed and the check
  // would pass for nothing.
  settle();
  EXPECT_EQ(screen->findChild<AccountDialog *>(), nullptr);
  row("5010").click(AccountChartModel::Name);
  settle();
  auto *dialog = screen->findChild<AccountDialog *>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "تعديل اسم الحساب");
  // An existing account keeps its code: only the name is open to editing.
  EXPECT_FALSE(dialog->findChild<QLineEdit *>("accCode")->isEnabled());
  dialog->reject();
}

// A change of an account reads the chart alone again and shows it in place:
// the journal is not read again and the section is not built afresh.
TEST_F(AccountChartTest, AnAccountChangeReloadsTheChartInPlace) {
  open(0);
  // Kept to compare addresses later: the same pointer means the widget was not replaced.
  QWidget *shown = find<QWidget>("accountChart");
  ASSERT_NE(shown, nullptr);
  // Written behind the screen's back: a reload of the journal would show it.
  entry("e9", 9, "2025-02-09", "posted", "bank", "sales", 70);
  row("1020").click(AccountChartModel::Action);
  idle();
  EXPECT_EQ(toastText(), "تم التفعيل");
  EXPECT_EQ(find<QWidget>("accountChart"), shown);
  EXPECT_EQ(row("1020").text(AccountChartModel::State), "نشط");
  // The entry written above debits the bank with 70, so a second read of the journal would show 70
  // here.
  EXPECT_EQ(row("1020").text(AccountChartModel::Balance), Money(0).screen());
  // The four entries of SetUp(), draft included; a fresh read would give five.
  EXPECT_EQ(screen->bundle().entries.size(), 4);
}

// What the dialog saves after a series of choices: a hidden control's value is
// not saved, a parent gives its type.
TEST_F(AccountChartTest, DialogSavesWhatItShows) {
  // No screen is opened in this test; the dialog only needs the accounts.
  const AcctBundle books = test::await(HotelAccountingService::fetch(kHotel));
  struct Case {
    const char *name;
    QStringList steps; // "type:<key>", "parent:<id or empty>", "contra", "group"
    QString type;
    bool contra, group;
    bool contraShown, typeShown;
  };
  const Case cases[] = {
      {"a new account is an expense", {}, "exp", false, false, false, true},
      {"contra revenue", {"type:rev", "contra"}, "rev", true, false, true, true},
      {"contra ticked, then expense",
       {"type:rev", "contra", "type:exp"},
       "exp",
       false,
       false,
       false,
       true},
      {"contra ticked, then a parent",
       {"type:rev", "contra", "parent:grp"},
       "asset",
       false,
       false,
       false,
       false},
      {"parent then none again keeps the type",
       {"type:rev", "parent:grp", "parent:", "contra"},
       "rev",
       true,
       false,
       true,
       true},
      {"a group", {"type:liab", "group"}, "liab", false, true, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Without an account to edit the dialog makes a new one, which is why the saved id must be
    // empty at the end.
    AccountDialog dialog(books.accounts, std::nullopt);
    // isVisible() is false for a child of a window that is not shown, so the visibility checks
    // below need this.
    dialog.show();
    auto *type = dialog.findChild<DropBox *>("accType");
    auto *parent = dialog.findChild<DropBox *>("accParent");
    auto *contra = dialog.findChild<QCheckBox *>("accContra");
    // Only active groups are offered as parents.
    EXPECT_EQ(parent->count(), 2);
    // Steps run in the order listed, and the order matters: "type:rev", "contra", "parent:grp"
    // ends as an asset with no contra mark, because the parent's type replaces revenue and hides
    // the ticked box.
    for (const QString &step : c.steps) {
      // The prefix is five characters long, so "type:rev" leaves "rev" to look up; the parent step
      // cuts seven.
      if (step.startsWith("type:")) type->setCurrentIndex(type->findData(step.mid(5)));
      if (step.startsWith("parent:")) parent->setCurrentIndex(parent->findData(step.mid(7)));
      if (step == "contra") contra->setChecked(true);
      if (step == "group") dialog.findChild<QCheckBox *>("accGroup")->setChecked(true);
    }
    // The surrounding spaces are there to show that values() trims both fields.
    dialog.findChild<QLineEdit *>("accCode")->setText(" 5105 ");
    dialog.findChild<QLineEdit *>("accName")->setText(" عمولات ");
    EXPECT_EQ(contra->isVisible(), c.contraShown);
    EXPECT_EQ(type->isVisible(), c.typeShown);
    const HotelAccountingService::AccountEdit v = dialog.values();
    EXPECT_EQ(v.code, "5105");
    EXPECT_EQ(v.name, "عمولات");
    EXPECT_EQ(v.type, c.type);
    EXPECT_EQ(v.isContra, c.contra);
    EXPECT_EQ(v.isGroup, c.group);
    EXPECT_FALSE(v.id.has_value());
  }
}

TEST_F(AccountChartTest, ADialogMissingCodeOrNameStaysOpenWithWhatWasTyped) {
  open(0);
  find<QPushButton>("newAccount")->click();
  settle();
  auto *dialog = screen->findChild<AccountDialog *>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "حساب جديد");
  dialog->findChild<QLineEdit *>("accCode")->setText("  5105 ");
  // Spaces alone count as no name, so the refusal comes from the name while the code is filled in.
  dialog->findChild<QLineEdit *>("accName")->setText("   ");
  dialog->findChild<QPushButton *>("save")->click();
  settle();
  ASSERT_TRUE(dialog->isVisible());
  // The message appears on the dialog, not on the screen, so toastText() would not see it.
  EXPECT_EQ(hs::currentSnackBar(dialog)->text(), "أدخل الرمز والاسم");
  EXPECT_EQ(dialog->findChild<QLineEdit *>("accCode")->text(), "  5105 ");
  // Still the seven accounts of SetUp(): the refused save wrote nothing.
  EXPECT_EQ(LocalDb::all("hotel_accounts").size(), 7);

  dialog->findChild<QLineEdit *>("accName")->setText("عمولات بنكية");
  dialog->findChild<QPushButton *>("save")->click();
  idle();
  EXPECT_EQ(toastText(), "تم الحفظ");
  // Found under the trimmed code although the field still held "  5105 ".
  ASSERT_TRUE(row("5105").found());
  EXPECT_EQ(row("5105").text(AccountChartModel::State), "نشط");
}

TEST_F(AccountChartTest, TheAddSignalOpensTheDialogOnlyOnceBooksAreKept) {
  // Replaces the fixture's settings row with one that lacks accounting_start, which is what brings
  // up the enable view. It has to be in place before open() loads.
  LocalDb::put("hotel_system_settings", kHotel, {{"provider_id", kHotel}});
  open(0);
  ASSERT_NE(find<QWidget>("enableView"), nullptr);
  screen->openNewAccount();
  settle();
  EXPECT_EQ(screen->findChild<AccountDialog *>(), nullptr);

  LocalDb::put("hotel_system_settings", kHotel,
               {{"provider_id", kHotel}, {"accounting_start", "2025-01-01"}});
  // The same screen reads the settings again, so the second call differs from the first only in
  // the start date.
  test::await(screen->load());
  screen->openNewAccount();
  settle();
  EXPECT_NE(screen->findChild<AccountDialog *>(), nullptr);
}

} // namespace
