#include "features/treasury/hotel_treasuries_screen.h"

#include "core/ui/busy_runner.h"
#include "core/ui/card.h"
#include "core/ui/chip.h"
#include "core/ui/dialogs.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/view_kit.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/hs_format.h"
#include "features/treasury/treasury_dialogs.h"
#include "features/treasury/treasury_rules.h"
#include "features/treasury/treasury_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A card that answers a click (the treasury cards).
class TapCard : public QFrame {
public:
  TapCard(std::function<void()> tap, QWidget *parent = nullptr)
      : QFrame(parent), tap_(std::move(tap)) {
    setCursor(Qt::PointingHandCursor);
  }

protected:
  void mouseReleaseEvent(QMouseEvent *e) override {
    // The page is rebuilt with deleteLater, so the card outlives the tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && tap_) tap_();
  }

private:
  std::function<void()> tap_;
};

QLabel *label(const QString &text, const QString &sheet, QWidget *parent = nullptr) {
  auto *l = new QLabel(text, parent);
  l->setWordWrap(true);
  HsStyle::sheet(l, sheet);
  return l;
}

// A kit card under a name of its own (tests find it by that name); the
// card's look is bound to its name, so it follows.
Card *named(Card *card, const QString &name) {
  card->setObjectName(name);
  card->setStyleSheet(u"QFrame#%1{background:white;border:1px solid %2;border-radius:14px;}"_s.arg(
      name, HsC::line.name()));
  return card;
}

// Texts that open with digits keep to the leading edge of a right-to-left line.
QLabel *lead(QLabel *l) {
  l->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

QString kindIcon(const QString &kind) {
  if (kind == "reception"_L1) return u"🛎"_s;
  if (kind == "admin"_L1) return u"💼"_s;
  if (kind == "accountant"_L1) return u"🧮"_s;
  if (kind == "bank"_L1) return u"🏦"_s;
  return u"👛"_s;
}

} // namespace

QWidget *tre::spinner(QWidget *parent) {
  // A busy bar stands in for a spinner: it moves without a timer of ours.
  auto *bar = new QProgressBar(parent);
  bar->setObjectName(u"spinner"_s);
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedSize(120, 6);
  auto *holder = new QWidget(parent);
  auto *row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 8, 0, 8);
  row->addStretch(1);
  row->addWidget(bar);
  row->addStretch(1);
  return holder;
}

using tre::spinner;

HotelTreasuriesScreen::HotelTreasuriesScreen(QString pid, QString hotelName, bool embedded,
                                             QWidget *parent)
    : QWidget(parent), pid_(std::move(pid)), hotelName_(std::move(hotelName)) {
  Q_UNUSED(embedded); // the page never draws a frame of its own
  setObjectName(u"treasuriesScreen"_s);
  setLayoutDirection(Qt::RightToLeft);
  setAutoFillBackground(true);
  HsStyle::sheet(this, HsStyle::withPalette(u"QWidget#treasuriesScreen,QWidget#treasuriesBody{"
                                            u"background:$bg;}"_s));
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  col->addWidget(scroll_);
  runner_ = new BusyRunner(this, [this] { redraw(); });
  runner_->setMessageFirst(true);
  timer_ = new QTimer(this);
  timer_->setInterval(kReloadMs);
  connect(timer_, &QTimer::timeout, this, &HotelTreasuriesScreen::tick);
  timer_->start();
  redraw();
  load();
}

bool HotelTreasuriesScreen::busy() const {
  return runner_->busy();
}

void HotelTreasuriesScreen::toast(const QString &text) {
  hs::toast(this, text);
}

const HTre *HotelTreasuriesScreen::selected() const {
  return summary_ && !selectedId_.isEmpty() ? summary_->find(selectedId_) : nullptr;
}

// --- Loading ---

QCoro::Task<void> HotelTreasuriesScreen::load(bool silent) {
  QPointer<HotelTreasuriesScreen> self = this;
  if (!silent && summary_) {
    loading_ = true;
    redraw();
  }
  try {
    HTreSummary s = co_await HotelTreasuryService::summary(pid_);
    if (!self) co_return;
    if (!s.treasuries.isEmpty() && !s.find(selectedId_)) {
      selectedId_.clear();
      ledger_.reset();
    }
    if (!s.treasuries.isEmpty() && repTreasuryId_.isEmpty())
      repTreasuryId_ = s.treasuries.first().id;
    summary_ = std::move(s);
    error_.clear();
  } catch (...) {
    if (!self) co_return;
    loading_ = false;
    if (!silent || !summary_) error_ = HotelTreasuryService::err(std::current_exception());
    redraw();
    co_return;
  }
  loading_ = false;
  redraw();
  if (!selectedId_.isEmpty()) loadLedger(); // the open statement follows every reload
}

QCoro::Task<void> HotelTreasuriesScreen::loadLedger() {
  if (selectedId_.isEmpty()) co_return;
  QPointer<HotelTreasuriesScreen> self = this;
  const QString id = selectedId_;
  const QString period = period_;
  const auto [from, to] = tre::range(period, QDate::currentDate());
  try {
    HTreLedger l = co_await HotelTreasuryService::ledger(id, from, to);
    // A statement of another treasury, or of an earlier period choice, is late.
    if (!self || selectedId_ != id || period_ != period) co_return;
    ledger_ = std::move(l);
    redraw();
  } catch (...) {
    // The card keeps what it shows until the next reload.
  }
}

void HotelTreasuriesScreen::tick() {
  if (busy() || !isVisible()) return;
  load(true);
}

void HotelTreasuriesScreen::tapTreasury(const QString &id) {
  ledger_.reset();
  if (id == selectedId_) {
    selectedId_.clear();
    redraw();
    return;
  }
  selectedId_ = id;
  redraw();
  loadLedger();
}

void HotelTreasuriesScreen::showStatement(const QString &id) {
  tab_ = u"tre"_s;
  selectedId_ = id;
  ledger_.reset();
  redraw();
  loadLedger();
}

void HotelTreasuriesScreen::setPeriod(const QString &period) {
  period_ = period;
  redraw();
  loadLedger();
}

void HotelTreasuriesScreen::setTab(const QString &tab) {
  tab_ = tab;
  redraw();
  if (tab_ == "rep"_L1) loadReport();
}

// --- Running actions ---

QCoro::Task<void> HotelTreasuriesScreen::run(Action action, Message message) {
  QPointer<HotelTreasuriesScreen> self = this;
  const BusyRunner::Action reload = [this]() -> QCoro::Task<void> {
    co_await load(true);
    if (tab_ == "rep"_L1) co_await loadReport();
  };
  const BusyRunner::Message shown = std::move(message);
  try {
    co_await runner_->runThen(action, reload, shown);
  } catch (...) {
    if (self) toast(HotelTreasuryService::err(std::current_exception()));
  }
}

QCoro::Task<void> HotelTreasuriesScreen::run(Action action, QString ok) {
  const Message message = [ok] { return std::optional<QString>(ok); };
  co_await run(std::move(action), message);
}

QCoro::Task<bool> HotelTreasuriesScreen::ask(QDialog *dialog) {
  dialog_ = dialog;
  QPointer<QDialog> alive = dialog;
  const int result = co_await Dialogs::await(dialog);
  // Deleted once the caller has read what it asked for.
  if (alive) alive->deleteLater();
  co_return result == QDialog::Accepted;
}

QCoro::Task<void> HotelTreasuriesScreen::enable() {
  const QString pid = pid_;
  const Action action = [pid]() { return HotelTreasuryService::enable(pid); };
  co_await run(action, u"تم تفعيل الخزائن"_s);
}

QCoro::Task<void> HotelTreasuriesScreen::editTreasury(bool create) {
  if (!summary_) co_return;
  QPointer<HotelTreasuriesScreen> self = this;
  const HTre *current = create ? nullptr : selected();
  if (!create && !current) co_return;
  std::optional<HTre> treasury;
  if (current) treasury = *current;
  auto *dlg = new TreasuryEditDialog(treasury, this);
  const bool confirmed = co_await ask(dlg);
  if (!self || !confirmed) co_return;
  const TreasuryEditDialog::Result r = dlg->request();
  const QString pid = pid_;
  if (!treasury) {
    const Action action = [pid, r]() {
      return HotelTreasuryService::create(pid, r.color, r.name, r.opening, r.owner, r.receptionOk);
    };
    co_await run(action, u"تم إنشاء الخزينة"_s);
    co_return;
  }
  const QString id = treasury->id;
  const Action action = [id, r]() {
    return HotelTreasuryService::update(id, r.active, r.color, r.name, r.owner, r.receptionOk);
  };
  co_await run(action, u"تم الحفظ"_s);
}

QCoro::Task<void> HotelTreasuriesScreen::transfer() {
  if (!summary_) co_return;
  QPointer<HotelTreasuriesScreen> self = this;
  if (tre::sources(*summary_).isEmpty()) {
    toast(u"لا تملك صلاحية التحويل من أي خزينة"_s);
    co_return;
  }
  auto *dlg = new TransferDialog(*summary_, selectedId_, this);
  const bool confirmed = co_await ask(dlg);
  if (!self || !confirmed) co_return;
  const HotelTreasuryService::TransferAsk request = dlg->request();
  if (request.to.isEmpty()) co_return;
  auto status = std::make_shared<QString>();
  const Action action = [request, status]() -> QCoro::Task<void> {
    *status = co_await HotelTreasuryService::transfer(request);
  };
  const Message message = [status] {
    return std::optional<QString>(*status == "pending"_L1 ? u"أُرسل التحويل بانتظار قبول المستلم"_s
                                                          : u"تم التحويل"_s);
  };
  co_await run(action, message);
}

QCoro::Task<void> HotelTreasuriesScreen::move(bool deposit) {
  if (!summary_) co_return;
  QPointer<HotelTreasuriesScreen> self = this;
  if (tre::movable(*summary_).isEmpty()) {
    toast(u"لا تملك صلاحية على أي خزينة"_s);
    co_return;
  }
  auto *dlg = new MoveDialog(*summary_, deposit, selectedId_, this);
  const bool confirmed = co_await ask(dlg);
  if (!self || !confirmed) co_return;
  const MoveDialog::Result r = dlg->request();
  const Action action = [deposit, r]() {
    return deposit ? HotelTreasuryService::deposit(r.tid, r.amount, r.reason, r.note)
                   : HotelTreasuryService::withdraw(r.tid, r.amount, r.reason, r.note);
  };
  co_await run(action, u"تم الحفظ"_s);
}

QCoro::Task<void> HotelTreasuriesScreen::count(bool handover) {
  const HTre *t = selected();
  if (!t) co_return;
  QPointer<HotelTreasuriesScreen> self = this;
  const HTre treasury = *t;
  auto *dlg = new CountDialog(treasury, handover, this);
  const bool confirmed = co_await ask(dlg);
  if (!self || !confirmed) co_return;
  const CountDialog::Result r = dlg->request();
  auto diff = std::make_shared<qint64>(0);
  const QString id = treasury.id;
  const Action action = [handover, id, r, diff]() -> QCoro::Task<void> {
    *diff = handover ? co_await HotelTreasuryService::handover(id, r.counted, r.note)
                     : co_await HotelTreasuryService::count(id, r.counted, r.note);
  };
  const Message message = [handover, diff] {
    return std::optional<QString>(tre::countResult(handover, *diff));
  };
  co_await run(action, message);
}

QCoro::Task<void> HotelTreasuriesScreen::editBank(std::optional<HTre> account) {
  QPointer<HotelTreasuriesScreen> self = this;
  auto *dlg = new BankDialog(account, this);
  const bool confirmed = co_await ask(dlg);
  if (!self || !confirmed) co_return;
  const HotelTreasuryService::BankEdit edit = dlg->request();
  const QString pid = pid_;
  const Action action = [pid, edit]() { return HotelTreasuryService::bankSave(pid, edit); };
  co_await run(action, u"تم الحفظ"_s);
}

QCoro::Task<void> HotelTreasuriesScreen::respond(QString transferId, bool accept) {
  const Action action = [transferId, accept]() {
    return HotelTreasuryService::respond(transferId, accept);
  };
  co_await run(action, accept ? u"تم تأكيد الاستلام"_s : u"أُعيد المبلغ إلى الخزينة المرسِلة"_s);
}

// --- Drawing ---

int HotelTreasuriesScreen::cardsPerRow() const {
  return std::max(1, (width() - 60) / 242);
}

void HotelTreasuriesScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The cards flow in rows: a new width may fit another number of them.
  if (cardsPerRow() != shownPerRow_) {
    shownPerRow_ = cardsPerRow();
    redraw();
  }
}

void HotelTreasuriesScreen::redraw() {
  const int at = scroll_->verticalScrollBar()->value();
  QWidget *old = scroll_->takeWidget();
  if (old) old->deleteLater();
  QWidget *view = buildView();
  view->setObjectName(u"treasuriesBody"_s);
  scroll_->setWidget(view);
  scroll_->verticalScrollBar()->setValue(at);
}

QPushButton *HotelTreasuriesScreen::button(const QString &text, std::function<void()> tap,
                                           const char *look) {
  const QLatin1String kind(look);
  vk::BtnLook style;
  style.small = true;
  if (kind == "ok"_L1) style.color = HsC::green;
  if (kind == "danger"_L1) {
    style.color = HsC::red;
    style.outlined = true;
  }
  QPushButton *b = vk::btn(text, std::move(tap), style);
  if (kind == "plain"_L1) {
    HsButtonStyle plain = HsC::ghostBtn();
    plain.paddingV = 6;
    plain.paddingH = 12;
    plain.fontSize = 12;
    plain.applyTo(b);
  }
  b->setEnabled(!busy());
  return b;
}

QWidget *HotelTreasuriesScreen::buildView() {
  auto *page = new QWidget;
  auto *col = new QVBoxLayout(page);
  col->setContentsMargins(20, 16, 20, 20);
  col->setSpacing(12);
  const auto titleCard = [](const QString &note) {
    return vk::card({vk::heading(u"🏦 الخزائن"_s), vk::note(note)});
  };
  if (loading_ && !summary_) {
    col->addStretch(1);
    col->addWidget(spinner());
    col->addStretch(1);
    return page;
  }
  if (!summary_) {
    auto *retry = button(
        u"إعادة المحاولة"_s, [this] { load(); }, "primary");
    retry->setObjectName(u"retry"_s);
    Card *c = vk::card({vk::heading(u"تعذّر تحميل الخزائن"_s), vk::note(error_)});
    named(c, u"loadError"_s);
    c->column()->addLayout(actionRow({retry}));
    col->addWidget(c);
    col->addStretch(1);
    return page;
  }
  if (!summary_->accounting) {
    col->addWidget(titleCard(u"الخزائن مبنية على المحاسبة (كل خزينة حساب نقدي، وكل تحويل قيد "
                             u"مزدوج). فعّل المحاسبة أولًا من صفحة الحسابات ثم ارجع إلى هنا."_s));
    col->addStretch(1);
    return page;
  }
  if (!summary_->enabled) {
    Card *c = titleCard(
        u"لم تُفعَّل الخزائن بعد. سيُنشأ: خزينة الاستقبال (هي حساب النقدية الحالي وتتجمّع فيها "
        u"المقبوضات النقدية تلقائيًا)، وخزينة الإدارة، وخزينة المحاسب، والحساب المصرفي. ويمكنك "
        u"لاحقًا إضافة خزائن بأي اسم."_s);
    if (summary_->isManager) {
      auto *b = button(
          u"تفعيل الخزائن"_s, [this] { enable(); }, "primary");
      b->setObjectName(u"enable"_s);
      c->column()->addLayout(actionRow({b}));
    } else {
      c->column()->addWidget(vk::note(u"التفعيل للمدير فقط."_s));
    }
    col->addWidget(c);
    col->addStretch(1);
    return page;
  }
  col->addWidget(actionBar());
  QHash<QString, int> badges;
  badges.insert(u"pen"_s, int(summary_->pending.size()));
  QList<std::pair<QString, QString>> tabs{{u"tre"_s, u"الخزائن والحركات"_s},
                                          {u"pen"_s, u"بانتظار القبول"_s}};
  if (summary_->canBank) tabs.append({u"bnk"_s, u"الحسابات المصرفية"_s});
  tabs.append({u"rep"_s, u"التقارير"_s});
  col->addWidget(vk::choiceRow(
      tabs, tab_, [this](const QString &key) { setTab(key); }, nullptr, badges));
  if (tab_ == "pen"_L1)
    col->addWidget(pendingTab());
  else if (tab_ == "bnk"_L1)
    col->addWidget(bankTab());
  else if (tab_ == "rep"_L1)
    col->addWidget(reportsTab());
  else
    col->addWidget(treasuryTab());
  col->addStretch(1);
  return page;
}

QWidget *HotelTreasuriesScreen::actionBar() {
  auto *bar = new QWidget;
  bar->setObjectName(u"actionBar"_s);
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(
      label(u"🏦 الخزائن"_s, u"font-size:16pt;font-weight:800;color:%1;"_s.arg(HsC::ink.name())));
  row->addStretch(1);
  const tre::BarActions a = tre::barActions(*summary_);
  const auto add = [&](const char *name, const QString &text, std::function<void()> tap,
                       const char *look) {
    QPushButton *b = button(text, std::move(tap), look);
    b->setObjectName(QLatin1String(name));
    row->addWidget(b);
  };
  if (a.transfer)
    add(
        "transfer", u"⇄ تحويل بين الخزائن"_s, [this] { transfer(); }, "primary");
  if (a.move) {
    add(
        "deposit", u"＋ إيداع"_s, [this] { move(true); }, "ok");
    add(
        "withdraw", u"－ سحب / مصروف"_s, [this] { move(false); }, "danger");
  }
  if (a.reviewOnly) {
    QLabel *n = vk::note(u"مراجعة فقط — لا عمليات"_s);
    n->setObjectName(u"reviewOnly"_s);
    row->addWidget(n);
  }
  if (a.create)
    add(
        "create", u"⊞ خزينة جديدة"_s, [this] { editTreasury(true); }, "plain");
  if (busy()) {
    QWidget *s = spinner();
    s->setObjectName(u"busySpinner"_s);
    row->addWidget(s);
  }
  return bar;
}

QWidget *HotelTreasuriesScreen::treasuryTab() {
  if (summary_->treasuries.isEmpty())
    return vk::card({vk::note(u"لا توجد خزائن مسندة إليك. اطلب من المدير أن يسند لك خزينة."_s)});
  auto *tab = new QWidget;
  auto *col = new QVBoxLayout(tab);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);

  auto *banner = new QFrame;
  banner->setObjectName(u"totalBanner"_s);
  banner->setStyleSheet(
      u"QFrame#totalBanner{background:%1;border-radius:14px;}"_s.arg(HsC::navy.name()));
  auto *bannerRow = new QHBoxLayout(banner);
  bannerRow->setContentsMargins(20, 14, 20, 14);
  auto *totals = new QVBoxLayout;
  totals->addWidget(label(u"إجمالي السيولة في الخزائن"_s, u"color:#C9D4F5;font-size:10pt;"_s));
  QLabel *total =
      label(tre::shownMoney(summary_->total()), u"color:white;font-size:20pt;font-weight:800;"_s);
  total->setObjectName(u"total"_s);
  totals->addWidget(total);
  bannerRow->addLayout(totals);
  bannerRow->addStretch(1);
  if (summary_->transit != 0) {
    auto *transit = new QVBoxLayout;
    transit->addWidget(
        label(u"في الطريق (معلّق)"_s, u"color:#FBBF24;font-size:10pt;font-weight:700;"_s));
    QLabel *amount = label(tre::shownMoney(summary_->transit),
                           u"color:#FBBF24;font-size:14pt;font-weight:800;"_s);
    amount->setObjectName(u"transit"_s);
    transit->addWidget(amount);
    bannerRow->addLayout(transit);
  }
  col->addWidget(banner);

  auto *cards = new QWidget;
  auto *grid = new QGridLayout(cards);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(10);
  const int perRow = cardsPerRow();
  for (qsizetype i = 0; i < summary_->treasuries.size(); ++i)
    grid->addWidget(treasuryCard(summary_->treasuries.at(i)), int(i / perRow), int(i % perRow));
  grid->setColumnStretch(perRow, 1);
  col->addWidget(cards);

  if (const HTre *t = selected())
    col->addWidget(ledgerCard(*t));
  else
    col->addWidget(vk::card({vk::note(u"اضغط على خزينة لعرض حركاتها وتنفيذ الجرد أو التعديل."_s)}));
  return tab;
}

QWidget *HotelTreasuriesScreen::treasuryCard(const HTre &t) {
  const bool on = t.id == selectedId_;
  const QColor colour = tre::colorOf(t.color);
  auto *card = new TapCard([this, id = t.id] { tapTreasury(id); });
  card->setObjectName(u"treasury_"_s + t.id);
  card->setFixedWidth(232);
  card->setStyleSheet(
      u"QFrame#treasury_%1{background:%2;border:%3px solid %4;border-radius:14px;}"_s.arg(
          t.id, on ? u"#F0F5FF"_s : u"white"_s, on ? u"2"_s : u"1"_s,
          on ? HsC::blue.name() : HsC::line.name()));
  auto *col = new QVBoxLayout(card);
  col->setContentsMargins(0, 0, 0, 12);
  col->setSpacing(6);
  auto *strip = new QFrame(card);
  strip->setFixedHeight(5);
  strip->setStyleSheet(
      u"background:%1;border-top-left-radius:13px;border-top-right-radius:13px;"_s.arg(
          colour.name()));
  col->addWidget(strip);
  auto *inner = new QVBoxLayout;
  inner->setContentsMargins(14, 4, 14, 0);
  inner->setSpacing(4);
  auto *top = new QHBoxLayout;
  top->addWidget(label(kindIcon(t.kind), u"font-size:16pt;color:%1;"_s.arg(colour.name())));
  top->addStretch(1);
  if (!t.active) top->addWidget(new Chip(u"موقوفة"_s, HsC::muted, card));
  inner->addLayout(top);
  inner->addWidget(
      label(t.name, u"font-weight:800;color:%1;font-size:11pt;"_s.arg(HsC::ink.name())));
  QLabel *balance =
      label(tre::shownMoney(t.balance), u"font-weight:800;font-size:16pt;color:%1;"_s.arg(
                                            t.balance < 0 ? HsC::red.name() : HsC::ink.name()));
  balance->setObjectName(u"balance"_s);
  inner->addWidget(balance);
  inner->addWidget(label(tre::cardLine(t), u"color:%1;font-size:9pt;"_s.arg(HsC::muted.name())));
  col->addLayout(inner);
  return card;
}

QWidget *HotelTreasuriesScreen::ledgerCard(const HTre &t) {
  Card *card = vk::card({});
  named(card, u"ledgerCard"_s);
  auto *head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(label(u"حركات "_s + t.name,
                        u"font-weight:800;font-size:12pt;color:%1;"_s.arg(HsC::ink.name())));
  head->addWidget(
      vk::choiceRow(
          {{u"today"_s, u"اليوم"_s}, {u"7"_s, u"\u200F7 أيام"_s}, {u"month"_s, u"هذا الشهر"_s}},
          period_, [this](const QString &key) { setPeriod(key); }),
      1);
  if (tre::canCount(t)) {
    QPushButton *b = button(
        u"☑ جرد وإقفال"_s, [this] { count(false); }, "plain");
    b->setObjectName(u"count"_s);
    head->addWidget(b);
  }
  if (tre::canHandover(t)) {
    QPushButton *b = button(
        u"📥 تسليم الدرج"_s, [this] { count(true); }, "primary");
    b->setObjectName(u"handover"_s);
    head->addWidget(b);
  }
  if (summary_->isManager) {
    QPushButton *b = button(
        u"✎ تعديل"_s, [this] { editTreasury(false); }, "plain");
    b->setObjectName(u"edit"_s);
    head->addWidget(b);
  }
  card->column()->addLayout(head);
  if (!ledger_) {
    card->column()->addWidget(spinner());
    return card;
  }
  if (ledger_->rows.isEmpty()) {
    card->column()->addWidget(
        vk::note(u"لا توجد حركات في هذه الفترة. الرصيد "_s + tre::shownMoney(ledger_->closing)));
    return card;
  }
  // The server sends the oldest first; the newest is shown on top.
  for (auto it = ledger_->rows.crbegin(); it != ledger_->rows.crend(); ++it) {
    const HTreRow &r = *it;
    const bool in = r.debit > 0;
    auto *tile = new QFrame;
    tile->setObjectName(u"ledgerRow"_s);
    tile->setStyleSheet(u"QFrame#ledgerRow{border-bottom:1px solid %1;}"_s.arg(HsC::line.name()));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(10);
    const QColor tone = r.isTransfer ? HsC::blue : (in ? HsC::green : HsC::red);
    QLabel *badge = label(r.isTransfer ? u"⇄"_s : (in ? u"↙"_s : u"↗"_s),
                          u"background:%1;color:%2;border-radius:16px;font-size:13pt;"
                          u"font-weight:700;"_s.arg(HsC::tagBg(tone).name(), tone.name()));
    badge->setFixedSize(32, 32);
    badge->setAlignment(Qt::AlignCenter);
    row->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(label(r.desc, u"font-weight:700;color:%1;"_s.arg(HsC::ink.name())));
    texts->addWidget(lead(label(r.date, u"color:%1;font-size:9pt;"_s.arg(HsC::muted.name()))));
    row->addLayout(texts, 1);
    QLabel *amount =
        label((in ? u"+"_s : u"−"_s) + fmtMillis(in ? r.debit : r.credit),
              u"font-weight:800;color:%1;"_s.arg(in ? HsC::green.name() : HsC::red.name()));
    amount->setObjectName(u"rowAmount"_s);
    row->addWidget(amount);
    card->column()->addWidget(tile);
  }
  return card;
}

QWidget *HotelTreasuriesScreen::pendingTab() {
  if (summary_->pending.isEmpty()) return vk::card({vk::note(u"لا توجد تحويلات معلّقة."_s)});
  auto *tab = new QWidget;
  auto *col = new QVBoxLayout(tab);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  for (const HTrPending &p : summary_->pending) {
    auto *card = new QFrame;
    card->setObjectName(u"pending_"_s + p.id);
    card->setStyleSheet(u"QFrame#pending_%1{background:#FFF4E0;border:1px solid #D97706;"
                        u"border-radius:14px;}"_s.arg(p.id));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    auto *texts = new QVBoxLayout;
    texts->addWidget(label(fmtMillis(p.amount) + u' ' + HotelProfile::currencySymbol() +
                               u"  من "_s + p.from + u" إلى "_s + p.to,
                           u"font-weight:800;color:%1;"_s.arg(HsC::ink.name())));
    QString method;
    if (p.method == "bank"_L1) {
      method = u"🏦 تحويل مصرفي"_s +
               (p.ref && !p.ref->isEmpty() ? u" · إيصال رقم "_s + *p.ref : u" · بلا رقم إيصال"_s);
      if (p.fee > 0) method += u" · رسوم "_s + fmtMillis(p.fee);
    } else {
      method = u"💵 نقدي"_s;
    }
    QString line = method + u"  ·  "_s + p.note.value_or(QString());
    if (p.createdAt) line += u"  ·  "_s + hs::dt(*p.createdAt) + u' ' + hs::hm(*p.createdAt);
    QLabel *sub = label(line, u"color:%1;font-size:9pt;"_s.arg(HsC::muted.name()));
    sub->setObjectName(u"pendingLine"_s);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    const QString id = p.id;
    if (p.canRespond) {
      QPushButton *yes = button(
          u"✓ استلمت المبلغ"_s, [this, id] { respond(id, true); }, "ok");
      yes->setObjectName(u"accept"_s);
      row->addWidget(yes);
    }
    if (p.canRespond || p.mine) {
      QPushButton *no = button(
          p.canRespond ? u"✕ رفض وإعادة المبلغ"_s : u"✕ إلغاء التحويل"_s,
          [this, id] { respond(id, false); }, "danger");
      no->setObjectName(u"refuse"_s);
      row->addWidget(no);
    } else {
      row->addWidget(label(u"بانتظار المستلم"_s, u"color:%1;"_s.arg(HsC::muted.name())));
    }
    col->addWidget(card);
  }
  col->addWidget(vk::note(u"المبلغ المعلّق خرج من الخزينة المرسِلة ولم يدخل المستلِمة بعد (حساب «في "
                          u"الطريق»)، ويُرحَّل قيده النهائي عند القبول."_s));
  return tab;
}

QWidget *HotelTreasuriesScreen::bankTab() {
  auto *tab = new QWidget;
  auto *col = new QVBoxLayout(tab);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  auto *head = new QHBoxLayout;
  head->addWidget(vk::note(u"كل حساب مصرفي له رصيد وحركات مثل أي خزينة، ويظهر في «المصرف المستخدم» "
                           u"عند التحويل المصرفي. يضيفه المدير أو المحاسب."_s),
                  1);
  QPushButton *add = button(
      u"＋ حساب مصرفي جديد"_s, [this] { editBank(std::nullopt); }, "primary");
  add->setObjectName(u"newBank"_s);
  head->addWidget(add);
  col->addLayout(head);
  bool any = false;
  for (const HTre &t : summary_->treasuries) {
    if (!t.isBank()) continue;
    any = true;
    Card *card = vk::card({});
    named(card, u"bank_"_s + t.id);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(label(u"🏦"_s, u"font-size:22pt;"_s));
    auto *texts = new QVBoxLayout;
    QString title = t.bankName.value_or(t.name);
    if (t.branch && !t.branch->isEmpty()) title += u" · "_s + *t.branch;
    if (!t.active) title += u"  (موقوف)"_s;
    QLabel *name = label(title, u"font-weight:800;color:%1;"_s.arg(HsC::ink.name()));
    name->setObjectName(u"bankTitle"_s);
    texts->addWidget(name);
    const auto orDash = [](const std::optional<QString> &v) {
      return v && !v->isEmpty() ? *v : u"—"_s;
    };
    const QString grey = u"color:%1;font-size:9pt;"_s.arg(HsC::muted.name());
    texts->addWidget(label(u"صاحب الحساب: "_s + orDash(t.holder), grey));
    texts->addWidget(
        label(u"رقم الحساب: "_s + orDash(t.accountNo) + u"   ·   IBAN: "_s + orDash(t.iban), grey));
    row->addLayout(texts, 1);
    auto *figure = new QVBoxLayout;
    figure->addWidget(label(u"الرصيد"_s, grey));
    figure->addWidget(label(tre::shownMoney(t.balance),
                            u"font-weight:800;font-size:15pt;color:%1;"_s.arg(HsC::ink.name())));
    row->addLayout(figure);
    const HTre account = t;
    QPushButton *edit = button(
        u"تعديل"_s, [this, account] { editBank(account); }, "plain");
    edit->setObjectName(u"editBank"_s);
    QPushButton *moves = button(
        u"الحركات"_s, [this, id = t.id] { showStatement(id); }, "plain");
    moves->setObjectName(u"bankMoves"_s);
    row->addWidget(edit);
    row->addWidget(moves);
    card->column()->addLayout(row);
    col->addWidget(card);
  }
  if (!any) col->addWidget(vk::card({vk::note(u"لا توجد حسابات مصرفية بعد."_s)}));
  col->addWidget(vk::note(u"كل تعديل يُسجَّل باسم من أجراه. لا يُوقَف حساب رصيده غير صفر أو عليه "
                          u"تحويلات معلّقة."_s));
  return tab;
}
