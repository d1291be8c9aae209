/*
 * Draws the treasuries page from one summary and runs the page's actions through a BusyRunner.
 * load() fetches the summary, hands it to the boxes and reports tabs, stores it and calls
 * redraw(), which rebuilds the page content for the chosen tab. The tab widgets are made once and
 * outlive those rebuilds, so redraw() takes them out of the old content before new content is
 * shown. Actions go through run(), or through submit() when a dialog asks first, and both end in a
 * quiet reload. Buttons read busy() as they are built, so a change of that state shows only after
 * a redraw.
 */
#include "features/treasury/hotel_treasuries_screen.h"

#include "core/ui/busy_runner.h"
#include "core/ui/card.h"
#include "core/ui/chip.h"
#include "core/ui/dialogs.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/state_pane.h"
#include "core/ui/view_kit.h"
#include "features/treasury/treasury_dialogs.h"
#include "features/treasury/treasury_rules.h"
#include "features/treasury/treasury_tab_banks.h"
#include "features/treasury/treasury_tab_boxes.h"
#include "features/treasury/treasury_tab_pending.h"
#include "features/treasury/treasury_tab_reports.h"
#include "features/treasury/treasury_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using tre::label;
using tre::spinner;

// The order matters: redraw() uses the scroll area, the pane and the four tabs, and buttons ask
// the runner whether it is busy, so all of these must exist before the first redraw(). That call
// shows the loading state, since loading_ starts true with no summary. load() is then started
// without being waited for.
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
  auto *body = new QWidget;
  body->setObjectName(u"treasuriesBody"_s);
  auto *bodyCol = new QVBoxLayout(body);
  bodyCol->setContentsMargins(20, 16, 20, 20);
  pane_ = new StatePane(body);
  bodyCol->addWidget(pane_);
  scroll_->setWidget(body);
  runner_ = new BusyRunner(this, [this] { redraw(); });
  runner_->setMessageFirst(true);
  boxes_ = new TreasuryTabBoxes(*this);
  pending_ = new TreasuryTabPending(*this);
  banks_ = new TreasuryTabBanks(*this);
  reports_ = new TreasuryTabReports(*this);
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

// --- Loading ---

QCoro::Task<void> HotelTreasuriesScreen::load(bool silent) {
  // The page may be destroyed while the request is under way. After the wait, members may be
  // touched only if this pointer is still set, on the failure path as well.
  QPointer<HotelTreasuriesScreen> self = this;
  if (!silent && summary_) {
    loading_ = true;
    redraw();
  }
  try {
    HTreSummary s = co_await HotelTreasuryService::summary(pid_);
    if (!self) co_return;
    // The tabs look at the new summary while s still holds it; the move below leaves s unusable.
    boxes_->keepIn(s);
    reports_->keepIn(s);
    summary_ = std::move(s);
    error_.clear();
  } catch (...) {
    if (!self) co_return;
    loading_ = false;
    // A quiet failure normally leaves error_ alone. With no summary to keep on screen, the
    // sentence is stored even then, because the pane has nothing else to show.
    if (!silent || !summary_) error_ = HotelTreasuryService::err(std::current_exception());
    redraw();
    co_return;
  }
  loading_ = false;
  redraw();
  // Not awaited: load() ends once the summary is drawn, and the statement may still be on its way.
  boxes_->loadLedger(); // the open statement follows every reload
}

void HotelTreasuriesScreen::tick() {
  // A hidden page skips its turn too. The timer keeps running, so once the page is visible again
  // the next reload may be up to kReloadMs away.
  if (busy() || !isVisible()) return;
  load(true);
}

void HotelTreasuriesScreen::showStatement(const QString &id) {
  tab_ = u"tre"_s;
  // The account is selected before redraw(), so the tab is drawn with the new choice, and its
  // statement is requested last.
  boxes_->select(id);
  redraw();
  boxes_->loadLedger();
}

void HotelTreasuriesScreen::setTab(const QString &tab) {
  tab_ = tab;
  redraw();
  if (tab_ == "rep"_L1) reports_->loadReport();
}

// --- Running actions ---

QCoro::Task<void> HotelTreasuriesScreen::run(Action action, Message message) {
  QPointer<HotelTreasuriesScreen> self = this;
  // load() catches its own failures, so a summary reload that fails after a successful action does
  // not reach the catch below as if the action had failed. The lambda stays in a local because a
  // coroutine lambda reads its captures from the lambda object, which must last until the wait
  // ends.
  const BusyRunner::Action reload = [this]() -> QCoro::Task<void> {
    co_await load(true);
    if (tab_ == "rep"_L1) co_await reports_->loadReport();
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

QCoro::Task<void> HotelTreasuriesScreen::submit(FormDialog *dialog, Action action,
                                                Message message) {
  QPointer<HotelTreasuriesScreen> self = this;
  // dialog_ is a QPointer and turns null by itself when the dialog is deleted, so nothing here
  // resets it.
  dialog_ = dialog;
  dialog->setSubmit(std::move(action), HotelTreasuryService::err);
  auto asking = dialog->ask();
  const std::optional<bool> done = co_await std::move(asking);
  // Both an empty answer and false mean that nothing was confirmed, so there is no reload and no
  // message.
  if (!self || !done || !*done) co_return;
  // The real action already ran inside the open dialog. run() gets an empty one and serves only
  // for its reload and message; passing the action again would send the change twice.
  const Action nothing = []() -> QCoro::Task<void> { co_return; };
  co_await run(nothing, std::move(message));
}

QCoro::Task<void> HotelTreasuriesScreen::submit(FormDialog *dialog, Action action, QString ok) {
  const Message message = [ok] { return std::optional<QString>(ok); };
  co_await submit(dialog, std::move(action), message);
}

QCoro::Task<void> HotelTreasuriesScreen::enable() {
  const QString pid = pid_;
  const Action action = [pid]() { return HotelTreasuryService::enable(pid); };
  co_await run(action, u"تم تفعيل الخزائن"_s);
}

QCoro::Task<void> HotelTreasuriesScreen::transfer() {
  if (!summary_) co_return;
  if (tre::sources(*summary_).isEmpty()) {
    toast(u"لا تملك صلاحية التحويل من أي خزينة"_s);
    co_return;
  }
  auto *dlg = new TransferDialog(*summary_, boxes_->selectedId(), this);
  // The action writes the status and the message reads it after the dialog has closed.
  // std::function copies its lambda, so a shared pointer is needed for the copies to see the same
  // string.
  auto status = std::make_shared<QString>();
  const Action action = [dlg, status]() -> QCoro::Task<void> {
    const HotelTreasuryService::TransferAsk request = dlg->request();
    // With no destination nothing is sent and status stays empty. The message then returns
    // nothing, so no success is announced for a transfer that never went out.
    if (request.to.isEmpty()) co_return;
    *status = co_await HotelTreasuryService::transfer(request);
  };
  const Message message = [status] {
    if (status->isEmpty()) return std::optional<QString>();
    return std::optional<QString>(*status == "pending"_L1 ? u"أُرسل التحويل بانتظار قبول المستلم"_s
                                                          : u"تم التحويل"_s);
  };
  co_await submit(dlg, action, message);
}

QCoro::Task<void> HotelTreasuriesScreen::depositOrWithdraw(bool deposit) {
  if (!summary_) co_return;
  if (tre::movable(*summary_).isEmpty()) {
    toast(u"لا تملك صلاحية على أي خزينة"_s);
    co_return;
  }
  auto *dlg = new MoveDialog(*summary_, deposit, boxes_->selectedId(), this);
  // The dialog is read when the action runs, not when it is built, so a second try after a refusal
  // sends what is typed by then. r.reason goes out as the source of a deposit or the category of a
  // withdrawal.
  const Action action = [dlg, deposit]() {
    const MoveDialog::Result r = dlg->request();
    return deposit ? HotelTreasuryService::deposit(r.tid, r.amount, r.reason, r.note)
                   : HotelTreasuryService::withdraw(r.tid, r.amount, r.reason, r.note);
  };
  co_await submit(dlg, action, u"تم الحفظ"_s);
}

// --- Drawing ---

int HotelTreasuriesScreen::cardsPerRow() const {
  // Integer division counts whole cards: a width of 1000 gives 940 / 242 = 3, and 544 is the first
  // width that fits two. A width of 300 gives 0, which is raised to 1 so a row is never empty.
  return std::max(1, (width() - 60) / 242);
}

void HotelTreasuriesScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The cards flow in rows: a new width may fit another number of them.
  if (cardsPerRow() != shownPerRow_) {
    // shownPerRow_ starts at 0 and cardsPerRow() is at least 1, so the first resize redraws. Later
    // ones do so only when the number changes, not at each pixel of a drag.
    shownPerRow_ = cardsPerRow();
    redraw();
  }
}

TreasuryTab *HotelTreasuriesScreen::shownTab() {
  if (tab_ == "pen"_L1) return pending_;
  if (tab_ == "bnk"_L1) return banks_;
  if (tab_ == "rep"_L1) return reports_;
  return boxes_;
}

void HotelTreasuriesScreen::redraw() {
  // Replacing the content can move the scroll bar, so its place is kept and put back at the end.
  // setValue() limits it to the new range if the page became shorter.
  const int at = scroll_->verticalScrollBar()->value();
  // The tabs keep their choices: they leave the page before it goes.
  for (TreasuryTab *t :
       {static_cast<TreasuryTab *>(boxes_), static_cast<TreasuryTab *>(pending_),
        static_cast<TreasuryTab *>(banks_), static_cast<TreasuryTab *>(reports_)}) {
    // Making the tab a child of the screen again keeps it from being deleted along with the old
    // page it sat in.
    t->setShown(false);
    t->setParent(this);
  }
  // Loading and error panes appear only while there is no summary. Once one has arrived, the
  // content stays up during a reload.
  if (loading_ && !summary_)
    pane_->showLoading();
  else if (!summary_)
    pane_->showError(
        error_, [this] { load(); }, u"تعذّر تحميل الخزائن"_s);
  else
    pane_->showContent(buildView());
  scroll_->verticalScrollBar()->setValue(at);
}

QPushButton *HotelTreasuriesScreen::button(const QString &text, std::function<void()> tap,
                                           const char *look) {
  // "primary" matches no branch and keeps the default look, as would a misspelt name.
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

// Needs summary_ to be set, which redraw() checks. The cases are tested in order: without
// accounting there is only the notice, without activation only the offer to activate, and the
// action bar and tabs come after both.
QWidget *HotelTreasuriesScreen::buildView() {
  auto *page = new QWidget;
  auto *col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  const auto titleCard = [](const QString &note) {
    return vk::card({vk::heading(u"🏦 الخزائن"_s), vk::note(note)});
  };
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
  // Counts the whole pending list, including transfers this user cannot answer: three entries show
  // 3 even if canRespond is true for one.
  badges.insert(u"pen"_s, int(summary_->pending.size()));
  QList<std::pair<QString, QString>> tabs{{u"tre"_s, u"الخزائن والحركات"_s},
                                          {u"pen"_s, u"بانتظار القبول"_s}};
  if (summary_->canBank) tabs.append({u"bnk"_s, u"الحسابات المصرفية"_s});
  tabs.append({u"rep"_s, u"التقارير"_s});
  col->addWidget(vk::choiceRow(
      tabs, tab_, [this](const QString &key) { setTab(key); }, nullptr, badges));
  TreasuryTab *shown = shownTab();
  // The layout makes the tab a child of this page until the next redraw() takes it back. The other
  // tabs stay with the screen, hidden.
  col->addWidget(shown);
  shown->setShown(true);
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
  // The by-reference capture is fine because add is used only within this method; the tap handlers
  // outlive it and capture the screen instead.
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
        "deposit", u"＋ إيداع"_s, [this] { depositOrWithdraw(true); }, "ok");
    add(
        "withdraw", u"－ سحب / مصروف"_s, [this] { depositOrWithdraw(false); }, "danger");
  }
  if (a.reviewOnly) {
    QLabel *n = vk::note(u"مراجعة فقط — لا عمليات"_s);
    n->setObjectName(u"reviewOnly"_s);
    row->addWidget(n);
  }
  if (a.create)
    add(
        "create", u"⊞ خزينة جديدة"_s, [this] { boxes_->editTreasury(true); }, "plain");
  // The spinner is not toggled: it exists only in a bar that was built while an action ran.
  if (busy()) {
    QWidget *s = spinner();
    s->setObjectName(u"busySpinner"_s);
    row->addWidget(s);
  }
  return bar;
}
