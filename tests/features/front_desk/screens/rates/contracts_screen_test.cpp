// The contracts page: debts in red from 90 % of the limit, the company
// editor keeping prices it does not show, its date and percent checks, and a
// taken name said inside the dialog.
#include "rates_screen_fixture.h"

#include "core/ui/date_pick.h"
#include "features/front_desk/screens/rates/contract_editors.h"
#include "features/front_desk/screens/rates/contracts_screen.h"
#include "support/time_zone.h"

#include <QComboBox>
#include <QScopeGuard>

using namespace desk;

namespace {

// A percent contract of 10 % without validity dates; a test that needs an end date inserts it into
// the returned row.
Row agency(const QString &id, const QString &name, double limit) {
  return {{"id", id},           {"provider_id", kHotel},      {"name", name},
          {"contract_type", "percent"}, {"discount_percent", 10}, {"credit_limit", limit}};
}

} // namespace

class ContractsScreenTest : public RatesScreenTest {
protected:
  // A company's debt comes from payments made with the agency_credit method, so charging means
  // adding such a row. The new id keeps a second charge from replacing the first.
  static void charge(const QString &agencyId, double amount) {
    put("hotel_payments", {{"id", newId()},
                           {"provider_id", kHotel},
                           {"method", "agency_credit"},
                           {"agency_id", agencyId},
                           {"amount", amount}});
  }
  // Shows the page and runs the event loop until its first load is over, for up to 30 seconds. The
  // check is an EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
  // The caller owns the page.
  std::unique_ptr<HotelContractsScreen> open() {
    auto page = std::make_unique<HotelContractsScreen>(kHotel);
    page->resize(900, 700);
    page->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->loading(); }, 30000));
    return page;
  }
};

TEST_F(ContractsScreenTest, DebtIsRedFromNinetyPercentOfTheLimit) {
  struct Case {
    const char *id;
    double limit, debt;
    bool red;
  };
  // 900 of 1000 is exactly 90 % and already counts as high, while 899.99 stays just below. With a
  // limit of 0 there is nothing to measure against, so even 50000 is not high.
  const Case cases[] = {{"a1", 1000, 900, true},
                        {"a2", 1000, 899.99, false},
                        {"a3", 0, 50000, false}};
  for (const Case &c : cases) {
    put("hotel_agencies", agency(c.id, QString("شركة ") + c.id, c.limit));
    charge(c.id, c.debt);
  }
  // Opened after the rows are stored, so the first load already finds the companies and their
  // debts.
  auto page = open();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    auto *card = page->findChild<QWidget *>(QString("company_") + c.id);
    ASSERT_TRUE(card);
    auto *debt = card->findChild<QLabel *>("debt");
    // The label carries its state in the "high" property, which lets the test check it without
    // reading colours or style sheets.
    EXPECT_EQ(debt->property("high").toBool(), c.red);
  }
}

TEST_F(ContractsScreenTest, CompanyEditorKeepsUnseenPricesAndChecksInside) {
  const QDate today(2026, 6, 12);
  HotelCompany stored;
  stored.id = "a1";
  stored.name = "وكالة الصحراء";
  stored.type = "fixed";
  // The third room type is missing from the price list below, so the editor has no field for it.
  // It must carry that price through unseen and say so in the keptPrices label.
  stored.fixed = {{"مزدوجة", 220}, {"مفردة", 120}, {"جناح قديم", 400}};
  stored.validFrom = QDate(2026, 1, 1);
  stored.validTo = QDate(2026, 12, 31);
  const QMap<QString, int> list{{"مزدوجة", 150}, {"مفردة", 90}};

  CompanyEditor editor(stored, list, today, nullptr);
  editor.show();
  EXPECT_TRUE(editor.findChild<QLabel *>("keptPrices"));
  // A price of 0 takes the room type out of the map: of 220, 120 and 400 only 220 and 400 remain,
  // the last being the price without a field.
  for (QLineEdit *e : editor.findChildren<QLineEdit *>("fixedPrice"))
    if (e->property("roomType") == "مفردة") e->setText("0"); // dropped
  // "No end date" clears the end only.
  editor.findChild<QPushButton *>("companyNoEnd")->click();
  // company() reads the form as it stands, without confirming or closing the dialog.
  const HotelCompany typed = editor.company();
  EXPECT_EQ(typed.fixed, (QMap<QString, double>{{"مزدوجة", 220}, {"جناح قديم", 400}}));
  EXPECT_EQ(typed.validFrom, QDate(2026, 1, 1));
  EXPECT_FALSE(typed.validTo);

  // A start after the end, a blank name and percents out of range keep the
  // dialog open with the reason.
  editor.findChild<DatePickButton *>("companyTo")->pick(QDate(2025, 12, 31));
  press(&editor, "confirm");
  EXPECT_EQ(editor.problem(), kContractDatesMsg);
  EXPECT_TRUE(editor.isVisible());
  // The refusal takes the eye to the field it is about.
  EXPECT_EQ(editor.focusWidget(), editor.findChild<DatePickButton *>("companyTo"));
  // An end on the same day as the start is in order, so the percent checks that follow are not
  // held up by the dates.
  editor.findChild<DatePickButton *>("companyTo")->pick(QDate(2026, 1, 1));

  auto *kind = editor.findChild<QComboBox *>("companyType");
  // Chosen by its data value, so the test does not depend on the order or wording of the entries.
  // The stored contract is a fixed one, and the percent is checked once the type is percent.
  kind->setCurrentIndex(kind->findData(QString("percent")));
  // Nothing typed is refused like 0, 100 is the last value accepted, and a comma inside the number
  // is allowed.
  const std::pair<const char *, const char *> percents[] = {
      {"0", "أدخل نسبة خصم بين 1 و100"}, {"100.5", "أدخل نسبة خصم بين 1 و100"},
      {"", "أدخل نسبة خصم بين 1 و100"},  {"0,5", ""},
      {"100", ""}};
  for (const auto &[typedPercent, problem] : percents) {
    SCOPED_TRACE(typedPercent);
    type(&editor, "companyPercent", typedPercent);
    // problemOfForm() gives the reason without pressing confirm, so one editor serves for the
    // whole list.
    EXPECT_EQ(editor.problemOfForm(), QString(problem));
  }
  // A name of blanks counts as missing. The percent still holds 100 from the last round, so the
  // name is the one thing wrong.
  type(&editor, "companyName", "  ");
  EXPECT_EQ(editor.problemOfForm(), "اسم الشركة إلزامي");

  CategoryEditor cat(std::nullopt, nullptr);
  type(&cat, "catName", "موظف");
  // A category may have a discount of 0, unlike a company on a percent contract; both ends of 0 to
  // 100 are accepted.
  const std::pair<const char *, const char *> catPercents[] = {
      {"0", ""}, {"100", ""}, {"-1", "النسبة بين 0 و100"}, {"100.1", "النسبة بين 0 و100"}};
  for (const auto &[typedPercent, problem] : catPercents) {
    type(&cat, "catPercent", typedPercent);
    EXPECT_EQ(cat.problemOfForm(), QString(problem)) << typedPercent;
  }
}

TEST_F(ContractsScreenTest, TakenNameIsSaidInsideTheDialog) {
  put("hotel_agencies", agency("a1", "شركة النور", 0));
  auto page = open();
  // The result becomes ready when the dialog is finished with, so the test can work in the dialog
  // while the edit is pending.
  auto editing = page->editCompany(std::nullopt);
  CompanyEditor *editor = nullptr;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (editor = page->findChild<CompanyEditor *>()); }, 30000));
  // The trailing space must not make the name a new one: it still clashes with the stored company.
  type(editor, "companyName", "شركة النور ");
  type(editor, "companyPhone", "0912345678");
  press(editor, "confirm");
  // The refusal does not have to be there when the click returns, so the test waits for the text
  // to appear.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->problem().isEmpty(); }, 30000));
  EXPECT_EQ(editor->problem(), "الاسم مسجّل مسبقًا");
  EXPECT_TRUE(editor->isVisible());
  // A refusal leaves the other fields as typed, so the user corrects the name alone.
  EXPECT_EQ(editor->findChild<QLineEdit *>("companyPhone")->text(), "0912345678");

  type(editor, "companyName", "شركة الفجر");
  press(editor, "confirm");
  ASSERT_TRUE(QTest::qWaitFor([&] { return editing.isReady(); }, 30000));
  // The company stored at the start and the new one; the refused attempt added nothing.
  ASSERT_EQ(page->companies().size(), 2);
  EXPECT_TRUE(toasts(page.get()).contains("أُضيفت الشركة"));
}

// A contract that ran to 10 June 2030 has ended at 00:30 on the hotel's 11 June (22:30 UTC),
// while the device, in UTC, is still on the 10th.
TEST_F(ContractsScreenTest, TheStatusIsTheHotelsDay) {
  const test::TimeZone device("UTC");
  BusinessClock::setNowForTests(
      [] { return QDateTime(QDate(2030, 6, 10), QTime(22, 30), Qt::UTC); });
  // Runs at the end of the scope, also when an ASSERT leaves the test early, so the fixed time
  // does not outlast it.
  const auto realClock = qScopeGuard([] { BusinessClock::setNowForTests(nullptr); });
  Row ended = agency("a1", "شركة النور", 0);
  ended.insert("valid_to", "2030-06-10");
  put("hotel_agencies", ended);
  auto page = open();
  auto *card = page->findChild<QWidget *>("company_a1");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->findChild<QLabel *>("status")->text(), "عقد منتهٍ");
}

TEST_F(ContractsScreenTest, StatusPillTexts) {
  // From 15:00 on 10 June to the start of 13 June is 2 days and 9 hours, and the pill counts the 2
  // whole days.
  const QDateTime now(QDate(2026, 6, 10), QTime(15, 0));
  HotelCompany c;
  c.type = "percent";
  c.validTo = QDate(2026, 6, 13);
  EXPECT_EQ(HotelContractsScreen::status(c, now).first, "ينتهي خلال 2 يومًا");
  // The end date stays set through the next two checks: being stopped, and having a contract of
  // type none, each win over the warning that the end is near.
  c.active = false;
  EXPECT_EQ(HotelContractsScreen::status(c, now).first, "موقوف");
  c.active = true;
  c.type = "none";
  EXPECT_EQ(HotelContractsScreen::status(c, now).first, "حساب آجل فقط");
}
