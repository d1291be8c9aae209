/*
 * Shows a hotel's companies and guest categories as cards on two tabs, and opens an editor for
 * adding or changing one. Loading fetches companies, categories and then each company's balance
 * into members, and every redraw builds the page anew from those members. Saving goes through a
 * shared runner, whose busy state disables the buttons and blocks a second editor; after a
 * successful save everything is loaded again instead of patching the lists. The work is done in
 * coroutines that can outlive the widget, so they hold a guarded pointer to the screen and test it
 * after waiting.
 */
#include "features/front_desk/screens/rates/contracts_screen.h"

#include "core/ui/busy_runner.h"
#include "core/ui/card.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/text.h"
#include "features/front_desk/screens/rates/contract_editors.h"
#include "features/front_desk/screens/rates/rates_kit.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/service_values.h"
#include "features/stays/hs_controller.h"
#include "features/stays/hs_data.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>


namespace {

const QString kLoadFailed = QStringLiteral("تعذّر تحميل البيانات");

// Wraps by default, which suits explanations and contract terms; short figures pass through line()
// to undo that.
QLabel *plain(const QString &text, const QColor &color = HsC::muted, bool heavy = false) {
  auto *l = new Text(text);
  l->setWordWrap(true);
  HsStyle::sheet(l, QStringLiteral("color:%1;%2")
                        .arg(color.name(), heavy ? QStringLiteral("font-weight:800;") : QString()));
  return l;
}

// A short text kept on one line: a figure or a name is not broken apart.
QLabel *line(QLabel *l) {
  l->setWordWrap(false);
  return l;
}

// The caller connects the button and sets whether it is enabled, as both depend on the card it
// sits in.
QPushButton *editButton() {
  auto *b = HsStyle::button(QStringLiteral("تعديل"), HsStyle::Button::Ghost);
  b->setObjectName(QStringLiteral("edit"));
  b->setToolTip(QStringLiteral("تعديل"));
  b->setAccessibleName(QStringLiteral("تعديل"));
  return b;
}

} // namespace

HotelContractsScreen::HotelContractsScreen(QString providerId, QWidget *parent)
    : QWidget(parent), providerId_(std::move(providerId)) {
  setObjectName(QStringLiteral("contractsScreen"));
  setStyleSheet(HsStyle::withPalette(QStringLiteral("#contractsScreen{background:$bg;}")));
  // Buttons read busy() once, while they are built, so a change of the runner's state needs a
  // redraw to reach them. During a load this is skipped, because load() redraws at its end anyway.
  runner_ = new BusyRunner(this, [this] {
    if (!loading_) rebuild();
  });
  body_ = rates::pageFrame(this, QStringLiteral("الشركات وفئات النزلاء"));
  // load() draws at once, so body_ must exist before this call. A QCoro task starts running when
  // called and goes on after its Task object is dropped; the variable just takes the returned
  // value.
  auto started = load();
}

bool HotelContractsScreen::busy() const {
  return runner_->busy();
}

// Fetches everything again and redraws twice: first the loading bar, then the result. After each
// wait the screen may be gone, so self is tested before any member is touched.
QCoro::Task<void> HotelContractsScreen::load() {
  QPointer<HotelContractsScreen> self(this);
  loading_ = true;
  rebuild();
  const QString pid = providerId_;
  try {
    // The result lands in a local first. Assigning the awaited value straight to companies_ would
    // write into a destroyed screen if it was closed meanwhile.
    QList<HotelCompany> companies = co_await HotelContractsService::companies(pid);
    if (!self) co_return;
    companies_ = companies;
    QList<GuestCategory> categories = co_await HotelContractsService::categories(pid);
    if (!self) co_return;
    categories_ = categories;
    debts_.clear();
    // Balances are asked for one after another, over the local list, so a change to companies_
    // during a wait cannot disturb the loop. If one request fails, the companies not yet reached
    // have no entry in debts_ and their cards show a dash.
    for (const HotelCompany &c : companies) {
      const QString id = c.id;
      const double debt = co_await HotelContractsService::balance(pid, id);
      if (!self) co_return;
      debts_.insert(id, debt);
    }
  } catch (...) {
    // Whatever was fetched before the failure is kept, and lists not yet replaced hold their
    // earlier content, so the page is still drawn below.
    if (!self) co_return;
    hs::toast(this, kLoadFailed);
  }
  loading_ = false;
  rebuild();
}

// Switching tabs redraws from what is already loaded; nothing is fetched.
void HotelContractsScreen::setTab(const QString &tab) {
  tab_ = tab;
  rebuild();
}

// The single place where the page is drawn. While loading_ is set only the bar is shown, so
// neither tabs nor edit buttons can be used on lists that are being replaced.
void HotelContractsScreen::rebuild() {
  QVBoxLayout *col = rates::freshPart(body_, content_);
  if (loading_) {
    col->addWidget(rates::loadingBar());
    return;
  }
  QPointer<HotelContractsScreen> self(this);
  col->addLayout(rates::tabPills({{QStringLiteral("companies"), QStringLiteral("الشركات والعقود")},
                                  {QStringLiteral("cats"), QStringLiteral("فئات النزلاء")}},
                                 tab_, [self](const QString &key) {
                                   if (self) self->setTab(key);
                                 }));

  QList<QWidget *> cards;
  if (tab_ == QLatin1String("cats")) {
    for (const GuestCategory &g : categories_)
      cards << categoryCard(g);
    col->addWidget(list(QStringLiteral("تُختار الفئة عند الحجز فيُطبَّق خصمها. إن كان للنزيل عقد "
                                       "شركة وفئة معًا يُطبَّق الأفضل له ولا يُجمعان."),
                        QStringLiteral("إضافة فئة"), QStringLiteral("addCategory"),
                        [self] {
                          if (self) auto t = self->editCategory(std::nullopt);
                        },
                        cards));
    return;
  }
  for (const HotelCompany &c : companies_)
    cards << companyCard(c);
  col->addWidget(list(QStringLiteral("لكل شركة عقد بسعر خاص. تُقيَّد إقاماتها على حسابها (دفع آجل) "
                                     "وتُسدَّد من «الذمم». عند بلوغ سقف الدين يمنع النظام قيد دين "
                                     "جديد."),
                      QStringLiteral("إضافة شركة"), QStringLiteral("addCompany"),
                      [self] {
                        if (self) auto t = self->editCompany(std::nullopt);
                      },
                      cards));
}

// The shared frame of both tabs: explanation, add button, then the cards or a placeholder when
// there are none. The cards passed in have no parent yet; adding them to the layout gives them
// one.
QWidget *HotelContractsScreen::list(const QString &explanation, const QString &addLabel,
                                    const QString &addName, std::function<void()> add,
                                    const QList<QWidget *> &cards) {
  auto *w = new QWidget;
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  auto *box = new QFrame;
  box->setObjectName(QStringLiteral("explain"));
  // The selector names this one frame, because a QLabel is a QFrame too and a plain QFrame rule
  // would also paint the text inside.
  box->setStyleSheet(QStringLiteral("QFrame#explain{background:%1;border-radius:10px;}")
                         .arg(HsC::soft.name()));
  auto *boxCol = new QVBoxLayout(box);
  boxCol->setContentsMargins(14, 10, 14, 10);
  boxCol->addWidget(plain(explanation, HsC::navy));
  col->addWidget(box);
  auto *button = HsStyle::button(QStringLiteral("+ ") + addLabel, HsStyle::Button::Primary);
  button->setObjectName(addName);
  button->setEnabled(!busy());
  connect(button, &QPushButton::clicked, this, add);
  col->addLayout(actionRow({button}));
  if (cards.isEmpty()) {
    auto *empty = new Card;
    empty->setObjectName(QStringLiteral("empty"));
    empty->column()->addWidget(plain(QStringLiteral("لا يوجد شيء بعد")));
    col->addWidget(empty);
  }
  for (QWidget *c : cards)
    col->addWidget(c);
  return w;
}

// --- Companies ---

std::pair<QString, QColor> HotelContractsScreen::status(const HotelCompany &c,
                                                        const QDateTime &now) {
  // A switched-off company is reported as such before its contract is looked at, so a valid
  // contract does not hide the suspension.
  if (!c.active) return {QStringLiteral("موقوف"), HsC::muted};
  const QString s = c.statusOn(now);
  if (s == QLatin1String("ok")) return {QStringLiteral("عقد ساري"), HsC::green};
  if (s == QLatin1String("soon"))
    return {QStringLiteral("ينتهي خلال ") + QString::number(c.daysLeft(now)) +
                QStringLiteral(" يومًا"),
            HsC::amber};
  if (s == QLatin1String("expired")) return {QStringLiteral("عقد منتهٍ"), HsC::red};
  if (s == QLatin1String("upcoming")) return {QStringLiteral("لم يبدأ بعد"), HsC::blue};
  // Any other status falls through to here and is shown as a deferred account without a contract.
  return {QStringLiteral("حساب آجل فقط"), HsC::muted};
}

QString HotelContractsScreen::terms(const HotelCompany &c) {
  if (c.type == QLatin1String("percent"))
    return QStringLiteral("خصم ") + rates::number(c.percent, 2) + QLatin1Char('%');
  if (c.type == QLatin1String("fixed")) {
    QStringList parts;
    // The mark for an unmatched room type needs a loaded price list: while HsData::prices is
    // empty, every type would look unknown, so none is marked.
    for (auto it = c.fixed.cbegin(); it != c.fixed.cend(); ++it) {
      QString part = it.key() + QLatin1Char(' ') + rates::amount(it.value());
      // A price kept for a room type the desk no longer lists.
      if (!HsData::prices.isEmpty() && !HsData::prices.contains(it.key()))
        part += QStringLiteral(" (لا يطابق نوع غرفة)");
      parts << part;
    }
    return parts.join(QStringLiteral(" • "));
  }
  return QStringLiteral("بلا خصم");
}

QWidget *HotelContractsScreen::companyCard(const HotelCompany &c) {
  auto *card = new Card(nullptr, 14, QMargins(16, 12, 16, 12), 6);
  card->setObjectName(QStringLiteral("company_") + c.id);
  auto *top = new QHBoxLayout;
  top->setSpacing(8);
  top->addWidget(line(plain(c.name, HsC::ink, true)));
  const auto [statusText, statusColor] =
      status(c, BusinessClock::hotelNow());
  top->addWidget(rates::tag(statusText, statusColor, QStringLiteral("status")));
  top->addStretch(1);
  auto *edit = editButton();
  edit->setEnabled(!busy());
  QPointer<HotelContractsScreen> self(this);
  // The company is captured by value, since a reload replaces companies_ while the card may still
  // be on screen.
  connect(edit, &QPushButton::clicked, this, [self, c] {
    if (self) auto t = self->editCompany(c);
  });
  top->addWidget(edit);
  card->column()->addLayout(top);

  // The phone number is wrapped in the Unicode characters for a left-to-right isolate and its end,
  // which keep its digits and signs in order inside the Arabic line. The end date further down is
  // wrapped the same way.
  QString second = terms(c);
  if (c.phone && !c.phone->isEmpty())
    second += QStringLiteral("   •   ") + QChar(0x2066) + *c.phone + QChar(0x2069);
  auto *termsLine = plain(second, HsC::ink);
  termsLine->setObjectName(QStringLiteral("terms"));
  card->column()->addWidget(termsLine);

  auto *third = new QHBoxLayout;
  third->setSpacing(18);
  // A missing balance must not pass for a debt of zero: value() would return 0 for both, so
  // contains() is asked first.
  const bool known = debts_.contains(c.id);
  const double debt = debts_.value(c.id);
  // The debt turns red from 90% of the ceiling: with a ceiling of 1000, 900 is red and 899 is not.
  // A ceiling of 0 means none, so such a company is not marked.
  const bool high = known && c.creditLimit > 0 && debt >= 0.9 * c.creditLimit;
  auto *debtLabel = plain(QStringLiteral("المستحق: ") +
                              (known ? rates::amount(debt) + QStringLiteral(" د.ل")
                                     : QStringLiteral("—")),
                          high ? HsC::red : HsC::muted, high);
  debtLabel->setObjectName(QStringLiteral("debt"));
  debtLabel->setProperty("high", high);
  third->addWidget(line(debtLabel));
  third->addWidget(line(plain(c.creditLimit > 0
                                  ? QStringLiteral("السقف: ") + rates::amount(c.creditLimit) +
                                        QStringLiteral(" د.ل")
                                  : QStringLiteral("السقف: بلا سقف"))));
  third->addWidget(line(
      plain(QStringLiteral("السداد: ") + QString::number(c.payDays) + QStringLiteral(" يومًا"))));
  if (c.validTo) third->addWidget(line(plain(QStringLiteral("حتى ") + QChar(0x2066) +
                                             sv::d(*c.validTo) + QChar(0x2069))));
  third->addStretch(1);
  card->column()->addLayout(third);
  return card;
}

QCoro::Task<void> HotelContractsScreen::editCompany(std::optional<HotelCompany> company) {
  if (busy()) co_return;
  const bool isNew = !company;
  auto *dialog = new CompanyEditor(company, HsData::prices, HsController::today(), this);
  const QString pid = providerId_;
  // The outer function reads the form into plain values; the inner one, which does the saving,
  // holds just those copies and needs neither the dialog nor the screen.
  rates::saveInside(
      dialog, runner_,
      [dialog, pid, isNew]() -> BusyRunner::Action {
        const HotelCompany typed = dialog->company();
        return [pid, typed, isNew] { return HotelContractsService::saveCompany(pid, typed, isNew); };
      },
      rates::contractsSaveFailure);
  co_await askThenReload(dialog, isNew ? QStringLiteral("أُضيفت الشركة")
                                       : QStringLiteral("حُفظت التعديلات"));
}

// Message is taken by value because it is used after two waits, when the caller's string may be
// gone. No answer and a refusal both end here without a reload.
QCoro::Task<void> HotelContractsScreen::askThenReload(FormDialog *dialog, QString message) {
  QPointer<HotelContractsScreen> self(this);
  const std::optional<bool> answer = co_await dialog->ask();
  if (!self || !answer || !*answer) co_return;
  co_await load();
  if (self) hs::toast(this, message);
}

// --- Categories ---

QWidget *HotelContractsScreen::categoryCard(const GuestCategory &g) {
  auto *card = new Card(nullptr, 14, QMargins(16, 12, 16, 12), 6);
  card->setObjectName(QStringLiteral("category_") + g.id);
  auto *row = new QHBoxLayout;
  row->setSpacing(8);
  auto *text = new QVBoxLayout;
  text->setSpacing(2);
  text->addWidget(plain(g.name, HsC::ink, true));
  // Zero is worded as no discount, matching the editor's note that such a category is for alerts
  // and reports.
  QString line = g.percent == 0
                     ? QStringLiteral("بلا خصم")
                     : QStringLiteral("خصم ") + rates::number(g.percent, 2) + QLatin1Char('%');
  if (g.note && !g.note->isEmpty()) line += QStringLiteral("  •  ") + *g.note;
  auto *sub = plain(line);
  sub->setObjectName(QStringLiteral("catLine"));
  text->addWidget(sub);
  row->addLayout(text, 1);
  row->addWidget(g.active ? rates::tag(QStringLiteral("مفعّلة"), HsC::green, QStringLiteral("status"))
                          : rates::tag(QStringLiteral("موقوفة"), HsC::muted, QStringLiteral("status")));
  auto *edit = editButton();
  edit->setEnabled(!busy());
  QPointer<HotelContractsScreen> self(this);
  // Captures its own copy of the category for the same reason as the company card.
  connect(edit, &QPushButton::clicked, this, [self, g] {
    if (self) auto t = self->editCategory(g);
  });
  row->addWidget(edit);
  card->column()->addLayout(row);
  return card;
}

// Follows the same path as editCompany(): refuse while busy, let the dialog save from inside, then
// reload and report.
QCoro::Task<void> HotelContractsScreen::editCategory(std::optional<GuestCategory> category) {
  if (busy()) co_return;
  const bool isNew = !category;
  auto *dialog = new CategoryEditor(category, this);
  const QString pid = providerId_;
  rates::saveInside(
      dialog, runner_,
      [dialog, pid, isNew]() -> BusyRunner::Action {
        const GuestCategory typed = dialog->category();
        return [pid, typed, isNew] {
          return HotelContractsService::saveCategory(pid, typed, isNew);
        };
      },
      rates::contractsSaveFailure);
  co_await askThenReload(dialog, isNew ? QStringLiteral("أُضيفت الفئة")
                                       : QStringLiteral("حُفظت التعديلات"));
}
