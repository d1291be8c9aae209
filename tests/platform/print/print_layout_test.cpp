/*
 * Tests how PrintLayout turns a document of blocks into pages of placed items. A test builds a
 * PrintDoc, lays it out and reads the positions back, often by looking up an item through its
 * text. Positions are in points from the page's top-left corner, and many expected values follow
 * from an A4 page of 595.276 by 841.89 with 40 pt margins. Where page breaks are counted, line()
 * fixes the heights so that font metrics do not decide them. Checks by item index rely on the
 * order of items: a box comes before its text, and blank space yields no item.
 */
#include "platform/print/print_layout.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The one point wide space sets the row's height, as long as the text is lower than it: 38 such
// lines make 760 pt and fill an A4 body, a 39th does not fit.
PrintBlock line(const QString &text, qreal height = 20) {
  return PrintBlock::row({PrintBlock::textBlock(text), PrintBlock::space(height).withWidth(1)});
}

// A4 with 40 pt margins: 761.89 pt of body without header or footer.
PrintDoc a4Doc(Qt::LayoutDirection direction = Qt::LeftToRight) {
  PrintDoc doc;
  doc.direction = direction;
  doc.fontFamily = u"Noto Sans"_s;
  return doc;
}

// A text not on the page gives an empty rect at 0,0, so a position check fails instead of
// following a null pointer.
QRectF rectOf(const PrintPage &page, const QString &text) {
  const PrintItem *item = page.findText(text);
  return item ? item->rect : QRectF();
}

TEST(PrintLayout, KeptTogetherBlockMovesWholeToTheNextPage) {
  PrintDoc doc = a4Doc();
  for (int i = 0; i < 35; ++i) // 700 pt: the kept block's 100 pt do not fit after them
    doc.add(line(u"line %1"_s.arg(i)));
  std::vector<PrintBlock> kept;
  for (int i = 0; i < 5; ++i)
    kept.push_back(line(u"kept %1"_s.arg(i)));
  // 61.89 pt are left after the 700, too few for the 100 pt group, so it starts page two at 40 and
  // ends at 140, where the next line follows.
  doc.add(PrintBlock::column(kept).keptTogether());
  doc.add(line(u"after"_s));

  const PageModel model = PrintLayout::layout(doc);
  ASSERT_EQ(model.pageCount(), 2);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(model.pages[0].findText(u"kept %1"_s.arg(i)));
    EXPECT_TRUE(model.pages[1].findText(u"kept %1"_s.arg(i)));
  }
  EXPECT_DOUBLE_EQ(rectOf(model.pages[1], u"kept 0"_s).top(), 40);
  EXPECT_DOUBLE_EQ(rectOf(model.pages[1], u"after"_s).top(), 140);
}

TEST(PrintLayout, PlainColumnBreaksBetweenItsLines) {
  PrintDoc doc = a4Doc();
  std::vector<PrintBlock> lines;
  for (int i = 0; i < 40; ++i)
    lines.push_back(line(u"line %1"_s.arg(i)));
  doc.add(PrintBlock::column(lines));
  const PageModel model = PrintLayout::layout(doc);
  ASSERT_EQ(model.pageCount(), 2);
  EXPECT_TRUE(model.pages[0].findText(u"line 37"_s));
  EXPECT_DOUBLE_EQ(rectOf(model.pages[1], u"line 38"_s).top(), 40);
}

TEST(PrintLayout, HeaderOnTheFirstPageOnlyFooterOnEveryPageWithItsCount) {
  PrintDoc doc = a4Doc();
  doc.header = [] {
    return PrintBlock::textBlock(u"HEADER"_s).withPadding(QMarginsF(0, 0, 0, 30));
  };
  doc.footer = [](int page, int count) {
    PrintTextStyle right;
    right.align = PrintAlign::End;
    return PrintBlock::textBlock(u"%1 of %2"_s.arg(page).arg(count), right);
  };
  // Two bare pages hold 76 lines at most, so 90 need a third even before header and footer take
  // their share.
  for (int i = 0; i < 90; ++i)
    doc.add(line(u"line %1"_s.arg(i)));

  const PageModel model = PrintLayout::layout(doc);
  ASSERT_EQ(model.pageCount(), 3);
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    const PrintPage &page = model.pages[p];
    EXPECT_EQ(bool(page.findText(u"HEADER"_s)), p == 0);
    const QString count = u"%1 of 3"_s.arg(p + 1);
    const PrintItem *footer = page.findText(count);
    ASSERT_TRUE(footer);
    // findText gives a single item and would not show a second copy, so the copies are counted.
    EXPECT_EQ(page.texts().count(count), 1);
    EXPECT_TRUE(footer->align & Qt::AlignRight);
    EXPECT_NEAR(footer->rect.bottom(), page.size.height() - 40, 0.01);
    // No body line reaches into the footer.
    for (const PrintItem &item : page.items)
      if (item.text.startsWith(u"line"_s)) {
        EXPECT_LE(item.rect.bottom(), footer->rect.top());
      }
  }
  // The header's padding alone takes 30 pt below the margin and its text adds more, so the first
  // line starts lower than 70.
  EXPECT_GT(rectOf(model.pages[0], u"line 0"_s).top(), 40 + 30);
  // Later pages keep no room for the header: their body starts at the margin.
  EXPECT_DOUBLE_EQ(rectOf(model.pages[1], model.pages[1].texts().first()).top(), 40);
}

TEST(PrintLayout, RowPlacesFirstColumnAtTheStartAndSharesFreeWidth) {
  struct Case {
    const char *name;
    Qt::LayoutDirection direction;
  };
  for (const Case &c :
       {Case{"left to right", Qt::LeftToRight}, Case{"right to left", Qt::RightToLeft}}) {
    SCOPED_TRACE(c.name);
    PrintDoc doc = a4Doc(c.direction);
    // 515.276 pt wide: 100 fixed, 10 pt gaps, 395.276 shared 1:3.
    doc.add(PrintBlock::row({PrintBlock::textBlock(u"A"_s).withWidth(100),
                             PrintBlock::textBlock(u"B"_s).withFlex(1),
                             PrintBlock::textBlock(u"C"_s).withFlex(3)},
                            10));
    // The page is copied out because the model is a temporary.
    const PrintPage page = PrintLayout::layout(doc).pages.first();
    const QRectF a = rectOf(page, u"A"_s), b = rectOf(page, u"B"_s), cr = rectOf(page, u"C"_s);
    EXPECT_DOUBLE_EQ(a.width(), 100);
    // 395.276 is split into four parts of 98.819: B gets one, C three, or 296.457.
    EXPECT_NEAR(b.width(), 395.276 / 4, 0.01);
    EXPECT_NEAR(cr.width(), 395.276 * 3 / 4, 0.01);
    if (c.direction == Qt::LeftToRight) {
      EXPECT_DOUBLE_EQ(a.left(), 40);
      EXPECT_NEAR(b.left(), a.right() + 10, 0.01);
      EXPECT_NEAR(cr.right(), 595.276 - 40, 0.01);
    } else {
      // Right to left mirrors the row: A stands at the right margin, B ends 10 pt left of it and C
      // reaches the left margin.
      EXPECT_NEAR(a.right(), 595.276 - 40, 0.01);
      EXPECT_NEAR(b.right(), a.left() - 10, 0.01);
      EXPECT_NEAR(cr.left(), 40, 0.01);
      EXPECT_TRUE(page.findText(u"A"_s)->align & Qt::AlignRight);
    }
  }
}

TEST(PrintLayout, FlexSpacePushesTheRestToTheBottomOfThePage) {
  PrintDoc doc = a4Doc();
  // The flexible space takes what the two lines leave: 761.89 - 20 - 30 = 711.89 pt, which puts
  // the last line at 771.89.
  doc.add(line(u"top"_s)).add(PrintBlock::flexSpace()).add(line(u"bottom"_s, 30));
  const PrintPage page = PrintLayout::layout(doc).pages.first();
  EXPECT_NEAR(rectOf(page, u"bottom"_s).top(), 841.89 - 40 - 30, 0.01);
}

TEST(PrintLayout, RollPageIsAsTallAsItsContent) {
  for (int lines : {1, 10, 60}) {
    SCOPED_TRACE(lines);
    PrintDoc doc = a4Doc();
    doc.page = PrintPageSetup::roll80();
    doc.footer = [](int, int) { return PrintBlock::space(12); };
    for (int i = 0; i < lines; ++i)
      doc.add(line(u"item %1"_s.arg(i)));
    const PageModel model = PrintLayout::layout(doc);
    ASSERT_EQ(model.pageCount(), 1);
    EXPECT_NEAR(model.pages[0].size.width(), 80 / 25.4 * 72, 0.01);
    // 8 pt of margin above and below, 20 pt for each line and 12 for the footer: 48 pt for one
    // line, 1228 for sixty.
    EXPECT_NEAR(model.pages[0].size.height(), 8 + lines * 20 + 12 + 8, 0.01);
  }
}

TEST(PrintLayout, AppendedDocumentsKeepTheirOwnPagesAndCounts) {
  auto doc = [](int lines, PrintPageSetup setup) {
    PrintDoc d = a4Doc();
    d.page = setup;
    d.footer = [](int page, int count) {
      return PrintBlock::textBlock(u"%1/%2"_s.arg(page).arg(count));
    };
    for (int i = 0; i < lines; ++i)
      d.add(line(u"line %1"_s.arg(i)));
    return d;
  };
  // 60 lines are 1200 pt and need two A4 pages; the 3 lines after them fit one roll page, whose
  // count starts again at 1/1.
  const PageModel model =
      PrintLayout::layout({doc(60, PrintPageSetup::a4()), doc(3, PrintPageSetup::roll80())});
  ASSERT_EQ(model.pageCount(), 3);
  const QStringList footers{u"1/2"_s, u"2/2"_s, u"1/1"_s};
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(model.pages[p].findText(footers[p]));
  }
  EXPECT_LT(model.pages[2].size.width(), 300);
}

TEST(PrintLayout, ImagesAndCodesFitTheirBoxAtTheStart) {
  QImage wide(200, 100, QImage::Format_RGB32);
  wide.fill(Qt::red);
  struct Case {
    const char *name;
    PrintBlock block;
    Qt::LayoutDirection direction;
    PrintItem::Kind kind;
    QRectF rect; // relative to the page's top-left margin corner
  };
  // The body width, 595.276 less two margins of 40; a 50 pt image at the right therefore starts at
  // 465.276 within the body.
  const qreal right = 515.276;
  // The 200 by 100 image scales by a quarter to 50 by 25, which leaves 12.5 pt above and below it
  // in its box.
  const Case cases[] = {
      {"image keeps its ratio, centred", PrintBlock::imageBlock(wide, QSizeF(50, 50)),
       Qt::LeftToRight, PrintItem::Kind::Image, QRectF(0, 12.5, 50, 25)},
      {"image at the right in right to left", PrintBlock::imageBlock(wide, QSizeF(50, 50)),
       Qt::RightToLeft, PrintItem::Kind::Image, QRectF(right - 50, 12.5, 50, 25)},
      {"code is square", PrintBlock::qr(u"ABC"_s, 60), Qt::LeftToRight, PrintItem::Kind::Qr,
       QRectF(0, 0, 60, 60)},
      {"code at the right in right to left", PrintBlock::qr(u"ABC"_s, 60), Qt::RightToLeft,
       PrintItem::Kind::Qr, QRectF(right - 60, 0, 60, 60)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PrintDoc doc = a4Doc(c.direction);
    doc.add(c.block);
    const PrintPage page = PrintLayout::layout(doc).pages.first();
    ASSERT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.items[0].kind, c.kind);
    EXPECT_EQ(page.items[0].rect, c.rect.translated(40, 40));
  }
}

TEST(PrintLayout, TextWrapsToItsWidthAndPillsHugTheirText) {
  PrintDoc doc = a4Doc(Qt::RightToLeft);
  const QString words = u"one two three four five six seven eight nine ten"_s;
  PrintTextStyle latin;
  latin.direction = Qt::LeftToRight;
  doc.add(PrintBlock::row(
      {PrintBlock::textBlock(words, latin).withWidth(60), PrintBlock::textBlock(words, latin)}));
  doc.add(PrintBlock::column({PrintBlock::pill(u"paid"_s, {}, Qt::green)}));
  const PrintPage page = PrintLayout::layout(doc).pages.first();

  // The row's two texts come first, then the pill's box and its text.
  const PrintItem &narrow = page.items[0], &wide = page.items[1];
  EXPECT_GT(narrow.rect.height(), 3 * wide.rect.height());
  // The element's own direction is kept; its alignment follows the page.
  EXPECT_EQ(narrow.direction, Qt::LeftToRight);
  EXPECT_TRUE(narrow.align & Qt::AlignRight);

  const PrintItem &pill = page.items[2], &pillText = page.items[3];
  ASSERT_EQ(pill.kind, PrintItem::Kind::Box);
  EXPECT_LT(pill.rect.width(), 60);
  // Half the height as radius makes the ends full half circles.
  EXPECT_DOUBLE_EQ(pill.box.radius, pill.rect.height() / 2);
  EXPECT_NEAR(pill.rect.right(), 595.276 - 40, 0.01);
  EXPECT_TRUE(pill.rect.contains(pillText.rect));
}

TEST(PrintLayout, BoxedCellsOfARowShareItsHeight) {
  PrintDoc doc = a4Doc();
  PrintBox cell;
  cell.border = Qt::black;
  cell.borderWidth = 1;
  doc.add(PrintBlock::row({PrintBlock::textBlock(u"short"_s).withBox(cell),
                           PrintBlock::textBlock(u"a long text that wraps over several lines"_s)
                               .withWidth(50)
                               .withBox(cell)}));
  const PrintPage page = PrintLayout::layout(doc).pages.first();
  // Each cell gives a box followed by its text: 0 and 1 for the short cell, 2 and 3 for the long
  // one.
  ASSERT_EQ(page.items[0].kind, PrintItem::Kind::Box);
  ASSERT_EQ(page.items[2].kind, PrintItem::Kind::Box);
  // The long cell is over twice the height of the short text, so the equal boxes below show
  // stretching, not equal content.
  EXPECT_GT(page.items[2].rect.height(), 2 * page.items[1].rect.height());
  EXPECT_DOUBLE_EQ(page.items[0].rect.height(), page.items[2].rect.height());
}

TEST(PrintLayout, APillInATallRowKeepsItsOwnHeight) {
  PrintDoc doc = a4Doc();
  doc.add(PrintBlock::row(
      {PrintBlock::textBlock(u"a long text that wraps over several lines"_s).withWidth(50),
       PrintBlock::pill(u"paid"_s, {}, Qt::green)}));
  const PrintPage page = PrintLayout::layout(doc).pages.first();
  // The long cell has no box, so the first box is the pill's.
  const auto pill = std::find_if(page.items.begin(), page.items.end(),
                                 [](const PrintItem &i) { return i.kind == PrintItem::Kind::Box; });
  ASSERT_NE(pill, page.items.end());
  const QRectF text = rectOf(page, u"paid"_s);
  EXPECT_LT(pill->rect.height(), 2 * text.height()) << "hugs its text, not the row";
}

} // namespace

namespace {

// Every text item of the model, page by page, with the page's content bottom checked.
QStringList allTexts(const PageModel &model, qreal bottom) {
  QStringList out;
  for (const PrintPage &page : model.pages)
    for (const PrintItem &item : page.items) {
      // Boxes are checked as well as texts; the 0.01 allows for rounding.
      EXPECT_LE(item.rect.bottom(), bottom + 0.01) << item.text.toStdString();
      EXPECT_GE(item.rect.top(), 40 - 0.01) << item.text.toStdString();
      if (item.kind == PrintItem::Kind::Text) out.append(item.text);
    }
  return out;
}

TEST(PrintLayout, BlockTallerThanAPageIsCutBetweenLinesOverThePages) {
  PrintBox card;
  card.border = Qt::black;
  card.borderWidth = 1;
  card.radius = 8;
  std::vector<PrintBlock> lines;
  for (int i = 0; i < 90; ++i)
    lines.push_back(line(u"line %1"_s.arg(i)));
  PrintDoc doc = a4Doc();
  doc.add(line(u"before"_s));
  doc.add(PrintBlock::column(lines).withPadding(10).withBox(card));
  // The 90 lines, the padding and the line before come to 1840 pt: more than two bodies of 761.89,
  // less than three.
  const PageModel model = PrintLayout::layout(doc);
  ASSERT_EQ(model.pageCount(), 3);
  QStringList expected{u"before"_s};
  for (int i = 0; i < 90; ++i)
    expected.append(u"line %1"_s.arg(i));
  EXPECT_EQ(allTexts(model, 841.89 - 40), expected);
  // The card opens on the first page, goes on, and closes on the last.
  const int corners[] = {PrintBox::Top, 0, PrintBox::Bottom};
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    // On the first page the item at 0 is the line before the card; on the others the card's box
    // comes first.
    const PrintItem &box = model.pages[p].items[p == 0 ? 1 : 0];
    ASSERT_EQ(box.kind, PrintItem::Kind::Box);
    // Only the outer ends are marked; a middle piece has neither top nor bottom corners.
    EXPECT_EQ(box.box.corners, corners[p]);
  }

  // One paragraph longer than a page: cut between its lines, every word kept.
  QStringList words;
  for (int i = 0; i < 2000; ++i)
    words.append(u"w%1"_s.arg(i));
  PrintDoc paragraph = a4Doc();
  paragraph.add(PrintBlock::textBlock(words.join(u' ')));
  const PageModel cut = PrintLayout::layout(paragraph);
  ASSERT_GT(cut.pageCount(), 1);
  // The pieces are joined with a space, and simplified() makes one space of whatever white space
  // the cuts leave, so only the words and their order are compared.
  const QString joined = allTexts(cut, 841.89 - 40).join(u' ').simplified();
  EXPECT_EQ(joined, words.join(u' '));
}

TEST(PrintLayout, TableHeadStartsEveryPageItsRowsGoOnTo) {
  for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
    auto cells = [](const QString &a, const QString &b) {
      return PrintBlock::row({PrintBlock::textBlock(a).withWidth(100), PrintBlock::textBlock(b),
                              PrintBlock::space(20).withWidth(1)});
    };
    std::vector<PrintBlock> rows;
    for (int i = 0; i < 80; ++i)
      rows.push_back(cells(u"row %1"_s.arg(i), u"value"_s));
    PrintDoc doc = a4Doc(direction);
    for (int i = 0; i < 37; ++i) // the head would fit at the page's foot, its first row not
      doc.add(line(u"line %1"_s.arg(i)));
    doc.add(PrintBlock::table(cells(u"HEAD"_s, u"AMOUNT"_s), rows));
    const PageModel model = PrintLayout::layout(doc);
    // The first 37 lines leave 21.89 pt, less than the 40 of head and first row. Each later page
    // has room for the head and 37 rows, 760 pt, so 80 rows split as 37, 37 and 6.
    ASSERT_EQ(model.pageCount(), 4);
    EXPECT_FALSE(model.pages[0].findText(u"HEAD"_s)) << "the head moves on with its first row";
    for (int p = 1; p < 4; ++p) {
      SCOPED_TRACE(p);
      const PrintPage &page = model.pages[p];
      ASSERT_EQ(page.texts().count(u"HEAD"_s), 1);
      EXPECT_DOUBLE_EQ(rectOf(page, u"HEAD"_s).top(), 40);
      // The first column stands at the start: the right in right to left.
      const QRectF head = rectOf(page, u"HEAD"_s), amount = rectOf(page, u"AMOUNT"_s);
      if (direction == Qt::RightToLeft) {
        EXPECT_NEAR(head.right(), 595.276 - 40, 0.01);
        EXPECT_LE(amount.right(), head.left());
      } else {
        EXPECT_DOUBLE_EQ(head.left(), 40);
        EXPECT_GE(amount.left(), head.right());
      }
    }
    const QStringList texts = allTexts(model, 841.89 - 40);
    for (int i = 0; i < 80; ++i)
      EXPECT_EQ(texts.count(u"row %1"_s.arg(i)), 1);
  }
}

TEST(PrintLayout, SingleLineTextIsCutWithAnEllipsis) {
  PrintDoc doc = a4Doc();
  PrintTextStyle one;
  one.singleLine = true;
  one.lineHeight = 1.5;
  doc.add(PrintBlock::textBlock(u"one two three four five six seven eight nine ten"_s, one)
              .withWidth(60));
  const PageModel model = PrintLayout::layout(doc);
  const PrintItem &item = model.pages.first().items.first();
  EXPECT_TRUE(item.text.endsWith(QChar(0x2026)));
  // One line only: 1.5 times a 10 pt font size.
  EXPECT_DOUBLE_EQ(item.rect.height(), 15);
}

TEST(PrintLayout, CentredChildrenStandInTheMiddleOfTheRowsLeastHeight) {
  PrintDoc doc = a4Doc(Qt::RightToLeft);
  PrintBox gradient;
  gradient.fill = Qt::blue;
  gradient.fillEnd = Qt::cyan;
  gradient.gradient = Qt::Horizontal | Qt::Vertical;
  // The row needs 20 pt plus 10 of padding above and below, 40 in all; the least height raises it
  // to 100, padding included.
  doc.add(PrintBlock::row({PrintBlock::space(20).withWidth(30).inMiddle()})
              .withPadding(10)
              .withMinHeight(100)
              .withBox(gradient));
  const PrintPage page = PrintLayout::layout(doc).pages.first();
  ASSERT_EQ(page.items.size(), 1);
  EXPECT_DOUBLE_EQ(page.items[0].rect.height(), 100);
  // In a right to left document the gradient has to start at the other side as well.
  EXPECT_TRUE(page.items[0].gradientFromRight);

  PrintDoc tile = a4Doc();
  tile.add(PrintBlock::row({PrintBlock::textBlock(u"X"_s).inMiddle()}).withMinHeight(100));
  const QRectF x = PrintLayout::layout(tile).pages.first().items.first().rect;
  // The 100 pt row starts at the margin of 40, so its middle is at 90.
  EXPECT_NEAR(x.center().y(), 40 + 50, 0.01);
}

} // namespace
