/*
 * Builds hotel report workbooks from in-memory documents and checks what a spreadsheet would find
 * in them. Most tests pass a small report to the builder, then unpack the resulting bytes with
 * libzip and Qt's XML reader into a plain grid of cells, so text, number type and style can be
 * compared by row and column. The save tests swap the file dialog for a hook and follow the chosen
 * path and the remembered folder. The hotel profile, the dialog hooks and the folder preference
 * are shared by the whole process, so a test that changes them must put them back.
 */
#include "test_support.h"

#include "features/documents/hotel_documents_pdf_service.h"
#include "features/documents/report/hotel_report_xlsx.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/money.h"
#include "platform/system/preferences.h"
#include "support/qstring_print.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>

#include <zip.h>

using namespace Qt::StringLiterals;

namespace {

using Xlsx = HotelReportXlsx;
using Service = HotelDocumentsPdfService;

// A sheet cell read back: its text (a number as written) and whether it is stored as a number.
struct Read {
  QString text;
  bool number = false;
  // Index of the cell's format in the workbook, 0 when the cell names none. The tests compare it
  // for equality and never look up the format itself.
  int style = 0;
};

// The one sheet of a saved workbook, read back from its zip parts.
struct Sheet {
  QString name;
  bool rightToLeft = false;
  QMap<int, double> widths; // by first column, counted from 0
  QList<QList<Read>> rows;  // row by row from the first; blank rows empty

  // A row past the end gives the same empty list as a blank row, so check the row count before
  // relying on this.
  QStringList texts(int row) const {
    QStringList out;
    if (row < rows.size())
      for (const Read &c : rows[row])
        out << c.text;
    return out;
  }
};

// Reads one zip entry whole. An entry that is absent, unreadable or shorter than its stated size
// gives empty bytes, which readBack takes to mean that the part is not there.
QByteArray part(zip_t *zip, const char *name) {
  zip_stat_t st;
  if (zip_stat(zip, name, 0, &st) != 0) return {};
  zip_file_t *file = zip_fopen(zip, name, 0);
  if (!file) return {};
  QByteArray bytes(qsizetype(st.size), '\0');
  const zip_int64_t got = zip_fread(file, bytes.data(), st.size);
  zip_fclose(file);
  return got == zip_int64_t(st.size) ? bytes : QByteArray();
}

// Reads the letters of a cell reference as a base-26 number with A as 1, then shifts to count from
// 0. For "AB12", A gives 1, B gives 1 * 26 + 2 = 28, and the result is 27. Capital letters are
// expected.
int columnOf(const QString &ref) {
  int col = 0;
  for (const QChar c : ref) {
    if (!c.isLetter()) break;
    col = col * 26 + (c.unicode() - 'A' + 1);
  }
  return col - 1;
}

// Gives nothing when the bytes are no zip archive, when the workbook or first sheet is absent, or
// when there is a second sheet. Shared strings may be absent, which leaves their list empty.
std::optional<Sheet> readBack(const QByteArray &bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the buffer with the caller: the source reads straight from these bytes, so they
  // must stay alive until the archive is closed.
  zip_source_t *source = zip_source_buffer_create(bytes.constData(), bytes.size(), 0, &error);
  if (!source) return std::nullopt;
  zip_t *zip = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!zip) {
    // Opening takes over the source only when it succeeds, so after a failure it has to be freed
    // here; otherwise zip_close does it.
    zip_source_free(source);
    return std::nullopt;
  }
  const QByteArray book = part(zip, "xl/workbook.xml");
  const QByteArray strings = part(zip, "xl/sharedStrings.xml");
  const QByteArray sheetXml = part(zip, "xl/worksheets/sheet1.xml");
  const bool second = !part(zip, "xl/worksheets/sheet2.xml").isEmpty();
  zip_close(zip);
  if (book.isEmpty() || sheetXml.isEmpty() || second) return std::nullopt;

  Sheet sheet;
  for (QXmlStreamReader x(book); !x.atEnd();)
    if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"sheet")
      sheet.name = x.attributes().value(QStringLiteral("name")).toString();
  QStringList shared;
  for (QXmlStreamReader x(strings); !x.atEnd();) {
    x.readNext();
    // One shared string may be split into several text runs. Each si starts a new entry and every
    // t inside it is joined on, so the list positions match the indexes used by the cells.
    if (x.isStartElement() && x.name() == u"si") shared.append(QString());
    if (x.isStartElement() && x.name() == u"t") shared.last() += x.readElementText();
  }
  QXmlStreamReader x(sheetXml);
  // Points into the row being filled. It is set again after each padding of the row, because
  // growing the list may move its cells.
  Read *cell = nullptr;
  QString type;
  while (!x.atEnd()) {
    x.readNext();
    if (!x.isStartElement()) continue;
    const auto a = x.attributes();
    if (x.name() == u"sheetView")
      sheet.rightToLeft = a.value(QStringLiteral("rightToLeft")) == u"1";
    if (x.name() == u"col")
      sheet.widths[a.value(QStringLiteral("min")).toInt() - 1] =
          a.value(QStringLiteral("width")).toDouble();
    if (x.name() == u"row") {
      // Row numbers in the file count from 1 and blank rows may be left out. Padding up to the
      // number keeps list index = number - 1: after row 3, a row 5 adds two entries and fills the
      // one at index 4.
      while (sheet.rows.size() < a.value(QStringLiteral("r")).toInt())
        sheet.rows.append(QList<Read>());
    }
    if (x.name() == u"c") {
      QList<Read> &row = sheet.rows.last();
      const int col = columnOf(a.value(QStringLiteral("r")).toString());
      // Cells left out of the file become empty entries, so a cell's position in the list is its
      // column.
      while (row.size() <= col)
        row.append(Read());
      cell = &row[col];
      cell->style = a.value(QStringLiteral("s")).toInt();
      type = a.value(QStringLiteral("t")).toString();
    }
    if (x.name() == u"v" && cell) {
      const QString v = x.readElementText();
      // A cell without a type is a number in this format. Type "s" holds an index into the shared
      // strings, and other types keep their value as text.
      cell->number = type.isEmpty() || type == u"n";
      cell->text = type == u"s" ? shared.value(v.toInt()) : v;
    }
  }
  return sheet;
}

// Wraps blocks in a fixed heading: hotel, title, period and a blank row take rows 0 to 3, so the
// first block starts at row 4.
ReportDoc report(QList<RBlock> blocks) {
  return {.title = u"كشف الخزينة"_s,
          .period = u"2025-03-01 ← 2025-03-31"_s,
          .hotel = u"فندق النخيل"_s,
          .blocks = std::move(blocks),
          .sign = true};
}

const auto kMoney = [](double v) { return QString::number(v, 'f', 2) + u" د.ل"_s; };

TEST(HotelReportXlsx, EveryBlockBecomesItsRowsWithOneBlankRowAfterIt) {
  // The rows are uneven on purpose: the first has a cell more than the headers, which must still
  // be written, and the second has a cell less. The carry amounts add no row to the expected
  // sheet.
  const RTable table{.title = u"الحركات"_s,
                     .headers = {u"الغرفة"_s, u"المبلغ"_s},
                     .flex = {1, 1},
                     .right = {false, true},
                     .rows = {{u"101"_s, u"1,234.50 د.ل"_s, u"خارج الأعمدة"_s}, {u"102"_s}},
                     .total = QStringList{u"الإجمالي"_s, u"1,234.50 د.ل"_s},
                     .carryCol = 1,
                     .carry = QList<double>{1234.5, 0}};
  const RTable empty{.title = u"التحويلات"_s, .headers = {u"من"_s, u"إلى"_s}};
  const ReportDoc doc = report({
      RNote{u"ملاحظة"_s},
      RColumns{.title = u"يومي"_s, .points = {{u"03-01"_s, 12}}, .fmt = kMoney},
      RBars{.title = u"الطرق"_s, .items = {{u"نقدي"_s, 7.5}}, .fmt = kMoney},
      table,
      empty,
      RKpis{{{.label = u"الرصيد"_s, .value = u"10.00 د.ل"_s, .sub = u"+2%"_s},
             {.label = u"العدد"_s, .value = u"3"_s}}},
  });
  const std::optional<QByteArray> bytes = Xlsx::build(doc);
  ASSERT_TRUE(bytes);
  // With VEL_SHOTS set to a folder, a copy of the workbook is kept there to open by hand. A copy
  // that can't be written doesn't fail the test.
  if (const QString shots = qEnvironmentVariable("VEL_SHOTS"); !shots.isEmpty()) {
    QFile kept(shots + u"/report.xlsx"_s);
    if (kept.open(QIODevice::WriteOnly)) kept.write(*bytes);
  }
  const std::optional<Sheet> sheet = readBack(*bytes);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->name, u"Report"_s);
  EXPECT_TRUE(sheet->rightToLeft);
  EXPECT_NEAR(sheet->widths.value(0), 34, 1);
  EXPECT_NEAR(sheet->widths.value(1), 18, 1);

  const QList<QStringList> expected = {
      {u"فندق النخيل"_s},
      {u"كشف الخزينة"_s},
      {u"2025-03-01 ← 2025-03-31"_s},
      {},
      {u"ملاحظة"_s},
      {},
      {u"يومي"_s},
      {u"03-01"_s, u"12"_s},
      {},
      {u"الطرق"_s},
      {u"نقدي"_s, u"7.5"_s},
      {},
      {u"الحركات"_s},
      {u"الغرفة"_s, u"المبلغ"_s},
      {u"101"_s, u"1234.5"_s, u"خارج الأعمدة"_s},
      {u"102"_s},
      {u"الإجمالي"_s, u"1234.5"_s},
      {},
      {u"التحويلات"_s},
      {u"من"_s, u"إلى"_s},
      {},
      {u"الرصيد"_s, u"10"_s, u"+2%"_s},
      {u"العدد"_s, u"3"_s},
  }; // the blank row after the last block has no cells to write
  // Must stop the test on a mismatch: texts() would let a missing row pass for a blank one, and
  // the style checks below index rows directly.
  ASSERT_EQ(sheet->rows.size(), expected.size());
  for (int r = 0; r < expected.size(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(sheet->texts(r), expected[r]);
  }
  EXPECT_FALSE(sheet->rows[14][0].number) << "a room number in the first column stays text";
  EXPECT_TRUE(sheet->rows[14][1].number) << "dinars sum in the spreadsheet";
  // Headings bold, lines plain: one style for every cell of a row.
  const int heading = sheet->rows[13][0].style;
  const int plain = sheet->rows[14][0].style;
  EXPECT_NE(heading, plain);
  // Hotel and title (0, 1), block titles (6, 9, 12, 18), table headers (13, 19) and the total line
  // (16).
  for (int r : {0, 1, 6, 9, 12, 13, 16, 18, 19})
    for (const Read &c : sheet->rows[r])
      EXPECT_EQ(c.style, heading) << r;
  for (int r : {2, 4, 7, 10, 14, 15, 21})
    for (const Read &c : sheet->rows[r])
      EXPECT_EQ(c.style, plain) << r;
}

// A chart labels its columns short ("6.8k"); the workbook gets the day's
// revenue in full as a number, and a percentage chart keeps its "%" text.
TEST(HotelReportXlsx, AChartsShortFiguresAreWrittenInFullAsNumbers) {
  // Shortens 6800 to "6.8k" and 1234.5 to "1.2k", so the full figures expected below can't come
  // from the label and must come from the point's value.
  const ReportFmt thousands = [](double v) {
    return v >= 1000 ? QString::number(v / 1000, 'f', 1) + u'k' : QString::number(v, 'f', 0);
  };
  const ReportDoc doc = report({
      RColumns{.title = u"إيراد الغرف اليومي"_s,
               .points = {{u"1"_s, 6800}, {u"2"_s, 950}, {u"3"_s, 1234.5}},
               .fmt = thousands},
      RColumns{.title = u"الإشغال اليومي %"_s,
               .points = {{u"1"_s, 67.7}},
               .fmt = [](double v) { return QString::number(std::round(v), 'f', 0) + u'%'; }},
  });
  const std::optional<QByteArray> bytes = Xlsx::build(doc);
  ASSERT_TRUE(bytes);
  const std::optional<Sheet> sheet = readBack(*bytes);
  ASSERT_TRUE(sheet);
  // The first chart has its title in row 4 and its points in rows 5 to 7; after a blank row and
  // the second title, its point is in row 10. There 67.7 is expected as the rounded label "68%".
  const struct {
    int row;
    QString text;
    bool number;
  } cells[] = {{5, u"6800"_s, true}, {6, u"950"_s, true}, {7, u"1234.5"_s, true}, {10, u"68%"_s, false}};
  for (const auto &c : cells) {
    SCOPED_TRACE(c.row);
    ASSERT_EQ(sheet->rows.value(c.row).size(), 2);
    EXPECT_EQ(sheet->rows[c.row][1].text, c.text);
    EXPECT_EQ(sheet->rows[c.row][1].number, c.number);
  }
}

TEST(HotelReportXlsx, LaterCellsBecomeNumbersOnlyWhenTheyReadAsPlainOrDinarAmounts) {
  // As a number, "0912345678" would lose its leading zero, and "1,5" has a group of one digit, so
  // both stay text. Spaces around a number and a direction mark before the minus sign don't
  // prevent a number.
  const struct {
    QString text;
    std::optional<QString> number; // as stored; none: text
  } cases[] = {
      {u"1,234.50 د.ل"_s, u"1234.5"_s},
      {u"12"_s, u"12"_s},
      {u"-3.00 LYD"_s, u"-3"_s},
      {u" 7 "_s, u"7"_s},
      {u".5"_s, std::nullopt},
      {u"45.2%"_s, std::nullopt},
      {u"1,234.50 $"_s, std::nullopt},
      {u"5."_s, std::nullopt},
      {u"3 ليال"_s, std::nullopt},
      {u"—"_s, std::nullopt},
      {u"2025-03-01"_s, std::nullopt},
      // Only a text that the number, written back the program's way, gives again.
      {u"98765432109876543210"_s, std::nullopt},
      {u"0912345678"_s, std::nullopt},
      {u"1,5"_s, std::nullopt},
      {u"1,23,456"_s, std::nullopt},
      {u"1,234 567"_s, std::nullopt},
      {u"0.12345678901234567890"_s, std::nullopt},
      {u"1,234,567.125 د.ل"_s, u"1234567.125"_s},
      {u"\u200E-12.50 د.ل"_s, u"-12.5"_s},
      {u"0"_s, u"0"_s},
      {u"0.75"_s, u"0.75"_s},
  };
  // The amounts go in the second column, since the first stays text whatever it holds.
  RTable table{.title = u"t"_s, .headers = {u"a"_s, u"b"_s}};
  for (const auto &c : cases)
    table.rows.append({u"label"_s, c.text});
  const std::optional<QByteArray> bytes = Xlsx::build(report({table}));
  ASSERT_TRUE(bytes);
  const std::optional<Sheet> sheet = readBack(*bytes);
  ASSERT_TRUE(sheet);
  // Four heading rows, the table's title and its headers come first, so the lines start at row 6.
  int row = 6;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const Read cell = sheet->rows.value(row++).value(1);
    EXPECT_EQ(cell.number, c.number.has_value());
    EXPECT_EQ(cell.text, c.number.value_or(c.text));
  }
}

// A hotel with its own currency and grouping: its amounts, as the money type
// shows them, sum in the sheet as the dinar's do.
TEST(HotelReportXlsx, TheHotelsOwnCurrencyAndGroupingGiveNumberCells) {
  // Set before the cases are built, because the money texts follow the profile, and kept until the
  // workbook is built, because the builder has to recognise the same currency.
  HotelProfile::notifier().setValue(HotelProfileData::defaults().with(
      {{u"currency"_s, u"EGP"_s}, {u"num_group"_s, u"space"_s}, {u"num_dec"_s, u"2"_s}}));
  // Money counts thousandths: 1234500 is 1234.5 and -7250 is -7.25. The desk form shows whole
  // units, so 1234567890, or 1234567.89, reads back as 1234568.
  const struct {
    QString text;
    std::optional<QString> number;
  } cases[] = {
      {Money(1234500).screenSymbol(), u"1234.5"_s},
      {Money(-7250).screenSymbol(), u"-7.25"_s},
      {Money(1234567890).desk(), u"1234568"_s},
      {u"1,234.50 $"_s, std::nullopt}, // another currency stays text
  };
  RTable table{.title = u"t"_s, .headers = {u"a"_s, u"b"_s}};
  for (const auto &c : cases)
    table.rows.append({u"label"_s, c.text});
  const std::optional<QByteArray> bytes = Xlsx::build(report({table}));
  // Reset before the assertions: a failed ASSERT leaves the test at once and would hand this
  // profile to the tests after it.
  HotelProfile::resetForTests();
  ASSERT_TRUE(bytes);
  const std::optional<Sheet> sheet = readBack(*bytes);
  ASSERT_TRUE(sheet);
  int row = 6;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const Read cell = sheet->rows.value(row++).value(1);
    EXPECT_EQ(cell.number, c.number.has_value());
    EXPECT_EQ(cell.text, c.number.value_or(c.text));
  }
}

// A text longer than a cell holds is cut, and says so, instead of failing the workbook.
TEST(HotelReportXlsx, AmountsInTheHotelsOwnCurrencyAreNumbersToo) {
  HotelProfile::notifier().setValue(HotelProfileData::defaults().with({{u"currency"_s, u"EGP"_s}}));
  RTable table{.title = u"t"_s, .headers = {u"a"_s, u"b"_s}};
  // In order: the hotel's own symbol, its code after a direction mark, the dinar, and a foreign
  // currency. The dinar still counts as a number although the hotel uses another currency.
  for (const QString &text : {u"1,234.50 ج.م"_s, u"\u200E-2.00 EGP"_s, u"3.00 د.ل"_s, u"4.00 $"_s})
    table.rows.append({u"label"_s, text});
  const std::optional<QByteArray> bytes = Xlsx::build(report({table}));
  HotelProfile::resetForTests();
  ASSERT_TRUE(bytes);
  const std::optional<Sheet> sheet = readBack(*bytes);
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->rows.value(6).value(1).number);
  EXPECT_EQ(sheet->rows.value(6).value(1).text, u"1234.5"_s);
  EXPECT_TRUE(sheet->rows.value(7).value(1).number);
  EXPECT_TRUE(sheet->rows.value(8).value(1).number);
  EXPECT_FALSE(sheet->rows.value(9).value(1).number) << "another currency stays text";
}

TEST(HotelReportXlsx, ATextLongerThanACellHoldsIsCutAndSaysSo) {
  const QString longText = QString(40000, u'س');
  RTable table{.title = u"t"_s, .headers = {u"a"_s, u"b"_s}};
  // Puts a long text in both the first and a later column; the leading x tells the second apart.
  table.rows.append({longText, u"x"_s + longText});
  const std::optional<QByteArray> bytes = Xlsx::build(report({table}));
  ASSERT_TRUE(bytes);
  const std::optional<Sheet> sheet = readBack(*bytes);
  ASSERT_TRUE(sheet);
  for (const Read &cell : sheet->rows.value(6)) {
    // 32767 characters is the most an xlsx cell may hold, and the closing notice counts towards
    // it.
    EXPECT_EQ(cell.text.size(), 32767);
    EXPECT_TRUE(cell.text.startsWith(QString(100, u'س')) || cell.text.startsWith(u"xس"_s));
    EXPECT_TRUE(cell.text.endsWith(u"… [قُطع النص: تتسع الخلية لـ 32767 حرفًا]"_s));
  }
  // Without this, a missing row would pass, as the loop above would have nothing to check.
  EXPECT_EQ(sheet->rows.value(6).size(), 2);
}

// Starts each test with no remembered folder and clears it again afterwards, along with the dialog
// hook, which captures the fixture and must not outlive it.
class HotelReportXlsxSave : public testing::Test {
protected:
  void SetUp() override { Preferences::remove(QString::fromLatin1(Service::kPdfDirKey)); }
  void TearDown() override {
    Service::setHooksForTests({});
    Preferences::remove(QString::fromLatin1(Service::kPdfDirKey));
  }
  // The dialog answers with the path and notes what it was offered.
  void choose(std::optional<QString> path) {
    Service::Hooks hooks;
    hooks.chooseFile = [this, path](const QString &suggested, const QString &folder) {
      offered = suggested;
      startedIn = folder;
      return path;
    };
    Service::setHooksForTests(hooks);
  }
  QString offered;
  QString startedIn;
  test::TempFolder dir;
};

TEST_F(HotelReportXlsxSave, WritesTheChosenFileAndTheNextDialogStartsThere) {
  // The extension is compared without regard to case, so "b.XLSX" doesn't become "b.XLSX.xlsx".
  const struct {
    const char *what;
    QString chosen;
    QString written;
  } cases[] = {
      {"without the extension it is added", u"a"_s, u"a.xlsx"_s},
      {"the extension in any case is kept", u"b.XLSX"_s, u"b.XLSX"_s},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    choose(dir.file(c.chosen));
    const auto path =
        test::await(Xlsx::save(report({RNote{u"x"_s}}), u"report_treasury 2025-03:01"_s));
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, dir.file(c.written));
    // The suggested name has its space turned into "-" and its colon into "_", and gains the
    // extension.
    EXPECT_EQ(offered, u"report_treasury-2025-03_01.xlsx"_s);
    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(readBack(file.readAll()));
  }
  // The PDF save of the document service opens in the same folder.
  choose(std::nullopt);
  // The painter draws nothing, as the dialog is cancelled. The hook has noted the start folder by
  // then, and it must be the one the workbook saves left behind.
  auto painter = [](QPagedPaintDevice &) { return true; };
  EXPECT_EQ(test::await(Service::showDoc(painter, u"x"_s, HotelOut::save)), u"cancel"_s);
  EXPECT_EQ(startedIn, dir.path());
}

TEST_F(HotelReportXlsxSave, CancelWritesNothingAndAFailedWriteThrowsAndForgetsNothing) {
  choose(std::nullopt);
  EXPECT_FALSE(test::await(Xlsx::save(report({}), u"r"_s)));
  EXPECT_TRUE(QDir(dir.path()).isEmpty());

  // A known folder is stored first, to show both that the dialog starts there and that a failed
  // save leaves it unchanged.
  Preferences::setValue(QString::fromLatin1(Service::kPdfDirKey), u"/kept"_s);
  // The subfolder doesn't exist, so opening the file for writing fails.
  choose(dir.file(u"missing/r.xlsx"_s));
  EXPECT_THROW(test::await(Xlsx::save(report({}), u"r"_s)), std::runtime_error);
  EXPECT_EQ(startedIn, u"/kept"_s);
  EXPECT_EQ(Preferences::value(QString::fromLatin1(Service::kPdfDirKey)).toString(), u"/kept"_s);
}

} // namespace
