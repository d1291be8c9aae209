/*
 * Turns a ReportDoc into numbered pages in two stages. The planner first spreads the blocks over
 * pages using fixed or estimated heights, splitting long tables into chunks that carry a running
 * subtotal. The builder then draws every planned page as a PrintDoc of its own, and the laid-out
 * results are joined into one PageModel. Both stages share the height constants, so a drawn block
 * has to come out as high as it was planned. Where a planned page still runs over, the footers are
 * numbered again from the real page counts and the pages are laid out a second time.
 */
#include "features/documents/report/hotel_report_pdf.h"

#include "features/documents/document_texts.h"
#include "features/documents/document_theme.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hotel_profile.h"
#include "platform/print/print_layout.h"

#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using Service = HotelDocumentsPdfService;
using Element = HotelReportPdf::Element;
using Plan = HotelReportPdf::Plan;

namespace C {
const QColor navy{0x0B, 0x1F, 0x5C};
const QColor ink{0x14, 0x21, 0x3D};
const QColor grey{0x6B, 0x77, 0x94};
const QColor tint{0xEA, 0xF0, 0xFF};
// Used for odd table rows, the empty part of a bar's track and the footer.
const QColor stripe{0xF6, 0xF8, 0xFD};
const QColor rule{0xE3, 0xE8, 0xF3};
// Shared by the notes and by the carried, subtotal and continuation rows of split tables.
const QColor notePaper{0xFF, 0xF4, 0xE0};
const QColor noteInk{0x8A, 0x4B, 0x00};
} // namespace C

// Fixed heights of the plan; the drawn rows keep exactly these.
constexpr qreal kTitleH = 22;
// Changing one of these heights moves the plan and the drawing together, but the text inside must
// still fit: a title of size 11 at pitch 1.5 takes 16.5 of its 22.
constexpr qreal kHeadH = 22;
constexpr qreal kRowH = 20;
constexpr qreal kTotalH = 22;
constexpr qreal kGap = 10;
// Title, column heads, one row for the "no data" text and the gap: 22 + 22 + 20 + 10 = 74.
constexpr qreal kEmptyTableH = kTitleH + kHeadH + kRowH + kGap;
constexpr qreal kChartBoxH = 140;
constexpr qreal kChartH = kTitleH + kChartBoxH + kGap;
constexpr qreal kKpiLineH = 64;
constexpr qreal kSignH = 66;
constexpr qreal kMargin = 24;
// Line pitch of single-line texts, so that every fixed row keeps its height whatever the font.
constexpr qreal kPitch = 1.5;
// Notes are estimated at this many characters to a line of this pitch, and drawn at it.
constexpr int kNoteChars = 105;
constexpr qreal kNoteLine = 12;

// Joins several lambdas into one visitor. std::visit compiles only if every block type has an arm,
// so a new type cannot be added without giving it a height and a drawing.
template <class... F> struct Overloaded : F... { using F::operator()...; };

// Height a block takes in the plan, including the gap below it. The drawing methods of Builder
// have to match these sums.
qreal blockH(const RBlock &block) {
  return std::visit(
      Overloaded{
          [](const RNote &n) {
            // The 18 is the padding of 9 above and below the text. A note of 210 characters counts
            // as two lines: 2 * 12 + 18 + 10 = 52. It is only an estimate, since the real line
            // breaks depend on the font.
            return std::ceil(qreal(n.text.size()) / kNoteChars) * kNoteLine + 18 + kGap;
          },
          [](const RColumns &) { return kChartH; },
          [](const RBars &b) { return qreal(b.items.size()) * kRowH + kTitleH + kGap; },
          [](const RKpis &k) { return std::ceil(qreal(k.items.size()) / 4) * kKpiLineH; },
          [](const RTable &) { return qreal(0); },
      },
      block);
}

// Fills pages from first to last. The last page in the plan is the open one, and "used" is the
// height already taken on it; adding an element and starting a page both have to go through the
// methods here to keep the two in step.
class Planner {
public:
  // Starts with one empty page, so that back() is valid from the first call.
  Plan plan{{}};
  qreal used = 0;

  // The first page has a budget of its own because its header differs from the later band. The
  // planner counts neither headers nor footers, so the budgets have to leave room for them.
  qreal budget() const {
    return plan.size() == 1 ? HotelReportPdf::kFirstBudget : HotelReportPdf::kLaterBudget;
  }
  bool holds() const { return !plan.back().isEmpty(); }
  void newPage() {
    plan.append(QList<Element>());
    used = 0;
  }
  void add(const Element &e) {
    plan.back().append(e);
    used += e.height;
  }
  // A block that does not fit starts a new page, unless the page is still empty.
  void place(const Element &e) {
    // A block higher than a whole page is still added to an empty one; without the holds() test it
    // would leave a blank page before it. The overrun is dealt with in pages().
    if (used + e.height > budget() && holds()) newPage();
    add(e);
  }

  // Splits a table into chunks, one per page. Each round either places all the remaining rows and
  // returns, places some of them and moves on, or opens a new page and tries again. The retry
  // happens only when the page holds something, so it cannot repeat without end.
  void table(qsizetype index, const RTable &t) {
    const qsizetype n = t.rows.size();
    if (n == 0) {
      place({.kind = Element::Kind::chunk, .block = index, .height = kEmptyTableH});
      return;
    }
    const bool carrying = t.carryCol.has_value();
    // The carried amounts of rows [from, to).
    auto carriedOver = [&](qsizetype from, qsizetype to) {
      // A carry list shorter than the rows counts the missing amounts as zero, and a table without
      // a carry column sums to zero.
      double sum = 0;
      if (carrying && t.carry)
        for (qsizetype r = from; r < to && r < t.carry->size(); ++r)
          sum += t.carry->at(r);
      return sum;
    };
    qsizetype start = 0;
    double carried = 0;
    while (start < n) {
      // Depends on rows already placed, not on the page: a table moved whole to a new page is not
      // marked as continued and gets no carried row.
      const bool continuation = start > 0;
      // Height of a chunk apart from its rows: 22 + 22 + 10 = 54, or 74 when a carried row opens
      // it. It has to be worked out in each round because the second chunk may differ from the
      // first.
      const qreal g = kTitleH + kHeadH + (continuation && carrying ? kRowH : 0) + kGap;
      const qsizetype remaining = n - start;
      const qreal need = qreal(remaining) * kRowH + g + (t.total ? kTotalH : 0);
      Element chunk{.kind = Element::Kind::chunk,
                    .block = index,
                    .first = start,
                    .continuation = continuation,
                    .carried = carried};
      if (need <= budget() - used) {
        chunk.end = n;
        chunk.subtotal = carried + carriedOver(start, n);
        chunk.height = need;
        add(chunk);
        return;
      }
      // Rows that fit with room left for the continuation row.
      auto fitting = [&](qreal room) { return qsizetype(std::floor((room - g - kRowH) / kRowH)); };
      // The closing row is as high as a table row. With 200 left and g at 54, (200 - 54 - 20) / 20
      // gives 6 rows, and the chunk takes 54 + 120 + 20 = 194.
      qsizetype m = fitting(budget() - used);
      if (m < std::min<qsizetype>(3, remaining)) {
        // Too few rows for this page: the rest starts a new one, where it may fit whole.
        if (holds()) {
          newPage();
          continue;
        }
        // On an empty page at least one row is placed even if it does not fit, or the loop would
        // make no progress.
        m = std::max<qsizetype>(m, 1);
      }
      // Reached when the rows fit with a closing row of 20 but not with the total of 22. Five rows
      // with g at 54 need 176; with 175 left, fitting() still gives 5, so four stay here and the
      // fifth goes over with the total.
      if (m >= remaining) {
        // The total row never stands alone: the last row goes over with it.
        if (remaining >= 2) {
          m = remaining - 1;
        } else if (holds()) {
          newPage();
          continue;
        } else {
          m = 1;
        }
      }
      m = std::max<qsizetype>(m, 1);
      chunk.end = start + m;
      chunk.final = false;
      // The subtotal includes what earlier chunks carried, and becomes the next chunk's carried
      // amount. With amounts 100, 50 and 25 split after the second, this chunk ends at 150 and the
      // next one opens with 150.
      chunk.subtotal = carried + carriedOver(start, chunk.end);
      chunk.height = g + qreal(m) * kRowH + kRowH;
      add(chunk);
      newPage();
      start = chunk.end;
      carried = chunk.subtotal;
    }
  }
};

// Draws the planned elements. It keeps references to the document, fonts and logo, and the header
// and footer functions of its pages capture "this", so the builder and those three must live until
// the pages are laid out. Language and time stamp are fixed at construction and therefore agree on
// all pages.
class Builder {
public:
  Builder(const ReportDoc &doc, const PrintFontPair &fonts, const QImage &logo,
          const QDateTime &issued)
      : doc_(doc), fonts_(fonts), logo_(logo), en_(HotelProfile::isEn()),
        stamp_(BusinessClock::onHotelClock(issued).toString(u"yyyy-MM-dd HH:mm"_s)) {}

  // n counts from 1: the first planned page gets the full header, the others the narrow band. The
  // elements must come from a plan of the same document, because they refer to its blocks by
  // index.
  PrintDoc pageDoc(const QList<Element> &elements, int n, int count) const {
    PrintDoc page = Service::page(fonts_, QMarginsF(kMargin, kMargin, kMargin, kMargin),
                                  en_ ? Qt::LeftToRight : Qt::RightToLeft);
    if (n == 1)
      page.header = [this] { return firstHeader(); };
    else
      page.header = [this] { return laterBand(); };
    setFooter(page, n, count);
    for (const Element &e : elements)
      page.add(element(e));
    return page;
  }

  // The footer numbers the pages from first, of count in all.
  void setFooter(PrintDoc &page, int first, int count) const {
    // n is the page within this one PrintDoc. With first = 3, its second page prints 3 + 2 - 1 =
    // 4. The second argument is ignored, as the total comes from count.
    page.footer = [this, first, count](int n, int) { return footer(first + n - 1, count); };
  }

private:
  QString tr(const QString &ar, const QString &en) const { return en_ ? en : ar; }
  QString arrowed(const QString &period) const {
    QString s = period;
    // Only an arrow with a space on both sides is turned; an Arabic report keeps the period as it
    // was given.
    if (en_) s.replace(u" ← "_s, u" → "_s);
    return s;
  }

  // One line, cut when too long, at a fixed pitch. A text without Arabic letters (a figure,
  // "-41,434.13 (-12.8%)", a range such as "0–30", "+60", a Latin name) runs left to right, or
  // its signs and ranges would turn round on an Arabic page.
  PrintBlock txt(const QString &text, const PrintFontFace &face, qreal size,
                 const QColor &color = C::ink, PrintAlign align = PrintAlign::Start) const {
    PrintBlock b = Service::t(text, face, size, color);
    if (!DocumentTexts::hasArabicLetter(text)) b.style.direction = Qt::LeftToRight;
    b.style.singleLine = true;
    b.style.lineHeight = kPitch;
    b.style.align = align;
    return b;
  }
  // The height is a minimum, so a child taller than it would stretch the row beyond the plan. The
  // single-line texts at a fixed pitch prevent that.
  static PrintBlock fixedRow(std::vector<PrintBlock> children, qreal height) {
    for (PrintBlock &c : children)
      c = c.inMiddle();
    return PrintBlock::row(std::move(children)).withMinHeight(height);
  }
  static QMarginsF sides(qreal x) { return QMarginsF(x, 0, x, 0); }

  PrintBlock title(const QString &text) const {
    return fixedRow({txt(text, fonts_.bold, 11, C::navy)}, kTitleH);
  }

  // Signatures have no block behind them and chunks need their row range, so both are handled
  // before the visit. The table arm there is needed only to complete the visitor, since tables are
  // planned as chunks.
  PrintBlock element(const Element &e) const {
    switch (e.kind) {
    case Element::Kind::signature:
      return signature();
    case Element::Kind::chunk:
      return chunk(std::get<RTable>(doc_.blocks[e.block]), e);
    case Element::Kind::block:
      break;
    }
    return std::visit(Overloaded{
                          [this](const RNote &n) { return note(n); },
                          [this](const RColumns &c) { return columns(c); },
                          [this](const RBars &b) { return bars(b); },
                          [this](const RKpis &k) { return kpis(k); },
                          [](const RTable &) { return PrintBlock::space(0); },
                      },
                      doc_.blocks[e.block]);
  }

  PrintBlock note(const RNote &n) const {
    PrintBlock text = Service::t(n.text, fonts_.regular, 8.5, C::noteInk);
    // The line height is a multiple of the font size, so this gives lines of exactly kNoteLine.
    // Unlike txt(), the text may wrap.
    text.style.lineHeight = kNoteLine / 8.5;
    return PrintBlock::column({text.withPadding(9).withBox({.fill = C::notePaper, .radius = 7}),
                               PrintBlock::space(kGap)});
  }

  PrintBlock columns(const RColumns &c) const {
    constexpr qreal kLabelH = 8;
    constexpr qreal kBarMax = 96;
    // Starting at zero keeps a chart of only zero or negative values from dividing by its maximum.
    double max = 0;
    for (const RPoint &p : c.points)
      max = std::max(max, p.value);
    // Above 16 points the figures over the columns are left out, but their space stays, so the
    // layout is the same either way.
    const bool labelled = c.points.size() <= 16;
    auto small = [&](const QString &text, const PrintFontFace &face, const QColor &color) {
      PrintBlock b = txt(text, face, 6.5, color, PrintAlign::Center);
      b.style.lineHeight = kLabelH / 6.5;
      return b;
    };
    std::vector<PrintBlock> points;
    for (const RPoint &p : c.points) {
      // Columns scale to the largest value: with a maximum of 200, a value of 50 is 24 high. The
      // lower bound of 2 leaves a visible stub for zero and negative values.
      const qreal h = max > 0 ? std::clamp(qreal(p.value / max * kBarMax), qreal(2), kBarMax) : 2;
      PrintBlock bar = PrintBlock::row(
          {PrintBlock::space(0),
           PrintBlock::space(h).withWidth(12).withBox(
               {.fill = ReportPalette::blue, .radius = 3, .corners = PrintBox::Top}),
           PrintBlock::space(0)});
      // The space on top takes up whatever the column leaves, so each point adds up to 140 and all
      // columns stand on one line. A full column of 96 has 19 above it, a stub of 2 has 113.
      points.push_back(PrintBlock::column({
          PrintBlock::space(kChartBoxH - (kLabelH + 2 + h + 3 + kLabelH + 4)),
          labelled ? small(c.fmt(p.value), fonts_.bold, C::ink) : PrintBlock::space(kLabelH),
          PrintBlock::space(2),
          bar,
          PrintBlock::space(3),
          small(p.label, fonts_.regular, C::grey),
          PrintBlock::space(4),
      }));
    }
    PrintBlock box = PrintBlock::row(std::move(points))
                         .withPadding(sides(4))
                         .withMinHeight(kChartBoxH)
                         .withBox({.border = C::rule, .borderWidth = 1, .radius = 7});
    return PrintBlock::column({title(c.title), box, PrintBlock::space(kGap)});
  }

  PrintBlock bars(const RBars &b) const {
    double max = 0, sum = 0;
    for (const RPoint &p : b.items) {
      max = std::max(max, p.value);
      sum += p.value;
    }
    std::vector<PrintBlock> rows{title(b.title)};
    for (qsizetype i = 0; i < b.items.size(); ++i) {
      const RPoint &p = b.items[i];
      // Length in hundredths of the longest bar: 30 against a maximum of 40 fills 75 parts and
      // leaves 25. Negative values, and lists without a positive one, give an empty track.
      const int parts = max > 0 ? std::clamp(int(std::lround(p.value / max * 100)), 0, 100) : 0;
      std::vector<PrintBlock> track;
      if (parts > 0)
        track.push_back(PrintBlock::space(8).withFlex(parts).withBox(
            {.fill = ReportPalette::at(i), .radius = 4}));
      // A part of zero width is left out on either side, so a full bar has no remainder block.
      if (parts < 100) track.push_back(PrintBlock::space(0).withFlex(100 - parts));
      QString value = b.fmt(p.value);
      // The share is of the sum, while the bar's length is relative to the maximum. Shares are
      // rounded one by one and need not add up to 100: three equal items show 33% each.
      if (b.showShare) {
        // After the currency's letters the share would read "%35": it is kept left to right.
        const long share = sum > 0 ? std::lround(p.value / sum * 100) : 0;
        value += u"  ("_s + DocumentTexts::leftToRight(QString::number(share) + u"%"_s) + u")"_s;
      }
      rows.push_back(fixedRow(
          {txt(p.label, fonts_.regular, 9).withWidth(110),
           PrintBlock::row(std::move(track))
               .withMinHeight(8)
               .withBox({.fill = C::stripe, .radius = 4}),
           txt(value, fonts_.bold, 9, C::ink, PrintAlign::End).withWidth(b.showShare ? 130 : 92)},
          kRowH));
    }
    rows.push_back(PrintBlock::space(kGap));
    return PrintBlock::column(std::move(rows));
  }

  // With the optional third line the texts take 11.25 + 2 + 18 + 1 + 11.25 = 43.5, and 53.5 with
  // the padding, which fits the tile's 56. Larger fonts here would break the planned line height.
  PrintBlock kpi(const RKpi &k) const {
    std::vector<PrintBlock> lines{txt(k.label, fonts_.regular, 7.5, C::grey), PrintBlock::space(2),
                                  txt(k.value, fonts_.bold, 12)};
    if (k.sub) {
      lines.push_back(PrintBlock::space(1));
      lines.push_back(txt(*k.sub, fonts_.regular, 7.5, k.subColor.value_or(ReportPalette::grey)));
    }
    // The stripe rounds with the tile at its start side.
    const bool rtl = !en_;
    const int startCorners =
        rtl ? PrintBox::TopRight | PrintBox::BottomRight : PrintBox::TopLeft | PrintBox::BottomLeft;
    PrintBlock stripe = PrintBlock::space(0).withWidth(3.5).withBox(
        {.fill = k.color.value_or(ReportPalette::blue), .radius = 7, .corners = startCorners});
    return PrintBlock::row(
               {stripe,
                PrintBlock::column(std::move(lines)).withPadding(QMarginsF(8, 5, 8, 5)).inMiddle()})
        .withMinHeight(kKpiLineH - 8)
        .withBox({.border = C::rule, .borderWidth = 1, .radius = 7});
  }

  PrintBlock kpis(const RKpis &k) const {
    std::vector<PrintBlock> lines;
    for (qsizetype at = 0; at < k.items.size(); at += 4) {
      std::vector<PrintBlock> tiles;
      // Empty places are filled with blank blocks, so the last line keeps its tiles at a quarter
      // of the width: five figures give a second line of one tile and three blanks.
      for (qsizetype i = at; i < at + 4; ++i)
        tiles.push_back(i < k.items.size() ? kpi(k.items[i]) : PrintBlock::space(0));
      // The bottom padding of 8 and the tile's height of 56 make up the 64 planned for a line;
      // there is no further gap after the block.
      lines.push_back(PrintBlock::row(std::move(tiles), 8)
                          .withPadding(QMarginsF(0, 0, 0, 8))
                          .withMinHeight(kKpiLineH));
    }
    return PrintBlock::column(std::move(lines));
  }

  // With lending (the total row) an empty cell gives its width to the next one, so that a
  // long label ("إجمالي التكلفة ← إجمالي الربح …") is not cut in a narrow column.
  PrintBlock cells(const RTable &t, const QStringList &texts, const PrintFontFace &face, qreal size,
                   const QColor &color, qreal height, bool lending = false) const {
    std::vector<PrintBlock> out;
    int lent = 0;
    // The headers decide the number of columns. Missing entries fall back to start alignment, a
    // flex of 1 and an empty text, and surplus cells are not printed.
    for (qsizetype i = 0; i < t.headers.size(); ++i) {
      const bool right = i < t.right.size() && t.right[i];
      const int flex = i < t.flex.size() ? t.flex[i] : 1;
      const QString text = i < texts.size() ? texts[i] : QString();
      // The last column does not lend, having no next cell to take its width. With flex 2, 1, 3
      // and an empty first cell, the second is drawn with 3 and the third stays aligned with its
      // column.
      if (lending && text.isEmpty() && i + 1 < t.headers.size()) {
        lent += flex;
        continue;
      }
      out.push_back(txt(text, face, size, color, right ? PrintAlign::End : PrintAlign::Start)
                        .withFlex(flex + lent)
                        .withPadding(sides(6)));
      lent = 0;
    }
    return fixedRow(std::move(out), height);
  }

  // Without a value the row holds the text alone, as for a continued table that carries no
  // amounts.
  PrintBlock spanRow(const QString &text, const std::optional<QString> &value) const {
    std::vector<PrintBlock> parts{txt(text, fonts_.bold, 8.3, C::noteInk)};
    if (value)
      parts.push_back(txt(*value, fonts_.bold, 8.8, C::noteInk, PrintAlign::End).hugging());
    return fixedRow(std::move(parts), kRowH).withPadding(sides(6)).withBox({.fill = C::notePaper});
  }

  // Draws the rows [first, end) of a table. The parts must be the ones the planner counted: title,
  // heads, the carried row under the same condition, the rows, one closing row if any, and the
  // gap.
  PrintBlock chunk(const RTable &t, const Element &e) const {
    QString heading = t.title;
    if (e.continuation) heading += u" "_s + tr(u"(تابع)"_s, u"(cont.)"_s);
    std::vector<PrintBlock> parts{title(heading),
                                  cells(t, t.headers, fonts_.bold, 8.5, Qt::white, kHeadH)
                                      .withBox({.fill = C::navy, .radius = 5})};
    const bool carrying = t.carryCol.has_value();
    // carryFmt is called without a check, so a table that sets carryCol has to supply it too.
    if (e.continuation && carrying)
      parts.push_back(spanRow(tr(u"المنقول من الصفحة السابقة"_s, u"Carried from previous page"_s),
                              t.carryFmt(e.carried)));
    for (qsizetype r = e.first; r < e.end; ++r) {
      // The text row of 19.5 and its rule of 0.5 make exactly one kRowH.
      PrintBlock line =
          PrintBlock::column({cells(t, t.rows[r], fonts_.regular, 8.8, C::ink, kRowH - 0.5),
                              PrintBlock::space(0.5).withBox({.fill = C::rule})})
              .withMinHeight(kRowH);
      // r is the index in the whole table, so the striping carries on across a page break instead
      // of starting over.
      if (r % 2 == 1) line = line.withBox({.fill = C::stripe});
      parts.push_back(std::move(line));
    }
    if (e.final) {
      if (t.rows.isEmpty())
        parts.push_back(
            fixedRow({txt(tr(u"لا توجد بيانات في هذه الفترة"_s, u"No data for this period"_s),
                          fonts_.regular, 8.8, C::grey, PrintAlign::Center)},
                     kRowH));
      else if (t.total)
        parts.push_back(
            cells(t, *t.total, fonts_.bold, 8.8, C::navy, kTotalH, true)
                .withBox({.fill = C::tint}));
    } else if (carrying) {
      parts.push_back(spanRow(tr(u"المجموع حتى هنا (يتبع في الصفحة التالية)"_s,
                                 u"Subtotal so far (continues on next page)"_s),
                              t.carryFmt(e.subtotal)));
    } else {
      parts.push_back(spanRow(tr(u"— يتبع في الصفحة التالية —"_s, u"— continues on next page —"_s),
                              std::nullopt));
    }
    parts.push_back(PrintBlock::space(kGap));
    return PrintBlock::column(std::move(parts));
  }

  PrintBlock signature() const {
    const qreal labelH = 9 * kPitch;
    // Height of the rule, the space below it and the label: 0.6 + 5 + 13.5 = 19.1. The space above
    // is then 66 - 4 - 19.1 = 42.9, which leaves room to sign and keeps the block at kSignH.
    const qreal lineH = 0.6 + 5 + labelH;
    std::vector<PrintBlock> cells;
    for (const QString &label :
         {tr(u"أعدّه"_s, u"Prepared by"_s), tr(u"راجعه (المحاسب)"_s, u"Reviewed by (Accountant)"_s),
          tr(u"اعتمده (المدير)"_s, u"Approved by (Manager)"_s)})
      cells.push_back(PrintBlock::column(
          {PrintBlock::space(0.6).withBox({.fill = C::grey}), PrintBlock::space(5),
           txt(label, fonts_.regular, 9, C::grey, PrintAlign::Center)}));
    return PrintBlock::column({PrintBlock::space(kSignH - 4 - lineH),
                               PrintBlock::row(std::move(cells), 36), PrintBlock::space(4)})
        .keptTogether();
  }

  // The period in a text of its own: after Arabic letters its dates would read as Arabic
  // numbers, the day before the month.
  // A period worded in Arabic ("حتى 2024-05-31") keeps each date left to right as well.
  PrintBlock period(qreal size, const QColor &color) const {
    QString text = arrowed(doc_.period);
    if (DocumentTexts::hasArabicLetter(text)) {
      static const QRegularExpression dateRun(u"\\d{4}-\\d{2}-\\d{2}"_s);
      QString marked;
      qsizetype at = 0;
      for (const QRegularExpressionMatch &m : dateRun.globalMatch(text)) {
        // Copies the words before a date unchanged and wraps only the date itself; the text after
        // the last date is added once the loop is done.
        marked += text.mid(at, m.capturedStart() - at) + DocumentTexts::leftToRight(m.captured());
        at = m.capturedEnd();
      }
      text = marked + text.mid(at);
    }
    // Its arrow points the page's way, from the first day to the last.
    PrintBlock b = txt(text, fonts_.regular, size, color).hugging();
    // txt() has set left to right for a period without Arabic letters; clearing it lets the block
    // follow the page's direction.
    b.style.direction.reset();
    return b;
  }

  // The band names the report and carries the print date in its number slot (a report has no
  // number); the strip under it gives the period. Each is said once.
  PrintBlock firstHeader() const {
    // The first ten characters of the stamp are its yyyy-MM-dd part, so header and footer show the
    // same day.
    const QString day = stamp_.left(10);
    PrintBlock strip =
        fixedRow({txt(tr(u"الفترة"_s, u"Period"_s) + u": "_s, fonts_.regular, 9, C::grey).hugging(),
                  period(9, C::grey), PrintBlock::space(0)},
                 30)
            .withPadding(sides(16))
            .withBox({.fill = C::tint});
    return PrintBlock::column({Service::header(fonts_, logo_, doc_.title, doc_.hotel, day, {},
                                               tr(u"تاريخ الطباعة"_s, u"Printed"_s)),
                               strip, PrintBlock::space(kGap)});
  }

  // The title and the period are separate blocks so that period() can settle the direction of its
  // dates by itself.
  PrintBlock laterBand() const {
    PrintBlock initial = fixedRow({txt(DocumentTexts::displayInitial(doc_.hotel), fonts_.bold, 10,
                                       C::navy, PrintAlign::Center)},
                                  18)
                             .withWidth(18)
                             .withBox({.fill = Qt::white, .radius = 5});
    PrintBlock band =
        fixedRow(
            {initial, PrintBlock::space(0).withWidth(8),
             txt(DocumentTexts::displayHotel(doc_.hotel), fonts_.bold, 10, Qt::white),
             txt(doc_.title + u" · "_s, fonts_.regular, 8.5, DocumentTheme::white(0.85)).hugging(),
             period(8.5, DocumentTheme::white(0.85))},
            28)
            .withPadding(sides(16))
            .withBox({.fill = C::navy});
    return PrintBlock::column({band, PrintBlock::space(kGap)});
  }

  PrintBlock footer(int n, int count) const {
    const QString issued = tr(u"صدر من منظومة زنتافو · "_s, u"Issued by Zentavo system · "_s);
    const QString page = tr(u"صفحة "_s, u"Page "_s) + QString::number(n) +
                         tr(u" من "_s, u" of "_s) + QString::number(count);
    return fixedRow({txt(issued, fonts_.regular, 8, C::grey).hugging(),
                     txt(stamp_, fonts_.regular, 8, C::grey),
                     txt(page, fonts_.bold, 8.5, C::ink, PrintAlign::End).hugging()},
                    24)
        .withPadding(sides(14))
        .withBox({.fill = C::stripe});
  }

  const ReportDoc &doc_;
  const PrintFontPair &fonts_;
  const QImage &logo_;
  const bool en_;
  const QString stamp_;
};

} // namespace

// Works from text lengths and item counts alone, without fonts, so the result is an estimate that
// pages() checks against the real layout.
Plan HotelReportPdf::plan(const ReportDoc &doc) {
  Planner p;
  for (qsizetype i = 0; i < doc.blocks.size(); ++i) {
    if (const auto *table = std::get_if<RTable>(&doc.blocks[i]))
      p.table(i, *table);
    else
      p.place({.kind = Element::Kind::block, .block = i, .height = blockH(doc.blocks[i])});
  }
  // Planned like any other block, after all the others: if the last page has no room for it, it
  // moves to a new one.
  if (doc.sign) p.place({.kind = Element::Kind::signature, .height = kSignH});
  // The only page is kept even when empty, so a report without blocks still prints its header and
  // footer.
  if (p.plan.size() > 1 && p.plan.back().isEmpty()) p.plan.removeLast();
  return p.plan;
}

// Lays out the planned pages one by one and keeps that result if the page count matches the plan.
// Otherwise only the footers are replaced and everything is laid out again.
PageModel HotelReportPdf::pages(const ReportDoc &doc, const PrintFontPair &fonts,
                                const QImage &logo, const QDateTime &issued) {
  const Builder builder(doc, fonts, logo, issued);
  const Plan planned = plan(doc);
  const int count = int(planned.size());
  QList<PrintDoc> docs;
  for (int i = 0; i < count; ++i)
    docs.append(builder.pageDoc(planned[i], i + 1, count));
  QList<int> laidCounts;
  PageModel model;
  for (const PrintDoc &page : docs) {
    const PageModel laid = PrintLayout::layout(page);
    laidCounts.append(laid.pageCount());
    model.append(laid);
  }
  if (model.pageCount() == count) return model;
  // A note longer than its estimate (or than a page) ran over: number the pages as printed.
  const int total = model.pageCount();
  model = {};
  // If the second of three planned pages printed as two, the counts are 1, 2, 1: the total is 4
  // and the footers start at 1, 2 and 4. This relies on the new footer being as high as the old
  // one, so that the counts still hold.
  int first = 1;
  for (int i = 0; i < count; ++i) {
    builder.setFooter(docs[i], first, total);
    first += laidCounts[i];
    model.append(PrintLayout::layout(docs[i]));
  }
  return model;
}

// The document is taken by value because the coroutine suspends while the fonts load and needs it
// afterwards.
QCoro::Task<QString> HotelReportPdf::print(ReportDoc doc, HotelOut out) {
  auto loading = Service::fonts();
  const PrintFontPair fonts = co_await std::move(loading);
  const QImage logo = Service::hotelLogoImage();
  // One instant serves both the printed stamp and the date in the name. Both are converted to the
  // hotel's clock, so they agree around midnight.
  const QDateTime now = BusinessClock::utcNow();
  PagePainter painter = Service::pagesOf(pages(doc, fonts, logo, now));
  QString name =
      u"report_"_s + doc.title + u"_"_s + BusinessClock::hotelDateAt(now).toString(u"yyyy-MM-dd"_s);
  auto showing = Service::showDoc(std::move(painter), std::move(name), out);
  const QString code = co_await std::move(showing);
  co_return code;
}
