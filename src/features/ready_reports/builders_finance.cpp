/*
 * Builds the money reports: daily close, expenses, agency receivables, adjustments, government
 * fees and platform commission. Each builder walks its rows once or more, adds up plain doubles,
 * and formats them only when they enter a cell or a headline figure, so rounding for display does
 * not feed back into the sums. Some totals are added up here and others come from the report
 * object's own methods, which matters when a formula changes. The helpers keep sums per key in a
 * list, because the order of keys decides the order of rows. Nothing is stored between calls.
 */
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/hs_format.h"
#include "features/ready_reports/builder_kit.h"
#include "features/ready_reports/hotel_report_builders.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using rf::m;
using rf::tr;
namespace P = ReportPalette;

namespace {

// A variance counts as balanced below 0.009 in absolute value.
bool balanced(double difference) {
  // Sums of doubles seldom land on exactly zero: 0.1 + 0.2 - 0.3 leaves a tiny remainder. The
  // limit absorbs that, yet a real difference of 0.01 still counts as a variance.
  return std::abs(difference) < 0.009;
}

// Adds to the key's existing sum or appends a new pair, so keys stay unique and in the order first
// met. The search is linear, which suits short lists such as payment methods and expense
// categories.
void addTo(QList<QPair<QString, double>> &sums, const QString &key, double amount) {
  for (auto &[k, v] : sums)
    if (k == key) {
      v += amount;
      return;
    }
  sums.append({key, amount});
}

// Returns 0 for an absent key, so a payment method found on only one side of the reconciliation
// still gets a full row.
double valueOf(const QList<QPair<QString, double>> &sums, const QString &key) {
  for (const auto &[k, v] : sums)
    if (k == key) return v;
  return 0;
}

QString entries(qsizetype count) {
  return QString::number(count) + tr(u" عملية"_s, u" entries"_s);
}

} // namespace

// Makes two separate summaries of the closed days: one row per day from the stored totals, and one
// row per payment method from the expected and actual amounts. The method sums are gathered in the
// same pass as the days and turned into a table afterwards.
ReportDoc HotelReportBuilders::dayClose(const HotelReport &r, const QString &hotelName) {
  QList<QPair<QString, double>> expected, actual;
  double receipts = 0, variance = 0, rooms = 0, services = 0;
  int varianceDays = 0;
  RTable days = rk::table(tr(u"اليوميات المغلقة"_s, u"Closed days"_s),
                          {tr(u"اليوم الفندقي"_s, u"Business day"_s),
                           tr(u"إيراد الغرف"_s, u"Room revenue"_s), tr(u"الخدمات"_s, u"Services"_s),
                           tr(u"المقبوضات"_s, u"Receipts"_s), tr(u"الفرق"_s, u"Variance"_s)},
                          {3, 3, 3, 3, 3}, {false, true, true, true, true});
  QList<double> carry;
  for (const Row &c : r.dayCloses) {
    // The expected and actual amounts are stored per payment method within each closing, so they
    // are merged by key across all days before they can be compared.
    for (const auto &[key, amount] : rf::json(c.value(u"expected"_s)))
      addTo(expected, key, amount);
    for (const auto &[key, amount] : rf::json(c.value(u"actual"_s)))
      addTo(actual, key, amount);
    const double room = rf::num(c.value(u"room_revenue"_s));
    const double extras = rf::num(c.value(u"extras_total"_s));
    const double received = rf::num(c.value(u"receipts_total"_s));
    const double difference = rf::num(c.value(u"difference"_s));
    rooms += room;
    services += extras;
    receipts += received;
    variance += difference;
    // Days are counted one by one because opposite variances cancel in the sum. A day at +50 and
    // another at -50 give a total of 0, shown as balanced, together with 2 days with variance.
    if (!balanced(difference)) ++varianceDays;
    days.rows.append({c.value(u"business_date"_s).toString().left(10), m(room), m(extras),
                      m(received),
                      balanced(difference) ? tr(u"مطابق"_s, u"Balanced"_s) : m(difference)});
    carry.append(received);
  }
  days.total = QStringList{rk::total(), m(rooms), m(services), m(receipts), m(variance)};
  // Receipts are the carried column, index 3 counting from zero. The carry list was filled in the
  // same loop as the rows, one value per day.
  days.carryCol = 3;
  days.carry = carry;
  days.carryFmt = rk::money();

  // Text and colour both follow this one test, so a tiny remainder is not shown as a surplus or
  // shortage. Only beyond the tolerance does the sign choose between the two words.
  const bool even = balanced(variance);
  const QColor varianceColour = even ? P::green : P::red;
  QList<RBlock> blocks;
  blocks.append(RKpis{{
      rk::kpi(tr(u"أيام مغلقة"_s, u"Days closed"_s), QString::number(r.dayCloses.size()), P::blue),
      rk::kpi(tr(u"إجمالي المقبوضات"_s, u"Total receipts"_s), m(receipts), P::green),
      rk::kpi(tr(u"إجمالي الفرق"_s, u"Total variance"_s), m(variance), varianceColour,
              even ? tr(u"مطابق"_s, u"Balanced"_s)
                   : (variance >= 0 ? tr(u"زيادة"_s, u"Surplus"_s) : tr(u"عجز"_s, u"Shortage"_s)),
              varianceColour),
      rk::kpi(tr(u"أيام بها فرق"_s, u"Days with variance"_s), QString::number(varianceDays),
              varianceDays > 0 ? P::amber : P::green),
  }});
  blocks.append(days);

  // Collects every method found on either side: expected ones first in their order, then those
  // seen only in the actual amounts. Without the second loop, money received by an unexpected
  // method would drop out of the table.
  QStringList methods;
  for (const auto &[key, amount] : expected)
    methods.append(key);
  for (const auto &[key, amount] : actual)
    if (!methods.contains(key)) methods.append(key);
  if (!methods.isEmpty()) {
    RTable rec = rk::table(tr(u"مطابقة الصندوق حسب الوسيلة"_s, u"Cash reconciliation by method"_s),
                           {tr(u"الوسيلة"_s, u"Method"_s), tr(u"المتوقع"_s, u"Expected"_s),
                            tr(u"الفعلي"_s, u"Actual"_s), tr(u"الفرق"_s, u"Variance"_s)},
                           {4, 3, 3, 3}, {false, true, true, true});
    double allExpected = 0, allActual = 0;
    for (const QString &key : methods) {
      // The variance is actual minus expected, so a shortage is negative. Expected cash 500
      // against actual cash 480 and card 20 gives -20 for cash, +20 for card and 0 in the total
      // row.
      const double e = valueOf(expected, key), a = valueOf(actual, key);
      allExpected += e;
      allActual += a;
      rec.rows.append({rf::pay(key), m(e), m(a), m(a - e)});
    }
    rec.total = QStringList{rk::total(), m(allExpected), m(allActual), m(allActual - allExpected)};
    blocks.append(rec);
  }
  return {tr(u"الإغلاق اليومي"_s, u"Daily close"_s), rf::period(r), hotelName, blocks, true};
}

// Sums the supplied expense rows overall and by category, then lists them in the order received.
// No period filter is applied here, so the caller must pass only the expenses that belong to the
// report.
ReportDoc HotelReportBuilders::expenses(const HotelReport &r, const QString &hotelName,
                                        const ReportExtras &x) {
  double all = 0;
  QList<QPair<QString, double>> byCategory;
  for (const Row &e : x.expenses) {
    const double amount = rf::num(e.value(u"amount"_s));
    all += amount;
    addTo(byCategory, e.value(u"category"_s).toString(), amount);
  }
  // Sorting must come before the headline figures, which take the first entry as the top category,
  // and before the bars, which are drawn in this order.
  byCategory = rf::largestFirst(byCategory);
  // The lower bound of 1 keeps the daily average from dividing by zero when the period has no
  // days. Expenses of 3,000 over 30 days average 100.
  const int days = std::clamp(r.days, 1, 100000);
  QList<RBlock> blocks;
  // Guards each use of first(), which must not be called on an empty list. Every expense creates
  // or extends a category, even with an amount of 0, so this is false only when there are no
  // expenses at all.
  const bool any = !byCategory.isEmpty();
  blocks.append(RKpis{{
      rk::kpi(tr(u"إجمالي المصروفات"_s, u"Total expenses"_s), m(all), P::red),
      rk::kpi(tr(u"عدد العمليات"_s, u"Entries"_s), QString::number(x.expenses.size()), P::blue),
      rk::kpi(tr(u"أكبر بند"_s, u"Top category"_s),
              any ? rf::cat(byCategory.first().first) : u"—"_s, P::amber,
              any ? std::optional<QString>(m(byCategory.first().second)) : std::nullopt),
      rk::kpi(tr(u"المتوسط اليومي"_s, u"Daily average"_s), m(all / days), P::violet),
  }});
  if (any) blocks.append(rk::bars(tr(u"حسب البند"_s, u"By category"_s), byCategory, rf::cat, true));
  if (x.expenses.isEmpty()) {
    blocks.append(rf::emptyNote(u"لا توجد مصروفات في الفترة."_s, u"No expenses in this period."_s));
  } else {
    RTable log = rk::table(tr(u"سجل المصروفات"_s, u"Expense log"_s),
                           {tr(u"التاريخ"_s, u"Date"_s), tr(u"البند"_s, u"Category"_s),
                            tr(u"البيان"_s, u"Note"_s), tr(u"المبلغ"_s, u"Amount"_s)},
                           {3, 3, 6, 3}, {false, false, false, true});
    QList<double> carry;
    for (const Row &e : x.expenses) {
      const double amount = rf::num(e.value(u"amount"_s));
      log.rows.append({rf::ds(e.value(u"expense_date"_s)), rf::cat(e.value(u"category"_s).toString()),
                       rf::text(e.value(u"note"_s)), m(amount)});
      carry.append(amount);
    }
    log.total = QStringList{rk::total(), QString(), QString(), m(all)};
    log.carryCol = 3;
    log.carry = carry;
    log.carryFmt = rk::money();
    blocks.append(log);
  }
  return {tr(u"تقرير المصروفات"_s, u"Expenses report"_s), rf::period(r), hotelName, blocks, true};
}

// Shows what each agency owes, split by age of debt. The three column sums are added up here,
// while row totals and the grand total come from the ledger's own methods.
ReportDoc HotelReportBuilders::agencies(const HotelReport &r, const QString &hotelName) {
  double a = 0, b = 0, c = 0;
  for (const AgencyLedgerRow &row : r.ledger) {
    a += row.upTo30;
    b += row.from31To60;
    c += row.over60;
  }
  QList<RBlock> blocks;
  blocks.append(RKpis{{
      rk::kpi(tr(u"إجمالي الذمم"_s, u"Total receivables"_s), m(r.ledgerTotal()), P::blue),
      rk::kpi(tr(u"0–30 يوماً"_s, u"0–30 days"_s), m(a), P::green),
      rk::kpi(tr(u"31–60 يوماً"_s, u"31–60 days"_s), m(b), P::amber),
      rk::kpi(tr(u"أكثر من 60"_s, u"Over 60 days"_s), m(c), P::red),
  }});
  // The chart is left out when no agency has a ledger row. The aging table below is added
  // regardless and then holds only its total row.
  if (!r.ledger.isEmpty()) {
    RBars bars;
    bars.title = tr(u"الذمم لكل وكالة"_s, u"Receivables per agency"_s);
    for (const AgencyLedgerRow &row : r.ledger)
      bars.items.append({row.agency.name, row.total()});
    bars.fmt = rk::money();
    blocks.append(bars);
  }
  RTable aging = rk::table(tr(u"أعمار الديون لكل وكالة"_s, u"Aging per agency"_s),
                           {tr(u"الوكالة"_s, u"Agency"_s), u"0–30"_s, u"31–60"_s, u"+60"_s,
                            rk::total()},
                           {4, 3, 3, 3, 3}, {false, true, true, true, true});
  for (const AgencyLedgerRow &row : r.ledger)
    aging.rows.append(
        {row.agency.name, m(row.upTo30), m(row.from31To60), m(row.over60), m(row.total())});
  aging.total = QStringList{rk::total(), m(a), m(b), m(c), m(r.ledgerTotal())};
  blocks.append(aging);
  blocks.append(RNote{tr(u"تُحتسب الأعمار من تاريخ الإقامة المسجّلة على حساب الوكالة، والمتأخر أكثر "
                         "من 30 يوماً يستدعي المتابعة والتحصيل."_s,
                         u"Aging is counted from the stay date charged to the agency account; "
                         "balances over 30 days need follow-up and collection."_s)});
  // Receivables are a balance at a moment rather than activity over a span, so the subtitle gives
  // the last day alone instead of the usual period text.
  return {tr(u"ذمم الوكالات (أعمار الديون)"_s, u"Agency receivables (aging)"_s),
          tr(u"حتى "_s, u"As of "_s) + r.to.toString(u"yyyy-MM-dd"_s), hotelName, blocks, false};
}

// Lists discounts and refunds as deductions: amounts are read as positive and printed with the
// sign reversed. The log counts entries by kind, while the sums come from the report object.
ReportDoc HotelReportBuilders::adjustments(const HotelReport &r, const QString &hotelName) {
  int discounts = 0, refunds = 0;
  RTable log = rk::table(tr(u"سجل الخصومات والاستردادات"_s, u"Discounts & refunds log"_s),
                         {tr(u"التاريخ"_s, u"Date"_s), tr(u"النوع"_s, u"Type"_s),
                          tr(u"السبب"_s, u"Reason"_s), tr(u"المبلغ"_s, u"Amount"_s)},
                         {3, 2, 6, 3}, {false, false, false, true});
  QList<double> carry;
  for (const Row &a : r.adjustments) {
    const QString kind = a.value(u"kind"_s).toString();
    if (kind == u"discount"_s) ++discounts;
    if (kind == u"refund"_s) ++refunds;
    const double amount = rf::num(a.value(u"amount"_s));
    const QJsonValue reason = a.value(u"reason"_s);
    // The creation time is converted to the hotel's day first. If that yields nothing, the plain
    // day text of the same value is used, so the cell still shows what the row holds.
    const QString day = hs::hotelDay(a.value(u"created_at"_s));
    log.rows.append({day.isEmpty() ? rf::ds(a.value(u"created_at"_s)) : day,
                     kind == u"refund"_s ? tr(u"استرداد"_s, u"Refund"_s) : tr(u"خصم"_s, u"Discount"_s),
                     reason.isNull() || reason.isUndefined() ? u"—"_s : rf::text(reason),
                     m(-amount)});
    // The carried amounts have to be negative like the printed ones; otherwise they would run
    // against the total row, which is negated as well.
    carry.append(-amount);
  }
  const double deducted = r.discountsTotal() + r.refundsTotal();
  log.total = QStringList{rk::total(), QString(), QString(), m(-deducted)};
  log.carryCol = 3;
  log.carry = carry;
  log.carryFmt = rk::money();
  const double revenue = r.totalRevenue();
  QList<RBlock> blocks;
  // The share of revenue is computed only when revenue is above zero, and a dash stands in
  // otherwise. Deductions of 300 against revenue of 6,000 give 5 percent.
  blocks.append(RKpis{{
      rk::kpi(tr(u"الخصومات"_s, u"Discounts"_s), m(r.discountsTotal()), P::amber,
              entries(discounts)),
      rk::kpi(tr(u"الاستردادات"_s, u"Refunds"_s), m(r.refundsTotal()), P::red, entries(refunds)),
      rk::kpi(tr(u"نسبتها من الإيراد"_s, u"% of revenue"_s),
              revenue > 0 ? rf::pct(deducted / revenue * 100) : u"—"_s, P::violet),
      rk::kpi(tr(u"الإلغاءات"_s, u"Cancellations"_s), QString::number(r.cancellations), P::teal),
  }});
  blocks.append(log);
  return {tr(u"الخصومات والاستردادات"_s, u"Discounts & refunds"_s), rf::period(r), hotelName,
          blocks, true};
}

ReportDoc HotelReportBuilders::govFee(const HotelReport &r, const QString &hotelName) {
  // This only picks the label. The amount comes from feeTaxable(), so a new kind of base needs a
  // text here as well as its own calculation; any value other than the one tested is labelled as
  // room revenue.
  const QString base = r.feeBase == u"rooms_services"_s
                           ? tr(u"إيراد الغرف + الخدمات"_s, u"Room + services revenue"_s)
                           : tr(u"إيراد الغرف (شامل الرسم)"_s, u"Room revenue (incl. fee)"_s);
  const qint64 sold = r.metrics.current.soldRoomNights;
  const QString soldText = QString::number(sold);
  QList<RBlock> blocks;
  blocks.append(RKpis{{
      rk::kpi(tr(u"وعاء الرسم"_s, u"Fee base"_s), m(r.feeTaxable()), P::blue, base),
      rk::kpi(tr(u"النسبة"_s, u"Rate"_s), rf::pct(r.feePercent), P::violet),
      rk::kpi(tr(u"الليالي المباعة"_s, u"Nights sold"_s), soldText, P::green,
              m(r.feePerNight) + u' ' + tr(u"لكل ليلة"_s, u"per night"_s)),
      rk::kpi(tr(u"المستحق"_s, u"Amount due"_s), m(r.feeDue()), P::red, std::nullopt, P::red),
  }});
  const QString percent = QString::number(r.feePercent, 'f', 2);
  const QString perNight = m(r.feePerNight) + u" × "_s + soldText;
  RTable calc = rk::table(tr(u"احتساب الرسم"_s, u"Fee calculation"_s),
                          {tr(u"البند"_s, u"Item"_s), tr(u"القيمة"_s, u"Value"_s)}, {6, 3},
                          {false, true});
  // The two fee parts are worked out again here for display, whereas the total row uses feeDue().
  // A change to the fee formula has to reach both, or the rows will no longer add up to the total.
  calc.rows = {
      {tr(u"وعاء الاحتساب"_s, u"Calculation base"_s), base},
      {tr(u"قيمة الوعاء"_s, u"Base amount"_s), m(r.feeTaxable())},
      {tr(u"الرسم بالنسبة ("_s + percent + u"%)"_s, u"Percentage fee ("_s + percent + u"%)"_s),
       m(r.feeTaxable() * r.feePercent / 100)},
      {tr(u"عدد الليالي المباعة"_s, u"Nights sold"_s), soldText},
      {tr(u"الرسم لكل ليلة ("_s + perNight + u")"_s, u"Per-night fee ("_s + perNight + u")"_s),
       m(double(sold) * r.feePerNight)},
  };
  calc.total = QStringList{tr(u"إجمالي الرسم المستحق"_s, u"Total fee due"_s), m(r.feeDue())};
  blocks.append(calc);
  blocks.append(RNote{tr(u"يُعدَّل وعاء الرسم ونسبته ومبلغ الليلة من تبويب «الرسوم الحكومية» في شاشة "
                         "التقارير، وتُطبَّق على الفترة المعروضة."_s,
                         u"The fee base, rate and per-night amount are edited from the “Government "
                         "fees” tab in the Reports screen and apply to the period shown."_s)});
  return {tr(u"الرسوم الحكومية"_s, u"Government fees"_s), rf::period(r), hotelName, blocks, true};
}

// Estimates the commission on bookings that came through the platform. Stays are filtered first,
// so the booking count, the nights and the value all rest on the same set.
ReportDoc HotelReportBuilders::zvCommission(const HotelReport &r, const QString &hotelName,
                                            const ReportExtras &x) {
  const QString start = r.from.toString(u"yyyy-MM-dd"_s), end = r.to.toString(u"yyyy-MM-dd"_s);
  const double rate = r.commissionRate;
  const QString rateText = rf::rate(rate);
  Rows kept;
  for (const Row &s : x.stays) {
    if (s.value(u"source"_s).toString() != u"platform"_s) continue;
    if (s.value(u"status"_s).toString() == u"cancelled"_s) continue;
    const QString in = rf::ds(s.value(u"check_in"_s));
    // Same rule as for reservations: the check-in day decides, both ends are inclusive, and a stay
    // without a date is dropped. Nights after the end of the period still count if the stay began
    // within it.
    if (in == u"—"_s || in < start || in > end) continue;
    kept.append(s);
  }
  double value = 0;
  qint64 nights = 0;
  RTable list = rk::table(tr(u"حجوزات زنتافو"_s, u"Zentavo reservations"_s),
                          {tr(u"النزيل"_s, u"Guest"_s), tr(u"الوصول"_s, u"Check-in"_s),
                           tr(u"الليالي"_s, u"Nights"_s), tr(u"قيمة الحجز"_s, u"Booking value"_s),
                           tr(u"العمولة"_s, u"Commission"_s)},
                          {4, 3, 2, 3, 3}, {false, false, true, true, true});
  QList<double> carry;
  for (const Row &s : kept) {
    const double total = rf::num(s.value(u"total"_s));
    const int n = rf::nights(s);
    value += total;
    nights += n;
    // The rate is a percentage, hence the division by 100: a booking of 1,000 at a rate of 10
    // gives 100.
    const double commission = total * rate / 100;
    list.rows.append({rf::text(s.value(u"guest_name"_s)), rf::ds(s.value(u"check_in"_s)),
                      QString::number(n), m(total), m(commission)});
    carry.append(commission);
  }
  // Taken from the summed value rather than from the printed rows, so display rounding does not
  // build up. Bookings of 1,000 and 500 at a rate of 10 give 100 and 50 in the rows and 150 here.
  const double commission = value * rate / 100;
  list.total = QStringList{rk::total(), QString(), QString::number(nights), m(value), m(commission)};
  // Index 4 is the commission, the last column, so the carried figures are commissions and not
  // booking values.
  list.carryCol = 4;
  list.carry = carry;
  list.carryFmt = rk::money();
  QList<RBlock> blocks;
  blocks.append(RKpis{{
      rk::kpi(tr(u"حجوزات المنصة"_s, u"Platform bookings"_s), QString::number(kept.size()),
              P::blue),
      rk::kpi(tr(u"الليالي"_s, u"Nights"_s), QString::number(nights), P::teal),
      rk::kpi(tr(u"قيمة الحجوزات"_s, u"Booking value"_s), m(value), P::green),
      rk::kpi(tr(u"العمولة المستحقة"_s, u"Commission due"_s), m(commission), P::red,
              rateText + u'%', P::red),
  }});
  // The note replaces the table when nothing qualifies, while the headline figures above stay and
  // show zeros.
  if (kept.isEmpty())
    blocks.append(rf::emptyNote(u"لا توجد حجوزات منصة في الفترة."_s,
                                u"No platform bookings in this period."_s));
  else
    blocks.append(list);
  blocks.append(RNote{tr(u"العمولة محسوبة من إجمالي كل حجز بنسبة "_s + rateText +
                             u"%، وهي تقديرية؛ الاحتساب الرسمي يظهر في التقرير الإداري الشامل."_s,
                         u"Commission is computed on each booking total at "_s + rateText +
                             u"% and is indicative; the official figure appears in the "
                             "Management summary."_s)});
  return {tr(u"عمولة زنتافو"_s, u"Zentavo commission"_s), rf::period(r), hotelName, blocks, true};
}
