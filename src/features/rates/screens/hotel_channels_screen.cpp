/*
 * Draws the sales-channels screen and rebuilds its body from stored state whenever a load starts
 * or ends or the tab or channel changes. The constructor starts load(), which reads feeds, log and
 * channel data one after another, fills the text fields and calls redraw() to build the chosen
 * tab. Save buttons hand a service call to run(), which pairs it with a reload on the shared
 * runner_; syncNow() does the same with a message worked out from the feeds. Text fields sit in
 * hashes and move to the hidden keep_ before a drawing is dropped, so typed text survives a tab
 * change. Coroutines hold the screen through a QPointer and check it after a wait, since it may be
 * destroyed meanwhile.
 */
#include "features/rates/screens/hotel_channels_screen.h"

#include "core/ui/busy_runner.h"
#include "core/ui/card.h"
#include "core/ui/chip.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/text.h"
#include "core/ui/view_kit.h"
#include "features/hotel_common/hs_format.h"
#include "features/rates/screens/direct_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Caps the bordered cards at the top of the log tab. With 7 conflicts in the log the first 5 get
// such a card, while all 7 still appear in the plain list below.
constexpr int kConflictsHighlighted = 5;

// The $ names are placeholders that HsStyle::withPalette handles before the sheet is applied. The
// # selectors match object names set in this code, so renaming an object there drops its style
// here.
const char *kCss = R"(
  #channelsScreen { background: $bg; }
  QScrollArea, #channelsBody { background: transparent; border: none; }
  #way { background: $bg; border: 1px solid $line; border-radius: 10px; }
)";


QPushButton *saveButton(std::function<void()> action, const QString &name) {
  vk::BtnLook look;
  look.small = true;
  auto *b = vk::btn(u"حفظ"_s, std::move(action), look);
  b->setObjectName(name);
  return b;
}

// A titled box of a channel's card, 300 wide.
QWidget *way(const QString &title, const QList<QWidget *> &content) {
  auto *box = new QFrame;
  box->setObjectName(u"way"_s);
  box->setFixedWidth(300);
  auto *col = new QVBoxLayout(box);
  col->setContentsMargins(12, 10, 12, 12);
  col->setSpacing(8);
  col->addWidget(direct::label(title, HsC::ink, true));
  for (QWidget *w : content)
    col->addWidget(w);
  // Spare height goes below the content, so the content stays at the top when the box is taller
  // than it needs.
  col->addStretch(1);
  return box;
}

// Asks for the import, then reads the feeds for what it brought.
QCoro::Task<void> syncAndRead(QString pid, std::shared_ptr<QString> said) {
  // This call stands outside the try on purpose of its effect: a failed sync request leaves the
  // coroutine as an exception and reaches the caller. A failure of the later read is swallowed,
  // and *said keeps the text the caller put there.
  co_await HotelDirectService::syncNow(pid);
  try {
    const QList<IcalFeed> feeds = co_await HotelDirectService::feeds(pid);
    *said = HotelChannelsScreen::syncOutcome(feeds);
  } catch (...) {
    // The reload that follows shows why the feeds could not be read.
  }
}

} // namespace

// The codes are what IcalFeed::code is compared with, and they also key the hotel id fields and
// name the cards. The order here is the order of cards and pills. The list is built once and
// returned by reference, so references taken while looping over it stay valid.
const QList<std::pair<QString, QString>> &HotelChannelsScreen::channels() {
  static const QList<std::pair<QString, QString>> list{{u"booking"_s, u"Booking.com"_s},
                                                       {u"airbnb"_s, u"Airbnb"_s},
                                                       {u"expedia"_s, u"Expedia"_s},
                                                       {u"vrbo"_s, u"Vrbo"_s}};
  return list;
}

QString HotelChannelsScreen::channelName(const QString &code) {
  for (const auto &[c, name] : channels())
    if (c == code) return name;
  // A code outside the list is returned as it is, so a feed of an unlisted channel still has a
  // label in the sync message.
  return code;
}

// The checks run from most to least urgent and the first match wins: no import set up, some import
// failed, none synced yet, working. Feeds without an import address are left out. With two healthy
// feeds last synced at 10:00 and 10:30, the age shown counts from 10:30.
std::pair<QString, QColor> HotelChannelsScreen::icalState(const QList<IcalFeed> &feeds,
                                                          const QString &code,
                                                          const QDateTime &now) {
  // The pointers refer to elements of the caller's list, which stays unchanged while this function
  // runs.
  QList<const IcalFeed *> set;
  for (const IcalFeed &f : feeds)
    if (f.code == code && f.hasImport()) set.append(&f);
  if (set.isEmpty()) return {u"iCal غير مُعدّ"_s, HsC::amber};
  // One failed feed turns the whole channel red, even when its other feeds synced well.
  for (const IcalFeed *f : set)
    if (f->status == u"error"_s) return {u"iCal: فشل في بعض الأنواع"_s, HsC::red};
  std::optional<QDateTime> latest;
  // Feeds that have not synced yet are skipped, so latest stays empty only if none of the set has
  // a sync time.
  for (const IcalFeed *f : set)
    if (f->lastSyncAt && (!latest || *f->lastSyncAt > *latest)) latest = f->lastSyncAt;
  if (!latest) return {u"iCal مُعدّ، بانتظار أول مزامنة"_s, HsC::blue};
  return {u"iCal يعمل · "_s + direct::ago(*latest, now), HsC::green};
}

// load() runs up to its first wait inside this constructor and already calls redraw(), so the
// runner, keep_ and body_ have to be in place before that last line.
HotelChannelsScreen::HotelChannelsScreen(QString pid, bool canEdit, bool embedded,
                                         std::function<void()> onBack, QWidget *parent)
    : QWidget(parent), pid_(std::move(pid)), canEdit_(canEdit), embedded_(embedded) {
  setObjectName(u"channelsScreen"_s);
  setLayoutDirection(Qt::RightToLeft);
  setAttribute(Qt::WA_StyledBackground, true);
  // The callback sets each listed button from the current busy state. Entries may be null, because
  // buttons die with the drawing they belong to.
  runner_ = new BusyRunner(this, [this] {
    for (const QPointer<QPushButton> &b : std::as_const(guarded_))
      if (b) b->setEnabled(!runner_->busy());
  });
  runner_->setMessageFirst(true);
  // Parent for fields that are in no drawing at the moment. It is hidden, so they stay alive
  // without showing.
  keep_ = new QWidget(this);
  keep_->hide();
  auto *root = new QVBoxLayout(this);
  root->setContentsMargins(20, 16, 20, 12);
  root->setSpacing(14);
  root->addWidget(direct::appBar(u"قنوات البيع"_s, std::move(onBack)));
  body_ = new QVBoxLayout;
  body_->setContentsMargins(0, 0, 0, 0);
  root->addLayout(body_, 1);
  HsStyle::sheet(this, HsStyle::withPalette(QString::fromUtf8(kCss)));
  load(); // runs on; the body shows the progress until it ends
}

bool HotelChannelsScreen::busy() const {
  return runner_->busy();
}

// Switches between "ch", "rooms" and "log" without fetching anything; redraw() treats any other
// key as the channels tab.
void HotelChannelsScreen::setTab(const QString &key) {
  tab_ = key;
  redraw();
}

// Picks whose feeds the rooms tab lists. The data is already in feeds_, so a redraw is enough.
void HotelChannelsScreen::setChannel(const QString &code) {
  channel_ = code;
  redraw();
}

// Returns the one field that belongs to a key, creating it on first use. load() and the tab
// builders ask with the same hash and key, so they share the widget: what load() fills in is what
// the card shows. The object name is applied at creation, so a later call with another name
// changes nothing.
QLineEdit *HotelChannelsScreen::fieldFor(QHash<QString, QPointer<QLineEdit>> &fields,
                                         const QString &key, const QString &name) {
  // operator[] inserts a null pointer for an unknown key. The reference lets the new field be
  // stored straight into the hash, and a field that has been destroyed reads as null too and is
  // made anew.
  QPointer<QLineEdit> &f = fields[key];
  if (!f) {
    f = new QLineEdit(keep_);
    f->setObjectName(name);
    // Addresses and ids read left to right, unlike the rest of this right-to-left screen.
    f->setLayoutDirection(Qt::LeftToRight);
    f->setAlignment(Qt::AlignLeft);
  }
  return f;
}

// Results are stored one by one, but the fields are filled after all three reads succeed. If the
// feeds arrive and the log fails, feeds_ is new, log_ and data_ keep their former content, the
// fields keep their text, and the error card appears above the tabs.
QCoro::Task<void> HotelChannelsScreen::load() {
  QPointer<HotelChannelsScreen> self = this;
  // loading_ starts out true, so it has to be cleared here too, or the progress would stay in
  // place of the notice.
  if (!canEdit_) {
    loading_ = false;
    redraw();
    co_return;
  }
  loading_ = true;
  error_.clear();
  // Shows the progress before the first wait and parks the fields in keep_, where they can be
  // refilled.
  redraw();
  const QString pid = pid_;
  // The exception is stored rather than handled in the catch, because it may arrive after the
  // screen is gone. error_ is touched after the check of self below.
  std::exception_ptr failed;
  try {
    auto feeding = HotelDirectService::feeds(pid);
    QList<IcalFeed> feeds = co_await std::move(feeding);
    // The screen may have been closed during the wait, so members are off limits until this check
    // has passed. The same holds after each read below.
    if (!self) co_return;
    feeds_ = std::move(feeds);
    auto logging = HotelDirectService::log(pid);
    QList<IcalLog> log = co_await std::move(logging);
    if (!self) co_return;
    log_ = std::move(log);
    auto reading = HotelDirectService::channelsData(pid);
    ChannelsData data = co_await std::move(reading);
    if (!self) co_return;
    data_ = std::move(data);
    // Refilling replaces whatever was typed and not saved with the stored values.
    for (const IcalFeed &f : std::as_const(feeds_)) {
      fieldFor(urls_, f.id, u"url"_s)->setText(f.url.value_or(QString()));
      // Room and rate ids belong to a channel and a room type together. Code "booking" with type
      // "t1" gives "booking|t1", and feedCard() must build the key the same way to find these
      // fields.
      const QString key = f.code + u'|' + f.typeId;
      const auto map = data_.map(f.code, f.typeId);
      // A type without a stored mapping gets an empty field, so an earlier value does not linger
      // after a reload.
      fieldFor(roomIds_, key, u"roomId"_s)->setText(map ? map->roomId : QString());
      fieldFor(rateIds_, key, u"rateId"_s)->setText(map ? map->rateId : QString());
    }
    for (const auto &[code, name] : channels()) {
      const auto info = data_.info(code);
      fieldFor(hotelIds_, code, u"hotelId"_s)->setText(info ? info->hotelId : QString());
    }
  } catch (...) {
    failed = std::current_exception();
  }
  if (!self) co_return;
  if (failed) error_ = directErr(failed);
  loading_ = false;
  redraw();
}

// Runs one save with the shared runner and hands over load() as the step that brings the screen up
// to date. The reload looks at self when it is called, since the screen may have gone while the
// action ran. Callers drop the returned task; a QCoro coroutine goes on by itself until it ends.
QCoro::Task<void> HotelChannelsScreen::run(std::function<QCoro::Task<void>()> action,
                                           QString message) {
  QPointer<HotelChannelsScreen> self = this;
  const std::function<QCoro::Task<void>()> reload = [self]() -> QCoro::Task<void> {
    if (self) co_await self->load();
  };
  co_await direct::run(runner_, this, std::move(action), reload, std::move(message));
}

// Three failed of three imports gives the failure text, one of three gives the partial text naming
// that channel and type, and none failed gives the plain success text.
QString HotelChannelsScreen::syncOutcome(const QList<IcalFeed> &feeds) {
  QStringList failed;
  qsizetype set = 0;
  for (const IcalFeed &f : feeds) {
    // Feeds without an import address count neither as set up nor as failed, whatever status they
    // carry.
    if (!f.hasImport()) continue;
    ++set;
    if (f.status == u"error"_s) failed << channelName(f.code) + u" · "_s + f.type;
  }
  // This test has to come before the comparison with set: with no import set up both counts are 0,
  // and equal counts would otherwise be reported as a failed sync.
  if (failed.isEmpty()) return u"تمت المزامنة"_s;
  const QString which = failed.join(u"، "_s);
  if (failed.size() == set) return u"فشلت المزامنة: تعذّر الاستيراد من "_s + which;
  return u"تمت المزامنة، وتعذّر الاستيراد من "_s + which;
}

// The final message depends on feeds read inside the action, so it cannot be passed as fixed text
// as run() does. Action and message share one string: syncAndRead() writes it and the message
// function reads it when called.
QCoro::Task<void> HotelChannelsScreen::syncNow() {
  QPointer<HotelChannelsScreen> self = this;
  const QString pid = pid_;
  // The backend imports every set-up feed before it answers; the feeds read
  // afterwards tell which imports failed.
  auto said = std::make_shared<QString>(u"تمت المزامنة"_s);
  // This lambda is no coroutine itself. It passes pid and said by value to syncAndRead(), whose
  // frame then owns its copies and needs nothing from the lambda or the screen.
  const std::function<QCoro::Task<void>()> action = [pid, said] { return syncAndRead(pid, said); };
  // The feeds read by the action serve the message alone; this reload reads them again, with the
  // log, for the cards.
  const std::function<QCoro::Task<void>()> reload = [self]() -> QCoro::Task<void> {
    if (self) co_await self->load();
  };
  // Named before the await: a lambda's temporary inside a co_await expression is destroyed
  // twice by this compiler.
  const std::function<std::optional<QString>()> message = [said] {
    return std::optional<QString>(*said);
  };
  co_await direct::run(runner_, this, action, reload, message);
}

// A button built while an action runs has to start disabled, because the runner's callback reaches
// only buttons already in the list. Use it for buttons that start an action.
QPushButton *HotelChannelsScreen::guarded(QPushButton *button) {
  button->setEnabled(!runner_->busy());
  guarded_.append(button);
  return button;
}

// Order matters here. The fields leave the old drawing first, since deleting that drawing also
// deletes its children, and only then is it dropped and a new one built.
void HotelChannelsScreen::redraw() {
  // The fields outlive the drawing they were placed in.
  for (auto *fields : {&urls_, &roomIds_, &rateIds_, &hotelIds_})
    for (const QPointer<QLineEdit> &f : std::as_const(*fields))
      if (f) f->setParent(keep_);
  if (shown_) {
    // The old drawing lives until the event loop deletes it, so it is hidden now to take no room
    // beside the new one. A direct delete would not do: a click on a pill or button inside it may
    // have led to this very call.
    shown_->hide();
    shown_->deleteLater();
  }
  // Buttons of the drawing dropped just above are still alive at this point, so their entries go
  // at a later redraw.
  guarded_.removeIf([](const QPointer<QPushButton> &b) { return b.isNull(); });
  QWidget *next = nullptr;
  if (loading_) {
    next = direct::progress();
  } else {
    auto *column = new QWidget;
    column->setObjectName(u"channelsBody"_s);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    // Without the right to edit there are no tabs and no buttons, just the notice.
    if (!canEdit_) {
      auto *note = direct::label(u"قنوات البيع لمن يملك صلاحية الإعدادات."_s, HsC::amber, true);
      note->setObjectName(u"noRight"_s);
      col->addWidget(vk::card({note}));
    } else {
      if (!error_.isEmpty()) col->addWidget(direct::errorCard(error_));
      // The log pill carries the number of conflicts, for example (3), and no number when there
      // are none. Other kinds of entries are not counted.
      qsizetype conflicts = 0;
      for (const IcalLog &e : std::as_const(log_))
        conflicts += e.kind == u"conflict"_s;
      const QString logPill = conflicts >= 1 ? u"السجل والتنبيهات (%1)"_s.arg(conflicts)
                                             : u"السجل والتنبيهات"_s;
      QPointer<HotelChannelsScreen> self = this;
      col->addWidget(direct::pills(
          {{u"القنوات"_s, u"ch"_s}, {u"ربط الغرف"_s, u"rooms"_s}, {logPill, u"log"_s}}, tab_,
          [self](const QString &key) {
            if (self) self->setTab(key);
          }));
      col->addWidget(tab_ == u"rooms"_s ? roomsTab() : tab_ == u"log"_s ? logTab() : channelsTab());
    }
    col->addStretch(1);
    next = direct::scrolling(column);
  }
  body_->addWidget(next);
  next->show(); // at once: a layout would only show it on the next turn of the event loop
  shown_ = next;
}

// Builds the default tab: an explanation, the sync button and one card per channel. Nothing here
// waits; it reads what load() has stored.
QWidget *HotelChannelsScreen::channelsTab() {
  auto *tab = new QWidget;
  tab->setObjectName(u"channelsTab"_s);
  auto *col = new QVBoxLayout(tab);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  auto *first = direct::label(
      u"مزامنة التقويم (iCal) تعمل مع القنوات الأربع وهي تواريخ فقط: ما يمتلئ عندك يُغلق عندهم، وما يُباع عندهم يُغلق عندك، ولا تنتقل الأسعار."_s,
      HsC::muted);
  auto *second = direct::label(u"الربط البرمجي يتطلب اعتماد كل منصة لمنظومتنا شريكًا، وتبدأ "_s +
                                   channelName(u"booking"_s) + u" على بيئة تجريبية."_s,
                               HsC::muted);
  col->addWidget(vk::card({first, second}));

  QPointer<HotelChannelsScreen> self = this;
  const QString pid = pid_;
  // The click starts syncNow() and returns at once. Being guarded, the button is disabled while
  // the runner is busy.
  auto *sync = guarded(vk::btn(u"مزامنة الآن"_s, [self] {
    if (self) self->syncNow();
  }));
  sync->setObjectName(u"syncNow"_s);
  sync->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  col->addWidget(direct::row({sync}));
  for (const auto &[code, name] : channels())
    col->addWidget(channelCard(code, name));
  return tab;
}

// The age in the state tag is measured against the time of drawing and does not move on until the
// next redraw.
QWidget *HotelChannelsScreen::channelCard(const QString &code, const QString &name) {
  const auto [state, colour] = icalState(feeds_, code, QDateTime::currentDateTime());
  auto *head = direct::row({direct::label(name, HsC::ink, true, 12), direct::tag(state, colour)});
  // n counts the channel's feeds and p those with an import address, failed ones included. Five
  // feeds of which two have an address read as 2 of 5.
  int n = 0, p = 0;
  for (const IcalFeed &f : std::as_const(feeds_))
    if (f.code == code) {
      ++n;
      p += f.hasImport();
    }
  QPointer<HotelChannelsScreen> self = this;
  vk::BtnLook outlined;
  outlined.outlined = true;
  outlined.small = true;
  auto *links = vk::btn(
      u"إعداد الروابط"_s,
      [self, code] {
        if (!self) return;
        // channel_ is set directly because setTab() redraws anyway; going through setChannel()
        // would build the screen twice.
        self->channel_ = code;
        self->setTab(u"rooms"_s);
      },
      outlined);
  links->setObjectName(u"setupLinks"_s);
  auto *count = direct::label(u"%1 من %2 أنواع غرف مفعّلة"_s.arg(p).arg(n), HsC::ink);
  count->setObjectName(u"enabledCount"_s);
  QWidget *ical = way(u"مزامنة التقويم (iCal)"_s,
                      {direct::label(u"تواريخ فقط، كل 30 دقيقة"_s, HsC::muted), count, direct::row({links})});
  QWidget *api = nullptr;
  if (code == u"booking"_s) {
    // The plain pointer can be captured below because the field belongs to the screen and outlives
    // single drawings; the check of self covers it.
    QLineEdit *hotelId = fieldFor(hotelIds_, code, u"hotelId"_s);
    const QString pid = pid_;
    auto *save = guarded(saveButton(
        [self, pid, code, hotelId] {
          if (!self) return;
          // saveChannel() takes the notes together with the number, so the stored notes are looked
          // up at the click and sent along unchanged.
          const auto info = self->data_.info(code);
          const QString notes = info ? info->notes : QString();
          // The text is copied before the action starts, so the action does not touch the widget.
          const QString typed = hotelId->text();
          const std::function<QCoro::Task<void>()> action = [pid, code, typed, notes] {
            return HotelDirectService::saveChannel(pid, code, typed, notes);
          };
          self->run(action, u"تم حفظ رقم الفندق"_s);
        },
        u"saveHotelId"_s));
    api = way(u"الربط البرمجي"_s,
              {direct::row({direct::tag(u"بيئة تجريبية"_s, HsC::amber)}),
               direct::label(u"ينتظر اعتماد "_s + name + u". بعد الاعتماد تمنح الإذن من لوحتهم."_s,
                             HsC::muted),
               direct::field(u"رقم الفندق في "_s + name + u" (Hotel ID)"_s, hotelId),
               direct::row({save})});
  } else {
    api = way(u"الربط البرمجي"_s, {direct::row({direct::tag(u"غير متاح بعد"_s, HsC::muted)}),
                                    direct::label(u"يحتاج برنامج شراكة مستقلًا من هذه المنصة."_s,
                                                  HsC::muted)});
  }
  auto *card = vk::card({head, direct::row({ical, api})});
  card->setObjectName(u"channel_"_s + code);
  return card;
}

// Lists the feeds of channel_, one card per room type. A channel without feeds shows just the
// pills and the hint.
QWidget *HotelChannelsScreen::roomsTab() {
  auto *tab = new QWidget;
  tab->setObjectName(u"roomsTab"_s);
  auto *col = new QVBoxLayout(tab);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  // The pills take the label first and the key second, the reverse of the pairs in channels().
  QList<std::pair<QString, QString>> pills;
  for (const auto &[code, name] : channels())
    pills.append({name, code});
  QPointer<HotelChannelsScreen> self = this;
  col->addWidget(direct::pills(pills, channel_, [self](const QString &code) {
    if (self) self->setChannel(code);
  }));
  const QString name = channelName(channel_);
  QString hint = u"لكل نوع غرفة: انسخ رابط التصدير إلى "_s + name +
                 u"، والصق منه رابط الاستيراد (.ics). الاستيراد كل 30 دقيقة."_s;
  // The same condition decides in feedCard() whether the id fields appear, so hint and fields must
  // change together.
  if (channel_ == u"booking"_s)
    hint += u"\nحقلا معرّف الغرفة والسعر يُحفظان لاستخدامهما عند تفعيل الربط البرمجي، ولا يؤثران على iCal."_s;
  auto *hintText = direct::label(hint, HsC::muted);
  hintText->setObjectName(u"roomsHint"_s);
  col->addWidget(vk::card({hintText}));
  for (const IcalFeed &f : std::as_const(feeds_))
    if (f.code == channel_) col->addWidget(feedCard(f));
  return tab;
}

// The tag tests for an import address before the status, so a feed without one reads as not
// importing whatever its last status was. A status other than "error" or "ok" counts as waiting
// for the first result.
QWidget *HotelChannelsScreen::feedCard(const IcalFeed &feed) {
  QString tagText;
  QColor tagColour;
  if (!feed.hasImport()) {
    tagText = u"بلا استيراد"_s;
    tagColour = HsC::amber;
  } else if (feed.status == u"error"_s) {
    tagText = u"فشل"_s;
    tagColour = HsC::red;
  } else if (feed.status == u"ok"_s) {
    tagText = u"يعمل · %1 فترة"_s.arg(feed.blocks);
    tagColour = HsC::green;
  } else {
    tagText = u"بانتظار المزامنة"_s;
    tagColour = HsC::blue;
  }
  QList<QWidget *> head{direct::label(feed.type, HsC::ink, true, 11), direct::tag(tagText, tagColour)};
  auto *top = direct::row(head);
  if (feed.lastSyncAt) {
    Text *synced = direct::label(u"آخر مزامنة "_s + direct::when(*feed.lastSyncAt), HsC::muted, false, 9);
    synced->setWordWrap(false); // one line beside the name, never cut
    // The cast relies on direct::row() giving its widget a QHBoxLayout, as do the casts further
    // down.
    static_cast<QHBoxLayout *>(top->layout())->addWidget(synced);
  }
  QList<QWidget *> parts{top};
  // Both the status and a non-empty text are needed, so a failure without details adds no blank
  // line.
  if (feed.status == u"error"_s && !feed.error.value_or(QString()).isEmpty()) {
    auto *error = direct::label(*feed.error, HsC::red);
    error->setObjectName(u"feedError"_s);
    parts << error;
  }
  parts << direct::label(u"رابط التصدير (ضعه في المنصة)"_s, HsC::ink, true);
  parts << direct::copyRow(this, HotelDirectService::exportLink(feed), u"تم نسخ رابط التصدير"_s);

  QPointer<HotelChannelsScreen> self = this;
  QLineEdit *url = fieldFor(urls_, feed.id, u"url"_s);
  // feed refers to an element of feeds_, which a reload replaces, so the click handler keeps its
  // own copy of the id.
  const QString feedId = feed.id;
  auto *saveUrl = guarded(saveButton(
      [self, feedId, url] {
        if (!self) return;
        const QString typed = url->text();
        const std::function<QCoro::Task<void>()> action = [feedId, typed] {
          return HotelDirectService::setUrl(feedId, typed);
        };
        self->run(action, u"تم حفظ الرابط"_s);
      },
      u"saveUrl"_s));
  auto *urlRow = direct::row({direct::field(u"رابط الاستيراد (https://…ics)"_s, url), saveUrl}, false);
  // The address field takes the spare width, and the button keeps its own at the bottom edge of
  // the row.
  static_cast<QHBoxLayout *>(urlRow->layout())->setStretch(0, 1);
  static_cast<QHBoxLayout *>(urlRow->layout())->setAlignment(saveUrl, Qt::AlignBottom);
  parts << urlRow;

  if (feed.code == u"booking"_s) {
    // Must match the key built in load(), or the card would get fresh empty fields instead of the
    // filled ones.
    const QString key = feed.code + u'|' + feed.typeId;
    QLineEdit *room = fieldFor(roomIds_, key, u"roomId"_s);
    QLineEdit *rate = fieldFor(rateIds_, key, u"rateId"_s);
    const QString pid = pid_, code = feed.code, typeId = feed.typeId;
    auto *saveMap = guarded(saveButton(
        [self, pid, code, typeId, room, rate] {
          if (!self) return;
          // Both ids go out in one call, so saving a change to one also sends the other as it
          // stands in its field.
          const QString roomId = room->text(), rateId = rate->text();
          const std::function<QCoro::Task<void>()> action = [pid, code, typeId, roomId, rateId] {
            return HotelDirectService::mapRoom(pid, code, typeId, roomId, rateId);
          };
          self->run(action, u"تم حفظ الربط"_s);
        },
        u"saveMap"_s));
    auto *mapRow = direct::row({direct::field(u"معرّف الغرفة في "_s + channelName(code), room),
                          direct::field(u"معرّف السعر (Rate)"_s, rate), saveMap},
                         false);
    static_cast<QHBoxLayout *>(mapRow->layout())->setStretch(0, 1);
    static_cast<QHBoxLayout *>(mapRow->layout())->setStretch(1, 1);
    static_cast<QHBoxLayout *>(mapRow->layout())->setAlignment(saveMap, Qt::AlignBottom);
    parts << mapRow;
  }
  auto *card = vk::card(parts);
  card->setObjectName(u"feed_"_s + feed.id);
  return card;
}

// Conflicts appear twice: the first few as bordered cards on top, then again among all entries.
// Both loops keep the order of log_.
QWidget *HotelChannelsScreen::logTab() {
  auto *tab = new QWidget;
  tab->setObjectName(u"logTab"_s);
  auto *col = new QVBoxLayout(tab);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  int highlighted = 0;
  for (const IcalLog &e : std::as_const(log_)) {
    if (e.kind != u"conflict"_s || highlighted == kConflictsHighlighted) continue;
    ++highlighted;
    auto *card = vk::card({direct::row({direct::label(u"تعارض يحتاج قرارًا"_s, HsC::ink, true),
                                  direct::tag(u"تعارض"_s, HsC::red)}),
                           direct::label(e.message, HsC::ink),
                           direct::label(direct::when(e.at), HsC::muted, false, 9)});
    card->setObjectName(u"conflict"_s);
    // The Card selector keeps the border on the card itself and off the labels inside it.
    card->setStyleSheet(u"Card{background:white;border:2px solid %1;border-radius:14px;}"_s.arg(
        HsC::amber.name()));
    col->addWidget(card);
  }
  if (log_.isEmpty()) {
    auto *none = direct::label(u"لا توجد أحداث بعد."_s, HsC::muted);
    none->setObjectName(u"noEvents"_s);
    col->addWidget(vk::card({none}));
  }
  for (const IcalLog &e : std::as_const(log_)) {
    // A conflict is red and an error amber; any other kind is shown as information in blue.
    const bool conflict = e.kind == u"conflict"_s;
    const bool error = e.kind == u"error"_s;
    auto *tag = direct::tag(conflict ? u"تعارض"_s : error ? u"خطأ"_s : u"معلومة"_s,
                            conflict ? HsC::red : error ? HsC::amber : HsC::blue);
    auto *message = direct::label(e.message, HsC::ink);
    auto *entry = direct::row({tag, message, direct::label(direct::when(e.at), HsC::muted, false, 9)}, false);
    // Index 1 is the message, which takes the width left over by the tag and the time.
    static_cast<QHBoxLayout *>(entry->layout())->setStretch(1, 1);
    auto *card = vk::card({entry});
    card->setObjectName(u"logEntry"_s);
    col->addWidget(card);
  }
  return tab;
}
