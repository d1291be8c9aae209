/*
 * Runs the desk window: a frame of header, side bar, content and bottom bar is built once, then
 * filled again from the controller's state. The constructor wires the controller's callbacks,
 * builds the frame, starts reads it does not wait for, and ends with the controller's init, after
 * which the landing section is chosen. Changes of state lead to redraw(), which shows a loading
 * page while the controller loads and otherwise rebuilds the parts in a fixed order. Coroutines
 * that touch the screen after a wait hold a QPointer to it and test it first, since the window may
 * be deleted meanwhile.
 */
#include "features/front_desk/screens/hotel_system_screen.h"

#include "core/navigator.h"
#include "core/page_registry.h"
#include "core/screens/home_shell.h"
#include "core/ui/dialogs.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "features/front_desk/screens/alerts/zv_alerts.h"
#include "features/front_desk/screens/hs_sections.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hotel_branding.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/reports/hotel_metrics_service.h"
#include "features/stays/desk_access_service.h"
#include "features/stays/desk_lock_hooks.h"
#include "features/stays/hs_controller.h"
#include "features/stays/outlet_nav_bus.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

HotelSystemScreen *HotelSystemScreen::of(const PageContext &ctx) {
  return dynamic_cast<HotelSystemScreen *>(ctx.desk);
}

HotelSystemScreen::HotelSystemScreen(const QString &hotelName, const QString &providerId,
                                     QWidget *parent)
    : QWidget(parent), hotelName_(hotelName), providerId_(providerId),
      controller_(std::make_unique<HsController>()) {
  setObjectName(QStringLiteral("hotelSystemScreen"));
  setLayoutDirection(Qt::RightToLeft);

  HsController &c = *controller_;
  QPointer<HotelSystemScreen> self = this;
  c.onToast = [self](const QString &text) {
    if (self) self->toast(text);
  };
  // The task is dropped on purpose of the callback's void type: a QCoro task starts at once and
  // runs on without its handle, so the controller does not wait for the card work.
  c.onCheckedIn = [self](const QString &room, const QString &guest, const QDateTime &from,
                         const QDate &checkOut) {
    if (self) self->lockCheckedIn(room, guest, from, checkOut);
  };
  c.onCheckedOut = [self](const QString &room) {
    if (self) self->lockCheckedOut(room);
  };
  connect(&c, &HsController::changed, this, &HotelSystemScreen::redraw);

  // The frame comes before the reads below: a QCoro task runs inside the call until it first
  // suspends, so a read with its answer ready could reach redraw() while still in the constructor.
  buildFrame();

  // The logo and the profile follow this hotel; not awaited.
  HotelBranding::load(providerId_);
  HotelProfile::load(providerId_);
  probeOutlets();
  dateTimer_ = new QTimer(this);
  dateTimer_->setInterval(kDateCheckMs);
  connect(dateTimer_, &QTimer::timeout, this, [this] { checkBusinessDate(); });
  dateTimer_->start();
  readDayStart();
  zvAlerts_ = new HsZvAlerts(
      this, c, providerId_,
      [self] {
        if (self) self->setSection(QStringLiteral("res"));
      },
      [self](bool on) {
        if (self) self->setContractAttention(on);
      });
  zvAlerts_->start();
  // The outlets page hands its outlet chips to the side bar.
  connect(&OutletNavBus::I(), &OutletNavBus::changed, this, [this] {
    // A narrow window hides the side bar, so there is nothing to refresh; redraw() builds it when
    // the window widens. The new buttons join the end of the focus chain, hence orderTabs()
    // afterwards.
    if (controller_->loading || !wide()) return;
    rebuildSideBar();
    orderTabs();
  });
  initController();
}

// Left to Qt, the child widgets would be deleted by the QWidget base, after controller_ had
// already gone as a member, so the order is spelled out. With frame_ null, a change signalled
// while the controller goes down stops at the guard in redraw().
HotelSystemScreen::~HotelSystemScreen() {
  dateTimer_->stop();
  zvAlerts_->stop();
  // The outlets page clears the chips as it goes: the side bar is gone by then.
  disconnect(&OutletNavBus::I(), nullptr, this, nullptr);
  // The views go before the controller they read.
  delete frame_;
  frame_ = nullptr;
  controller_.reset();
}

// --- Opening ---

QCoro::Task<void> HotelSystemScreen::initController() {
  QPointer<HotelSystemScreen> self = this;
  // The copy lives in the coroutine's frame, so it stays valid across the wait even if the window
  // and its providerId_ are gone.
  const QString pid = providerId_;
  co_await controller_->init(pid);
  if (self) self->gotoLanding();
}

QCoro::Task<void> HotelSystemScreen::probeOutlets() {
  QPointer<HotelSystemScreen> self = this;
  const QString pid = providerId_;
  try {
    const DeskOutletRights rights = co_await DeskAccessService::outletRights(pid);
    if (!self) co_return;
    if (rights.any) controller_->setOutletAccess();
    controller_->setOutletManager(rights.manager);
  } catch (...) {
    // Without the list both rights stay off until the screen opens again.
  }
}

// Until the read returns, and also when it fails, dayStartHour_ keeps the value it had, 6 at the
// start.
QCoro::Task<void> HotelSystemScreen::readDayStart() {
  QPointer<HotelSystemScreen> self = this;
  const QString pid = providerId_;
  try {
    const int hour = co_await HotelMetricsService::dayStartHour(pid);
    if (!self) co_return;
    dayStartHour_ = hour;
    redraw();
  } catch (...) {
  }
}

void HotelSystemScreen::gotoLanding() {
  // When nothing opens, section_ keeps its value. A landing on "home" normally changes nothing
  // either, because section_ starts there and setSection() ignores the current id.
  if (const auto id = HsSections::landing(*controller_)) setSection(*id);
}

QCoro::Task<void> HotelSystemScreen::checkBusinessDate() {
  const QString today =
      BusinessClock::businessDate(dayStartHour_).startOfDay(Qt::UTC).toString(Qt::ISODate);
  // The first check has no stored date, so it reloads the figures only. The new date is stored
  // before the wait, so a tick that fires during a slow refresh does not start a second full one.
  const bool rolledOver = lastBusinessDate_ && *lastBusinessDate_ != today;
  lastBusinessDate_ = today;
  if (rolledOver)
    co_await controller_->refresh();
  else
    co_await controller_->refreshMetrics();
}

// The arguments are taken by value because a coroutine keeps references as references, and the
// callback's own arguments may be gone after the first wait.
QCoro::Task<void> HotelSystemScreen::lockCheckedIn(QString room, QString guest, QDateTime from,
                                                   QDate checkOut) {
  // A copy of the hook stays in the coroutine's frame, so its captures live until the wait ends.
  const auto hook = deskLockHooks().afterCheckIn;
  if (!hook) co_return;
  QPointer<HotelSystemScreen> self = this;
  try {
    KeyCardIssue issue{providerId_, room, guest, from, checkOut};
    co_await hook(this, issue);
  } catch (...) {
  }
  Q_UNUSED(self);
}

QCoro::Task<void> HotelSystemScreen::lockCheckedOut(QString room) {
  const auto hook = deskLockHooks().afterCheckOut;
  if (!hook) co_return;
  QPointer<HotelSystemScreen> self = this;
  // One pass is one attempt to cancel the cards. The loop ends when the window is gone, the hook
  // gives no outcome, the attempt succeeds or the clerk declines to retry. Success is silent
  // unless the outcome is marked manual, in which case its message is shown.
  for (;;) {
    std::optional<KeyCardOutcome> outcome;
    try {
      // The member can be read here: the first pass runs inside the call, and a later pass starts
      // only after self was tested.
      const QString pid = providerId_;
      outcome = co_await hook(pid, room);
    } catch (const std::exception &e) {
      // An exception becomes a failed outcome carrying its text, so it ends in the same retry
      // dialog as a refusal reported by the hook.
      outcome = KeyCardOutcome{false, false, QString::fromUtf8(e.what())};
    }
    if (!self || !outcome) co_return;
    if (outcome->ok) {
      if (outcome->manual) toast(outcome->message);
      co_return;
    }
    // The check-out stands; the guest's cards open the room until they are
    // cancelled, so the clerk is asked rather than told in passing.
    auto asking = Dialogs::confirm(
        this, QStringLiteral("تعذّر إلغاء كروت الدخول"),
        QStringLiteral("تعذّر إلغاء كروت الغرفة ") + room + QStringLiteral(": ") +
            outcome->message +
            QStringLiteral("\nسُجّلت المغادرة، وكروت النزيل تفتح الغرفة حتى تُلغى."),
        QStringLiteral("إعادة المحاولة"), false, QStringLiteral("إغلاق"));
    const bool again = co_await std::move(asking);
    if (!again || !self) co_return;
  }
}

// --- Leaving ---

QCoro::Task<void> HotelSystemScreen::leave() {
  QPointer<HotelSystemScreen> self = this;
  co_await controller_->autoCheckOut();
  if (self) closeScreen();
}

// The signal goes out while the navigator may still hold the screen. The index is looked up
// afterwards, so a receiver that has already taken the screen out leaves nothing to remove.
void HotelSystemScreen::closeScreen() {
  dateTimer_->stop();
  zvAlerts_->stop();
  emit closing();
  if (Navigator *nav = Navigator::instance(); nav && nav->indexOf(this) >= 0) nav->remove(this);
}

void HotelSystemScreen::toast(const QString &text) {
  hs::toast(this, text, 3000);
}

void HotelSystemScreen::contractChanged() {
  // The pointer is null while the constructor builds the frame, as the alerts are created later.
  if (zvAlerts_) zvAlerts_->contractDot();
}

void HotelSystemScreen::setContractAttention(bool on) {
  if (contractAttention_ == on) return;
  contractAttention_ = on;
  redraw();
}

// --- Frame ---

bool HotelSystemScreen::wide() const {
  return width() >= kWideFrom;
}

// Takes the id as given: openSection() and gotoLanding() test whether the user may open it.
// section_ is set before the signal, so receivers already read the new section.
void HotelSystemScreen::setSection(const QString &id, bool clearRoom) {
  if (clearRoom) views_.selectedRoom.reset();
  if (section_ == id) return;
  section_ = id;
  emit sectionChanged(id);
  redraw();
}

void HotelSystemScreen::openSection(const QString &id) {
  views_.selectedRoom.reset();
  if (HsSections::opens(*controller_, id)) setSection(id);
}

QWidget *HotelSystemScreen::sideBar() const {
  return side_;
}

QWidget *HotelSystemScreen::bottomBar() const {
  return bottom_;
}

void HotelSystemScreen::buildFrame() {
  pages_ = new QStackedLayout(this);
  auto *loadingPage = new QWidget(this);
  auto *ringCol = new QVBoxLayout(loadingPage);
  ringCol->addStretch(1);
  ringCol->addWidget(new BusyRing(loadingPage), 0, Qt::AlignCenter);
  ringCol->addStretch(1);
  // The order of adding fixes the indexes redraw() uses: 0 for this page, 1 for the frame.
  pages_->addWidget(loadingPage);

  frame_ = new QWidget(this);
  frame_->setObjectName(QStringLiteral("hsFrame"));
  frame_->setAttribute(Qt::WA_StyledBackground, true);
  frame_->setStyleSheet(QStringLiteral("QWidget#hsFrame{background:%1;}").arg(HsC::bg.name()));
  auto *col = new QVBoxLayout(frame_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  header_ = new QWidget(frame_);
  col->addWidget(header_);
  auto *body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  // The layout runs right to left, so this first widget sits at the right edge and its left border
  // faces the content.
  side_ = new QScrollArea(frame_);
  side_->setObjectName(QStringLiteral("sideBar"));
  side_->setFixedWidth(256);
  side_->setWidgetResizable(true);
  side_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  side_->setFrameShape(QFrame::NoFrame);
  side_->setStyleSheet(QStringLiteral("QScrollArea#sideBar{background:white;border:none;"
                                      "border-left:1px solid %1;}")
                           .arg(HsC::line.name()));
  body->addWidget(side_);
  contentHost_ = new QWidget(frame_);
  contentColumn_ = new QVBoxLayout(contentHost_);
  contentColumn_->setContentsMargins(0, 0, 0, 0);
  contentColumn_->setSpacing(0);
  body->addWidget(contentHost_, 1);
  col->addLayout(body, 1);
  bottom_ = new QWidget(frame_);
  bottom_->setObjectName(QStringLiteral("bottomBar"));
  col->addWidget(bottom_);
  pages_->addWidget(frame_);

  HsStyle::onTextScale(this, [this] {
    contentKey_.clear();
    redraw();
  });
  connect(&HotelProfile::notifier(), &HotelProfileNotifier::changed, this, [this] {
    // A profile that arrives during loading can wait, since redraw() rebuilds the header once
    // loading is over.
    if (!controller_->loading) rebuildHeader();
  });
  rebuildHeader();
  redraw();
}

// Visibility of the bars is settled first, and the tab order last, because it has to include the
// widgets just rebuilt.
void HotelSystemScreen::redraw() {
  if (!controller_ || !frame_) return;
  if (controller_->loading) {
    pages_->setCurrentIndex(0);
    return;
  }
  pages_->setCurrentIndex(1);
  relayout();
  rebuildHeader();
  rebuildSideBar();
  rebuildBottomBar();
  rebuildContent();
  orderTabs();
}

QList<QWidget *> HotelSystemScreen::tabStops(bool shownOnly) const {
  const QWidget *const parts[] = {contentHost_, header_, side_, bottom_};
  QList<QWidget *> byPart[4];
  // The window's chain, walked once, keeps the order within each part.
  QWidget *start = window();
  for (QWidget *w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
    // A widget with a focus proxy is passed over because focus would land on the proxy, which has
    // its own place in the chain.
    if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() || (shownOnly && !w->isVisible()))
      continue;
    for (int i = 0; i < 4; ++i)
      if (parts[i] && parts[i]->isAncestorOf(w)) {
        byPart[i] << w;
        break;
      }
  }
  return byPart[0] + byPart[1] + byPart[2] + byPart[3];
}

void HotelSystemScreen::orderTabs() {
  // Widgets just built are not shown yet: all of them take their places.
  const QList<QWidget *> stops = tabStops(false);
  // Pairs that end inside the content are skipped, so the page keeps its own order. For stops c1,
  // c2, h1, s1, with c1 and c2 in the content, the calls link c2 to h1 and h1 to s1.
  for (qsizetype i = 1; i < stops.size(); ++i)
    if (!contentHost_->isAncestorOf(stops[i])) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

bool HotelSystemScreen::focusNextPrevChild(bool next) {
  QList<QWidget *> stops = tabStops(true);
  stops.removeIf([](const QWidget *w) { return !w->isEnabled(); });
  QWidget *now = window()->focusWidget();
  qsizetype at = stops.indexOf(now);
  // Focus on a widget outside the list, such as one in another part of the window, is left to Qt's
  // own handling.
  if (stops.isEmpty() || (at < 0 && now != this)) return QWidget::focusNextPrevChild(next);
  // From the screen itself: the page's first stop, or the last bar's last.
  if (at < 0) at = next ? -1 : 0;
  // Adding the size keeps the remainder from going negative. With 5 stops, forward from the screen
  // gives (-1 + 1 + 5) % 5 = 0, backward gives (0 - 1 + 5) % 5 = 4, and forward from the last stop
  // wraps to 0.
  const qsizetype to = (at + (next ? 1 : -1) + stops.size()) % stops.size();
  stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void HotelSystemScreen::relayout() {
  const bool w = wide();
  side_->setVisible(w);
  bottom_->setVisible(!w);
  laidOutWide_ = w;
  fitContent();
}

void HotelSystemScreen::fitContent() {
  // At a width of 2200 the side bar takes 256 and the content 1700, so 244 is spare and each
  // margin gets 122. A negative result means no margins.
  const int spare = width() - (wide() ? side_->width() : 0) - kMaxContent;
  const int side = spare > 0 ? spare / 2 : 0;
  contentColumn_->setContentsMargins(side, 0, side, 0);
}

void HotelSystemScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  if (!controller_ || controller_->loading) return;
  // Only crossing kWideFrom, say from 899 to 900, needs a full redraw; other resizes just move the
  // margins. An empty laidOutWide_ also counts as different.
  if (laidOutWide_ != wide())
    redraw();
  else
    fitContent();
}
