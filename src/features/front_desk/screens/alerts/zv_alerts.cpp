/*
 * Calls the desk when marketplace reservations wait for it. The controller's changes and several
 * timers lead to scan(), which compares the waiting reservations with the keys already shown,
 * beeps and starts one pop-up at a time. The answer opens the reservations, puts the keys off for
 * a while, or leaves them to the reminder, which raises open requests again. Separately, poll()
 * compares the platform's bookings with the controller's and refreshes it when they differ, and
 * contractDot() reports whether the contract needs action. The coroutines here that belong to the
 * object check that it still exists after they wait.
 */
#include "features/front_desk/screens/alerts/zv_alerts.h"

#include "core/page_registry.h"
#include "core/ui/dialogs.h"
#include "core/ui/hs_style.h"
#include "features/marketplace/zv_popup_rules.h"
#include "features/stays/desk_handle.h"
#include "features/stays/hotel_system_service.h"
#include "features/stays/hs_controller.h"
#include "offline/offline_client.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include <qcoro/qcorotimer.h>

namespace {

// Until the marketplace area gives its pop-up: what waits, and two answers.
QCoro::Task<std::optional<QString>> plainPopup(QWidget *screen, HsController &c, QStringList ids) {
  auto *dlg = new QDialog(screen);
  dlg->setObjectName(QStringLiteral("zvPopup"));
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setWindowTitle(QStringLiteral("حجوزات زنتافو"));
  dlg->setLayoutDirection(Qt::RightToLeft);
  dlg->setMinimumWidth(380);
  auto *col = new QVBoxLayout(dlg);
  col->setContentsMargins(22, 20, 22, 16);
  col->setSpacing(10);
  auto *head = new QLabel(QStringLiteral("🛎 طلبات زنتافو تنتظر ردّك"), dlg);
  HsStyle::sheet(head,
                 QStringLiteral("font-size:14pt;font-weight:800;color:%1;").arg(HsC::ink.name()));
  col->addWidget(head);
  for (const QString &id : ids) {
    // Stays the bare id when the reservation is no longer found, which resById reports with
    // std::out_of_range.
    QString line = id;
    try {
      const HsReservation &r = c.resById(id);
      line = (r.status == HsResStatus::pending ? QStringLiteral("طلب حجز: ")
                                               : QStringLiteral("حجز مدفوع: ")) +
             r.guest + QStringLiteral(" · ") + r.type;
    } catch (const std::out_of_range &) {
    }
    auto *l = new QLabel(line, dlg);
    l->setStyleSheet(QStringLiteral("color:%1;").arg(HsC::ink.name()));
    col->addWidget(l);
  }
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  auto *later = HsStyle::button(QStringLiteral("لاحقاً"), HsStyle::Button::Ghost, dlg);
  later->setObjectName(QStringLiteral("laterButton"));
  auto *open = HsStyle::button(QStringLiteral("فتح الحجوزات"), HsStyle::Button::Primary, dlg);
  open->setObjectName(QStringLiteral("openButton"));
  row->addWidget(later);
  row->addWidget(open);
  col->addLayout(row);
  // Enter opens the reservations; the keyboard is the pop-up's once it shows.
  open->setDefault(true);
  // Runs once the event loop is back, when the dialog is on screen; with dlg as context it is
  // dropped if the dialog goes first.
  QTimer::singleShot(0, dlg, [dlg, open] {
    dlg->raise();
    dlg->activateWindow();
    open->setFocus(Qt::PopupFocusReason);
  });
  // Held outside the dialog, which deletes itself on closing. Closing it by any way but the two
  // buttons leaves the answer empty.
  auto answer = std::make_shared<std::optional<QString>>();
  QObject::connect(later, &QPushButton::clicked, dlg, [dlg, answer] {
    *answer = QStringLiteral("later");
    dlg->accept();
  });
  QObject::connect(open, &QPushButton::clicked, dlg, [dlg, answer] {
    *answer = QStringLiteral("open");
    dlg->accept();
  });
  co_await Dialogs::await(dlg);
  co_return *answer;
}

// The marketplace's own pop-up, made through the page registry for the desk
// the screen is; the plain one while it is not built.
QCoro::Task<std::optional<QString>> deskPopup(QWidget *screen, HsController &c, QStringList ids) {
  auto *desk = dynamic_cast<DeskHandle *>(screen);
  // Both are needed: a screen that can act as the desk, and a page that is built.
  if (!desk || !PageRegistry::global().isBuilt(QStringLiteral("zv.popup")))
    co_return co_await plainPopup(screen, c, ids);
  PageContext ctx;
  ctx.desk = desk;
  ctx.args.insert(QStringLiteral("ids"), ids);
  // Nobody asked for it: it must not take a click meant for the screen below.
  ctx.args.insert(QStringLiteral("unasked"), true);
  auto *dlg = qobject_cast<QDialog *>(PageRegistry::global().make(QStringLiteral("zv.popup"), ctx, screen));
  if (!dlg) co_return std::nullopt;
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  auto answer = std::make_shared<std::optional<QString>>();
  // The property is read while the dialog is finishing, as it may be deleted by the time the wait
  // below ends.
  QObject::connect(dlg, &QDialog::finished, dlg, [dlg, answer] {
    const QVariant v = dlg->property("answer");
    if (v.isValid()) *answer = v.toString();
  });
  co_await Dialogs::await(dlg);
  co_return *answer;
}

QCoro::Task<bool> askContract(QString pid) {
  try {
    QJsonObject params;
    params.insert(QStringLiteral("p_pid"), pid);
    const QJsonValue reply = co_await OfflineClient::instance().call(
        QStringLiteral("hotel_contract_get"), params, RpcOptions::reads());
    // Only a literal true counts; a missing field, another type or a failed call gives false.
    co_return reply.toObject().value(QLatin1String("needs_action")) == QJsonValue(true);
  } catch (...) {
    co_return false;
  }
}

} // namespace

HsZvAlerts::Popup HsZvAlerts::popup = deskPopup;
std::function<void()> HsZvAlerts::beep = [] { QApplication::beep(); };
std::function<QDateTime()> HsZvAlerts::now = [] { return QDateTime::currentDateTime(); };
std::function<QCoro::Task<bool>(QString)> HsZvAlerts::contractNeedsAction = askContract;

void HsZvAlerts::resetForTests() {
  // Not the starting value, which is deskPopup: after a reset the page registry is not consulted.
  popup = plainPopup;
  beep = [] { QApplication::beep(); };
  now = [] { return QDateTime::currentDateTime(); };
  contractNeedsAction = askContract;
}

// The timers stand still until start(), but the controller's changes are followed from here on, so
// a scan can come before start().
HsZvAlerts::HsZvAlerts(QWidget *screen, HsController &controller, QString pid,
                       std::function<void()> openRes, std::function<void(bool)> attention)
    : QObject(screen), screen_(screen), c_(controller), pid_(std::move(pid)),
      openRes_(std::move(openRes)), attention_(std::move(attention)) {
  pollTimer_ = new QTimer(this);
  pollTimer_->setInterval(kPollMs);
  connect(pollTimer_, &QTimer::timeout, this, [this] { poll(); });
  remindTimer_ = new QTimer(this);
  remindTimer_->setInterval(kRemindMs);
  connect(remindTimer_, &QTimer::timeout, this, &HsZvAlerts::remind);
  contractTimer_ = new QTimer(this);
  contractTimer_->setSingleShot(true);
  contractTimer_->setInterval(kContractFirstMs);
  connect(contractTimer_, &QTimer::timeout, this, [this] {
    contractDot();
    // The first check comes after kContractFirstMs; from then on the same timer repeats every
    // kContractMs.
    if (contractTimer_->isSingleShot()) {
      contractTimer_->setSingleShot(false);
      contractTimer_->start(kContractMs);
    }
  });
  laterTimer_ = new QTimer(this);
  laterTimer_->setObjectName(QStringLiteral("laterTimer"));
  laterTimer_->setSingleShot(true);
  // A coarse timer may end seconds early, and the requests would wait a
  // second round for the rest.
  laterTimer_->setTimerType(Qt::PreciseTimer);
  // While a pop-up is open or the desk loads, the scan leaves them put off
  // until the next one (the pop-up's end, the next load, the reminder).
  connect(laterTimer_, &QTimer::timeout, this, &HsZvAlerts::scan);
  connect(&c_, &HsController::changed, this, &HsZvAlerts::scan);
}

void HsZvAlerts::start() {
  pollTimer_->start();
  remindTimer_->start();
  contractTimer_->start();
}

void HsZvAlerts::stop() {
  // Final: start() does not clear it, so shown() stays false from here and waiting coroutines give
  // up at their next check.
  stopped_ = true;
  pollTimer_->stop();
  remindTimer_->stop();
  contractTimer_->stop();
  laterTimer_->stop();
  disconnect(&c_, &HsController::changed, this, &HsZvAlerts::scan);
}

// The main screen still open, also while a page is pushed over it.
bool HsZvAlerts::shown() const {
  return screen_ && !stopped_;
}

// The state is part of the key, so a request that is later paid calls the desk a second time:
// "r7|n" and "r7|p" are seen separately.
QString HsZvAlerts::keyOf(const HsReservation &r) {
  return r.id + QLatin1Char('|') +
         (r.status == HsResStatus::pending ? QLatin1Char('n') : QLatin1Char('p'));
}

// Only pending reservations can expire. One with no time limit does not, nor does one with exactly
// 0 left.
bool HsZvAlerts::expired(const HsReservation &r, const QDateTime &at) const {
  if (r.status != HsResStatus::pending) return false;
  const auto left = r.zvLeft(c_.windowMinutes, at);
  return left && left->count() < 0;
}

QList<HsReservation> HsZvAlerts::requests() const {
  QList<HsReservation> out;
  for (const HsReservation &r : c_.reservations)
    if (HsController::zvAwaitsHotel(r)) out.append(r);
  return out;
}

QList<HsReservation> HsZvAlerts::paidBookings() const {
  QList<HsReservation> out;
  for (const HsReservation &r : c_.reservations)
    if (ZvPopupRules::paidToConfirm(r)) out.append(r);
  return out;
}

void HsZvAlerts::scan() {
  if (!shown() || c_.loading) return;
  const QList<HsReservation> reqs = requests();
  const QList<HsReservation> paid = paidBookings();
  // The first scan after loading marks the paid bookings already there as seen, so opening the
  // desk does not announce old ones. Requests are not marked and call at once.
  if (!primed_) {
    primed_ = true;
    for (const HsReservation &r : paid)
      seen_.insert(keyOf(r));
  }
  if (popupOpen_) return;
  // Before the keys are compared, so a request whose delay has just ended is raised by this same
  // scan.
  releaseDue();
  // A request past its answer window is the backend's to reject: it does not
  // call the desk again.
  const QDateTime at = now();
  QStringList ids, keys;
  for (const HsReservation &r : reqs + paid)
    if (const QString k = keyOf(r); !seen_.contains(k) && !expired(r, at)) {
      ids << r.id;
      keys << k;
    }
  if (ids.isEmpty()) return;
  // Set before the coroutine starts, together with the seen keys: changes that arrive while it
  // waits would otherwise open a second pop-up.
  popupOpen_ = true;
  for (const QString &k : keys)
    seen_.insert(k);
  beep();
  if (urgent_) QTimer::singleShot(kSecondBeepMs, this, [] { beep(); });
  urgent_ = false;
  showPopup(ids, keys);
}

// True for an active modal widget and also for a visible dialog that is not modal, since either
// may be in use.
bool HsZvAlerts::dialogOpen() {
  if (QApplication::activeModalWidget()) return true;
  const QWidgetList tops = QApplication::topLevelWidgets();
  return std::any_of(tops.cbegin(), tops.cend(), [](const QWidget *w) {
    return w->isVisible() && qobject_cast<const QDialog *>(w);
  });
}

QCoro::Task<void> HsZvAlerts::showPopup(QStringList ids, QStringList keys) {
  QPointer<HsZvAlerts> self = this;
  // After the frame now being drawn, and never over a dialog being filled in.
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  // Looks again every kDialogWaitMs until no dialog is open. waiting_ tells poll() that it may
  // still refresh the lists, although popupOpen_ is set.
  while (self && shown() && dialogOpen()) {
    waiting_ = true;
    co_await QCoro::sleepFor(std::chrono::milliseconds(kDialogWaitMs));
  }
  if (!self) co_return;
  waiting_ = false;
  if (!shown()) {
    popupOpen_ = false;
    co_return;
  }
  // What was answered meanwhile (accepted, rejected, gone) is not asked again.
  QStringList still;
  // Matched by id alone, so a request paid during the wait stays in the pop-up.
  for (const HsReservation &r : requests() + paidBookings())
    if (ids.contains(r.id)) still << r.id;
  // Scans again because reservations that came while popupOpen_ was set were held back.
  if (still.isEmpty()) {
    popupOpen_ = false;
    scan();
    co_return;
  }
  ids = still;
  std::optional<QString> answer;
  try {
    // Held as a local, so the function outlives the wait even if the hook is replaced while the
    // pop-up is open.
    const Popup show = popup;
    QWidget *screen = screen_;
    answer = co_await show(screen, c_, ids);
  } catch (...) {
  }
  if (!self) co_return;
  popupOpen_ = false;
  if (answer == QLatin1String("later")) {
    snooze(keys);
  } else if (answer == QLatin1String("open")) {
    if (openRes_) openRes_();
  } else {
    // Closed without an answer, or the pop-up failed. What it showed stays in seen_, so this scan
    // does not raise it again; remind() brings back the requests.
    scan();
  }
}

// The keys stay in seen_ as well, which keeps scan() quiet about them until releaseDue() removes
// them from both.
void HsZvAlerts::snooze(const QStringList &keys) {
  const QDateTime at = now();
  const QDateTime until = at.addMSecs(laterMs);
  for (const QString &k : keys)
    later_.insert(k, until);
  armLater(at);
}

// An end time equal to now counts as due. The timer is then set again for what is left.
void HsZvAlerts::releaseDue() {
  const QDateTime at = now();
  for (auto it = later_.begin(); it != later_.end();) {
    if (it.value() <= at) {
      seen_.remove(it.key());
      it = later_.erase(it);
    } else {
      ++it;
    }
  }
  armLater(at);
}

// One timer serves all the delays by aiming at the earliest: with ends 40 s and 90 s away it runs
// 40 s, and the scan it starts arms it for the other 50 s. The clamp turns a past end into 0 and
// keeps a clock set back from stretching the wait beyond laterMs.
void HsZvAlerts::armLater(const QDateTime &at) {
  if (later_.isEmpty() || stopped_) {
    laterTimer_->stop();
    return;
  }
  const QDateTime next = *std::min_element(later_.cbegin(), later_.cend());
  laterTimer_->start(int(std::clamp<qint64>(at.msecsTo(next), 0, laterMs)));
}

// Works by forgetting: with the keys of pending requests out of seen_, the scan at the end takes
// them for new. Keys of paid bookings stay, so the reminder does not repeat those.
void HsZvAlerts::remind() {
  if (!shown() || popupOpen_) return;
  const QList<HsReservation> reqs = requests();
  if (reqs.isEmpty()) return;
  // A request put off with "later" waits for the time it was put off until.
  for (auto it = seen_.begin(); it != seen_.end();)
    it = it->endsWith(QLatin1String("|n")) && !later_.contains(*it) ? seen_.erase(it)
                                                                    : std::next(it);
  const QDateTime at = now();
  for (const HsReservation &r : reqs) {
    const auto left = r.zvLeft(c_.windowMinutes, at);
    // Whole minutes, rounded down: 1,799,999 ms gives 29 and is urgent, 1,800,000 ms gives 30 and
    // is not. Without a limit 999 keeps it from being urgent.
    const qint64 minutes = left ? qint64(left->count() / 60000) : 999;
    // The expiry test is needed because a time just past, such as -30 s, also divides to 0. The
    // flag makes the next call of scan() beep twice.
    if (minutes < 30 && !expired(r, at)) urgent_ = true;
  }
  scan();
}

QCoro::Task<void> HsZvAlerts::poll() {
  // A pop-up that waits for a dialog lets the lists follow meanwhile.
  if (!shown() || (popupOpen_ && !waiting_)) co_return;
  QPointer<HsZvAlerts> self = this;
  try {
    const QString pid = pid_;
    const Rows rows = co_await HotelSystemService::fetchPlatformBookings(pid);
    if (!self) co_return;
    // Points into the controller's list, so it must not be used after a wait or a refresh; the
    // loop below finishes with it before refresh() is called.
    QHash<QString, const HsReservation *> byBooking;
    for (const HsReservation &r : c_.reservations)
      if (r.bookingId) byBooking.insert(*r.bookingId, &r);
    bool differ = false;
    for (const Row &row : rows) {
      // A booking the controller does not know settles the matter, and the remaining rows need no
      // look.
      const HsReservation *r = byBooking.value(row.value(QLatin1String("id")).toString());
      if (!r) {
        differ = true;
        break;
      }
      const QJsonValue paidAt = row.value(QLatin1String("paid_at"));
      // A null, missing or empty time means not paid.
      const bool paid = !paidAt.isNull() && !paidAt.isUndefined() && !paidAt.toString().isEmpty();
      // A payment is news only while the reservation shows no money paid and has no stay.
      if (paid && r->paid <= 0 && !r->stayId) differ = true;
      const bool pendingRow =
          row.value(QLatin1String("status")).toString() == QLatin1String("pending");
      // Catches a change in both directions: newly pending on the platform, or pending only here.
      if (pendingRow != (r->status == HsResStatus::pending)) differ = true;
      if (differ) break;
    }
    if (differ) co_await c_.refresh();
  } catch (...) {
    // The next period tries again.
  }
}

// Asks only for a user who may open the contract page. The answer is passed on when it is false
// too, so the mark can be taken away again.
QCoro::Task<void> HsZvAlerts::contractDot() {
  if (!c_.canPage(QStringLiteral("contract"))) co_return;
  QPointer<HsZvAlerts> self = this;
  const QString pid = pid_;
  const auto ask = contractNeedsAction;
  const bool needs = co_await ask(pid);
  if (self && shown() && attention_) attention_(needs);
}
