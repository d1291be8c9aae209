/*
 * Reconciles a bank account with the books: the user picks an account and a date, compares a typed
 * statement balance with the expected one, imports pasted statement lines, and pairs or posts what
 * is left over. init() fetches the accounts and then awaits load(), which fetches the figures for
 * the chosen account and date. Both keep the reply in members and call rebuild(), and build()
 * makes the cards from those members. User actions copy what they need into a closure and hand it
 * to run(). A coroutine may outlive the panel, so each holds a QPointer where it needs the panel's
 * members after a wait.
 */
#include "features/accounting/screens/bank_recon_panel.h"

#include "core/ui/card.h"
#include "core/ui/dialogs.h"
#include "core/ui/drop_box.h"
#include "core/ui/hs_style.h"
#include "core/ui/kpi_tile.h"
#include "core/ui/view_kit.h"
#include "features/accounting/books_extra.h"
#include "features/accounting/screens/books_sections.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hs_format.h"
#include "features/hotel_common/money.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// "إلغاء" and the confirming button at the foot of a dialog of this panel.
void addButtons(QDialog *dlg, QVBoxLayout *col, const QString &okText) {
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  auto *cancel = HsStyle::button(QStringLiteral("إلغاء"), HsStyle::Button::Text, dlg);
  auto *ok = HsStyle::button(okText, HsStyle::Button::Primary, dlg);
  row->addWidget(cancel);
  row->addWidget(ok);
  col->addLayout(row);
  // The two clicks end the dialog with Rejected or Accepted, the code that pickDate() and
  // confirmImport() compare after their wait.
  QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
  QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
}

QString str(const Row &row, const char *key) {
  return bx::text(row.value(QLatin1String(key)));
}
// A dash stands in for an empty text, so the " · " separators never enclose a blank.
QString orDash(const Row &row, const char *key) {
  const QString t = str(row, key);
  return t.isEmpty() ? QStringLiteral("—") : t;
}
// Shared by booksCard() and the choices of matchByHand(), so an entry reads the same in the list
// and in the form.
QString bookLine(const Row &line) {
  return bx::d(line.value("date")) + QStringLiteral(" · قيد #") + orDash(line, "no") +
         QStringLiteral(" · ") + orDash(line, "description");
}

// The counter accounts a statement line may be booked against.
const BxChoices &counterAccounts() {
  // Built on the first call and shared afterwards. The first text of each pair is the account
  // code, the second the label, which repeats the code for the reader.
  static const BxChoices accounts{
      {QStringLiteral("5095"), QStringLiteral("5095 رسوم ومصاريف بنكية")},
      {QStringLiteral("1040"), QStringLiteral("1040 ذمم النزلاء (تحويل من نزيل)")},
      {QStringLiteral("1030"), QStringLiteral("1030 ذمم الوكالات (تحويل من وكالة)")},
      {QStringLiteral("1050"), QStringLiteral("1050 مستحق من زنتافو")},
      {QStringLiteral("2040"), QStringLiteral("2040 ذمم الموردين (سداد مورد)")},
      {QStringLiteral("1010"), QStringLiteral("1010 النقدية (إيداع/سحب نقدي)")},
      {QStringLiteral("4020"), QStringLiteral("4020 إيرادات الخدمات")},
      {QStringLiteral("5099"), QStringLiteral("5099 مصروفات أخرى")},
      {QStringLiteral("3010"), QStringLiteral("3010 رأس المال (مساهمة/مسحوبات المالك)")}};
  return accounts;
}

// Adding the control to this layout makes the new widget its parent. For balance_ that means it
// leaves the panel and would be deleted with the card, which is why build() takes it back first.
QWidget *labelled(const QString &label, QWidget *control) {
  auto *w = new QWidget;
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  QLabel *l = vk::note(label);
  col->addWidget(l);
  col->addWidget(control);
  return w;
}

} // namespace

// The gap is the typed balance minus the expected one, so a positive gap means the bank shows more
// than expected. Thousands commas are dropped before reading: "1,500.50" against an expected 1500
// gives a gap of 0.5, not settled. Text that cannot be read as a number gives nullopt, which is
// different from a gap of zero.
std::optional<StatementGap> statementGap(const QString &typed, const QJsonValue &expected) {
  QString t = typed.trimmed();
  t.remove(u',');
  const std::optional<double> v = bx::decimal(t);
  if (!v) return std::nullopt;
  const double gap = *v - BooksExtra::n(expected);
  // Subtracting two doubles can leave a tiny remainder where the decimal amounts agree, so
  // anything under a thousandth either way counts as settled.
  return StatementGap{Money::fromUnits(gap).millis(), std::abs(gap) < 0.001};
}

BankReconPanel::BankReconPanel(QString pid, QWidget *parent)
    : BxPanel(parent), pid_(std::move(pid)), asOf_(BusinessClock::today()) {
  setObjectName(QStringLiteral("bankReconPanel"));
  // Both text fields are made once, here, and hidden because they sit in no layout yet; a visible
  // one would be drawn over the panel's corner.
  balance_ = new QLineEdit(this);
  balance_->setObjectName(QStringLiteral("statementBalance"));
  balance_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  balance_->hide();
  // Typing only refreshes the gap tile. There is no rebuild, so the field keeps its focus and
  // cursor.
  QObject::connect(balance_, &QLineEdit::textChanged, this, [this] { showGap(); });
  paste_ = new QPlainTextEdit(this);
  paste_->setObjectName(QStringLiteral("statementPaste"));
  // A left-to-right mark opens each line so its fields keep their order.
  paste_->setPlaceholderText(QStringLiteral("\u200E2026-10-05, حوالة واردة من شركة المثال, 1500\n"
                                            "\u200E2026-10-07, رسوم تحويل, -2.5"));
  // Pasted rows read in their own order: date, description, amount.
  paste_->setLayoutDirection(Qt::LeftToRight);
  // The document needs the direction as well as the widget. With automatic direction a line
  // follows its first strong letter, and the digits of a date are not strong, so an Arabic
  // description would turn the whole line right to left.
  QTextOption order = paste_->document()->defaultTextOption();
  order.setTextDirection(Qt::LeftToRight);
  paste_->document()->setDefaultTextOption(order);
  // Room for five lines of text plus 16 pixels: a line spacing of 18 gives 106.
  paste_->setFixedHeight(paste_->fontMetrics().lineSpacing() * 5 + 16);
  paste_->hide();
  // build() touches balance_ and paste_, so both must exist before this call. As accounts_ is
  // still unset, the first build shows the spinner.
  rebuild();
  // A QCoro task starts running at the call and goes on after its task object is destroyed, so the
  // local may go out of scope while the fetch is under way.
  auto starting = init();
}

QCoro::Task<void> BankReconPanel::init() {
  QPointer<BankReconPanel> self(this);
  try {
    const QString pid = pid_;
    const QList<Row> accounts = co_await BooksExtra::bankAccounts(pid);
    if (!self) co_return;
    accounts_ = accounts;
    // The first account is chosen to begin with. Without accounts the id is empty, which makes
    // load() return at once.
    account_ = accounts.isEmpty() ? QString() : str(accounts.first(), "id");
    failure_.clear();
    rebuild();
  } catch (...) {
    // C++ forbids co_await inside a handler, so the failure is only stored and drawn here.
    // accounts_ stays unset, and that is what makes build() show the error with its retry, which
    // runs init() again.
    const QString failure = bx::err(std::current_exception());
    if (self) {
      failure_ = failure;
      rebuild();
    }
    co_return;
  }
  co_await load();
}

QCoro::Task<void> BankReconPanel::load() {
  if (account_.isEmpty()) co_return;
  QPointer<BankReconPanel> self(this);
  // The choice is copied so it can be compared when the reply arrives. If the user goes from
  // account A to B while A is loading, A's late reply finds account_ set to B and leaves B's
  // figures alone.
  const QString pid = pid_;
  const QString account = account_;
  const QDate asOf = asOf_;
  QString failure;
  try {
    const Row reply = co_await BooksExtra::recon(pid, account, asOf);
    // Both lists are taken out of the reply before any member changes, so the three members below
    // are replaced together or not at all.
    const QList<Row> stmt = BooksExtra::list(reply.value(QStringLiteral("unmatched_stmt")));
    const QList<Row> book = BooksExtra::list(reply.value(QStringLiteral("unmatched_book")));
    // A reply for a choice no longer made is dropped.
    if (!self || self->account_ != account || self->asOf_ != asOf) co_return;
    recon_ = reply;
    unmatchedStmt_ = stmt;
    unmatchedBook_ = book;
    rebuild();
  } catch (...) {
    failure = bx::err(std::current_exception());
  }
  // A failure for a choice since abandoned is kept quiet, by the same test as a late reply.
  if (!failure.isEmpty() && self && self->account_ == account && self->asOf_ == asOf)
    toast(failure);
}

void BankReconPanel::selectAccount(const QString &id) {
  // Choosing the current account again neither rebuilds nor reloads.
  if (id == account_) return;
  account_ = id;
  rebuild();
  auto loading = load();
}

// The rebuild puts the new date on its button at once; the figures follow when load() has its
// reply. Unlike selectAccount(), the same date loads again.
void BankReconPanel::setAsOf(const QDate &date) {
  asOf_ = date;
  rebuild();
  auto loading = load();
}

// The states are tested in order: accounts not fetched yet (spinner, or error with retry), fetched
// but none exist, and at least one. Only past the first two tests may the cards read accounts_ and
// rely on it having entries.
QWidget *BankReconPanel::build() {
  // The two text fields outlive each rebuild: what was typed stays.
  for (QWidget *w : {static_cast<QWidget *>(balance_), static_cast<QWidget *>(paste_)}) {
    // A parent deletes its children, so the fields are taken out of the previous cards before
    // those go. They stay hidden until controlsCard() and importCard() place and show them again.
    w->setParent(this);
    w->hide();
  }
  // The old tile belongs to the previous body. Clearing the pointer makes showGap() do nothing
  // until controlsCard() finds a new tile.
  gapTile_ = nullptr;
  if (!accounts_) {
    if (failure_.isEmpty()) return bxSpinner();
    QPointer<BankReconPanel> self(this);
    return vk::loadError(failure_, [self] {
      if (self) auto t = self->init();
    });
  }
  if (accounts_->isEmpty()) {
    QWidget *card = vk::card({vk::note(
        QStringLiteral("لا يوجد حساب بنكي. أنشئ خزينة من نوع «حساب مصرفي» من شاشة الخزائن."))});
    card->setObjectName(QStringLiteral("noBankAccount"));
    return card;
  }
  QList<QWidget *> parts{controlsCard(), importCard()};
  // Without a reply the lists would be empty and the cards would claim that nothing is unmatched,
  // so they wait for recon_.
  if (recon_) parts << statementCard() << booksCard();
  QWidget *body = bxColumn(parts, 14);
  // The new tile starts with a dash; this compares the balance already typed with the newly loaded
  // expected one.
  showGap();
  return body;
}

QWidget *BankReconPanel::controlsCard() {
  QPointer<BankReconPanel> self(this);
  auto *box = new DropBox;
  box->setObjectName(QStringLiteral("account"));
  for (const Row &a : *accounts_)
    box->addItem(str(a, "code") + u' ' + str(a, "name"), str(a, "id"));
  // Set before the signal is connected, so selecting the current account here does not call
  // selectAccount().
  box->setCurrentIndex(box->findData(account_));
  QObject::connect(box, &QComboBox::currentIndexChanged, box, [self, box](int at) {
    if (self && at >= 0) self->selectAccount(box->itemData(at).toString());
  });
  vk::BtnLook outlined;
  outlined.outlined = true;
  auto *date = vk::btn(
      QStringLiteral("حتى ") + bx::ltr(asOf_.toString(QStringLiteral("yyyy-MM-dd"))),
      [self] {
        if (self) auto t = self->pickDate();
      },
      outlined);
  date->setObjectName(QStringLiteral("asOf"));
  auto *match = vk::btn(
      QStringLiteral("مطابقة تلقائية"),
      [self] {
        if (self) auto t = self->autoMatch();
      },
      outlined);
  match->setObjectName(QStringLiteral("autoMatch"));
  // busy() is read only while building, so the button changes state with the next rebuild().
  match->setEnabled(!busy());
  QWidget *field = labelled(QStringLiteral("رصيد الكشف في التاريخ"), balance_);
  // build() hid the field explicitly, and a child hidden that way stays hidden when its parent is
  // shown.
  balance_->show();
  auto *controls = new BxWrap({labelled(QStringLiteral("الحساب"), box), date, field, match},
                              {3, 2, 3, 2}, 760, 4, 2);

  QList<QWidget *> items{vk::heading(QStringLiteral("المطابقة البنكية")), controls};
  if (recon_) {
    const QJsonValue expected = recon_->value(QStringLiteral("expected_stmt_balance"));
    QWidget *tiles = bxKpis({
        {QStringLiteral("kpiBooks"),
         QStringLiteral("رصيد الدفاتر"),
         Money::fromReplyOrZero(recon_->value(QStringLiteral("book_balance"))).screen(),
         {}},
        {QStringLiteral("kpiExpected"), QStringLiteral("رصيد الكشف المتوقع"),
         Money::fromReplyOrZero(expected).screen(), HsC::blue},
        {QStringLiteral("kpiGap"), QStringLiteral("الفرق عن الكشف"), QStringLiteral("—"), {}},
    });
    // Found by the key given to the tile above; the two texts must stay the same, or the gap is
    // never shown.
    gapTile_ = tiles->findChild<KpiTile *>(QStringLiteral("kpiGap"));
    items << tiles;
  }
  items << vk::note(QStringLiteral("رصيد الكشف المتوقع = رصيد الدفاتر − حركات الدفاتر غير الظاهرة "
                                   "في الكشف + حركات الكشف غير المقيدة. الفرق صفر يعني أن "
                                   "المطابقة مكتملة."));
  return vk::card(items);
}

// Runs on each change of the typed balance and at the end of build(). Before the first reply there
// is no tile and nothing to compare with, so it returns.
void BankReconPanel::showGap() {
  if (!gapTile_ || !recon_) return;
  const std::optional<StatementGap> gap =
      statementGap(balance_->text(), recon_->value(QStringLiteral("expected_stmt_balance")));
  // The colour is reset with the value, or a dash could keep the red or green of the previous
  // number.
  if (!gap) {
    gapTile_->setValue(QStringLiteral("—"));
    gapTile_->setColor(HsC::ink);
    return;
  }
  // The sign is kept: 1,200 typed against an expected 1,250 shows 50 below zero, in red.
  gapTile_->setValue(Money(gap->millis).screen());
  gapTile_->setColor(gap->settled ? HsC::green : HsC::red);
}

QWidget *BankReconPanel::importCard() {
  QPointer<BankReconPanel> self(this);
  auto *go = vk::btn(QStringLiteral("استيراد ومطابقة"), [self] {
    if (self) auto t = self->importStatement();
  });
  go->setObjectName(QStringLiteral("import"));
  go->setEnabled(!busy());
  auto *buttons = new QWidget;
  buttons->setLayout(actionRow({go}));
  buttons->layout()->setContentsMargins(0, 0, 0, 0);
  QWidget *card = vk::card(
      {vk::heading(QStringLiteral("استيراد كشف الحساب")),
       vk::note(QStringLiteral("الصق الأسطر من ملف Excel أو CSV: التاريخ، البيان، المبلغ (موجب "
                               "للإيداع وسالب للسحب)، ثم المرجع اختياريًا.")),
       paste_, buttons});
  // Undoes the explicit hide of build(), as for balance_.
  paste_->show();
  return card;
}

QWidget *BankReconPanel::statementCard() {
  QPointer<BankReconPanel> self(this);
  QList<QWidget *> rows{vk::heading(QStringLiteral("في الكشف ولم تُقيَّد (") +
                                    QString::number(unmatchedStmt_.size()) + u')')};
  if (unmatchedStmt_.isEmpty()) rows << vk::note(QStringLiteral("لا توجد."));
  vk::BtnLook look;
  look.outlined = true;
  look.small = true;
  for (qsizetype i = 0; i < unmatchedStmt_.size(); ++i) {
    // The buttons capture the line by value, because load() may replace unmatchedStmt_ while this
    // card is still on screen.
    const Row line = unmatchedStmt_[i];
    if (i > 0) rows << bxRule();
    QString text = bx::d(line.value("date")) + QStringLiteral(" · ") + orDash(line, "description");
    // The reference is optional in an import, so it is added only when present and not null; a
    // dash would suggest a field left blank.
    if (line.contains(QStringLiteral("ref")) && !line.value("ref").isNull())
      text += QStringLiteral(" · ") + str(line, "ref");
    // This number only picks the colour, with zero counted as a deposit; the amount shown goes
    // through Money.
    const double amount = BooksExtra::n(line.value("amount"));
    auto *trail = new QWidget;
    auto *h = new QHBoxLayout(trail);
    h->setContentsMargins(0, 0, 0, 0);
    QLabel *money = bxText(Money::fromReplyOrZero(line.value("amount")).screen(),
                           amount >= 0 ? HsC::green : HsC::red, true);
    money->setWordWrap(false);
    money->setObjectName(QStringLiteral("amount"));
    auto *pair = vk::btn(
        QStringLiteral("مطابقة"),
        [self, line] {
          if (self) auto t = self->matchByHand(line);
        },
        look);
    pair->setObjectName(QStringLiteral("match"));
    auto *post = vk::btn(
        QStringLiteral("قيد"),
        [self, line] {
          if (self) auto t = self->book(line);
        },
        look);
    post->setObjectName(QStringLiteral("post"));
    pair->setEnabled(!busy());
    post->setEnabled(!busy());
    h->addWidget(money);
    h->addWidget(pair);
    h->addWidget(post);
    QWidget *row = vk::row(bxText(text), {}, trail);
    // The line's id in the name tells the rows apart, while the rows of booksCard() share one
    // name.
    row->setObjectName(QStringLiteral("stmt_") + str(line, "id"));
    rows << row;
  }
  return vk::card(rows);
}

QWidget *BankReconPanel::booksCard() {
  QList<QWidget *> rows{
      vk::heading(QStringLiteral("في الدفاتر ولم تظهر في الكشف (") +
                  QString::number(unmatchedBook_.size()) + u')'),
      vk::note(QStringLiteral("شيكات أو تحويلات لم يصرفها البنك بعد، أو قيود تحتاج مراجعة."))};
  // At most 150 entries become widgets, while the heading counts them all: with 400 unmatched it
  // says 400 and lists 150. matchByHand() searches the whole list, so an entry not drawn here can
  // still be paired.
  for (qsizetype i = 0; i < std::min<qsizetype>(150, unmatchedBook_.size()); ++i) {
    const Row &line = unmatchedBook_[i];
    QLabel *money = bxText(Money::fromReplyOrZero(line.value("amount")).screen(), {}, true);
    money->setWordWrap(false);
    QWidget *row = vk::row(bxText(bookLine(line)), {}, money);
    row->setObjectName(QStringLiteral("bookLine"));
    rows << row;
  }
  return vk::card(rows);
}

QCoro::Task<void> BankReconPanel::pickDate() {
  QPointer<BankReconPanel> self(this);
  auto *dlg = new QDialog(this);
  dlg->setObjectName(QStringLiteral("asOfPicker"));
  dlg->setModal(true);
  dlg->setLayoutDirection(Qt::RightToLeft);
  auto *col = new QVBoxLayout(dlg);
  auto *calendar = new QCalendarWidget(dlg);
  // The range ends at the business day, so a later date cannot be picked.
  calendar->setDateRange(QDate(2020, 1, 1), BusinessClock::today());
  calendar->setSelectedDate(asOf_);
  col->addWidget(calendar);
  addButtons(dlg, col, QStringLiteral("اختيار"));
  // Double-clicking a day or pressing Enter on it accepts the dialog like its button.
  QObject::connect(calendar, &QCalendarWidget::activated, dlg, &QDialog::accept);
  const int code = co_await Dialogs::await(dlg);
  const QDate picked = calendar->selectedDate();
  dlg->deleteLater();
  if (code == QDialog::Accepted && self) setAsOf(picked);
}

QCoro::Task<void> BankReconPanel::autoMatch() {
  QPointer<BankReconPanel> self(this);
  const QString pid = pid_;
  const QString account = account_;
  // The account is the one chosen at the click; a switch while the request runs does not redirect
  // it. The action tells the number of pairs itself, so run() is given no text.
  const Action action = [self, pid, account]() -> QCoro::Task<void> {
    const int paired = co_await BooksExtra::autoMatch(pid, account);
    if (self)
      self->toast(QStringLiteral("طوبق ") + QString::number(paired) + QStringLiteral(" سطرًا"));
  };
  co_await run(action, QString());
}

namespace {
// Where an amount read more than one way, by line number.
QString ambiguousNote(const BooksExtra::Parsed &parsed) {
  if (parsed.ambiguousLines.isEmpty()) return {};
  QStringList numbers;
  for (const int n : parsed.ambiguousLines)
    numbers << QString::number(n);
  return QStringLiteral(". المبلغ يُقرأ بأكثر من وجه في السطر ") +
         numbers.join(QStringLiteral("، ")) +
         QStringLiteral(": اكتبه بفاصل الآلاف والفاصلة العشرية معًا (1,500.00) أو بلا فاصل آلاف");
}
} // namespace

// The confirmation of an import: the counts, then every line to be imported
// in a list that scrolls.
QCoro::Task<bool> BankReconPanel::confirmImport(QString text, QStringList lines) {
  auto *dlg = new QDialog(this);
  dlg->setObjectName(QStringLiteral("importConfirm"));
  // The dialog deletes itself on closing, so nothing in it may be touched after the wait; only the
  // returned code is used. pickDate() deletes its dialog by hand because it still has to read the
  // calendar.
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setWindowTitle(QStringLiteral("استيراد كشف الحساب"));
  dlg->setLayoutDirection(Qt::RightToLeft);
  HsStyle::sheet(dlg, QStringLiteral("QDialog{background:white;}"));
  auto *col = new QVBoxLayout(dlg);
  col->setContentsMargins(22, 20, 22, 16);
  col->setSpacing(12);
  auto *head = new QLabel(dlg->windowTitle(), dlg);
  HsStyle::sheet(head,
                 QStringLiteral("font-size:15pt;font-weight:700;color:%1;").arg(HsC::ink.name()));
  auto *body = new QLabel(text, dlg);
  body->setObjectName(QStringLiteral("dialogText"));
  body->setWordWrap(true);
  body->setMinimumWidth(460);
  auto *list = new QListView(dlg);
  list->setObjectName(QStringLiteral("importLines"));
  list->setModel(new QStringListModel(lines, list));
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  // The view may measure one row and assume the rest are alike, which keeps a long statement quick
  // to lay out.
  list->setUniformItemSizes(true);
  // Counts 24 pixels a line for up to 12 lines, plus 8: three lines ask for 80, thirty for 296,
  // and the rest scrolls.
  list->setMinimumHeight(std::min<qsizetype>(lines.size(), 12) * 24 + 8);
  col->addWidget(head);
  col->addWidget(body);
  col->addWidget(list, 1);
  addButtons(dlg, col, QStringLiteral("استيراد"));
  co_return co_await Dialogs::await(dlg) == QDialog::Accepted;
}

QCoro::Task<void> BankReconPanel::importStatement() {
  QPointer<BankReconPanel> self(this);
  const BooksExtra::Parsed parsed = BooksExtra::parseStatement(paste_->toPlainText());
  // Also reached when there was text but no line of it could be used; the note then names the
  // ambiguous lines. Nothing is sent and the pasted text stays for correction.
  if (parsed.rows.isEmpty()) {
    toast(QStringLiteral("لم يُقرأ أي سطر. الصيغة: التاريخ، البيان، المبلغ (سالب للسحب)") +
          ambiguousNote(parsed));
    co_return;
  }
  // What will be sent is shown first, every line of it, with what was set aside.
  QStringList shown;
  shown.reserve(parsed.rows.size());
  for (const Row &r : parsed.rows)
    shown << str(r, "date") + QStringLiteral(" · ") + orDash(r, "description") +
                 QStringLiteral(" · ") + Money::fromReplyOrZero(r.value("amount")).screen();
  QString text =
      QStringLiteral("سيُستورد ") + QString::number(parsed.rows.size()) + QStringLiteral(" سطرًا");
  if (parsed.rejected > 0)
    text += QStringLiteral("، ورُفض ") + QString::number(parsed.rejected) +
            QStringLiteral(" سطرًا لم يُقرأ تاريخه أو مبلغه أو كان مبلغه ملتبسًا");
  text += ambiguousNote(parsed) + u'.';
  const bool yes = co_await confirmImport(text, shown);
  if (!yes || !self) co_return;
  // Copied after the confirmation, so the import and the matching that follows go to the same
  // account even if another is chosen meanwhile.
  const QString pid = pid_;
  const QString account = account_;
  const QList<Row> rows = parsed.rows;
  const int rejected = parsed.rejected;
  const Action action = [self, pid, account, rows, rejected]() -> QCoro::Task<void> {
    const int imported = co_await BooksExtra::importLines(pid, account, rows);
    // Cleared as soon as the import has succeeded and before matching. If matching then fails, the
    // text is not left there to be imported a second time; if the import itself fails, the text
    // stays for another try.
    if (self && self->paste_) self->paste_->clear();
    const int paired = co_await BooksExtra::autoMatch(pid, account);
    // Matching has run whether or not the panel still exists; only the message needs it.
    if (!self) co_return;
    QString told = QStringLiteral("استُورد ") + QString::number(imported) + QStringLiteral(" سطرًا");
    if (rejected > 0) told += QStringLiteral(" (رُفض ") + QString::number(rejected) + u')';
    told += QStringLiteral("، وطوبق تلقائيًا ") + QString::number(paired);
    self->toast(told);
  };
  co_await run(action, QString());
}

// The line is taken by value so the coroutine owns it: the form waits for the user, and the lists
// may be reloaded in that time.
QCoro::Task<void> BankReconPanel::matchByHand(Row line) {
  QPointer<BankReconPanel> self(this);
  const double amount = BooksExtra::n(line.value("amount"));
  BxChoices candidates;
  // Amounts must be equal, sign included: a withdrawal of -2.5 is offered entries of -2.5, not of
  // 2.5. Both sides go through the same conversion, so equal amounts compare equal.
  for (const Row &b : unmatchedBook_)
    if (BooksExtra::n(b.value("amount")) == amount) candidates.append({str(b, "id"), bookLine(b)});
  if (candidates.isEmpty()) {
    toast(QStringLiteral("لا توجد حركة غير مطابقة في الدفاتر بنفس المبلغ"));
    co_return;
  }
  const QList<BxField> fields{
      {QStringLiteral("j"), QStringLiteral("الحركة في الدفاتر"), false, QString(), candidates}};
  const std::optional<BxForm> form = co_await bxForm(this, QStringLiteral("مطابقة يدوية"), fields);
  // No form means the user cancelled, and nothing is sent.
  if (!form || !self) co_return;
  const QString lineId = str(line, "id");
  const QString journal = form->value("j");
  // Holds only the two ids and not the panel, since its message is fixed and is passed to run().
  const Action action = [lineId, journal] { return BooksExtra::match(lineId, journal); };
  co_await run(action, QStringLiteral("تمت المطابقة"));
}

QCoro::Task<void> BankReconPanel::book(Row line) {
  QPointer<BankReconPanel> self(this);
  // The note starts with the bank's own description, while the account comes from the fixed list
  // of counterAccounts().
  const QList<BxField> fields{{QStringLiteral("code"), QStringLiteral("الحساب المقابل"), false,
                               QString(), counterAccounts()},
                              {QStringLiteral("note"), QStringLiteral("البيان"), false,
                               str(line, "description"), std::nullopt, true}};
  // Date and amount are shown for reference only. They are not fields of the form, and postLine()
  // gets just the line's id, the account code and the note.
  const QString note = bx::d(line.value("date")) + QStringLiteral(" · ") +
                       Money::fromReplyOrZero(line.value("amount")).screen();
  const std::optional<BxForm> form =
      co_await bxForm(this, QStringLiteral("قيد لحركة البنك"), fields, note);
  if (!form || !self) co_return;
  const QString lineId = str(line, "id");
  const QString code = form->value("code");
  const QString text = form->value("note");
  const Action action = [lineId, code, text] { return BooksExtra::postLine(lineId, code, text); };
  co_await run(action, QStringLiteral("تم القيد والمطابقة"));
}

QWidget *bankReconPanel(const QString &pid) {
  // Made without a parent, so the caller must place it in a layout or otherwise own it. Fetching
  // the accounts begins on construction.
  return new BankReconPanel(pid);
}
