// The chart of accounts: type cards and balances, the row of each kind of
// account, and the account dialog's rules.
#include "books_screen_fixture.h"

#include "core/ui/chip.h"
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

class AccountChartTest : public BooksScreenTest {
protected:
  void SetUp() override {
    BooksScreenTest::SetUp();
    account("grp", "1000", "الأصول المتداولة", "asset", {{"is_group", true}});
    account("cash", "1010", "الصندوق", "asset", {{"is_system", true}});
    account("bank", "1020", "البنك", "asset", {{"is_active", false}});
    account("fees", "2020", "رسوم مستحقة", "liab", {{"is_system", true}});
    account("sales", "4010", "إيراد الغرف", "rev", {{"is_system", true}});
    account("disc", "4090", "خصومات مسموحة", "rev", {{"is_contra", true}});
    account("exp", "5010", "رواتب", "exp");
    entry("e1", 1, "2025-02-01", "posted", "cash", "sales", 1000);
    entry("e2", 2, "2025-02-02", "posted", "disc", "cash", 50);
    entry("e3", 3, "2025-02-03", "posted", "exp", "cash", 200);
    entry("e4", QJsonValue(), "2025-02-04", "draft", "cash", "sales", 999);
  }
  QWidget *row(const QString &code) const { return find<QWidget>("acc_" + code); }
  static QStringList chipsOf(QWidget *row) {
    QStringList texts;
    for (Chip *c : row->findChildren<Chip *>())
      texts << c->text();
    return texts;
  }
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
  for (const Row &r : rows) {
    SCOPED_TRACE(r.code);
    QWidget *w = row(r.code);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(textOf(w, "accBalance"), Money(r.balance).screen());
    EXPECT_EQ(chipsOf(w), r.chips);
    EXPECT_EQ(textOf(w, "accState"), r.state);
    QWidget *action = w->findChild<QWidget *>("accAction");
    if (auto *b = qobject_cast<QPushButton *>(action))
      EXPECT_EQ(b->toolTip(), r.action);
    else
      EXPECT_EQ(qobject_cast<QLabel *>(action)->text(), r.action);
  }
}

TEST_F(AccountChartTest, TogglingAnAccountSavesTheOppositeStateAndSystemRowsOpenNothing) {
  open(0);
  row("1020")->findChild<QPushButton *>("accAction")->click();
  idle();
  EXPECT_EQ(toastText(), "تم التفعيل");
  EXPECT_TRUE(doc("hotel_accounts", "bank").value("is_active").toBool());
  EXPECT_EQ(textOf(row("1020"), "accState"), "نشط");

  QTest::mouseClick(row("1010"), Qt::LeftButton);
  settle();
  EXPECT_EQ(screen->findChild<AccountDialog *>(), nullptr);
  QTest::mouseClick(row("5010"), Qt::LeftButton);
  settle();
  auto *dialog = screen->findChild<AccountDialog *>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "تعديل اسم الحساب");
  EXPECT_FALSE(dialog->findChild<QLineEdit *>("accCode")->isEnabled());
  dialog->reject();
}

// What the dialog saves after a series of choices: a hidden control's value is
// not saved, a parent gives its type.
TEST_F(AccountChartTest, DialogSavesWhatItShows) {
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
    AccountDialog dialog(books.accounts, std::nullopt);
    dialog.show();
    auto *type = dialog.findChild<DropBox *>("accType");
    auto *parent = dialog.findChild<DropBox *>("accParent");
    auto *contra = dialog.findChild<QCheckBox *>("accContra");
    // Only active groups are offered as parents.
    EXPECT_EQ(parent->count(), 2);
    for (const QString &step : c.steps) {
      if (step.startsWith("type:")) type->setCurrentIndex(type->findData(step.mid(5)));
      if (step.startsWith("parent:")) parent->setCurrentIndex(parent->findData(step.mid(7)));
      if (step == "contra") contra->setChecked(true);
      if (step == "group") dialog.findChild<QCheckBox *>("accGroup")->setChecked(true);
    }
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
  dialog->findChild<QLineEdit *>("accName")->setText("   ");
  dialog->findChild<QPushButton *>("save")->click();
  settle();
  ASSERT_TRUE(dialog->isVisible());
  EXPECT_EQ(hs::currentSnackBar(dialog)->text(), "أدخل الرمز والاسم");
  EXPECT_EQ(dialog->findChild<QLineEdit *>("accCode")->text(), "  5105 ");
  EXPECT_EQ(LocalDb::all("hotel_accounts").size(), 7);

  dialog->findChild<QLineEdit *>("accName")->setText("عمولات بنكية");
  dialog->findChild<QPushButton *>("save")->click();
  idle();
  EXPECT_EQ(toastText(), "تم الحفظ");
  ASSERT_NE(row("5105"), nullptr);
  EXPECT_EQ(textOf(row("5105"), "accState"), "نشط");
}

TEST_F(AccountChartTest, TheAddSignalOpensTheDialogOnlyOnceBooksAreKept) {
  LocalDb::put("hotel_system_settings", kHotel, {{"provider_id", kHotel}});
  open(0);
  ASSERT_NE(find<QWidget>("enableView"), nullptr);
  screen->openNewAccount();
  settle();
  EXPECT_EQ(screen->findChild<AccountDialog *>(), nullptr);

  LocalDb::put("hotel_system_settings", kHotel,
               {{"provider_id", kHotel}, {"accounting_start", "2025-01-01"}});
  test::await(screen->load());
  screen->openNewAccount();
  settle();
  EXPECT_NE(screen->findChild<AccountDialog *>(), nullptr);
}

} // namespace
