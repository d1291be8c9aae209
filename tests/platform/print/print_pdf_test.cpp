/*
 * Lays out documents, turns them into PDF and reads the files back with QPdfDocument, so that what
 * is checked is what a reader finds and not what the layout planned. PrintLayout::layout makes a
 * PageModel from a PrintDoc; the model then goes to PrintPdf::write for bytes, or to
 * PrintPainter::paintOn for a QPrinter that writes PDF. Both tests pass the PDF through a file in
 * a temporary folder, and check that it loads and has two pages before they look at a page's text.
 */
#include "platform/print/print_layout.h"
#include "platform/print/print_painter.h"
#include "platform/print/print_pdf.h"
#include "platform/print/printers.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// An Arabic document of two pages written to PDF and read back: the PDF opens, has its pages
// and carries the Arabic words as text.
TEST(PrintPdf, ArabicDocumentOpensWithItsPagesAndWords) {
  const QString family = u"Noto Sans Arabic"_s;
  // Checked first, since with the family missing Qt would draw in another font, and the row
  // heights and page count below could change.
  ASSERT_TRUE(QFontDatabase::families().contains(family));

  PrintDoc doc;
  doc.direction = Qt::RightToLeft;
  doc.fontFamily = family;
  doc.header = [] {
    PrintBox card;
    card.fill = QColor(0x1e, 0x3a, 0x8a);
    card.fillEnd = QColor(0x3b, 0x82, 0xf6);
    card.gradient = Qt::Horizontal;
    card.radius = 8;
    card.corners = PrintBox::Top;
    PrintTextStyle title{.size = 18, .weight = QFont::Bold, .color = Qt::white};
    return PrintBlock::row({PrintBlock::textBlock(u"فاتورة ضريبية"_s, title),
                            PrintBlock::pill(u"مدفوعة"_s, {.size = 9}, QColor(0xdc, 0xfc, 0xe7)),
                            PrintBlock::qr(u"https://example.com/فاتورة/17"_s, 60)},
                           12)
        .withPadding(14)
        .withBox(card);
  };
  doc.footer = [](int page, int count) {
    // Page numbers start at 1 here: the first arg fills %1 and the second the %2 still left, so
    // the first of two pages reads 1 of 2, as the words checked below expect.
    return PrintBlock::textBlock(u"صفحة %1 من %2"_s.arg(page).arg(count),
                                 {.size = 8, .align = PrintAlign::End});
  };
  PrintBox cell;
  cell.border = QColor(0xcb, 0xd5, 0xe1);
  cell.borderWidth = 0.5;
  // Forty-five rows are more than one page holds and fit in two; a change to their number, padding
  // or text size can move the page count asserted below.
  for (int i = 1; i <= 45; ++i)
    doc.add(PrintBlock::row(
                {PrintBlock::textBlock(u"إقامة الليلة %1"_s.arg(i)).withFlex(3),
                 PrintBlock::textBlock(u"1"_s).withWidth(40),
                 PrintBlock::textBlock(u"150.000"_s, {.align = PrintAlign::End}).withWidth(70)})
                .withPadding(4)
                .withBox(cell));

  const PageModel model = PrintLayout::layout(doc);
  ASSERT_EQ(model.pageCount(), 2);
  const QByteArray pdf = PrintPdf::write(model, u"فاتورة"_s);
  ASSERT_TRUE(pdf.startsWith("%PDF"));

  QTemporaryDir dir;
  const QString path = dir.filePath(u"smoke.pdf"_s);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(pdf);
  // Closing flushes what QFile still buffers; the reader opens the same path by itself and could
  // otherwise find the file short.
  file.close();
  QPdfDocument reader;
  ASSERT_EQ(reader.load(path), QPdfDocument::Error::None);
  ASSERT_EQ(reader.pageCount(), 2);
  const QString first = reader.getAllText(0).text();
  for (const QString &word : {u"فاتورة"_s, u"ضريبية"_s, u"إقامة"_s, u"صفحة 1 من 2"_s}) {
    SCOPED_TRACE(word.toStdString());
    EXPECT_TRUE(first.contains(word)) << first.left(300).toStdString();
  }
  // The reader splits the later page's Arabic into pieces; its footer's words are there.
  const QString second = reader.getAllText(1).text();
  for (const QString &word : {u"صفحة"_s, u"من"_s})
    EXPECT_TRUE(second.contains(word));
  EXPECT_FALSE(second.contains(u"صفحة 1"_s));
}

// An A4 page then a receipt, through the PDF writer and through a printer: each sheet takes
// its own page's size.
TEST(PrintPdf, EachSheetTakesItsPageSizeOnAWriterAndAPrinter) {
  auto doc = [](PrintPageSetup setup) {
    PrintDoc d;
    d.page = setup;
    d.add(PrintBlock::textBlock(u"total"_s));
    return d;
  };
  const PageModel model =
      PrintLayout::layout({doc(PrintPageSetup::a4()), doc(PrintPageSetup::roll80())});
  QTemporaryDir dir;
  for (const bool printer : {false, true}) {
    SCOPED_TRACE(printer ? "printer" : "pdf writer");
    const QString path = dir.filePath(printer ? u"printer.pdf"_s : u"writer.pdf"_s);
    if (printer) {
      // Offered A4 with 20 mm margins, as documents are offered to printers.
      QPrinter device(QPrinter::HighResolution);
      device.setOutputFormat(QPrinter::PdfFormat);
      device.setOutputFileName(path);
      Printers::applyDocumentLayout(device);
      ASSERT_TRUE(PrintPainter::paintOn(device, model));
    } else {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(PrintPdf::write(model));
    }
    QPdfDocument reader;
    ASSERT_EQ(reader.load(path), QPdfDocument::Error::None);
    ASSERT_EQ(reader.pageCount(), 2);
    for (int p = 0; p < 2; ++p) {
      SCOPED_TRACE(p);
      const QSizeF size = reader.pagePointSize(p);
      // Both sides are in points, 72 to the inch, so A4 is about 595 by 842; one point of slack
      // covers rounding.
      EXPECT_NEAR(size.width(), model.pages[p].size.width(), 1);
      EXPECT_NEAR(size.height(), model.pages[p].size.height(), 1);
      const QPdfSelection text = reader.getAllText(p);
      EXPECT_TRUE(text.text().contains(u"total"_s));
      // 20 mm is about 57 points, so text pushed in by the offered margin would miss by far more
      // than the 2 allowed. The text block is the page's first item, since each document is given
      // nothing else.
      EXPECT_NEAR(text.boundingRectangle().left(), model.pages[p].items.first().rect.left(), 2)
          << "drawn from the paper's corner, not inside the offered margins";
    }
  }
}

} // namespace
