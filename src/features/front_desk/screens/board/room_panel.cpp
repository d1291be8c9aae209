/*
 * Builds the panel for one picked room, or a general view with pending requests and today's
 * arrivals when no listed room is picked, together with the dialogs that check a guest in.
 * RoomPanel reads the shared BoardEnv while it is constructed and turns the room's stored status
 * and its guest into action buttons. An action button closes the drawer and leads to a controller
 * write, a dialog or the folio. A check-in without a room goes through startCheckIn to
 * assignRoomDialog, whose room buttons call assignRoom; one that has a room goes straight to
 * checkInStay. Success messages wait until the write reports that it was stored.
 */
#include "features/front_desk/screens/board/room_panel.h"

#include "core/ui/chip.h"
#include "core/ui/hs_style.h"
#include "features/front_desk/screens/hotel_system_screen.h"
#include "features/front_desk/screens/hs_view_kit.h"
#include "features/front_desk/screens/reservations/new_reservation_dialog.h"
#include "features/front_desk/screens/reservations/res_logic.h"
#include "features/front_desk/screens/reservations/reservations_view.h"
#include "features/front_desk/screens/stay_edit_dialog.h"
#include "features/hotel_common/money.h"
#include "features/stays/desk_lock_hooks.h"
#include "features/stays/hotel_system_service.h"
#include "features/stays/hs_controller.h"
#include "features/stays/hs_data.h"

#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A QColor built from a plain RGB number ignores the alpha byte, so these four are opaque. In the
// assign dialog green marks rooms of the booked type and slate marks rooms of another type.
const QColor kGreen(0x16A34A);
const QColor kRed(0xDC2626);
const QColor kGrey(0x8A94A0);
const QColor kSlate(0x6A7A8A);

// Counts nights, not days: inDay 3 and outDay 5 give 2, because the departure day is not slept.
QString nightsOf(const HsReservation &r) {
  return QString::number(r.outDay - r.inDay) + QStringLiteral(" ليلة");
}

// What the guest still owes. A base of 300 with extras of 50 and 350 paid gives 0; an overpayment
// gives a negative number, which the guest box shows as settled, like 0.
double balanceOf(const HsReservation &r) {
  return r.baseTotal() + r.extras - r.paid;
}

// The label has no parent yet; the layout it is added to gives it one, so a caller that does not
// add it must delete it.
QLabel *small(const QString &text, const QColor &color = HsC::muted) {
  auto *l = new QLabel(text);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(color.name()));
  return l;
}

QFrame *divider() {
  auto *d = new QFrame;
  d->setFixedHeight(1);
  d->setStyleSheet(QStringLiteral("background:%1;").arg(HsC::line.name()));
  return d;
}

// A dialog of the check-in road: right to left, about 380 pixels wide, a title
// and a scrolling column; deleted once closed.
QDialog *roadDialog(QWidget *parent, const QString &title, QVBoxLayout **column,
                    QHBoxLayout **buttons) {
  auto *d = new QDialog(parent);
  // The dialog frees itself on closing, so callers show it with open() and keep no pointer to it
  // beyond that.
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setLayoutDirection(Qt::RightToLeft);
  d->setWindowTitle(title);
  d->setModal(true);
  d->setStyleSheet(QStringLiteral("QDialog{background:white;}"));
  d->resize(380, 420);
  auto *outer = new QVBoxLayout(d);
  outer->setContentsMargins(20, 18, 20, 14);
  outer->setSpacing(10);
  auto *head = new QLabel(title, d);
  head->setObjectName(QStringLiteral("dialogTitle"));
  head->setWordWrap(true);
  head->setStyleSheet(
      QStringLiteral("color:%1;font-size:16px;font-weight:800;").arg(HsC::ink.name()));
  outer->addWidget(head);
  auto *scroll = new QScrollArea(d);
  // Lets the inner widget follow the width of the scroll area, which the word-wrapped labels need
  // to break their lines instead of scrolling sideways.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *inner = new QWidget;
  inner->setObjectName(QStringLiteral("dialogInner"));
  // The selector names the object, so the white background does not cascade into the rows, labels
  // and buttons placed inside.
  inner->setStyleSheet(QStringLiteral("QWidget#dialogInner{background:white;}"));
  *column = new QVBoxLayout(inner);
  (*column)->setContentsMargins(0, 0, 0, 0);
  (*column)->setSpacing(8);
  scroll->setWidget(inner);
  outer->addWidget(scroll, 1);
  *buttons = new QHBoxLayout;
  (*buttons)->addStretch(1);
  outer->addLayout(*buttons);
  return d;
}

// Closes the dialog through reject(), so nothing is written. The room and reservation buttons use
// accept() instead.
QPushButton *textButton(const QString &label, QDialog *d) {
  auto *b = HsStyle::button(label, HsStyle::Button::Text, d);
  QObject::connect(b, &QPushButton::clicked, d, &QDialog::reject);
  return b;
}

// The stay that holds the room on some of the reservation's nights, as the
// check-in dialogs name it.
QString clashText(const HsReservation &other) {
  return QStringLiteral("محجوزة لـ ") + other.guest + QStringLiteral(" · ") +
         resv::dayText(other.inDay) + QStringLiteral(" ← ") + resv::dayText(other.outDay);
}

// Shows the message once the write is stored. A refused or failed write has
// shown its reason through the controller, and nothing more is said.
QCoro::Task<void> sayWhenStored(QPointer<QWidget> screen, QCoro::Task<bool> write,
                                QString message) {
  // The parameters are taken by value because this coroutine outlives the call that started it.
  // Callers drop the returned task: a QCoro task starts at once and runs to its end without its
  // handle.
  const bool stored = co_await std::move(write);
  // The screen may be destroyed while the write is under way; the QPointer is null by then and the
  // message is dropped.
  if (stored && screen) BoardEnv::toastOn(screen, message);
}

} // namespace

// Sorts the available rooms into three lists by two questions: does another stay clash with these
// nights, and does the type match. For a booking of type A, a free A room goes to sameType, a free
// B room to others, and a clashing room to taken whatever its type.
AssignChoices assignChoices(const HsController &c, const HsReservation &res) {
  AssignChoices out;
  for (const HsRoom &r : c.rooms) {
    // The stored status is tested before the calendar, so a room under cleaning or maintenance is
    // in none of the lists, even with no clash on its nights.
    if (r.status != HsRoomStatus::available) continue;
    if (const std::optional<HsReservation> clash = c.clashOn(r.number, res))
      out.taken.append({r, *clash});
    else
      (r.type == res.type ? out.sameType : out.others).append(r);
  }
  return out;
}

// --- The panel ---

RoomPanel::RoomPanel(const BoardEnv &env, std::function<void(bool)> close, QWidget *parent)
    : QWidget(parent), env_(env), close_(std::move(close)) {
  // The content is built once, here. There is no way to refresh a panel in place, since build()
  // installs the layout and appends to it.
  setObjectName(QStringLiteral("roomPanel"));
  build();
}

QStringList RoomPanel::actions() const {
  QStringList out;
  // The list follows the order of the add() calls in buildRoom(), which is also the order on
  // screen. It is empty when no room is shown.
  for (QWidget *w : actions_)
    if (auto *b = qobject_cast<QPushButton *>(w)) out << b->text();
  return out;
}

void RoomPanel::build() {
  // The layout has to be installed before buildRoom() runs, because that method fetches it back
  // through layout().
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  const HsController &c = *env_.c;
  const std::optional<QString> &picked = env_.views->selectedRoom;
  // Stays null when nothing is picked, and also when the picked number is no longer among the
  // controller's rooms; both cases show the general view. The pointer aims into the controller's
  // list and is used during this call alone, so the buttons copy the number instead.
  const HsRoom *room = nullptr;
  if (picked)
    for (const HsRoom &r : c.rooms)
      if (r.number == *picked) {
        room = &r;
        break;
      }
  if (room) {
    buildRoom(*room);
    return;
  }
  col->addWidget(hsv::heading(QStringLiteral("لوحة الغرفة")));
  col->addWidget(hsv::note(QStringLiteral("اضغط على أي غرفة لعرض تفاصيلها وإجراءاتها.")));
  col->addWidget(divider());
  // The pending requests need the full hotel screen as their host. On another kind of screen the
  // section is left out, heading included, and the arrivals still follow.
  if (auto *host = qobject_cast<HotelSystemScreen *>(env_.screen)) {
    col->addWidget(hsv::heading(QStringLiteral("📥 طلبات بانتظار ردك")));
    col->addWidget(resv::pendingList(host, this));
  }
  col->addWidget(hsv::heading(QStringLiteral("🛬 وصول اليوم")));
  col->addWidget(arrivalsList(env_));
}

void RoomPanel::buildRoom(const HsRoom &room) {
  // The static cast relies on build() having installed a QVBoxLayout on this widget.
  auto *col = static_cast<QVBoxLayout *>(layout());
  const HsController &c = *env_.c;
  const RoomStatusLook &look = roomStatusLook(room.status);

  auto *head = new QHBoxLayout;
  auto *title = new QLabel(QStringLiteral("غرفة ") + room.number);
  title->setObjectName(QStringLiteral("panelTitle"));
  title->setStyleSheet(
      QStringLiteral("color:%1;font-size:20px;font-weight:800;").arg(HsC::ink.name()));
  head->addWidget(title, 1);
  auto *tag = new Chip(look.label, look.color);
  tag->setObjectName(QStringLiteral("panelStatus"));
  tag->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:10px;padding:3px 12px;"
                                    "font-weight:700;")
                         .arg(HsC::tagBg(look.color).name(), HsC::tagFg(look.color).name()));
  head->addWidget(tag);
  col->addLayout(head);

  // A type with no entry in the price table shows a price of 0.
  const double price = HsData::prices.value(room.type, 0);
  auto *detail =
      small(room.type + QStringLiteral(" · الطابق ") + QString::number(room.floor) +
            QStringLiteral(" · ") + Money::fromUnits(price).desk() + QStringLiteral("/ليلة"));
  detail->setObjectName(QStringLiteral("panelDetail"));
  col->addWidget(detail);

  const std::optional<HsReservation> guest = c.guestOfRoom(room.number);
  if (guest) {
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("guestBox"));
    box->setStyleSheet(QStringLiteral("QFrame#guestBox{background:#F6F8FB;border-radius:12px;}"));
    auto *g = new QVBoxLayout(box);
    g->setContentsMargins(14, 12, 14, 12);
    g->setSpacing(4);
    g->addWidget(hsv::guestName(guest->guest));
    // The number keeps its own left-to-right order inside the right-to-left lines.
    const QString phone =
        guest->phone.isEmpty() ? QString() : QChar(0x2066) + guest->phone + QChar(0x2069);
    g->addWidget(small(phone + QLatin1Char('\n') + hsDayLong(guest->inDay) + QStringLiteral(" ← ") +
                       hsDayLong(guest->outDay) + QStringLiteral(" (") + nightsOf(*guest) +
                       QStringLiteral(")") + QLatin1Char('\n') + QStringLiteral("المصدر: ") +
                       (guest->platform ? QStringLiteral("زنتافو") : QStringLiteral("داخلي"))));
    auto *money = new QHBoxLayout;
    auto *paid = new QLabel(QStringLiteral("المدفوع ") + Money::fromUnits(guest->paid).desk());
    paid->setStyleSheet(QStringLiteral("color:%1;").arg(HsC::ink.name()));
    money->addWidget(paid, 1);
    // The text and the colour both hang on left > 0: an open balance of 120 is shown in red with
    // its amount, while 0 or less reads as settled in green.
    const double left = balanceOf(*guest);
    auto *state = new QLabel(left > 0 ? QStringLiteral("متبقٍ ") + Money::fromUnits(left).desk()
                                      : QStringLiteral("مسدّد"));
    state->setObjectName(QStringLiteral("guestBalance"));
    state->setStyleSheet(
        QStringLiteral("color:%1;font-weight:800;").arg((left > 0 ? kRed : kGreen).name()));
    money->addWidget(state);
    g->addLayout(money);
    col->addWidget(box);
  }

  const QString number = room.number;
  HsController *ctl = env_.c;
  // Creates one full-width button and records it for actions(). This helper captures locals by
  // reference and may be used only during buildRoom(); the run callbacks fire much later, on a
  // click, so they must hold their own copies.
  const auto add = [&](const QString &label, std::function<void()> run, const QColor &color,
                       bool outlined) {
    hsv::BtnLook look;
    look.color = color;
    look.full = true;
    look.outlined = outlined;
    QPushButton *b = hsv::btn(label, std::move(run), look);
    actions_ << b;
    col->addWidget(b);
  };
  // A guest can be known without a stayId. The folio, charge and move actions dereference it, so
  // they are offered only when this is true.
  const bool hasStay = guest && guest->stayId;
  const bool keys = guest && bool(deskLockHooks().afterCheckIn);
  // Key cards go through the door-lock area's hook; without it the action is not offered.
  const auto keyCards = [this, number, guest] {
    // The hook is fetched again at the click, as it may have changed since the panel was built,
    // and is tested once more before the call. The hook, the issue and the screen are put into
    // locals before close_, so nothing after it reads the panel.
    const auto hook = deskLockHooks().afterCheckIn;
    KeyCardIssue issue{env_.ctx.providerId,
                       number,
                       guest->guest,
                       BusinessClock::hotelNow(),
                       HsController::dateOf(guest->outDay),
                       false};
    QWidget *screen = env_.screen;
    close_(false);
    if (hook) hook(screen, issue);
  };
  // A guest in house keeps the guest's actions whatever else holds the room: the room's rule
  // puts an urgent repair or a hand closure above the guest, and the guest is still there.
  // Another desk's check-in whose room write has not arrived yet leaves the room here as it was
  // (reserved for that very guest, say): the panel then offers what a stay in house offers, and
  // no action of the room's stored status acts on another stay.
  const bool inHouse = guest && guest->status == HsResStatus::inHouse;
  // Adds the buttons for a guest in the room. With a stay these are, in order, folio and
  // check-out, extra charge, key cards and room move, where the first two depend on what BoardEnv
  // lets this user open and the third on the lock hook. Without a stay they are the plain
  // check-out and the key cards.
  const auto guestActions = [&] {
    if (!hasStay) {
      // Without a stay of its own only the room changes: no receipt is made here.
      add(
          QStringLiteral("تسجيل مغادرة"),
          [this, ctl, number] {
            done(ctl->checkOut(number), QStringLiteral("تمت المغادرة — الغرفة بانتظار التنظيف"));
          },
          kGreen, false);
      if (keys) add(QStringLiteral("🔑 كروت الدخول"), keyCards, HsC::blue, true);
      return;
    }
    if (BoardEnv::canOpen(QStringLiteral("folio")))
      add(
          QStringLiteral("كشف حساب النزيل والمغادرة"),
          [this, guest, number] { openFolio(*guest, number); }, kGreen, false);
    // The non-empty form name sends openFolio() to the charge dialog instead of the full folio.
    if (BoardEnv::canOpen(QStringLiteral("folio.charge")))
      add(
          QStringLiteral("＋ إضافة خدمة / وجبة"),
          [this, guest, number] { openFolio(*guest, number, QStringLiteral("charge")); }, HsC::blue,
          true);
    if (keys) add(QStringLiteral("🔑 كروت الدخول"), keyCards, HsC::blue, true);
    // The stay id is copied out of the optional into the callback; the hasStay test above
    // guarantees that it holds a value.
    add(
        QStringLiteral("نقل لغرفة أخرى"),
        [this, stay = *guest->stayId, number] { moveStay(stay, number); }, HsC::blue, true);
  };
  // An in-house guest decides the actions ahead of the room's status. If the room still reads
  // reserved while its guest is checked in, the guest's buttons appear and the check-in button
  // does not. Maintenance is left to the switch, since it needs the reopen button as well.
  if (inHouse && room.status != HsRoomStatus::maintenance) {
    guestActions();
    return;
  }
  switch (room.status) {
  case HsRoomStatus::maintenance:
    // The guest's actions come first. The reopen button then turns grey and outlined, so it ranks
    // below them; in an empty room it is the filled blue main action.
    if (inHouse) guestActions();
    // Said once stored, as the room then stands: an open urgent work order keeps it under
    // maintenance, and a reopening writes nothing then.
    add(
        QStringLiteral("إعادة فتح الغرفة"),
        [this, ctl, number] {
          // The environment is copied before close_, so the line that follows it does not read the
          // panel's member.
          const BoardEnv env = env_;
          close_(true);
          env.sayRoomAfter(ctl->unblock(number), number, reopenedText);
        },
        inHouse ? kGrey : HsC::blue, inHouse);
    break;
  case HsRoomStatus::cleaning:
    add(
        QStringLiteral("✔ تم التنظيف"),
        [this, ctl, number] {
          const BoardEnv env = env_;
          close_(true);
          env.sayRoomAfter(ctl->markCleaned(number), number, cleanedText);
        },
        HsC::blue, false);
    break;
  case HsRoomStatus::reserved: {
    // The arrival the panel shows: the earliest stay that waits for this room.
    const QString arriving = guest && guest->stayId ? *guest->stayId : QString();
    add(
        QStringLiteral("تسجيل دخول النزيل"),
        [this, ctl, arriving, number] {
          // Empty when the room has no guest or the guest has no stayId. The button is offered all
          // the same, and the click then explains why nothing happens.
          if (arriving.isEmpty()) {
            // Nothing waits for the room: nothing is written, and that is said.
            const QPointer<QWidget> screen = env_.screen;
            const QString why =
                QStringLiteral("لا يوجد حجز بانتظار الوصول في الغرفة ") + number + QLatin1Char('.');
            close_(true);
            if (screen) BoardEnv::toastOn(screen, why);
            return;
          }
          done(ctl->checkInStay(arriving), QStringLiteral("تم تسجيل دخول النزيل"));
        },
        kGreen, false);
    break;
  }
  // An in-house guest has already returned above, so this case is reached when the room is stored
  // as occupied but no in-house guest was found for it. Without a stay, guestActions() then offers
  // the plain check-out that frees the room.
  case HsRoomStatus::occupied:
    guestActions();
    break;
  case HsRoomStatus::available:
    add(
        QStringLiteral("تسجيل دخول نزيل لهذه الغرفة"),
        [this, number] {
          const BoardEnv env = env_;
          close_(false);
          // The room number goes along, so the dialog marks which reservations fit this room, and
          // a pick assigns it directly without a second dialog.
          pickReservationForCheckIn(env, number)->open();
        },
        kGreen, false);
    add(
        QStringLiteral("حجز جديد"),
        [this] {
          const BoardEnv env = env_;
          close_(false);
          // The host is looked up from the page context and may be missing; then the drawer closes
          // and no dialog opens.
          if (auto *host = HotelSystemScreen::of(env.ctx))
            hsNewReservation(QPointer<HotelSystemScreen>(host));
        },
        HsC::blue, true);
    add(
        QStringLiteral("إغلاق للصيانة"),
        [this, ctl, number] {
          done(ctl->block(number),
               QStringLiteral("أُغلقت الغرفة ") + number + QStringLiteral(" ولن تُباع"));
        },
        kGrey, true);
    break;
  }
}

// The caller has already created the write when this runs, so closing the drawer does not hold it
// back. The screen pointer is taken before close_ because the member belongs to the panel.
void RoomPanel::done(QCoro::Task<bool> write, const QString &message) {
  const QPointer<QWidget> screen = env_.screen;
  close_(true);
  sayWhenStored(screen, std::move(write), message);
}

// An empty form opens the full folio through the reservations' own helper; any other value opens
// the charge dialog, whatever its text. The charge path dereferences guest.stayId, so callers must
// offer it only for a guest with a stay.
void RoomPanel::openFolio(const HsReservation &guest, const QString &room, const QString &form) {
  const BoardEnv env = env_;
  close_(false);
  auto *host = HotelSystemScreen::of(env.ctx);
  if (form.isEmpty()) {
    // The folio with the stay, its rate and the user's rights, as the reservations open it.
    resv::openFolio(host, guest, room);
    return;
  }
  // The charge form is a dialog of the folio's area.
  PageContext page = env.ctx;
  page.args = {{QStringLiteral("stayId"), *guest.stayId}, {QStringLiteral("roomNo"), room}};
  // The page registry builds the dialog from its key. If the result is null or not a QDialog, the
  // cast gives null and nothing is opened.
  if (auto *dialog = qobject_cast<QDialog *>(
          PageRegistry::global().make(QStringLiteral("folio.charge"), page, env.screen)))
    dialog->open();
}

namespace {

// Plain values only cross into the coroutine.
QCoro::Task<void> runMove(QPointer<QWidget> screen, HsController *c, QString pid, bool owner,
                          QString stayId, QString room) {
  Row stay;
  // The stay is read afresh before the dialog opens, so the edit starts from the stored record and
  // not from the board's copy. If the read throws, a failure message is shown and no dialog opens.
  try {
    stay = co_await HotelSystemService::fetchStayDetail(stayId);
  } catch (...) {
    if (screen) BoardEnv::toastOn(screen, HsController::kFailMsg);
    co_return;
  }
  // The fetch suspends this coroutine, and the screen that would be the dialog's parent may be
  // gone when it resumes.
  if (!screen) co_return;
  const QString label = QStringLiteral("غرفة ") + room;
  const QString mode = QStringLiteral("room");
  QWidget *parent = screen;
  const bool moved = co_await showStayEditDialog(parent, owner, pid, label, stay, mode);
  // The controller is a raw pointer, so it is touched only after the screen is found alive. A
  // cancelled dialog leaves the board without a refresh.
  if (moved && screen) co_await c->refresh();
}

} // namespace

void RoomPanel::moveStay(const QString &stayId, const QString &room) {
  // Everything the coroutine needs is read into locals before close_, and it runs on without the
  // panel.
  QPointer<QWidget> screen = env_.screen;
  HsController *c = env_.c;
  const QString pid = env_.ctx.providerId;
  const bool owner = c->access.isOwner;
  close_(false);
  runMove(screen, c, pid, owner, stayId, room);
}

// --- The check-in road ---

QWidget *arrivalsList(const BoardEnv &env) {
  auto *w = new QWidget;
  w->setObjectName(QStringLiteral("arrivalsList"));
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  const QList<HsReservation> arrivals = env.c->arrivalsToday();
  if (arrivals.isEmpty()) {
    col->addWidget(small(QStringLiteral("لا يوجد وصول اليوم.")));
    return w;
  }
  for (const HsReservation &r : arrivals) {
    auto *title = new QWidget;
    auto *line = new QHBoxLayout(title);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(hsv::guestName(r.guest));
    line->addWidget(hsv::srcTag(r.platform));
    line->addStretch(1);
    const QString where =
        r.room ? QStringLiteral("غرفة ") + *r.room : QStringLiteral("غرفة غير معيّنة");
    hsv::BtnLook look;
    look.small = true;
    look.color = kGreen;
    // The environment and the reservation are captured by value, because the button outlives both
    // this loop and the list of arrivals.
    auto *go = hsv::btn(
        QStringLiteral("تسجيل دخول"), [env, r] { startCheckIn(env, r); }, look);
    // A stay without a room type says only its room and nights, with no stray separator.
    QStringList about{where, nightsOf(r)};
    if (!r.type.isEmpty()) about.prepend(r.type);
    col->addWidget(hsv::row(title, about.join(QStringLiteral(" · ")), go));
  }
  return w;
}

// Splits on the room. Without one, the assign dialog opens and its room button does the write;
// with one, the check-in is written at once and no dialog is shown.
void startCheckIn(const BoardEnv &env, const HsReservation &r) {
  if (!r.room) {
    assignRoomDialog(env, r)->open();
    return;
  }
  const QString message = QStringLiteral("تم تسجيل دخول ") + r.guest;
  // A reservation that carries no separate stayId is checked in under its own id.
  sayWhenStored(env.screen, env.c->checkInStay(r.stayId.value_or(r.id)), message);
}

QDialog *pickReservationForCheckIn(const BoardEnv &env, const std::optional<QString> &room) {
  QVBoxLayout *col = nullptr;
  QHBoxLayout *buttons = nullptr;
  QDialog *d = roadDialog(env.screen, QStringLiteral("تسجيل دخول نزيل"), &col, &buttons);
  d->setObjectName(QStringLiteral("pickReservation"));
  buttons->addWidget(textButton(QStringLiteral("إغلاق"), d));
  const QList<HsReservation> ready = env.c->readyToCheckIn();
  // With nothing ready the dialog still opens, holding a note and the close button, so callers can
  // open the result without a test.
  if (ready.isEmpty()) {
    col->addWidget(hsv::note(QStringLiteral("لا توجد حجوزات مؤكدة للدخول اليوم.")));
    col->addStretch(1);
    return d;
  }
  if (room) {
    QString type;
    for (const HsRoom &r : env.c->rooms)
      if (r.number == *room) {
        type = r.type;
        break;
      }
    col->addWidget(hsv::bold(QStringLiteral("الغرفة المختارة: ") + *room + QStringLiteral(" (") +
                             type + QStringLiteral(")")));
  }
  // One row for each ready reservation. When a room was given, a second line below the row says
  // whether that room is free for the whole stay or who holds it.
  for (const HsReservation &r : ready) {
    QString sub = r.type + QStringLiteral(" · ") + nightsOf(r);
    if (r.room) sub += QStringLiteral(" · غرفة ") + *r.room;
    // For a room: whether it is free for every night of this stay, else who holds it.
    std::optional<HsReservation> clash;
    if (room) clash = env.c->clashOn(*room, r);
    hsv::BtnLook look;
    look.small = true;
    QPointer<QWidget> screen = env.screen;
    auto *pick = hsv::btn(
        QStringLiteral("اختيار"),
        [env, r, room, d, screen] {
          // The dialog closes before the write starts, so a second click cannot send it twice. Its
          // deletion is deferred to the event loop, which keeps the captures of this callback
          // valid to its end.
          d->accept();
          // Without a given room the reservation's own room counts, and startCheckIn() asks for
          // one if there is none. With a given room that room is assigned, even if the reservation
          // already named another.
          if (!room) {
            startCheckIn(env, r);
            return;
          }
          const QString message =
              QStringLiteral("تم تسجيل دخول ") + r.guest + QStringLiteral(" في الغرفة ") + *room;
          sayWhenStored(screen, env.c->assignRoom(r.id, *room), message);
        },
        look);
    pick->setObjectName(QStringLiteral("pick_") + r.id);
    // A clash on a single night is enough to block the choice. With no room given there is no
    // clash to test, and the button stays enabled.
    pick->setEnabled(!clash);
    col->addWidget(hsv::row(hsv::guestName(r.guest), sub, pick));
    if (room)
      col->addWidget(clash ? small(QStringLiteral("✕ الغرفة ") + clashText(*clash), kRed)
                           : small(QStringLiteral("✓ الغرفة خالية طوال الإقامة"), kGreen));
  }
  col->addStretch(1);
  return d;
}

QDialog *assignRoomDialog(const BoardEnv &env, const HsReservation &r) {
  QVBoxLayout *col = nullptr;
  QHBoxLayout *buttons = nullptr;
  QDialog *d = roadDialog(env.screen, QStringLiteral("تعيين غرفة لـ ") + r.guest, &col, &buttons);
  d->setObjectName(QStringLiteral("assignRoom"));
  buttons->addWidget(textButton(QStringLiteral("إلغاء"), d));
  col->addWidget(small(QStringLiteral("النوع المحجوز: ") + r.type +
                           QStringLiteral(". اختر الغرفة المتاحة والنظيفة:"),
                       HsC::ink));
  const AssignChoices choices = assignChoices(*env.c, r);
  // Rooms of the booked type have priority. Other types are offered only when none of that type is
  // free, and then under a notice and in slate. If both lists are empty, the notice stands without
  // any room buttons.
  QList<HsRoom> shown = choices.sameType;
  QColor color = kGreen;
  if (shown.isEmpty()) {
    auto *notice = new QLabel(QStringLiteral(
        "⚠️ لا توجد غرفة خالية من هذا النوع. اختر نوعاً "
        "آخر "
        "بنفس السعر (ترقية) أو حوّل الزبون "
        "لفندق آخر مع استرداد كامل."));
    notice->setObjectName(QStringLiteral("assignNotice"));
    notice->setWordWrap(true);
    notice->setStyleSheet(QStringLiteral("background:#FFF8DB;color:#6B5200;border-radius:10px;"
                                         "padding:10px;"));
    col->addWidget(notice);
    shown = choices.others;
    color = kSlate;
  }
  if (!shown.isEmpty())
    col->addWidget(small(QStringLiteral("خالية طوال الإقامة (") + nightsOf(r) +
                         QStringLiteral("):")));
  auto *grid = new QGridLayout;
  grid->setSpacing(8);
  // Rooms fill the grid row by row: the sixth one has i = 5 and lands in row 5 / 4 = 1, column 5 %
  // 4 = 1.
  const int perRow = 4;
  int i = 0;
  QPointer<QWidget> screen = env.screen;
  for (const HsRoom &room : shown) {
    auto *b = new QPushButton;
    b->setObjectName(QStringLiteral("roomBtn_") + room.number);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(74, 58);
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:none;border-radius:10px;}")
                         .arg(color.name()));
    auto *inner = new QVBoxLayout(b);
    inner->setContentsMargins(4, 4, 4, 4);
    inner->setSpacing(0);
    auto *num = new QLabel(room.number);
    num->setAlignment(Qt::AlignCenter);
    num->setStyleSheet(QStringLiteral("color:white;font-weight:800;font-size:15px;"));
    auto *type = new QLabel(room.type);
    type->setAlignment(Qt::AlignCenter);
    type->setStyleSheet(QStringLiteral("color:white;font-size:10px;"));
    for (QLabel *l : {num, type}) {
      // The labels cover most of the button. Passing the mouse through them lets a click on the
      // number or the type reach the button below.
      l->setAttribute(Qt::WA_TransparentForMouseEvents);
      inner->addWidget(l);
    }
    // The number is copied into the callback because room refers to an element of the local list,
    // which is gone by the time of a click.
    QObject::connect(b, &QPushButton::clicked, d, [env, r, number = room.number, d, screen] {
      d->accept();
      // The same assignRoom call serves both cases and just the wording differs: a stay with inDay
      // above 0 is reported as having its room assigned, and one with 0 or less as checked in.
      const QString message = r.inDay > 0 ? QStringLiteral("عُيّنت الغرفة ") + number
                                          : QStringLiteral("تم تسجيل دخول ") + r.guest +
                                                QStringLiteral(" في الغرفة ") + number;
      sayWhenStored(screen, env.c->assignRoom(r.id, number), message);
    });
    grid->addWidget(b, i / perRow, i % perRow);
    ++i;
  }
  col->addLayout(grid);
  // The rooms free today that another stay holds on some of these nights.
  if (!choices.taken.isEmpty()) {
    col->addWidget(small(QStringLiteral("متاحة اليوم لكنها محجوزة خلال الإقامة:")));
    for (const auto &[room, clash] : choices.taken) {
      auto *l = small(QStringLiteral("غرفة ") + room.number + QStringLiteral(" — ") +
                          clashText(clash),
                      kRed);
      l->setObjectName(QStringLiteral("takenRoom_") + room.number);
      col->addWidget(l);
    }
  }
  col->addStretch(1);
  return d;
}
