/*
 * Shows a hotel's direct booking requests and the settings of its booking page on two tabs. load()
 * reads the requests and then the settings, fills the fields and calls redraw(), which builds the
 * request cards afresh each time. The settings page is built once in the constructor and moved in
 * and out of the body, so unsaved text survives a tab change. Confirm, reject and save go through
 * run(), which pairs the service call with a reload, while changes to the switch, slug, phone or
 * address go to refreshContact() for the error labels and the link.
 */
#include "features/rates/screens/hotel_direct_screen.h"

#include "core/ui/busy_runner.h"
#include "core/ui/card.h"
#include "core/ui/chip.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/text.h"
#include "core/ui/view_kit.h"
#include "features/hotel_common/hs_format.h"
#include "features/rates/screens/direct_kit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Limits the decided requests drawn below the pending ones; pending requests have no limit.
constexpr int kDecidedShown = 30;

// Turns the pageSwitch check box into a rounded switch: the radius of 11px is half the height of
// 22px, which makes the ends round. The $bg placeholder is handled by HsStyle::withPalette.
const char *kCss = R"(
  #directScreen { background: $bg; }
  QScrollArea, #directBody { background: transparent; border: none; }
  QCheckBox#pageSwitch::indicator { width: 40px; height: 22px; border-radius: 11px; background: #CBD5E1; }
  QCheckBox#pageSwitch::indicator:checked { background: #16A34A; }
)";

// A pending request has two faces: amber while its hold stands, muted once the hold has ended. For
// confirmed and rejected requests the hold makes no difference.
std::pair<QString, QColor> statusTag(const DirectRequest &r) {
  if (r.status == u"pending"_s)
    return r.hold ? std::pair{u"بانتظار التأكيد"_s, HsC::amber}
                  : std::pair{u"انتهى الحجز المؤقت"_s, HsC::muted};
  if (r.status == u"confirmed"_s) return {u"مؤكد"_s, HsC::green};
  if (r.status == u"rejected"_s) return {u"مرفوض"_s, HsC::red};
  return {u"مرفوض"_s, r.hold ? HsC::amber : HsC::muted};
}


// For values in Latin letters or digits, which would otherwise follow the right-to-left direction
// of the screen.
QLineEdit *ltrEdit(const QString &name) {
  auto *e = new QLineEdit;
  e->setObjectName(name);
  e->setLayoutDirection(Qt::LeftToRight);
  e->setAlignment(Qt::AlignLeft);
  return e;
}

QLineEdit *edit(const QString &name) {
  auto *e = new QLineEdit;
  e->setObjectName(name);
  return e;
}

} // namespace

// The steps depend on each other: the fields and error labels must exist before pageTab() places
// them, and page_ must exist before load(), which calls redraw() ahead of its first wait.
HotelDirectScreen::HotelDirectScreen(QString pid, bool canEdit, bool embedded,
                                     std::function<void()> onBack, QWidget *parent)
    : QWidget(parent), pid_(std::move(pid)), canEdit_(canEdit), embedded_(embedded) {
  setObjectName(u"directScreen"_s);
  setLayoutDirection(Qt::RightToLeft);
  setAttribute(Qt::WA_StyledBackground, true);
  // Sets each listed button from the current busy state; null entries are buttons that went away
  // with an older drawing.
  runner_ = new BusyRunner(this, [this] {
    for (const QPointer<QPushButton> &b : std::as_const(guarded_))
      if (b) b->setEnabled(!runner_->busy());
  });
  runner_->setMessageFirst(true);
  auto *root = new QVBoxLayout(this);
  root->setContentsMargins(20, 16, 20, 12);
  root->setSpacing(14);
  root->addWidget(direct::appBar(u"الحجز المباشر"_s, std::move(onBack)));
  body_ = new QVBoxLayout;
  body_->setContentsMargins(0, 0, 0, 0);
  root->addLayout(body_, 1);

  switch_ = new QCheckBox;
  switch_->setObjectName(u"pageSwitch"_s);
  slug_ = ltrEdit(u"slug"_s);
  phone_ = ltrEdit(u"phone"_s);
  phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  address_ = edit(u"address"_s);
  notice_ = edit(u"notice"_s);
  ahead_ = edit(u"ahead"_s);
  message_ = edit(u"message"_s);
  phoneErr_ = new QLabel;
  addrErr_ = new QLabel;
  page_ = pageTab();
  page_->setParent(this);
  page_->hide();
  // on_ mirrors the switch for the contact check and for saving. load() silences this signal and
  // sets on_ itself.
  connect(switch_, &QCheckBox::toggled, this, [this](bool on) {
    on_ = on;
    refreshContact();
  });
  // These three decide the contact errors and the link shown. The other fields play no part in
  // that check, so they are not connected.
  for (QLineEdit *e : {slug_, phone_, address_})
    connect(e, &QLineEdit::textChanged, this, [this] { refreshContact(); });

  HsStyle::sheet(this, HsStyle::withPalette(QString::fromUtf8(kCss)));
  load(); // runs on; the body shows the progress until it ends
}

bool HotelDirectScreen::busy() const {
  return runner_->busy();
}

// "page" shows the settings and any other key the requests. Nothing is fetched.
void HotelDirectScreen::setTab(const QString &key) {
  tab_ = key;
  redraw();
}

// Reads for every viewer, with or without the right to edit. If the requests arrive and the
// settings fail, the new requests are shown under the error card while the fields and settings_
// keep their former content. A full load replaces text that was typed but not saved.
QCoro::Task<void> HotelDirectScreen::load() {
  QPointer<HotelDirectScreen> self = this;
  loading_ = true;
  error_.clear();
  redraw();
  const QString pid = pid_;
  // Kept until after the check of self, because the failure may arrive when the screen is already
  // gone.
  std::exception_ptr failed;
  try {
    auto asking = HotelDirectService::requests(pid);
    QList<DirectRequest> requests = co_await std::move(asking);
    if (!self) co_return;
    requests_ = std::move(requests);
    auto reading = HotelDirectService::settings(pid);
    const DirectSettings s = co_await std::move(reading);
    if (!self) co_return;
    settings_ = s;
    on_ = s.on;
    // Without the blocker, setChecked() would set on_ a second time and check the contact against
    // fields not yet filled. It lasts to the end of the try block and silences the switch alone;
    // the line edits still report their changes.
    const QSignalBlocker quiet(switch_);
    switch_->setChecked(s.on);
    slug_->setText(s.slug);
    message_->setText(s.message);
    phone_->setText(s.phone);
    address_->setText(s.address);
    // The two numbers are edited as text, and DirectSettings::typed() takes that text back when
    // saving.
    notice_->setText(QString::number(s.notice));
    ahead_->setText(QString::number(s.ahead));
  } catch (...) {
    failed = std::current_exception();
  }
  if (!self) co_return;
  if (failed) error_ = directErr(failed);
  loading_ = false;
  // Called explicitly because setText() with an unchanged text sends no signal, and because the
  // switch was silenced above.
  refreshContact();
  redraw();
}

// Pairs an action with a reload on the shared runner. The actions passed in own copies of their
// data, and the reload checks self, so neither needs the screen to be still open.
QCoro::Task<void> HotelDirectScreen::run(std::function<QCoro::Task<void>()> action,
                                         QString message) {
  QPointer<HotelDirectScreen> self = this;
  const std::function<QCoro::Task<void>()> reload = [self]() -> QCoro::Task<void> {
    if (self) co_await self->load();
  };
  co_await direct::run(runner_, this, std::move(action), reload, std::move(message));
}

// Uses the same two checks as refreshContact(), so a save stops with a toast whenever one of the
// contact errors applies. The first test stops a viewer without the right to edit, who gets no
// save button either.
QCoro::Task<void> HotelDirectScreen::save() {
  if (!canEdit_) co_return;
  const bool need = HotelDirectService::needContact(on_, slug_->text());
  if (HotelDirectService::phoneErr(need, phone_->text()) ||
      HotelDirectService::addrErr(need, address_->text())) {
    hs::toast(this, u"أكمل هاتف التواصل وعنوان الفندق أولًا"_s);
    co_return;
  }
  // A snapshot of the form, taken before any wait, so typing during the save does not change what
  // is sent.
  const DirectSettings s =
      DirectSettings::typed(on_, slug_->text(), notice_->text(), ahead_->text(),
                            message_->text(), phone_->text(), address_->text());
  const QString pid = pid_;
  const std::function<QCoro::Task<void>()> action = [pid, s] {
    return HotelDirectService::saveSettings(pid, s);
  };
  co_await run(action, u"تم حفظ إعدادات الصفحة"_s);
}

// Sets the state at once, since the runner's callback cannot reach a button before it is in the
// list.
QPushButton *HotelDirectScreen::guarded(QPushButton *button) {
  button->setEnabled(!runner_->busy());
  guarded_.append(button);
  return button;
}

// Whether a contact is needed follows from the switch and the slug together. An error label
// without an error is hidden rather than left blank, and the link is rewritten with the slug as it
// is typed.
void HotelDirectScreen::refreshContact() {
  const bool need = HotelDirectService::needContact(on_, slug_->text());
  const auto phone = HotelDirectService::phoneErr(need, phone_->text());
  const auto addr = HotelDirectService::addrErr(need, address_->text());
  phoneErr_->setText(phone.value_or(QString()));
  phoneErr_->setVisible(phone.has_value());
  addrErr_->setText(addr.value_or(QString()));
  addrErr_->setVisible(addr.has_value());
  if (link_) link_->setText(HotelDirectService::directLink(slug_->text()));
}

void HotelDirectScreen::redraw() {
  // The page's fields outlive the content they were placed in.
  page_->setParent(this);
  // Hidden explicitly, or the page would appear over the body when the screen itself is shown. The
  // page tab shows it again below.
  page_->hide();
  if (shown_) {
    shown_->hide();
    // Deleted later, not now, because a button or pill inside this drawing may have triggered the
    // redraw. page_ has already been moved out, otherwise it would be deleted along with it.
    shown_->deleteLater();
  }
  guarded_.removeIf([](const QPointer<QPushButton> &b) { return b.isNull(); });
  QWidget *next = nullptr;
  if (loading_) {
    next = direct::progress();
  } else {
    auto *column = new QWidget;
    column->setObjectName(u"directBody"_s);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    if (!error_.isEmpty()) col->addWidget(direct::errorCard(error_));
    // Counts pending requests whose hold still stands. Four pending, one of them with an ended
    // hold, make the pill read (3).
    qsizetype held = 0;
    for (const DirectRequest &r : std::as_const(requests_))
      held += r.status == u"pending"_s && r.hold;
    const QString requestsPill = held >= 1 ? u"الطلبات (%1)"_s.arg(held) : u"الطلبات"_s;
    QPointer<HotelDirectScreen> self = this;
    col->addWidget(direct::pills({{requestsPill, u"req"_s}, {u"الصفحة"_s, u"page"_s}}, tab_,
                                 [self](const QString &key) {
                                   if (self) self->setTab(key);
                                 }));
    if (tab_ == u"page"_s) {
      // Adding page_ to the layout gives it a new parent inside the column, and having been hidden
      // above it needs the explicit show().
      col->addWidget(page_);
      page_->show();
    } else {
      col->addWidget(requestsTab());
    }
    col->addStretch(1);
    next = direct::scrolling(column);
  }
  body_->addWidget(next);
  next->show(); // at once: a layout would only show it on the next turn of the event loop
  shown_ = next;
}

// Pending requests come first and decided ones after, each group in the order of requests_.
QWidget *HotelDirectScreen::requestsTab() {
  auto *tab = new QWidget;
  tab->setObjectName(u"requestsTab"_s);
  auto *col = new QVBoxLayout(tab);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  // Goes by the settings last loaded, not by the switch, which may hold an unsaved change. Before
  // the first successful load settings_ is empty and the page counts as off.
  const bool live = settings_ && settings_->on;
  auto *state = direct::label(live ? u"الصفحة تعمل وتستقبل الطلبات."_s
                                   : u"الصفحة غير مفعّلة بعد (من تبويب «الصفحة»)."_s,
                              live ? HsC::green : HsC::muted, true);
  state->setObjectName(u"pageState"_s);
  QPointer<HotelDirectScreen> self = this;
  vk::BtnLook look;
  look.outlined = true;
  look.small = true;
  auto *refresh = guarded(vk::btn(
      u"تحديث"_s,
      [self] {
        // Calls load() directly, without an action or a success message. The busy check keeps it
        // from starting while the runner is at work.
        if (self && !self->busy()) self->load();
      },
      look));
  refresh->setObjectName(u"refresh"_s);
  refresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  auto *top = direct::row({state, refresh}, false);
  top->layout()->setSpacing(12);
  static_cast<QHBoxLayout *>(top->layout())->setStretch(0, 1);
  col->addWidget(top);

  // The pointers refer to elements of requests_, which does not change while the tab is built.
  QList<const DirectRequest *> decided;
  bool anyPending = false;
  for (const DirectRequest &r : std::as_const(requests_)) {
    if (r.status == u"pending"_s) {
      anyPending = true;
      col->addWidget(requestCard(r));
    } else {
      decided.append(&r);
    }
  }
  if (!anyPending) {
    auto *none = direct::label(u"لا توجد طلبات معلّقة."_s, HsC::muted);
    none->setObjectName(u"noPending"_s);
    none->setAlignment(Qt::AlignCenter);
    col->addWidget(vk::card({none}));
  }
  if (!decided.isEmpty()) {
    auto *heading = direct::label(u"آخر القرارات"_s, HsC::ink, true, 12);
    heading->setObjectName(u"decidedHeading"_s);
    col->addWidget(heading);
    // mid() copes with short lists: 42 decided requests give the first 30, and 12 give all 12.
    for (const DirectRequest *r : decided.mid(0, kDecidedShown))
      col->addWidget(requestCard(*r));
  }
  return tab;
}

QWidget *HotelDirectScreen::requestCard(const DirectRequest &r) {
  const auto [tagText, tagColour] = statusTag(r);
  auto *name = direct::label(r.name, HsC::ink, true, 11);
  auto *first = direct::row({name, direct::tag(tagText, tagColour)});
  // In right-to-left text the arrow leads from the arrival date on to the departure date.
  const QString second = r.type + u" · "_s + direct::day(r.from) + u" ← "_s + direct::day(r.to) +
                         u" ("_s + QString::number(r.nights()) + u" ليلة) · "_s +
                         direct::tenths(r.total) + u" د.ل"_s;
  // U+2066 and U+2069 wrap the phone number in a left-to-right isolate, so its digits and a
  // leading plus keep their order inside the right-to-left line.
  const QString third =
      QChar(0x2066) + r.phone + QChar(0x2069) + u" · "_s + r.code + u" · "_s + direct::when(r.createdAt);
  QList<QWidget *> parts{first, direct::label(second, HsC::ink),
                         direct::label(third, HsC::muted, false, 9)};
  // The status alone decides, so a request whose hold has ended still offers both buttons.
  if (r.status == u"pending"_s) {
    QPointer<HotelDirectScreen> self = this;
    // r refers to an element of requests_, which a reload replaces, so the handlers keep their own
    // copy of the id.
    const QString id = r.id;
    auto *confirm = guarded(vk::btn(u"تأكيد"_s, [self, id] {
      if (!self) return;
      const std::function<QCoro::Task<void>()> action = [id] {
        return HotelDirectService::confirm(id);
      };
      self->run(action, u"تم تأكيد الحجز وإضافته للحجوزات"_s);
    }));
    confirm->setObjectName(u"confirm"_s);
    vk::BtnLook red;
    red.outlined = true;
    red.color = HsC::red;
    auto *reject = guarded(vk::btn(
        u"رفض"_s,
        [self, id] {
          if (!self) return;
          const std::function<QCoro::Task<void>()> action = [id] {
            return HotelDirectService::reject(id);
          };
          self->run(action, u"تم رفض الطلب"_s);
        },
        red));
    reject->setObjectName(u"reject"_s);
    parts.append(direct::row({confirm, reject}));
  }
  auto *card = vk::card(parts);
  card->setObjectName(u"request_"_s + r.id);
  return card;
}

// Called once, from the constructor, so the right to edit is settled here for the life of the
// screen. It places the member fields rather than making its own, which is how load() and save()
// reach them.
QWidget *HotelDirectScreen::pageTab() {
  auto *title = direct::label(u"صفحة الحجز المباشر"_s, HsC::ink, true, 12);
  switch_->setEnabled(canEdit_);
  auto *head = direct::row({title, switch_}, false);
  static_cast<QHBoxLayout *>(head->layout())->setStretch(0, 1);

  auto *explain = direct::label(
      u"صفحة خاصة بفندقك يحجز منها الضيف بلا عمولة. الطلب يصل إلى تبويب «الطلبات» ويُؤكَّد بنقرة، والأسعار من التسعير الموسمي نفسه."_s,
      HsC::muted);
  QList<QWidget *> parts{head, explain};
  parts << direct::field(u"المعرّف في الرابط (إنجليزي صغير)"_s, slug_);
  // copyRow() is given link_ to fill in, and through it refreshContact() later updates the link
  // shown.
  parts << direct::copyRow(this, HotelDirectService::directLink(slug_->text()),
                           u"تم نسخ رابط الفندق"_s, &link_);
  parts << direct::field(u"هاتف التواصل (يظهر في الصفحة) *"_s, phone_, phoneErr_);
  parts << direct::field(u"عنوان الفندق (يظهر في الصفحة) *"_s, address_, addrErr_);
  parts << direct::row({direct::field(u"ساعات الإشعار قبل الوصول"_s, notice_),
                  direct::field(u"أقصى مدة حجز مسبق (أيام)"_s, ahead_)},
                 false);
  parts << direct::field(u"رسالة تظهر بعد الحجز"_s, message_);
  // Without the right to edit the values stay visible but cannot be changed, and a note stands in
  // place of the save button.
  for (QLineEdit *e : {slug_, phone_, address_, notice_, ahead_, message_})
    e->setEnabled(canEdit_);
  if (canEdit_) {
    QPointer<HotelDirectScreen> self = this;
    auto *save = vk::btn(u"حفظ"_s, [self] {
      if (self) self->save();
    });
    save->setObjectName(u"save"_s);
    // Added to the list without guarded(), as no action can be running while the constructor
    // builds the page. The page outlives redraws, so this entry stays in guarded_.
    guarded_.append(save);
    parts << direct::row({save});
  } else {
    auto *note = direct::label(u"تعديل الصفحة لمن يملك صلاحية الإعدادات."_s, HsC::amber, true);
    note->setObjectName(u"readOnlyNote"_s);
    parts << note;
  }
  auto *card = vk::card(parts);
  card->setObjectName(u"pageTab"_s);
  return card;
}
