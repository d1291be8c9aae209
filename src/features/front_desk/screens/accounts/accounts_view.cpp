/*
 * Draws the accounts section as a grid of tabs above one body: summary, expenses, day close or the
 * embedded books. The chosen tab lives in the host's view state, not in this widget, and rebuild()
 * corrects it against the tabs the user may see. A tab click goes through choose(), which stores
 * the id and rebuilds; the controller's changed signal rebuilds as well. The books page is created
 * on first use and kept across rebuilds while one of its sections is chosen, whereas the other
 * bodies are built anew each time.
 */
#include "features/front_desk/screens/accounts/accounts_view.h"

#include "core/navigator.h"
#include "core/page_registry.h"
#include "core/ui/card.h"
#include "core/ui/chip.h"
#include "core/ui/hs_style.h"
#include "core/ui/kpi_tile.h"
#include "features/front_desk/screens/accounts/expense_register.h"
#include "features/front_desk/screens/accounts/new_expense_dialog.h"
#include "features/front_desk/screens/hotel_system_screen.h"
#include "features/front_desk/screens/hs_view_kit.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/money.h"
#include "features/stays/hs_controller.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

// The ids are read by code: the digits after "a" are the section number given to the books page,
// so renumbering one changes what it opens. "addacc" is an action and has no section.
const QList<AccTab> &bookTabs() {
  static const QList<AccTab> tabs = {
      {"a0", "📒", "دليل الحسابات"},
      {"a1", "🧾", "قيود اليومية"},
      {"a2", "➕", "قيد جديد"},
      {"a3", "📖", "دفتر الأستاذ"},
      {"a4", "⚖️", "ميزان المراجعة"},
      {"a5", "📊", "قائمة الدخل"},
      {"a6", "📈", "صافي الأرباح"},
      {"a7", "🏛️", "الميزانية"},
      {"a8", "📦", "المخزون"},
      {"a9", "🏢", "الأصول الثابتة"},
      {"a10", "🏦", "المطابقة البنكية"},
      {"a11", "🔁", "الترحيل والإقفال"},
      {"addacc", "＋", "حساب جديد"},
  };
  return tabs;
}

// The books' section number of a tab id ("a0" .. "a11"), or none.
std::optional<int> bookSection(const QString &id) {
  // "a10" gives 10. "addacc" also starts with "a", but "ddacc" is not a number, so it gives none.
  if (id.size() < 2 || !id.startsWith(QLatin1Char('a'))) return std::nullopt;
  bool ok = false;
  const int n = id.mid(1).toInt(&ok);
  return ok ? std::optional<int>(n) : std::nullopt;
}

// A tab button: icon and label on one line, the label cut when too long.
class TabButton : public QPushButton {
public:
  // The full label is kept apart because the displayed text is overwritten by its shortened form.
  explicit TabButton(const QString &text) : full_(text) {
    setText(text);
    // With its width hint ignored, a long label cannot widen its column, and changing the text
    // does not change the button's width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
  }
  QString fullText() const { return full_; }

protected:
  void resizeEvent(QResizeEvent *event) override {
    QPushButton::resizeEvent(event);
    // Shortened from full_ each time, so the label grows back when the button widens. At a width
    // of 120 the text gets 92 pixels; below 28 the limit stays at 0.
    setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width() - 28)));
  }

private:
  QString full_;
};

// A titled block with a coloured bar at its start and an optional badge at its end.
Card *section(const QString &title, const QColor &bar, const QString &badge = {}) {
  // Returned without a parent; the caller hands it over by adding it to a layout. More content
  // goes into the card's column, below the head.
  auto *card = new Card;
  auto *head = new QWidget;
  auto *row = new QHBoxLayout(head);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto *mark = new QFrame;
  mark->setFixedSize(4, 18);
  mark->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(bar.name()));
  row->addWidget(mark);
  row->addWidget(hsv::bold(title), 1);
  if (!badge.isEmpty()) {
    auto *b = new Chip(badge, bar);
    b->setObjectName(QStringLiteral("sectionBadge"));
    row->addWidget(b);
  }
  card->column()->addWidget(head);
  return card;
}

// The percentage as written on the label: no decimals when whole, else one.
QString rateText(double rate) {
  // Rounded to tenths before the whole-number test, so 9.96 becomes 10 and is written "10", not
  // "10.0". 7.25 becomes "7.3".
  const double tenths = std::round(rate * 10) / 10;
  return tenths == std::round(tenths) ? QString::number(qint64(std::round(tenths)))
                                      : QString::number(tenths, 'f', 1);
}

} // namespace

// Lists the tabs in grid order for the user's rights and the pages the registry can build. The day
// close needs the right to record expenses as well as its page; the books need the owner or the
// "acct" right as well as theirs.
QList<AccTab> accountsTabs(const HsController &c) {
  QList<AccTab> tabs = {{"sum", "📋", "الملخص"}};
  const PageRegistry &pages = PageRegistry::global();
  if (canExpense(c)) {
    tabs.append({"exp", "💸", "المصاريف"});
    if (pages.isBuilt(kDayClosePage)) tabs.append({"cash", "🔒", "الصندوق اليومي"});
  }
  if ((c.access.isOwner || c.access.can(QStringLiteral("acct"))) && pages.isBuilt(kBooksPage))
    tabs.append(bookTabs());
  return tabs;
}

// Falls back to the summary when the stored tab is no longer offered, for instance after a right
// was withdrawn. "addacc" is a button and cannot be the tab shown.
QString accountsTabShown(const QString &chosen, const QList<AccTab> &tabs) {
  for (const AccTab &t : tabs)
    if (t.id == chosen && t.id != QLatin1String("addacc")) return chosen;
  return QStringLiteral("sum");
}

// The default categories come first, in their own order and with 0 if unused. Other categories
// follow in the order they first occur, and later expenses of the same name are added to that
// entry.
QList<std::pair<QString, double>> expenseTotals(const QList<HsExpense> &expenses) {
  QList<std::pair<QString, double>> totals;
  for (const QString &c : defaultExpenseCategories())
    totals.append({c, 0.0});
  for (const HsExpense &e : expenses) {
    auto it = std::find_if(totals.begin(), totals.end(),
                           [&](const auto &entry) { return entry.first == e.category; });
    if (it == totals.end())
      totals.append({e.category, e.amount});
    else
      it->second += e.amount;
  }
  return totals;
}

QString largestCategory(const QList<std::pair<QString, double>> &totals) {
  QString name = QStringLiteral("—");
  double best = 0;
  // The comparison is strict and starts from 0: with 50, 80 and 80 the second wins, and if no
  // total is above 0 the dash remains.
  for (const auto &[category, total] : totals)
    if (total > best) {
      best = total;
      name = category;
    }
  return name;
}

// Keeps a reference to the host, which must outlive this view.
AccountsView::AccountsView(HotelSystemScreen &host, QWidget *parent)
    : QWidget(parent), host_(host) {
  setObjectName(QStringLiteral("accountsView"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(12);
  // Each change of the controller's data redraws the view; the connection ends with either object.
  connect(&host_.controller(), &HsController::changed, this, &AccountsView::rebuild);
  rebuild();
}

void AccountsView::choose(const QString &id) {
  HsViewState &views = host_.viewState();
  // The add button opens the chart of accounts first, because the new account form belongs to the
  // books page and that page must exist before it can be asked.
  if (id == QLatin1String("addacc")) {
    views.accView = QStringLiteral("a0");
    rebuild();
    // Called by name through Qt's meta-object, so this file needs no type of the books page.
    // Renaming the method there is not caught at compile time. books_ can be null if the page
    // could not be made.
    if (books_) QMetaObject::invokeMethod(books_, "openNewAccount");
    return;
  }
  views.accView = id;
  rebuild();
}

// Replaces the tabs and the body according to the stored choice. It can run from a click on one of
// the buttons it removes, which is why old widgets are deleted later and not at once.
void AccountsView::rebuild() {
  const HsController &c = host_.controller();
  const QList<AccTab> tabs = accountsTabs(c);
  // A reference into the host's view state, so the corrected choice on the next line is also the
  // one remembered.
  QString &chosen = host_.viewState().accView;
  chosen = accountsTabShown(chosen, tabs);

  // Everything but the books goes; they stay while a books tab is chosen.
  const auto section = bookSection(chosen);
  while (QLayoutItem *item = column_->takeAt(0)) {
    if (QWidget *w = item->widget(); w && w != books_) {
      // Hidden at once, since the widget stays a child of this view until the event loop deletes
      // it.
      w->hide();
      w->deleteLater();
    }
    // takeAt() passes the layout item to the caller. Deleting the item does not delete its widget,
    // so the books survive this.
    delete item;
  }
  column_->addWidget(tabGrid(tabs, chosen));
  QWidget *body = nullptr;
  if (section)
    body = books(*section);
  else if (chosen == QLatin1String("exp"))
    body = expensesTab();
  else if (chosen == QLatin1String("cash"))
    body = dayCloseEntry();
  else
    body = summary();
  // Leaving the books tabs discards the page along with whatever it had open; entering them again
  // starts a new one.
  if (!section && books_) {
    books_->hide();
    books_->deleteLater();
  }
  // The books may yield no page, in which case the tabs stand alone.
  if (body) column_->addWidget(body);
  content_ = body;
}

// Fills two columns of equal width row by row: the tab at index 5 lands in row 2, column 1,
// counting from 0.
QWidget *AccountsView::tabGrid(const QList<AccTab> &tabs, const QString &shown) {
  auto *grid = new QWidget;
  grid->setObjectName(QStringLiteral("accTabs"));
  auto *g = new QGridLayout(grid);
  g->setContentsMargins(0, 0, 0, 0);
  g->setSpacing(8);
  g->setColumnStretch(0, 1);
  g->setColumnStretch(1, 1);
  for (int i = 0; i < tabs.size(); ++i) {
    const AccTab &t = tabs[i];
    auto *b = new TabButton(t.icon + QLatin1Char(' ') + t.label);
    b->setObjectName(QStringLiteral("tab_") + t.id);
    const bool add = t.id == QLatin1String("addacc");
    const bool current = t.id == shown;
    // Makes the selected tab readable as a property from outside the button.
    b->setProperty("current", current);
    if (add)
      HsC::primaryBtn().applyTo(b);
    else
      b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;"
                                      "border-radius:10px;padding:10px 12px;font-weight:%4;"
                                      "text-align:right;}")
                           .arg(current ? HsC::soft.name() : QStringLiteral("white"),
                                current ? HsC::blue.name() : HsC::ink.name(),
                                current ? HsC::blue.name() : HsC::line.name())
                           .arg(current ? 800 : 600));
    // A copy for the click handler, because the list belongs to rebuild() and is gone by the time
    // of a click.
    const QString id = t.id;
    connect(b, &QPushButton::clicked, this, [this, id] { choose(id); });
    g->addWidget(b, i / 2, i % 2);
  }
  return grid;
}

// Builds the key figures, the revenue breakdown and one bar per expense category from the
// controller's present values.
QWidget *AccountsView::summary() {
  const HsController &c = host_.controller();
  auto *w = new QWidget;
  w->setObjectName(QStringLiteral("accSummary"));
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  auto *tiles = new QHBoxLayout;
  tiles->setSpacing(10);
  tiles->addWidget(hsv::kpi(Money::fromUnits(c.revenuePaid()).desk(),
                            QStringLiteral("الإيرادات المقبوضة"), HsC::green));
  tiles->addWidget(
      hsv::kpi(Money::fromUnits(c.expensesTotal()).desk(), QStringLiteral("المصاريف"), HsC::red));
  tiles->addWidget(hsv::kpi(Money::fromUnits(c.net()).desk(), QStringLiteral("الصافي"), HsC::blue));
  col->addLayout(tiles);

  // A commission rate that is not set is shown as 0.
  const QString rate = rateText(c.commissionRate.value_or(0));
  col->addWidget(hsv::card({
      hsv::heading(QStringLiteral("تفصيل الإيرادات")),
      hsv::kv(QStringLiteral("حجوزات زنتافو"), Money::fromUnits(c.revenueZv()).desk()),
      hsv::kv(QStringLiteral("   ↳ عمولة المنصة (") + rate + QStringLiteral("%)"),
              QStringLiteral("- ") + Money::fromUnits(c.commissionZv()).desk(), false, HsC::red),
      hsv::kv(QStringLiteral("حجوزات الاستقبال الداخلية"),
              Money::fromUnits(c.revenuePaid() - c.revenueZv()).desk()),
      hsv::kv(QStringLiteral("   ↳ رسم المنظومة (") + QString::number(c.internalCount()) +
                  QStringLiteral(" × ") + Money::fromUnits(1).desk() + QLatin1Char(')'),
              QStringLiteral("- ") + Money::fromUnits(c.systemFee()).desk(), false, HsC::red),
  }));

  QList<QWidget *> bars{hsv::heading(QStringLiteral("المصاريف حسب البند"))};
  const double all = c.expensesTotal();
  for (const auto &[category, total] : expenseTotals(c.expenses)) {
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("expenseBar"));
    auto *barCol = new QVBoxLayout(bar);
    barCol->setContentsMargins(0, 4, 0, 4);
    barCol->setSpacing(4);
    barCol->addWidget(hsv::kv(category, Money::fromUnits(total).desk()));
    auto *fill = new QProgressBar;
    fill->setObjectName(QStringLiteral("expenseFill"));
    fill->setRange(0, 1000);
    // The range of 1000 gives steps of a tenth of a percent: 300 out of 1200 is 0.25 and fills
    // 250. With no expenses at all the division is skipped, and the clamp keeps unusual sums, such
    // as negative ones, inside the bar.
    fill->setValue(all > 0 ? int(std::lround(std::clamp(total / all, 0.0, 1.0) * 1000)) : 0);
    fill->setTextVisible(false);
    fill->setFixedHeight(6);
    fill->setStyleSheet(QStringLiteral("QProgressBar{background:%1;border:none;border-radius:3px;}"
                                       "QProgressBar::chunk{background:%2;border-radius:3px;}")
                            .arg(HsC::bg.name(), HsC::red.name()));
    barCol->addWidget(fill);
    bars << bar;
  }
  col->addWidget(hsv::card(bars));
  return w;
}

// Stacks the add button, three tiles, the totals by category and the register. The button appears
// just for users who may record expenses.
QWidget *AccountsView::expensesTab() {
  const HsController &c = host_.controller();
  auto *w = new QWidget;
  w->setObjectName(QStringLiteral("accExpenses"));
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  if (canExpense(c)) {
    QPointer<AccountsView> self = this;
    auto *add = hsv::btn(QStringLiteral("＋ تسجيل مصروف"),
                         [self] {
                           if (self) openNewExpense(self->host_);
                         },
                         {.full = true});
    add->setObjectName(QStringLiteral("addExpense"));
    col->addWidget(add);
  }
  // Computed once and used for both the largest-category tile and the chips, so the two agree.
  const auto totals = expenseTotals(c.expenses);
  auto *tiles = new QHBoxLayout;
  tiles->setSpacing(10);
  tiles->addWidget(new KpiTile(QStringLiteral("إجمالي المصاريف"),
                               Money::fromUnits(c.expensesTotal()).desk(), HsC::red));
  tiles->addWidget(
      new KpiTile(QStringLiteral("عدد الحركات"), QString::number(c.expenses.size()), HsC::ink));
  tiles->addWidget(new KpiTile(QStringLiteral("أكبر بند"), largestCategory(totals), HsC::ink));
  col->addLayout(tiles);

  Card *byCategory = section(QStringLiteral("المصاريف حسب البند"), HsC::red);
  auto *chips = new QGridLayout;
  chips->setSpacing(8);
  int i = 0;
  for (const auto &[category, total] : totals) {
    auto *chip = new QFrame;
    chip->setObjectName(QStringLiteral("categoryChip"));
    chip->setStyleSheet(QStringLiteral("QFrame#categoryChip{background:%1;border-radius:10px;}")
                            .arg(HsC::bg.name()));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(12, 8, 12, 8);
    row->addWidget(hsv::bold(category), 1);
    auto *amount = new QLabel(Money::fromUnits(total).desk());
    amount->setStyleSheet(QStringLiteral("color:%1;font-weight:800;").arg(HsC::red.name()));
    row->addWidget(amount);
    // Three chips to a row: index 4 goes to row 1, column 1.
    chips->addWidget(chip, i / 3, i % 3);
    ++i;
  }
  byCategory->column()->addLayout(chips);
  col->addWidget(byCategory);

  Card *book = section(QStringLiteral("سجل المصاريف"), HsC::blue,
                       Money::fromUnits(c.expensesTotal()).desk());
  // An empty register is replaced by a note, while the total line below is shown in both cases.
  if (c.expenses.isEmpty()) {
    auto *empty = hsv::note(QStringLiteral("لا توجد مصاريف مسجّلة."));
    empty->setObjectName(QStringLiteral("noExpenses"));
    book->column()->addWidget(empty);
  } else {
    book->column()->addWidget(new ExpenseRegister(c.expenses));
  }
  QWidget *total = hsv::kv(QStringLiteral("الإجمالي"), Money::fromUnits(c.expensesTotal()).desk(),
                           true, HsC::red);
  total->setObjectName(QStringLiteral("registerTotal"));
  book->column()->addWidget(total);
  col->addWidget(book);
  return w;
}

// A card that explains the day close and opens it as a page of its own on the navigator, unlike
// the books, which are embedded here.
QWidget *AccountsView::dayCloseEntry() {
  // The day the close would take is the business date, named as the desk names days.
  QPointer<AccountsView> self = this;
  auto *open = hsv::btn(QStringLiteral("فتح إغلاق اليومية"),
                        [self] {
                          if (!self) return;
                          Navigator *nav = Navigator::instance();
                          if (!nav) return;
                          HotelSystemScreen &host = self->host_;
                          // The context is filled at the click, so the page gets the host's values
                          // of that moment and not those from when the card was drawn.
                          PageContext ctx;
                          ctx.providerId = host.providerId();
                          ctx.hotelName = host.hotelName();
                          ctx.desk = &host;
                          // The registry can return no page; nothing is pushed then.
                          if (QWidget *page = PageRegistry::global().make(kDayClosePage, ctx))
                            nav->push(page);
                        },
                        {.full = true});
  open->setObjectName(QStringLiteral("openDayClose"));
  auto *card = hsv::card(
      {hsv::heading(QStringLiteral("إغلاق اليومية — ") + hsDayLong(0)),
       hsv::note(QStringLiteral("طابق المقبوضات المسجّلة اليوم مع الفعلي في الصندوق لكل وسيلة "
                                "دفع، ثم أغلق اليومية.")),
       open});
  return card;
}

// Returns the books page set to the given section, creating it if there is none yet. Null when the
// registry cannot make it.
QWidget *AccountsView::books(int sectionNumber) {
  if (!books_) {
    HotelSystemScreen &host = host_;
    PageContext ctx;
    ctx.providerId = host.providerId();
    ctx.hotelName = host.hotelName();
    // Tells the page that it sits inside this view. This and the width flag are read once, when
    // the page is made.
    ctx.embedded = true;
    ctx.wide = host.wide();
    ctx.desk = &host;
    // The page keeps this function, so it holds the screen by QPointer and does nothing once the
    // screen is gone.
    QPointer<HotelSystemScreen> screen = &host;
    ctx.open = [screen](const QString &id) {
      if (screen) screen->openSection(id);
    };
    books_ = PageRegistry::global().make(kBooksPage, ctx);
    if (!books_) return nullptr;
    books_->setObjectName(QStringLiteral("accBooks"));
  }
  // Runs for a new page and a kept one alike, so moving between sections does not rebuild the
  // page. The name and the int argument must match the page's invokable method, or the call fails
  // at run time.
  QMetaObject::invokeMethod(books_, "setSection", Q_ARG(int, sectionNumber));
  return books_;
}

// The builder registered for the accounts section; without a main screen in the context there is
// no page.
QWidget *makeAccountsPage(const PageContext &context, QWidget *parent) {
  auto *host = HotelSystemScreen::of(context);
  return host ? new AccountsView(*host, parent) : nullptr;
}
