/*
 * Checks a report made of blocks in two stages: plan() divides blocks and table rows among pages
 * from the ReportDoc alone, and pages() draws them with fonts, profile and print time. The plan
 * tests compare compact text forms and running sums; the page tests look up drawn items by text
 * and compare positions in points. Several of them hold the drawn or saved page count against the
 * plan, so heights assumed in planning and heights drawn have to change together. The last test
 * saves a report through a file-choosing hook and reads the PDF back.
 */
#include "test_support.h"

#include "features/documents/report/hotel_report_pdf.h"
#include "features/hotel_common/hotel_profile.h"
#include "platform/system/preferences.h"
#include "support/machine_fonts.h"
#include "support/qstring_print.h"

#include <QDir>
#include <QFile>
#include <QPdfDocument>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Pdf = HotelReportPdf;
using Kind = HotelReportPdf::Element::Kind;

const PrintFontPair kNoto{{u"Noto Sans Arabic"_s, QFont::Bold}, {u"Noto Sans Arabic"_s}};
const QDateTime kIssued(QDate(2025, 3, 7), QTime(7, 5), Qt::UTC); // 09:05 at the hotel

// Row r shows the amount r + 1, and carry holds the same numbers as values, one per row, so the
// sum of the first n rows is n * (n + 1) / 2. Without carrying the table has no column to sum and
// its chunks only say that they continue. The total's amount is a dash, so it cannot be mistaken
// for a carried sum.
RTable table(int rows, bool total, bool carrying = false) {
  RTable t{.title = u"الحركات"_s,
           .headers = {u"البيان"_s, u"التاريخ"_s, u"المبلغ"_s},
           .flex = {3, 2, 2},
           .right = {false, false, true}};
  QList<double> carry;
  for (int r = 0; r < rows; ++r) {
    t.rows.append({u"حركة %1"_s.arg(r + 1), u"2025-03-01"_s, u"%1.00"_s.arg(r + 1)});
    carry.append(r + 1);
  }
  if (total) t.total = QStringList{u"الإجمالي"_s, QString(), u"—"_s};
  if (carrying) {
    t.carryCol = 2;
    t.carry = carry;
  }
  return t;
}

// One letter repeated without spaces: the count alone decides how much room the note is planned to
// take.
RNote note(int chars) {
  return RNote{QString(chars, u'ن')};
}

// Labels count from 1 and values from 0, so tile 1 shows "0".
RKpis tiles(int count) {
  RKpis k;
  for (int i = 0; i < count; ++i)
    k.items.append({.label = u"مؤشر %1"_s.arg(i + 1), .value = u"%1"_s.arg(i)});
  return k;
}

// The period is written with a left-pointing arrow, as on a right-to-left page; the English test
// relies on it being turned round.
ReportDoc doc(QList<RBlock> blocks, bool sign = false) {
  return {.title = u"كشف الخزينة"_s,
          .period = u"2025-03-01 ← 2025-03-31"_s,
          .hotel = u"فندق النخيل"_s,
          .blocks = std::move(blocks),
          .sign = sign};
}

// A plan as text: pages split by " | ", elements by " ": "b<i>" a block, "t<i>:<first>-<end>" a
// table chunk with "c" when it goes on from a page before and "…" when it goes on after, "S" the
// signature.
QString describe(const Pdf::Plan &plan) {
  // The end row is exclusive. The first page of a 100-row table reads "t0:0-26…", the next
  // "t0:26-57c…", and the last "t0:88-100c" without the dots because its chunk is final.
  QStringList pages;
  for (const auto &page : plan) {
    QStringList parts;
    for (const Pdf::Element &e : page) {
      // Tested first because a signature belongs to no block and has no index to print.
      if (e.kind == Kind::signature) {
        parts << u"S"_s;
      } else if (e.kind == Kind::block) {
        parts << u"b%1"_s.arg(e.block);
      } else {
        parts << u"t%1:%2-%3%4%5"_s.arg(e.block)
                     .arg(e.first)
                     .arg(e.end)
                     .arg(e.continuation ? u"c"_s : QString())
                     .arg(e.final ? QString() : u"…"_s);
      }
    }
    pages << parts.join(u' ');
  }
  return pages.join(u" | "_s);
}

// Planning takes neither fonts nor a profile, so these cases need no fixture. A table costs 54
// points plus 20 a row, then 22 for its total or 20 for the line saying it goes on. In the 604
// points of the first page 26 rows and that line take 54 + 520 + 20 = 594; a 27th row would need
// 614. Changing one of these heights moves the row ranges expected below.
TEST(HotelReportPdfPlan, BlocksAndTableChunksFallOnThePlannedPages) {
  const struct {
    const char *what;
    ReportDoc doc;
    QString pages;
  } cases[] = {
      {"no blocks: one empty page", doc({}), u""_s},
      {"no blocks, signed: the signature alone", doc({}, true), u"S"_s},
      {"a table that fits is drawn whole with its total", doc({table(10, true)}), u"t0:0-10"_s},
      {"a long table goes on over pages, 26 rows under the header band then 31",
       doc({table(100, true)}), u"t0:0-26… | t0:26-57c… | t0:57-88c… | t0:88-100c"_s},
      {"carrying costs a row on continuation pages", doc({table(100, true, true)}),
       u"t0:0-26… | t0:26-56c… | t0:56-86c… | t0:86-100c"_s},
      {"fewer than three rows left: the table starts on a new page, whole",
       doc({tiles(36), table(5, true)}), u"b0 | t1:0-5"_s},
      {"one or two rows that do not fit move whole too", doc({tiles(36), table(2, true)}),
       u"b0 | t1:0-2"_s},
      {"rows fit but not with the total row: the last row moves on with it",
       // 604 - 470 = 134 left: 54 + 3 * 20 + 22 = 136 does not fit, 54 + 3 * 20 + 20 does.
       doc({table(0, true), tiles(20), note(105 * 4), table(3, true)}),
       u"t0:0-0 b1 b2 t3:0-2… | t3:2-3c"_s},
      {"a table without rows costs 74 and is one final chunk", doc({table(0, true), tiles(4)}),
       u"t0:0-0 b1"_s},
      {"content that fills the first page exactly leaves no empty page",
       doc({table(25, true), note(0)}), u"t0:0-25 b1"_s},
      {"a signature that no longer fits starts a new page", doc({table(25, true), note(0)}, true),
       u"t0:0-25 b1 | S"_s},
      {"a block taller than a page stands alone", doc({note(10), note(105 * 60), note(10)}),
       u"b0 | b1 | b2"_s},
      {"five tiles make two lines", doc({tiles(5), tiles(36)}), u"b0 | b1"_s},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The whole plan is compared as one string, so a failure shows at once which rows or blocks
    // moved to another page.
    EXPECT_EQ(describe(Pdf::plan(c.doc)), c.pages);
  }
}

// The chunks end after rows 26, 56, 86 and 100, so the sums handed on are 351, 1596 and 3741, and
// all rows add up to 5050.
TEST(HotelReportPdfPlan, CarriedSumsRunFromChunkToChunk) {
  const ReportDoc report = doc({table(100, true, true)});
  const Pdf::Plan plan = Pdf::plan(report);
  ASSERT_EQ(plan.size(), 4);
  double expected = 0;
  for (const auto &page : plan) {
    // The table is the only block and there is no signature, so the first element of each page is
    // its chunk.
    const Pdf::Element &chunk = page.first();
    // Checked before this page's rows are added: carried covers earlier pages only, and is 0 on
    // the first.
    EXPECT_DOUBLE_EQ(chunk.carried, expected) << "opens with the sum of the earlier pages";
    for (qsizetype r = chunk.first; r < chunk.end; ++r)
      expected += r + 1;
    // The final chunk ends with the table's total instead, so its subtotal is not looked at.
    if (!chunk.final) {
      EXPECT_DOUBLE_EQ(chunk.subtotal, expected);
    }
  }
  EXPECT_DOUBLE_EQ(expected, 5050);
}

class HotelReportPdfPages : public testing::Test {
protected:
  // These settings are shared by the whole process; without the reset an English profile or a file
  // hook would leak into the next test.
  void TearDown() override {
    HotelProfile::resetForTests();
    HotelDocumentsPdfService::setHooksForTests({});
    PrintFonts::resetForTests();
    Preferences::remove(QString::fromLatin1(HotelDocumentsPdfService::kPdfDirKey));
  }
  // Has to run before pages(), since the wording and direction are fixed when the pages are laid
  // out.
  static void english() {
    HotelProfile::notifier().setValue(
        HotelProfileData::defaults().with({{u"language"_s, u"en"_s}}));
  }
  // Font and print time are fixed, so the drawn pages do not depend on the machine's clock.
  static PageModel pages(const ReportDoc &report) { return Pdf::pages(report, kNoto, {}, kIssued); }
  // Finds the Arabic wording only and gives null if it is missing, so callers assert before using
  // it; the English test searches for its own wording.
  static const PrintItem *footer(const PrintPage &page) {
    return page.findText(u"صدر من منظومة زنتافو · "_s);
  }
};

TEST_F(HotelReportPdfPages, LongTableRepeatsItsHeadAndCarriesItsSumUnderTheBands) {
  const ReportDoc report = doc({table(100, true, true)}, true);
  const PageModel model = pages(report);
  const int count = int(Pdf::plan(report).size());
  // A planned page drawn taller than its paper would spill onto an extra one, and the counts would
  // differ.
  ASSERT_EQ(model.pageCount(), count) << "every planned page fits its paper";
  // Holds the sum printed at the foot of one page until the next turn of the loop compares it with
  // the opening sum there.
  QString carried;
  for (int p = 0; p < count; ++p) {
    SCOPED_TRACE(p);
    const PrintPage &page = model.pages[p];
    const QStringList texts = page.texts();
    const PrintItem *foot = footer(page);
    ASSERT_TRUE(foot);
    EXPECT_TRUE(page.findText(u"صفحة %1 من %2"_s.arg(p + 1).arg(count)));
    for (const PrintItem &item : page.items) {
      const qreal footLine = foot->rect.center().y();
      // The footer has several texts side by side, such as the page number. Whatever crosses the
      // middle of the footer line counts as part of it and is left out of the overlap check.
      const bool inFooter = item.rect.top() <= footLine && item.rect.bottom() >= footLine;
      if (item.kind == PrintItem::Kind::Text && !inFooter) {
        EXPECT_LE(item.rect.bottom(), foot->rect.top() + 0.01) << item.text.toStdString();
      }
    }
    EXPECT_TRUE(texts.contains(u"المبلغ"_s)) << "the header row on every page";
    // The first page has the plain table title, the period's label and the full heading; later
    // pages have the title marked as continued and a short line with the report's name.
    EXPECT_EQ(texts.contains(u"الحركات (تابع)"_s), p > 0);
    EXPECT_EQ(texts.contains(u"الفترة: "_s), p == 0);
    EXPECT_EQ(texts.contains(u"كشف الخزينة · "_s), p > 0);
    EXPECT_TRUE(texts.contains(u"2025-03-07 09:05"_s));
    if (p > 0) {
      // The amount is drawn right after its label, so it is the next entry in the page's texts.
      const qsizetype at = texts.indexOf(u"المنقول من الصفحة السابقة"_s);
      ASSERT_GE(at, 0);
      EXPECT_EQ(texts.at(at + 1), carried) << "the sum the page before ended with";
    }
    const qsizetype so = texts.indexOf(u"المجموع حتى هنا (يتبع في الصفحة التالية)"_s);
    EXPECT_EQ(so >= 0, p < count - 1);
    // Updated only after the check above, so each page is compared with the one before it and not
    // with itself. The last page has no such line, and the value from the page before stays for
    // the final check.
    if (so >= 0) carried = texts.at(so + 1);
  }
  // 86 * 87 / 2 = 3741.
  EXPECT_EQ(carried, u"3741.00"_s) << "rows 1 to 86 before the last page";
  const QStringList last = model.pages.last().texts();
  EXPECT_TRUE(last.contains(u"الإجمالي"_s));
  EXPECT_TRUE(last.contains(u"اعتمده (المدير)"_s));
}

TEST_F(HotelReportPdfPages, RowsKeepTheirPlannedHeightsAndColumns) {
  // The first row has one cell for three columns and the second has four: a short row must be
  // drawn without its missing cells, and a long one loses the extra.
  RTable t = table(3, true);
  t.rows[0] = {u"قصير"_s};
  t.rows[1].append(u"زائد"_s);
  const PageModel model = pages(doc({t, table(0, true)}));
  ASSERT_EQ(model.pageCount(), 1);
  const PrintPage &page = model.pages.first();
  const QStringList texts = page.texts();
  EXPECT_FALSE(texts.contains(u"زائد"_s)) << "cells beyond the headers are not drawn";
  // The second table has no rows, so it shows this notice once, and its total is dropped although
  // one is set.
  EXPECT_EQ(texts.count(u"لا توجد بيانات في هذه الفترة"_s), 1);
  EXPECT_EQ(texts.count(u"الإجمالي"_s), 1) << "an empty table shows no total";
  const PrintItem *first = page.findText(u"قصير"_s);
  const PrintItem *second = page.findText(u"حركة 2"_s);
  const PrintItem *third = page.findText(u"حركة 3"_s);
  ASSERT_TRUE(first && second && third);
  // 20 points is the row height the plan counts with; a row with missing cells keeps it too.
  EXPECT_NEAR(third->rect.top() - second->rect.top(), 20, 0.01);
  EXPECT_NEAR(second->rect.top() - first->rect.top(), 20, 0.01);
  // Right to left: the first column at the right, the amount aligned to the left end.
  const PrintItem *amount = page.findText(u"2.00"_s);
  ASSERT_TRUE(amount);
  EXPECT_GT(second->rect.left(), amount->rect.right());
  // "Right" in the table's flags means the end of the line, which on a right-to-left page is the
  // left side.
  EXPECT_TRUE(amount->align & Qt::AlignLeft);
}

// The total row's label takes the width of the empty cells before it: in its own column of
// two sevenths it would be cut with "…".
TEST_F(HotelReportPdfPages, TotalLabelSpreadsOverTheEmptyCellsBeforeIt) {
  // Longer than its own column can show. The cell before it in the total row is empty, so the
  // label may take both columns, four sevenths of the width.
  const QString label = u"إجمالي المصروفات  ←  الربح التشغيلي 252,965.43"_s;
  RTable t{.title = u"المصروفات"_s,
           .headers = {u"الرمز"_s, u"البند"_s, u"الفترة"_s},
           .flex = {2, 2, 3},
           .right = {false, false, true},
           .rows = {{u"5010"_s, u"الرواتب"_s, u"(20,050.00)"_s}},
           .total = QStringList{QString(), label, u"(25,596.00)"_s}};
  const PageModel model = pages(doc({t}));
  const PrintItem *drawn = model.pages.first().findText(u"إجمالي المصروفات"_s);
  ASSERT_TRUE(drawn);
  // The full text must match: a label that was cut would end in "…".
  EXPECT_EQ(drawn->text, label);
  const PrintItem *code = model.pages.first().findText(u"5010"_s);
  ASSERT_TRUE(code);
  // The right edges are compared because a right-to-left line begins there.
  EXPECT_NEAR(drawn->rect.right(), code->rect.right(), 0.01) << "starts at the code column";
}

TEST_F(HotelReportPdfPages, ChartsBarsAndTilesDrawTheirFigures) {
  // 17 columns with values from 0 to 160, enough for the value labels to be left out while the
  // names under the columns stay.
  RColumns many{.title = u"الإيراد اليومي"_s};
  for (int i = 0; i < 17; ++i)
    many.points.append({u"%1"_s.arg(i + 1), double(i * 10)});
  RColumns few{.title = u"قليلة"_s, .points = {{u"أ"_s, 0}, {u"ب"_s, -5}}};
  // Both values are zero, so their sum is too, and the share has to come out as 0% instead of a
  // division by zero.
  RBars zero{
      .title = u"المصروفات"_s, .items = {{u"كهرباء"_s, 0}, {u"مياه"_s, 0}}, .showShare = true};
  RKpis five = tiles(5);
  five.items[1].sub = u"+4%"_s;
  const PageModel model = pages(doc({many, few, zero, five}));
  ASSERT_EQ(model.pageCount(), 1);
  const PrintPage &page = model.pages.first();
  const QStringList texts = page.texts();
  EXPECT_FALSE(texts.contains(u"160.00"_s)) << "17 columns show no value labels";
  EXPECT_TRUE(texts.contains(u"17"_s));
  EXPECT_TRUE(texts.contains(u"-5.00"_s)) << "few columns are labelled";
  // The escapes are Unicode's left-to-right isolate and its end mark, which keep the percentage in
  // order between Arabic texts.
  EXPECT_EQ(texts.count(u"0.00  (\u20660%\u2069)"_s), 2);
  // Bars of values at zero or below stand 2 points high, in report blue.
  int blue = 0;
  for (const PrintItem &item : page.items) {
    // Fill and width together pick out the chart columns: 17 from the first chart and 2 from the
    // second give the 19 expected below. Three of them, the two zeros and the -5, have the least
    // height.
    if (item.kind == PrintItem::Kind::Box && item.box.fill == ReportPalette::blue &&
        item.rect.width() == 12) {
      ++blue;
      if (item.rect.height() < 3) {
        EXPECT_NEAR(item.rect.height(), 2, 0.01);
      }
    }
  }
  EXPECT_EQ(blue, 19);
  const PrintItem *tile1 = page.findText(u"مؤشر 1"_s);
  const PrintItem *tile5 = page.findText(u"مؤشر 5"_s);
  ASSERT_TRUE(tile1 && tile5);
  // Four tiles fill a line, so the fifth goes 64 points lower and lines up with the first at the
  // right.
  EXPECT_NEAR(tile5->rect.top() - tile1->rect.top(), 64, 1) << "the fifth tile starts line two";
  EXPECT_NEAR(tile5->rect.right(), tile1->rect.right(), 0.01) << "in the first slot";
  EXPECT_TRUE(texts.contains(u"+4%"_s));
}

// On an Arabic page figures keep their order: a text without Arabic letters runs left to right
// ("0–30" would read "30–0", "+60" "60+", "-12.8%" "12.8%-"), a period worded in Arabic keeps
// its date left to right (not "31-03-2025"), and a bar's share stays "35%" after the
// currency's letters.
TEST_F(HotelReportPdfPages, FiguresKeepTheirOrderOnAnArabicPage) {
  RTable aging{.title = u"أعمار الديون"_s,
               .headers = {u"الوكالة"_s, u"0–30"_s, u"+60"_s},
               .flex = {2, 1, 1},
               .right = {false, true, true}};
  aging.rows.append({u"وكالة الصحراء"_s, u"-19.00"_s, u"12.00 د.ل"_s});
  // The values add up to 100, so the shares equal the amounts: 35 of 100 is 35%. The given format
  // prints no decimals and puts Arabic currency letters before the share.
  RBars bars{.title = u"حسب الوسيلة"_s,
             .items = {{u"نقدي"_s, 35}, {u"شيك"_s, 65}},
             .fmt = [](double units) { return QString::number(units) + u" د.ل"_s; },
             .showShare = true};
  RKpis change{{{.label = u"صافي الإيرادات"_s, .value = u"1.00"_s, .sub = u"-41.13 (-12.8%)"_s}}};
  ReportDoc report = doc({aging, bars, change});
  // Replaces the plain range with words and a date, so that the line runs right to left while the
  // date inside it must not.
  report.period = u"حتى 2025-03-31"_s;
  const PageModel model = pages(report);
  ASSERT_EQ(model.pageCount(), 1);
  // Marks that wrap a left-to-right run inside Arabic text. They are part of the drawn string, so
  // the expected texts need them too.
  const QString lri(QChar(0x2066)), pdi(QChar(0x2069));
  const struct {
    QString text;
    Qt::LayoutDirection direction;
  } cases[] = {
      {u"0–30"_s, Qt::LeftToRight},
      {u"+60"_s, Qt::LeftToRight},
      {u"-19.00"_s, Qt::LeftToRight},
      {u"-41.13 (-12.8%)"_s, Qt::LeftToRight},
      {u"2025-03-07 09:05"_s, Qt::LeftToRight},
      {u"الوكالة"_s, Qt::RightToLeft},
      {u"12.00 د.ل"_s, Qt::RightToLeft},
      {u"حتى "_s + lri + u"2025-03-31"_s + pdi, Qt::RightToLeft},
      {u"35 د.ل  ("_s + lri + u"35%"_s + pdi + u")"_s, Qt::RightToLeft},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // Compares the whole text of an item, since a figure such as a date can also be part of a
    // longer line that runs in the other direction.
    const auto item = std::find_if(
        model.pages.first().items.begin(), model.pages.first().items.end(),
        [&](const PrintItem &i) { return i.kind == PrintItem::Kind::Text && i.text == c.text; });
    // Stops here when nothing matches, because the end iterator must not be dereferenced on the
    // next line.
    ASSERT_NE(item, model.pages.first().items.end());
    EXPECT_EQ(item->direction, c.direction);
  }
}

TEST_F(HotelReportPdfPages, EnglishPagesRunLeftToRight) {
  english();
  // 40 rows need 54 + 800 + 22 = 876 points, more than the first page's 604, so 26 rows stay there
  // and 14 go on.
  const PageModel model = pages(doc({table(40, true)}));
  ASSERT_EQ(model.pageCount(), 2);
  const PrintPage &first = model.pages.first();
  const PrintItem *title = first.findText(u"كشف الخزينة"_s);
  EXPECT_TRUE(first.findText(u"Period: "_s));
  // The strip alone gives the period; the band's number slot holds the print date.
  EXPECT_EQ(first.texts().filter(u"2025-03-01 → 2025-03-31"_s).size(), 1);
  EXPECT_TRUE(first.findText(u"Printed"_s));
  EXPECT_FALSE(first.findText(u"No."_s)) << "a report has no number";
  EXPECT_EQ(first.texts().count(u"كشف الخزينة"_s), 1) << "the title is said once";
  ASSERT_TRUE(title);
  // Half of the A4 width in points: the title must start in the left half of the page.
  EXPECT_LT(title->rect.left(), 595.0 / 2);
  EXPECT_TRUE(first.findText(u"Page 1 of 2"_s));
  // This table carries no sums, so the foot of the page has the plain continuation line.
  EXPECT_TRUE(first.findText(u"— continues on next page —"_s));
  const PrintPage &second = model.pages.last();
  EXPECT_TRUE(second.findText(u"الحركات (cont.)"_s));
  EXPECT_TRUE(second.texts().contains(u"2025-03-01 → 2025-03-31"_s));
  EXPECT_TRUE(second.findText(u"Issued by Zentavo system · "_s));
}

TEST_F(HotelReportPdfPages, NoteLongerThanAPageStillNumbersEveryPage) {
  const PageModel model = pages(doc({note(105 * 90)}));
  // Taken from the drawn pages and not from the plan, which gives a block taller than a page just
  // one page. The layout spreads it over more, and the "x of y" in the footers has to follow that
  // real number.
  const int count = model.pageCount();
  ASSERT_GE(count, 2);
  for (int p = 0; p < count; ++p)
    EXPECT_TRUE(model.pages[p].findText(u"صفحة %1 من %2"_s.arg(p + 1).arg(count))) << p;
}

// The whole road: fonts of this machine, the save road of the document service, the PDF read
// back. With VEL_SHOTS set the file is also kept there to look at.
TEST_F(HotelReportPdfPages, SavedReportOpensWithItsPages) {
  test::machineFontsOnly();
  test::TempFolder dir;
  QString offered;
  HotelDocumentsPdfService::Hooks hooks;
  // Notes the suggested name but always answers with the same path, so the file can be found
  // whatever the report is called.
  hooks.chooseFile = [&](const QString &suggested, const QString &) {
    offered = suggested;
    return std::optional<QString>(dir.file(u"r.pdf"_s));
  };
  HotelDocumentsPdfService::setHooksForTests(hooks);
  RBars bars{.title = u"المقبوضات حسب الطريقة"_s,
             .items = {{u"نقدي"_s, 1200}, {u"بطاقة"_s, 800}, {u"تحويل"_s, 300}},
             .showShare = true};
  RColumns chart{.title = u"الإيراد اليومي"_s};
  // Gives twelve uneven heights that are the same on each run: day 1 is 37 % 11 = 4, so 400, day 2
  // is 800 and day 11 is 0. Days are padded to two digits in the labels.
  for (int d = 1; d <= 12; ++d)
    chart.points.append({u"03-%1"_s.arg(d, 2, 10, QLatin1Char('0')), double((d * 37) % 11) * 100});
  RKpis kpis = tiles(5);
  kpis.items[1].color = ReportPalette::green;
  kpis.items[1].sub = u"+12.5%"_s;
  kpis.items[1].subColor = ReportPalette::green;
  // Puts each kind of block into one signed report, with a table long enough to cross pages and
  // carry sums.
  const ReportDoc report =
      doc({kpis, RNote{u"الأرقام بالدينار الليبي، وتشمل الحركات المرحّلة حتى نهاية الفترة."_s},
           chart, bars, table(70, true, true)},
          true);

  const QString code = test::await(Pdf::print(report, HotelOut::save));
  EXPECT_EQ(code, u"saved:"_s + dir.file(u"r.pdf"_s));
  // The space in the title becomes a hyphen in the file name.
  EXPECT_EQ(offered,
            u"report_كشف-الخزينة_"_s + QDate::currentDate().toString(u"yyyy-MM-dd"_s) + u".pdf"_s);
  QPdfDocument pdf;
  ASSERT_EQ(pdf.load(dir.file(u"r.pdf"_s)), QPdfDocument::Error::None);
  // Drawn in the fonts chosen at run time, the report still has to keep to the planned pages.
  EXPECT_EQ(pdf.pageCount(), Pdf::plan(report).size());
  EXPECT_TRUE(pdf.getAllText(0).text().contains(u"الخزينة"_s));
  EXPECT_NEAR(pdf.pagePointSize(0).width(), 595.28, 1);
  const QString shots = qEnvironmentVariable("VEL_SHOTS");
  if (!shots.isEmpty()) {
    QDir().mkpath(shots);
    // QFile::copy does not overwrite an existing file, so the one from an earlier run is removed
    // first.
    QFile::remove(shots + u"/report.pdf"_s);
    QFile::copy(dir.file(u"r.pdf"_s), shots + u"/report.pdf"_s);
  }
}

} // namespace
