// A report with one table of 1,000 (and 10,000) rows written as PDF bytes and as an XLSX
// workbook by the report writers, each beside the same cells written by a plain loop: QPainter
// drawText on a QPdfWriter, and a raw libxlsxwriter loop.
#include "features/documents/report/hotel_report_pdf.h"
#include "features/documents/report/hotel_report_xlsx.h"
#include "platform/print/print_pdf.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace {

// Makes one table of invented cash movements and times turning it into PDF and XLSX bytes. rows()
// supplies the cells to both sides: report() wraps them in a ReportDoc with headers, a total and
// carry amounts for the report writers, while the plain loops take the bare cells. All of this is
// made before the timed loops. The benchmark's argument is the number of rows.
const QString kFamily = u"Noto Sans Arabic"_s;

// Each cell follows from the row number alone, so every run sees the same data. Row 150 gives room
// 100 (100 + 0), day 11 (1 + 10) and the amount 5550.50.
QList<QStringList> rows(int count) {
  QList<QStringList> out;
  out.reserve(count);
  for (int r = 1; r <= count; ++r)
    out.append({u"%1"_s.arg(100 + r % 150), u"حركة خزينة رقم %1 للنزيل"_s.arg(r),
                u"2025-03-%1"_s.arg(1 + r % 28, 2, 10, QLatin1Char('0')), u"نقدي"_s,
                u"%1.50 د.ل"_s.arg(r * 37)});
  return out;
}

ReportDoc report(int count) {
  // Headers, flex, right, total and each row hold five entries, one per column, so a new column
  // has to be added to all of them. carryCol counts from 0, so 4 is the amount.
  RTable table{.title = u"الحركات"_s,
               .headers = {u"الغرفة"_s, u"البيان"_s, u"التاريخ"_s, u"الطريقة"_s, u"المبلغ"_s},
               .flex = {1, 4, 2, 2, 2},
               .right = {false, false, false, false, true},
               .rows = rows(count),
               .total = QStringList{u"الإجمالي"_s, {}, {}, {}, u"—"_s},
               .carryCol = 4};
  // The amount cells are text with a currency, so the amounts are given again as numbers, one per
  // row in the same order: row 2 shows 74.50 and carries 74.5.
  QList<double> carry;
  for (int r = 1; r <= count; ++r)
    carry.append(r * 37 + 0.5);
  table.carry = carry;
  return {.title = u"كشف الخزينة"_s,
          .period = u"2025-03-01 ← 2025-03-31"_s,
          .hotel = u"فندق النخيل"_s,
          .blocks = {table},
          .sign = true};
}

void BM_ReportPdf(benchmark::State &state) {
  const PrintFontPair fonts{{kFamily, QFont::Bold}, {kFamily, QFont::Normal}};
  const ReportDoc doc = report(int(state.range(0)));
  // A fixed time of issue, so the paper does not change from run to run.
  const QDateTime issued(QDate(2025, 3, 7), QTime(9, 5));
  int pages = 0;
  qsizetype bytes = 0;
  for (auto _ : state) {
    const PageModel model = HotelReportPdf::pages(doc, fonts, {}, issued);
    pages = model.pageCount();
    const QByteArray pdf = PrintPdf::write(model);
    bytes = pdf.size();
    benchmark::DoNotOptimize(pdf.constData());
  }
  state.counters["pages"] = pages;
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ReportPdf)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2);

// The same cells drawn one drawText each, 36 rows to an A4 page, right to left.
void BM_PlainDrawTextPdf(benchmark::State &state) {
  const QList<QStringList> cells = rows(int(state.range(0)));
  // Together 530, so columns laid leftwards from 571 end at 41.
  const qreal widths[] = {50, 200, 90, 80, 110};
  qsizetype bytes = 0;
  for (auto _ : state) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
      // Painter and writer end with this scope, the painter first, so the PDF is complete before
      // the buffer is read.
      QPdfWriter writer(&buffer);
      writer.setPageSize(QPageSize(QPageSize::A4));
      // At 72 dots per inch one painter unit is one point, the unit the widths and row heights are
      // meant in.
      writer.setResolution(72);
      QPainter p(&writer);
      p.setFont(QFont(kFamily, 9));
      p.setLayoutDirection(Qt::RightToLeft);
      for (qsizetype r = 0; r < cells.size(); ++r) {
        // The first page is already there when painting starts, hence r > 0. Row 36 opens page two
        // and is back at y = 40; 1,000 rows take 28 pages.
        if (r > 0 && r % 36 == 0) writer.newPage();
        qreal x = 571;
        const qreal y = 40 + (r % 36) * 20;
        for (int c = 0; c < 5; ++c) {
          x -= widths[c];
          p.drawText(QRectF(x, y, widths[c] - 6, 20), Qt::AlignRight | Qt::AlignVCenter,
                     cells[r][c]);
        }
      }
    }
    bytes = buffer.data().size();
    benchmark::DoNotOptimize(buffer.data().constData());
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PlainDrawTextPdf)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_ReportXlsx(benchmark::State &state) {
  const ReportDoc doc = report(int(state.range(0)));
  qsizetype bytes = 0;
  for (auto _ : state) {
    const std::optional<QByteArray> book = HotelReportXlsx::build(doc);
    // If no workbook comes back, the counter shows 0 bytes.
    bytes = book ? book->size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ReportXlsx)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same cells through libxlsxwriter directly, as strings and numbers, read back as bytes.
void BM_RawXlsx(benchmark::State &state) {
  const QList<QStringList> cells = rows(int(state.range(0)));
  qsizetype bytes = 0;
  for (auto _ : state) {
    // A new folder each turn; making and removing it, and the file's way to disk and back, are
    // part of the time.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(u"raw.xlsx"_s));
    lxw_workbook *book = workbook_new(path.constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Report");
    for (qsizetype r = 0; r < cells.size(); ++r)
      for (int c = 0; c < 5; ++c) {
        // The amount goes in as a number, the other four columns as text.
        if (c == 4)
          worksheet_write_number(sheet, lxw_row_t(r), 4, r * 37 + 0.5, nullptr);
        else
          worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c),
                                 cells[r][c].toUtf8().constData(), nullptr);
      }
    // Closing is what writes the file, so it has to come before the reading.
    workbook_close(book);
    QFile file(QFile::decodeName(path));
    file.open(QIODevice::ReadOnly);
    bytes = file.readAll().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_RawXlsx)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
