// The journal: the status filter and its counts, the rows newest first with
// "#—" for an unnumbered entry, the actions each entry offers, and reversal.
#include "books_screen_fixture.h"

#include "core/ui/busy_runner.h"
#include "features/accounting/screens/journal_section.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"
#include "offline/offline_sync.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

using namespace books;

namespace {

class JournalTest : public BooksScreenTest {
protected:
  void SetUp() override {
    BooksScreenTest::SetUp();
    account("cash", "1010", "الصندوق", "asset");
    account("sales", "4010", "إيراد الغرف", "rev");
    entry("p1", 1, "2025-03-01", "posted", "cash", "sales", 100, "charge");
    entry("p2", 2, "2025-03-02", "posted", "cash", "sales", 200, "payment");
    entry("pn", QJsonValue(), "2025-03-02", "posted", "cash", "sales", 300, "odd_type");
    entry("d1", QJsonValue(), "2025-03-03", "draft", "cash", "sales", 400);
    entry("r1", 3, "2025-03-01", "reversed", "cash", "sales", 500);
    entry("rv", 4, "2025-03-04", "posted", "sales", "cash", 500, "reversal");
  }
  JournalTable *table() const { return find<JournalTable>("journalTable"); }
  // The entry rows' cells of one column, top to bottom.
  QStringList column(JournalModel::Column c) const {
    QStringList out;
    const JournalModel *m = table()->journal();
    for (int r = 0; r < m->rowCount(); ++r)
      if (m->kind(r) == JournalModel::Kind::Entry) out << m->index(r, c).data().toString();
    return out;
  }
  QStringList filterLabels() const {
    QStringList out;
    for (const char *key : {"all", "posted", "draft", "reversed"})
      out << find<QPushButton>(QStringLiteral("choice_") + key)->text();
    return out;
  }
  void pick(const char *filter) {
    find<QPushButton>(QStringLiteral("choice_") + filter)->click();
    settle();
  }
  int rowOf(const QString &id) const {
    const JournalModel *m = table()->journal();
    for (int r = 0; r < m->rowCount(); ++r)
      if (m->kind(r) == JournalModel::Kind::Entry && m->entry(r).id == id) return r;
    return -1;
  }
  // Opens the entry's lines and gives its action strip.
  QWidget *expand(const QString &id) {
    const int row = rowOf(id);
    EXPECT_GE(row, 0) << id.toStdString();
    table()->toggle(row);
    settle();
    for (QWidget *w : table()->findChildren<QWidget *>("entryActions"))
      if (w->isVisibleTo(table())) return w;
    return nullptr;
  }
};

TEST_F(JournalTest, FilterCountsEveryStatusAndRowsRunNewestFirst) {
  open(1);
  EXPECT_EQ(filterLabels(), (QStringList{"الكل (6)", "مرحّلة (4)", "مسودات (1)", "معكوسة (1)"}));
  struct Case {
    const char *filter;
    QStringList numbers;
  };
  const Case cases[] = {
      // Within one day the unnumbered entry comes first, then higher numbers.
      {"all", {"#4", "#—", "#—", "#2", "#3", "#1"}},
      {"posted", {"#4", "#—", "#2", "#1"}},
      {"draft", {"#—"}},
      {"reversed", {"#3"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.filter);
    pick(c.filter);
    ASSERT_NE(table(), nullptr);
    EXPECT_EQ(column(JournalModel::No), c.numbers);
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("choice_") + c.filter)->isChecked());
  }
  pick("all");
  EXPECT_EQ(column(JournalModel::Source),
            (QStringList{"عكسي", "يدوي", "odd_type", "دفعة", "يدوي", "خدمة"}));
  EXPECT_EQ(column(JournalModel::Status),
            (QStringList{"مرحّل", "مسودة", "مرحّل", "مرحّل", "معكوس", "مرحّل"}));
  EXPECT_EQ(column(JournalModel::Amount).first(), Money(500000).screen());
}

TEST_F(JournalTest, EachEntryOffersWhatItsStatusAllowsAndTheFilterSurvivesTheReload) {
  open(1);
  struct Case {
    const char *id;
    QStringList buttons;
    bool note;
  };
  const Case cases[] = {
      {"d1", {"ترحيل", "حذف المسودة"}, false},
      {"p2", {"عكس القيد"}, true},
      {"rv", {}, true}, // a posted reversal
      {"r1", {}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    QWidget *actions = expand(c.id);
    ASSERT_NE(actions, nullptr);
    QStringList buttons;
    for (QPushButton *b : actions->findChildren<QPushButton *>())
      buttons << b->text();
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_EQ(actions->findChild<QLabel *>("postedNote") != nullptr, c.note);
    table()->toggle(rowOf(c.id));
    settle();
  }
  // The lines of an open entry: the account, its side, and the total.
  expand("p2");
  const JournalModel *m = table()->journal();
  const int head = rowOf("p2") + 1;
  EXPECT_EQ(m->index(head + 1, JournalModel::No).data().toString(), "1010 الصندوق");
  EXPECT_EQ(m->index(head + 1, JournalModel::Source).data().toString(), Money(200000).screen());
  EXPECT_EQ(m->index(head + 1, JournalModel::Amount).data().toString(), "");
  EXPECT_EQ(m->index(head + 3, JournalModel::No).data().toString(), "الإجمالي");

  // Deleting the draft from the drafts filter: the filter stays, now empty,
  // while the other counters still count.
  pick("draft");
  QWidget *actions = expand("d1");
  actions->findChild<QPushButton *>("deleteDraft")->click();
  idle();
  EXPECT_EQ(toastText(), "تم الحذف");
  EXPECT_EQ(table(), nullptr);
  ASSERT_NE(find<QLabel>("journalEmpty"), nullptr);
  EXPECT_EQ(find<QLabel>("journalEmpty")->text(), "لا توجد قيود.");
  EXPECT_EQ(filterLabels(), (QStringList{"الكل (5)", "مرحّلة (4)", "مسودات (0)", "معكوسة (1)"}));
}

TEST_F(JournalTest, ReversingAskForAReasonAndWritesOnlyOnConfirm) {
  open(1);
  expand("pn")->findChild<QPushButton *>("reverseEntry")->click();
  settle();
  auto *dialog = screen->findChild<ReverseDialog *>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "عكس القيد #—");
  dialog->findChild<QPushButton *>("cancel")->click();
  idle();
  EXPECT_EQ(LocalDb::outboxCount(), 0);
  EXPECT_EQ(doc("hotel_journal_entries", "pn").value("status").toString(), "posted");

  // The table was kept: the entry is still open.
  QWidget *actions = nullptr;
  for (QWidget *w : table()->findChildren<QWidget *>("entryActions"))
    if (w->isVisibleTo(table())) actions = w;
  ASSERT_NE(actions, nullptr);
  actions->findChild<QPushButton *>("reverseEntry")->click();
  settle();
  dialog = screen->findChild<ReverseDialog *>();
  ASSERT_NE(dialog, nullptr);
  dialog->findChild<QLineEdit *>("reason")->setText("  خطأ في المبلغ ");
  dialog->findChild<QPushButton *>("confirm")->click();
  idle();
  EXPECT_EQ(toastText(), "تم إنشاء القيد العكسي");
  EXPECT_EQ(doc("hotel_journal_entries", "pn").value("status").toString(), "reversed");
  int mirrors = 0;
  for (const Row &r : LocalDb::all("hotel_journal_entries"))
    if (r.value("reverses_entry_id").toString() == "pn") {
      ++mirrors;
      EXPECT_EQ(r.value("description").toString(), "عكس القيد # — خطأ في المبلغ");
    }
  EXPECT_EQ(mirrors, 1);
  // The reloaded journal counts the new entry and keeps the entry open.
  EXPECT_EQ(filterLabels().first(), "الكل (7)");
  EXPECT_TRUE(screen->journal().expanded.contains("pn"));
}

} // namespace

TEST_F(JournalTest, YearsOfEntriesScrollInsideATableOfBoundedHeight) {
  open(1);
  const int few = table()->height();
  EXPECT_EQ(table()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  for (int i = 0; i < 400; ++i)
    entry(QStringLiteral("m%1").arg(i), 10 + i, "2025-04-01", "posted", "cash", "sales", 10);
  open(1);
  // Past a screenful the table stops growing with the books and scrolls itself.
  EXPECT_GT(table()->height(), few);
  EXPECT_LT(table()->height(), 1200);
  EXPECT_EQ(table()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_GT(table()->verticalScrollBar()->maximum(), 0);
}

// What a sync writes to the books' tables is read once for several tables told together, and
// the journal is drawn again as it was left: its filter, its open entry, its scroll.
TEST_F(JournalTest, ASyncOfTheBooksIsReadOnceAndTheJournalKeepsItsPlace) {
  for (int i = 0; i < 60; ++i)
    entry(QStringLiteral("m%1").arg(i), 10 + i, "2025-04-01", "posted", "cash", "sales", 10);
  open(1);
  pick("posted");
  expand("p2");
  table()->verticalScrollBar()->setValue(12);
  int reads = 0;
  QObject::connect(screen->findChild<BusyRunner *>(), &BusyRunner::busyChanged, screen.get(),
                   [&reads](bool busy) { reads += busy ? 1 : 0; });

  emit OfflineSync::instance().tablesChanged({"hotel_stays", "hotel_payments"});
  QTest::qWait(50);
  EXPECT_EQ(reads, 0); // not the books' tables

  entry("p9", 90, "2025-04-02", "posted", "cash", "sales", 900);
  emit OfflineSync::instance().tablesChanged({"hotel_journal_entries"});
  emit OfflineSync::instance().tablesChanged({"hotel_journal_lines", "hotel_stays"});
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return table() && column(JournalModel::No).first() == "#90"; }, 30000));
  idle();
  EXPECT_EQ(reads, 1);
  EXPECT_TRUE(find<QPushButton>("choice_posted")->isChecked());
  EXPECT_EQ(filterLabels().first(), "الكل (67)");
  EXPECT_TRUE(screen->journal().expanded.contains("p2"));
  EXPECT_EQ(table()->verticalScrollBar()->value(), 12);
}
