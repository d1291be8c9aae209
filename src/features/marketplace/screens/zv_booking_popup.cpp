/*
 * Shows a hotel's waiting bookings one at a time in a modal dialog and carries out the answer:
 * accept or reject a new request, confirm a paid one. The dialog holds a queue of booking ids, not
 * bookings, and rebuild() looks the current one up in the desk and builds the whole body anew
 * after a click, a timer tick or a desk change. An action marks the popup busy, awaits the desk,
 * then goes either to finish(), which moves on to the next booking, or to fail(), which keeps the
 * booking and shows why. After each await the code checks that both popup and desk still exist
 * before touching either. When the queue runs out or the user leaves, close() records the answer
 * that show() hands back.
 */
#include "features/marketplace/screens/zv_booking_popup.h"

#include "core/ui/dialogs.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/text.h"
#include "core/ui/view_kit.h"
#include "features/marketplace/zv_desk.h"
#include "features/marketplace/zv_popup_rules.h"
#include "features/stays/hs_controller.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace R = ZvPopupRules;

namespace {

// Redraw period in milliseconds. The waiting note is worked out from the current time, so it would
// stand still between desk changes without a regular rebuild.
constexpr int kTickMs = 20000;

Text *label(const QString &text, const QString &css, QWidget *parent = nullptr) {
  auto *l = new Text(text, parent);
  l->setWordWrap(true);
  HsStyle::sheet(l, css);
  return l;
}

// The background is written with its alpha, so a translucent colour survives: QColor(255, 255,
// 255, 40) becomes #28ffffff, which lets the header's gradient show through.
QLabel *chip(const QString &text, const QColor &bg, const QColor &fg) {
  auto *l = new Text(text);
  HsStyle::sheet(l, QStringLiteral("background:%1;color:%2;border-radius:9px;padding:3px 10px;"
                                   "font-size:9pt;font-weight:700;")
                        .arg(bg.name(QColor::HexArgb), fg.name()));
  // Maximum keeps the chip at the width of its text, so spare room in a row goes to its
  // neighbours.
  l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  return l;
}

// Without a valid fill the button keeps the look HsStyle gives its kind. A fill replaces that
// style sheet, so it brings its own disabled colour for the time an action runs.
QPushButton *button(const QString &text, const QString &name, HsStyle::Button kind,
                    const QColor &fill = {}) {
  auto *b = HsStyle::button(text, kind);
  b->setObjectName(name);
  b->setCursor(Qt::PointingHandCursor);
  if (fill.isValid())
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;"
                                    "border-radius:10px;padding:9px 18px;font-weight:800;}"
                                    "QPushButton:disabled{background:#C9D1E4;}")
                         .arg(fill.name()));
  return b;
}

// A tile to choose (a room, a reason): green or red when chosen.
QPushButton *tile(const QString &text, bool chosen, const QColor &tone) {
  auto *b = new QPushButton(text);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;"
                                  "border-radius:9px;padding:8px 12px;font-weight:%4;}")
                       .arg(chosen ? tone.name() : QStringLiteral("white"),
                            chosen ? QStringLiteral("white") : HsC::ink.name(),
                            chosen ? tone.name() : HsC::line.name(),
                            chosen ? QStringLiteral("800") : QStringLiteral("600")));
  return b;
}

// The selector names the object, so the border and rounding stay on this frame. A plain QFrame
// rule would also reach the labels inside, since QLabel is a QFrame.
QFrame *box(const QColor &bg, const QColor &border) {
  auto *f = new QFrame;
  f->setObjectName(QStringLiteral("box"));
  f->setStyleSheet(QStringLiteral("QFrame#box{background:%1;border:1px solid %2;border-radius:12px;}")
                       .arg(bg.name(QColor::HexArgb), border.name(QColor::HexArgb)));
  return f;
}

// The background is the tag tint of the same tone as the text. The object name is set just when
// one is given.
QLabel *note(const QString &text, const QColor &tone, const QString &name = {}) {
  auto *l = label(text, QStringLiteral("background:%1;color:%2;border-radius:10px;padding:8px 10px;"
                                       "font-weight:700;")
                            .arg(HsC::tagBg(tone).name(QColor::HexArgb), tone.name()));
  if (!name.isEmpty()) l->setObjectName(name);
  return l;
}

} // namespace

// The desk is held by reference and may go away first, so its alive token is kept beside it and
// read before the desk is used after a wait.
ZvBookingPopup::ZvBookingPopup(HsController &desk, QStringList ids, QWidget *parent)
    : QDialog(parent), desk_(desk), deskAlive_(desk.aliveToken()), queue_(std::move(ids)) {
  setObjectName(QStringLiteral("zvBookingPopup"));
  setWindowTitle(QStringLiteral("طلبات زنتافو"));
  setModal(true);
  setLayoutDirection(Qt::RightToLeft);
  setMinimumWidth(360);
  setMaximumWidth(720);
  resize(700, 520);
  setStyleSheet(QStringLiteral("QDialog#zvBookingPopup{background:white;}"));
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  // A window lower than the content scrolls it instead of the popup growing
  // past the window.
  auto *scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("zvScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *holder = new QWidget;
  holder->setObjectName(QStringLiteral("zvHolder"));
  holder->setStyleSheet(QStringLiteral("QWidget#zvHolder{background:white;}"));
  column_ = new QVBoxLayout(holder);
  column_->setContentsMargins(0, 0, 0, 0);
  scroll->setWidget(holder);
  col->addWidget(scroll);
  // Created before the first rebuild(), which may find nothing left to ask and call close(), and
  // that stops this timer.
  timer_ = new QTimer(this);
  timer_->setInterval(kTickMs);
  connect(timer_, &QTimer::timeout, this, [this] { rebuild(); });
  timer_->start();
  connect(&desk_, &HsController::changed, this, [this] { rebuild(); });
  rebuild();
}

ZvBookingPopup::~ZvBookingPopup() = default;

void ZvBookingPopup::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  fitToWindow();
}

// Shrinks and centres the popup inside its parent's window; without a parent it keeps its own
// size. For a 400 by 500 window the area is 376 by 476, so the initial 700 by 520 becomes 376 by
// 476.
void ZvBookingPopup::fitToWindow() {
  const QWidget *host = parentWidget() ? parentWidget()->window() : nullptr;
  if (!host) return;
  // 12 pixels of the window stay in sight on every side.
  const QRect area = host->geometry().adjusted(12, 12, -12, -12);
  if (area.width() < 1 || area.height() < 1) return;
  // The minimum has to give way too: in a 300 pixel window the area is 276 wide, and a minimum of
  // 360 would win over the smaller maximum.
  setMinimumWidth(std::min(360, area.width()));
  setMaximumSize(std::min(720, area.width()), area.height());
  resize(std::min(width(), maximumWidth()), std::min(height(), maximumHeight()));
  move(area.center() - QPoint(width() / 2, height() / 2));
}

// Marks the popup as one that opened by itself. This has two effects: mouse and key input to it is
// swallowed for guardMs, and accepting or confirming asks a question first. Further calls do
// nothing, so the guard is not started again.
void ZvBookingPopup::setUnasked() {
  if (unasked_) return;
  unasked_ = true;
  guarded_ = true;
  // The application's filter sees a click before the button under it does.
  qApp->installEventFilter(this);
  guard_ = new QTimer(this);
  guard_->setSingleShot(true);
  connect(guard_, &QTimer::timeout, this, &ZvBookingPopup::endGuard);
  guard_->start(guardMs);
}

// Returns early once the guard is off, which also keeps guard_ from being used before setUnasked()
// has made it.
void ZvBookingPopup::endGuard() {
  if (!guarded_) return;
  guarded_ = false;
  guard_->stop();
  qApp->removeEventFilter(this);
}

// The filter is installed on the application and so sees events for other windows as well. It
// swallows just those aimed at the popup or at widgets inside it; isAncestorOf() does not count
// widgets of another window.
bool ZvBookingPopup::eventFilter(QObject *watched, QEvent *event) {
  if (guarded_) {
    switch (event->type()) {
    // Presses are swallowed as well as releases, so a press made during the guard cannot turn into
    // a click when the button is let go after it.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
      if (auto *w = qobject_cast<QWidget *>(watched); w && (w == this || isAncestorOf(w)))
        return true; // meant for the screen the popup just covered
      break;
    default:
      break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Gives true at once unless the popup opened by itself; otherwise it asks, and true means the user
// agreed and the same booking is still current. The strings are taken by value because the
// coroutine goes on after its caller's expression has ended.
QCoro::Task<bool> ZvBookingPopup::askFirst(QString id, QString title, QString text, QString ok) {
  if (!unasked_) co_return true;
  // One question at a time: a second click while the first is open counts as no.
  if (asking_) co_return false;
  QPointer<ZvBookingPopup> self = this;
  auto alive = deskAlive_;
  asking_ = true;
  const bool yes = co_await Dialogs::confirm(this, title, text, ok, false);
  // The popup may have been deleted while the question was open, so no member is touched before
  // this check.
  if (!self) co_return false;
  asking_ = false;
  // The world may have moved on during the question: the desk gone, an action started or the popup
  // closing. The desk check comes before cur(), which reads the desk.
  if (!yes || !*alive || busy_ || closing_) co_return false;
  const HsReservation *r = cur();
  // The timer and desk changes still rebuild while the question is open. With the queue A, B, if A
  // is answered elsewhere meanwhile, B becomes current, and a yes given for A must not be applied
  // to B.
  co_return r && r->id == id;
}

// Runs the popup and gives "later" or "open" when it was left by those buttons, or nothing when
// the queue was worked through.
QCoro::Task<std::optional<QString>> ZvBookingPopup::show(QWidget *parent, HsController &desk,
                                                         QStringList ids) {
  QPointer<ZvBookingPopup> dlg = new ZvBookingPopup(desk, ids, parent);
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  std::optional<QString> answer;
  // The constructor's rebuild() has already dropped ids that need no answer. If none is left, the
  // dialog is thrown away without being shown.
  if (dlg->queue().isEmpty()) {
    dlg->deleteLater();
    co_return answer;
  }
  // The answer is read as the dialog closes, before it is deleted.
  auto kept = std::make_shared<std::optional<QString>>();
  ZvBookingPopup *raw = dlg;
  QObject::connect(dlg, &QDialog::finished, dlg, [raw, kept] { *kept = raw->answer(); });
  co_await Dialogs::await(dlg);
  co_return *kept;
}

// The pointer leads into the desk's own list, so it holds only until that list changes. The
// actions therefore copy the id before they await. Null means an empty queue or an id the desk no
// longer has.
const HsReservation *ZvBookingPopup::cur() const {
  if (queue_.isEmpty()) return nullptr;
  const QString &id = queue_.at(std::clamp(index_, 0, int(queue_.size()) - 1));
  for (const HsReservation &r : desk_.reservations)
    if (r.id == id) return &r;
  return nullptr;
}

// Gives true when the queue ran empty and the popup is closing, in which case the caller must
// build nothing.
bool ZvBookingPopup::dropVanished() {
  // During an action the booking's state may change because of that very action. Dropping it now
  // could close the popup before the result is shown; finish() takes it out instead.
  if (busy_ || !*deskAlive_) return false;
  const qsizetype before = queue_.size();
  // Gone from the desk, or answered meanwhile (a request accepted elsewhere waits for the
  // guest's payment): not asked again.
  queue_.removeIf([this](const QString &id) {
    return std::none_of(desk_.reservations.begin(), desk_.reservations.end(),
                        [&id](const HsReservation &r) { return r.id == id && R::asks(r); });
  });
  // The upper bound is held at 0 because std::clamp must not get a maximum below its minimum, as
  // an emptied queue would give with 0 - 1.
  if (queue_.size() != before) index_ = std::clamp(index_, 0, std::max(0, int(queue_.size()) - 1));
  if (queue_.isEmpty()) {
    close(std::nullopt);
    return true;
  }
  return false;
}

// The first call wins: closing_ makes later calls return and stops further rebuilds, so the answer
// cannot be overwritten.
void ZvBookingPopup::close(std::optional<QString> answer) {
  if (closing_) return;
  closing_ = true;
  answer_ = std::move(answer);
  // Also published as a property; no answer is an invalid QVariant.
  setProperty("answer", answer_ ? QVariant(*answer_) : QVariant());
  timer_->stop();
  // Closing from inside a rebuild: let the current event finish first.
  QTimer::singleShot(0, this, [this] { done(answer_ ? QDialog::Accepted : QDialog::Rejected); });
}

// Throws the shown body away and builds a new one from the members and the desk's current data.
// What must outlive a redraw, such as the chosen room or the typed reason, therefore has to be
// kept in a member and not in a widget.
void ZvBookingPopup::rebuild() {
  if (closing_ || !*deskAlive_) return;
  if (dropVanished()) return;
  // A rebuild is often started by a button inside the old body, so that body is deleted later,
  // once the button's signal has returned. It is hidden now so that it does not show beside the
  // new one.
  if (body_) {
    body_->hide();
    body_->deleteLater();
  }
  auto *body = new QWidget;
  body_ = body;
  auto *col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  column_->addWidget(body);

  const HsReservation *r = cur();
  // Reached while an action runs: dropVanished() leaves the queue alone then, so the current id
  // may already be missing from the desk.
  if (!r) {
    auto *wait = label(busy_ ? QStringLiteral("جارٍ التنفيذ…") : QStringLiteral("…"), QStringLiteral("color:%1;").arg(HsC::muted.name()));
    wait->setMinimumHeight(60);
    wait->setAlignment(Qt::AlignCenter);
    col->addWidget(wait);
    return;
  }
  col->addWidget(header(*r));
  auto *inner = new QWidget;
  auto *ic = new QVBoxLayout(inner);
  ic->setContentsMargins(18, 14, 18, 16);
  ic->setSpacing(12);
  // Failures are kept by booking id, so a message stays with its booking when the user steps to
  // another and back.
  if (const QString why = failures_.value(r->id); !why.isEmpty())
    ic->addWidget(note(QStringLiteral("⚠ ") + why, HsC::red, QStringLiteral("zvFailure")));
  // Reject mode goes before the status. Anything not pending takes the paid view; outside an
  // action the queue holds just bookings that R::asks() accepts.
  if (mode_ == Mode::reject)
    ic->addWidget(rejectView(*r));
  else if (r->status == HsResStatus::pending)
    ic->addWidget(reviewNew(*r));
  else
    ic->addWidget(reviewPaid(*r));
  if (busy_) {
    auto *w = label(QStringLiteral("جارٍ التنفيذ…"), QStringLiteral("color:%1;").arg(HsC::muted.name()));
    w->setObjectName(QStringLiteral("zvBusy"));
    ic->addWidget(w);
  }
  col->addWidget(inner);
  col->addStretch(1);
  // Done after the views are built, so it overrides whatever they enabled themselves. The arrows
  // in the header are not part of inner and check busy_ on their own.
  for (QPushButton *b : inner->findChildren<QPushButton *>())
    if (busy_) b->setEnabled(false);
}

QWidget *ZvBookingPopup::header(const HsReservation &r) {
  auto *band = new QFrame;
  band->setObjectName(QStringLiteral("zvHead"));
  band->setStyleSheet(QStringLiteral("QFrame#zvHead{background:qlineargradient(x1:0,y1:0,x2:1,y2:1,"
                                     "stop:0 %1, stop:1 %2);}")
                          .arg(HsC::navy.name(), HsC::blue.name()));
  auto *row = new QHBoxLayout(band);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(8);
  if (r.bookingCode && !r.bookingCode->isEmpty())
    row->addWidget(chip(*r.bookingCode, QColor(255, 255, 255, 40), Qt::white));
  auto *name = new Text(r.guest);
  HsStyle::sheet(name, QStringLiteral("color:white;font-size:13pt;font-weight:800;"));
  // The Ignored policy with the stretch gives the name whatever width is left, so a long name
  // cannot push the popup wider, and 60 pixels always remain for it.
  name->setMinimumWidth(60);
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(name, 1);
  row->addWidget(chip(QStringLiteral("زنتافو"), QColor(0xF5, 0xC5, 0x42), HsC::navy));
  if (queue_.size() > 1) {
    const auto arrow = [this](const QString &text, const QString &objectName, bool enabled,
                              int step) {
      auto *b = new QPushButton(text);
      b->setObjectName(objectName);
      b->setEnabled(enabled && !busy_);
      b->setCursor(Qt::PointingHandCursor);
      b->setStyleSheet(QStringLiteral("QPushButton{color:white;background:transparent;border:none;"
                                      "font-size:14pt;font-weight:800;}"
                                      "QPushButton:disabled{color:rgba(255,255,255,70);}"));
      // The step is clamped against the queue as it is at the click. Going back to review keeps a
      // rejection begun for one booking from carrying on over the next.
      connect(b, &QPushButton::clicked, this, [this, step] {
        index_ = std::clamp(index_ + step, 0, int(queue_.size()) - 1);
        mode_ = Mode::review;
        rebuild();
      });
      return b;
    };
    // The layout runs from right to left, so the first arrow added lands on the right and the next
    // one on the left.
    row->addWidget(arrow(QStringLiteral("›"), QStringLiteral("zvPrev"), index_ >= 1, -1));
    // index_ counts from 0: index 0 in a queue of three reads as 1 of 3.
    auto *counter = new QLabel(QStringLiteral("%1 من %2").arg(index_ + 1).arg(queue_.size()));
    counter->setObjectName(QStringLiteral("zvCounter"));
    counter->setStyleSheet(QStringLiteral("color:white;font-weight:700;"));
    row->addWidget(counter);
    row->addWidget(arrow(QStringLiteral("‹"), QStringLiteral("zvNext"),
                         index_ < int(queue_.size()) - 1, +1));
  }
  const QString status = mode_ == Mode::reject               ? QStringLiteral("رفض الطلب")
                         : r.status == HsResStatus::pending ? QStringLiteral("طلب جديد")
                                                            : QStringLiteral("مدفوع · بانتظار التأكيد");
  row->addWidget(chip(status, Qt::white, mode_ == Mode::reject ? HsC::red : HsC::blue));
  return band;
}

// Puts the two parts side by side when there is room, else one above the other. The limit is 560
// for the content plus 36 for the body's side margins of 18 each: 700 wide gives two columns, 376
// gives one.
QWidget *ZvBookingPopup::halves(QWidget *first, QWidget *second) {
  auto *w = new QWidget;
  const bool side = width() >= 560 + 36;
  QBoxLayout *l = side ? static_cast<QBoxLayout *>(new QHBoxLayout(w))
                       : static_cast<QBoxLayout *>(new QVBoxLayout(w));
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(10);
  // The stretch shares the width about 115 to 100. At 700 wide, 654 remain after the margins and
  // the spacing, roughly 350 and 304.
  l->addWidget(first, side ? 115 : 0);
  l->addWidget(second, side ? 100 : 0);
  return w;
}

QWidget *ZvBookingPopup::dates(const HsReservation &r) {
  auto *f = box(HsC::bg, HsC::line);
  auto *row = new QHBoxLayout(f);
  row->setContentsMargins(12, 10, 12, 10);
  const auto side = [](const QString &title, const QString &day) {
    auto *w = new QWidget;
    auto *c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(2);
    c->addWidget(label(title, QStringLiteral("color:%1;font-size:9pt;").arg(HsC::muted.name())));
    c->addWidget(label(day, QStringLiteral("color:%1;font-weight:800;").arg(HsC::ink.name())));
    return w;
  };
  row->addWidget(side(QStringLiteral("الوصول · من 14:00"), R::dayLabel(r.inDay)), 1);
  // Both days are day numbers, so nights are their difference: in on day 10 and out on day 13
  // makes 3.
  row->addWidget(chip(QStringLiteral("%1 ليلة").arg(r.outDay - r.inDay), HsC::soft, HsC::blue));
  row->addWidget(side(QStringLiteral("المغادرة · حتى 12:00"), R::dayLabel(r.outDay)), 1);
  return f;
}

QWidget *ZvBookingPopup::info(const HsReservation &r) {
  auto *w = new QWidget;
  auto *g = new QGridLayout(w);
  g->setContentsMargins(0, 0, 0, 0);
  g->setHorizontalSpacing(14);
  g->setVerticalSpacing(8);
  const auto cell = [](const QString &title, const QString &value, bool ltr = false) {
    auto *c = new QWidget;
    auto *l = new QVBoxLayout(c);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(1);
    l->addWidget(label(title, QStringLiteral("color:%1;font-size:9pt;").arg(HsC::muted.name())));
    auto *v = label(value, QStringLiteral("color:%1;font-weight:700;").arg(HsC::ink.name()));
    // Wraps the value in a left-to-right isolate, so that a phone number, with a leading plus for
    // instance, keeps its order within the right-to-left text.
    if (ltr) v->setText(QChar(0x2066) + value + QChar(0x2069));
    l->addWidget(v);
    return c;
  };
  const QString key = r.payMethod.value_or(QString());
  // No method shows a dash; a key without a label is shown as it is.
  const QString method = key.isEmpty() ? QStringLiteral("—") : R::payLabel(key).value_or(key);
  g->addWidget(cell(QStringLiteral("الهاتف"), r.phone, true), 0, 0);
  g->addWidget(cell(QStringLiteral("نوع الغرفة"), QStringLiteral("%1 × %2").arg(r.type).arg(r.rooms)), 0, 1);
  g->addWidget(cell(QStringLiteral("النزلاء"), R::guestsText(r.adults, r.children)), 1, 0);
  g->addWidget(cell(QStringLiteral("وسيلة الدفع"), method), 1, 1);
  return w;
}

QWidget *ZvBookingPopup::cost(const HsReservation &r) {
  auto *f = box(Qt::white, HsC::line);
  f->setObjectName(QStringLiteral("box"));
  auto *c = new QVBoxLayout(f);
  c->setContentsMargins(12, 10, 12, 10);
  c->setSpacing(6);
  c->addWidget(label(QStringLiteral("التكلفة"), QStringLiteral("color:%1;font-weight:800;").arg(HsC::ink.name())));
  const double base = r.baseTotal();
  const int nights = r.outDay - r.inDay;
  // A stay of less than one night would divide by zero, so its nightly price is shown as 0.
  const double perNight = nights < 1 ? 0 : base / nights;
  const auto line = [&](const QString &l, const QString &v, const QColor &tone, bool bold) {
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    const QString weight = bold ? QStringLiteral("800") : QStringLiteral("500");
    h->addWidget(label(l, QStringLiteral("color:%1;font-weight:%2;").arg(HsC::ink.name(), weight)), 1);
    auto *val = label(v, QStringLiteral("color:%1;font-weight:%2;").arg(tone.name(), weight));
    val->setObjectName(QStringLiteral("costValue"));
    h->addWidget(val);
    c->addWidget(w);
  };
  line(QStringLiteral("%1 ليلة × %2 د.ل").arg(nights).arg(R::amount(perNight)), R::amount(base),
       HsC::ink, false);
  double fee = 0;
  // Without a rate the fee stays 0, its line is left out and the last line is labelled as the
  // total instead of the hotel's net.
  if (desk_.commissionRate) {
    fee = *desk_.commissionRate * base / 100;
    line(QStringLiteral("عمولة زنتافو %1%").arg(R::rateText(*desk_.commissionRate)),
         QStringLiteral("− ") + R::amount(fee), HsC::red, false);
  }
  auto *rule = new QFrame;
  rule->setFrameShape(QFrame::HLine);
  rule->setStyleSheet(QStringLiteral("color:%1;").arg(HsC::line.name()));
  c->addWidget(rule);
  line(desk_.commissionRate ? QStringLiteral("صافي الفندق") : QStringLiteral("الإجمالي"),
       R::amount(base - fee) + QStringLiteral(" د.ل"), HsC::ink, true);
  return f;
}

QWidget *ZvBookingPopup::reviewNew(const HsReservation &r) {
  auto *first = new QWidget;
  auto *a = new QVBoxLayout(first);
  a->setContentsMargins(0, 0, 0, 0);
  a->setSpacing(10);
  a->addWidget(dates(r));
  a->addWidget(info(r));
  // Compared with the rooms the booking asks for: 3 free for 2 wanted gives the green note, 1 free
  // the red one. The note informs; it does not switch the accept button.
  const int free = R::freeCount(desk_, r);
  QLabel *avail =
      free >= r.rooms
          ? note(QStringLiteral("✔ متاح: %1 من %2 غرف (%3) طوال الفترة")
                     .arg(free)
                     .arg(desk_.totalOfType(r.type))
                     .arg(r.type),
                 HsC::green, QStringLiteral("zvAvail"))
          : note(QStringLiteral("✖ لا يتوفر عدد كافٍ من غرف (%1) طوال الفترة").arg(r.type), HsC::red,
                 QStringLiteral("zvAvail"));
  a->addWidget(avail);
  a->addStretch(1);

  auto *second = new QWidget;
  auto *b = new QVBoxLayout(second);
  b->setContentsMargins(0, 0, 0, 0);
  b->setSpacing(10);
  b->addWidget(cost(r));
  b->addWidget(note(QStringLiteral("⏳ لم يُدفع بعد — يدفع الزبون عبر التطبيق بعد قبولك"), HsC::amber));
  // Depends on the current time, so each rebuild by the timer brings it up to date.
  const auto [text, urgent] = R::waitingNote(r, desk_.windowMinutes, QDateTime::currentDateTime());
  b->addWidget(note(text, urgent ? HsC::red : HsC::amber, QStringLiteral("zvWait")));
  b->addStretch(1);

  auto *w = new QWidget;
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(14);
  col->addWidget(halves(first, second));
  auto *row = new QHBoxLayout;
  auto *reject = button(QStringLiteral("رفض"), QStringLiteral("zvReject"), HsStyle::Button::DangerOutline);
  auto *later = button(QStringLiteral("لاحقاً"), QStringLiteral("zvLater"), HsStyle::Button::Ghost);
  auto *accept = button(QStringLiteral("قبول الطلب"), QStringLiteral("zvAccept"), HsStyle::Button::Primary, HsC::green);
  // Only switches the view. Nothing is sent to the desk until the rejection is confirmed there.
  connect(reject, &QPushButton::clicked, this, [this] {
    mode_ = Mode::reject;
    rebuild();
  });
  // Closes the whole popup, leaving the rest of the queue unanswered too.
  connect(later, &QPushButton::clicked, this, [this] { close(QStringLiteral("later")); });
  connect(accept, &QPushButton::clicked, this, [this] { acceptCurrent(); });
  row->addWidget(reject);
  row->addWidget(later);
  row->addWidget(accept, 1);
  col->addLayout(row);
  return w;
}

QWidget *ZvBookingPopup::reviewPaid(const HsReservation &r) {
  auto *first = new QWidget;
  auto *a = new QVBoxLayout(first);
  a->setContentsMargins(0, 0, 0, 0);
  a->setSpacing(10);
  a->addWidget(dates(r));
  a->addWidget(info(r));
  a->addStretch(1);

  auto *second = new QWidget;
  auto *b = new QVBoxLayout(second);
  b->setContentsMargins(0, 0, 0, 0);
  b->setSpacing(8);
  b->addWidget(label(QStringLiteral("عيّن غرفة (أو لاحقاً عند الوصول)"),
                     QStringLiteral("color:%1;font-weight:800;").arg(HsC::ink.name())));
  auto *tiles = new QWidget;
  auto *grid = new QGridLayout(tiles);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(6);
  QStringList rooms = R::freeRooms(desk_, r);
  int i = 0;
  for (const QString &n : rooms) {
    auto *t = tile(n, room_ == n, HsC::green);
    t->setObjectName(QStringLiteral("zvRoom_") + n);
    // The number is captured by value, since the list it comes from is gone by the time of a
    // click.
    connect(t, &QPushButton::clicked, this, [this, n] {
      room_ = n;
      choiceMade_ = true;
      rebuild();
    });
    // Four tiles to a row: the sixth room, i = 5, goes to row 1, column 1. The tile for later
    // takes the cell after the last room.
    grid->addWidget(t, i / 4, i % 4);
    ++i;
  }
  // An empty room_ can mean nothing chosen yet or later chosen. choiceMade_ tells them apart, so
  // this tile lights up just for the second.
  auto *laterTile = tile(QStringLiteral("لاحقاً"), choiceMade_ && !room_, HsC::green);
  laterTile->setObjectName(QStringLiteral("zvRoomLater"));
  connect(laterTile, &QPushButton::clicked, this, [this] {
    room_.reset();
    choiceMade_ = true;
    rebuild();
  });
  grid->addWidget(laterTile, i / 4, i % 4);
  b->addWidget(tiles);
  b->addWidget(cost(r));
  // When no paid amount is recorded, the base total is shown instead.
  const double paid = r.paid > 0 ? r.paid : r.baseTotal();
  const QString method = R::payLabel(r.payMethod.value_or(QString())).value_or(QStringLiteral("عبر المنصة"));
  b->addWidget(note(QStringLiteral("✔ مدفوع بالكامل %1 د.ل · %2").arg(R::amount(paid), method), HsC::green));
  b->addStretch(1);

  auto *w = new QWidget;
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(14);
  col->addWidget(halves(first, second));
  auto *row = new QHBoxLayout;
  auto *open = button(QStringLiteral("فتح الحجز"), QStringLiteral("zvOpen"), HsStyle::Button::Ghost);
  QString confirmText = QStringLiteral("تأكيد الحجز");
  if (room_) confirmText += QStringLiteral(" · غرفة ") + *room_;
  auto *confirm = button(confirmText, QStringLiteral("zvConfirm"), HsStyle::Button::Primary, HsC::green);
  connect(open, &QPushButton::clicked, this, [this] { close(QStringLiteral("open")); });
  connect(confirm, &QPushButton::clicked, this, [this] { confirmCurrent(); });
  row->addWidget(open);
  row->addWidget(confirm, 1);
  col->addLayout(row);
  return w;
}

// The last entry of kRejectReasons stands for a reason typed by the user, so its place in that
// list matters. Typed text is trimmed: blanks alone count as no reason, and an empty result blocks
// the rejection.
QString ZvBookingPopup::effectiveReason() const {
  if (reason_ == R::kRejectReasons.last()) return freeText_.trimmed();
  return reason_;
}

QWidget *ZvBookingPopup::rejectView(const HsReservation &r) {
  auto *first = new QWidget;
  auto *a = new QVBoxLayout(first);
  a->setContentsMargins(0, 0, 0, 0);
  a->setSpacing(6);
  a->addWidget(label(QStringLiteral("سبب الرفض"), QStringLiteral("color:%1;font-weight:800;").arg(HsC::ink.name())));
  for (int i = 0; i < R::kRejectReasons.size(); ++i) {
    const QString reason = R::kRejectReasons.at(i);
    auto *t = tile(reason, reason_ == reason, HsC::red);
    t->setObjectName(QStringLiteral("zvReason_%1").arg(i));
    connect(t, &QPushButton::clicked, this, [this, reason] {
      reason_ = reason;
      rebuild();
    });
    a->addWidget(t);
  }
  if (reason_ == R::kRejectReasons.last()) {
    auto *edit = new QTextEdit;
    edit->setObjectName(QStringLiteral("zvFreeText"));
    edit->setPlaceholderText(QStringLiteral("اكتب السبب…"));
    // Filled before textChanged is connected, so restoring the text does not run the slot below.
    edit->setPlainText(freeText_);
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 2 + 18);
    edit->setStyleSheet(QStringLiteral("QTextEdit{border:1px solid %1;border-radius:9px;padding:4px;}")
                            .arg(HsC::line.name()));
    a->addWidget(edit);
    // The confirm button follows the text without rebuilding under the cursor.
    connect(edit, &QTextEdit::textChanged, this, [this, edit] {
      // Kept on each change, because a timer tick or a desk change replaces the editor and the new
      // one is filled from here.
      freeText_ = edit->toPlainText();
      // Looked up by name at the time of the change, since the button is made further down, after
      // this slot is connected.
      if (auto *b = body_ ? body_->findChild<QPushButton *>(QStringLiteral("zvConfirmReject")) : nullptr)
        b->setEnabled(!effectiveReason().isEmpty() && !busy_);
    });
    // The editor is not yet in the shown window here, so the focus waits for the event loop. With
    // the editor as context, the call is dropped if another rebuild deletes it first.
    QTimer::singleShot(0, edit, [edit] {
      edit->setFocus();
      edit->moveCursor(QTextCursor::End);
    });
  }
  a->addStretch(1);

  auto *second = new QWidget;
  auto *b = new QVBoxLayout(second);
  b->setContentsMargins(0, 0, 0, 0);
  b->setSpacing(10);
  b->addWidget(dates(r));
  b->addWidget(note(QStringLiteral("يصل الزبون إشعار بالرفض وسببه، ولا يُخصم منه شيء."), HsC::red));
  b->addStretch(1);

  auto *w = new QWidget;
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(14);
  col->addWidget(halves(first, second));
  auto *row = new QHBoxLayout;
  auto *back = button(QStringLiteral("رجوع"), QStringLiteral("zvBack"), HsStyle::Button::Ghost);
  auto *confirm = button(QStringLiteral("تأكيد الرفض"), QStringLiteral("zvConfirmReject"),
                         HsStyle::Button::Danger, HsC::red);
  confirm->setEnabled(!effectiveReason().isEmpty());
  // The chosen reason and the typed text are kept, so opening the rejection again shows them.
  connect(back, &QPushButton::clicked, this, [this] {
    mode_ = Mode::review;
    rebuild();
  });
  connect(confirm, &QPushButton::clicked, this, [this] { rejectCurrent(); });
  row->addWidget(back);
  row->addWidget(confirm, 1);
  col->addLayout(row);
  return w;
}

void ZvBookingPopup::toast(const QString &text) {
  // Shown on the parent where there is one, because finish() may close the popup right after.
  hs::toast(parentWidget() ? parentWidget() : this, text);
}

// Keeps the booking in the queue with its reason; an empty one becomes the general failure
// message. Callers clear busy_ first, or the rebuilt buttons would come up disabled.
void ZvBookingPopup::fail(const QString &id, const QString &why) {
  failures_.insert(id, why.isEmpty() ? HsController::kFailMsg : why);
  rebuild();
}

// Takes an answered booking out and clears the choices made for it, so the next one starts in
// review with no room or reason.
void ZvBookingPopup::finish(const QString &id) {
  queue_.removeAll(id);
  failures_.remove(id);
  mode_ = Mode::review;
  room_.reset();
  choiceMade_ = false;
  reason_.clear();
  freeText_.clear();
  // Checked before the clamp, which needs at least one entry.
  if (queue_.isEmpty()) {
    close(std::nullopt);
    return;
  }
  // The index stays, so it now points at the following booking: with A, B, C at index 1, removing
  // B shows C. Removing the last one steps back.
  index_ = std::clamp(index_, 0, int(queue_.size()) - 1);
  rebuild();
}

// Asks if needed, then has the desk accept the request. Only the copied id is used after the first
// await, since r may no longer be valid.
QCoro::Task<void> ZvBookingPopup::acceptCurrent() {
  const HsReservation *r = cur();
  if (!r || busy_) co_return;
  const QString id = r->id;
  QPointer<ZvBookingPopup> self = this;
  auto alive = deskAlive_;
  const QString title = QStringLiteral("قبول الطلب");
  const QString question = QStringLiteral("قبول طلب %1؟ يُبلغ الزبون ليدفع عبر التطبيق.").arg(r->guest);
  const bool go = co_await askFirst(id, title, question, title);
  if (!self || !go) co_return;
  // Set before the rebuild, so the buttons are drawn disabled and another action returns at its
  // busy check.
  busy_ = true;
  rebuild();
  const std::optional<QString> said = co_await ZvDesk::accept(desk_, id);
  if (!self || !*alive) co_return;
  busy_ = false;
  // The general failure message marks a failure. Any other text means the request was accepted and
  // is shown as the toast; no text gives the standard one.
  if (said == HsController::kFailMsg) {
    // Nothing was accepted: the request stays with the reason.
    fail(id, desk_.lastMessage().isEmpty() ? *said : desk_.lastMessage());
    co_return;
  }
  toast(said.value_or(QStringLiteral("تم قبول الطلب — أُبلغ الزبون ليدفع")));
  finish(id);
}

QCoro::Task<void> ZvBookingPopup::confirmCurrent() {
  const HsReservation *r = cur();
  if (!r || busy_) co_return;
  const QString id = r->id;
  // The choice as it stands at the click, to be compared after the question.
  const std::optional<QString> room = room_;
  QPointer<ZvBookingPopup> self = this;
  auto alive = deskAlive_;
  // The question is built before the await: a conditional's temporary inside a co_await
  // expression is destroyed twice by this compiler.
  const QString title = QStringLiteral("تأكيد الحجز");
  const QString question =
      room ? QStringLiteral("تأكيد حجز %1 على الغرفة %2؟").arg(r->guest, *room)
           : QStringLiteral("تأكيد حجز %1؟ تُعيَّن الغرفة عند الوصول.").arg(r->guest);
  const bool go = co_await askFirst(id, title, question, title);
  // The question named this room. If another was chosen while it was open, the yes does not cover
  // it and nothing is sent.
  if (!self || !go || room != room_) co_return;
  busy_ = true;
  rebuild();
  bool ok = false;
  // With a room chosen, assigning it is the one call made and its result decides; otherwise the
  // payment is confirmed and the room left open.
  if (room) {
    const QString number = *room;
    ok = co_await desk_.assignRoom(id, number);
  } else {
    ok = co_await ZvDesk::confirmPaid(desk_, id);
  }
  if (!self || !*alive) co_return;
  busy_ = false;
  if (!ok) {
    const QString why = desk_.lastMessage().isEmpty() ? HsController::kFailMsg : desk_.lastMessage();
    // Only the confirmation without a room gets the prefix saying that it was not recorded.
    fail(id, room ? why : QStringLiteral("لم يُسجَّل التأكيد. ") + why);
    co_return;
  }
  toast(room ? QStringLiteral("تم تأكيد الحجز وتعيين غرفة ") + *room
             : QStringLiteral("تم تأكيد الحجز — عيّن الغرفة عند الوصول"));
  finish(id);
}

// Goes on without askFirst(), as the rejection already takes a second step in its own view. The
// reason is copied before the await, so later typing does not change what is sent.
QCoro::Task<void> ZvBookingPopup::rejectCurrent() {
  const HsReservation *r = cur();
  const QString reason = effectiveReason();
  if (!r || busy_ || reason.isEmpty()) co_return;
  const QString id = r->id;
  QPointer<ZvBookingPopup> self = this;
  auto alive = deskAlive_;
  busy_ = true;
  rebuild();
  const std::optional<QString> sent = reason;
  const bool ok = co_await ZvDesk::reject(desk_, id, sent);
  if (!self || !*alive) co_return;
  busy_ = false;
  if (!ok) {
    // Stays in the reject view, so the failure appears above the reason still chosen and the user
    // can try again.
    mode_ = Mode::reject;
    fail(id, desk_.lastMessage());
    co_return;
  }
  toast(QStringLiteral("تم رفض الطلب وإبلاغ الزبون"));
  finish(id);
}
