/*
 * Builds the detailed net profit document from the hotel's books, comparing the chosen period with
 * the one before it. Accounting figures arrive as integer thousandths; sums and comparisons stay
 * in integers, and the helpers at the top convert them only for display or percentages. One call
 * to detailedProfit supplies both periods, and the sections then lead from revenue through cost of
 * sales, operating expenses and fees to a closing summary. Without usable books the document holds
 * a single note.
 */
#include "features/ready_reports/builder_kit.h"
#include "features/ready_reports/hotel_report_builders.h"

#include <cmath>

using namespace Qt::StringLiterals;
using rf::tr;
namespace P = ReportPalette;

namespace {

// Converts thousandths to whole currency units for the formatters: 12500 becomes 12.5.
double v(qint64 millis) {
  return millis / 1000.0;
}

// An amount of an expense section: in brackets unless zero.
QString sg(qint64 millis, bool minus) {
  // The zero test uses the raw thousandths, not the formatted text. Brackets are decoration only;
  // the stored cost stays positive for shares and changes.
  if (minus && millis != 0) return u"("_s + rf::n(v(millis)) + u")"_s;
  return rf::n(v(millis));
}

// Gives the change as a signed amount, with a percentage when there is an earlier value to compare
// with. From 100000 to 120000 thousandths it shows a rise of 20 with "(+20.0%)". For costs a plus
// sign therefore means higher spending.
QString chg(qint64 now, qint64 before) {
  if (now == before) return u"0"_s;
  const qint64 d = now - before;
  // The sign is written by hand from the difference, so the amount is formatted without its own.
  QString out = (d > 0 ? u"+"_s : u"-"_s) + rf::n(std::abs(v(d)));
  // Dividing by the absolute earlier value keeps the percentage's sign in line with the direction
  // of change: going from -200 to -100 is +50.0%, although the base is negative. A negative
  // percentage brings its own minus, so only the plus is added. A zero base has no percentage and
  // is skipped.
  if (before != 0)
    out += u" ("_s + (d > 0 ? u"+"_s : QString()) +
           QString::number(double(d) / double(std::llabs(before)) * 100, 'f', 1) + u"%)"_s;
  return out;
}

} // namespace

ReportDoc HotelReportBuilders::pnl(const HotelReport &r, const QString &hotelName,
                                   const ReportExtras &x) {
  const QString title = tr(u"صافي الأرباح التفصيلي"_s, u"Detailed net profit"_s);
  // This check must come before *x.books is used below. The early result shows the plain period,
  // as no comparison range has been worked out yet.
  if (!x.books || !x.books->start) {
    return {title, rf::period(r), hotelName,
            {RNote{tr(u"المحاسبة غير مفعّلة لهذا الفندق. فعّلها من شاشة الحسابات ليُنشأ هذا التقرير "
                      "من القيود المرحّلة."_s,
                      u"Accounting is not enabled for this hotel. Enable it from the Accounting "
                      "screen to generate this report from posted entries."_s)}},
            false};
  }
  const DateRange prev = HotelAccountingService::previousRange(r.from, r.to);
  // Holds both periods; in its methods, false selects the current one and true the previous one.
  const DetailedPl pl =
      HotelAccountingService::detailedProfit(*x.books, r.from, r.to, prev.start, prev.end);
  const qint64 nr = pl.netRev(false);
  // Net revenue is the base of every percentage in this report. At zero or below, a share would be
  // undefined or have its sign reversed, so a dash is shown instead.
  const bool hasRevenue = nr > 0;
  auto share = [&](qint64 amount) {
    return hasRevenue ? rf::pct(double(amount) / double(nr) * 100) : u"—"_s;
  };
  // Turns ledger lines into table rows whose six cells must follow the order of headers below. The
  // minus flag affects only the two amount cells; change and share use the raw values.
  auto rows = [&](const QList<PlLine> &lines, bool minus, const QString &prefix = {}) {
    QList<QStringList> out;
    for (const PlLine &l : lines)
      out.append({l.code, prefix + l.name, sg(l.cur, minus), sg(l.prev, minus), chg(l.cur, l.prev),
                  share(l.cur)});
    return out;
  };
  const QString period = rf::period(r) + u"   |   "_s + tr(u"مقارنة بـ"_s, u"vs"_s) + u' ' +
                         prev.start.toString(u"yyyy-MM-dd"_s) + u" ← "_s +
                         prev.end.toString(u"yyyy-MM-dd"_s);

  const qint64 net = pl.netProfit(false);
  // A result of exactly zero counts as a profit.
  const bool loss = net < 0;
  const QString netCaption =
      loss ? tr(u"صافي الخسارة"_s, u"Net loss"_s) : tr(u"صافي الربح"_s, u"Net profit"_s);
  const QColor netColour = loss ? P::red : P::green;
  QList<RBlock> blocks;
  // The first three figures carry their change against the previous period; the last one carries
  // the margin instead, for example 15% for a net of 30 on revenue of 200. Its caption is absent
  // without revenue, and the explicit optional type gives both branches of the conditional a
  // common type.
  blocks.append(RKpis{{
      rk::kpi(tr(u"صافي الإيرادات"_s, u"Net revenue"_s), rf::m(v(nr)), P::green,
              chg(nr, pl.netRev(true))),
      rk::kpi(tr(u"إجمالي الربح"_s, u"Gross profit"_s), rf::m(v(pl.grossProfit(false))), P::teal,
              chg(pl.grossProfit(false), pl.grossProfit(true))),
      rk::kpi(tr(u"الربح التشغيلي"_s, u"Operating profit"_s), rf::m(v(pl.operatingProfit(false))),
              P::violet, chg(pl.operatingProfit(false), pl.operatingProfit(true))),
      rk::kpi(netCaption, rf::m(v(net)), netColour,
              hasRevenue ? std::optional<QString>(tr(u"هامش"_s, u"Margin"_s) + u' ' +
                                                  rf::pct(double(net) / double(nr) * 100))
                         : std::nullopt,
              netColour),
  }});
  const QStringList headers{tr(u"الرمز"_s, u"Code"_s),           tr(u"البند"_s, u"Item"_s),
                            tr(u"الفترة"_s, u"Period"_s),        tr(u"السابقة"_s, u"Previous"_s),
                            tr(u"التغيير"_s, u"Change"_s), tr(u"% من الإيراد"_s, u"% of revenue"_s)};
  // The share column is as wide as its head "% من الإيراد" needs.
  const QList<int> flex{2, 6, 3, 3, 4, 3};
  const QList<bool> right{false, false, true, true, true, true};

  if (pl.rev.isEmpty()) {
    blocks.append(RNote{tr(u"لا إيرادات مرحّلة في الفترة."_s, u"No posted revenue in this period."_s)});
  } else {
    RTable t = rk::table(tr(u"١ · الإيرادات"_s, u"1 · Revenue"_s), headers, flex, right);
    // Deductions follow the revenue lines in the same table, in brackets and with a prefix, so
    // that the total below reads as net revenue.
    t.rows = rows(pl.rev, false) + rows(pl.deduct, true, tr(u"ناقص: "_s, u"Less: "_s));
    t.total = QStringList{QString(),
                          tr(u"صافي الإيرادات"_s, u"Net revenue"_s),
                          rf::n(v(nr)),
                          rf::n(v(pl.netRev(true))),
                          chg(nr, pl.netRev(true)),
                          hasRevenue ? u"100.0%"_s : u"—"_s};
    blocks.append(t);
  }
  // An empty cost section is dropped without a note, unlike revenue and operating expenses.
  // Section numbers are fixed in the titles, so number 3 can directly follow number 1.
  if (!pl.cogs.isEmpty()) {
    RTable t = rk::table(tr(u"٢ · تكلفة المبيعات"_s, u"2 · Cost of sales"_s), headers, flex, right);
    t.rows = rows(pl.cogs, true);
    const QString gross = rf::n(v(pl.grossProfit(false)));
    // The figures in this row are the total cost; the gross profit reached after it appears only
    // inside the caption, for the current period.
    t.total = QStringList{QString(),
                          tr(u"إجمالي التكلفة  ←  إجمالي الربح "_s + gross,
                             u"Total cost  →  Gross profit "_s + gross),
                          sg(pl.cogsTotal(false), true),
                          sg(pl.cogsTotal(true), true),
                          chg(pl.cogsTotal(false), pl.cogsTotal(true)),
                          share(pl.cogsTotal(false))};
    blocks.append(t);
  }
  if (pl.opex.isEmpty()) {
    blocks.append(RNote{tr(u"لا مصروفات تشغيلية مرحّلة في الفترة."_s,
                           u"No posted operating expenses in this period."_s)});
  } else {
    RTable t = rk::table(tr(u"٣ · المصروفات التشغيلية"_s, u"3 · Operating expenses"_s), headers,
                         flex, right);
    t.rows = rows(pl.opex, true);
    const QString operating = rf::n(v(pl.operatingProfit(false)));
    // Same pattern as the cost of sales: costs in the cells, the resulting profit in the caption.
    t.total = QStringList{QString(),
                          tr(u"إجمالي المصروفات  ←  الربح التشغيلي "_s + operating,
                             u"Total expenses  →  Operating profit "_s + operating),
                          sg(pl.opexTotal(false), true),
                          sg(pl.opexTotal(true), true),
                          chg(pl.opexTotal(false), pl.opexTotal(true)),
                          share(pl.opexTotal(false))};
    blocks.append(t);
  }
  if (!pl.fees.isEmpty()) {
    RTable t = rk::table(tr(u"٤ · العمولات وفروقات الصندوق"_s, u"4 · Commissions & cash differences"_s),
                         headers, flex, right);
    t.rows = rows(pl.fees, true);
    t.total = QStringList{QString(),
                          rk::total(),
                          sg(pl.feesTotal(false), true),
                          sg(pl.feesTotal(true), true),
                          chg(pl.feesTotal(false), pl.feesTotal(true)),
                          share(pl.feesTotal(false))};
    blocks.append(t);
  }
  RTable summary = rk::table(tr(u"ملخص النتيجة"_s, u"Result summary"_s),
                             {tr(u"المرحلة"_s, u"Stage"_s), tr(u"الفترة"_s, u"Period"_s),
                              tr(u"السابقة"_s, u"Previous"_s), tr(u"التغيير"_s, u"Change"_s),
                              tr(u"% من الإيراد"_s, u"% of revenue"_s)},
                             {6, 3, 3, 4, 2}, {false, true, true, true, true});
  // Summary rows have no code column, so they hold five cells instead of six. Amounts are not
  // bracketed, because these are results and not expenses.
  auto stage = [&](const QString &caption, qint64 now, qint64 before) {
    return QStringList{caption, rf::n(v(now)), rf::n(v(before)), chg(now, before), share(now)};
  };
  summary.rows = {
      stage(tr(u"صافي الإيرادات"_s, u"Net revenue"_s), nr, pl.netRev(true)),
      stage(tr(u"إجمالي الربح"_s, u"Gross profit"_s), pl.grossProfit(false), pl.grossProfit(true)),
      stage(tr(u"الربح التشغيلي"_s, u"Operating profit"_s), pl.operatingProfit(false),
            pl.operatingProfit(true)),
  };
  // The caption follows the current period's sign, even if the previous period ended the other
  // way.
  summary.total = stage(netCaption, net, pl.netProfit(true));
  blocks.append(summary);
  // The account groups named here are only text; the actual grouping comes from detailedProfit, so
  // a change there must be repeated in this note.
  blocks.append(RNote{tr(u"مصدر الأرقام: القيود المرحّلة في دفتر الأستاذ، والمسودات لا تدخل. تكلفة "
                         "المبيعات = حسابات 506x، والعمولات والفروقات = 504x و5090، وبقية المصروفات "
                         "تشغيلية. الرسوم الحكومية ليست إيراداً ولا مصروفاً؛ تبقى التزاماً في "
                         "الميزانية."_s,
                         u"Source: posted ledger entries (drafts excluded). Cost of sales = 506x "
                         "accounts; commissions & differences = 504x and 5090; other expenses are "
                         "operating. Government fees are neither revenue nor expense; they remain "
                         "a liability."_s)});
  return {title, period, hotelName, blocks, true};
}
