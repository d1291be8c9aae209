/*
 * Checks the treasury reports from plain records to printed text: ledgers, summaries, transfers
 * and counts are built by hand, turned into a ReportDoc, and read back as table cells and headline
 * figures. Amounts are held as integer thousandths, and expected strings go through the same Money
 * formatting as the reports, so these tests pin down the arithmetic and wording but not the number
 * format. The last report test follows a document further, through the workbook preparation and
 * the xlsx writer into the sheet's XML. Small tests around them cover period ranges, hotel time
 * and print outcome messages.
 */
#include "features/documents/report/hotel_report_xlsx.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"
#include "features/treasury/treasury_reports.h"
#include "features/treasury/treasury_rules.h"
#include "support/qstring_print.h"
#include "support/time_zone.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <zip.h>

using namespace Qt::StringLiterals;

namespace {

// Finds the first table among the document's blocks, wherever it stands. The reference points into
// doc, so the document must outlive it; a document with no table throws, which fails the test
// instead of reading a wrong block.
const RTable &tableOf(const ReportDoc &doc) {
  for (const RBlock &b : doc.blocks)
    if (const auto *t = std::get_if<RTable>(&b)) return *t;
  throw std::logic_error("no table");
}

// The headline figures must be the first block: std::get throws when another kind of block stands
// there, so each use also checks that position.
const RKpis &figuresOf(const ReportDoc &doc) {
  return std::get<RKpis>(doc.blocks.at(0));
}

// Expected text of a headline figure. Figures carry the currency symbol after the amount, while
// table cells hold the bare amount, so cells are compared with screen() alone.
QString sym(qint64 millis) {
  return Money(millis).screen() + u' ' + HotelProfile::currencySymbol();
}

// Both ends of a range are included, so "7" on 13 March starts on the 7th: six days back plus
// today. When both ends are the same day, as for "month" on the 1st, a single date is printed.
// "prev" in January has to step back into December of the year before, and an unknown key falls
// back to today.
TEST(TreasuryReports, PeriodLineOfEachChoice) {
  struct Case {
    const char *key;
    QDate today;
    QString line;
  };
  const QList<Case> cases = {
      {"today", QDate(2026, 3, 13), u"2026-03-13"_s},
      {"7", QDate(2026, 3, 13), u"2026-03-07 — 2026-03-13"_s},
      {"month", QDate(2026, 3, 13), u"2026-03-01 — 2026-03-13"_s},
      {"month", QDate(2026, 3, 1), u"2026-03-01"_s},
      {"prev", QDate(2026, 1, 20), u"2025-12-01 — 2025-12-31"_s},
      {"other", QDate(2026, 3, 13), u"2026-03-13"_s},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    const auto [from, to] = tre::range(QLatin1String(c.key), c.today);
    EXPECT_EQ(tre::periodText(from, to), c.line);
  }
}

// A server time reads on the hotel's clock (UTC+2) with the device in UTC.
TEST(TreasuryReports, TimeTextIsTheHotelsOrEmpty) {
  // Pins the device zone, so a conversion that used the device's clock instead of the hotel's
  // would show up as a two-hour difference.
  const test::TimeZone device("UTC");
  EXPECT_EQ(tre::timeText(u"2026-03-13T08:05:00Z"_s), u"2026-03-13 10:05"_s);
  // 23:40 plus two hours passes midnight, so the date has to move with the time. This line and the
  // next also cover fractional seconds and a numeric offset in place of Z.
  EXPECT_EQ(tre::timeText(u"2026-03-13T23:40:00.000Z"_s), u"2026-03-14 01:40"_s);
  EXPECT_EQ(tre::timeText(u"2026-03-13T08:05:00.123456+00:00"_s), u"2026-03-13 10:05"_s);
  // Text that is no date and a null JSON value both give an empty string, so a report cell stays
  // blank.
  EXPECT_EQ(tre::timeText(u"أمس"_s), QString());
  EXPECT_EQ(tre::timeText(QJsonValue()), QString());
  EXPECT_EQ(tre::workbookName(u"treasuries_summary"_s, QDate(2026, 3, 31)),
            u"treasuries_summary_2026-03-31"_s);
}

// The balance column is worked out row by row from the opening: 100000 + 50000 = 150000, then
// 150000 - 170000 = -20000, and a row with neither amount leaves it at -20000. The closing is
// deliberately unrelated to that result, to prove it is copied from the ledger and not recomputed.
TEST(TreasuryReports, StatementRunsFromTheOpening) {
  HTreLedger l;
  l.opening = 100000;
  l.closing = 999000; // the server's figure, printed as sent
  l.rows = {{u"2026-03-02"_s, u"إيداع"_s, 50000, 0},
            {u"2026-03-03"_s, u"مصروف"_s, 0, 170000},
            {u"2026-03-04"_s, u"تصحيح"_s, 0, 0}};
  HTre t;
  t.name = u"الرئيسية"_s;
  const ReportDoc doc = tre::statementDoc(&t, l, u"P"_s, u"فندق"_s);
  EXPECT_EQ(doc.title, u"كشف حساب الرئيسية"_s);
  EXPECT_EQ(doc.period, u"P"_s);
  EXPECT_EQ(doc.hotel, u"فندق"_s);
  EXPECT_TRUE(doc.sign);
  const RTable &table = tableOf(doc);
  // One stretch factor and one alignment flag per column, five of each; only the three amount
  // columns are right-aligned.
  EXPECT_EQ(table.flex, (QList<int>{2, 7, 2, 2, 2}));
  EXPECT_EQ(table.right, (QList<bool>{false, false, true, true, true}));
  // The opening balance comes first as a row of its own, without a date. A zero in or out amount
  // leaves its cell empty instead of printing a zero.
  const QList<QStringList> rows = {
      {QString(), u"رصيد أول الفترة"_s, QString(), QString(), Money(100000).screen()},
      {u"2026-03-02"_s, u"إيداع"_s, Money(50000).screen(), QString(), Money(150000).screen()},
      {u"2026-03-03"_s, u"مصروف"_s, QString(), Money(170000).screen(), Money(-20000).screen()},
      {u"2026-03-04"_s, u"تصحيح"_s, QString(), QString(), Money(-20000).screen()}};
  EXPECT_EQ(table.rows, rows);
  // The in and out columns are summed, but the balance cell of the total row takes the ledger's
  // closing figure, 999000, and not the last running balance of -20000.
  EXPECT_EQ(*table.total, (QStringList{QString(), u"الإجمالي"_s, Money(50000).screen(),
                                       Money(170000).screen(), Money(999000).screen()}));
  // Joining label and value lets one comparison check the number of figures, their order and their
  // text.
  QStringList figures;
  for (const RKpi &k : figuresOf(doc).items)
    figures << k.label + u'=' + k.value;
  EXPECT_EQ(figures,
            (QStringList{u"رصيد أول الفترة="_s + sym(100000), u"إجمالي الداخل="_s + sym(50000),
                         u"إجمالي الخارج="_s + sym(170000), u"رصيد آخر الفترة="_s + sym(999000)}));
  // With no treasury given, the title uses a general word in place of a name.
  EXPECT_EQ(tre::statementDoc(nullptr, l, {}, {}).title, u"كشف حساب خزينة"_s);
}

// Each of the six amount columns is summed on its own, negatives included: the last gives 6000 -
// 1500 = 4500. The first three headline figures repeat the totals of the sixth, second and third
// amount columns, and the fourth is the number of treasuries.
TEST(TreasuryReports, SummarySumsEveryColumn) {
  HTreReport r;
  r.rows = {{u"أ"_s, 1000, 2000, 3000, 4000, 5000, 6000}, {u"ب"_s, 10000, 0, 500, 0, 4000, -1500}};
  const ReportDoc doc = tre::summaryDoc(r, {}, {});
  EXPECT_EQ(doc.title, u"ملخص الخزائن"_s);
  const RTable &table = tableOf(doc);
  EXPECT_EQ(table.rows.size(), 2);
  EXPECT_EQ(*table.total, (QStringList{u"الإجمالي"_s, Money(11000).screen(), Money(2000).screen(),
                                       Money(3500).screen(), Money(4000).screen(),
                                       Money(9000).screen(), Money(4500).screen()}));
  const QList<RKpi> &k = figuresOf(doc).items;
  ASSERT_EQ(k.size(), 4);
  EXPECT_EQ(k[0].value, sym(4500));
  EXPECT_EQ(k[1].value, sym(2000));
  EXPECT_EQ(k[2].value, sym(3500));
  EXPECT_EQ(k[3].value, u"2"_s);
  EXPECT_TRUE(std::holds_alternative<RNote>(doc.blocks.at(2)));
}

// The five records mix amounts sent as text and as numbers, leave out optional fields, and include
// a status with no translation ("held"), which is printed as it came and still counted in the
// sums.
TEST(TreasuryReports, TransfersCountRejectedButSumTheRest) {
  HTreReport r;
  r.transfers = {
      QJsonObject{{"at", "2026-03-13T06:05:00Z"}, // 08:05 at the hotel
                  {"from", "أ"},
                  {"to", "ب"},
                  {"method", "bank"},
                  {"ref", "R-7"},
                  {"amount", "100.5"},
                  {"fee", 2},
                  {"by", "سالم"},
                  {"resp", "علي"},
                  {"status", "accepted"}},
      QJsonObject{{"from", "أ"},
                  {"to", "ب"},
                  {"method", "bank"},
                  {"ref", ""},
                  {"amount", 40},
                  {"status", "direct"}},
      QJsonObject{{"from", "ب"},
                  {"to", "أ"},
                  {"method", "cash"},
                  {"amount", 7},
                  {"fee", 3},
                  {"status", "pending"}},
      QJsonObject{{"from", "ب"},
                  {"to", "أ"},
                  {"method", "bank"},
                  {"amount", 900},
                  {"fee", 9},
                  {"status", "rejected"}},
      QJsonObject{{"method", "cash"}, {"amount", 1}, {"status", "held"}},
  };
  const ReportDoc doc = tre::transfersDoc(r, {}, {});
  const RTable &table = tableOf(doc);
  // The table has no total row; the sums appear only in the headline figures, where the rejected
  // transfer can be left out.
  EXPECT_FALSE(table.total.has_value());
  struct Row {
    QString method, amount, fee, by, status;
  };
  // A bank transfer names its receipt, and an empty or absent ref reads as having none; cash shows
  // no receipt remark. A missing fee or sender gives an empty cell. The rejected row still shows
  // its own amount and fee.
  const QList<Row> expected = {
      {u"مصرفي (إيصال R-7)"_s, Money(100500).screen(), Money(2000).screen(), u"سالم"_s, u"مقبول"_s},
      {u"مصرفي (بلا إيصال)"_s, Money(40000).screen(), QString(), QString(), u"مباشر"_s},
      {u"نقدي"_s, Money(7000).screen(), Money(3000).screen(), QString(), u"معلّق"_s},
      {u"مصرفي (بلا إيصال)"_s, Money(900000).screen(), Money(9000).screen(), QString(), u"مرفوض"_s},
      {u"نقدي"_s, Money(1000).screen(), QString(), QString(), u"held"_s},
  };
  // Stops the test on a size mismatch, since the loop below indexes the rows by the expected
  // count.
  ASSERT_EQ(table.rows.size(), expected.size());
  for (qsizetype i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const QStringList &cells = table.rows[i];
    EXPECT_EQ(cells[3], expected[i].method);
    EXPECT_EQ(cells[4], expected[i].amount);
    EXPECT_EQ(cells[5], expected[i].fee);
    EXPECT_EQ(cells[6], expected[i].by);
    EXPECT_EQ(cells[8], expected[i].status);
  }
  EXPECT_EQ(table.rows[0].mid(0, 3), (QStringList{u"2026-03-13 08:05"_s, u"أ"_s, u"ب"_s}));
  EXPECT_EQ(table.rows[0][7], u"علي"_s);
  const QList<RKpi> &k = figuresOf(doc).items;
  ASSERT_EQ(k.size(), 4);
  // All five transfers are counted, the rejected one included, while the counts in the labels
  // below add up to four because they leave it out.
  EXPECT_EQ(k[0].value, u"5"_s);
  EXPECT_EQ(k[1].value, sym(148500)); // 100.5 + 40 + 7 + 1
  EXPECT_EQ(k[2].label, u"نقدي (2)"_s);
  EXPECT_EQ(k[2].value, sym(8000));
  EXPECT_EQ(k[3].label, u"مصرفي (2)"_s);
  EXPECT_EQ(k[3].value, sym(140500));
  EXPECT_EQ(k[3].sub,
            u"رسوم "_s + Money(2000).screen()); // the cash fee and the rejected one left out

  // Without the first record, no bank transfer that counts has a fee left: the direct one has none
  // and the rejected one's 9 is ignored. The fee line must then be absent, not a zero.
  r.transfers.removeFirst();
  EXPECT_FALSE(figuresOf(tre::transfersDoc(r, {}, {})).items[3].sub.has_value());
}

// Shortages and surpluses are added up apart, so they don't cancel out: 2.5 + 1 = 3.5 short and 4
// over. The last record has only a diff and still counts, which shows the sums come from diff and
// not from counted minus system.
TEST(TreasuryReports, CountsSplitShortageAndSurplus) {
  HTreReport r;
  r.counts = {QJsonObject{{"treasury", "أ"}, {"system", 50}, {"counted", 50}, {"diff", 0}},
              QJsonObject{{"treasury", "أ"},
                          {"system", 50},
                          {"counted", "47.5"},
                          {"diff", -2.5},
                          {"by", "سالم"},
                          {"note", "ناقص"}},
              QJsonObject{{"treasury", "ب"}, {"system", 10}, {"counted", 14}, {"diff", "4"}},
              QJsonObject{{"treasury", "ب"}, {"diff", -1}}};
  const ReportDoc doc = tre::countsDoc(r, {}, {});
  const RTable &table = tableOf(doc);
  ASSERT_EQ(table.rows.size(), 4);
  // A zero difference is printed as a word. Further down, a surplus gets an explicit plus sign,
  // while a shortage keeps the minus of its formatted amount.
  EXPECT_EQ(table.rows[0][4], u"مطابق"_s);
  EXPECT_EQ(table.rows[1].mid(2), (QStringList{Money(50000).screen(), Money(47500).screen(),
                                               Money(-2500).screen(), u"سالم"_s, u"ناقص"_s}));
  EXPECT_EQ(table.rows[2][4], u"+"_s + Money(4000).screen());
  const QList<RKpi> &k = figuresOf(doc).items;
  ASSERT_EQ(k.size(), 3);
  EXPECT_EQ(k[0].value, u"4"_s);
  // The shortage is shown as a positive amount, since its label already tells the direction.
  EXPECT_EQ(k[1].value, sym(3500));
  EXPECT_EQ(k[2].value, sym(4000));
}

// Unpacks the first worksheet from an xlsx held in memory, as the format is a zip archive. If the
// archive can't be opened or the entry is absent the result is empty, which the caller checks
// before searching it.
QByteArray sheetXml(const QByteArray &book) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer. It reads straight from book's memory, so book has
  // to stay alive until zip_close.
  zip_source_t *source = zip_source_buffer_create(book.constData(), book.size(), 0, &error);
  zip_t *zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (!zip) return {};
  QByteArray out;
  zip_stat_t st;
  // zip_stat reports the uncompressed size, which is what the output buffer needs before reading.
  if (zip_stat(zip, "xl/worksheets/sheet1.xml", 0, &st) == 0) {
    if (zip_file_t *f = zip_fopen(zip, "xl/worksheets/sheet1.xml", 0)) {
      out.resize(qsizetype(st.size));
      zip_fread(f, out.data(), st.size);
      zip_fclose(f);
    }
  }
  zip_close(zip);
  return out;
}

// A formatted negative begins with the invisible left-to-right mark U+200E, which keeps the minus
// sign in place within right-to-left text. In a workbook that mark would make the cell text, so
// forWorkbook has to strip it from table cells and headline figures alike.
TEST(TreasuryReports, NegativeAmountsStayNumbersInTheWorkbook) {
  HTreLedger l;
  l.opening = -12500;
  l.closing = -12500;
  const ReportDoc doc = tre::statementDoc(nullptr, l, {}, {});
  ASSERT_TRUE(tableOf(doc).rows[0][4].startsWith(QChar(0x200E))); // kept on paper
  const ReportDoc book = tre::forWorkbook(doc);
  EXPECT_EQ(tableOf(book).rows[0][4], Money(-12500).screen().remove(QChar(0x200E)));
  // Cells that hold words pass through unchanged.
  EXPECT_EQ(tableOf(book).rows[0][1], u"رصيد أول الفترة"_s);
  EXPECT_FALSE(figuresOf(book).items[0].value.contains(QChar(0x200E)));
  const std::optional<QByteArray> bytes = HotelReportXlsx::build(book);
  ASSERT_TRUE(bytes.has_value());
  const QByteArray sheet = sheetXml(*bytes);
  ASSERT_FALSE(sheet.isEmpty());
  // The proof lies in the file itself: -12500 thousandths must be stored as the numeric value
  // -12.5.
  EXPECT_TRUE(sheet.contains("<v>-12.5</v>")) << sheet.toStdString();
}

// The code before the colon picks the message, and what follows it, such as a path, isn't shown.
// Cancelling and the plain print dialog give no message at all, which differs from an empty one.
TEST(TreasuryReports, OutcomeMessages) {
  const QList<std::pair<QString, std::optional<QString>>> cases = {
      {u"direct:HP"_s, u"أُرسل التقرير إلى الطابعة الافتراضية"_s},
      {u"saved:/tmp/a.pdf"_s, u"تم حفظ الملف"_s},
      {u"nodefault"_s, u"لا توجد طابعة افتراضية في ويندوز، فُتحت نافذة اختيار الطابعة"_s},
      {u"error"_s, u"تعذّر إنشاء التقرير"_s},
      {u"cancel"_s, std::nullopt},
      {u"dialog"_s, std::nullopt},
  };
  for (const auto &[code, message] : cases) {
    SCOPED_TRACE(code.toStdString());
    EXPECT_EQ(tre::outMessage(code), message);
  }
}

} // namespace
