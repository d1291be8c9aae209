/*
 * Turns the profit figures of the chosen period and of its comparison period into key figure
 * tiles, a statement table and a card that ranks the costs by size. profitLossSection derives both
 * date ranges from the host's statement period, asks the accounting service for the figures once,
 * and hands current and previous amounts in pairs to the row and tile helpers. Those helpers
 * choose only text and colour; the subtotals come from the service's result and are not added up
 * from the rows. The current period's net revenue is the base of the statement's share column.
 */
#include "features/accounting/screens/books_sections.h"

#include "core/ui/card.h"
#include "core/ui/hs_style.h"
#include "core/ui/kpi_tile.h"
#include "core/ui/view_kit.h"
#include "features/accounting/screens/statement_figures.h"
#include "features/accounting/screens/statement_table.h"
#include "features/accounting/screens/statement_view.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"

#include <QLabel>
#include <QTableView>

#include <algorithm>

using namespace books;

namespace {

// Look of one statement row. The flags act separately, except that total wins over sub when the
// fill is chosen.
struct PlRowLook {
  QString code;
  bool costLike = false; // a rise is adverse
  bool minus = false;    // a non-zero amount reads in parentheses
  bool sub = false;
  bool total = false;
};

// Affects the shown text only: with minus set, 5000 reads as its usual screen form inside
// parentheses, while zero stays bare.
QString amount(qint64 millis, bool minus) {
  return minus && millis != 0 ? QLatin1Char('(') + Money(millis).screen() + QLatin1Char(')')
                              : Money(millis).screen();
}

// Makes the five cells that match the table's five headers. For ordinary rows the change is red
// when it hurts the result: a cost going from 100 to 120 gives true == true, and revenue falling
// from 120 to 100 gives false == false, so both are red. An unchanged amount stays muted. A total
// row uses lighter tints that read on navy, and there an unchanged amount counts as mint.
StmtRow plRow(const QString &label, qint64 cur, qint64 prev, qint64 n, const PlRowLook &look = {}) {
  QColor change = HsC::muted;
  if (look.total)
    change = cur < prev ? kPink : kMint;
  else if (cur != prev)
    change = (cur > prev) == look.costLike ? HsC::red : HsC::green;
  const QColor ink = look.total ? QColor(Qt::white) : QColor();
  const QColor quiet = look.total ? kPaleBlue : QColor();
  return {{{look.code.isEmpty() ? label : look.code + QStringLiteral("  ") + label, ink},
           {amount(cur, look.minus), ink, true},
           {amount(prev, look.minus), quiet, true},
           {chg(cur, prev), change, true},
           {share(cur, n), quiet, true}},
          look.total ? HsC::navy
          : look.sub ? kSubFill
                     : QColor(),
          look.sub || look.total};
}

// A row with a single cell is what makes stmtTable stretch the heading across the full width, so
// no empty cells may be added here.
StmtRow plSec(const QString &text, const QColor &color) {
  return {{{text, color, false, -1, true}}, {}, false};
}

// A fall is coloured as bad and anything else, including no change, as good, so this suits figures
// where more is better. The dark form always shows its value in white, even when it is negative.
QWidget *kpi(const QString &label, qint64 cur, qint64 prev, bool dark = false) {
  const QColor value = dark ? QColor(Qt::white) : cur < 0 ? HsC::red : HsC::ink;
  KpiTile *tile = vk::kpi(ltr(Money(cur).screen()), label, value);
  tile->setSub(trend(cur, prev));
  const QColor trendColor = cur < prev ? (dark ? kPink : HsC::red) : (dark ? kMint : HsC::green);
  // The sub line is looked up by object name after setSub; if the tile has no such label, the tile
  // keeps its default colour.
  if (auto *sub = tile->findChild<QLabel *>(QStringLiteral("kpiSub")))
    sub->setStyleSheet(
        QStringLiteral("color:%1; font-size:11px; font-weight:700;").arg(trendColor.name()));
  if (dark) {
    // The selector names the tile itself, which keeps the navy fill and border off the labels
    // inside it.
    tile->setStyleSheet(QStringLiteral("QFrame#kpiTile{background:%1;border:1px solid %1;"
                                       "border-radius:12px;}")
                            .arg(HsC::navy.name()));
    if (auto *l = tile->findChild<QLabel *>(QStringLiteral("kpiLabel")))
      l->setStyleSheet(
          QStringLiteral("color:%1; font-size:12px; font-weight:600;").arg(kPaleBlue.name()));
  }
  return tile;
}

// look is taken by value because the code is overwritten for each line; the caller's shared look
// stays unchanged for the next group.
void addLines(QList<StmtRow> &rows, const QList<PlLine> &lines, qint64 n, const QString &prefix,
              PlRowLook look) {
  for (const PlLine &l : lines) {
    look.code = l.code;
    rows << plRow(prefix + l.name, l.cur, l.prev, n, look);
  }
}

// Where the period's costs go, largest first; none when nothing was spent.
QWidget *costBreakdown(const DetailedPl &pl) {
  const qint64 total = pl.cogsTotal(false) + pl.opexTotal(false) + pl.feesTotal(false);
  QList<const PlLine *> items;
  // The items point into pl's own lists, so pl must stay alive and unmodified until the rows are
  // built below.
  for (const QList<PlLine> *list : {&pl.cogs, &pl.opex, &pl.fees})
    for (const PlLine &l : *list)
      if (l.cur > 0) items << &l;
  // Past this point the list has a first item and the total is above zero, which both divisions
  // below rely on.
  if (items.isEmpty() || total <= 0) return nullptr;
  // Stable, so equal amounts keep the order cost of sales, operating expenses, fees.
  std::stable_sort(items.begin(), items.end(),
                   [](const PlLine *a, const PlLine *b) { return a->cur > b->cur; });
  // Bars are scaled to the largest item, not to the total: with costs of 200 and 50 the bars are
  // 1.0 and 0.25, while the texts read 80.0% and 20.0%.
  const double largest = double(items.first()->cur);
  QList<StmtRow> rows;
  for (const PlLine *l : items)
    rows << StmtRow{{{l->name},
                     {QString(), HsC::red, false, double(l->cur) / largest},
                     {percent(l->cur, total) + QLatin1Char('%'), HsC::muted, true}},
                    {},
                    false};
  return vk::card({vk::heading(QStringLiteral("أين تذهب التكاليف؟  (الإجمالي ") +
                               Money(total).screen() + QLatin1Char(')')),
                   stmtTable({{}, {220, 0, 80}}, rows)});
}

} // namespace

QWidget *profitLossSection(BooksScreenHost &host) {
  const QDate today = BusinessClock::today();
  const QString key = host.view().statementPeriod;
  const DateRange r = range(key, today);
  const DateRange p = prevRange(key, today);
  const DetailedPl pl =
      HotelAccountingService::detailedProfit(host.bundle(), r.start, r.end, p.start, p.end);
  // The false argument selects the current period and true the comparison period, here and in the
  // calls below.
  const qint64 n = pl.netRev(false);
  // The wording follows the current period alone; a result of exactly zero is labelled as profit.
  const bool loss = pl.netProfit(false) < 0;
  const QString resultLabel = loss ? QStringLiteral("صافي الخسارة") : QStringLiteral("صافي الربح");

  QWidget *tileRow = tiles(
      {kpi(QStringLiteral("صافي الإيرادات"), n, pl.netRev(true)),
       kpi(QStringLiteral("إجمالي الربح"), pl.grossProfit(false), pl.grossProfit(true)),
       kpi(QStringLiteral("الربح التشغيلي"), pl.operatingProfit(false), pl.operatingProfit(true)),
       kpi(resultLabel, pl.netProfit(false), pl.netProfit(true), true)});

  // Deductions and costs share this look: shown in parentheses, and red when they rise.
  const PlRowLook cost{{}, true, true};
  const PlRowLook sub{{}, false, false, true};
  QList<StmtRow> rows;
  rows << plSec(QStringLiteral("١ · الإيرادات"), HsC::green);
  // Revenue lines, deductions and the two revenue subtotals follow in the order of the
  // calculation, so the reader can work down from gross to net.
  addLines(rows, pl.rev, n, {}, {});
  rows << plRow(QStringLiteral("إجمالي الإيرادات"), pl.grossRev(false), pl.grossRev(true), n, sub);
  addLines(rows, pl.deduct, n, QStringLiteral("ناقص: "), cost);
  rows << plRow(QStringLiteral("صافي الإيرادات"), n, pl.netRev(true), n, sub);
  // Cost of sales and fees leave out their heading when they have no lines, whereas operating
  // expenses keep theirs and say that there are none.
  if (!pl.cogs.isEmpty()) {
    rows << plSec(QStringLiteral("٢ · تكلفة المبيعات"), HsC::red);
    addLines(rows, pl.cogs, n, {}, cost);
  }
  rows << plRow(QStringLiteral("إجمالي الربح"), pl.grossProfit(false), pl.grossProfit(true), n,
                sub);
  rows << plSec(QStringLiteral("٣ · المصروفات التشغيلية"), HsC::red);
  if (pl.opex.isEmpty())
    rows << StmtRow{{{QStringLiteral("لا مصروفات مرحّلة في الفترتين."), HsC::muted}}, {}, false};
  addLines(rows, pl.opex, n, {}, cost);
  rows << plRow(QStringLiteral("الربح التشغيلي"), pl.operatingProfit(false),
                pl.operatingProfit(true), n, sub);
  if (!pl.fees.isEmpty()) {
    rows << plSec(QStringLiteral("٤ · العمولات وفروقات الصندوق"), HsC::red);
    addLines(rows, pl.fees, n, {}, cost);
  }
  rows << plRow(resultLabel, pl.netProfit(false), pl.netProfit(true), n,
                {{}, false, false, false, true});

  QTableView *table =
      stmtTable({{QStringLiteral("البند"), QStringLiteral("الفترة"), QStringLiteral("السابقة"),
                  QStringLiteral("التغيير"), QStringLiteral("% من الإيراد")},
                 {0, 140, 140, 190, 100}},
                rows);
  // Replaces the general object name that the table builder has set.
  table->setObjectName(QStringLiteral("plTable"));
  Card *card = vk::card({vk::heading(QStringLiteral("صافي الأرباح التفصيلي  ") + ltr(day(r.start)) +
                                     QStringLiteral(" ← ") + ltr(day(r.end))),
                         vk::note(QStringLiteral("المقارنة مع ") + ltr(day(p.start)) +
                                  QStringLiteral(" ← ") + ltr(day(p.end))),
                         table});

  QList<QWidget *> parts{pills(host), tileRow, card};
  // The breakdown is null when there is nothing to rank, and must not reach the column as a part.
  if (QWidget *costs = costBreakdown(pl)) parts << costs;
  parts << vk::note(QStringLiteral(
      "الأرقام من القيود المرحّلة فقط (المسودات لا تدخل). الرسوم الحكومية ليست إيراداً ولا "
      "مصروفاً؛ تبقى التزاماً في الميزانية. التقرير المطبوع A4 في التقارير الجاهزة ← الأرباح "
      "والخسائر."));
  return sectionColumn(parts);
}
