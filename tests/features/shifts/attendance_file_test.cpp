// Reading fingerprint-device exports: time stamps, the header search, CSV
// quoting and delimiters, workbooks (written by libxlsxwriter, and by hand to
// follow their relations), bounds and the sentences for what cannot be read.
#include "features/shifts/attendance_file.h"

#include "features/hotel_common/business_clock.h"

#include "support/qstring_print.h"
#include "test_support.h"

#include <QFile>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

using namespace attfile;

namespace {

// Pins how a written time becomes hotel time. The clock digits are kept as written and given the
// hotel's +02:00, even when the text names another zone: "08:01:23+03:00" gives 08:01:23+02:00,
// not 07:01:23. Fractions of a second are cut, and a day without a time gives midnight. With dots,
// slashes or dashes the day comes first unless the text starts with the year.
TEST(AttendanceStamp, RealMachineFormats) {
  const std::pair<const char *, const char *> cases[] = {
      {"2026-10-28 08:01", "2026-10-28T08:01:00+02:00"},
      {"28/10/2026 08:01", "2026-10-28T08:01:00+02:00"},
      {"28.10.2026 8:01:09", "2026-10-28T08:01:09+02:00"},
      {"2026/1/5", "2026-01-05T00:00:00+02:00"},
      {"28-10-2026", "2026-10-28T00:00:00+02:00"},
      {"28.10.2026", "2026-10-28T00:00:00+02:00"},
      {"2026-10-28T08:01:23+03:00", "2026-10-28T08:01:23+02:00"},
      {"2026-10-28T08:01:23Z", "2026-10-28T08:01:23+02:00"},
      {"2026-10-28 08:01:23.5", "2026-10-28T08:01:23+02:00"},
      {"2026-10-28T08:01:23.120+0300", "2026-10-28T08:01:23+02:00"},
      {"2026-10-28 8:01 PM", "2026-10-28T20:01:00+02:00"},
      {"2026-10-28 8:01PM", "2026-10-28T20:01:00+02:00"},
      {"2026-10-28 8:01 pm", "2026-10-28T20:01:00+02:00"},
      {"2026-10-28 8:01 Pm", "2026-10-28T20:01:00+02:00"},
      {"2026-10-28 12:15 AM", "2026-10-28T00:15:00+02:00"},
      {"2026-10-28 12:15 PM", "2026-10-28T12:15:00+02:00"},
      {"28/10/2026 08:01 م", "2026-10-28T20:01:00+02:00"},
      {"28/10/2026 08:01م", "2026-10-28T20:01:00+02:00"},
      {"28/10/2026 12:30 ص", "2026-10-28T00:30:00+02:00"},
      // Days and times that do not exist, and what is no time at all.
      {"2026-13-01 08:00", nullptr},
      {"2026-10-28 24:00", nullptr},
      {"2026-02-31 08:00", nullptr},
      {"2025-02-29 08:00", nullptr},
      {"2026-10-28 08:01:75", nullptr},
      {"2026-10-28 08:60", nullptr},
      {"08:01", nullptr},
      {"", nullptr},
      {"Camp 2026-10-28", nullptr},
  };
  // A null second member means stamp() must give no value. The inputs pass through fromUtf8
  // because some carry the Arabic day-half marks: "12:30 ص" is 00:30 and "08:01 م" is 20:01.
  for (const auto &[in, want] : cases) {
    SCOPED_TRACE(in);
    const std::optional<QString> got = stamp(QString::fromUtf8(in));
    if (want) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, QString::fromUtf8(want));
    } else {
      EXPECT_FALSE(got.has_value()) << got->toStdString();
    }
  }
  EXPECT_EQ(*stamp("2024-02-29 08:00"), "2024-02-29T08:00:00+02:00"); // a leap year
}

// Columns are found by words inside the headers, so "employee no" and "رقم الموظف" both give a
// code column. An index of -1 means that no header fits.
TEST(AttendanceColumns, HeaderSearch) {
  struct Case {
    QStringList headers;
    int code, date, time;
  };
  const QStringList codeWords{"userid", "user id", "user_id", "employee", "badge", "code",
                              "رمز",    "كود",     "رقم",     "id",       "no"};
  const Case cases[] = {
      {{"userid", "date", "time"}, 0, 1, 2},
      {{"no.", "name", "date/time"}, 0, 2, -1},
      {{"name", "employee no", "datetime"}, 1, 2, -1},
      {{"الاسم", "رقم الموظف", "التاريخ", "الوقت"}, 1, 2, 3},
      {{"time", "badge"}, 1, -1, 0},
      {{"name", "date"}, -1, 1, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.headers.join(",").toStdString());
    // The date column is searched first because its index goes into the time search as a column to
    // pass over. Without that, "date/time" at index 2 would be taken twice; here it gives date 2
    // and time -1. A date of -1 passes over nothing, so "time" at index 0 is still found.
    const int date = findColumn(c.headers, {"date", "تاريخ"});
    EXPECT_EQ(findColumn(c.headers, codeWords, {"name", "اسم", "date", "time"}), c.code);
    EXPECT_EQ(date, c.date);
    EXPECT_EQ(findColumn(c.headers, {"time", "وقت", "ساعة"}, {}, date), c.time);
  }
}

// The delimiter is chosen from the first line by count: "a,b\tc\td\te,f" has three tabs against
// two commas, so the commas stay inside their cells. A first line with no delimiter falls back to
// the comma, which is why "x" followed by "y,z" gives one cell and then two. A lone CR ends a
// line, and blanks after a closing quote are dropped.
TEST(AttendanceCsv, DelimitersQuotesAndLines) {
  struct Case {
    const char *name;
    QString text;
    Table rows;
  };
  const Case cases[] = {
      {"semicolons", "UserID;Date;Time\r\n1007;28/10/2026;08:01\r\n",
       {{"UserID", "Date", "Time"}, {"1007", "28/10/2026", "08:01"}}},
      {"three tabs beat two commas", "a,b\tc\td\te,f\n1\t2\t3\t4",
       {{"a,b", "c", "d", "e,f"}, {"1", "2", "3", "4"}}},
      {"a quoted comma and doubled quotes",
       "code,note\n7,\"a, \"\"b\"\"\" \n",
       {{"code", "note"}, {"7", "a, \"b\""}}},
      {"blank lines and CR endings dropped; the first line's delimiter", "x\r\r  \n\ry,z",
       {{"x"}, {"y", "z"}}},
      {"no delimiter: one column", "abc\ndef", {{"abc"}, {"def"}}},
      {"nothing", " \n\n", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseCsv(c.text), c.rows);
  }
}

TEST(AttendanceRead, PunchesAndWhatIsSkipped) {
  // Of the four data lines, the second has no code and the third names 31 February, so two are
  // skipped and two kept. Skipped lines do not stop the reading.
  const Punches p =
      read("punches.csv", "No.,Name,Date/Time\n1007.0,سالم,2026-10-28 08:01 PM\n"
                          ",بلا رمز,2026-10-28 08:02\n1008,أحمد,31/02/2026 08:00\n"
                          "1008,أحمد,28/10/2026 16:00\n");
  ASSERT_EQ(p.punches.size(), 2);
  // The ".0" of a code exported as a decimal number is cut, so "1007.0" and "1007" mean the same
  // badge.
  EXPECT_EQ(p.punches[0].code, "1007");
  EXPECT_EQ(p.punches[0].timestamp, "2026-10-28T20:01:00+02:00");
  EXPECT_EQ(p.skipped, 2);
  EXPECT_EQ(p.distinctCodes, 2);
  EXPECT_EQ(p.codeHeader, "No.");
  EXPECT_EQ(p.timeHeaders, QStringList({"Date/Time"}));
  // The whole sentence is compared, so any change of wording fails here. The first punch is shown
  // without its seconds and offset: 2026-10-28T20:01:00+02:00 becomes "2026-10-28 20:01".
  EXPECT_EQ(previewText(p),
            "2 حركة لـ 2 رمز بصمة (تجاهلتُ 2 سطراً غير صالح).\nالعمود المعتمد للرقم: «No.»، "
            "وللوقت: «Date/Time».\nأول حركة: 1007 — 2026-10-28 20:01\n\nأول بصمة في اليوم حضور "
            "وآخرها انصراف، وتُدمج مع حضور المنظومة (الأقدم للحضور والأحدث للانصراف).");
  // With the day and the time in separate columns, both cells are joined before they are read, and
  // both headers are reported, the date first.
  const Punches split = read("x.txt", "UserID;Date;Time\n1007;28/10/2026;08:01\n");
  EXPECT_EQ(split.timeHeaders, QStringList({"Date", "Time"}));
  EXPECT_EQ(split.punches[0].timestamp, "2026-10-28T08:01:00+02:00");
}

// A device whose clock was never set writes 1970 or 2000-01-01; a slip of the
// keys writes 2206. Those lines are skipped like any unreadable one.
TEST(AttendanceRead, PunchesOutsideTheYearsOfUseAreSkipped) {
  // The upper bound depends on the current year, so the clock must be fixed. In 2026 the last
  // minute of 2027 is still accepted and the first of 2028 is not. At the lower end 2000-01-01
  // 00:00 is kept and the minute before it is skipped.
  BusinessClock::setNowForTests([] { return QDateTime(QDate(2026, 10, 28), QTime(9, 0), Qt::UTC); });
  // A shared_ptr runs its deleter even when it holds null, so the clock is put back however the
  // test ends, by a return or an exception.
  const std::shared_ptr<void> restore(nullptr, [](void *) { BusinessClock::setNowForTests({}); });
  const Punches p = read("punches.csv", "UserID,Time\n1,1970-01-01 00:00\n2,1999-12-31 23:59\n"
                                        "3,2000-01-01 00:00\n4,2027-12-31 23:59\n"
                                        "5,2028-01-01 00:00\n6,28/10/2206 08:00\n");
  QStringList kept;
  for (const Punch &punch : p.punches)
    kept << punch.code;
  EXPECT_EQ(kept, QStringList({"3", "4"}));
  EXPECT_EQ(p.skipped, 4);
  // When no line survives, read() throws instead of returning an empty list. ADD_FAILURE is
  // reached if it returns normally.
  try {
    read("punches.csv", "UserID,Time\n1,1999-12-31 08:00\n");
    ADD_FAILURE() << "read";
  } catch (const AttFileError &e) {
    EXPECT_TRUE(e.message().startsWith("لم أجد حركات صالحة")) << e.message().toStdString();
  }
}

TEST(AttendanceRead, FilesThatGiveNoPunchesSayWhy) {
  const QString noColumns =
      "لم أتعرّف على أعمدة الرقم والوقت. سمِّ الأعمدة مثل: UserID و Time (أو Date و Time).";
  // The cases follow the order of the reading: no data lines, no code column, no time column, then
  // columns found but no readable time. The bytes starting with "PK" are treated as a workbook
  // despite the .csv name; their length is passed because they contain zeros, at which a plain
  // literal would be cut. The last three go just past a limit of bytes, rows or cells.
  const std::pair<QByteArray, QString> cases[] = {
      {"UserID,Time\n", "الملف فارغ أو بلا بيانات."},
      {"Name,Time\nسالم,08:00\n", noColumns},
      {"UserID,Shift\n1,m\n", noColumns},
      {"UserID,Time\n1,soon\n",
       "لم أجد حركات صالحة. صيغة الوقت المقبولة: 2026-10-28 08:01 أو 28/10/2026 08:01."},
      {QByteArray("PK\x03\x04\0\0garbage", 14), kUnreadable},
      {QByteArray(kMaxFileBytes + 1, 'a'), kTooLarge},
      {"UserID,Time\n" + QByteArray("1,2026-10-28 08:00\n").repeated(kMaxRows + 1), kTooManyRows},
      {"UserID,Time\n1," + QByteArray(kMaxCells, ','), kTooManyCells},
  };
  for (const auto &[bytes, message] : cases) {
    SCOPED_TRACE(message.toStdString());
    try {
      read("punches.csv", bytes);
      ADD_FAILURE() << "read";
    } catch (const AttFileError &e) {
      EXPECT_EQ(e.message(), message);
    }
  }
}

// --- workbooks

QByteArray fileBytes(const QString &path) {
  // A file that cannot be opened gives empty bytes, so the failure shows up in the test that
  // parses them.
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A device's workbook as libxlsxwriter writes it: shared strings (or inline
// ones in its constant-memory mode), numbers, date serials under date formats.
QByteArray writtenWorkbook(const QString &path, bool inlineStrings) {
  // The braces zero the remaining options. In constant-memory mode libxlsxwriter flushes a row
  // once a later one is begun, so the cells below must be written in row order.
  lxw_workbook_options options{};
  options.constant_memory = inlineStrings ? LXW_TRUE : LXW_FALSE;
  lxw_workbook *wb = workbook_new_opt(path.toUtf8().constData(), &options);
  lxw_worksheet *ws = workbook_add_worksheet(wb, "Punches");
  // A second sheet whose text must not turn up in the parsed rows, since the first sheet alone is
  // read.
  lxw_worksheet *other = workbook_add_worksheet(wb, "Other");
  worksheet_write_string(other, 0, 0, "ignored", nullptr);
  // A date in a workbook is a plain number, and its format decides how it is read. The three
  // formats ask for day with time, day alone, and time alone, so the same t1 gives "2026-10-28
  // 08:01:00" under one and "2026-10-28" under another.
  lxw_format *stampFmt = workbook_add_format(wb);
  format_set_num_format(stampFmt, "dd/mm/yyyy hh:mm");
  lxw_format *dayFmt = workbook_add_format(wb);
  format_set_num_format(dayFmt, "yyyy-mm-dd");
  lxw_format *timeFmt = workbook_add_format(wb);
  format_set_num_format(timeFmt, "[$-409]h:mm:ss AM/PM");
  worksheet_write_string(ws, 0, 0, "User ID", nullptr);
  worksheet_write_string(ws, 0, 1, "Name", nullptr);
  worksheet_write_string(ws, 0, 2, "Stamp", nullptr);
  worksheet_write_string(ws, 0, 3, "Date", nullptr);
  worksheet_write_string(ws, 0, 4, "Time", nullptr);
  worksheet_write_number(ws, 1, 0, 1007, nullptr);
  worksheet_write_string(ws, 1, 1, "سالم الورفلي", nullptr);
  lxw_datetime t1{2026, 10, 28, 8, 1, 0};
  worksheet_write_datetime(ws, 1, 2, &t1, stampFmt);
  worksheet_write_datetime(ws, 1, 3, &t1, dayFmt);
  // A zero date leaves just the fraction of a day: 20:05:30 is 72330 of 86400 seconds, about
  // 0.837.
  lxw_datetime only{0, 0, 0, 20, 5, 30};
  worksheet_write_datetime(ws, 1, 4, &only, timeFmt);
  worksheet_write_string(ws, 3, 0, "1008", nullptr); // a blank row before it
  worksheet_write_number(ws, 3, 2, 46323.75, stampFmt); // 2026-10-28 18:00
  // Without a date format the number stays "12.5" although its header says Date. That is no day,
  // so read() skips this line.
  worksheet_write_number(ws, 3, 3, 12.5, nullptr);
  // Closing writes the file and frees the workbook with its sheets and formats, so the bytes can
  // be read just after it.
  workbook_close(wb);
  return fileBytes(path);
}

TEST(AttendanceXlsx, WorkbooksWrittenByLibxlsxwriter) {
  test::TempFolder folder;
  for (const bool inlineStrings : {false, true}) {
    SCOPED_TRACE(inlineStrings ? "inline strings" : "shared strings");
    const Sheet rows =
        parseXlsx(writtenWorkbook(folder.file(inlineStrings ? "i.xlsx" : "s.xlsx"), inlineStrings));
    // Rows 0, 1 and 3 were written; the blank one leaves no entry, so the row numbers of the file
    // are not kept.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], Cells({{0, "User ID"}, {1, "Name"}, {2, "Stamp"}, {3, "Date"}, {4, "Time"}}));
    EXPECT_EQ(rows[1], Cells({{0, "1007"}, {1, "سالم الورفلي"}, {2, "2026-10-28 08:01:00"},
                              {3, "2026-10-28"}, {4, "20:05:30"}}));
    // Cells are keyed by column, so the missing name is an absent key 1 and the stamp keeps its
    // key 2.
    EXPECT_EQ(rows[2], Cells({{0, "1008"}, {2, "2026-10-28 18:00:00"}, {3, "12.5"}}));
  }
  // The "Stamp" column also holds a full time, but the punch comes from "Date" and "Time":
  // 20:05:30, not 08:01.
  const Punches p = read("device.xlsx", writtenWorkbook(folder.file("p.xlsx"), false));
  ASSERT_EQ(p.punches.size(), 1);
  EXPECT_EQ(p.skipped, 1);
  EXPECT_EQ(p.punches[0].code, "1007");
  EXPECT_EQ(p.punches[0].timestamp, "2026-10-28T20:05:30+02:00");
  EXPECT_EQ(p.codeHeader, "User ID");
  EXPECT_EQ(p.timeHeaders, QStringList({"Date", "Time"}));
}

// A workbook put together part by part.
QByteArray zipOf(const QList<std::pair<const char *, QByteArray>> &parts) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t *src = zip_source_buffer_create(nullptr, 0, 0, &error);
  // zip_close releases the archive's hold on the source. This extra reference keeps the buffer
  // alive to be read back, and zip_source_free below gives it up.
  zip_source_keep(src);
  zip_t *zip = zip_open_from_source(src, ZIP_TRUNCATE, &error);
  for (const auto &[name, body] : parts) {
    // The final 1 passed to zip_source_buffer hands the copy to libzip, which releases it with
    // free(), so it has to come from malloc.
    auto *copy = static_cast<char *>(malloc(size_t(body.size())));
    memcpy(copy, body.constData(), size_t(body.size()));
    zip_file_add(zip, name, zip_source_buffer(zip, copy, zip_uint64_t(body.size()), 1),
                 ZIP_FL_OVERWRITE);
  }
  // libzip writes the archive on closing; before this the source holds nothing to read back.
  zip_close(zip);
  zip_source_open(src);
  zip_source_seek(src, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(src);
  zip_source_seek(src, 0, SEEK_SET);
  // The size was found by seeking to the end, so the read fills the whole array and clearing it
  // first would be wasted work.
  QByteArray out(qsizetype(size), Qt::Uninitialized);
  zip_source_read(src, out.data(), zip_uint64_t(size));
  zip_source_close(src);
  zip_source_free(src);
  zip_error_fini(&error);
  return out;
}

// The workbook sits at book/main.xml instead of the usual xl/workbook.xml, so a parser that
// assumes the usual names finds nothing.
const QByteArray kRootRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="book/main.xml"/></Relationships>)";
// Sheet A is listed first but has the higher sheetId and the later relation, so its place in this
// list must decide.
const QByteArray kBook =
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<workbookPr date1904="1"/><sheets><sheet name="A" sheetId="2" r:id="rId7"/><sheet name="B" sheetId="1" r:id="rId3"/></sheets></workbook>)";
// Targets come in both forms: "sheets/first.xml" counts from the folder of the workbook,
// "/book/sheets/zz.xml" from the root of the package.
const QByteArray kBookRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="sheets/first.xml"/>)"
    R"(<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/book/sheets/zz.xml"/>)"
    R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="strings.xml"/></Relationships>)";
// Item 1 is split into two runs that must be joined to "Punch Time", while the phonetic text in
// rPh is left out.
const QByteArray kStrings =
    R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>Badge</t></si>)"
    R"(<si><r><t>Punch </t></r><r><t>Time</t></r><rPh><t>x</t></rPh></si></sst>)";

QByteArray sheetOf(const QByteArray &rows) {
  return R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
         rows + "</sheetData></worksheet>";
}

TEST(AttendanceXlsx, TheFirstSheetThroughTheRelations) {
  // first.xml says "wrong", so following the relation order or the sheetId would show at once. The
  // cells of zz.xml also check that a text is trimmed, that a formula gives its stored value 1008
  // and not "A2+1", and that a boolean 1 reads "TRUE".
  const QByteArray bytes = zipOf(
      {{"_rels/.rels", kRootRels},
       {"book/main.xml", kBook},
       {"book/_rels/main.xml.rels", kBookRels},
       {"book/strings.xml", kStrings},
       {"book/sheets/first.xml", sheetOf(R"(<row><c t="inlineStr"><is><t>wrong</t></is></c></row>)")},
       {"book/sheets/zz.xml",
        sheetOf(R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="s"><v>1</v></c></row>)"
                R"(<row r="2"><c r="A2"><v>1007</v></c><c r="C2" t="inlineStr"><is><t> 28/10/2026 08:01 </t></is></c></row>)"
                R"(<row r="3"><c r="A3" t="str"><f>A2+1</f><v>1008</v></c><c r="B3" t="b"><v>1</v></c></row>)")}});
  const Sheet rows = parseXlsx(bytes);
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0], Cells({{0, "Badge"}, {2, "Punch Time"}}));
  EXPECT_EQ(rows[1], Cells({{0, "1007"}, {2, "28/10/2026 08:01"}}));
  EXPECT_EQ(rows[2], Cells({{0, "1008"}, {1, "TRUE"}}));
}

// A workbook of one sheet and its shared strings, as a device writes it.
QByteArray oneSheetBook(const QByteArray &sheet, const QByteArray &strings = kStrings) {
  // Sheet B is named by the workbook but its part is left out, so parsing must not depend on
  // sheets after the first.
  return zipOf({{"_rels/.rels", kRootRels},
                {"book/main.xml", kBook},
                {"book/_rels/main.xml.rels", kBookRels},
                {"book/strings.xml", strings},
                {"book/sheets/zz.xml", sheet}});
}

// One stray cell in the last column (XFD) once padded every row to 16,384
// cells: a few kilobytes of workbook took gigabytes.
TEST(AttendanceXlsx, ACellInTheLastColumnIsOneCell) {
  QByteArray body = R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="s"><v>1</v></c>)"
                    R"(<c r="XFD1" t="inlineStr"><is><t>x</t></is></c></row>)";
  // Each %1 becomes the row number, so row 4 gives code 1004 at 08:04 with its stray cell in XFD4.
  for (int r = 2; r <= 4; ++r)
    body += QStringLiteral(R"(<row r="%1"><c r="A%1"><v>100%1</v></c>)"
                           R"(<c r="C%1" t="inlineStr"><is><t>28/10/2026 08:0%1</t></is></c>)"
                           R"(<c r="XFD%1"><v>0</v></c></row>)")
                .arg(r)
                .toUtf8();
  const QByteArray bytes = oneSheetBook(sheetOf(body));
  const Sheet rows = parseXlsx(bytes);
  ASSERT_EQ(rows.size(), 4);
  // XFD is the 16,384th column, key 16383 counting from zero. The row holds three entries, with
  // nothing stored for the gap between.
  EXPECT_EQ(rows[0], Cells({{0, "Badge"}, {2, "Punch Time"}, {16383, "x"}}));
  EXPECT_EQ(rows[3], Cells({{0, "1004"}, {2, "28/10/2026 08:04"}, {16383, "0"}}));
  const Punches p = read("device.xlsx", bytes);
  ASSERT_EQ(p.punches.size(), 3);
  EXPECT_EQ(p.punches[2].code, "1004");
  EXPECT_EQ(p.punches[2].timestamp, "2026-10-28T08:04:00+02:00");
}

// What a workbook may cost is bounded before it is spent: cells of the sheet,
// items of the shared strings, and what its parts unpack to together.
TEST(AttendanceXlsx, AWorkbookBeyondItsBoundsIsRefused) {
  // Each half stays within the limit, and the two together pass it whether the limit is even or
  // odd: for 100 or 101 a half is 51 and the sum 102. This fails if the parts are measured
  // separately.
  const QByteArray half((kMaxUnpackedBytes + 2) / 2, ' ');
  // Empty cells and empty string items count too, even items that no cell uses.
  const std::pair<QByteArray, QString> cases[] = {
      {oneSheetBook(sheetOf("<row>" + QByteArray("<c/>").repeated(kMaxCells + 1) + "</row>")),
       kTooManyCells},
      {oneSheetBook(sheetOf("<row/>"), "<sst>" + QByteArray("<si/>").repeated(kMaxCells + 1) + "</sst>"),
       kTooManyCells},
      {oneSheetBook(sheetOf(half), "<sst>" + half + "</sst>"), kTooLarge},
  };
  for (const auto &[bytes, message] : cases) {
    SCOPED_TRACE(message.toStdString());
    try {
      parseXlsx(bytes);
      ADD_FAILURE() << "parsed";
    } catch (const AttFileError &e) {
      EXPECT_EQ(e.message(), message);
    }
  }
}

TEST(AttendanceXlsx, BrokenWorkbooksAreUnreadable) {
  const auto book = [](const QByteArray &sheet, const QByteArray &strings = kStrings) {
    return zipOf({{"_rels/.rels", kRootRels},
                  {"book/main.xml", kBook},
                  {"book/_rels/main.xml.rels", kBookRels},
                  {"book/strings.xml", strings},
                  {"book/sheets/zz.xml", sheet}});
  };
  // Whatever part is at fault, the caller gets the same message and no partial rows. Index 5 is
  // past a list of two strings; the broken sheet and strings leave a tag unclosed.
  const std::pair<const char *, QByteArray> cases[] = {
      {"not a zip", "hello"},
      {"no workbook", zipOf({{"a.txt", "x"}})},
      {"a string index past the list", book(sheetOf(R"(<row><c t="s"><v>5</v></c></row>)"))},
      {"a broken sheet", book(sheetOf(R"(<row><c><v>1</v></row>)"))},
      {"broken strings", book(sheetOf("<row/>"), "<sst><si><t>a</si>")},
      {"the sheet its relation names is missing",
       zipOf({{"_rels/.rels", kRootRels}, {"book/main.xml", kBook},
              {"book/_rels/main.xml.rels", kBookRels}})},
  };
  for (const auto &[name, bytes] : cases) {
    SCOPED_TRACE(name);
    try {
      parseXlsx(bytes);
      ADD_FAILURE() << "parsed";
    } catch (const AttFileError &e) {
      EXPECT_EQ(e.message(), kUnreadable);
    }
  }
}

} // namespace
