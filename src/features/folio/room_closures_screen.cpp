/*
 * Lists the closures that take a hotel's rooms out of sale, and lets the user close a room or
 * return it to service. Pure date rules come first, then the page that uses them with the business
 * date it reads on each load. Both writes go through one runner, which admits one action at a
 * time, reloads the list after a success and then tells the opener. The page is rebuilt whole from
 * its fields on each change of state. Its coroutines hold a QPointer to the page and test it after
 * waiting, because the page can be closed meanwhile.
 */
#include "features/folio/room_closures_screen.h"

#include "features/folio/work_orders_screen.h"

#include "core/navigator.h"
#include "core/ui/card.h"
#include "core/ui/chip.h"
#include "core/ui/dialogs.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/text.h"
#include "features/hotel_common/business_clock.h"
#include "features/reports/hotel_metrics_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace RoomClosures {

namespace {
QDate dateOf(const QJsonValue &v) {
  // Ten characters are the date part, so "2030-12-14T09:00:00" reads as 14 December. Missing or
  // malformed text gives an invalid date, which callers have to test for.
  return QDate::fromString(v.toString().left(10), Qt::ISODate);
}
} // namespace

// Tells whether the closure covers the given day, both ends included: from the 14th to the 16th it
// is current on the 14th and the 16th but not on the 17th. A closure without a readable first day
// is not current.
bool isCurrent(const QJsonObject &c, const QDate &day) {
  const QDate from = dateOf(c.value(QLatin1String("from_date")));
  if (!from.isValid() || from > day) return false;
  const QJsonValue to = c.value(QLatin1String("to_date"));
  // No last day means open until the room is returned to service. closureCard uses the same test
  // for its wording, so change the two together.
  if (to.isNull() || to.isUndefined() || to.toString().isEmpty()) return true;
  return dateOf(to) >= day;
}

// Turns the form's choice into first and last closed nights. The text is ignored when the closure
// is open-ended; otherwise nothing comes back unless it is a whole number above zero.
std::optional<Span> span(const QDate &day, bool openEnded, const QString &nightsText) {
  if (openEnded) return Span{day, std::nullopt};
  const QString t = nightsText.trimmed();
  int nights = 0;
  // Only the digits 0 to 9 pass, so "+3", "2.5" and an empty field are refused. A number too large
  // for an int makes toInt give 0, which the next check refuses as well.
  bool digits = !t.isEmpty();
  for (const QChar ch : t)
    digits = digits && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
  if (digits) nights = t.toInt();
  if (nights <= 0) return std::nullopt;
  // The last night is itself closed, hence the minus one: 3 nights from the 14th close the 14th,
  // 15th and 16th.
  return Span{day, day.addDays(nights - 1)};
}

// Picks the stays to warn about. A guest in house counts whatever the dates say, since the room is
// occupied now.
QList<ClosureStay> staysMet(const QList<ClosureStay> &stays, const Span &s) {
  QList<ClosureStay> out;
  for (const ClosureStay &stay : stays) {
    // Nights [checkIn, checkOut) against the closure's [first, last].
    const bool meets = stay.checkOut > s.first && (!s.last || stay.checkIn <= *s.last);
    // With a closure from the 14th to the 16th, a stay leaving on the 14th does not meet it, one
    // arriving on the 16th does, and one arriving on the 17th does not. Without a last night, any
    // stay leaving after the first one meets it.
    if (stay.inHouse || meets) out.append(stay);
  }
  return out;
}

} // namespace RoomClosures

namespace {

const QString kFailed = QStringLiteral("تعذّر تنفيذ العملية، حاول مرة أخرى");
// Shared by submitAdd, which checks the nights before asking anything, and addClosure, which
// checks them again for any caller.
const QString kNoNights = QStringLiteral("أدخل عدد الليالي");

// "سالم (14/12 ← 17/12)".
QString stayLine(const ClosureStay &s) {
  const QString format = QStringLiteral("d/M");
  return s.guest + QStringLiteral(" (") + s.checkIn.toString(format) + QStringLiteral(" ← ") +
         s.checkOut.toString(format) + QLatin1Char(')');
}

// What the confirmation says of the stays a closure meets, one a line.
QString metText(const QList<ClosureStay> &met) {
  QStringList lines{QStringLiteral("هذه الغرفة ليست خالية في فترة الإغلاق:")};
  for (const ClosureStay &s : met)
    lines << (s.inHouse ? QStringLiteral("• نزيل مقيم: ") : QStringLiteral("• حجز: ")) +
                 stayLine(s);
  lines << QString() << QStringLiteral("الإغلاق لا يلغي هذه الإقامات ولا ينقلها.");
  return lines.join(QLatin1Char('\n'));
}

} // namespace

// The business date starts from a day-start hour of 6 so that the page has a usable day at once;
// load() replaces it with the hotel's own hour.
HotelRoomClosuresScreen::HotelRoomClosuresScreen(QString pid, QList<ClosureRoom> rooms,
                                                 std::function<void()> onChanged, QWidget *parent)
    : QWidget(parent), pid_(std::move(pid)), rooms_(std::move(rooms)),
      onChanged_(std::move(onChanged)), businessDate_(BusinessClock::businessDate(6)) {
  setObjectName(QStringLiteral("roomClosures"));
  setLayoutDirection(Qt::RightToLeft);
  // A plain QWidget subclass does not paint a style sheet background without this attribute.
  setAttribute(Qt::WA_StyledBackground, true);
  // The sheet is built from the object name, so the name has to be set first.
  setStyleSheet(opsPageStyle(objectName()));
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 16, 24, 0);
  outer->setSpacing(12);
  auto *top = new QHBoxLayout;
  auto *title = new Text(QStringLiteral("الغرف خارج الخدمة"), this);
  HsStyle::sheet(title,
                 QStringLiteral("font-size:16pt;font-weight:800;color:%1;").arg(HsC::ink.name()));
  auto *back = HsStyle::button(QStringLiteral("رجوع"), HsStyle::Button::Ghost, this);
  connect(back, &QPushButton::clicked, this, [this] {
    // The page may be shown outside the navigator; the button then does nothing.
    if (Navigator *nav = Navigator::instance(); nav && nav->indexOf(this) >= 0) nav->remove(this);
  });
  top->addWidget(title, 1);
  top->addWidget(back);
  outer->addLayout(top);
  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll, 1);
  auto *inner = new QWidget;
  inner->setObjectName(QStringLiteral("rcInner"));
  // Selecting by id keeps the background on this widget; a bare rule would cascade to the cards
  // and labels inside it.
  inner->setStyleSheet(QStringLiteral("QWidget#rcInner{background:%1;}").arg(HsC::bg.name()));
  col_ = new QVBoxLayout(inner);
  col_->setContentsMargins(0, 0, 0, 24);
  scroll->setWidget(inner);
  // redraw() inserts into col_, so neither this call nor load() can move above the creation of
  // that layout.
  redraw();
  load();
}

void HotelRoomClosuresScreen::toast(const QString &text) {
  hs::toast(this, text, 3000);
}

// A closure can name a room that is not in the list given by the opener; a dash stands for it.
QString HotelRoomClosuresScreen::labelOf(const QString &roomId) const {
  for (const ClosureRoom &r : rooms_)
    if (r.id == roomId) return r.label;
  return QStringLiteral("—");
}

// Reads the day-start hour and then the closures. A failure is reported by a toast and not passed
// on, and the closures already held stay on the page.
QCoro::Task<void> HotelRoomClosuresScreen::load() {
  QPointer<HotelRoomClosuresScreen> self = this;
  loading_ = true;
  redraw();
  const QString pid = pid_;
  try {
    const int hour = co_await HotelMetricsService::dayStartHour(pid);
    if (!self) co_return;
    // Set before the rows are shown, because the state chip, the reopen button and new closures
    // all reckon from this day.
    businessDate_ = BusinessClock::businessDate(hour);
    QList<QJsonObject> rows = co_await HotelMetricsService::closures(pid);
    if (!self) co_return;
    closures_ = std::move(rows);
  } catch (...) {
    if (self) toast(QStringLiteral("تعذّر تحميل الإغلاقات"));
  }
  if (!self) co_return;
  // Reached after success and failure alike; otherwise a failed read would leave the progress bar
  // up with no buttons.
  loading_ = false;
  redraw();
}

// Runs one write and gives back nothing on success or the text to show on failure. The caller
// shows a failure, since the add dialog puts it in its own label while reopen uses a toast.
QCoro::Task<std::optional<QString>>
HotelRoomClosuresScreen::run(std::function<QCoro::Task<void>()> action, QString message) {
  // A second action is turned away with a message, not queued, and the one under way is left
  // alone.
  if (busy_) {
    const std::optional<QString> wait = QStringLiteral("انتظر حتى تنتهي العملية الجارية");
    co_return wait;
  }
  QPointer<HotelRoomClosuresScreen> self = this;
  busy_ = true;
  redraw();
  std::optional<QString> failure;
  try {
    co_await action();
  } catch (...) {
    failure = kFailed;
  }
  if (!self) co_return failure;
  if (!failure) {
    // load() handles its own errors, so a write that succeeded still counts as a success when the
    // reading after it fails. The list is fresh before the opener hears of the change, and the
    // opener's callback may close the page, hence the test before the toast.
    co_await load();
    if (self && onChanged_) onChanged_();
    if (self) toast(message);
  }
  if (!self) co_return failure;
  // Cleared only after the reload, so the cards that load() draws still have their buttons
  // disabled; the redraw below enables them.
  busy_ = false;
  redraw();
  co_return failure;
}

// Checks the input before calling run(), so a refusal neither marks the page busy nor redraws it.
// A missing room is reported ahead of a bad number of nights.
QCoro::Task<std::optional<QString>>
HotelRoomClosuresScreen::addClosure(QString roomId, QString kind, bool openEnded, QString nights,
                                    QString reason) {
  std::optional<QString> refused;
  const auto s = RoomClosures::span(businessDate_, openEnded, nights);
  if (roomId.isEmpty())
    refused = QStringLiteral("اختر الغرفة");
  else if (!s)
    refused = kNoNights;
  if (refused) co_return refused;
  const QString pid = pid_;
  const QDate first = s->first;
  const std::optional<QDate> last = s->last;
  // The action captures copies, so it reads nothing from the page.
  std::function<QCoro::Task<void>()> action = [pid, roomId, kind, reason, first, last] {
    return HotelMetricsService::addClosure(pid, roomId, kind, reason, first, last);
  };
  const QString done = QStringLiteral("أُغلقت الغرفة");
  co_return co_await run(action, done);
}

// Returns the room to service as of the current business day. The service gets the whole closure
// along with the day, because the nights already passed have to stay closed.
QCoro::Task<void> HotelRoomClosuresScreen::reopen(QJsonObject closure) {
  QPointer<HotelRoomClosuresScreen> self = this;
  // Without its first night it cannot be told which nights have passed: the
  // closure is kept as it is, and named.
  if (!RoomClosures::dateOf(closure.value(QLatin1String("from_date"))).isValid()) {
    // The unreadable text is quoted in the message when there is any, so the user can tell which
    // value is at fault.
    const QString from = closure.value(QLatin1String("from_date")).toString().trimmed();
    toast(QStringLiteral("تعذّرت قراءة تاريخ بداية إغلاق ") +
          labelOf(closure.value(QLatin1String("room_id")).toString()) +
          (from.isEmpty() ? QString() : QStringLiteral(" («") + from + QStringLiteral("»)")) +
          QStringLiteral("، فبقي الإغلاق كما هو."));
    co_return;
  }
  const QDate day = businessDate_;
  std::function<QCoro::Task<void>()> action = [closure, day] {
    return HotelMetricsService::reopen(closure, day);
  };
  const QString done = QStringLiteral("أُعيدت الغرفة للخدمة");
  const std::optional<QString> failure = co_await run(action, done);
  // Success has already been announced by run(); only a failure is left to show.
  if (self && failure) toast(*failure);
}

QCoro::Task<void> HotelRoomClosuresScreen::askReopen(QJsonObject closure) {
  QPointer<HotelRoomClosuresScreen> self = this;
  const QString title = QStringLiteral("إعادة ") +
                        labelOf(closure.value(QLatin1String("room_id")).toString()) +
                        QStringLiteral(" للخدمة؟");
  const QString text = QStringLiteral(
      "تعود الغرفة متاحة للبيع من ليلة اليوم. الليالي السابقة تبقى مستثناة كما كانت.");
  const QString ok = QStringLiteral("إعادة للخدمة");
  // The closure was taken by value, so a reload while the question is open does not change what
  // gets reopened.
  const bool yes = co_await Dialogs::confirm(this, title, text, ok, false);
  if (self && yes) co_await reopen(closure);
}

// Builds the form and waits until it is dismissed. The writing happens in submitAdd while the
// dialog is still open, so a refusal can be corrected without typing everything again.
QCoro::Task<void> HotelRoomClosuresScreen::addDialog() {
  QPointer<HotelRoomClosuresScreen> self = this;
  auto *dlg = new QDialog(this);
  dlg->setObjectName(QStringLiteral("closureDialog"));
  dlg->setWindowTitle(QStringLiteral("إغلاق غرفة"));
  dlg->setLayoutDirection(Qt::RightToLeft);
  dlg->setMinimumWidth(420);
  dlg->setStyleSheet(opsPageStyle(dlg->objectName()) +
                     QStringLiteral("QDialog{background:white;}"));
  auto *col = new QVBoxLayout(dlg);
  auto *heading = new Text(QStringLiteral("إغلاق غرفة"), dlg);
  HsStyle::sheet(heading, QStringLiteral("font-size:13pt;font-weight:800;"));
  col->addWidget(heading);
  auto *note = new Text(
      QStringLiteral("الغرفة المغلقة تخرج من «الغرف المتاحة للبيع» ابتداءً من اليوم، دون أن تتغير "
                     "أرقام الأيام الماضية. أعدها للخدمة من هذه الشاشة عند الانتهاء."),
      dlg);
  note->setWordWrap(true);
  note->setStyleSheet(QStringLiteral("color:%1;").arg(HsC::muted.name()));
  col->addWidget(note);
  auto *form = new QFormLayout;
  auto *room = new QComboBox(dlg);
  // submitAdd finds the fields by these object names and uses the results without a null check, so
  // a name changed here must change there too.
  room->setObjectName(QStringLiteral("roomChoice"));
  for (const ClosureRoom &r : rooms_)
    room->addItem(r.label, r.id);
  auto *kind = new QComboBox(dlg);
  kind->setObjectName(QStringLiteral("kindChoice"));
  // The item data is the stored kind; closureCard compares it with "maintenance" and shows any
  // other value as administrative.
  kind->addItem(QStringLiteral("صيانة"), QStringLiteral("maintenance"));
  kind->addItem(QStringLiteral("إغلاق إداري"), QStringLiteral("admin"));
  auto *open = new QCheckBox(QStringLiteral("مفتوح حتى أعيدها للخدمة"), dlg);
  open->setObjectName(QStringLiteral("openEnded"));
  auto *nights = new QLineEdit(QStringLiteral("3"), dlg);
  nights->setObjectName(QStringLiteral("nightsField"));
  nights->setInputMethodHints(Qt::ImhDigitsOnly);
  auto *reason = new QLineEdit(dlg);
  reason->setObjectName(QStringLiteral("reasonField"));
  form->addRow(QStringLiteral("الغرفة"), room);
  form->addRow(QStringLiteral("النوع"), kind);
  form->addRow(open);
  form->addRow(QStringLiteral("عدد الليالي من اليوم"), nights);
  form->addRow(QStringLiteral("السبب (اختياري)"), reason);
  // An open-ended closure has no count of nights, so the row is hidden; its text stays and returns
  // when the box is cleared.
  connect(open, &QCheckBox::toggled, dlg,
          [form, nights](bool on) { form->setRowVisible(nights, !on); });
  col->addLayout(form);
  // Why the last try stored nothing; the dialog keeps what was typed.
  auto *problem = new Text(QString(), dlg);
  problem->setObjectName(QStringLiteral("problem"));
  problem->setWordWrap(true);
  HsStyle::sheet(problem, QStringLiteral("color:%1;font-weight:700;").arg(HsC::red.name()));
  problem->hide();
  col->addWidget(problem);
  auto *buttons = new QDialogButtonBox(dlg);
  auto *cancel = buttons->addButton(QStringLiteral("إلغاء"), QDialogButtonBox::RejectRole);
  auto *ok = buttons->addButton(QStringLiteral("إغلاق الغرفة"), QDialogButtonBox::AcceptRole);
  HsStyle::style(ok, HsStyle::Button::Primary);
  HsStyle::style(cancel, HsStyle::Button::Ghost);
  ok->setObjectName(QStringLiteral("closeRoom"));
  // The dialog closes only once the closure is stored.
  QPointer<QDialog> dialog = dlg;
  // Only the click is connected, not the button box's accepted signal, so pressing the button does
  // not close the dialog by itself.
  connect(ok, &QPushButton::clicked, dlg, [this, dialog] { submitAdd(dialog); });
  connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
  col->addWidget(buttons);
  co_await Dialogs::await(dlg);
  // The dialog is a child of the page and goes with it, so it needs deleting only while both still
  // exist.
  if (self && dialog) dialog->deleteLater();
}

// Validates the form, asks about stays in the way, stores the closure and closes the dialog. Each
// early return leaves the dialog open with its fields untouched.
QCoro::Task<void> HotelRoomClosuresScreen::submitAdd(QPointer<QDialog> dialog) {
  QPointer<HotelRoomClosuresScreen> self = this;
  // The property is unset at first, which reads as false. It blocks a second click while the
  // question is open or the write is running, which could otherwise store the closure twice.
  if (!dialog || dialog->property("sending").toBool()) co_return;
  auto *room = dialog->findChild<QComboBox *>(QStringLiteral("roomChoice"));
  auto *problem = dialog->findChild<QLabel *>(QStringLiteral("problem"));
  const QString roomId = room->currentData().toString();
  const QString kind =
      dialog->findChild<QComboBox *>(QStringLiteral("kindChoice"))->currentData().toString();
  const bool openEnded = dialog->findChild<QCheckBox *>(QStringLiteral("openEnded"))->isChecked();
  const QString nights = dialog->findChild<QLineEdit *>(QStringLiteral("nightsField"))->text();
  const QString reason = dialog->findChild<QLineEdit *>(QStringLiteral("reasonField"))->text();
  const auto say = [problem](const QString &why) {
    problem->setText(why);
    problem->setVisible(!why.isEmpty());
  };
  // Clears the message of the previous try, which also hides the label.
  say(QString());
  const auto s = RoomClosures::span(businessDate_, openEnded, nights);
  if (!s) {
    say(kNoNights);
    co_return;
  }
  // Set only once the nights are valid, so a refused number leaves the button usable. From here
  // on, a path that keeps the dialog open has to reset it.
  dialog->setProperty("sending", true);
  // A guest in house or a stay inside the closure is named before anything is written.
  QList<ClosureStay> stays;
  QString label;
  for (const ClosureRoom &r : rooms_)
    if (r.id == roomId) {
      stays = r.stays;
      label = r.label;
    }
  // The stays are those the opener passed in with the rooms; load() does not refresh them.
  const QList<ClosureStay> met = RoomClosures::staysMet(stays, *s);
  if (!met.isEmpty()) {
    const QString title = QStringLiteral("إغلاق ") + label + QStringLiteral("؟");
    const QString text = metText(met);
    const QString ok = QStringLiteral("إغلاق رغم ذلك");
    const QString back = QStringLiteral("رجوع");
    const bool yes = co_await Dialogs::confirm(dialog, title, text, ok, true, back);
    // Tested before the answer is used, because both the property and the problem label belong to
    // the dialog.
    if (!self || !dialog) co_return;
    if (!yes) {
      // Saying no returns to the form, where another room or length can be tried.
      dialog->setProperty("sending", false);
      co_return;
    }
  }
  const std::optional<QString> failure = co_await addClosure(roomId, kind, openEnded, nights, reason);
  // Dismissing the dialog does not stop a write already begun: run() still finishes and reloads,
  // and there is just no label left to fill.
  if (!self || !dialog) co_return;
  dialog->setProperty("sending", false);
  if (failure) {
    say(*failure);
    co_return;
  }
  dialog->accept();
}


// Builds the card of one closure. It has no parent here; the layout it is added to in redraw()
// gives it one.
QWidget *HotelRoomClosuresScreen::closureCard(const QJsonObject &c) {
  auto *card = new Card;
  card->setProperty("closureId", c.value(QLatin1String("id")).toString());
  auto *top = new QHBoxLayout;
  auto *name = new Text(labelOf(c.value(QLatin1String("room_id")).toString()));
  name->setStyleSheet(QStringLiteral("font-weight:800;color:%1;").arg(HsC::ink.name()));
  top->addWidget(name);
  const bool maint = c.value(QLatin1String("kind")).toString() == QLatin1String("maintenance");
  top->addWidget(new Chip(maint ? QStringLiteral("صيانة") : QStringLiteral("إداري"),
                          maint ? HsC::amber : HsC::muted));
  if (c.value(QLatin1String("auto")).toBool())
    top->addWidget(new Chip(QStringLiteral("تلقائي"), HsC::blue));
  const QJsonValue to = c.value(QLatin1String("to_date"));
  const bool openEnded = to.isNull() || to.isUndefined() || to.toString().isEmpty();
  // Past and future closures are listed too, but only one covering the business day gets a state
  // chip and a reopen button.
  const bool current = RoomClosures::isCurrent(c, businessDate_);
  if (current) {
    auto *state = new Chip(openEnded ? QStringLiteral("مفتوح") : QStringLiteral("جارٍ"), HsC::red);
    state->setObjectName(QStringLiteral("stateChip"));
    top->addWidget(state);
  }
  top->addStretch(1);
  if (current) {
    auto *btn = HsStyle::button(QStringLiteral("إعادة للخدمة"), HsStyle::Button::Ghost);
    btn->setObjectName(QStringLiteral("reopenButton"));
    btn->setEnabled(!busy_);
    // Captures a copy of the closure, since load() replaces the list the reference points into.
    connect(btn, &QPushButton::clicked, this, [this, c] { askReopen(c); });
    top->addWidget(btn);
  }
  card->column()->addLayout(top);
  auto *dates =
      new Text(c.value(QLatin1String("from_date")).toString().left(10) + " ← " +
               (openEnded ? QStringLiteral("حتى الإعادة للخدمة") : to.toString().left(10)));
  dates->setObjectName(QStringLiteral("datesLine"));
  dates->setStyleSheet(QStringLiteral("color:%1;").arg(HsC::muted.name()));
  card->column()->addWidget(dates);
  if (const QString why = c.value(QLatin1String("reason")).toString(); !why.isEmpty()) {
    auto *r = new Text(why);
    r->setWordWrap(true);
    card->column()->addWidget(r);
  }
  return card;
}

// Replaces the page's body with one built from loading_, busy_ and closures_. Nothing is updated
// in place, so a change to any of these shows only after another call.
void HotelRoomClosuresScreen::redraw() {
  if (shown_) {
    shown_->hide();
    // Unparenting takes the old body out of the layout at once, while deletion waits for the event
    // loop because a button inside it may still be handling its click.
    shown_->setParent(nullptr);
    shown_->deleteLater();
  }
  auto *part = new QWidget;
  shown_ = part;
  auto *col = new QVBoxLayout(part);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  col_->insertWidget(0, part);
  if (loading_) {
    auto *bar = new QProgressBar;
    // An equal minimum and maximum of 0 makes Qt show a moving bar without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumHeight(6);
    col->addWidget(bar);
    col->addStretch(1);
    // While loading there are no buttons or cards, so no action can be started from the page until
    // the read ends.
    return;
  }
  auto *add = HsStyle::button(QStringLiteral("＋ إغلاق غرفة"), HsStyle::Button::Primary);
  add->setObjectName(QStringLiteral("addButton"));
  add->setEnabled(!busy_);
  connect(add, &QPushButton::clicked, this, [this] { addDialog(); });
  col->addLayout(actionRow({add}));
  if (closures_.isEmpty()) {
    auto *none = new Text(QStringLiteral("لا توجد إغلاقات. كل الغرف متاحة للبيع."));
    none->setObjectName(QStringLiteral("emptyBox"));
    none->setAlignment(Qt::AlignCenter);
    none->setStyleSheet(QStringLiteral("background:white;border:1px solid %1;border-radius:12px;"
                                       "padding:20px;color:%2;")
                            .arg(HsC::line.name(), HsC::muted.name()));
    col->addWidget(none);
  }
  for (const QJsonObject &c : closures_)
    col->addWidget(closureCard(c));
  col->addWidget(note(QStringLiteral(
      "تحويل حالة الغرفة إلى «صيانة» من لوحة الغرف ينشئ إغلاقاً مفتوحاً تلقائياً، وإعادتها تغلق "
      "السجل. أمر الصيانة المفتوح لا يغلق الغرفة تلقائياً.")));
  // Takes up the spare height, so a short list stays at the top instead of its cards being
  // stretched.
  col->addStretch(1);
}
