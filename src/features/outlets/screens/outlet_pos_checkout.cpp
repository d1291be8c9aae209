// The selling view's open invoices, checkout and cashier shift.
#include "features/outlets/screens/outlet_pos_view.h"

#include "core/ui/dialogs.h"
#include "core/ui/flow_layout.h"
#include "core/ui/hs_style.h"
#include "core/ui/outlet_ui.h"
#include "core/ui/text.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/money.h"
#include "features/hotel_common/outlet_pay_ui.h"
#include "features/outlets/hotel_outlet_receipt.h"
#include "features/outlets/hotel_outlet_service.h"
#include "features/outlets/outlet_rules.h"
#include "features/outlets/screens/outlet_shift_dialogs.h"
#include "offline/desktop_auth.h"
#include "offline/failure_text.h"
#include "offline/local_users.h"
#include "offline/offline_client.h"
#include "platform/system/preferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The text of a failure for a one-line message: line breaks as spaces, at most 220 characters.

QCoro::Task<void> waitMs(int ms) {
  // The timer lives in the coroutine's own frame, so it stays alive while the wait is suspended,
  // and the event loop goes on handling input meanwhile.
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(ms);
  co_await qCoro(timer).waitForTimeout();
}

// Dates are read on the hotel's clock, not the computer's, so a cashier's PC set to another time
// zone still shows the hotel's day.
QString dateText(const QDateTime &t) {
  return BusinessClock::onHotelClock(t).toString(u"yyyy-MM-dd"_s);
}
// A date or time kept left to right inside an Arabic sentence.
QString ltr(const QString &t) {
  // These are the Unicode left-to-right isolate and the mark that ends it. They must stay a pair,
  // or the direction would run on into the Arabic text after the value.
  return QChar(0x2066) + t + QChar(0x2069);
}
QString hmText(const QDateTime &t) {
  return BusinessClock::onHotelClock(t).toString(u"HH:mm"_s);
}

// Takes the sold invoice out of the invoices stored under the key, for a view
// that no longer holds them.
void forgetStored(const QString &key, qint64 sold) {
  // Works on its own copy read from the store, not on a view's invoices. It writes back only if
  // the text could be decoded and the number was found, so an unreadable store or an invoice
  // already removed leaves the stored text untouched.
  OutletDrafts stored;
  if (stored.decode(Preferences::value(key).toString().toUtf8()) && stored.removeNumber(sold))
    Preferences::setValue(key, QString::fromUtf8(stored.encode()));
}

} // namespace

// --- open invoices

QString OutletPosView::draftKey() const {
  // Invoices are kept apart by pid, outlet and signed-in user, with "owner" standing in when there
  // is no local user. The key is worked out anew on each call, so code that waits for a reply must
  // take it beforehand if it needs the same one afterwards.
  const std::optional<LocalUser> user = DesktopAuth::currentUser();
  return u"outlet_drafts_v1_"_s + pid_ + u"_"_s + outlet_.id + u"_"_s +
         (user ? user->uid : u"owner"_s);
}

// Reads the stored invoices into the view. Until restored_ is set at the end, persistSoon() and
// flush() do nothing, so the blank fields of a new view cannot overwrite what is stored.
void OutletPosView::restore() {
  // Another view still holding these invoices (a page built again while the
  // old one closes) stores what it has first and writes no more.
  if (OutletPosView *other = holderOf(draftKey()); other && other != this) other->handOver();
  // Nothing typed before the stored invoices are read is kept over them.
  const QByteArray stored = Preferences::value(draftKey()).toString().toUtf8();
  if (drafts_.decode(stored)) {
    applyDraft();
    pruneCarts();
  }
  // Set even when nothing could be decoded; otherwise a cashier with no stored invoices would
  // never have any saved.
  restored_ = true;
}

// Copies the current invoice into the working fields, the reverse of snapInto(). A value added to
// the invoice has to be handled in both, or it is lost or carried over to another invoice on a
// switch.
void OutletPosView::applyDraft() {
  const OutletDraft &d = drafts_.cur();
  cart_ = d.cart;
  table_->setText(d.table);
  note_ = d.note;
  ref_->setText(d.ref);
  recv_->setText(d.recv);
  guest_->setText(d.guest);
  mode_ = d.mode;
  svc_ = d.svc;
  // The chosen guest is not part of the stored invoice. It is cleared here so that one invoice's
  // guest is not charged for the next; the cashier picks again.
  stayId_.reset();
  if (mode_ == u"room"_s) loadStays();
}

// Writes the screen's working values into the given invoice. It leaves the number and the sent and
// unsure marks alone, since those belong to the sale's progress and not to the fields.
void OutletPosView::snapInto(OutletDraft &d) const {
  d.cart = cart_;
  d.table = table_->text();
  d.note = note_;
  d.ref = ref_->text();
  d.recv = recv_->text();
  d.guest = guest_->text();
  d.mode = mode_;
  d.svc = svc_;
}

void OutletPosView::persistSoon() {
  if (!restored_) return;
  autosave_.start();
}

// Stores all invoices at once, after bringing the current one up to date from the screen. A caller
// may pass a key it took earlier; without one the key of the present user and outlet is used.
void OutletPosView::flush(std::optional<QString> key) {
  if (!restored_) return;
  snapInto(drafts_.cur());
  // A store that refuses the write loses nothing: the invoices stay in memory.
  Preferences::setValue(key.value_or(draftKey()), QString::fromUtf8(drafts_.encode()));
}

void OutletPosView::newDraft() {
  if (busy_) return;
  // The snapshot must come before the add: afterwards cur() may be the new invoice, and the old
  // one's typed values would land in it.
  snapInto(drafts_.cur());
  drafts_.add();
  applyDraft();
  changed();
}

void OutletPosView::switchDraft(int index) {
  // Choosing the current invoice again does nothing, and an index outside the list is refused:
  // with three invoices 0 to 2 pass and 3 does not.
  if (busy_ || index == drafts_.current() || index < 0 || index >= drafts_.all().size()) return;
  snapInto(drafts_.cur());
  drafts_.switchTo(index);
  applyDraft();
  changed();
}

QCoro::Task<void> OutletPosView::askDelete() {
  if (busy_) co_return;
  QPointer<OutletPosView> self(this);
  // The number identifies the invoice across the wait for an answer, where a position in the list
  // could come to mean another one.
  const qint64 n = drafts_.cur().n;
  const QString title = u"حذف الفاتورة "_s + QString::number(n);
  const QString text = cart_.isEmpty()
                           ? u"حذف هذه الفاتورة الفارغة؟"_s
                           : u"سيُحذف هذا الطلب بما فيه من أصناف ولا يمكن استرجاعه. هل أنت متأكد؟"_s;
  const QString yes = u"نعم، احذف"_s, no = u"تراجع"_s;
  const bool ok = co_await Dialogs::confirm(this, title, text, yes, true, no);
  // The view may have closed, a sale may have started or another invoice may have become current
  // while the question was open. In each case the answer no longer fits and nothing is deleted.
  if (!self || !ok || busy_ || drafts_.cur().n != n) co_return;
  // The screen's present state, not the last one stored: an emptied list's
  // fresh invoice keeps the pay mode just chosen.
  snapInto(drafts_.cur());
  drafts_.removeCurrent();
  applyDraft();
  changed();
}

// Finds one of the four lasting input fields by its object name; an unknown name gives null, which
// the caller has to expect.
QLineEdit *OutletPosView::field(const QString &name) const {
  for (QLineEdit *f : {table_, ref_, recv_, guest_})
    if (f->objectName() == name) return f;
  return nullptr;
}

QWidget *OutletPosView::draftStrip() {
  auto *strip = new QWidget;
  strip->setObjectName(u"draftStrip"_s);
  auto *v = new QVBoxLayout(strip);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  auto *head = new QHBoxLayout;
  auto *title = new Text(u"الفواتير المفتوحة"_s);
  HsStyle::sheet(title, u"font-weight:700;color:#14213D;"_s);
  head->addWidget(title);
  head->addStretch(1);
  auto *saved = new Text(u"✓ تُحفظ تلقائيًا"_s);
  HsStyle::sheet(saved, u"color:#0D6B30;font-size:8.5pt;"_s);
  head->addWidget(saved);
  v->addLayout(head);
  auto *row = new QWidget;
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(6);
  const QHash<QString, qint64> price = prices();
  for (int i = 0; i < drafts_.all().size(); ++i) {
    const bool current = i == drafts_.current();
    // The current invoice is counted from the working cart, because its copy in drafts_ lags
    // behind until the next snapInto().
    const OutletCart &cart = current ? cart_ : drafts_.all().at(i).cart;
    // Units are counted, not lines, and lines whose item has no price now are passed over. Two of
    // a priced item and one of an unpriced item show as 2; a cart of unpriced items alone reads as
    // empty.
    qint64 units = 0;
    for (const OutletCart::Line &l : cart.lines())
      if (price.contains(outlet::kid(l.key))) units += l.qty;
    const QString sub = units > 0 ? QString::number(units) + u" أصناف · "_s +
                                        Money::fromMillis(cart.total(price)).screen()
                                  : u"فارغة"_s;
    auto *tile = new QPushButton(u"فاتورة "_s + QString::number(drafts_.all().at(i).n) + u"\n"_s + sub);
    tile->setObjectName(u"draftTile"_s);
    tile->setProperty("index", i);
    tile->setMinimumSize(96, 48);
    tile->setCursor(Qt::PointingHandCursor);
    HsStyle::sheet(tile, current ? u"QPushButton{background:#1E4FD8;color:white;border:none;"
                                   "border-radius:10px;font-weight:700;padding:4px 10px;}"_s
                                 : u"QPushButton{background:white;color:#14213D;border:1px solid #DDE4F5;"
                                   "border-radius:10px;font-weight:700;padding:4px 10px;}"_s);
    // The position is captured by value when the strip is built, and switchDraft() checks its
    // range again when the tile is clicked.
    connect(tile, &QPushButton::clicked, this, [this, i] { switchDraft(i); });
    h->addWidget(tile);
  }
  auto *add = new QPushButton(u"+ جديدة"_s);
  add->setObjectName(u"newDraft"_s);
  add->setMinimumSize(80, 48);
  add->setCursor(Qt::PointingHandCursor);
  HsStyle::sheet(add, u"QPushButton{background:#F4F7FE;color:#1E4FD8;border:1px dashed #1E4FD8;"
                      "border-radius:10px;font-weight:700;}"_s);
  connect(add, &QPushButton::clicked, this, [this] { newDraft(); });
  h->addWidget(add);
  h->addStretch(1);
  auto *scroll = new QScrollArea;
  scroll->setWidget(row);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFixedHeight(60);
  v->addWidget(scroll);
  return strip;
}

// --- checkout

qint64 OutletPosView::total() const {
  // Worked out from the present prices on each call and held nowhere, in thousandths of the
  // currency unit, so a changed price shows at once in the total.
  return cart_.total(prices());
}

void OutletPosView::setMode(const QString &mode) {
  if (busy_) return;
  mode_ = mode;
  // The screen is refreshed before the guests are requested, so the loading note can show;
  // loadStays() rebuilds it when the list arrives.
  changed();
  if (mode == u"room"_s) loadStays();
}

// An empty key takes the choice back, which makes checkout() show the grid of services again in
// place of the chosen one.
void OutletPosView::chooseSvc(std::optional<QString> key) {
  if (busy_) return;
  svc_ = std::move(key);
  changed();
}

void OutletPosView::chooseStay(const QString &stayId) {
  // No refresh is needed, as the drop-down already shows the choice; confirm() reads stayId_ when
  // the sale is made.
  stayId_ = stayId;
}

QCoro::Task<void> OutletPosView::loadStays() {
  // Loaded again after a failure, an empty list or a minute, so that a guest
  // who checked in since can be charged.
  const QDateTime now = BusinessClock::utcNow();
  // A good, non-empty list is used again for up to 60 seconds: at 60 no request is made, at 61 the
  // guests are read again.
  if (stays_ && !staysFailed_ && !stays_->isEmpty() && staysAt_.secsTo(now) <= 60) co_return;
  QPointer<OutletPosView> self(this);
  const QString pid = pid_;
  try {
    QList<HOStay> got = co_await HotelOutletService::inhouse(pid);
    if (!self) co_return;
    stays_ = std::move(got);
    staysFailed_ = false;
    staysAt_ = BusinessClock::utcNow();
  } catch (...) {
    if (!self) co_return;
    // A failure leaves an empty list, not an unset one, so that checkout() stops showing the
    // loading note. staysFailed_ makes the next call try again.
    stays_ = QList<HOStay>();
    staysFailed_ = true;
    oToast(this, HotelOutletService::err(std::current_exception()));
  }
  if (stayId_) {
    // A guest missing from the new list, for instance after checking out, loses the selection, and
    // confirm() then asks for another.
    const bool still = std::any_of(stays_->cbegin(), stays_->cend(),
                                   [this](const HOStay &s) { return s.stayId == *stayId_; });
    if (!still) stayId_.reset();
  }
  // The pay mode may have changed while the request ran; in other modes the guest list is not on
  // screen and a rebuild would be for nothing.
  if (mode_ == u"room"_s) rebuild();
}

// Shows the change due to the customer. With a total of 12500 thousandths and 20000 received it
// shows 7500; an exact, smaller, empty or unreadable amount, or a total of zero, hides the line.
void OutletPosView::updateChange() {
  if (!change_) return;
  const std::optional<Money> typed = Money::parse(recv_->text());
  const std::optional<qint64> v = typed ? std::optional(typed->millis()) : std::nullopt;
  const qint64 t = total();
  const bool show = v && t > 0 && *v > t;
  change_->setText(show ? u"الباقي للزبون: "_s + oMoney(*v - t) : QString());
  change_->setVisible(show);
}

// Builds the payment panel for the present mode. The reference, received and guest fields are
// lasting members placed into each new panel, so their text survives a rebuild; the other widgets
// are made afresh.
QWidget *OutletPosView::checkout() {
  auto *box = new QWidget;
  box->setObjectName(u"checkout"_s);
  auto *v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  const auto modeBtn = [this](const QString &key, const QString &label) {
    QPushButton *b = oChip(label, mode_ == key, [this, key] { setMode(key); });
    b->setObjectName(u"mode_"_s + key);
    b->setMinimumHeight(38);
    return b;
  };
  auto *r1 = new QHBoxLayout;
  r1->addWidget(modeBtn(u"cash"_s, u"💵 نقدًا"_s), 1);
  r1->addWidget(modeBtn(u"svc"_s, u"💳 خدمات"_s), 1);
  auto *r2 = new QHBoxLayout;
  r2->addWidget(modeBtn(u"room"_s, u"🛏️ على الغرفة"_s), 1);
  r2->addWidget(modeBtn(u"outside"_s, u"👤 ضيف خارجي"_s), 1);
  v->addLayout(r1);
  v->addLayout(r2);

  if (mode_ == u"svc"_s) {
    if (!svc_) {
      v->addWidget(new Text(u"الخدمة المستخدمة في الدفع"_s));
      v->addWidget(new OSvcGrid(svcOff_, std::nullopt, [this](const QString &k) { chooseSvc(k); }));
      v->addWidget(oSmall(u"للتسجيل فقط: يحدّد الكاشير الخدمة التي دفع بها الزبون."_s));
    } else {
      auto *bar = new QWidget;
      bar->setObjectName(u"svcChosen"_s);
      bar->setMinimumHeight(52);
      auto *h = new QHBoxLayout(bar);
      // A service without a known label is shown by its key, so the cashier still sees what was
      // chosen.
      const QString label = kAllPayLabels().value(*svc_);
      h->addWidget(new Text(u"✓ الدفع عبر "_s + (label.isEmpty() ? *svc_ : label)));
      h->addStretch(1);
      h->addWidget(oBtn(u"تغيير"_s, [this] { chooseSvc(std::nullopt); }));
      HsStyle::sheet(bar, u"background:#EAF0FF;border-radius:10px;font-weight:700;color:#1E4FD8;"_s);
      v->addWidget(bar);
      v->addWidget(ref_);
      // The field may be hidden from a time when another mode had no place for it, so it is shown
      // explicitly after being placed.
      ref_->show();
    }
  } else if (mode_ == u"room"_s) {
    // Three cases are told apart: an unset list is still loading, an empty one means no guests or
    // a failed request, and otherwise a guest can be chosen.
    if (!stays_) {
      v->addWidget(oSmall(u"جارٍ تحميل النزلاء…"_s));
    } else if (stays_->isEmpty()) {
      v->addWidget(oSmall(u"لا يوجد نزلاء مقيمون حاليًا."_s));
    } else {
      v->addWidget(oSmall(u"النزيل (المقيمون حاليًا فقط)"_s));
      auto *combo = new QComboBox;
      combo->setObjectName(u"stayChoice"_s);
      // Sized by a short name, not the longest: a long one would widen the cart.
      combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
      combo->setMinimumContentsLength(16);
      // The blank first entry means no guest chosen. Without it the drop-down would show the first
      // guest as selected although stayId_ is unset.
      combo->addItem(QString(), QString());
      for (const HOStay &s : *stays_)
        combo->addItem(u"غرفة "_s + s.room + u" — "_s + s.guest, s.stayId);
      // findData() gives -1 for a guest not in the list, which the max turns into 0, the blank
      // entry. The signal is connected afterwards, so restoring the selection does not count as a
      // choice by the cashier.
      if (stayId_) combo->setCurrentIndex(std::max(0, combo->findData(*stayId_)));
      connect(combo, &QComboBox::currentIndexChanged, this, [this, combo](int i) {
        const QString id = combo->itemData(i).toString();
        if (id.isEmpty())
          stayId_.reset();
        else
          chooseStay(id);
      });
      v->addWidget(combo);
    }
    v->addWidget(oSmall(u"يُضاف المبلغ إلى كشف النزيل ويُسدَّد عند المغادرة."_s));
  } else {
    if (mode_ == u"outside"_s) {
      v->addWidget(guest_);
      guest_->show();
    }
    v->addWidget(recv_);
    recv_->show();
    auto *change = new QLabel;
    change->setObjectName(u"changeLine"_s);
    HsStyle::sheet(change, u"color:#0D6B30;font-weight:700;"_s);
    change_ = change;
    v->addWidget(change);
    // The label is new and empty while the received amount may have been typed earlier, so the
    // change is worked out at once.
    updateChange();
  }

  auto *auto80 = new QCheckBox(u"طباعة الإيصال تلقائيًا (80 ملم)"_s);
  auto80->setObjectName(u"autoprint"_s);
  auto80->setChecked(autoprint_);
  connect(auto80, &QCheckBox::toggled, this, [this](bool on) {
    autoprint_ = on;
    oSetPref(u"outlet_autoprint"_s, on);
  });
  v->addWidget(auto80);
  if (outlet_.kind == u"items"_s) {
    auto *kitchen = new QCheckBox(u"طباعة تذكرة المطبخ أيضًا"_s);
    kitchen->setObjectName(u"kitchen"_s);
    kitchen->setChecked(kitchen_);
    connect(kitchen, &QCheckBox::toggled, this, [this](bool on) {
      kitchen_ = on;
      oSetPref(u"outlet_kitchen_"_s + outlet_.id, on);
    });
    v->addWidget(kitchen);
  }
  // With an empty cart or a sale under way the button gets an empty action; confirm() tests the
  // same two conditions itself.
  const bool can = !cart_.isEmpty() && !busy_;
  QPushButton *ok = oBtn(busy_ ? u"جارٍ الحفظ…"_s : u"تأكيد وطباعة الإيصال"_s,
                         can ? std::function<void()>([this] { confirm(); }) : std::function<void()>(),
                         {.ok = true, .wide = true, .icon = QIcon::fromTheme(u"document-print"_s)});
  ok->setObjectName(u"confirmSale"_s);
  v->addWidget(ok);
  return box;
}

// Checks the payment, stores the invoice as sent, sends it and then settles it by the result. The
// checks change no state, so stopping at one of them leaves the invoice open for correction.
QCoro::Task<void> OutletPosView::confirm() {
  if (busy_ || cart_.isEmpty()) co_return;
  QPointer<OutletPosView> self(this);
  const qint64 t = total();
  if (mode_ == u"svc"_s && !svc_) {
    oToast(this, u"اختر الخدمة المستخدمة في الدفع أولًا"_s);
    co_return;
  }
  if (mode_ == u"room"_s && !stayId_) {
    oToast(this, u"اختر النزيل المقيم"_s);
    co_return;
  }
  std::optional<qint64> received;
  // An outside guest pays in cash too, so both modes share the check of the received amount.
  const bool cash = mode_ == u"cash"_s || mode_ == u"outside"_s;
  // Leaving the received amount empty is allowed, and the sale then goes without one. Typed text
  // must be a valid amount of at least the total: for 12500, 12500 passes and 12499 is refused.
  if (cash && !recv_->text().trimmed().isEmpty()) {
    const std::optional<Money> typed = Money::parse(recv_->text());
    if (typed) received = typed->millis();
    if (!received) {
      oToast(this, u"المبلغ المستلم غير صالح"_s);
      co_return;
    }
    if (*received < t) {
      oToast(this, u"المبلغ المستلم أقل من الإجمالي"_s);
      co_return;
    }
  }
  // An invoice whose last sale lost its reply may already be recorded.
  if (drafts_.cur().unsure) {
    const qint64 n = drafts_.cur().n;
    const QString title = u"لم يُعرف إن سُجّلت الفاتورة"_s;
    const QString text =
        u"انقطع الاتصال بعد إرسال هذه الفاتورة، فلا يُعرف إن سُجّلت. راجع «مبيعات اليوم» أولًا حتى لا يُباع الطلب نفسه مرتين. هل تريد إرسالها مرة أخرى؟"_s;
    const QString yes = u"أرسلها مرة أخرى"_s, no = u"تراجع"_s;
    const bool again = co_await Dialogs::confirm(this, title, text, yes, true, no);
    // As after any wait, the view, the running sale and the current invoice are checked again
    // before going on.
    if (!self || !again || busy_ || drafts_.cur().n != n) co_return;
  }
  snapInto(drafts_.cur());
  // The invoice being sold, whatever becomes current meanwhile.
  const qint64 sold = drafts_.cur().n;
  QList<HotelOutletService::CartItem> items;
  // Each cart key carries both the item and its modifiers; kid() and kmods() take the two apart
  // for the service.
  for (const OutletCart::Line &l : cart_.lines())
    items << HotelOutletService::CartItem{outlet::kid(l.key), outlet::kmods(l.key), l.qty};
  HotelOutletService::SaleAsk ask;
  // An outside guest is sent as a cash sale with the outside mark and the guest's name. The other
  // values are filled in by mode, so a reference or amount left over from another mode does not go
  // along.
  ask.pay = mode_ == u"outside"_s ? u"cash"_s : mode_;
  ask.table = table_->text();
  ask.note = note_;
  if (mode_ == u"svc"_s) {
    ask.svc = svc_;
    ask.ref = ref_->text();
  }
  if (mode_ == u"room"_s) ask.stay = stayId_;
  if (cash) ask.received = received;
  if (mode_ == u"outside"_s) {
    ask.outside = true;
    ask.guest = guest_->text();
  }
  busy_ = true;
  // Stored as sent before it goes: a restart after a call without reply reads
  // the invoice as one that may be recorded.
  const QString key = draftKey();
  drafts_.cur().sent = true;
  // The pending autosave is dropped because flush() writes the same invoices right away, now with
  // the sent mark.
  autosave_.stop();
  flush(key);
  rebuild();
  const QString outletId = outlet_.id;
  try {
    // After this wait the view may be gone. Until self is checked only local values are used, so
    // the sold invoice is cleared from the store even when its page was closed.
    HOSale s = co_await HotelOutletService::sale(outletId, items, ask);
    // The sold invoice leaves the store as soon as the reply lands, and the
    // view holding the invoices now (this one, or one that took them over).
    if (OutletPosView *holder = holderOf(key))
      holder->dropSold(sold);
    else
      forgetStored(key, sold);
    if (!self) co_return;
    busy_ = false;
    rebuild();
    if (onChanged_) onChanged_();
    // Printing and the saved dialog run on their own, not awaited here, with busy_ already cleared
    // so that the next order can be started.
    afterSale(std::move(s));
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // With no view holding the invoices, it stays stored as sent.
    if (OutletPosView *holder = holderOf(key)) {
      holder->snapInto(holder->drafts_.cur());
      // The invoice is looked up by number because another may be current by now; null means the
      // holder no longer has it and nothing is marked.
      if (OutletDraft *d = holder->drafts_.byNumber(sold)) {
        // The call has ended, so the invoice no longer counts as on its way. An unsure mark from
        // an earlier attempt is kept: a later refusal does not prove that the first attempt was
        // not recorded.
        d->sent = false;
        // Sent but unanswered: it may be recorded; the invoice says so.
        if (FailureText::isConnectionFailure(error) && !FailureText::isOffline(error)) d->unsure = true;
        holder->autosave_.stop();
        holder->flush();
        if (holder != this) holder->rebuild();
      }
    }
    if (!self) co_return;
    busy_ = false;
    rebuild();
    oToast(this, HotelOutletService::err(error));
  }
}

void OutletPosView::dropSold(qint64 sold) {
  // The working copy first: the current invoice may be another one.
  snapInto(drafts_.cur());
  // If the number is not found the screen is left as it is. Otherwise the invoice now current is
  // loaded and the result stored at once, so a restart does not bring the sold one back.
  if (!drafts_.removeNumber(sold)) return;
  applyDraft();
  autosave_.stop();
  flush();
  rebuild();
}

// Takes over once the sale is recorded: it either prints by itself and reports in a short message,
// or opens a dialog with print buttons. The sale is held by value because it is needed after the
// waits.
QCoro::Task<void> OutletPosView::afterSale(HOSale sale) {
  QPointer<OutletPosView> self(this);
  const bool withKitchen = kitchen_ && outlet_.kind == u"items"_s;
  if (autoprint_) {
    try {
      co_await waitMs(kPrintWaitMs);
      HOSale stored = sale;
      try {
        const QString id = sale.id;
        // Prefers the sale as read back from the service for printing. If that read fails, the
        // reply to the sale itself is printed, so the customer still gets a receipt.
        stored = co_await HotelOutletService::saleGet(id);
      } catch (...) {
        stored = sale;
      }
      QString code;
      if (withKitchen)
        code = co_await HotelOutletReceipt::printWithKitchen(stored);
      else
        code = co_await HotelOutletReceipt::print(stored);
      if (!self) co_return;
      const std::optional<QString> msg = oPrintMsg(code);
      oToast(this, u"تم الحفظ — إيصال "_s + sale.receiptNo + u". "_s + msg.value_or(QString()));
    } catch (...) {
      // The sale stands even though printing failed, so the message begins with the saved receipt
      // number to keep the cashier from selling the order again.
      if (!self) co_return;
      oToast(this, u"تم الحفظ — إيصال "_s + sale.receiptNo + u"، لكن تعذّرت الطباعة: "_s +
                       HotelOutletService::errLine(std::current_exception()));
    }
    co_return;
  }
  if (!self) co_return;
  auto *dialog = new QDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setObjectName(u"savedDialog"_s);
  dialog->setWindowTitle(u"تم الحفظ ✔"_s);
  dialog->setLayoutDirection(Qt::RightToLeft);
  auto *v = new QVBoxLayout(dialog);
  auto *no = new Text(u"رقم الإيصال: "_s + sale.receiptNo);
  HsStyle::sheet(no, u"font-weight:700;font-size:12pt;"_s);
  v->addWidget(no);
  v->addWidget(new Text(u"الإجمالي: "_s + oMoney(sale.total)));
  auto *row = new QHBoxLayout;
  // Each button holds its own copy of the sale, so a print that goes on after the dialog has
  // closed still has its data.
  row->addWidget(oBtn(u"🖨️ طباعة الإيصال"_s, [sale] { HotelOutletReceipt::print(sale); }));
  if (outlet_.kind == u"items"_s)
    row->addWidget(oBtn(u"👨‍🍳 تذكرة المطبخ"_s, [sale] { HotelOutletReceipt::printKitchen(sale); }));
  row->addWidget(oBtn(u"طلب جديد"_s, [dialog] { dialog->accept(); }, {.primary = true}));
  v->addLayout(row);
  co_await Dialogs::await(dialog);
}

// --- cashier shift

bool OutletPosView::gated() const {
  // The shift is demanded only from a user with the "sell" level in an outlet of items; other
  // levels and kinds can sell without one.
  return outlet_.level == u"sell"_s && outlet_.kind == u"items"_s && !shiftOpen();
}

QCoro::Task<void> OutletPosView::loadShift() {
  QPointer<OutletPosView> self(this);
  const QString id = outlet_.id;
  try {
    std::optional<HOShift> s = co_await HotelOutletService::shiftCurrent(id);
    if (!self || outlet_.id != id) co_return;
    shift_ = std::move(s);
  } catch (...) {
    // A failed read keeps the shift known so far and still counts as loaded, so the view does not
    // wait for an answer that will not come.
    if (!self || outlet_.id != id) co_return;
  }
  shiftLoaded_ = true;
  rebuild();
}

QWidget *OutletPosView::shiftGate() {
  auto *box = new QWidget;
  box->setObjectName(u"shiftGate"_s);
  box->setMaximumWidth(520);
  box->setMinimumWidth(440);
  auto *v = new QVBoxLayout(box);
  v->setSpacing(10);
  auto *lock = new QLabel(u"🔒"_s);
  lock->setAlignment(Qt::AlignCenter);
  lock->setFixedSize(56, 56);
  HsStyle::sheet(lock, u"background:#EAF0FF;border-radius:14px;font-size:20pt;"_s);
  v->addWidget(lock, 0, Qt::AlignHCenter);
  auto *title = new Text(u"لا توجد وردية مفتوحة"_s);
  title->setAlignment(Qt::AlignCenter);
  HsStyle::sheet(title, u"font-size:14pt;font-weight:700;color:#14213D;"_s);
  v->addWidget(title);
  auto *hint = oSmall(u"افتح وردية لتبدأ البيع؛ تنتقل مباشرة إلى شاشة البيع."_s);
  hint->setAlignment(Qt::AlignCenter);
  v->addWidget(hint);
  const QDateTime now = BusinessClock::utcNow();
  auto *boxes = new QHBoxLayout;
  const auto gateBox = [](const QString &label, const QString &value) {
    auto *w = new QWidget;
    auto *b = new QVBoxLayout(w);
    auto *l = oSmall(label);
    l->setAlignment(Qt::AlignCenter);
    auto *val = new Text(value);
    val->setAlignment(Qt::AlignCenter);
    HsStyle::sheet(val, u"font-weight:700;font-size:11pt;"_s);
    b->addWidget(l);
    b->addWidget(val);
    HsStyle::sheet(w, u"background:#F4F7FE;border-radius:10px;"_s);
    return w;
  };
  boxes->addWidget(gateBox(u"التاريخ"_s, dateText(now)), 1);
  boxes->addWidget(gateBox(u"الوقت الآن"_s, hmText(now)), 1);
  v->addLayout(boxes);
  // shift_ may hold a shift that is already closed; its closing time is then shown as a reminder
  // above the button for a new one.
  if (shift_ && shift_->closedAt) {
    auto *last = oSmall(u"آخر وردية لك أُغلقت "_s + ltr(dateText(*shift_->closedAt)) + u" "_s +
                        ltr(hmText(*shift_->closedAt)));
    last->setObjectName(u"lastShift"_s);
    last->setAlignment(Qt::AlignCenter);
    v->addWidget(last);
  }
  QPushButton *open = oBtn(shiftBusy_ ? u"جارٍ الفتح…"_s : u"فتح الوردية والبدء بالبيع"_s,
                           shiftBusy_ ? std::function<void()>() : [this] { openShift(); },
                           {.ok = true, .wide = true, .icon = QIcon::fromTheme(u"media-playback-start"_s)});
  open->setObjectName(u"openShift"_s);
  v->addWidget(open);
  v->addWidget(oBtn(u"ورديات سابقة (طباعة كشف)"_s, [this] { shiftHistory(); },
                    {.wide = true, .icon = QIcon::fromTheme(u"document-open-recent"_s)}));
  auto *wrap = new QWidget;
  auto *h = new QHBoxLayout(wrap);
  h->addStretch(1);
  h->addWidget(oCard(box));
  h->addStretch(1);
  return wrap;
}

QWidget *OutletPosView::shiftBar() {
  auto *bar = new QWidget;
  bar->setObjectName(u"shiftBar"_s);
  if (!shiftOpen()) {
    // The note above its two buttons, so that all of it fits the narrow cart.
    auto *v = new QVBoxLayout(bar);
    v->setContentsMargins(10, 6, 10, 6);
    v->setSpacing(6);
    auto *t = new Text(u"🔒 لا توجد وردية مفتوحة"_s);
    t->setObjectName(u"shiftText"_s);
    t->setWordWrap(true);
    HsStyle::sheet(t, u"font-weight:700;color:#6B7794;"_s);
    v->addWidget(t);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(oBtn(u"فتح الوردية"_s, shiftBusy_ ? std::function<void()>() : [this] { openShift(); },
                            {.icon = QIcon::fromTheme(u"media-playback-start"_s)}));
    buttons->addWidget(oBtn(u"ورديات سابقة"_s, [this] { shiftHistory(); },
                            {.icon = QIcon::fromTheme(u"document-open-recent"_s)}));
    buttons->addStretch(1);
    v->addLayout(buttons);
    HsStyle::sheet(bar, u"QWidget#shiftBar{background:white;border:1px solid #DDE4F5;border-radius:10px;}"_s);
    return bar;
  }
  auto *h = new QHBoxLayout(bar);
  h->setContentsMargins(10, 6, 10, 6);
  const QDateTime opened = shift_->openedAt;
  // Compares hotel days, not hours: a shift opened at 23:30 turns into an old one at 00:00, after
  // half an hour, and the bar changes colour and asks for it to be closed.
  const bool old = dateText(opened) != dateText(BusinessClock::utcNow());
  const QString ink = old ? u"#7A4B00"_s : u"#0D6B30"_s;
  auto *t = new Text(old ? u"🔓 وردية من "_s + ltr(dateText(opened)) + u" ما زالت مفتوحة — أغلقها"_s
                         : u"🔓 الوردية مفتوحة منذ "_s + hmText(opened));
  t->setObjectName(u"shiftText"_s);
  t->setWordWrap(true);
  HsStyle::sheet(t, u"font-weight:700;color:%1;"_s.arg(ink));
  h->addWidget(t, 1);
  QPushButton *details = oBtn(u"تفاصيل / إغلاق"_s, shiftBusy_ ? std::function<void()>() : [this] { shiftDetails(); });
  details->setObjectName(u"shiftDetails"_s);
  h->addWidget(details);
  HsStyle::sheet(bar, u"QWidget#shiftBar{background:%1;border:1px solid %2;border-radius:10px;}"_s
                          .arg(old ? u"#FFF7E6"_s : u"#E7F7EC"_s, old ? u"#F3D9A4"_s : u"#0D6B30"_s));
  bar->setProperty("amber", old);
  return bar;
}

QCoro::Task<void> OutletPosView::openShift() {
  if (shiftBusy_) co_return;
  QPointer<OutletPosView> self(this);
  shiftBusy_ = true;
  rebuild();
  const QString id = outlet_.id;
  try {
    HOShift s = co_await HotelOutletService::shiftOpen(id);
    if (!self) co_return;
    shift_ = std::move(s);
    // Cleared before the custody notice, which waits for the user; otherwise the shift buttons
    // would stay disabled while it is open.
    shiftBusy_ = false;
    rebuild();
    const QString lead = u"فُتحت الوردية."_s;
    co_await custodyNotice(lead);
  } catch (...) {
    if (!self) co_return;
    oToast(this, HotelOutletService::err(std::current_exception()));
  }
  if (!self) co_return;
  // Needed for the failure path, where the flag is still set; without it no shift could be opened
  // until the view is made again.
  shiftBusy_ = false;
  rebuild();
}

QCoro::Task<void> OutletPosView::shiftDetails() {
  if (shiftBusy_) co_return;
  QPointer<OutletPosView> self(this);
  const QString id = outlet_.id;
  std::optional<HOShift> s;
  try {
    // The shift is read anew before the dialog opens, so its figures include sales made since the
    // last load. A failed read shows the error and opens nothing.
    s = co_await HotelOutletService::shiftCurrent(id);
  } catch (...) {
    if (self) oToast(this, HotelOutletService::err(std::current_exception()));
    co_return;
  }
  if (!self || !s) co_return;
  shift_ = s;
  rebuild();
  auto *dialog = new OutletShiftDialog(*s, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<OutletShiftDialog> d(dialog);
  co_await Dialogs::await(dialog);
  // The dialog deletes itself on closing, so its choice can be read only while the guarded pointer
  // still holds it.
  if (!self || !d) co_return;
  const std::optional<QString> choice = d->choice();
  if (choice == u"print"_s) {
    const HOShift shown = *s;
    co_await printDay(shown);
  } else if (choice == u"close"_s) {
    const QString lead = u"قبل إقفال الوردية:"_s;
    // The notice comes before the closing call, so the cashier reads about open custody while the
    // shift is still open.
    co_await custodyNotice(lead);
    if (!self) co_return;
    shiftBusy_ = true;
    rebuild();
    try {
      HOShift closed = co_await HotelOutletService::shiftClose(id);
      if (!self) co_return;
      shift_ = closed;
      shiftBusy_ = false;
      rebuild();
      co_await printDay(closed);
    } catch (...) {
      if (!self) co_return;
      oToast(this, HotelOutletService::err(std::current_exception()));
    }
    if (!self) co_return;
    shiftBusy_ = false;
    rebuild();
  }
}

// Prints the figures the service gives for the shift's day; if they cannot be read, the shift
// passed in is printed in their place.
QCoro::Task<void> OutletPosView::printDay(HOShift fallback) {
  const QString id = outlet_.id;
  HOShift day = fallback;
  try {
    day = co_await HotelOutletService::shiftDay(id);
  } catch (...) {
    day = fallback;
  }
  co_await printShift(day);
}

QCoro::Task<void> OutletPosView::printShift(HOShift shift) {
  QPointer<OutletPosView> self(this);
  try {
    const QString code = co_await HotelOutletReceipt::printShift(shift);
    if (!self) co_return;
    if (const std::optional<QString> msg = oPrintMsg(code)) oToast(this, *msg);
  } catch (...) {
    if (self)
      oToast(this, u"تعذّرت طباعة الكشف: "_s + HotelOutletService::err(std::current_exception()));
  }
}

QCoro::Task<void> OutletPosView::shiftHistory() {
  QPointer<OutletPosView> self(this);
  const QString id = outlet_.id;
  QList<HOShift> list;
  try {
    list = co_await HotelOutletService::shiftList(id);
  } catch (...) {
    if (self) oToast(this, HotelOutletService::err(std::current_exception()));
    co_return;
  }
  if (!self) co_return;
  auto *dialog = new OutletShiftHistoryDialog(list, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<OutletShiftHistoryDialog> d(dialog);
  co_await Dialogs::await(dialog);
  if (!self || !d || !d->chosen()) co_return;
  // Copied out of the dialog, which may be deleted while the printing is awaited.
  const HOShift chosen = *d->chosen();
  co_await printShift(chosen);
}

// Tells the cashier of custody still open in their name, with the count and the sum. With none
// open, or when the request fails, it ends without a message and the caller carries on.
QCoro::Task<void> OutletPosView::custodyNotice(QString lead) {
  QPointer<OutletPosView> self(this);
  QJsonArray open;
  try {
    const QString name = u"hotel_my_open_custody"_s;
    const QJsonObject params;
    const RpcOptions options = RpcOptions::reads().within(HotelOutletService::kLimit);
    const QJsonValue v = co_await OfflineClient::instance().call(name, params, options);
    open = v.toArray();
  } catch (...) {
    co_return; // the notice never stands in the way
  }
  if (!self || open.isEmpty()) co_return;
  qint64 held = 0;
  for (const QJsonValue &r : open) {
    const QJsonValue h = r.toObject().value("held"_L1);
    // The amount may arrive as text or as a number. Each is rounded to whole thousandths before
    // adding, so the sum has no floating-point drift: 12.345 and 0.1 give 12345 + 100 = 12445.
    // Text that is not a number counts as 0.
    const double d = h.isString() ? h.toString().toDouble() : h.toDouble();
    held += qint64(std::llround(d * 1000));
  }
  auto *box = new QMessageBox(QMessageBox::Information, u"عهدة مالية مفتوحة"_s,
                              lead + u" لديك "_s + QString::number(open.size()) +
                                  u" عهدة مفتوحة بمجموع "_s + Money::fromMillis(held).backend() +
                                  u".\nسلّم النقد المتبقي والمستندات للمشرف لتسوية العهدة من صفحة «العهد»."_s,
                              QMessageBox::NoButton, this);
  box->setObjectName(u"custodyNotice"_s);
  box->addButton(u"حسنًا"_s, QMessageBox::AcceptRole);
  box->setLayoutDirection(Qt::RightToLeft);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Waiting for the box to close makes the callers go on only after the notice has been dismissed.
  co_await Dialogs::await(box);
}
