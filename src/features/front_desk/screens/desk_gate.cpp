/*
 * Decides from the backend's desk status whether the wrapped view is usable, dimmed and blocked,
 * or replaced by a card. load() stores its outcome in status_, offlineFailed_ and refusal_, and
 * apply() turns these into one Shows value and sets the widgets from it, so a change to that state
 * needs an apply() after it to show. Loads come from the constructor, the timer, the refresh
 * button and openShift(). Both coroutines can outlast the gate, so they check a guarded pointer
 * after a wait before they touch it again.
 */
#include "features/front_desk/screens/desk_gate.h"

#include "core/screens/home_shell.h"
#include "core/ui/card.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "features/front_desk/screens/hs_view_kit.h"
#include "features/stays/desk_access_service.h"
#include "offline/failure_text.h"
#include "offline/offline_client.h"
#include "platform/backend/backend_error.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A name that came as a number or a boolean is shown as text; null, a list, an object or a missing
// name gives an empty string, which showCard skips.
QString nameText(const QJsonValue &v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toDouble());
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return {};
}

} // namespace

QString DeskGate::refusalText(std::exception_ptr error) {
  static const FailureText gate = [] {
    const QString unexpected = QStringLiteral("وصل من الخادم رد غير متوقع عن حالة مكتب الاستقبال.");
    FailureText f;
    f.cut = [](const QString &message) { return DeskAccessService::clean(message).trimmed(); };
    f.blank = QStringLiteral("تعذّر تنفيذ العملية");
    f.unavailable = QStringLiteral("حالة مكتب الاستقبال غير متاحة على الخادم حاليًا.");
    f.network = f.other = unexpected;
    f.unknown = unexpected;
    return f;
  }();
  return gate(error);
}

const QString DeskGate::kReadOnlyBanner =
    QStringLiteral("👁 وضع المشاهدة — لا يمكن للمدير إنشاء "
                   "حجز أو النقر على الغرف. "
                   "الحجوزات من عمل موظف الاستقبال والمالك.");

// Takes ownership of the view by reparenting it; the view must not be null here, though apply()
// and setReadOnly() allow for its being destroyed later. The first apply() runs with no status, so
// the ring shows until the first load answers.
DeskGate::DeskGate(QString providerId, QWidget *view, QWidget *parent)
    : QWidget(parent), providerId_(std::move(providerId)), view_(view) {
  setObjectName(QStringLiteral("deskGate"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(10);
  banner_ = new QLabel(kReadOnlyBanner, this);
  banner_->setObjectName(QStringLiteral("readOnlyBanner"));
  banner_->setWordWrap(true);
  HsStyle::sheet(banner_,
                 QStringLiteral("background:%1;color:%2;border-radius:10px;padding:10px 14px;"
                                "font-weight:600;")
                     .arg(HsC::tagBg(HsC::amber).name(), HsC::tagFg(HsC::amber).name()));
  banner_->hide();
  column_->addWidget(banner_);
  ring_ = new BusyRing(this);
  column_->addWidget(ring_, 1, Qt::AlignCenter);
  view_->setParent(this);
  view_->hide();
  column_->addWidget(view_, 1);
  column_->addStretch(0);

  timer_ = new QTimer(this);
  timer_->setInterval(kRefreshMs);
  connect(timer_, &QTimer::timeout, this, [this] { load(); });
  timer_->start();
  apply();
  load();
}

QCoro::Task<void> DeskGate::load() {
  QPointer<DeskGate> self = this;
  const QString pid = providerId_;
  try {
    QJsonObject status = co_await DeskAccessService::deskStatus(pid);
    if (!self) co_return;
    status_ = std::move(status);
    offlineFailed_ = false;
    refusal_.reset();
  } catch (...) {
    if (!self) co_return;
    // A lost connection leaves refusal_ untouched, so a view closed by a refusal stays closed
    // while offline. A refusal in turn keeps status_, but apply() looks at refusal_ first.
    const std::exception_ptr error = std::current_exception();
    // Offline the last status holds; a refusal or a wrong answer closes the view.
    if (FailureText::isConnectionFailure(error))
      offlineFailed_ = true;
    else
      refusal_ = refusalText(error);
  }
  apply();
}

QCoro::Task<void> DeskGate::openShift() {
  if (busy_) co_return;
  QPointer<DeskGate> self = this;
  // Set before the first wait, so a second press while the request runs returns at once; the
  // apply() rebuilds the card with its buttons disabled.
  busy_ = true;
  apply();
  const QString pid = providerId_;
  std::optional<QString> failure;
  try {
    co_await DeskAccessService::openReceptionShift(pid);
    if (!self) co_return;
    co_await load();
  } catch (...) {
    // load() catches its own request failures, so a failed request that lands here is the opening
    // of the shift. The text is built without touching the gate, which is checked just below.
    failure = DeskAccessService::clean(DeskAccessService::outletErr(std::current_exception()));
  }
  if (!self) co_return;
  if (failure) hs::toast(this, *failure, 6000);
  // load() has already drawn its result with busy_ still set, so a card needs one more pass to
  // enable its buttons.
  busy_ = false;
  apply();
}

// The order of the tests is the rule: a refusal outranks a status still held, and a missing status
// means a working view offline or the ring before any answer. With desk_ok false, role "manager"
// gives ReadOnly, "reception" gives OpenShift and an empty role gives NotForRole; view_only set
// gives ReadOnly whatever the role.
void DeskGate::apply() {
  Shows next;
  if (refusal_) {
    next = Shows::Closed;
  } else if (!status_) {
    next = offlineFailed_ ? Shows::View : Shows::Progress;
  } else if (status_->value(QStringLiteral("desk_ok")).toBool()) {
    next = Shows::View;
  } else {
    const QString role = status_->value(QStringLiteral("role")).toString();
    if (status_->value(QStringLiteral("view_only")).toBool() || role == QLatin1String("manager"))
      next = Shows::ReadOnly;
    else if (role != QLatin1String("reception"))
      next = Shows::NotForRole;
    else
      next = Shows::OpenShift;
  }
  shows_ = next;
  const bool viewShown = next == Shows::View || next == Shows::ReadOnly;
  ring_->setVisible(next == Shows::Progress);
  banner_->setVisible(next == Shows::ReadOnly);
  setReadOnly(next == Shows::ReadOnly);
  if (view_) view_->setVisible(viewShown);
  // A card keeps a margin from the body's edges; the view fills it.
  const int margin = viewShown || next == Shows::Progress ? 0 : 12;
  column_->setContentsMargins(margin, margin, margin, margin);
  if (viewShown || next == Shows::Progress) {
    if (card_) card_->deleteLater();
    card_ = nullptr;
  } else {
    showCard(next);
  }
}

// Relies on apply() for its data: Closed needs refusal_ set, and OpenShift, the last branch, needs
// status_.
void DeskGate::showCard(Shows kind) {
  // Deleted later, not now: this can run inside the click of a button on that very card.
  if (card_) card_->deleteLater();
  QList<QWidget *> lines;
  QList<QWidget *> buttons;
  auto refresh = [this] {
    auto *b = hsv::btn(QStringLiteral("تحديث"), [this] { load(); }, {.outlined = true});
    b->setObjectName(QStringLiteral("refresh"));
    b->setEnabled(!busy_);
    return b;
  };
  if (kind == Shows::NotForRole) {
    lines << hsv::heading(QStringLiteral("🔒 لوحة الغرف والحجوزات غير متاحة لدورك"))
          << hsv::note(QStringLiteral("يعمل على الغرف والحجوزات مالك الفندق وموظف الاستقبال وهو في "
                                      "ورديته، ويشاهدها المدير."));
  } else if (kind == Shows::Closed) {
    lines << hsv::heading(QStringLiteral("🔒 لوحة الغرف والحجوزات مغلقة الآن"))
          << hsv::note(*refusal_);
    buttons << refresh();
  } else {
    QStringList names;
    for (const QJsonValue &a : status_->value(QStringLiteral("active")).toArray()) {
      const QString n = nameText(a.toObject().value(QStringLiteral("name")));
      if (!n.isEmpty()) names << n;
    }
    lines << hsv::heading(QStringLiteral("افتح ورديتك للعمل على الغرف والحجوزات"))
          << hsv::note(names.isEmpty()
                           ? QStringLiteral("لا توجد وردية استقبال مفتوحة الآن.")
                           : QStringLiteral("في ورديته الآن: ") + names.join(QStringLiteral("، ")));
    auto *open = hsv::btn(QStringLiteral("فتح وردية الاستقبال"), [this] { openShift(); });
    open->setObjectName(QStringLiteral("openShift"));
    open->setEnabled(!busy_);
    buttons << open << refresh();
  }
  if (!buttons.isEmpty()) {
    auto *holder = new QWidget;
    auto *row = actionRow(buttons);
    row->setContentsMargins(0, 6, 0, 0);
    holder->setLayout(row);
    lines << holder;
  }
  card_ = hsv::card(lines, this);
  // Index 1 is right under the banner, ahead of the ring and the view.
  column_->insertWidget(1, card_);
}

void DeskGate::setReadOnly(bool on) {
  // Without a change nothing is done, so the repeated refreshes do not install the effect and the
  // filters again.
  if (!view_ || on == readOnly_) return;
  readOnly_ = on;
  view_->setAttribute(Qt::WA_TransparentForMouseEvents, on);
  if (on) {
    auto *fade = new QGraphicsOpacityEffect(view_);
    fade->setOpacity(0.85);
    view_->setGraphicsEffect(fade);
    view_->installEventFilter(this);
    // An event filter sees the events of just the object it is installed on, so the descendants
    // need it as well.
    for (QWidget *w : view_->findChildren<QWidget *>())
      w->installEventFilter(this);
    view_->clearFocus();
  } else {
    view_->setGraphicsEffect(nullptr);
    view_->removeEventFilter(this);
    for (QWidget *w : view_->findChildren<QWidget *>())
      w->removeEventFilter(this);
  }
}

bool DeskGate::eventFilter(QObject *watched, QEvent *event) {
  if (readOnly_) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
      // Stops the event here; the other types go through, so the view still paints and lays itself
      // out while read-only.
      return true;
    default:
      break;
    }
  }
  return QWidget::eventFilter(watched, event);
}
