/*
 * Shows one day of an outlet's appointments and lets a seller book, finish or cancel them. load()
 * reads the appointments and services together and rebuild() draws the result, so a change of day
 * or data always goes through these two. Each dialog sends its request through whileBusy, which
 * turns the actions off. They stay off after a success until the list has been read again, and
 * come back at once after a failure. Every coroutine checks a QPointer to the view after waiting,
 * since the view can be dropped when another tab or outlet is chosen.
 */
#include "features/outlets/screens/outlet_appt_view.h"

#include "core/ui/drop_box.h"
#include "core/ui/flow_layout.h"
#include "core/ui/form_dialog.h"
#include "core/ui/hs_style.h"
#include "core/ui/outlet_ui.h"
#include "core/ui/text.h"
#include "features/hotel_common/money.h"
#include "features/hotel_common/outlet_pay_ui.h"
#include "features/outlets/hotel_outlet_receipt.h"
#include "features/outlets/hotel_outlet_service.h"
#include "features/outlets/outlet_manage.h"
#include "features/stays/hs_controller.h"
#include "features/outlets/screens/outlet_view_parts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

// The sale is taken by value, so it lives in the coroutine's frame while the printing is awaited.
QCoro::Task<std::optional<QString>> printApptReceipt(QWidget *, HOSale receipt) {
  auto printing = HotelOutletReceipt::print(std::move(receipt));
  const QString code = co_await std::move(printing);
  co_return code;
}

namespace {

QString dayText(const QDate &d) {
  return d.toString(u"yyyy-MM-dd"_s);
}

QToolButton *chevron(const QString &glyph, const QString &tip) {
  auto *b = new QToolButton;
  b->setText(glyph);
  b->setToolTip(tip);
  b->setCursor(Qt::PointingHandCursor);
  HsStyle::sheet(b, u"QToolButton{border:1px solid #DDE4F5;border-radius:8px;background:#FFFFFF;"
                    "color:#1E4FD8;font-size:13pt;font-weight:700;min-width:32px;min-height:30px;}"_s);
  return b;
}

Text *bold(const QString &text, const QString &color = u"#14213D"_s) {
  auto *t = new Text(text);
  t->setWordWrap(true);
  HsStyle::sheet(t, u"font-weight:700;color:%1;"_s.arg(color));
  return t;
}

// A row of choice chips filled anew on every choice.
void fillChips(QWidget *row, const QList<std::pair<QString, QString>> &choices,
               const QString &current, std::function<void(const QString &)> choose) {
  // takeAt hands over the layout item, which must be deleted here. The chips go later through the
  // event loop, because the one just clicked is usually the caller and its key is still in use.
  while (QLayoutItem *it = row->layout()->takeAt(0)) {
    if (QWidget *w = it->widget()) w->deleteLater();
    delete it;
  }
  for (const auto &[key, label] : choices) {
    QPushButton *chip = oChip(label, key == current, [choose, key] { choose(key); });
    chip->setProperty("choice", key);
    row->layout()->addWidget(chip);
  }
}

// The layout is set here because fillChips works on row->layout() and needs one to exist.
QWidget *chipRow(const QString &name) {
  auto *row = new QWidget;
  row->setObjectName(name);
  new FlowLayout(row, 6, 6);
  return row;
}

} // namespace

OutletApptView::OutletApptView(HOutlet outlet, QString pid, QSet<QString> svcOff,
                               std::function<void()> onChanged, QWidget *parent)
    : QWidget(parent), outlet_(std::move(outlet)), pid_(std::move(pid)),
      svcOff_(std::move(svcOff)), onChanged_(std::move(onChanged)),
      day_(HsController::today()) {
  setObjectName(u"outletAppts"_s);
  setLayoutDirection(Qt::RightToLeft);
  root_ = new QVBoxLayout(this);
  root_->setContentsMargins(0, 0, 0, 0);
  rebuild();
  load();
}

// Reads nothing anew: the outlets screen calls it only for the same outlet id, so the appointments
// on show still belong to it. What can differ is the outlet's data, such as the user's level, and
// the switched-off services.
void OutletApptView::setOutlet(const HOutlet &outlet, const QSet<QString> &svcOff) {
  outlet_ = outlet;
  svcOff_ = svcOff;
  rebuild();
}

QCoro::Task<void> OutletApptView::load() {
  QPointer<OutletApptView> self(this);
  // Numbers the reads so that only the latest may change the view. If the day is stepped twice
  // quickly, reads 2 and 3 are under way; should 2 answer last, it finds loads_ at 3 and is
  // dropped.
  const int mine = ++loads_;
  const QString id = outlet_.id;
  const QDate day = day_;
  // Both reads run at once and are joined before the view changes.
  QCoro::Task<QList<HOAppt>> apptsRead = HotelOutletService::appts(id, day);
  QCoro::Task<QList<HOItem>> itemsRead = HotelOutletService::items(id);
  std::exception_ptr failure;
  QList<HOAppt> list;
  QList<HOItem> items;
  // Each read is awaited in its own try, so the second is joined even when the first fails. The
  // first failure is the one reported.
  try {
    list = co_await std::move(apptsRead);
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    items = co_await std::move(itemsRead);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (!self || mine != loads_) co_return;
  loading_ = false;
  // After a failure the former appointments and services stay in place, but rebuild() shows the
  // error card instead of them.
  if (failure) {
    error_ = HotelOutletService::err(failure);
  } else {
    // Only active services with a price can be booked, so the booking dialog has no need to filter
    // them.
    items.removeIf([](const HOItem &i) { return !i.active || i.price <= 0; });
    appts_ = std::move(list);
    services_ = std::move(items);
    error_.reset();
  }
  rebuild();
}

// Zero means today, not "no change". The new day must be set before load(), which reads day_, and
// the loading state is drawn first so that the old day's cards never stand under the new date.
void OutletApptView::stepDay(int days) {
  day_ = days == 0 ? HsController::today() : day_.addDays(days);
  loading_ = true;
  rebuild();
  load();
}

void OutletApptView::rebuild() {
  // The cards keep their own gap.
  QVBoxLayout *col = outlet_parts::freshBody(this, root_, body_, 0);
  // Loading comes before an error, so stepping to another day hides the last failure until the new
  // answer is in.
  if (loading_) {
    col->addWidget(outlet_parts::busyBar(160), 0, Qt::AlignHCenter);
  } else if (error_) {
    col->addWidget(outlet_parts::errorCard(*error_, [this] { load(); }));
  } else {
    col->addWidget(header());
    col->addSpacing(10);
    if (appts_.isEmpty()) {
      QLabel *none = oSmall(u"لا توجد مواعيد في هذا اليوم."_s);
      none->setObjectName(u"noAppts"_s);
      col->addWidget(oCard(none));
    }
    for (const HOAppt &a : std::as_const(appts_)) col->addWidget(apptCard(a));
  }
  col->addStretch(1);
}

QWidget *OutletApptView::header() {
  auto *row = new QWidget;
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  // Right to left: the earlier day lies to the right (the glyphs are mirrored).
  QToolButton *back = chevron(u"‹"_s, u"اليوم السابق"_s);
  back->setObjectName(u"dayBack"_s);
  connect(back, &QToolButton::clicked, this, [this] { stepDay(-1); });
  h->addWidget(back);
  auto *day = bold(dayText(day_));
  day->setObjectName(u"day"_s);
  day->setWordWrap(false);
  h->addWidget(day);
  QToolButton *next = chevron(u"›"_s, u"اليوم التالي"_s);
  next->setObjectName(u"dayNext"_s);
  connect(next, &QToolButton::clicked, this, [this] { stepDay(1); });
  h->addWidget(next);
  QPushButton *today = oBtn(u"اليوم"_s, [this] { stepDay(0); });
  today->setObjectName(u"today"_s);
  h->addWidget(today);
  h->addStretch(1);
  // Booking is offered only to users who may sell. While a request runs the button gets an empty
  // action, so no second dialog opens from it.
  if (outlet_.canSell()) {
    QPushButton *book = oBtn(u"حجز موعد"_s, busy_ ? std::function<void()>() : [this] { bookDialog(); },
                             {.primary = true, .icon = QIcon::fromTheme(u"list-add"_s)});
    book->setObjectName(u"book"_s);
    h->addWidget(book);
  }
  if (busy_) {
    h->addWidget(outlet_parts::busyBar(18, 18));
  }
  return row;
}

QWidget *OutletApptView::apptCard(const HOAppt &a) {
  auto *row = new QWidget;
  row->setObjectName(u"apptRow"_s);
  row->setProperty("appt", a.id);
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  auto *time = bold(a.time, u"#1E4FD8"_s);
  time->setFixedWidth(64);
  HsStyle::sheet(time, u"font-weight:800;color:#1E4FD8;font-size:12pt;"_s);
  h->addWidget(time);
  auto *v = new QVBoxLayout;
  v->setSpacing(2);
  // A missing room and an empty one are treated alike: the guest's name then stands alone.
  const QString room = a.room.value_or(QString());
  v->addWidget(bold(a.guest + (room.isEmpty() ? QString() : u" — غرفة "_s + room)));
  QString line = a.item + u" · "_s + QString::number(a.duration) + u" دقيقة · "_s + oMoney(a.price);
  // Amounts are whole thousandths, so this lets through any deposit above zero.
  if (a.deposit >= 1) line += u" · عربون "_s + oMoney(a.deposit);
  if (!a.note.value_or(QString()).isEmpty()) line += u" · "_s + *a.note;
  QLabel *small = oSmall(line);
  small->setObjectName(u"apptLine"_s);
  small->setWordWrap(true);
  v->addWidget(small);
  h->addLayout(v, 1);
  // A status other than "done" and "booked" gets neither a tag nor buttons.
  if (a.status == u"done"_s) {
    h->addWidget(oTag(u"تمّ ودُفع"_s, QColor::fromRgba(0xFFE7F6EC), QColor::fromRgba(0xFF15803D)));
  } else if (a.status == u"booked"_s) {
    h->addWidget(oTag(u"محجوز"_s, QColor::fromRgba(0xFFFFF4E0), QColor::fromRgba(0xFF8A4B00)));
    if (outlet_.canSell()) {
      // The appointment is captured by value, since a reload replaces appts_ while the button may
      // still be there.
      QPushButton *finish =
          oBtn(u"إنهاء وتحصيل"_s, busy_ ? std::function<void()>() : [this, a] { finishDialog(a); },
               {.ok = true});
      finish->setObjectName(u"finish"_s);
      h->addWidget(finish);
      QPushButton *cancel =
          oBtn(u"إلغاء"_s, busy_ ? std::function<void()>() : [this, a] { cancelDialog(a); },
               {.danger = true});
      cancel->setObjectName(u"cancel"_s);
      h->addWidget(cancel);
    }
  }
  return oCard(row);
}

// Runs a request with the actions turned off. On success busy_ is left set on purpose: the caller
// clears it after reloading, so nobody can act on a card that is already out of date. On failure
// it is cleared here and the exception goes on to the dialog's submit handling. The caller must
// make sure the view is alive before the call.
template <typename T>
QCoro::Task<T> OutletApptView::whileBusy(QCoro::Task<T> work) {
  QPointer<OutletApptView> self(this);
  busy_ = true;
  rebuild();
  try {
    co_return co_await std::move(work);
  } catch (...) {
    // The view may have gone during the request; the exception is passed on either way.
    if (self) {
      busy_ = false;
      rebuild();
    }
    throw;
  }
}

// The last step of booking and cancelling. The owner is told first, then the day is read again,
// and only then are the actions turned back on, ending what whileBusy began. Even if the reading
// fails, busy_ is cleared.
QCoro::Task<void> OutletApptView::done(QString message) {
  QPointer<OutletApptView> self(this);
  oToast(this, message);
  onChanged_();
  co_await load();
  if (!self) co_return;
  busy_ = false;
  rebuild();
}

QCoro::Task<void> OutletApptView::bookDialog() {
  // The button may have been built before a request started, so the state is checked again here.
  if (busy_) co_return;
  if (services_.isEmpty()) {
    oToast(this, u"أضف خدمات مسعّرة من تبويب «الخدمات» أولًا"_s);
    co_return;
  }
  QPointer<OutletApptView> self(this);
  // The date kept left to right inside the Arabic title.
  auto *dialog = new FormDialog(u"حجز موعد — \u2066"_s + dayText(day_) + u"\u2069"_s, this, 400);
  dialog->setObjectName(u"bookDialog"_s);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto *service = new DropBox;
  service->setObjectName(u"service"_s);
  // The service's id travels as the item's data and is what gets sent. A service without a
  // duration is shown as 30 minutes.
  for (const HOItem &s : std::as_const(services_))
    service->addItem(s.emoji.value_or(QString()) + u" "_s + s.name + u" — "_s + oMoney(s.price) +
                         u" ("_s + QString::number(s.duration.value_or(30)) + u" د)"_s,
                     s.id);
  dialog->addField(u"الخدمة"_s, service);
  auto *time = new DropBox;
  time->setObjectName(u"time"_s);
  time->addItems(outlet::apptTimes());
  time->setCurrentText(u"10:00"_s);
  dialog->addField(u"الوقت"_s, time);

  QWidget *kinds = chipRow(u"guestKind"_s);
  dialog->body()->addWidget(kinds);
  auto *stay = new DropBox;
  stay->setObjectName(u"stay"_s);
  stay->setPlaceholderText(u"اختر النزيل"_s);
  QWidget *stayField = dialog->addField(u"النزيل"_s, stay);
  QLineEdit *guest = dialog->addLine(u"guest"_s, u"اسم الزبون"_s);
  // The line's parent is what gets hidden, so that whatever surrounds the line goes with it.
  QWidget *guestField = guest->parentWidget();
  QLineEdit *deposit = dialog->addLine(u"deposit"_s, u"عربون (اختياري)"_s, true);
  QLineEdit *note = dialog->addLine(u"note"_s, u"ملاحظة (اختياري)"_s);
  dialog->addNote(u"العربون يدخل صندوق النقطة ويُخصم من المبلغ عند الإنهاء. يُرفض الموعد المتعارض مع موعد آخر."_s);
  dialog->setButtons(u"إلغاء"_s, u"حجز"_s);

  // Shared by the chips, the check and the submission, so that all of them see the same kind of
  // guest.
  auto inHouse = std::make_shared<bool>(false);
  // The function refers to itself through its chips. With a shared pointer there, it would own
  // itself and never be freed.
  auto show = std::make_shared<std::function<void()>>();
  const QString pid = pid_;
  QPointer<DropBox> stayBox(stay);
  // The chips reach the filler weakly: the dialog's coroutine holds it.
  const std::weak_ptr<std::function<void()>> again = show;
  *show = [kinds, inHouse, stayField, guestField, stayBox, pid, again] {
    stayField->setVisible(*inHouse);
    guestField->setVisible(!*inHouse);
    fillChips(kinds, {{u"out"_s, u"ضيف من خارج الفندق"_s}, {u"in"_s, u"نزيل مقيم"_s}},
              *inHouse ? u"in"_s : u"out"_s, [inHouse, stayBox, pid, again](const QString &k) {
                *inHouse = k == u"in"_s;
                // Redraws the chips and swaps the visible field before the stays are asked for, so
                // the choice shows at once.
                if (auto s = again.lock()) (*s)();
                if (!*inHouse || !stayBox || stayBox->count() > 0) return;
                // The stays are asked for on the first choice, and again
                // after a failure.
                [](QPointer<DropBox> box, QString pid) -> QCoro::Task<void> {
                  // The box and the hotel id come in as parameters, not captures: parameters are
                  // copied into the coroutine's frame, while captures would go with the temporary
                  // lambda at the first wait.
                  try {
                    const QList<HOStay> stays = co_await HotelOutletService::inhouse(pid);
                    // Switching back and forth can start a second read before the first has
                    // answered; the later answer finds the box filled and adds no duplicates.
                    if (!box || box->count() > 0) co_return;
                    for (const HOStay &s : stays)
                      box->addItem(u"غرفة "_s + s.room + u" — "_s + s.guest, s.stayId);
                    // Nobody is preselected, so a charge to the wrong guest cannot slip through by
                    // default.
                    box->setCurrentIndex(-1);
                  } catch (...) {
                  }
                }(stayBox, pid);
              });
  };
  (*show)();

  dialog->setCheck([inHouse, stay, guest, deposit] {
    outlet::BookTyped t;
    t.inHouse = *inHouse;
    // Without a choice the stay id is left unset, which is how checkBooking learns that none was
    // picked.
    if (stay->currentIndex() >= 0) t.stayId = stay->currentData().toString();
    t.guest = guest->text();
    t.deposit = deposit->text();
    return outlet::checkBooking(t).problem;
  });
  // Copied when the dialog opens, so the booking goes to the day in its title even if the view
  // moves to another day meanwhile.
  const QString outletId = outlet_.id;
  const QDate day = day_;
  dialog->setSubmit(
      [self, outletId, day, inHouse, service, time, stay, guest, deposit, note]() -> QCoro::Task<void> {
        HotelOutletService::ApptAsk ask;
        ask.date = day;
        ask.itemId = service->currentData().toString();
        ask.time = time->currentText();
        // Only the field that belongs to the chosen kind is sent; text left in the hidden one is
        // ignored.
        if (*inHouse)
          ask.stayId = stay->currentData().toString();
        else
          ask.guest = guest->text();
        // The deposit is sent in thousandths. A blank field, or one that does not parse, counts as
        // a default Money.
        ask.deposit = Money::parse(deposit->text().trimmed()).value_or(Money()).millis();
        ask.note = note->text();
        // Checked before the request is made, so nothing is sent once the view is gone.
        if (!self) co_return;
        QCoro::Task<void> work = HotelOutletService::apptSave(outletId, ask);
        co_await self->whileBusy(std::move(work));
      },
      &HotelOutletService::err);
  const std::optional<bool> ok = co_await dialog->ask();
  // On success busy_ is still set from whileBusy, and done() is what clears it.
  if (!self || !ok || !*ok) co_return;
  co_await done(u"تم حجز الموعد"_s);
}

QCoro::Task<void> OutletApptView::finishDialog(HOAppt appt) {
  if (busy_) co_return;
  QPointer<OutletApptView> self(this);
  // What is left to collect: a price of 50000 with a deposit of 20000 leaves 30000. checkFinish
  // gets this figure, not the full price.
  const qint64 remaining = appt.price - appt.deposit;
  auto *dialog = new FormDialog(u"إنهاء الموعد وتحصيل المبلغ"_s, this, 420);
  dialog->setObjectName(u"finishDialog"_s);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  const QString room = appt.room.value_or(QString());
  dialog->body()->addWidget(bold(appt.guest + (room.isEmpty() ? QString() : u" — غرفة "_s + room)));
  auto *what = new Text(appt.item + u" — "_s + oMoney(appt.price));
  dialog->body()->addWidget(what);
  if (appt.deposit >= 1) {
    auto *dep = bold(u"العربون المدفوع: "_s + oMoney(appt.deposit) + u" — المتبقي: "_s +
                         oMoney(remaining),
                     u"#15803D"_s);
    dep->setObjectName(u"depositLine"_s);
    dialog->body()->addWidget(dep);
  }
  QWidget *modes = chipRow(u"payModes"_s);
  dialog->body()->addWidget(modes);
  auto *svcHolder = new QWidget;
  svcHolder->setObjectName(u"svcHolder"_s);
  auto *svcCol = new QVBoxLayout(svcHolder);
  svcCol->setContentsMargins(0, 0, 0, 0);
  dialog->body()->addWidget(svcHolder);
  QLineEdit *ref = dialog->addLine(u"ref"_s, u"رقم العملية (اختياري)"_s);
  QWidget *refField = ref->parentWidget();
  QLineEdit *received = dialog->addLine(u"received"_s, u"المبلغ المستلم (اختياري)"_s, true);
  QWidget *receivedField = received->parentWidget();
  dialog->setButtons(u"إلغاء"_s, u"تأكيد"_s);

  // Holds the choices that have no input widget of their own; the chips and the service grid write
  // to it, and the check and the submission read it.
  struct State {
    QString pay = u"cash"_s;
    std::optional<QString> svc;
  };
  auto state = std::make_shared<State>();
  QList<std::pair<QString, QString>> choices = {{u"cash"_s, u"💵 نقدًا"_s},
                                                {u"svc"_s, u"💳 خدمات"_s}};
  // Charging to the room needs a stay to charge, so it is offered only when the appointment has
  // one.
  if (appt.stayId) choices.append({u"room"_s, u"🛏️ على الغرفة"_s});
  const QSet<QString> off = svcOff_;
  // Held here for as long as the dialog is open; the chips and the grid keep only a weak pointer,
  // since a shared one would make the function own itself.
  auto show = std::make_shared<std::function<void()>>();
  const std::weak_ptr<std::function<void()>> again = show;
  *show = [state, modes, choices, svcHolder, svcCol, refField, receivedField, off, again] {
    fillChips(modes, choices, state->pay, [state, again](const QString &k) {
      state->pay = k;
      if (auto s = again.lock()) (*s)();
    });
    // The grid is made anew on each redraw, because its marked service is given at construction.
    // The old one is deleted later, as the redraw may come from a click inside it.
    while (QLayoutItem *it = svcCol->takeAt(0)) {
      if (QWidget *w = it->widget()) w->deleteLater();
      delete it;
    }
    const bool svc = state->pay == u"svc"_s;
    svcHolder->setVisible(svc);
    // The operation number belongs to service payments and the received amount to cash; paying on
    // the room shows neither.
    refField->setVisible(svc);
    receivedField->setVisible(state->pay == u"cash"_s);
    if (svc)
      svcCol->addWidget(new OSvcGrid(off, state->svc, [state, again](const QString &k) {
        state->svc = k;
        if (auto s = again.lock()) (*s)();
      }));
  };
  (*show)();

  // Used for both the check and the submission, so the payment sent is worked out by the same
  // rules as the one that was checked.
  const auto typed = [state, ref, received, remaining] {
    return outlet::checkFinish({state->pay, state->svc, ref->text(), received->text(), remaining});
  };
  dialog->setCheck([typed] { return typed().problem; });
  // Carries the sale out of the submit callback; it stays empty until the backend has answered.
  auto receipt = std::make_shared<std::optional<HOSale>>();
  const QString apptId = appt.id;
  dialog->setSubmit(
      [self, typed, apptId, receipt]() -> QCoro::Task<void> {
        const HotelOutletService::Payment pay = typed().payment;
        if (!self) co_return;
        QCoro::Task<HOSale> work = HotelOutletService::apptFinish(apptId, pay);
        *receipt = co_await self->whileBusy(std::move(work));
      },
      &HotelOutletService::err);
  const std::optional<bool> ok = co_await dialog->ask();
  if (!self || !ok || !*ok || !*receipt) co_return;
  // Does the work of done() by hand, because the message and the end of the busy state have to
  // wait for the printing.
  onChanged_();
  co_await load();
  if (!self) co_return;
  const HOSale sale = **receipt;
  QString message = u"تم التحصيل — إيصال "_s + sale.receiptNo;
  if (oPref(u"outlet_autoprint"_s, true)) {
    // The money is already taken at this point, so a failed print only adds a remark to the
    // message.
    try {
      const std::optional<QString> code = co_await printApptReceipt(this, sale);
      if (!self) co_return;
      // Without a print code, or without a text for it, the message stays as it is.
      const std::optional<QString> said = code ? oPrintMsg(*code) : std::nullopt;
      if (said) message += u". "_s + *said;
    } catch (...) {
      if (!self) co_return;
      message += u"، لكن تعذّرت الطباعة"_s;
    }
  }
  oToast(this, message);
  // Cleared only after the printing, so the cards offer no action while the receipt is being
  // printed.
  busy_ = false;
  rebuild();
}

QCoro::Task<void> OutletApptView::cancelDialog(HOAppt appt) {
  if (busy_) co_return;
  QPointer<OutletApptView> self(this);
  auto *dialog = new FormDialog(u"إلغاء الموعد"_s, this, 380);
  dialog->setObjectName(u"cancelDialog"_s);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->body()->addWidget(
      new Text(appt.guest + u" — "_s + appt.item + u" ("_s + appt.time + u")"_s));
  // Stays null without a deposit; the submission then reports no refund.
  QCheckBox *refund = nullptr;
  if (appt.deposit > 0) {
    refund = new QCheckBox(u"استرداد العربون ("_s + oMoney(appt.deposit) + u")"_s);
    refund->setObjectName(u"refund"_s);
    dialog->body()->addWidget(refund);
    QLabel *says = oSmall(u"العربون غير مسترد: يُحتسب إيرادًا للنقطة."_s);
    says->setObjectName(u"refundNote"_s);
    says->setWordWrap(true);
    dialog->body()->addWidget(says);
    // The label is the context of the connection, so the callback ends with it.
    connect(refund, &QCheckBox::toggled, says, [says](bool on) {
      says->setText(on ? u"يخرج العربون من صندوق النقطة إلى الزبون."_s
                       : u"العربون غير مسترد: يُحتسب إيرادًا للنقطة."_s);
    });
  }
  dialog->setButtons(u"رجوع"_s, u"إلغاء الموعد"_s, true);
  const QString apptId = appt.id;
  dialog->setSubmit(
      [self, apptId, refund]() -> QCoro::Task<void> {
        // Read at the moment of confirming, while the dialog and its checkbox still exist.
        const bool back = refund && refund->isChecked();
        if (!self) co_return;
        QCoro::Task<void> work = HotelOutletService::apptCancel(apptId, back);
        co_await self->whileBusy(std::move(work));
      },
      &HotelOutletService::err);
  const std::optional<bool> ok = co_await dialog->ask();
  if (!self || !ok || !*ok) co_return;
  co_await done(u"أُلغي الموعد"_s);
}
