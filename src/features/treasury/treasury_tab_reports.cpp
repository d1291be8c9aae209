/*
 * Shows one treasury's statement and three documents covering the treasuries of the period, and
 * sends them to the printer, a PDF or a workbook. The chosen treasury and period drive everything:
 * changing either redraws the tab and starts loadReport, which fetches the ledger and the report
 * and redraws again. Both cards are built from those stored results, so each has a reduced form
 * until they arrive. Output and export run through the shared runner, and the coroutines check
 * that the tab still exists before touching it after a wait.
 */
#include "features/treasury/treasury_tab_reports.h"

#include "core/ui/busy_runner.h"
#include "core/ui/card.h"
#include "core/ui/drop_box.h"
#include "core/ui/kpi_tile.h"
#include "core/ui/view_kit.h"
#include "features/documents/report/hotel_report_pdf.h"
#include "features/documents/report/hotel_report_xlsx.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/money.h"
#include "features/treasury/hotel_treasuries_screen.h"
#include "features/treasury/treasury_reports.h"
#include "features/treasury/treasury_rules.h"
#include "features/treasury/treasury_view.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The statement's rows as a table on the card: money in green, money out in
// red, the running balance in bold; as tall as its rows, scrolling sideways
// when the card is narrower than the columns.
QTableWidget *statementTable(const RTable &t) {
  // The headers decide the number of columns; a row's cells are then read one by one against them.
  auto *table = new QTableWidget(int(t.rows.size()), int(t.headers.size()));
  table->setObjectName(u"repTable"_s);
  table->setHorizontalHeaderLabels(t.headers);
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setFocusPolicy(Qt::NoFocus);
  // The height fixed at the end covers every row, so an upright bar is never needed.
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  table->setStyleSheet(u"QTableWidget{border:none;gridline-color:#EEF2FA;}"
                       u"QHeaderView::section{background:#F4F7FD;color:#6B7794;border:none;"
                       u"padding:6px;font-weight:700;}"_s);
  QHeaderView *head = table->horizontalHeader();
  // This is also the floor of the stretched column. With five columns the others take 150 + 120 +
  // 120 + 130 = 520, so below 630 pixels the columns no longer fit and the sideways bar shows.
  head->setMinimumSectionSize(110);
  const int widths[] = {150, 320, 120, 120, 130};
  for (int c = 0; c < table->columnCount() && c < 5; ++c)
    table->setColumnWidth(c, widths[c]);
  // The second column takes whatever width the others leave, so the table fills the card.
  head->setSectionResizeMode(1, QHeaderView::Stretch);
  // A default QColor is invalid, which marks the columns that keep the normal text colour; only
  // the third and fourth are tinted.
  const QColor tones[] = {{}, {}, QColor(0x16, 0xA3, 0x4A), QColor(0xDC, 0x26, 0x26), {}};
  for (int r = 0; r < table->rowCount(); ++r) {
    const QStringList &cells = t.rows.at(r);
    for (int c = 0; c < table->columnCount(); ++c) {
      // Reading with value gives an empty cell when a row is shorter than the headers, where at
      // would be out of range.
      auto *item = new QTableWidgetItem(cells.value(c));
      const bool figure = t.right.value(c);
      // Leading and trailing follow the layout direction, so in a right-to-left layout the figures
      // sit on the left.
      item->setTextAlignment((figure ? Qt::AlignTrailing : Qt::AlignLeading) | Qt::AlignVCenter);
      if (c < 5 && tones[c].isValid()) item->setForeground(tones[c]);
      if (c == 4) {
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
      }
      table->setItem(r, c, item);
    }
  }
  // Rows as compact as a list, whatever the application's item padding.
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Must come before the height is summed below, which reads the actual row heights: ten rows add
  // 340 pixels.
  table->verticalHeader()->setDefaultSectionSize(34);
  int height = head->sizeHint().height() + 2 * table->frameWidth();
  for (int r = 0; r < table->rowCount(); ++r)
    height += table->rowHeight(r);
  // Room for the sideways bar when it shows.
  height += table->horizontalScrollBar()->sizeHint().height();
  table->setFixedHeight(height);
  return table;
}

} // namespace

TreasuryTabReports::TreasuryTabReports(HotelTreasuriesScreen &screen) : TreasuryTab(screen) {}

void TreasuryTabReports::keepIn(const HTreSummary &s) {
  // Fills only an empty choice, so a refreshed summary does not undo the user's pick. With no
  // treasuries the id stays empty, and loadReport then does nothing.
  if (!s.treasuries.isEmpty() && repTreasuryId_.isEmpty()) repTreasuryId_ = s.treasuries.first().id;
}

void TreasuryTabReports::setRepTreasury(const QString &id) {
  repTreasuryId_ = id;
  redraw();
  loadReport();
}

void TreasuryTabReports::setRepPeriod(const QString &period) {
  repPeriod_ = period;
  redraw();
  loadReport();
}

QString TreasuryTabReports::periodText() const {
  // Uses the same conversion from period key to dates as loadReport, so a new key has to be
  // understood in that one place.
  const auto [from, to] = tre::range(repPeriod_, BusinessClock::today());
  return tre::periodText(from, to);
}

QCoro::Task<void> TreasuryTabReports::loadReport() {
  if (repTreasuryId_.isEmpty()) co_return;
  // The tab may be destroyed while the requests are under way; the pointer then turns null, and no
  // member may be touched after a wait until it has been checked.
  QPointer<TreasuryTabReports> self = this;
  const auto [from, to] = tre::range(repPeriod_, BusinessClock::today());
  const QString id = repTreasuryId_;
  // Copied before the first wait because the second request starts before the tab is checked
  // again; reading the member there could touch a destroyed tab.
  const QString pid = pid_;
  try {
    HTreLedger ledger = co_await HotelTreasuryService::ledger(id, from, to);
    HTreReport report = co_await HotelTreasuryService::report(pid, from, to);
    // Nothing is stored until both answers are in, so if either request fails the previous ledger
    // and report stay together.
    if (!self) co_return;
    // Loads are not serialised: the last one to finish is what shows.
    repLedger_ = std::move(ledger);
    report_ = std::move(report);
    redraw();
  } catch (...) {
    if (self) toast(HotelTreasuryService::err(std::current_exception()));
  }
}

ReportDoc TreasuryTabReports::statementDoc() const {
  // Before a summary arrives the treasury is null, and before a statement arrives an empty ledger
  // stands in for it.
  const HTre *treasury = summary_ ? summary_->find(repTreasuryId_) : nullptr;
  return tre::statementDoc(treasury, repLedger_.value_or(HTreLedger{}), periodText(), hotelName_);
}

QCoro::Task<void> TreasuryTabReports::output(ReportDoc doc, HotelOut mode) {
  QPointer<TreasuryTabReports> self = this;
  // The action returns nothing, so its result comes out through this shared string, which the
  // action and this coroutine both own.
  auto code = std::make_shared<QString>();
  // The captures belong to the closure and not to the coroutine's frame, so the closure has to
  // live until the printing ends.
  const BusyRunner::Action action = [doc, mode, code]() -> QCoro::Task<void> {
    // Captures are const in this lambda, so a copy is made that can be moved into the printing
    // call.
    ReportDoc printed = doc;
    auto printing = HotelReportPdf::print(std::move(printed), mode);
    *code = co_await std::move(printing);
  };
  try {
    const bool ran = co_await runner_->run(action);
    // When the runner reports that the action did not run, there is no result to tell, so the
    // method ends silently.
    if (!self || !ran) co_return;
    if (const std::optional<QString> message = tre::outMessage(*code)) toast(*message);
  } catch (...) {
    if (self) toast(u"تعذّر إنشاء التقرير"_s);
  }
}

QCoro::Task<void> TreasuryTabReports::exportXlsx(ReportDoc doc, QString prefix) {
  QPointer<TreasuryTabReports> self = this;
  // Stays empty unless the save gives back a path, and the success message below depends on it.
  auto path = std::make_shared<std::optional<QString>>();
  const QString name = tre::workbookName(prefix, BusinessClock::hotelDate()); // dated as its PDF
  const BusyRunner::Action action = [doc, name, path]() -> QCoro::Task<void> {
    ReportDoc book = tre::forWorkbook(doc);
    auto saving = HotelReportXlsx::save(std::move(book), name);
    *path = co_await std::move(saving);
  };
  try {
    const bool ran = co_await runner_->run(action);
    if (!self || !ran) co_return;
    if (*path) toast(u"تم حفظ ملف Excel"_s);
  } catch (...) {
    if (self) toast(u"تعذّر إنشاء ملف Excel"_s);
  }
}

QWidget *TreasuryTabReports::build() {
  auto *tab = new QWidget;
  tab->setObjectName(u"reportsTab"_s);
  auto *col = new QVBoxLayout(tab);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  col->addWidget(statementCard());
  col->addWidget(periodCard());
  return tab;
}

QWidget *TreasuryTabReports::statementCard() {
  Card *card = vk::card({vk::heading(u"كشف حساب خزينة"_s)});
  auto *choices = new QHBoxLayout;
  choices->setSpacing(10);
  auto *pick = new DropBox;
  pick->setObjectName(u"repTreasury"_s);
  pick->setMinimumWidth(220);
  for (const HTre &t : summary_->treasuries)
    pick->addItem(t.name, t.id);
  // The id is stored as each item's data, so the choice is found by id and not by name. An id not
  // in the list gives -1, which leaves the box with nothing selected.
  pick->setCurrentIndex(pick->findData(repTreasuryId_));
  // The activated signal comes only from the user's own choice, so setting the index in code does
  // not start another load.
  connect(pick, &QComboBox::activated, this,
          [this, pick](int index) { setRepTreasury(pick->itemData(index).toString()); });
  choices->addWidget(pick);
  choices->addWidget(vk::choiceRow({{u"today"_s, u"اليوم"_s},
                                    {u"7"_s, u"\u200F7 أيام"_s},
                                    {u"month"_s, u"هذا الشهر"_s},
                                    {u"prev"_s, u"الشهر الماضي"_s}},
                                   repPeriod_, [this](const QString &key) { setRepPeriod(key); }),
                     1);
  card->column()->addLayout(choices);
  // The tiles, table and buttons all need the ledger, so without one the card ends at the spinner.
  if (!repLedger_) {
    card->column()->addWidget(tre::spinner());
    return card;
  }
  const HTreLedger &l = *repLedger_;
  auto *tiles = new QHBoxLayout;
  tiles->setSpacing(10);
  const auto tile = [&](const char *name, qint64 amount, const QString &label, QRgb colour) {
    KpiTile *k = vk::kpi(Money(amount).screenSymbol(), label, QColor::fromRgb(colour));
    k->setObjectName(QLatin1String(name));
    tiles->addWidget(k);
  };
  tile("repOpening", l.opening, u"رصيد أول الفترة"_s, 0x14213D);
  tile("repIn", tre::totalIn(l), u"إجمالي الداخل"_s, 0x16A34A);
  tile("repOut", tre::totalOut(l), u"إجمالي الخارج"_s, 0xDC2626);
  tile("repClosing", l.closing, u"رصيد آخر الفترة"_s, 0x1E4FD8);
  tiles->addStretch(1);
  card->column()->addLayout(tiles);
  // The card shows the document's own table, so screen and paper agree.
  const ReportDoc doc = statementDoc();
  // Relies on the statement document holding its table as the second block; std::get throws if
  // that block is of another kind.
  card->column()->addWidget(statementTable(std::get<RTable>(doc.blocks.at(1))));
  // The three handlers build the document when clicked, so they use the choice and ledger of that
  // moment, not those of the drawing.
  QPushButton *print = button(
      u"🖨 طباعة A4"_s, [this] { output(statementDoc(), HotelOut::direct); }, "primary");
  print->setObjectName(u"repPrint"_s);
  QPushButton *pdf = button(
      u"📄 حفظ PDF"_s, [this] { output(statementDoc(), HotelOut::save); }, "plain");
  pdf->setObjectName(u"repPdf"_s);
  QPushButton *xlsx = button(
      u"▦ تصدير Excel"_s, [this] { exportXlsx(statementDoc(), u"treasury_statement"_s); }, "plain");
  xlsx->setObjectName(u"repXlsx"_s);
  card->column()->addLayout(actionRow({print, pdf, xlsx}));
  return card;
}

QWidget *TreasuryTabReports::periodCard() {
  Card *card = vk::card({vk::heading(u"تقارير الفترة لكل الخزائن (A4)"_s),
                         vk::note(u"الفترة نفسها المختارة أعلاه."_s)});
  // Without a report the card keeps just its heading and note.
  if (!report_) return card;
  const QString period = periodText();
  // Each entry pairs a document built now with the prefix of its workbook's file name; the name
  // also begins the buttons' object names, such as summaryPrint and summaryXlsx.
  const struct {
    const char *name;
    QString label;
    ReportDoc doc;
    QString prefix;
  } lines[] = {
      {"summary", u"ملخص الخزائن (أول الفترة، الداخل، الخارج، التحويلات، الرصيد)"_s,
       tre::summaryDoc(*report_, period, hotelName_), u"treasuries_summary"_s},
      {"transfers", u"التحويلات بين الخزائن (من/إلى/المبلغ/من نفّذ/الحالة)"_s,
       tre::transfersDoc(*report_, period, hotelName_), u"treasury_transfers"_s},
      {"counts", u"الجرد والفروقات (العجز والزيادة)"_s,
       tre::countsDoc(*report_, period, hotelName_), u"treasury_counts"_s},
  };
  for (const auto &line : lines) {
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(vk::bold(u"📄 "_s + line.label), 1);
    const QString name = QLatin1String(line.name);
    // The handlers copy the document because this array is gone once the card is returned.
    QPushButton *print = button(
        u"🖨 طباعة"_s, [this, doc = line.doc] { output(doc, HotelOut::direct); }, "plain");
    print->setObjectName(name + u"Print"_s);
    QPushButton *xlsx = button(
        u"Excel"_s, [this, doc = line.doc, prefix = line.prefix] { exportXlsx(doc, prefix); },
        "plain");
    xlsx->setObjectName(name + u"Xlsx"_s);
    row->addWidget(print);
    row->addWidget(xlsx);
    card->column()->addLayout(row);
  }
  return card;
}
