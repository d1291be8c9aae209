/*
 * Builds the ledger, trial balance, income statement and balance sheet sections, along with the
 * layout helpers that the profit and loss section also uses. Each section function reads the
 * bundle and the view choices from the host, gets its figures from the accounting service and
 * returns a new column of cards. Nothing is updated in place: a choice is written to the host's
 * view and the host is then asked to rebuild, so the next build reads the new value. Long tables
 * make their rows on demand from copied data, while the short statements pass finished rows.
 */
#include "features/accounting/screens/books_sections.h"

#include "core/ui/card.h"
#include "core/ui/drop_box.h"
#include "core/ui/hs_style.h"
#include "core/ui/kpi_tile.h"
#include "core/ui/view_kit.h"
#include "features/accounting/screens/statement_figures.h"
#include "features/accounting/screens/statement_table.h"
#include "features/accounting/screens/statement_view.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

using namespace books;

namespace books {

// The chosen period lives in the host's view, so the sections that show these pills share one
// choice. It has to be stored before rebuild is called. The callback holds the host by reference,
// so the host must outlive the widget.
QWidget *pills(BooksScreenHost &host) {
  return vk::choiceRow(periodChoices(), host.view().statementPeriod, [&host](const QString &key) {
    host.view().statementPeriod = key;
    host.rebuild();
  });
}

// Adding the parts to the layout makes the returned widget their parent, which then deletes them.
QWidget *sectionColumn(const QList<QWidget *> &parts) {
  auto *w = new QWidget;
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  for (QWidget *p : parts)
    col->addWidget(p);
  // Takes up the spare height, so that the parts stay together at the top of a tall page.
  col->addStretch(1);
  return w;
}

QWidget *tiles(const QList<QWidget *> &items) {
  auto *w = new QWidget;
  auto *line = new QHBoxLayout(w);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  // Equal stretch factors give the tiles equal shares of the spare width.
  for (QWidget *i : items)
    line->addWidget(i, 1);
  return w;
}

} // namespace books

namespace {

QLabel *coloured(const QString &text, const QColor &color) {
  QLabel *l = vk::bold(text);
  l->setStyleSheet(QStringLiteral("color:%1;font-weight:700;").arg(color.name()));
  return l;
}

QFrame *divider() {
  auto *rule = new QFrame;
  rule->setFrameShape(QFrame::HLine);
  rule->setStyleSheet(QStringLiteral("color:%1;").arg(HsC::line.name()));
  return rule;
}

// A figure cell, left empty when zero.
StmtCell side(qint64 millis, const QColor &color) {
  return {millis == 0 ? QString() : Money(millis).screen(), color, true};
}

StmtRow totalRow(QList<StmtCell> cells) {
  // Overrides whatever colour the caller gave, since the row is painted on navy.
  for (StmtCell &c : cells)
    c.color = Qt::white;
  return {std::move(cells), HsC::navy, true};
}

// "code name" lines with their amounts, as label-and-value lines.
QWidget *amountLines(const QList<StatementRow> &rows) {
  QList<StmtRow> lines;
  lines.reserve(rows.size());
  for (const StatementRow &r : rows)
    lines.append({{{r.code + QLatin1Char(' ') + r.name}, {Money(r.amount).screen(), {}, true}}});
  QTableView *t = stmtTable({{}, {0, 170}}, lines);
  // Even with no rows the table has a small fixed height for its frame; hiding it removes that gap
  // between heading and total.
  if (lines.isEmpty()) t->hide();
  return t;
}

QWidget *totalLine(const QString &label, qint64 amount, const QColor &color = {}) {
  return vk::kv(label, ltr(Money(amount).screen()), true, color);
}

} // namespace

QWidget *ledgerSection(BooksScreenHost &host) {
  const AcctBundle &b = host.bundle();
  BooksView &v = host.view();

  auto *accounts = new DropBox;
  accounts->setObjectName(QStringLiteral("ledgerAccount"));
  // Sizes the box by a minimum of characters instead of its longest item, so that a long account
  // name cannot widen the page; the popup shortens such names instead.
  accounts->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  accounts->setMinimumContentsLength(12);
  accounts->view()->setTextElideMode(Qt::ElideRight);
  // Group accounts are left out of the choice. The id travels as item data, so the selection does
  // not depend on the shown text.
  for (const HAccount &a : b.accounts)
    if (!a.isGroup) accounts->addItem(a.code + QLatin1Char(' ') + a.name, a.id);
  const HAccount *account = v.ledgerAccountId.isEmpty() ? nullptr : b.byId(v.ledgerAccountId);
  // An index of -1 leaves the box without a selection. findData also returns -1 when the account
  // is not among the items, as with a group.
  accounts->setCurrentIndex(account ? accounts->findData(account->id) : -1);
  // activated fires for a choice by the user and not for setCurrentIndex, so building the section
  // cannot trigger another rebuild.
  QObject::connect(accounts, &QComboBox::activated, accounts, [&host, accounts](int i) {
    host.view().ledgerAccountId = accounts->itemData(i).toString();
    host.rebuild();
  });

  auto *pick = new QWidget;
  auto *line = new QHBoxLayout(pick);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  auto *field = new QWidget;
  auto *fieldCol = new QVBoxLayout(field);
  fieldCol->setContentsMargins(0, 0, 0, 0);
  fieldCol->setSpacing(4);
  fieldCol->addWidget(vk::note(QStringLiteral("الحساب")));
  fieldCol->addWidget(accounts);
  line->addWidget(field, 3);
  // Aligned to the bottom to stand level with the box, which has a caption above it.
  line->addWidget(vk::choiceRow({{QStringLiteral("all"), QStringLiteral("كل الفترات")},
                                 {QStringLiteral("month"), QStringLiteral("هذا الشهر")}},
                                v.ledgerPeriod,
                                [&host](const QString &key) {
                                  host.view().ledgerPeriod = key;
                                  host.rebuild();
                                }),
                  2, Qt::AlignBottom);

  QList<QWidget *> parts{vk::heading(QStringLiteral("دفتر الأستاذ")), pick};
  // The pickers are already in parts, so both early returns still let the user choose another
  // account or period.
  if (!account) {
    parts << vk::note(QStringLiteral("اختر حساباً لعرض حركته."));
    return sectionColumn({vk::card(parts)});
  }
  const QDate today = BusinessClock::today();
  // Without a start date the whole ledger is requested; for the month it begins on the first, and
  // no end date is passed.
  const std::optional<QDate> from =
      v.ledgerPeriod == QLatin1String("month")
          ? std::optional<QDate>(QDate(today.year(), today.month(), 1))
          : std::nullopt;
  const QList<LedgerRow> rows = HotelAccountingService::ledger(b, *account, from);
  // rows.last() below needs at least one row, so this check must come before it.
  if (rows.isEmpty()) {
    parts << vk::note(QStringLiteral("لا توجد حركات."));
    return sectionColumn({vk::card(parts)});
  }
  qint64 debit = 0, credit = 0;
  for (const LedgerRow &r : rows)
    debit += r.debit, credit += r.credit;
  // The balance is a running one, so the last row holds the closing figure; adding up the balances
  // would be meaningless.
  const qint64 balance = rows.last().balance;

  // Captures by value because the table calls this while painting, long after this function has
  // returned. Indexes 0 to size - 1 are movements and the index equal to size is the total row.
  auto rowAt = [rows, debit, credit, balance](int i) -> StmtRow {
    if (i == rows.size())
      return totalRow({{QString()},
                       {QStringLiteral("الإجمالي")},
                       {Money(debit).screen(), {}, true},
                       {Money(credit).screen(), {}, true},
                       {Money(balance).screen(), {}, true}});
    const LedgerRow &r = rows[i];
    // A row without an entry is the opening balance: it has no date or number. An entry that has
    // no number yet shows a bare "#" before its description.
    QString text = QStringLiteral("رصيد افتتاحي");
    if (r.entry)
      text = QLatin1Char('#') +
             (r.entry->entryNo ? QString::number(*r.entry->entryNo) : QString()) +
             QLatin1Char(' ') + r.entry->description;
    StmtRow row{{{r.entry ? day(r.entry->date) : QString(), {}, true},
                 {text},
                 side(r.debit, HsC::blue),
                 side(r.credit, HsC::green),
                 {Money(r.balance).screen(), {}, true, -1, true}},
                i % 2 ? HsC::bg : QColor(),
                false};
    return row;
  };
  // The extra row is the total. At most 14 rows are visible: 30 movements make 31 rows, and the
  // total is reached by scrolling.
  QTableView *table =
      stmtTable({{QStringLiteral("التاريخ"), QStringLiteral("البيان"), QStringLiteral("مدين"),
                  QStringLiteral("دائن"), QStringLiteral("الرصيد")},
                 {110, 0, 130, 130, 140}},
                int(rows.size()) + 1, rowAt, 14);
  table->setObjectName(QStringLiteral("ledgerTable"));
  parts << tiles({vk::kpi(ltr(Money(debit).screen()), QStringLiteral("إجمالي المدين"), HsC::blue),
                  vk::kpi(ltr(Money(credit).screen()), QStringLiteral("إجمالي الدائن"), HsC::green),
                  vk::kpi(ltr(Money(balance).screen()), QStringLiteral("الرصيد الحالي"), HsC::ink)})
        << table
        << vk::note(QStringLiteral("الرصيد يُحسب حسب طبيعة الحساب: المدين زيادة في الأصول "
                                   "والمصروفات، والدائن زيادة في الخصوم والإيرادات."));
  return sectionColumn({vk::card(parts)});
}

QWidget *trialBalanceSection(BooksScreenHost &host) {
  const QList<TbRow> rows = HotelAccountingService::trialBalance(host.bundle());
  qint64 debit = 0, credit = 0;
  for (const TbRow &r : rows)
    debit += r.debit, credit += r.credit;
  // The amounts are integers, so the comparison is exact and a difference of a single unit counts
  // as unbalanced.
  const bool balanced = debit == credit;
  // Unsigned on purpose of display: debit 900 and credit 1000 show 100, and the two totals tell
  // which side is larger.
  const qint64 diff = debit > credit ? debit - credit : credit - debit;

  // Works like the ledger's row function: it owns its copies, and the index after the last account
  // gives the total row.
  auto rowAt = [rows, debit, credit](int i) -> StmtRow {
    if (i == rows.size())
      return totalRow({{QStringLiteral("الإجمالي")},
                       {QString()},
                       {Money(debit).screen(), {}, true},
                       {Money(credit).screen(), {}, true}});
    const TbRow &r = rows[i];
    return {{{r.account.code, HsC::muted},
             {r.account.name},
             side(r.debit, HsC::blue),
             side(r.credit, HsC::green)},
            i % 2 ? HsC::bg : QColor(),
            false};
  };
  // Includes the total row in the count and shows up to 16 rows before scrolling.
  QTableView *table = stmtTable({{QStringLiteral("الرمز"), QStringLiteral("اسم الحساب"),
                                  QStringLiteral("مدين"), QStringLiteral("دائن")},
                                 {90, 0, 150, 150}},
                                int(rows.size()) + 1, rowAt, 16);
  table->setObjectName(QStringLiteral("trialTable"));

  auto *body = new QWidget;
  auto *col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  col->addWidget(
      tiles({vk::kpi(ltr(Money(debit).screen()), QStringLiteral("إجمالي المدين"), HsC::blue),
             vk::kpi(ltr(Money(credit).screen()), QStringLiteral("إجمالي الدائن"), HsC::green),
             vk::kpi(ltr(Money(diff).screen()), QStringLiteral("الفرق"),
                     balanced ? HsC::ink : HsC::red)}));
  col->addWidget(table);
  col->addWidget(vk::note(
      QStringLiteral("المسودات لا تدخل الأرصدة. يظهر الحساب في عمود المدين أو الدائن حسب رصيده.")));
  return sectionColumn({vk::sectionCard(QStringLiteral("ميزان المراجعة"), HsC::blue, body,
                                        balanced ? QStringLiteral("✓ الميزان متوازن")
                                                 : QStringLiteral("الميزان غير متوازن!"),
                                        balanced)});
}

QWidget *incomeSection(BooksScreenHost &host) {
  // Uses the same stored period as the profit and loss section, but without a comparison period.
  const DateRange r = range(host.view().statementPeriod, BusinessClock::today());
  const IncomeStatement s = HotelAccountingService::incomeStatement(host.bundle(), r.start, r.end);
  // Chooses the label and colour of the result line; the amount keeps its sign, and a net of zero
  // reads as profit.
  const bool loss = s.net < 0;
  Card *card = vk::card(
      {vk::heading(QStringLiteral("قائمة الدخل  ") + ltr(day(r.start)) + QStringLiteral(" ← ") +
                   ltr(day(r.end))),
       coloured(QStringLiteral("الإيرادات"), HsC::green), amountLines(s.rev),
       totalLine(QStringLiteral("إجمالي الإيرادات (بعد الخصومات)"), s.revTotal), divider(),
       coloured(QStringLiteral("المصروفات"), HsC::red), amountLines(s.exp),
       totalLine(QStringLiteral("إجمالي المصروفات"), s.expTotal), divider(),
       totalLine(loss ? QStringLiteral("صافي الخسارة") : QStringLiteral("صافي الربح"), s.net,
                 loss ? HsC::red : HsC::green),
       vk::note(QStringLiteral("الرسوم الحكومية ليست إيراداً؛ تظهر التزاماً في الميزانية."))});
  return sectionColumn({pills(host), card});
}

QWidget *balanceSheetSection(BooksScreenHost &host) {
  // Every counted entry dated today or earlier.
  const BalanceSheet s =
      HotelAccountingService::balanceSheet(host.bundle(), BusinessClock::today());
  // Shared by the three groups so that they get the same layout; each total is the service's
  // figure, not a sum of the lines shown.
  const auto group = [](const QString &title, const QColor &color, const QList<StatementRow> &rows,
                        qint64 total) {
    return vk::card({coloured(title, color), amountLines(rows), divider(),
                     totalLine(QStringLiteral("الإجمالي"), total)});
  };
  // The sheet balances when assets equal liabilities plus equity: assets of 1000 need, for
  // example, 600 and 400. As in the trial balance, the comparison is exact.
  const qint64 other = s.lTotal + s.eTotal;
  const bool balanced = s.aTotal == other;
  QLabel *verdict = coloured(balanced ? QStringLiteral("الميزانية متوازنة ✓")
                                      : QStringLiteral("الميزانية غير متوازنة!"),
                             balanced ? HsC::green : HsC::red);
  verdict->setObjectName(QStringLiteral("verdict"));
  return sectionColumn(
      {group(QStringLiteral("الأصول"), HsC::blue, s.assets, s.aTotal),
       group(QStringLiteral("الالتزامات"), HsC::amber, s.liab, s.lTotal),
       group(QStringLiteral("حقوق الملكية"), kPurple, s.equity, s.eTotal),
       vk::card({vk::kv(QStringLiteral("الأصول"), ltr(Money(s.aTotal).screen())),
                 vk::kv(QStringLiteral("الالتزامات + حقوق الملكية"), ltr(Money(other).screen())),
                 verdict})});
}
