/*
 * Builds hotel report pages from made-up sections and checks the laid-out items, then follows
 * documents through saving. The layout tests turn sections into a PageModel with a fixed font pair
 * and date, and compare texts and rectangles in points. The save tests install a chooseFile hook,
 * wait for the print call and look at the returned code, the offered names, the dates or the PDF
 * itself. Profile, hooks, fonts, one preference and the clock outlive a test, so the fixture or a
 * guard puts them back.
 */
#include "test_support.h"

#include "features/documents/document_texts.h"
#include "features/documents/hotel_documents_pdf_service.h"
#include "features/documents/hotel_invoice_document.h"
#include "features/documents/report/hotel_report_pdf.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hotel_profile.h"
#include "platform/print/print_layout.h"
#include "platform/system/preferences.h"
#include "support/machine_fonts.h"
#include "support/qstring_print.h"
#include "support/time_zone.h"

#include <QPdfDocument>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Service = HotelDocumentsPdfService;

// The layout tests pass this pair in directly. Only the tests that save a document leave the
// choice of fonts to the print calls, which take no font argument.
const PrintFontPair kNoto{{u"Noto Sans Arabic"_s, QFont::Bold}, {u"Noto Sans Arabic"_s}};
const QString kFooterAr = u"صدر من منظومة زنتافو · شركة زنتافو ذ.م.م"_s;

// Makes count * rows lines with distinct labels: sections(3, 40) gives 120, from "1-1" to "3-40".
// Titles and lines start with different words, which is how the tests tell them apart on a
// laid-out page. Amounts begin at 0.00 and rise by 10.
QList<HotelReportSection> sections(int count, int rows) {
  QList<HotelReportSection> out;
  for (int s = 0; s < count; ++s) {
    HotelReportSection section{u"القسم %1"_s.arg(s + 1), {}};
    for (int r = 0; r < rows; ++r)
      section.rows.append({u"البند %1-%2"_s.arg(s + 1).arg(r + 1), u"%1.00 د.ل"_s.arg(r * 10)});
    out.append(section);
  }
  return out;
}

class HotelReportDocument : public testing::Test {
protected:
  // A test's hooks hold references to its local variables, which are gone once its body returns.
  // Clearing them here keeps a later test from calling into dead objects.
  void TearDown() override {
    HotelProfile::resetForTests();
    Service::setHooksForTests({});
    PrintFonts::resetForTests();
    Preferences::remove(QString::fromLatin1(Service::kPdfDirKey));
  }
  // Starts from the defaults on each call, so in a loop over cases nothing set for one case
  // remains in the next.
  static void profile(const HotelProfileData::Values &values) {
    HotelProfile::notifier().setValue(HotelProfileData::defaults().with(values));
  }
  static PageModel report(const QList<HotelReportSection> &list, const QImage &logo = {}) {
    return PrintLayout::layout(Service::reportDoc(kNoto, logo, Service::zvLogo(), u"فندق"_s,
                                                  u"2025-03-01 ← 2025-03-31"_s, list,
                                                  QDate(2025, 3, 7)));
  }
};

TEST_F(HotelReportDocument, LinesFlowOverPagesUnderTheHeaderOnceAndTheFooterOnEach) {
  // 3 sections of 40 rows make the 120 lines counted below.
  const PageModel model = report(sections(3, 40));
  ASSERT_GE(model.pageCount(), 3);
  int lines = 0;
  for (int p = 0; p < model.pageCount(); ++p) {
    SCOPED_TRACE(p);
    const PrintPage &page = model.pages[p];
    EXPECT_EQ(bool(page.findText(u"تقرير الفندق"_s)), p == 0);
    const PrintItem *footer = page.findText(kFooterAr);
    ASSERT_TRUE(footer);
    for (const PrintItem &item : page.items) {
      if (!item.text.startsWith(u"البند"_s)) continue;
      ++lines;
      // Both rectangles are in page coordinates with y growing downwards: a line must end at least
      // 9 points above the footer text and start no higher than 28 points from the top edge.
      EXPECT_LE(item.rect.bottom(), footer->rect.top() - 9) << "above the footer band";
      EXPECT_GE(item.rect.top(), 28);
    }
  }
  EXPECT_EQ(lines, 120) << "every line once, none lost or repeated";
  // A section title never ends a page without its first line under it.
  for (const PrintPage &page : model.pages) {
    const QStringList texts = page.texts();
    const qsizetype at = texts.indexOf(QRegularExpression(u"^القسم"_s));
    if (at >= 0) {
      EXPECT_LT(at + 1, texts.size());
    }
  }
}

TEST_F(HotelReportDocument, HeaderBandKeepsItsHeightWhateverItHolds) {
  // The pixels of a new QImage are uninitialised, so it is filled before it is drawn.
  QImage logo(300, 120, QImage::Format_RGB32);
  logo.fill(Qt::darkGreen);
  const struct {
    const char *what;
    HotelProfileData::Values profile;
    QImage logo;
    QString title;
  } cases[] = {
      {"bare profile, no logo", {}, {}, u"تقرير الفندق"_s},
      {"address and phones, a logo",
       {{u"business_name"_s, u"فندق النخيل"_s},
        {u"mobile"_s, u"0912345678"_s},
        {u"city"_s, u"طرابلس"_s},
        {u"street"_s, u"شارع عمر المختار"_s}},
       logo,
       u"تقرير الفندق"_s},
      {"a title far too long for one line", {}, {}, QString(40, QChar(0x0645)) + u" تقرير"_s},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    profile(c.profile);
    // The document holds nothing but the header, so each item on the page belongs to the band and
    // can be checked against it.
    PrintDoc doc = Service::page(kNoto, QMarginsF(28, 28, 28, 28));
    doc.add(Service::header(kNoto, c.logo, c.title, u"فندق"_s, u"ZV-0012"_s, u"2025-03-07"_s));
    const PrintPage page = PrintLayout::layout(doc).pages.first();
    ASSERT_EQ(page.items.first().kind, PrintItem::Kind::Box);
    // Relies on drawing order: the band's own box comes first, then the logo or tile at index 1.
    // An item drawn before either would shift these lookups.
    const QRectF band = page.items.first().rect;
    EXPECT_DOUBLE_EQ(band.height(), Service::kHeaderHeight);
    for (const PrintItem &item : page.items) {
      // The band is widened by 0.01 on each side so that rounding in the layout does not count as
      // sticking out.
      EXPECT_TRUE(band.adjusted(-0.01, -0.01, 0.01, 0.01).contains(item.rect))
          << item.text.toStdString();
    }
    EXPECT_EQ(page.items.first().box.corners, PrintBox::Top);
    // Right to left: the logo or the initial's tile at the right, the number at the left.
    const PrintItem &square = page.items.at(1);
    // The square ends 22 points inside the band's right edge, with or without a logo; a null logo
    // turns it from an image into a box.
    EXPECT_NEAR(square.rect.right(), band.right() - 22, 0.01);
    EXPECT_EQ(square.kind, c.logo.isNull() ? PrintItem::Kind::Box : PrintItem::Kind::Image);
    EXPECT_LT(page.findText(u"ZV-0012"_s)->rect.right(), band.center().x());
  }
}

// The profile's language changes the wording of the bands but neither the report's title nor the
// direction of the page. A Latin label is itself set left to right, yet still stands at the right,
// where the line starts.
TEST_F(HotelReportDocument, EnglishHotelKeepsTheArabicPageWithEnglishBands) {
  profile({{u"language"_s, u"en"_s}});
  const PageModel model = report({{u"Revenue"_s, {{u"Rooms"_s, u"1200.00 LYD"_s}}}});
  ASSERT_EQ(model.pageCount(), 1);
  const PrintPage &page = model.pages.first();
  EXPECT_TRUE(page.findText(u"تقرير الفندق"_s));
  EXPECT_TRUE(page.findText(u"Period"_s)) << "the period's label, not a number's";
  EXPECT_FALSE(page.findText(u"No."_s));
  EXPECT_TRUE(page.findText(u"Issued by Zentavo system · Zentavo Co."_s));
  const PrintItem *label = page.findText(u"Rooms"_s);
  ASSERT_TRUE(label);
  EXPECT_EQ(label->direction, Qt::LeftToRight);
  EXPECT_GT(label->rect.center().x(), page.findText(u"1200.00 LYD"_s)->rect.center().x())
      << "the label at the start of a right-to-left line";
}

TEST_F(HotelReportDocument, EmptyReportIsOnePageAndAnEmptySectionItsTitle) {
  // No sections still give a page, so a saved report is never a PDF without pages.
  EXPECT_EQ(report({}).pageCount(), 1);
  const PageModel titled = report({{u"الخصومات"_s, {}}});
  ASSERT_EQ(titled.pageCount(), 1);
  EXPECT_TRUE(titled.pages.first().findText(u"الخصومات"_s));
  EXPECT_TRUE(titled.pages.first().findText(kFooterAr));
}

// The whole road: fonts of this machine, the layout, the save road, and the PDF read back.
TEST_F(HotelReportDocument, SavedReportOpensWithItsPagesAndArabicText) {
  test::machineFontsOnly();
  test::TempFolder dir;
  QString offered;
  Service::Hooks hooks;
  // Answers in place of the user and notes the suggested name. The answer has no suffix on
  // purpose: "r" must come back as "r.pdf" in the code and on disk.
  hooks.chooseFile = [&](const QString &suggested, const QString &) {
    offered = suggested;
    return std::optional<QString>(dir.file(u"r"_s));
  };
  Service::setHooksForTests(hooks);

  const QString code = test::await(Service::printReport(
      u"فندق النخيل"_s, HotelOut::save, u"2025-03-01 ← 2025-03-31"_s, sections(2, 45)));
  EXPECT_EQ(code, u"saved:"_s + dir.file(u"r.pdf"_s));
  EXPECT_EQ(offered, Service::reportName(BusinessClock::hotelDate()) + u".pdf"_s);
  QPdfDocument pdf;
  ASSERT_EQ(pdf.load(dir.file(u"r.pdf"_s)), QPdfDocument::Error::None);
  // The same 90 lines laid out with kNoto must take as many pages as the saved file. More than one
  // is required, so that the last page's footer is read from a different page than the words
  // below.
  const int pages = report(sections(2, 45)).pageCount();
  ASSERT_GT(pages, 1);
  EXPECT_EQ(pdf.pageCount(), pages);
  // Words are looked up one by one, so the check does not hang on the order or spacing in which
  // the reader returns right-to-left text.
  const QString first = pdf.getAllText(0).text();
  for (const QString &word : {u"تقرير"_s, u"الفندق"_s, u"النخيل"_s, u"البند"_s}) {
    SCOPED_TRACE(word.toStdString());
    EXPECT_TRUE(first.contains(word)) << first.left(200).toStdString();
  }
  // A4 is 210 mm wide, which is 210 / 25.4 * 72 = 595.28 points.
  EXPECT_NEAR(pdf.pagePointSize(0).width(), 595.28, 1);
  EXPECT_TRUE(pdf.getAllText(pages - 1).text().contains(u"زنتافو"_s));
}

// Printed at 23:30 UTC with the device in UTC, a report, a ready report and a stay document
// are dated on the hotel's day (UTC+2), the next one, and the reports' offered names follow.
TEST_F(HotelReportDocument, DocumentsAreDatedOnTheHotelsDay) {
  const test::TimeZone device("UTC");
  // 23:30 UTC is 01:30 on 1 July at UTC+2, so a date taken from the device would be 30 June and
  // fail below.
  BusinessClock::setNowForTests(
      [] { return QDateTime(QDate(2025, 6, 30), QTime(23, 30), Qt::UTC); });
  // TearDown does not restore the clock, so this guard does, even if the test returns early.
  const auto realClock = qScopeGuard([] { BusinessClock::setNowForTests(nullptr); });
  test::machineFontsOnly();
  test::TempFolder dir;
  QStringList offered;
  Service::Hooks hooks;
  // Accepts each suggested name as it is, so documents offered under different names go to
  // different files.
  hooks.chooseFile = [&](const QString &suggested, const QString &) {
    offered << suggested;
    return std::optional<QString>(dir.file(suggested));
  };
  Service::setHooksForTests(hooks);
  const QDate hotelDay(2025, 7, 1);

  test::await(Service::printReport(u"فندق النخيل"_s, HotelOut::save, u"الفترة"_s, sections(1, 2)));
  QDate stayDay;
  // Stands in for a real stay document: it keeps the date that print hands to its builder and
  // returns a page with a single blank block.
  const HotelStayDocument::Builder stay = [&](const PrintFontPair &fonts, const QImage &,
                                              const QImage &, const QDate &today) {
    stayDay = today;
    PrintDoc doc = Service::page(fonts, QMarginsF(28, 28, 28, 28), Qt::RightToLeft);
    doc.add(PrintBlock::space(10));
    return doc;
  };
  test::await(HotelStayDocument::print(stay, u"stay"_s, HotelOut::save));
  ReportDoc ready;
  ready.title = u"ملخص"_s;
  test::await(HotelReportPdf::print(ready, HotelOut::save));
  // The report is printed first, so its name is at index 0; value() gives an empty string rather
  // than failing if nothing was offered. The ready report is searched for by name, whatever its
  // place in the list.
  EXPECT_EQ(offered.value(0), Service::reportName(hotelDay) + u".pdf"_s);
  EXPECT_EQ(stayDay, hotelDay);
  EXPECT_TRUE(offered.contains(u"report_ملخص_2025-07-01.pdf"_s))
      << offered.join(u" | "_s).toStdString();
}

// Month and day are padded to two digits, so 7 March gives "03-07".
TEST(HotelReportName, IsTheDayOfTheReport) {
  EXPECT_EQ(Service::reportName(QDate(2025, 3, 7)), u"report_2025-03-07"_s);
}

} // namespace
