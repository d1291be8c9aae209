/*
 * Builds each ready report from hand-made figures and checks the resulting ReportDoc: its blocks
 * and their order, table cells, totals, tiles and colours. A HotelReport holds the period's
 * figures and ReportExtras the rows that some reports need besides; the builders turn both into a
 * list of blocks, which the helpers here pick apart by kind. Expected money goes through m(), so
 * it follows the hotel's currency symbol. The hotel profile is shared by the whole process, so the
 * fixture resets it after a test. One test also lays a report out as printed pages.
 */
#include "features/documents/report/hotel_report_pdf.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/ready_reports/hotel_report_builders.h"
#include "features/ready_reports/report_format.h"
#include "support/machine_fonts.h"
#include "support/qstring_print.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using B = HotelReportBuilders;
namespace P = ReportPalette;

// The left-to-right mark keeps a minus sign in front of its digits inside right-to-left text.
const QString kLrm = QString(QChar(0x200E));

QString sym() {
  return HotelProfile::currencySymbol();
}
// Money as the reports print it.
QString m(const QString &figure) {
  // Takes a figure that is already formatted: "-2.50" becomes the mark, "-2.50", a space and the
  // symbol, while "2.50" gets no mark.
  return (figure.startsWith(u'-') ? kLrm : QString()) + figure + u' ' + sym();
}

// Copies the blocks of one kind in document order, so table(doc, 1) is the second table whatever
// stands between the two.
template <typename T> QList<T> all(const ReportDoc &doc) {
  QList<T> out;
  for (const RBlock &b : doc.blocks)
    if (const auto *x = std::get_if<T>(&b)) out.append(*x);
  return out;
}
// The block kinds in order: K tiles, C columns, B bars, T table, N note.
QString shape(const ReportDoc &doc) {
  // The letter is picked by the variant's index, 0 for a note up to 4 for tiles, so the string has
  // to follow the order of RBlock's alternatives. Tiles followed by two tables read "KTT".
  QString out;
  for (const RBlock &b : doc.blocks)
    out += QStringLiteral("NCBTK").at(qsizetype(b.index()));
  return out;
}
// value() gives an empty tile when the block or the index is missing, so a lost tile shows up as a
// failed comparison and not as an out-of-range access.
RKpi tile(const ReportDoc &doc, int i) {
  return all<RKpis>(doc).value(0).items.value(i);
}
RTable table(const ReportDoc &doc, int i = 0) {
  return all<RTable>(doc).value(i);
}

// Both ends belong to the period: 1 to 31 May is 30 days apart and counts as 31.
HotelReport period(QDate from = QDate(2024, 5, 1), QDate to = QDate(2024, 5, 31)) {
  HotelReport r;
  r.from = from;
  r.to = to;
  r.days = int(from.daysTo(to)) + 1;
  return r;
}

// Room revenue is 100 and extras 10 in each row, so column totals are easy to predict. The
// expected and actual amounts may be a JSON object or the same thing as text.
Row dayRow(const QString &day, const QJsonValue &difference, double receipts = 0,
          const QJsonValue &expected = {}, const QJsonValue &actual = {}) {
  return {{u"business_date"_s, day}, {u"room_revenue"_s, 100}, {u"extras_total"_s, 10},
          {u"receipts_total"_s, receipts}, {u"difference"_s, difference},
          {u"expected"_s, expected}, {u"actual"_s, actual}};
}

// Unless told otherwise a stay is unpaid and booked by the hotel itself, which keeps it out of the
// platform's commission.
Row stayRow(const QString &guest, const QString &in, const QString &out, const QString &status,
            double total, double paid = 0, const QString &source = u"internal"_s) {
  return {{u"guest_name"_s, guest}, {u"check_in"_s, in}, {u"check_out"_s, out},
          {u"status"_s, status},    {u"total"_s, total}, {u"paid"_s, paid},
          {u"source"_s, source},    {u"room_label"_s, u"101"_s}, {u"type_name"_s, u"مزدوجة"_s}};
}

class Builders : public ::testing::Test {
protected:
  // Runs even when a test stops at a failed assertion, so a changed language does not reach the
  // next test.
  void TearDown() override { HotelProfile::resetForTests(); }
};

TEST_F(Builders, DispatchFallsBackToTheSummaryAndTheProfitReport) {
  const HotelReport r = period();
  // An unknown kind gives the management summary through build() but the profit report through
  // buildWith(); a fee report asked for through buildWith() still comes out as itself.
  EXPECT_EQ(B::build(u"nothing"_s, r, u"ف"_s).title, u"التقرير الإداري الشامل"_s);
  EXPECT_EQ(B::buildWith(u"nothing"_s, r, u"ف"_s, {}).title, u"صافي الأرباح التفصيلي"_s);
  EXPECT_EQ(B::buildWith(u"govfee"_s, r, u"ف"_s, {}).title, u"الرسوم الحكومية"_s);
  EXPECT_EQ(B::build(u"revenue"_s, r, u"فندق"_s).hotel, u"فندق"_s);
  EXPECT_EQ(B::build(u"revenue"_s, r, u"فندق"_s).period, u"2024-05-01 ← 2024-05-31"_s);
}

TEST_F(Builders, DayCloseVarianceRuleIsTheSameForRowAndTile) {
  // The cases sit close around the limit: 0.009 is a variance and prints as 0.01, while -0.0089
  // still reads as matching although it would round to -0.01. A null difference matches as well.
  const struct {
    QJsonValue difference;
    QString cell;
    int counted;
  } cases[] = {{0.0005, u"مطابق"_s, 0},
               {0.009, m(u"0.01"_s), 1},
               {-0.0089, u"مطابق"_s, 0},
               {-2.5, m(u"-2.50"_s), 1},
               {QJsonValue(), u"مطابق"_s, 0}};
  for (const auto &c : cases) {
    HotelReport r = period();
    r.dayCloses = {dayRow(u"2024-05-02"_s, c.difference)};
    const ReportDoc doc = B::dayClose(r, u"ف"_s);
    // The row's cell and the count in the fourth tile must agree, or the report would list a
    // variance that it does not count.
    EXPECT_EQ(table(doc).rows[0][4], c.cell) << c.difference.toDouble();
    EXPECT_EQ(tile(doc, 3).value, QString::number(c.counted)) << c.difference.toDouble();
  }
}

TEST_F(Builders, DayCloseTotalsReconciliationAndCarriedReceipts) {
  HotelReport r = period();
  // The first day carries a time after its date and has its expected amounts as JSON text, the
  // actual ones as an object. The second day's text cannot be parsed and adds nothing to the
  // reconciliation.
  r.dayCloses = {dayRow(u"2024-05-02T00:00:00"_s, 5, 300, uR"({"cash":100,"card":50})"_s,
                       QJsonObject{{u"cash"_s, 90}, {u"other"_s, 10}}),
                 dayRow(u"2024-05-03"_s, -5, 200, u"not json"_s)};
  const ReportDoc doc = B::dayClose(r, u"ف"_s);
  EXPECT_EQ(shape(doc), u"KTT"_s);
  EXPECT_TRUE(doc.sign);
  // Differences of 5 and -5 cancel out, so the net tile is green and matching, while the next tile
  // still counts two days with a variance and turns amber.
  EXPECT_EQ(tile(doc, 2).value, m(u"0.00"_s));
  EXPECT_EQ(tile(doc, 2).sub, u"مطابق"_s);
  EXPECT_EQ(tile(doc, 2).color, P::green);
  EXPECT_EQ(tile(doc, 3).value, u"2"_s);
  EXPECT_EQ(tile(doc, 3).color, P::amber);
  const RTable days = table(doc);
  EXPECT_EQ(days.rows[0][0], u"2024-05-02"_s);
  // Column 3 is the receipts column; carry holds its plain numbers row by row, and 300 + 200 gives
  // the 500.00 of the total.
  EXPECT_EQ(days.carryCol, 3);
  EXPECT_EQ(days.carry, (QList<double>{300, 200}));
  EXPECT_EQ(days.total, (QStringList{u"الإجمالي"_s, m(u"200.00"_s), m(u"20.00"_s), m(u"500.00"_s),
                                     m(u"0.00"_s)}));
  const RTable rec = table(doc, 1);
  // A method found on one side is set against zero on the other: cash 90 - 100 = -10, card 0 - 50
  // = -50, other 10 - 0 = +10, together -50.
  ASSERT_EQ(rec.rows.size(), 3);
  EXPECT_EQ(rec.rows[0], (QStringList{rf::pay(u"cash"_s), m(u"100.00"_s), m(u"90.00"_s), m(u"-10.00"_s)}));
  EXPECT_EQ(rec.rows[1][3], m(u"-50.00"_s));
  EXPECT_EQ(rec.rows[2][0], u"أخرى (تحويل/شيك/إلكتروني)"_s);
  EXPECT_EQ(rec.total->at(3), m(u"-50.00"_s));

  // Without closed days the first table stays, empty, and the reconciliation goes.
  r.dayCloses.clear();
  const ReportDoc none = B::dayClose(r, u"ف"_s);
  EXPECT_EQ(shape(none), u"KT"_s) << "no reconciliation";
  EXPECT_TRUE(table(none).rows.isEmpty());
  EXPECT_EQ(tile(none, 2).sub, u"مطابق"_s);
}

TEST_F(Builders, ExpensesByCategoryLargestFirst) {
  // Ten days, so that the 800 spent gives a daily average of 80.00.
  HotelReport r = period(QDate(2024, 5, 1), QDate(2024, 5, 10));
  ReportExtras x;
  // The smaller category comes first on purpose: the bars and the top tile sort by amount, while
  // the table keeps the rows as given.
  x.expenses = {{{u"category"_s, u"صيانة"_s}, {u"amount"_s, 300}, {u"note"_s, QJsonValue()},
                 {u"expense_date"_s, u"2024-05-02"_s}},
                {{u"category"_s, u"رواتب"_s}, {u"amount"_s, 500}, {u"note"_s, u"أيار"_s},
                 {u"expense_date"_s, u"2024-05-03"_s}}};
  ReportDoc doc = B::expenses(r, u"ف"_s, x);
  EXPECT_EQ(shape(doc), u"KBT"_s);
  EXPECT_EQ(tile(doc, 2).value, u"رواتب"_s);
  EXPECT_EQ(tile(doc, 2).sub, m(u"500.00"_s));
  EXPECT_EQ(tile(doc, 3).value, m(u"80.00"_s));
  EXPECT_EQ(all<RBars>(doc)[0].items[0].label, u"رواتب"_s);
  EXPECT_EQ(table(doc).rows[0][2], u"—"_s);
  EXPECT_EQ(table(doc).carry, (QList<double>{300, 500}));
  // The category is stored in Arabic and translated when the report is built, so the same rows
  // read in English after the switch.
  HotelProfile::notifier().setValue(HotelProfileData::defaults().with({{u"language"_s, u"en"_s}}));
  EXPECT_EQ(tile(B::expenses(r, u"ف"_s, x), 2).value, u"Salaries"_s);
  // Needed before going on, because the note checked below is expected in Arabic.
  HotelProfile::resetForTests();

  // With nothing spent a note takes the place of bars and table, and the top category is a dash
  // with no line under it.
  doc = B::expenses(r, u"ف"_s, {});
  EXPECT_EQ(shape(doc), u"KN"_s);
  EXPECT_EQ(tile(doc, 2).value, u"—"_s);
  EXPECT_FALSE(tile(doc, 2).sub.has_value());
  EXPECT_EQ(all<RNote>(doc)[0].text, u"لا توجد مصروفات في الفترة."_s);
}

TEST_F(Builders, AgenciesAdjustmentsAndFees) {
  HotelReport r = period();
  ReportDoc doc = B::agencies(r, u"ف"_s);
  EXPECT_EQ(shape(doc), u"KTN"_s) << "no bars without agencies";
  EXPECT_EQ(table(doc).total->at(4), m(u"0.00"_s));
  // The heading names just the end date: balances are stated as of that day, not for a span.
  EXPECT_EQ(doc.period, u"حتى 2024-05-31"_s);
  // One agency is settled at zero, the other owes 100 + 20 + 3 = 123 over the three amounts.
  r.ledger = {{{u"a"_s, u"الأولى"_s}, 0, 0, 0}, {{u"b"_s, u"الثانية"_s}, 100, 20, 3}};
  doc = B::agencies(r, u"ف"_s);
  EXPECT_EQ(shape(doc), u"KBTN"_s);
  EXPECT_EQ(table(doc).rows[0][4], m(u"0.00"_s)) << "settled agency keeps its row";
  EXPECT_EQ(tile(doc, 0).value, m(u"123.00"_s));

  // Stored in UTC, dated on the hotel's clock: 23:30 UTC is 01:30 of the next day.
  r.adjustments = {{{u"kind"_s, u"refund"_s}, {u"amount"_s, 40}, {u"reason"_s, QJsonValue()},
                    {u"created_at"_s, u"2024-05-02T23:30:00Z"_s}},
                   {{u"kind"_s, u"discount"_s}, {u"amount"_s, 10}, {u"reason"_s, u"ولاء"_s},
                    {u"created_at"_s, u"2024"_s}}};
  doc = B::adjustments(r, u"ف"_s);
  const RTable log = table(doc);
  // Amounts are stored as positive numbers and printed as deductions: 40 becomes -40, and with the
  // discount of 10 the total is -50.
  EXPECT_EQ(log.rows[0], (QStringList{u"2024-05-03"_s, u"استرداد"_s, u"—"_s, m(u"-40.00"_s)}));
  // "2024" is too short for a date, so the cell shows a dash and the row still counts in the
  // total.
  EXPECT_EQ(log.rows[1][0], u"—"_s);
  EXPECT_EQ(log.total->at(3), m(u"-50.00"_s));
  EXPECT_EQ(log.carry, (QList<double>{-40, -10}));
  EXPECT_EQ(tile(doc, 2).value, u"—"_s) << "no revenue";
  EXPECT_EQ(tile(doc, 0).sub, u"1 عملية"_s);

  r.feeBase = u"rooms_services"_s;
  r.feePercent = 2.5;
  r.feePerNight = 3;
  // Metric amounts are whole thousandths, extras are plain units: 1'000'000 is 1,000.00, and the
  // 200 of laundry makes the base 1,200.00.
  r.metrics.roomRevenueGross = 1'000'000;
  r.metrics.current.soldRoomNights = 10;
  r.extras = {{u"laundry"_s, 200}};
  doc = B::govFee(r, u"ف"_s);
  const RTable calc = table(doc);
  EXPECT_EQ(calc.rows[0][1], u"إيراد الغرف + الخدمات"_s);
  EXPECT_EQ(calc.rows[1][1], m(u"1,200.00"_s));
  EXPECT_EQ(calc.rows[2][0], u"الرسم بالنسبة (2.50%)"_s);
  // 2.5% of 1,200 is 30, and 3 for each of the 10 nights sold is another 30, hence the total of
  // 60.
  EXPECT_EQ(calc.rows[2][1], m(u"30.00"_s));
  EXPECT_EQ(calc.rows[4][1], m(u"30.00"_s));
  EXPECT_EQ(calc.total->at(1), m(u"60.00"_s));
  // The tile drops the trailing zero that the table's label keeps: 2.5% here, 2.50% there.
  EXPECT_EQ(tile(doc, 1).value, u"2.5%"_s);
}

TEST_F(Builders, CommissionKeepsPlatformStaysArrivingInThePeriod) {
  HotelReport r = period();
  r.commissionRate = 12.4;
  ReportExtras x;
  const QString p = u"platform"_s;
  // Arrivals on the first and last day are in. Left out are those on 30 April and 1 June, the
  // cancelled stay, and the one that did not come through the platform.
  x.stays = {stayRow(u"قبل"_s, u"2024-04-30"_s, u"2024-05-03"_s, u"in_house"_s, 100, 0, p),
             stayRow(u"أول"_s, u"2024-05-01"_s, u"2024-05-01"_s, u"confirmed"_s, 100, 0, p),
             stayRow(u"ملغى"_s, u"2024-05-02"_s, u"2024-05-04"_s, u"cancelled"_s, 100, 0, p),
             stayRow(u"مباشر"_s, u"2024-05-02"_s, u"2024-05-04"_s, u"confirmed"_s, 100),
             stayRow(u"آخر"_s, u"2024-05-31"_s, u"2024-06-02"_s, u"confirmed"_s, 400, 0, p),
             stayRow(u"بعد"_s, u"2024-06-01"_s, u"2024-06-02"_s, u"confirmed"_s, 100, 0, p)};
  const ReportDoc doc = B::zvCommission(r, u"ف"_s, x);
  const RTable list = table(doc);
  ASSERT_EQ(list.rows.size(), 2);
  // Same day in and out counts as one night; with the two nights of the other stay the tile says
  // 3. The commission is 12.4% of 100.
  EXPECT_EQ(list.rows[0], (QStringList{u"أول"_s, u"2024-05-01"_s, u"1"_s, m(u"100.00"_s), m(u"12.40"_s)}));
  ASSERT_EQ(list.carry->size(), 2);
  // Carry holds the unrounded product, 12.4% of 400, so it is compared with a tolerance.
  EXPECT_NEAR(list.carry->at(1), 49.6, 1e-9);
  EXPECT_EQ(list.total->at(4), tile(doc, 3).value);
  EXPECT_EQ(tile(doc, 3).sub, u"12.4%"_s);
  EXPECT_EQ(tile(doc, 1).value, u"3"_s);
  EXPECT_TRUE(all<RNote>(doc).last().text.contains(u"بنسبة 12.4%"_s));
}

TEST_F(Builders, ReservationsAndArrivals) {
  HotelReport r = period();
  ReportExtras x;
  // The resident arrived before the period and leaves after it: not one of its reservations, but
  // still a guest in house.
  x.stays = {stayRow(u"مقيم قديم"_s, u"2024-04-20"_s, u"2024-06-10"_s, u"in_house"_s, 500, 100),
             stayRow(u"ملغى"_s, u"2024-05-03"_s, u"2024-05-05"_s, u"cancelled"_s, 200),
             stayRow(u"غادر"_s, u"2024-05-04"_s, u"2024-05-06"_s, u"checked_out"_s, 300, 300),
             stayRow(u"مؤكد"_s, u"2024-05-31"_s, u"2024-05-31"_s, u"confirmed"_s, 150),
             stayRow(u"يغادر"_s, u"2024-04-29"_s, u"2024-05-02"_s, u"confirmed"_s, 90),
             stayRow(u"بعد"_s, u"2024-06-01"_s, u"2024-06-02"_s, u"confirmed"_s, 70)};
  ReportDoc doc = B::reservations(r, u"ف"_s, x);
  const RTable log = table(doc);
  ASSERT_EQ(log.rows.size(), 3);
  EXPECT_EQ(log.rows[0], (QStringList{u"1"_s, u"ملغى"_s, u"2024-05-03"_s, u"2"_s, u"الاستقبال"_s,
                                      u"ملغى"_s, m(u"200.00"_s)}));
  EXPECT_EQ(log.rows[2][3], u"1"_s) << "same day in and out";
  // The cancelled stay prints its 200.00 but carries 0, so the total is 300 + 150 = 450 over two
  // real bookings.
  EXPECT_EQ(log.carry, (QList<double>{0, 300, 150}));
  EXPECT_EQ(log.total->at(1), u"الإجمالي (2 حجزاً فعلياً)"_s);
  EXPECT_EQ(log.total->at(6), m(u"450.00"_s));
  EXPECT_EQ(tile(doc, 2).value, u"1"_s);

  doc = B::arrivals(r, u"ف"_s, x);
  EXPECT_EQ(shape(doc), u"KTTT"_s);
  // Two arrivals remain once the cancelled stay is left out.
  EXPECT_EQ(table(doc, 0).title, u"الواصلون (2)"_s);
  EXPECT_EQ(table(doc, 1).title, u"المغادرون (1)"_s) << "a confirmed stay leaving is no departure";
  EXPECT_EQ(table(doc, 2).rows[0][0], u"مقيم قديم"_s);
  // The resident's balance, 500 less the 100 paid, is outstanding and turns the tile amber; with
  // no stays it is green.
  EXPECT_EQ(tile(doc, 3).value, m(u"400.00"_s));
  EXPECT_EQ(tile(doc, 3).color, P::amber);

  doc = B::arrivals(r, u"ف"_s, {});
  // Each of the three lists becomes a note of its own when it has no rows.
  EXPECT_EQ(shape(doc), u"KNNN"_s);
  EXPECT_EQ(all<RNote>(doc)[0].text, u"الواصلون: لا توجد سجلات في الفترة."_s);
  EXPECT_EQ(tile(doc, 3).color, P::green);
}

TEST_F(Builders, WorkOrdersWindowDurationsAndStatuses) {
  HotelReport r = period();
  // Midnight on the hotel's clock given in UTC, so the orders below fall on the intended business
  // day whatever the machine's zone.
  const QDateTime start = BusinessClock::midnightUtc(QDate(2024, 5, 10));
  auto order = [](const QString &id, const QDateTime &created, const QString &status,
                  const QString &priority = u"normal"_s) {
    return HotelWorkOrder{id, u"بهو"_s, u"عمل "_s + id, priority, status, created.toLocalTime()};
  };
  auto times = [](const QString &id, const QJsonValue &started, const QJsonValue &closed) {
    return Row{{u"id"_s, id}, {u"started_at"_s, started}, {u"closed_at"_s, closed}};
  };
  const QString iso = start.toString(Qt::ISODateWithMs);
  ReportExtras x;
  // The window ends just before the hotel's midnight after the last day: 23:30 on 31 May is in,
  // 00:00 on 1 June is out.
  x.workOrders = {order(u"late"_s, BusinessClock::midnightUtc(r.to).addSecs(23 * 3600 + 1800), u"open"_s, u"urgent"_s),
                  order(u"next"_s, BusinessClock::midnightUtc(r.to.addDays(1)), u"open"_s),
                  order(u"m45"_s, start, u"done"_s),
                  order(u"m90"_s, start, u"in_progress"_s),
                  order(u"nostart"_s, start, u"cancelled"_s)};
  // Start and end times come apart from the orders and are joined by id. They mix stamps with and
  // without milliseconds.
  x.workOrderTimes = {{u"m45"_s, times(u"m45"_s, iso, start.addSecs(45 * 60).toString(Qt::ISODate))},
                      {u"m90"_s, times(u"m90"_s, iso, start.addSecs(90 * 60).toString(Qt::ISODate))},
                      {u"nostart"_s, times(u"nostart"_s, QJsonValue(), iso)},
                      {u"late"_s, times(u"late"_s, iso, QJsonValue())}};
  const ReportDoc doc = B::workOrders(r, u"ف"_s, x);
  const RTable log = table(doc);
  ASSERT_EQ(log.rows.size(), 4);
  EXPECT_EQ(log.rows[0][0], u"2024-05-31"_s);
  EXPECT_EQ(log.rows[0][3], u"عاجل"_s);
  EXPECT_EQ(log.rows[0][5], u"—"_s);
  // Minutes are used for 45 and hours for 90, printed as 1.5.
  EXPECT_EQ(log.rows[1][5], u"45 د"_s);
  EXPECT_EQ(log.rows[2][5], u"1.5 س"_s);
  EXPECT_EQ(log.rows[3][4], u"مغلق"_s);
  // An order without a start is measured from its creation; here it was closed at that same
  // moment, so the length is 0. One that is not closed shows a dash.
  EXPECT_EQ(log.rows[3][5], u"0 د"_s);
  QStringList values;
  for (int i = 0; i < 4; ++i)
    values << tile(doc, i).value;
  EXPECT_EQ(values, (QStringList{u"4"_s, u"1"_s, u"1"_s, u"1"_s}));
  EXPECT_EQ(tile(doc, 3).sub, u"عاجلة: 1"_s);
  EXPECT_EQ(shape(B::workOrders(r, u"ف"_s, {})), u"KN"_s);
}

TEST_F(Builders, AttendanceCountsDaysHoursAndAbsences) {
  HotelReport r = period();
  ReportExtras x;
  x.employees = {{{u"id"_s, u"e1"_s}, {u"full_name"_s, u"سالم"_s}},
                 {{u"id"_s, u"e2"_s}, {u"full_name"_s, u"نورا"_s}}};
  auto att = [](const QString &e, const QString &day, const QJsonValue &in, const QJsonValue &out) {
    return Row{{u"employee_id"_s, e}, {u"work_date"_s, day}, {u"check_in"_s, in}, {u"check_out"_s, out}};
  };
  // The two records of 2 May are one date, the second written with a time, and add 4.5 and 2
  // hours, together 6.5. The record still open on 4 May adds no hours.
  x.attendance = {att(u"e1"_s, u"2024-05-02"_s, u"2024-05-02T06:00:00Z"_s, u"2024-05-02T10:30:00Z"_s),
                  att(u"e1"_s, u"2024-05-02T00:00:00"_s, u"2024-05-02T12:00:00Z"_s, u"2024-05-02T14:00:00Z"_s),
                  att(u"e1"_s, u"2024-05-04"_s, u"2024-05-04T06:00:00Z"_s, QJsonValue()),
                  att(u"e1"_s, u"2024-05-05"_s, QJsonValue(), QJsonValue())};
  auto plan = [](const QString &e, const QString &day, const QString &code) {
    return Row{{u"employee_id"_s, e}, {u"work_date"_s, day}, {u"shift_code"_s, code}};
  };
  // A day off is no planned shift, so e1 has one planned day. e2 was planned on 2 May and has no
  // record, which makes the one absence.
  x.assignments = {plan(u"e1"_s, u"2024-05-02"_s, u"m"_s), plan(u"e1"_s, u"2024-05-03"_s, u"off"_s),
                   plan(u"e2"_s, u"2024-05-02"_s, u"m"_s)};
  ReportDoc doc = B::attendance(r, u"ف"_s, x);
  const RTable t = table(doc);
  EXPECT_EQ(t.rows[0], (QStringList{u"سالم"_s, u"1"_s, u"3"_s, u"0"_s, u"6.5"_s, u"1"_s}));
  EXPECT_EQ(t.rows[1], (QStringList{u"نورا"_s, u"1"_s, u"0"_s, u"1"_s, u"0.0"_s, u"0"_s}));
  EXPECT_EQ(t.total, (QStringList{u"الإجمالي"_s, QString(), u"3"_s, u"1"_s, u"6.5"_s, u"1"_s}));
  EXPECT_EQ(tile(doc, 2).color, P::red);
  // Takes away e2's shift and with it the absence, so the tile goes from red to green.
  x.assignments.removeLast();
  EXPECT_EQ(tile(B::attendance(r, u"ف"_s, x), 2).color, P::green);
  doc = B::attendance(r, u"ف"_s, {});
  EXPECT_EQ(shape(doc), u"KNN"_s);
  EXPECT_TRUE(doc.sign);
}

TEST_F(Builders, ProfitReportFromTheBooks) {
  HotelReport r = period();
  ReportExtras x;
  // Without books there is a single note, and no place to sign.
  EXPECT_EQ(shape(B::pnl(r, u"ف"_s, x)), u"N"_s);
  EXPECT_FALSE(B::pnl(r, u"ف"_s, x).sign);
  AcctBundle books;
  books.start = QDate(2024, 1, 1);
  books.accounts = {{u"a1"_s, u"1010"_s, u"الصندوق"_s, u"asset"_s},
                    {u"a2"_s, u"5010"_s, u"رواتب"_s, u"exp"_s}};
  auto entry = [](QDate d, qint64 amount) {
    HEntry e;
    e.id = QString::number(d.toJulianDay());
    e.date = d;
    e.status = u"posted"_s;
    // Both lines carry the same amount on opposite sides, so the entry balances: the expense grows
    // and the cash account falls.
    e.lines = {{u"a2"_s, amount, 0}, {u"a1"_s, 0, amount}};
    return e;
  };
  // In thousandths: 1,500.00 in May and 2,000.00 in April.
  books.entries = {entry(QDate(2024, 5, 3), 1'500'000), entry(QDate(2024, 4, 3), 2'000'000)};
  x.books = books;
  const ReportDoc doc = B::pnl(r, u"ف"_s, x);
  // The comparison covers the 31 days just before the period, 31 March to 30 April, so the April
  // entry falls into it.
  EXPECT_EQ(doc.period, u"2024-05-01 ← 2024-05-31   |   مقارنة بـ 2024-03-31 ← 2024-04-30"_s);
  EXPECT_EQ(shape(doc), u"KNTTN"_s);
  EXPECT_EQ(tile(doc, 0).value, m(u"0.00"_s));
  // Expenses without revenue turn the last tile into a loss, in red and without a second line.
  EXPECT_EQ(tile(doc, 3).label, u"صافي الخسارة"_s);
  EXPECT_EQ(tile(doc, 3).color, P::red);
  EXPECT_FALSE(tile(doc, 3).sub.has_value());
  const RTable opex = table(doc);
  // Costs stand in brackets. The change is 1,500 - 2,000 = -500, a quarter of the earlier figure;
  // the share of revenue is a dash because revenue is zero.
  EXPECT_EQ(opex.rows[0], (QStringList{u"5010"_s, u"رواتب"_s, u"(1,500.00)"_s, u"(2,000.00)"_s,
                                       u"-500.00 (-25.0%)"_s, u"—"_s}));
  // Printed, no column head or cell is cut: "% من الإيراد" has room in its column.
  test::machineFontsOnly();
  const PrintFontPair fonts = test::await(HotelDocumentsPdfService::fonts());
  PrintFonts::resetForTests();
  const PageModel printed =
      HotelReportPdf::pages(doc, fonts, {}, QDateTime(QDate(2024, 6, 1), QTime(9, 0)));
  // A cut text ends in three dots or in the single ellipsis character, so both are looked for.
  for (const PrintPage &page : printed.pages)
    for (const QString &text : page.texts())
      EXPECT_FALSE(text.endsWith(u"..."_s) || text.endsWith(QChar(0x2026))) << text.toStdString();
}

TEST_F(Builders, ManagementReportsFromThePeriodFigures) {
  HotelReport r = period();
  // 950.00 for rooms and 50 of extras, less 5% of the platform's 300.00, gives 985.00. The hotel's
  // own bookings bear no commission.
  r.metrics.current.roomRevenue = 950'000;
  r.extras = {{u"laundry"_s, 30}, {u"restaurant"_s, 20}};
  r.commissionRate = 5;
  SourceMetrics a, b;
  a.source = u"platform"_s;
  a.soldRoomNights = 30;
  a.roomRevenueGross = 300'000;
  b.source = u"internal"_s;
  b.soldRoomNights = 10;
  b.roomRevenueGross = 100'000;
  r.metrics.bySource = {a, b};
  r.receipts = {{u"cash"_s, 400}, {u"agency_credit"_s, 100}, {u"card"_s, 500}};

  ReportDoc doc = B::overview(r, u"ف"_s);
  EXPECT_EQ(shape(doc), u"KTTBT"_s) << "no chart without series";
  const RTable revenue = table(doc, 1);
  EXPECT_EQ(revenue.rows[1][0], u"مغسلة"_s) << "extras in their own order";
  EXPECT_EQ(revenue.rows[3], (QStringList{u"عمولة زنتافو (5% من حجوزات المنصة)"_s, m(u"-15.00"_s)}));
  EXPECT_EQ(revenue.total->at(1), m(u"985.00"_s));

  doc = B::revenue(r, u"ف"_s);
  // The platform has 300.00 of the 400.00 gross, and 30 of the 40 nights: 75% either way.
  EXPECT_EQ(table(doc).rows[0][3], u"75.0%"_s);
  EXPECT_EQ(table(doc).total->at(3), u"100.0%"_s);
  const RTable net = table(doc, 1);
  EXPECT_EQ(net.rows[1][1], m(u"-15.00"_s));
  EXPECT_EQ(net.total->at(1), m(u"985.00"_s));

  doc = B::payments(r, u"ف"_s);
  EXPECT_EQ(shape(doc), u"KBTN"_s);
  const RTable details = table(doc);
  // Methods are sorted by amount, so card comes first although it was added last.
  EXPECT_EQ(details.rows[0], (QStringList{rf::pay(u"card"_s), m(u"500.00"_s), u"50.0%"_s}));
  EXPECT_EQ(details.rows[2][2], u"10.0%"_s);
  // Cash and card make 900; the 100 on agency credit is in the table but not in this tile.
  EXPECT_EQ(tile(doc, 1).value, m(u"900.00"_s));
  r.receipts.clear();
  EXPECT_EQ(shape(B::payments(r, u"ف"_s)), u"KTN"_s);

  SeriesPoint day;
  day.bucket = r.from;
  // Occupancy is a fraction here and a percentage in the chart, whose axis label rounds 66.5 to
  // 67%.
  day.totals.occupancy = 0.665;
  r.metrics.series = {day};
  doc = B::occupancy(r, u"ف"_s);
  EXPECT_EQ(shape(doc), u"KCTTN"_s);
  EXPECT_EQ(all<RColumns>(doc)[0].fmt(66.5), u"67%"_s);
  EXPECT_EQ(table(doc, 1).rows[0][2], u"75.0%"_s);
}

} // namespace
