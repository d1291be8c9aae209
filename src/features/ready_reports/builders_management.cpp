/*
 * Turns the figures of one hotel period into the management, occupancy, revenue and payments
 * documents. Each builder collects blocks (headline figures, charts, tables, notes) in a list in
 * the order they are appended, then returns them with a title, the period text and the hotel name.
 * The builders keep nothing between calls and do not call each other; they share only the helpers
 * for the revenue chart and for night counts. Two money scales meet here: raw metrics fields are
 * divided by 1000 before formatting, while the results of report methods such as totalRevenue() go
 * to the formatter as they are.
 */
#include "features/ready_reports/builder_kit.h"
#include "features/ready_reports/hotel_report_builders.h"

#include <cmath>

using namespace Qt::StringLiterals;
using rf::m;
using rf::pct;
using rf::tr;
namespace P = ReportPalette;

namespace {

// Builds the chart shared by the management and revenue reports, so both plot the same
// revenueValue() series with the same labels. It can come back without points, so callers test
// points before appending it.
RColumns revenueColumns(const HotelReport &r) {
  RColumns c;
  c.title = tr(u"إيراد الغرف اليومي"_s, u"Daily room revenue"_s);
  c.points = rf::series(r, [](const MetricsTotals &t) { return t.revenueValue(); });
  c.fmt = [](double v) { return rf::columnValue(v); };
  return c;
}

// Writes a count of nights as plain digits without group separators: 1200 becomes "1200". Money
// goes through m() instead.
QString nights(qint64 v) {
  return QString::number(v);
}

} // namespace

// Combines headline figures, the revenue chart, occupancy by type, revenue down to net, receipts
// and remaining indicators. The chart and the receipts bars are left out when they have no data,
// while the tables are appended even when they have no rows.
ReportDoc HotelReportBuilders::overview(const HotelReport &r, const QString &hotelName) {
  const MetricsTotals &cur = r.metrics.current;
  QList<RBlock> blocks;
  // occupancy is held as a fraction, so it is multiplied by 100 before pct(): 0.75 is passed as
  // 75.
  blocks.append(RKpis{{
      rk::kpi(tr(u"نسبة الإشغال"_s, u"Occupancy"_s), pct(cur.occupancy * 100), P::blue),
      rk::kpi(tr(u"متوسط سعر الليلة (ADR)"_s, u"Average daily rate (ADR)"_s), m(r.adr()),
              P::green),
      rk::kpi(u"RevPAR"_s, m(r.revPar()), P::violet),
      rk::kpi(tr(u"إجمالي الإيرادات"_s, u"Total revenue"_s), m(r.totalRevenue()), P::teal,
              nights(cur.soldRoomNights) + u' ' + tr(u"ليلة مباعة"_s, u"nights sold"_s)),
  }});
  RColumns columns = revenueColumns(r);
  if (!columns.points.isEmpty()) blocks.append(columns);

  RTable types = rk::table(tr(u"الإشغال حسب نوع الغرفة"_s, u"Occupancy by room type"_s),
                           {tr(u"النوع"_s, u"Type"_s), tr(u"الليالي المباعة"_s, u"Nights sold"_s),
                            tr(u"المتاحة"_s, u"Available"_s), tr(u"الإشغال"_s, u"Occupancy"_s)},
                           {4, 2, 2, 2}, {false, true, true, true});
  for (const TypeOccupancy &t : r.occupancy())
    types.rows.append(
        {t.name, nights(t.soldNights), nights(t.availableNights), pct(t.occPercent)});
  // The total row is read from the period figures, not worked out from the rows above. Averaging
  // the percentages would be wrong when types differ in size: 2 of 10 nights (20%) and 90 of 90
  // (100%) make 92 of 100, which is 92%, not 60%.
  types.total = QStringList{rk::total(), nights(cur.soldRoomNights),
                            nights(cur.availableRoomNights), pct(r.occPercent())};
  blocks.append(types);

  // The rate text is made once and placed inside both language versions of the commission caption.
  const QString rate = rf::rate(r.commissionRate);
  RTable revenue = rk::table(tr(u"الإيرادات"_s, u"Revenue"_s),
                             {tr(u"البند"_s, u"Item"_s), tr(u"المبلغ"_s, u"Amount"_s)}, {6, 3},
                             {false, true});
  revenue.rows.append({tr(u"إيراد الغرف"_s, u"Room revenue"_s), m(r.roomRevenue())});
  // Services follow the order of r.extras here; the bars of the revenue report sort the same list
  // by size.
  for (const auto &[category, amount] : r.extras)
    revenue.rows.append({rf::service(category), m(amount)});
  // The commission is negated for display only. The total below subtracts the positive value again
  // from the total revenue: with 1000 of revenue and 50 of commission the row shows -50 and the
  // total 950.
  revenue.rows.append({tr(u"عمولة زنتافو ("_s + rate + u"% من حجوزات المنصة)"_s,
                          u"Zentavo commission ("_s + rate + u"% of platform bookings)"_s),
                       m(-r.commission())});
  revenue.total = QStringList{tr(u"صافي الإيرادات بعد العمولة"_s, u"Net revenue after commission"_s),
                              m(r.totalRevenue() - r.commission())};
  blocks.append(revenue);

  if (!r.receipts.isEmpty())
    blocks.append(rk::bars(tr(u"المقبوضات حسب الوسيلة"_s, u"Receipts by method"_s),
                           rf::largestFirst(r.receipts), rf::pay, true));

  RTable other = rk::table(tr(u"مؤشرات أخرى"_s, u"Other indicators"_s),
                           {tr(u"البند"_s, u"Item"_s), tr(u"القيمة"_s, u"Value"_s)}, {6, 3},
                           {false, true});
  // These rows stand side by side and are not summed, so the table gets no total. Cancellations
  // are a count and therefore bypass the money formatter.
  other.rows = {
      {tr(u"ذمم الوكالات الآجلة"_s, u"Agency receivables"_s), m(r.ledgerTotal())},
      {tr(u"متأخرة أكثر من 30 يوماً"_s, u"Overdue over 30 days"_s), m(r.ledgerOver30())},
      {tr(u"الرسوم الحكومية المستحقة"_s, u"Government fees due"_s), m(r.feeDue())},
      {tr(u"إجمالي الخصومات"_s, u"Total discounts"_s), m(r.discountsTotal())},
      {tr(u"إجمالي الاستردادات"_s, u"Total refunds"_s), m(r.refundsTotal())},
      {tr(u"عدد الإلغاءات"_s, u"Cancellations"_s), QString::number(r.cancellations)},
  };
  blocks.append(other);
  return {tr(u"التقرير الإداري الشامل"_s, u"Management summary"_s), rf::period(r), hotelName,
          blocks, true};
}

// Shows nights sold against nights available: for the period, by day, by room type and by booking
// source. Money here comes from raw metrics fields, hence the repeated division by 1000.0, which
// also keeps the fraction that an integer division would drop.
ReportDoc HotelReportBuilders::occupancy(const HotelReport &r, const QString &hotelName) {
  const MetricsTotals &cur = r.metrics.current;
  QList<RBlock> blocks;
  // Formatted once, because the headline caption and the total row of the type table must show the
  // same number.
  const QString available = nights(cur.availableRoomNights);
  blocks.append(RKpis{{
      rk::kpi(tr(u"نسبة الإشغال"_s, u"Occupancy"_s), pct(cur.occupancy * 100), P::blue),
      rk::kpi(tr(u"الليالي المباعة"_s, u"Nights sold"_s), nights(cur.soldRoomNights), P::green,
              tr(u"من "_s + available + u" متاحة"_s, u"of "_s + available + u" available"_s)),
      rk::kpi(u"ADR"_s, m(cur.adr / 1000.0), P::violet),
      rk::kpi(u"RevPAR"_s, m(cur.revpar / 1000.0), P::teal),
  }});
  RColumns daily;
  daily.title = tr(u"الإشغال اليومي %"_s, u"Daily occupancy %"_s);
  // occPercent() is already a percentage, so it is not multiplied by 100 as the occupancy field
  // is.
  daily.points = rf::series(r, [](const MetricsTotals &t) { return t.occPercent(); });
  // Column labels are whole percentages; std::round takes halves away from zero, so 66.5 is
  // labelled "67%".
  daily.fmt = [](double v) { return QString::number(std::round(v), 'f', 0) + u'%'; };
  if (!daily.points.isEmpty()) blocks.append(daily);

  RTable types = rk::table(tr(u"حسب نوع الغرفة"_s, u"By room type"_s),
                           {tr(u"النوع"_s, u"Type"_s), tr(u"المباعة"_s, u"Sold"_s),
                            tr(u"المتاحة"_s, u"Available"_s), tr(u"الإشغال"_s, u"Occ."_s), u"ADR"_s,
                            tr(u"الإيراد"_s, u"Revenue"_s)},
                           {4, 2, 2, 2, 3, 3}, {false, true, true, true, true, true});
  for (const TypeMetrics &t : r.metrics.byType)
    types.rows.append({t.name, nights(t.totals.soldRoomNights),
                       nights(t.totals.availableRoomNights), pct(t.totals.occupancy * 100),
                       m(t.totals.adr / 1000.0), m(t.totals.roomRevenue / 1000.0)});
  // The total's ADR is the period's own figure, since a plain mean of the rows would ignore how
  // many nights each type sold: 10 nights at 100 and 90 at 50 average 55 a night, not 75.
  types.total = QStringList{rk::total(),
                            nights(cur.soldRoomNights),
                            available,
                            pct(cur.occupancy * 100),
                            m(cur.adr / 1000.0),
                            m(cur.roomRevenue / 1000.0)};
  blocks.append(types);

  // The shares below need the sum over all sources first, hence a separate loop. Using this sum
  // instead of the period's sold nights makes the shares relative to the sources listed: 30 nights
  // out of 120 are a quarter.
  qint64 sold = 0;
  for (const SourceMetrics &s : r.metrics.bySource)
    sold += s.soldRoomNights;
  RTable sources = rk::table(tr(u"حسب مصدر الحجز"_s, u"By booking source"_s),
                             {tr(u"المصدر"_s, u"Source"_s), tr(u"الليالي"_s, u"Nights"_s),
                              tr(u"الحصة"_s, u"Share"_s),
                              tr(u"الإيراد (شامل الرسم)"_s, u"Revenue (incl. fee)"_s)},
                             {4, 2, 2, 4}, {false, true, true, true});
  for (const SourceMetrics &s : r.metrics.bySource)
    sources.rows.append({rf::source(s.source), nights(s.soldRoomNights),
                         rf::share(double(s.soldRoomNights), double(sold)),
                         m(s.roomRevenueGross / 1000.0)});
  blocks.append(sources);
  const QString out = nights(cur.outOfServiceNights);
  blocks.append(RNote{tr(u"الليالي خارج الخدمة (إغلاق غرف) مستثناة من الليالي المتاحة: "_s + out +
                             u" ليلة."_s,
                         u"Out-of-service nights (closed rooms) are excluded from available "
                         "nights: "_s + out + u"."_s)});
  return {tr(u"تقرير الإشغال"_s, u"Occupancy report"_s), rf::period(r), hotelName, blocks, false};
}

ReportDoc HotelReportBuilders::revenue(const HotelReport &r, const QString &hotelName) {
  // Sum of the sources' gross revenue, already divided by 1000. It serves as both the base of the
  // shares and the table total, so the two agree with the rows. It is a different figure from
  // roomRevenue in the headline, because the source amounts include the fee.
  double gross = 0;
  for (const SourceMetrics &s : r.metrics.bySource)
    gross += s.roomRevenueGross / 1000.0;
  QList<RBlock> blocks;
  // Discounts are shown negated, but nothing is deducted for them here: the total revenue beside
  // them is r.totalRevenue() unchanged.
  blocks.append(RKpis{{
      rk::kpi(tr(u"إيراد الغرف"_s, u"Room revenue"_s), m(r.metrics.current.roomRevenue / 1000.0),
              P::blue),
      rk::kpi(tr(u"إيراد الخدمات"_s, u"Services revenue"_s), m(r.extrasTotal()), P::amber),
      rk::kpi(tr(u"إجمالي الإيرادات"_s, u"Total revenue"_s), m(r.totalRevenue()), P::teal),
      rk::kpi(tr(u"الخصومات"_s, u"Discounts"_s), m(-r.discountsTotal()), P::red),
  }});
  if (!r.extras.isEmpty())
    blocks.append(rk::bars(tr(u"الخدمات حسب النوع"_s, u"Services by type"_s),
                           rf::largestFirst(r.extras), rf::service, false));
  RTable sources = rk::table(tr(u"إيراد الغرف حسب المصدر"_s, u"Room revenue by source"_s),
                             {tr(u"المصدر"_s, u"Source"_s), tr(u"الليالي"_s, u"Nights"_s),
                              tr(u"الإيراد (شامل الرسم)"_s, u"Revenue (incl. fee)"_s),
                              tr(u"الحصة"_s, u"Share"_s)},
                             {4, 2, 4, 2}, {false, true, true, true});
  for (const SourceMetrics &s : r.metrics.bySource)
    sources.rows.append({rf::source(s.source), nights(s.soldRoomNights),
                         m(s.roomRevenueGross / 1000.0),
                         rf::share(s.roomRevenueGross / 1000.0, gross)});
  // The nights come from the period figures, whereas the money is the sum of the rows above.
  sources.total = QStringList{rk::total(), nights(r.metrics.current.soldRoomNights), m(gross),
                              rf::shareTotal(gross)};
  blocks.append(sources);
  RColumns columns = revenueColumns(r);
  if (!columns.points.isEmpty()) blocks.append(columns);

  const QString rate = rf::rate(r.commissionRate);
  RTable net = rk::table(tr(u"من الإيراد إلى الصافي"_s, u"From revenue to net"_s),
                         {tr(u"البند"_s, u"Item"_s), tr(u"المبلغ"_s, u"Amount"_s)}, {6, 3},
                         {false, true});
  // Deductions are entered as negative amounts so that the column reads as a sum down to the
  // total: 1000, -50 and -30 lead to 920. A deduction added here must also be subtracted in
  // net.total, which is calculated separately.
  net.rows = {
      {tr(u"إجمالي الإيرادات"_s, u"Total revenue"_s), m(r.totalRevenue())},
      {tr(u"عمولة زنتافو ("_s + rate + u"%)"_s, u"Zentavo commission ("_s + rate + u"%)"_s),
       m(-r.commission())},
      {tr(u"الرسوم الحكومية المستحقة"_s, u"Government fees due"_s), m(-r.feeDue())},
  };
  net.total = QStringList{tr(u"الصافي بعد العمولة والرسوم"_s, u"Net after commission and fees"_s),
                          m(r.totalRevenue() - r.commission() - r.feeDue())};
  blocks.append(net);
  return {tr(u"تقرير الإيرادات"_s, u"Revenue report"_s), rf::period(r), hotelName, blocks, false};
}

ReportDoc HotelReportBuilders::payments(const HotelReport &r, const QString &hotelName) {
  // One sorted copy feeds the sum, the bars and the table, so the chart and the rows list the
  // methods in the same order.
  const AmountList sorted = rf::largestFirst(r.receipts);
  const double all = amountSum(sorted);
  double credit = 0, cash = 0;
  // Picks out two methods by their stored keys, before rf::pay turns a key into a caption. A
  // method that does not occur leaves its amount at 0.
  for (const auto &[method, amount] : sorted) {
    if (method == u"agency_credit"_s) credit = amount;
    if (method == u"cash"_s) cash = amount;
  }
  QList<RBlock> blocks;
  // Agency credit is part of the total but not yet money received, so it is taken off: 900 in
  // total with 200 on credit gives 700 received. Cash is contained in that 700, so the four
  // figures must not be added together.
  blocks.append(RKpis{{
      rk::kpi(tr(u"إجمالي المقبوضات"_s, u"Total receipts"_s), m(all), P::blue),
      rk::kpi(tr(u"المقبوض فعلياً"_s, u"Actually received"_s), m(all - credit), P::green,
              tr(u"بدون الآجل"_s, u"excluding credit"_s)),
      rk::kpi(tr(u"نقداً"_s, u"Cash"_s), m(cash), P::teal),
      rk::kpi(tr(u"آجل (وكالات)"_s, u"Agency credit"_s), m(credit), P::amber),
  }});
  if (!sorted.isEmpty())
    blocks.append(rk::bars(tr(u"حسب الوسيلة"_s, u"By method"_s), sorted, rf::pay, true));
  RTable details = rk::table(tr(u"التفاصيل"_s, u"Details"_s),
                             {tr(u"الوسيلة"_s, u"Method"_s), tr(u"المبلغ"_s, u"Amount"_s),
                              tr(u"الحصة"_s, u"Share"_s)},
                             {5, 3, 2}, {false, true, true});
  // Shares are taken of the full total including agency credit, which keeps them consistent with
  // the total row.
  for (const auto &[method, amount] : sorted)
    details.rows.append({rf::pay(method), m(amount), rf::share(amount, all)});
  details.total = QStringList{rk::total(), m(all), rf::shareTotal(all)};
  blocks.append(details);
  blocks.append(RNote{tr(u"المبالغ الآجلة على الوكالات لا تُعدّ مقبوضات نقدية؛ تظهر في تقرير ذمم "
                         "الوكالات حتى تُسدَّد."_s,
                         u"Agency credit amounts are not cash receipts; they appear in the agency "
                         "receivables report until settled."_s)});
  return {tr(u"المقبوضات حسب الوسيلة"_s, u"Receipts by method"_s), rf::period(r), hotelName,
          blocks, false};
}
