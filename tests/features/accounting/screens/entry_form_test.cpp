// The manual entry form: lines read into journal lines, the balance state,
// the sample, and saving.
#include "books_screen_fixture.h"

#include "core/ui/drop_box.h"
#include "features/accounting/screens/entry_form_section.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace books;

namespace {

// Checks the manual entry form at two levels: plain form values turned into journal lines and a
// balance sentence, and the live screen with its typing, sample, line removal and saving. The
// screen tests open section 2 and use the sample as a known start: a debit of 450 against credits
// of 382 and 68. Some steps change entryForm() directly, and the widgets follow only after a
// rebuild. Balance and validity are separate matters, so a form may read as balanced and still be
// refused on saving.
class EntryFormTest : public BooksScreenTest {
protected:
  void SetUp() override {
    BooksScreenTest::SetUp();
    account("cash", "1010", "الصندوق", "asset");
    account("sales", "4010", "إيراد الغرف", "rev");
    account("fees", "2020", "رسوم مستحقة", "liab");
  }
  QString state() const { return find<QLabel>("balanceState")->text(); }
  // Finds each line by its account box and returns the box's parent. Boxes that are hidden within
  // the screen are passed over, so lines put away do not count.
  QList<QWidget *> lineRows() const {
    QList<QWidget *> rows;
    for (DropBox *b : screen->findChildren<DropBox *>("lineAccount"))
      if (b->isVisibleTo(screen.get())) rows << b->parentWidget();
    return rows;
  }
};

TEST(EntryFormLines, BalanceStateFollowsTheReadableAmountsOfLinesWithAnAccount) {
  struct Case {
    const char *name;
    QList<EntryFormLine> lines;
    QString state;
    bool balanced;
  };
  const QString off = QStringLiteral("غير متوازن (الفرق ");
  const Case cases[] = {
      {"empty form", {{}, {}}, "—", false},
      {"balanced", {{"a", "100", ""}, {"b", "", "100"}}, "متوازن ✓", true},
      {"short by half",
       {{"a", "100", ""}, {"b", "", "99.5"}},
       off + Money(500).screen() + ")",
       false},
      {"letters count as 0",
       {{"a", "abc", ""}, {"b", "", "50"}},
       off + Money(50000).screen() + ")",
       false},
      {"a sign counts as 0",
       {{"a", "-50", ""}, {"b", "", "50"}},
       off + Money(50000).screen() + ")",
       false},
      {"four decimals count as 0",
       {{"a", "1.2345", ""}, {"b", "", "1"}},
       off + Money(1000).screen() + ")",
       false},
      {"the Arabic thousands mark is not read",
       {{"a", "١٬٠٠٠٫٥", ""}, {"b", "", "1,000.5"}},
       off + Money(1000500).screen() + ")",
       false},
      {"Arabic digits and decimal separator",
       {{"a", "١٠٠٫٥", ""}, {"b", "", "100.5"}},
       "متوازن ✓",
       true},
      {"a line with no account is left out",
       {{"a", "100", ""}, {"b", "", "100"}, {"", "", "70"}},
       "متوازن ✓",
       true},
      {"both sides on one line", {{"a", "5", "5"}, {"b", "", ""}}, "متوازن ✓", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EntryForm form;
    form.lines = c.lines;
    // formLines() drops lines without an account and reads an unreadable amount as 0, so "1.2345"
    // against "1" is off by the whole 1, or 1000 thousandths.
    const auto [text, balanced] = balanceState(formLines(form));
    EXPECT_EQ(text, c.state);
    EXPECT_EQ(balanced, c.balanced);
  }
}

TEST_F(EntryFormTest, TotalsFollowTypingAndLinesComeAndGo) {
  open(2);
  EXPECT_EQ(lineRows().size(), 2);
  // Two lines are the least a form keeps, so the remove button appears only from the third on.
  EXPECT_EQ(screen->findChild<QPushButton *>("removeLine"), nullptr);
  EXPECT_EQ(state(), "—");

  find<QPushButton>("sample")->click();
  settle();
  EXPECT_EQ(lineRows().size(), 3);
  EXPECT_EQ(state(), "متوازن ✓");
  EXPECT_EQ(find<QLineEdit>("entryDesc")->text(), "مثال: حجز بقيمة 450 (إيراد 382 + رسوم 68)");
  EXPECT_EQ(lineRows()[1]->findChild<DropBox *>()->currentData().toString(), "sales");

  // Typing in the last credit field changes the state at once.
  QLineEdit *credit = lineRows()[2]->findChild<QLineEdit *>("lineCredit");
  // Selecting first makes the typed 60 replace the sample's 68: 450 - (382 + 60) leaves 8.
  credit->selectAll();
  QTest::keyClicks(credit, "60");
  EXPECT_EQ(state(), "غير متوازن (الفرق " + Money(8000).screen() + ")");

  lineRows()[2]->findChild<QPushButton *>("removeLine")->click();
  // Clears away the old widgets, or the removed buttons could still be found below. With the last
  // line gone, 450 - 382 leaves 68.
  settle();
  EXPECT_EQ(lineRows().size(), 2);
  EXPECT_EQ(screen->findChild<QPushButton *>("removeLine"), nullptr);
  EXPECT_EQ(state(), "غير متوازن (الفرق " + Money(68000).screen() + ")");
}

TEST_F(EntryFormTest, SavingChecksTheLinesThenTheDescriptionThenEmptiesTheForm) {
  open(2);
  find<QPushButton>("sample")->click();
  settle();
  find<QLineEdit>("entryDesc")->clear();
  // Emptied in the form as well, so the refusal does not depend on the field passing its change
  // on.
  screen->entryForm().description.clear();
  find<QPushButton>("savePosted")->click();
  idle();
  EXPECT_EQ(toastText(), "اكتب بيان القيد");
  EXPECT_EQ(LocalDb::outboxCount(), 0);

  // A line with both sides balances on screen but is refused.
  screen->entryForm().lines[0].credit = "450";
  // Both sides now add up to 900: debits 450 + 450, credits 450 + 382 + 68.
  screen->entryForm().lines[1].debit = "450";
  // The lines were changed in the form alone, so the widgets have to be built again to show them.
  screen->rebuild();
  settle();
  EXPECT_EQ(state(), "متوازن ✓");
  find<QPushButton>("savePosted")->click();
  idle();
  // The description is still empty, so getting this sentence proves that the lines are checked
  // first.
  EXPECT_EQ(toastText(), "السطر الواحد إما مدين أو دائن");

  const QDate picked(2025, 6, 15);
  screen->entryForm().date = picked;
  // Puts three valid lines and a description back but leaves the picked date alone.
  find<QPushButton>("sample")->click();
  settle();
  find<QPushButton>("saveDraft")->click();
  idle();
  EXPECT_EQ(toastText(), "تم حفظ المسودة");
  EXPECT_EQ(lineRows().size(), 2);
  EXPECT_EQ(find<QLineEdit>("entryDesc")->text(), "");
  // The date outlives the save while lines and description are emptied, so several entries can be
  // made for one day.
  EXPECT_EQ(screen->entryForm().date, picked);
  const Rows entries = LocalDb::all("hotel_journal_entries");
  // Only the draft is stored; the two refused attempts left nothing behind.
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries[0].value("status").toString(), "draft");
  EXPECT_EQ(entries[0].value("entry_date").toString(), "2025-06-15");
  EXPECT_EQ(LocalDb::all("hotel_journal_lines").size(), 3);
}

} // namespace
