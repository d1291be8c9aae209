// A three-page invoice (header card, 60 lines of 5 columns, a QR code, footer) and a hotel
// report of 1,000 label and value lines laid out with the print kit and written to PDF, each
// beside QTextDocument printing similar HTML to a QPdfWriter.
#include "features/documents/hotel_documents_pdf_service.h"
#include "platform/print/print_layout.h"
#include "platform/print/print_pdf.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QTextDocument>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// Times two papers, an invoice and a long report, made by the print kit and by QTextDocument. The
// print kit works in two steps: PrintLayout turns a PrintDoc into a PageModel, and PrintPdf turns
// that into bytes. printHtml does the whole of the other path for both papers. The print kit's
// documents are built inside the timed loop, while the HTML strings are made once before it. The
// page and byte counters come from the last turn and show how alike the two results are.
const QString kFamily = u"Noto Sans Arabic"_s;
// Both invoices loop over this count, and the total they print is fixed text that agrees with it:
// 60 lines of 150.000 make 9000.000. Changing the count means changing that text in invoice() and
// invoiceHtml().
constexpr int kLines = 60;

PrintDoc invoice() {
  PrintDoc doc;
  doc.direction = Qt::RightToLeft;
  doc.fontFamily = kFamily;
  doc.header = [] {
    PrintBox card;
    card.fill = QColor(0x1e, 0x3a, 0x8a);
    card.fillEnd = QColor(0x3b, 0x82, 0xf6);
    card.gradient = Qt::Horizontal;
    card.radius = 8;
    const PrintTextStyle title{.size = 18, .weight = QFont::Bold, .color = Qt::white};
    const PrintTextStyle sub{.size = 9, .color = Qt::white};
    return PrintBlock::row({PrintBlock::column({PrintBlock::textBlock(u"فاتورة ضريبية"_s, title),
                                                PrintBlock::textBlock(u"رقم 2026-0017"_s, sub)}),
                            PrintBlock::pill(u"مدفوعة"_s, {.size = 9}, QColor(0xdc, 0xfc, 0xe7))},
                           12)
        .withPadding(14)
        .withBox(card);
  };
  // A function, because the text needs the page count, which is known only once the lines have
  // been divided into pages.
  doc.footer = [](int page, int count) {
    return PrintBlock::textBlock(u"صفحة %1 من %2"_s.arg(page).arg(count),
                                 {.size = 8, .align = PrintAlign::End});
  };
  PrintBox cell;
  cell.border = QColor(0xcb, 0xd5, 0xe1);
  cell.borderWidth = 0.5;
  const PrintTextStyle number{.align = PrintAlign::End};
  // Four of the five columns have set widths, 30, 40, 70 and 70, or 210 together; the description
  // is left without one.
  for (int i = 1; i <= kLines; ++i)
    doc.add(PrintBlock::row({PrintBlock::textBlock(u"%1"_s.arg(i)).withWidth(30),
                             PrintBlock::textBlock(u"إقامة الليلة %1 في غرفة مزدوجة"_s.arg(i)),
                             PrintBlock::textBlock(u"1"_s, number).withWidth(40),
                             PrintBlock::textBlock(u"150.000"_s, number).withWidth(70),
                             PrintBlock::textBlock(u"150.000"_s, number).withWidth(70)},
                            6)
                .withPadding(5)
                .withBox(cell));
  doc.add(PrintBlock::space(16));
  doc.add(PrintBlock::row({PrintBlock::textBlock(u"الإجمالي 9000.000"_s, {.size = 14}),
                           PrintBlock::qr(u"https://example.com/i/2026-0017"_s, 90)})
              .keptTogether());
  return doc;
}

// Holds the same lines and total as invoice(), but no QR code and no page footer, so the two sides
// do similar work, not equal work.
QString invoiceHtml() {
  // arg() fills only a % followed by a digit, so the one in width='100%' stays as it is.
  QString html = u"<html dir='rtl'><body style='font-family:\"%1\"'>"
                 "<table width='100%' style='background:#1e3a8a;color:white'><tr><td>"
                 "<h2>فاتورة ضريبية</h2>رقم 2026-0017</td><td>مدفوعة</td></tr></table>"
                 "<table width='100%' border='1' cellspacing='0' cellpadding='5'>"_s.arg(kFamily);
  for (int i = 1; i <= kLines; ++i)
    html += u"<tr><td>%1</td><td>إقامة الليلة %1 في غرفة مزدوجة</td><td>1</td>"
            "<td>150.000</td><td>150.000</td></tr>"_s.arg(i);
  html += u"</table><p>الإجمالي 9000.000</p></body></html>"_s;
  return html;
}

void BM_PrintLayoutToPdf(benchmark::State &state) {
  qsizetype bytes = 0;
  int pages = 0;
  for (auto _ : state) {
    // invoice() is called on every turn, so building the blocks is timed together with the layout
    // and the writing.
    const PageModel model = PrintLayout::layout(invoice());
    pages = model.pageCount();
    const QByteArray pdf = PrintPdf::write(model);
    bytes = pdf.size();
    benchmark::DoNotOptimize(pdf.constData());
  }
  state.counters["pages"] = pages;
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PrintLayoutToPdf)->Unit(benchmark::kMillisecond);

// The same work without PrintPdf::write; the gap to BM_PrintLayoutToPdf is roughly the cost of
// writing the bytes.
void BM_PrintLayoutOnly(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(PrintLayout::layout(invoice()).pageCount());
}
BENCHMARK(BM_PrintLayoutOnly)->Unit(benchmark::kMillisecond);

// QTextDocument printing the HTML to PDF bytes; gives the page count.
int printHtml(const QString &html, qreal margin, qsizetype &bytes) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  int pages = 0;
  {
    // The writer lives in its own scope, so it is finished and gone before the buffer is measured
    // below.
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QTextDocument text;
    text.setDocumentMargin(margin);
    // With a page size set, the document divides itself into pages, and pageCount() further down
    // counts those.
    text.setPageSize(QSizeF(595.276, 841.89)); // A4 in points, as ours
    text.setHtml(html);
    text.print(&writer);
    pages = text.pageCount();
  }
  bytes = buffer.data().size();
  return pages;
}

constexpr int kReportSections = 10;
constexpr int kReportRows = 100; // per section: 1,000 lines

// Every section repeats the same 100 labels and amounts under its own title. The amounts follow
// from the row number: row 1 gives 37.50 and row 100 gives 3700.50.
QList<HotelReportSection> reportSections() {
  QList<HotelReportSection> out;
  for (int s = 1; s <= kReportSections; ++s) {
    HotelReportSection section{u"القسم %1 من التقرير"_s.arg(s), {}};
    for (int r = 1; r <= kReportRows; ++r)
      section.rows.append(
          {u"إيرادات الغرف المزدوجة، البند %1"_s.arg(r), u"%1.50 د.ل"_s.arg(r * 37)});
    out.append(section);
  }
  return out;
}

void BM_HotelReportToPdf(benchmark::State &state) {
  const PrintFontPair fonts{{kFamily, QFont::Bold}, {kFamily, QFont::Normal}};
  const QList<HotelReportSection> sections = reportSections();
  // Fonts, sections and logo are ready before the loop; reportDoc, the layout and the writing are
  // what is timed.
  const QImage zv = HotelDocumentsPdfService::zvLogo();
  qsizetype bytes = 0;
  int pages = 0;
  for (auto _ : state) {
    const PageModel model = PrintLayout::layout(HotelDocumentsPdfService::reportDoc(
        fonts, {}, zv, u"فندق النخيل"_s, u"2025-03-01 ← 2025-03-31"_s, sections,
        QDate(2025, 3, 7)));
    pages = model.pageCount();
    const QByteArray pdf = PrintPdf::write(model);
    bytes = pdf.size();
    benchmark::DoNotOptimize(pdf.constData());
  }
  state.counters["pages"] = pages;
  state.counters["bytes"] = double(bytes);
}
// At least two seconds of running, so that the mean rests on more turns; the QTextDocument side
// has the same setting.
BENCHMARK(BM_HotelReportToPdf)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_HotelReportTextDocumentToPdf(benchmark::State &state) {
  QString html = u"<html dir='rtl'><body style='font-family:\"%1\"'>"
                 "<table width='100%' style='background:#003580;color:white'><tr><td>"
                 "<h2>تقرير الفندق</h2>فندق النخيل</td><td>رقم<br>2025-03-01 ← 2025-03-31"
                 "<br>2025-03-07</td></tr></table>"_s.arg(kFamily);
  // The whole string is put together here, outside the loop, so the time covers parsing the HTML,
  // laying it out and writing it.
  for (const HotelReportSection &section : reportSections()) {
    html += u"<h3 style='color:#003580'>%1</h3><table width='100%' cellpadding='6'>"_s.arg(
        section.title);
    // Label and value go in through one arg() call, which fills both markers in a single pass, so
    // a % marker inside a label would not be taken for the value's place.
    for (const HotelReportRow &row : section.rows)
      html += u"<tr><td style='border-bottom:0.6px solid #E3E8EF'>%1</td>"
              "<td align='left'><b>%2</b></td></tr>"_s.arg(row.label, row.value);
    html += u"</table>"_s;
  }
  html += u"</body></html>"_s;
  qsizetype bytes = 0;
  int pages = 0;
  for (auto _ : state)
    pages = printHtml(html, 28, bytes);
  state.counters["pages"] = pages;
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_HotelReportTextDocumentToPdf)->Unit(benchmark::kMillisecond)->MinTime(2);

// The counterpart of BM_PrintLayoutToPdf, with a document margin of 40 where the report uses 28.
void BM_PrintTextDocumentToPdf(benchmark::State &state) {
  const QString html = invoiceHtml();
  qsizetype bytes = 0;
  int pages = 0;
  for (auto _ : state)
    pages = printHtml(html, 40, bytes);
  state.counters["pages"] = pages;
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PrintTextDocumentToPdf)->Unit(benchmark::kMillisecond);

} // namespace
