/*
 * Drives the ready reports tab as a user would, then prints one report to a real PDF. A fixed set
 * of May 2024 figures feeds both the tab and the report builder. Widgets are found by object names
 * such as "group:", "tile:" and "chip:", so those names are part of what the tests rely on. The
 * fixture clears the PDF hooks, print fonts and folder preference after each test, because that
 * state outlives a single test.
 */
#include "features/documents/report/hotel_report_pdf.h"
#include "features/ready_reports/hotel_report_builders.h"
#include "features/ready_reports/screens/ready_reports_tab.h"
#include "platform/system/preferences.h"
#include "support/machine_fonts.h"
#include "support/qstring_print.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Money is in thousandths, so 30'000'000 stands for 30,000. The period totals are set by hand and
// not summed from the series, which adds up to 29'500'000. The occupancy 0.6774 is 210 / 310 to
// four decimals.
HotelReport figures() {
  HotelReport r;
  r.from = QDate(2024, 5, 1);
  r.to = QDate(2024, 5, 31);
  r.days = 31;
  for (int d = 0; d < 31; ++d) {
    SeriesPoint p;
    p.bucket = r.from.addDays(d);
    p.totals.roomRevenue = (d % 7 + 1) * 250'000;
    p.totals.occupancy = (d % 5 + 3) / 10.0;
    r.metrics.series.append(p);
  }
  r.metrics.current.roomRevenue = 30'000'000;
  r.metrics.current.soldRoomNights = 210;
  r.metrics.current.availableRoomNights = 310;
  r.metrics.current.occupancy = 0.6774;
  r.receipts = {{u"cash"_s, 12000}, {u"card"_s, 8000}};
  r.extras = {{u"restaurant"_s, 2400}};
  return r;
}

// Reads the visible groups back from object names: mid(6) cuts the six characters of "group:". A
// removed card still parented to the tab would be found too, so call settle() after a change of
// search or chip.
QStringList shownCards(const ReadyReportsTab &tab) {
  QStringList out;
  for (QWidget *w : tab.findChildren<QWidget *>(QRegularExpression(u"^group:"_s)))
    out << w->objectName().mid(6);
  return out;
}

class ReadyReportsTabTest : public ::testing::Test {
protected:
  void TearDown() override {
    HotelDocumentsPdfService::setHooksForTests({});
    PrintFonts::resetForTests();
    Preferences::remove(QString::fromLatin1(HotelDocumentsPdfService::kPdfDirKey));
  }
  // Cards taken out are deleted on a later turn.
  static void settle() {
    // processEvents() alone does not run deferred deletes here, since no event loop is running, so
    // they are sent explicitly first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
};

TEST_F(ReadyReportsTabTest, SearchAndChipsChooseTheCards) {
  ReadyReportsTab tab(u"h1"_s, u"فندق"_s);
  tab.resize(900, 700);
  tab.setReport(figures());
  tab.show();
  settle();
  EXPECT_EQ(shownCards(tab),
            (QStringList{u"الإدارة"_s, u"المال"_s, u"الاستقبال"_s, u"التشغيل"_s}));
  auto *search = tab.findChild<QLineEdit *>(u"readySearch"_s);
  ASSERT_TRUE(search);
  // The spaces around the word check that the tab trims the text before it filters.
  search->setText(u"  daily "_s);
  settle();
  EXPECT_EQ(tab.search(), u"daily"_s);
  EXPECT_EQ(shownCards(tab), QStringList{u"المال"_s});
  EXPECT_TRUE(tab.findChild<QWidget *>(u"tile:dayclose"_s));

  auto *operations = tab.findChild<QPushButton *>(u"chip:التشغيل"_s);
  ASSERT_TRUE(operations);
  // The chip is combined with the search still in the box: "daily" matches a report of the second
  // group, so no card is left.
  operations->click();
  settle();
  EXPECT_TRUE(shownCards(tab).isEmpty()) << "the search matches another group only";
  EXPECT_TRUE(operations->isChecked());
  operations->click();
  EXPECT_TRUE(operations->isChecked()) << "choosing it again keeps it";
  // Clearing the search keeps the chosen chip, so one group comes back and not four.
  search->clear();
  settle();
  EXPECT_EQ(shownCards(tab), QStringList{u"التشغيل"_s});
  tab.findChild<QPushButton *>(u"chip:all"_s)->click();
  settle();
  EXPECT_EQ(shownCards(tab).size(), 4);
  EXPECT_TRUE(tab.findChild<QWidget *>(u"readyInfo"_s));
  // Pictures are written only when VEL_SHOTS names a folder; otherwise this part does nothing.
  const QString shots = qEnvironmentVariable("VEL_SHOTS");
  if (!shots.isEmpty()) {
    QDir().mkpath(shots);
    for (int width : {1000, 600, 420}) {
      tab.resize(width, 900);
      settle();
      tab.grab().save(shots + u"/ready_tab_%1.png"_s.arg(width));
    }
  }
}

// The period in the Arabic banner: both dates read year first, left to right,
// as the line is drawn.
TEST_F(ReadyReportsTabTest, TheBannerShowsBothDatesYearFirst) {
  ReadyReportsTab tab(u"h1"_s, u"فندق"_s);
  tab.setReport(figures());
  auto *info = tab.findChild<QLabel *>(u"readyInfo"_s);
  ASSERT_TRUE(info);
  const QString text = info->text();
  QTextLayout layout(text, info->font());
  QTextOption option;
  // The layout is set right to left to match the Arabic banner. With a left-to-right base
  // direction the order of the digits would prove nothing.
  option.setTextDirection(Qt::RightToLeft);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // A very wide line keeps the whole text on the one line created, so cursorToX can be asked about
  // any position in it.
  line.setLineWidth(100000);
  layout.endLayout();
  for (const QString &date : {u"2024-05-01"_s, u"2024-05-31"_s}) {
    SCOPED_TRACE(date.toStdString());
    const int at = int(text.indexOf(date));
    ASSERT_GE(at, 0);
    // The year's first digit stands left of the day's.
    EXPECT_LT(line.cursorToX(at), line.cursorToX(at + 8));
  }
  if (const QString shots = qEnvironmentVariable("VEL_SHOTS"); !shots.isEmpty()) {
    QDir().mkpath(shots);
    tab.show();
    for (const int width : {1400, 800}) {
      tab.resize(width, 600);
      settle();
      tab.grab().save(shots + u"/ready_banner_%1.png"_s.arg(width));
    }
  }
}

TEST_F(ReadyReportsTabTest, GridColumnsFollowTheCardWidth) {
  const struct {
    // The steps are at 720 and 460, both inclusive: 720 gives three columns and 719 two, 460 gives
    // two and 459 one.
    int width, columns;
  } cases[] = {{1000, 3}, {720, 3}, {719, 2}, {460, 2}, {459, 1}, {200, 1}};
  for (const auto &c : cases)
    EXPECT_EQ(ReadyReportsTab::columnsFor(c.width), c.columns) << c.width;
}

// The whole road of one ready report: built, laid out on its pages, saved and read back.
TEST_F(ReadyReportsTabTest, SummaryPrintsToAPdfThatOpens) {
  test::machineFontsOnly();
  test::TempFolder dir;
  HotelDocumentsPdfService::Hooks hooks;
  // Stands in for the file dialog and answers with a path in the temporary folder. The lambda
  // holds dir by reference, so dir must outlive its use.
  hooks.chooseFile = [&](const QString &, const QString &) {
    return std::optional<QString>(dir.file(u"r.pdf"_s));
  };
  HotelDocumentsPdfService::setHooksForTests(hooks);
  const ReportDoc doc = HotelReportBuilders::overview(figures(), u"فندق فيلمورا"_s);
  const QString code = test::await(HotelReportPdf::print(doc, HotelOut::save));
  // The hooks are cleared here, while dir still exists; TearDown runs only after the test's locals
  // are gone.
  HotelDocumentsPdfService::setHooksForTests({});
  EXPECT_EQ(code, u"saved:"_s + dir.file(u"r.pdf"_s));
  QPdfDocument pdf;
  ASSERT_EQ(pdf.load(dir.file(u"r.pdf"_s)), QPdfDocument::Error::None);
  // The page count of the saved file must agree with the layout plan made from the same document.
  EXPECT_EQ(pdf.pageCount(), HotelReportPdf::plan(doc).size());
  EXPECT_TRUE(pdf.getAllText(0).text().contains(u"RevPAR"_s));
}

} // namespace
