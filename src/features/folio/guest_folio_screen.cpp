// The folio page: its frame, its cards and how they follow the loaded data.
#include "features/folio/guest_folio_screen.h"

#include "core/navigator.h"
#include "core/ui/card.h"
#include "core/ui/drop_box.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/kpi_tile.h"
#include "core/ui/text.h"
#include "features/folio/folio_lines.h"
#include "features/folio/guest_folio_service.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/money.h"
#include "features/stays/hotel_system_service.h"
#include "offline/reply.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Reads one column as text; the cards, the status tests and the id lookups below go through it.
QString text(const Row &row, const char *column) {
  return reply::str(row.value(QLatin1String(column)));
}

// Accepts an amount sent as a JSON number or as text: 12.5 and "12.50" both give 12.5. A missing
// or unreadable value counts as 0.
double amountOf(const Row &row) {
  const QJsonValue v = row.value("amount");
  return v.isDouble() ? v.toDouble() : v.toString().toDouble();
}

// The rate the desk opens the folio with: the stay's total over its nights.
double nightlyRateOf(const Row &stay) {
  // Checked in on the 1st and out on the 4th is three nights, so a total of 300 gives 100. A
  // missing date or less than one night gives 0 and avoids dividing by zero.
  const auto in = reply::date(stay.value("check_in")), out = reply::date(stay.value("check_out"));
  const qint64 nights = in && out ? in->daysTo(*out) : 0;
  return nights >= 1 ? reply::n(stay.value("total")) / double(nights) : 0.0;
}

// Used when the bar is built and again when the stay changes rooms, so both write the title alike.
QString titleOf(const QString &roomNo) {
  return u"كشف حساب · غرفة "_s + roomNo;
}

// The hints just suggest a keyboard layout and don't restrict what can be typed, so the actions
// still have to parse and check the text.
QLineEdit *field(const QString &objectName, Qt::InputMethodHints hints = Qt::ImhNone) {
  auto *edit = new QLineEdit;
  edit->setObjectName(objectName);
  edit->setInputMethodHints(hints);
  edit->setMinimumHeight(34);
  return edit;
}

// A small grey label over its control.
QWidget *labelled(const QString &label, QWidget *control) {
  auto *box = new QWidget;
  auto *col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  auto *caption = new Text(label);
  caption->setObjectName(u"fieldLabel"_s);
  col->addWidget(caption);
  col->addWidget(control);
  return box;
}

// Each pair is a stored key and its shown label. The key travels as the item's data, and that is
// what the actions read, so labels can change freely.
QComboBox *choice(const QString &objectName, const QList<QPair<QString, QString>> &items) {
  auto *box = new DropBox;
  box->setObjectName(objectName);
  box->setMinimumHeight(34);
  for (const auto &[key, label] : items)
    box->addItem(label, key);
  return box;
}

// Equal stretch gives the items the same share of the row.
QHBoxLayout *fieldRow(const QList<QWidget *> &items) {
  auto *row = new QHBoxLayout;
  row->setSpacing(10);
  for (QWidget *w : items)
    row->addWidget(w, 1);
  return row;
}

// Wraps the rows in one widget so that refresh() can hide a whole form with a single call.
QWidget *form(const QList<QLayout *> &rows) {
  auto *box = new QWidget;
  auto *col = new QVBoxLayout(box);
  col->setContentsMargins(0, 8, 0, 0);
  col->setSpacing(10);
  for (QLayout *r : rows)
    col->addLayout(r);
  return box;
}

// The trailing stretch takes the spare space, so a lone button keeps its natural width.
QHBoxLayout *only(QWidget *w) {
  auto *row = new QHBoxLayout;
  row->addWidget(w);
  row->addStretch(1);
  return row;
}

// A white rounded card styled by the page's one sheet.
class Panel : public QFrame {
public:
  // The object name ties the card to its rule in kSheet; renaming one without the other loses the
  // white frame.
  Panel() {
    setObjectName(QStringLiteral("folioCard"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(18, 16, 18, 16);
    column_->setSpacing(10);
  }
  QVBoxLayout *column() const { return column_; }
  // Returns the heading so that a card whose title carries a count can keep it and rewrite it on
  // each refresh.
  Text *addHeading(const QString &title) {
    auto *heading = new Text(title);
    heading->setObjectName(QStringLiteral("cardTitle"));
    column_->addWidget(heading);
    return heading;
  }

private:
  QVBoxLayout *column_;
};

// A button in one of the page's tones (the sheet gives their looks).
QPushButton *btn(const QString &label, std::function<void()> action, const char *tone = "primary") {
  // The tone property is matched by the sheet's selectors. Being the connection's context, the
  // button takes the action with it when it is destroyed.
  auto *b = new QPushButton(label);
  b->setProperty("tone", QString::fromLatin1(tone));
  b->setCursor(Qt::PointingHandCursor);
  QObject::connect(b, &QPushButton::clicked, b, [action = std::move(action)] { action(); });
  return b;
}

QLabel *mutedNote(const QString &text) {
  auto *l = new QLabel(text);
  l->setObjectName(QStringLiteral("folioNote"));
  l->setWordWrap(true);
  return l;
}

// The names with a dollar sign are palette colours, filled in by HsStyle::withPalette when build()
// applies the sheet. The rule for disabled buttons is more specific than the single tones, so each
// tone turns grey while the page is locked.
const QString kSheet = uR"(
  QWidget#guestFolio { background: $bg; }
  QWidget#folioTitleBar { background: $navy; }
  QLabel#folioTitle { color: white; font-size: 15pt; font-weight: 700; }
  QPushButton#folioBack { color: white; background: transparent; border: none; font-size: 16pt; }
  Text#cardTitle { color: $ink; font-size: 12.5pt; font-weight: 700; }
  Text#fieldLabel { color: $muted; font-size: 9pt; }
  QLineEdit, QComboBox { border: 1px solid $line; border-radius: 8px; padding: 2px 10px;
                         background: white; color: $ink; font-size: 10.5pt; }
  QLineEdit:focus, QComboBox:focus { border-color: $blue; }
  QComboBox::drop-down { border: none; width: 26px; }
  QComboBox::down-arrow { image: none; }
  QLabel#closedNote { background: #EEF1F6; color: $muted; border-radius: 10px; padding: 10px 14px; }
  QLabel#noAgency { color: $red; }
  QLabel#folioError { color: $ink; font-size: 12pt; }
  QFrame#folioCard { background: white; border: 1px solid $line; border-radius: 14px; }
  QLabel#folioNote { color: $muted; font-size: 10pt; }
  QPushButton[tone] { border: 1px solid transparent; border-radius: 10px; padding: 9px 16px;
                      font-size: 10pt; font-weight: 700; color: white; }
  QPushButton[tone="primary"] { background: $blue; }
  QPushButton[tone="green"] { background: $green; }
  QPushButton[tone="amber"] { background: $amber; }
  QPushButton[tone="red"] { background: $red; }
  QPushButton[tone="outline"] { background: white; color: $blue; border-color: $blue; }
  QPushButton[tone="navy"] { background: white; color: $navy; border-color: $navy; }
  QPushButton[tone]:hover { border-color: $navy; }
  QPushButton[tone]:disabled { background: $line; color: $muted; border-color: $line; }
)"_s;

} // namespace

// The order matters: build() creates the stack and fields that a load writes to, and following
// pulls before the first load means that a sync arriving during it is noted, not lost.
GuestFolioScreen::GuestFolioScreen(GuestFolioParams params, QWidget *parent)
    : QWidget(parent), p_(std::move(params)) {
  setObjectName(u"guestFolio"_s);
  setLayoutDirection(Qt::RightToLeft);
  setAttribute(Qt::WA_StyledBackground);
  build();
  // What a sync brings to this stay shows on the open folio, as on the desk.
  GuestFolioService::followPulls(this, [this] { pulled(); });
  firstLoad(); // runs on; the page shows its progress until it ends
}

// Coroutines may still be waiting when the page goes. They hold the same shared flag, see it turn
// false and leave without touching members.
GuestFolioScreen::~GuestFolioScreen() {
  *alive_ = false;
}

// Returns a reference to one function shared by all folio pages, so that a caller can assign it.
// It starts empty, and chooseScan() then opens the file dialog.
std::function<std::optional<QString>()> &GuestFolioScreen::pickFileHook() {
  static std::function<std::optional<QString>()> hook;
  return hook;
}

// Worked out from the loaded data on each call, so there is no cached sum to keep in step. Before
// the first load it gives default figures.
FolioFigures GuestFolioScreen::figures() const {
  return data_ ? Folio::figures(*data_) : FolioFigures{};
}

// True for a checked-out stay alone; a cancelled one is not "closed" here. Like the two tests
// below, it is false until data is loaded.
bool GuestFolioScreen::closed() const {
  return data_ && text(data_->stay, "status") == u"checked_out"_s;
}

bool GuestFolioScreen::inHouse() const {
  return data_ && text(data_->stay, "status") == u"in_house"_s;
}

// A stay can be edited before arrival and during it. Without data the status is empty and matches
// neither.
bool GuestFolioScreen::editable() const {
  const QString status = data_ ? text(data_->stay, "status") : QString();
  return status == u"confirmed"_s || status == u"in_house"_s;
}

// Follows p_, which apply() updates after a room move, so documents and the stay edit name the
// current room.
QString GuestFolioScreen::roomLabel() const {
  return p_.roomType + u" · "_s + p_.roomNo;
}

void GuestFolioScreen::toast(const QString &message) {
  hs::toast(this, message);
}

// The page can live inside the navigator or stand as its own window. The navigator takes out a
// page it knows; otherwise the page closes itself and is deleted later, not at once, because this
// is called from its own button and coroutines.
void GuestFolioScreen::closePage() {
  Navigator *nav = Navigator::instance();
  if (nav && nav->indexOf(this) >= 0) {
    nav->remove(this);
    return;
  }
  close();
  deleteLater();
}

// --- Loading ---

QCoro::Task<void> GuestFolioScreen::readFolio(bool keepTyped) {
  // Loads the folio, then the room it names, and draws both through apply(). A failed load throws
  // to the caller, and each caller decides what the user sees.
  auto alive = alive_;
  // Reads can overlap, as when an action starts while a sync's read is running, so each takes a
  // rising number.
  const quint64 read = ++readsBegun_;
  const QString pid = p_.pid; // the page may be gone once the data is read
  auto loading = GuestFolioService::load(pid, p_.stayId);
  std::shared_ptr<const FolioData> d = co_await std::move(loading);
  // Comes second because it needs the room and type ids from the stay just read.
  auto placing = readRoom(pid, d->stay);
  std::optional<StayRoom> room = co_await std::move(placing);
  // A read older than the one on show is dropped. If read 2 ends before read 1, readShown_ is 2,
  // and read 1 is discarded when it arrives, so old data can't cover new.
  if (!*alive || read < readShown_) co_return;
  readShown_ = read;
  apply(std::move(d), keepTyped, std::move(room));
}

// Finds the number and type name of the stay's room. No result means "keep the room named so far",
// which covers a stay without a room, a room that is not in the list and a failed fetch; a naming
// problem therefore never stops the folio from showing.
QCoro::Task<std::optional<GuestFolioScreen::StayRoom>>
GuestFolioScreen::readRoom(QString providerId, Row stay) {
  const QString roomId = reply::text(stay.value("room_id"));
  if (roomId.isEmpty()) co_return std::nullopt;
  try {
    const Rows rooms = co_await HotelSystemService::fetchRooms(providerId);
    const auto names = co_await HotelSystemService::fetchRoomTypeNames(providerId);
    // Ids are compared as text. A type that has no name gives a dash, while the room number is
    // still used.
    for (const Row &r : rooms)
      if (reply::text(r.value("id")) == roomId)
        co_return StayRoom{reply::text(r.value("room_number")),
                           names.value(reply::text(stay.value("room_type_id")), u"—"_s)};
  } catch (...) {
    // The room named so far stays.
  }
  co_return std::nullopt;
}

// Loads with the progress view showing. The constructor starts it, and so does the retry button
// after a failure.
QCoro::Task<void> GuestFolioScreen::firstLoad() {
  auto alive = alive_;
  loading_ = true;
  stack_->setCurrentIndex(0);
  bool ok = true;
  try {
    co_await readFolio();
  } catch (...) {
    ok = false;
  }
  if (!*alive) co_return;
  // Cleared before pulled() is called below, which would otherwise just note the pull again and
  // return.
  loading_ = false;
  if (!ok) {
    // Nothing is shown, and nothing can be done, until a read succeeds.
    stack_->setCurrentIndex(1);
    toast(kLoadFailMsg);
  }
  emit loadFinished();
  // Catches up with a sync that arrived during the load. After a failure the note is kept, because
  // there is no folio to update yet.
  if (ok && pullPending_) pulled();
}

// Reads again with the folio in view. Unlike firstLoad(), a failure leaves the page as it was and
// shows just a message.
QCoro::Task<void> GuestFolioScreen::reload() {
  auto alive = alive_;
  try {
    co_await readFolio();
  } catch (...) {
    if (*alive) toast(kLoadFailMsg);
  }
  if (*alive) emit loadFinished();
}

// A sync brought something for this stay. While a load, an action or another pull's read is under
// way it is only noted, and whichever of them ends picks the note up.
void GuestFolioScreen::pulled() {
  if (loading_ || busy_ || pullReading_) {
    pullPending_ = true;
    return;
  }
  if (data_) readAfterPulls(); // a failed first read waits for its retry
}

// Reads until no pull is left waiting. Three pulls during one read cause a single further read,
// not three.
QCoro::Task<void> GuestFolioScreen::readAfterPulls() {
  auto alive = alive_;
  pullReading_ = true;
  do {
    // Cleared before the read, not after: a pull that lands while it runs may be missing from its
    // result and must set the flag again.
    pullPending_ = false;
    try {
      // The user did not ask for this read, so text they are in the middle of typing is kept.
      co_await readFolio(true);
    } catch (...) {
      // Unasked for: what the page shows stays, without a message.
    }
    // Must come before the loop's condition, which reads a member.
    if (!*alive) co_return;
  } while (pullPending_);
  pullReading_ = false;
  emit loadFinished();
}

// Takes over a finished read: replaces the data, settles room and rate, fills the guest fields,
// starts the scan's fetch if needed and redraws. With keepTyped set, fields the user has changed
// are left as they are.
void GuestFolioScreen::apply(std::shared_ptr<const FolioData> data, bool keepTyped,
                             std::optional<StayRoom> room) {
  // Noted before data_ is replaced, as it is what tells the first load from later ones.
  const bool first = !data_;
  data_ = std::move(data);
  const Row &stay = data_->stay;
  // A move to another room renames the folio and what it prints; a move to another
  // type prices its nights as the desk opens a folio of the stay now.
  const QString typeId = reply::text(stay.value("room_type_id"));
  // On the first load the rate the page was opened with stands. Later on, a new room type makes
  // that rate stale, so it is worked out again from the stay.
  if (!first && typeId != roomTypeId_) p_.nightlyRate = nightlyRateOf(stay);
  roomTypeId_ = typeId;
  // Without a room the earlier number, type and title stay.
  if (room) {
    p_.roomNo = room->number;
    p_.roomType = room->typeName;
    title_->setText(titleOf(p_.roomNo));
  }
  const auto show = [&](QLineEdit *field, const char *column) {
    // Holds what the last read gave for this field. On the first load it is empty, like the new
    // field, so the two match and the field is filled.
    QString &stored = storedText_[field];
    const QString value = text(stay, column);
    // A field that differs from the last stored value was edited by the user. Stored "100", typed
    // "1005", read "200": the field keeps "1005" and "200" becomes the stored value. An untouched
    // "100" would turn into "200".
    if (!keepTyped || field->text() == stored) field->setText(value);
    stored = value;
  };
  show(name_, "guest_name");
  show(phone_, "guest_phone");
  show(email_, "guest_email");
  show(nationality_, "nationality");
  show(docNumber_, "doc_number");
  QString type = text(stay, "doc_type");
  // The box offers two document types. A missing or unknown one falls back to passport, so that
  // refresh() finds an entry to select.
  if (Folio::docTypeLabel(type).isEmpty()) type = u"passport"_s;
  // The same rule as for the text fields: a type the user switched is kept when a sync brings new
  // data.
  if (!keepTyped || docType_ == storedDocType_) docType_ = type;
  storedDocType_ = type;
  docPath_ = text(stay, "doc_image_path");
  // Runs on by itself, so the folio shows at once and the picture follows.
  if (!docPath_.isEmpty() && scan_.isEmpty()) fetchScan(docPath_);
  refresh();
  // Done last, when the cards are filled. It also brings the page back from the error view after a
  // successful retry.
  stack_->setCurrentIndex(2);
}

// Reads the stored picture and redraws when it arrives. A failure stays silent, since the rest of
// the folio works without it.
QCoro::Task<void> GuestFolioScreen::fetchScan(QString path) {
  auto alive = alive_;
  try {
    auto reading = GuestFolioService::scan(path);
    const QByteArray bytes = co_await std::move(reading);
    // The user may have picked a new picture while this one was being read; the picked one wins.
    if (!*alive || !scan_.isEmpty()) co_return;
    scan_ = bytes;
    refresh();
  } catch (...) {
    // No scan shown; a refused path reads as none.
  }
}

// --- Drawing ---

void GuestFolioScreen::build() {
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  auto *bar = new QWidget;
  bar->setObjectName(u"folioTitleBar"_s);
  bar->setAttribute(Qt::WA_StyledBackground);
  auto *barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(14, 10, 14, 10);
  auto *back = new QPushButton(u"→"_s);
  back->setObjectName(u"folioBack"_s);
  back->setCursor(Qt::PointingHandCursor);
  connect(back, &QPushButton::clicked, this, [this] { closePage(); });
  title_ = new QLabel(titleOf(p_.roomNo));
  title_->setObjectName(u"folioTitle"_s);
  barRow->addWidget(back);
  barRow->addWidget(title_, 1);
  col->addWidget(bar);

  // The order of the addWidget calls sets the indexes that firstLoad() and apply() switch to: 0
  // for progress, 1 for failure, 2 for the folio. A view added between them would shift those
  // numbers.
  stack_ = new QStackedWidget;
  // 0: loading
  auto *wait = new QWidget;
  auto *waitCol = new QVBoxLayout(wait);
  auto *bar2 = new QProgressBar;
  // An empty range makes the bar run without a percentage, as the length of the load is not known.
  bar2->setRange(0, 0);
  bar2->setMaximumWidth(220);
  bar2->setTextVisible(false);
  waitCol->addStretch(1);
  waitCol->addWidget(bar2, 0, Qt::AlignHCenter);
  waitCol->addStretch(1);
  stack_->addWidget(wait);
  // 1: the first read failed
  auto *failed = new QWidget;
  auto *failCol = new QVBoxLayout(failed);
  errorText_ = new QLabel(kLoadFailMsg);
  errorText_->setObjectName(u"folioError"_s);
  // A second click while a load runs is ignored, so two first loads can't run side by side.
  auto *retry = btn(u"إعادة المحاولة"_s, [this] {
    if (!loading_) firstLoad();
  });
  retry->setObjectName(u"folioRetry"_s);
  failCol->addStretch(1);
  failCol->addWidget(errorText_, 0, Qt::AlignHCenter);
  failCol->addWidget(retry, 0, Qt::AlignHCenter);
  failCol->addStretch(1);
  stack_->addWidget(failed);
  // 2: the folio
  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setObjectName(u"folioScroll"_s);
  // The scroll area and its holder are made see-through so that the page's own background shows
  // behind the cards. The selectors name the objects, which keeps the rule off their children.
  scroll->setStyleSheet(u"QScrollArea#folioScroll{background:transparent;}"_s);
  auto *holder = new QWidget;
  holder->setObjectName(u"folioHolder"_s);
  holder->setStyleSheet(u"QWidget#folioHolder{background:transparent;}"_s);
  auto *center = new QHBoxLayout(holder);
  center->setContentsMargins(16, 16, 16, 40);
  // Kept apart from the title bar because setBusy() disables just this part; the back button works
  // even while an action runs.
  content_ = buildContent();
  content_->setMaximumWidth(980);
  center->addWidget(content_);
  scroll->setWidget(holder);
  stack_->addWidget(scroll);
  col->addWidget(stack_, 1);
  // Set once the tree stands: one sheet over the page, so that adding its
  // widgets does not restyle each branch again.
  HsStyle::sheet(this, HsStyle::withPalette(kSheet));
}

// Creates the cards once and leaves them empty. What a card shows, and whether it or its form is
// visible, is decided by refresh(), so the widgets that depend on data or rights are kept as
// members.
QWidget *GuestFolioScreen::buildContent() {
  auto *page = new QWidget;
  page->setObjectName(u"folioContent"_s);
  auto *col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(14);
  const QString amountLabel = Folio::amountLabel();

  closedNote_ = new QLabel(
      u"غادر النزيل — الفاتورة مغلقة. يمكنك طباعتها أو حفظها PDF، ولا يمكن إضافة رسوم أو خصم."_s);
  closedNote_->setObjectName(u"closedNote"_s);
  closedNote_->setWordWrap(true);
  col->addWidget(closedNote_);

  auto *tiles = new QHBoxLayout;
  tiles->setSpacing(10);
  // The tiles start without values; refresh() sets them, and the colour of the last one, from the
  // figures.
  stayTile_ = new KpiTile(u"إجمالي الإقامة"_s, {}, HsC::blue);
  extrasTile_ = new KpiTile(u"تكاليف إضافية"_s, {}, HsC::amber);
  paidTile_ = new KpiTile(u"المدفوع"_s, {}, HsC::green);
  dueTile_ = new KpiTile(u"المتبقي"_s, {}, HsC::red);
  for (KpiTile *t : {stayTile_, extrasTile_, paidTile_, dueTile_})
    tiles->addWidget(t, 1);
  col->addLayout(tiles);

  // Stay edit
  auto *editCard = new Panel;
  editCard_ = editCard;
  editCard->addHeading(u"تعديل الإقامة"_s);
  editCard->column()->addWidget(mutedNote(
      u"تمديد أو تقصير أو تغيير الغرفة أو إلغاء الحجز، مع حساب الفرق والرسم والاسترداد تلقائيًا."_s));
  // The click drops the task it gets back and the coroutine runs on alone, so the action itself
  // has to tell the user how it ended.
  auto *editBtn = btn(u"تعديل الإقامة"_s, [this] { editStay(); });
  editBtn->setObjectName(u"editStay"_s);
  editCard->column()->addLayout(only(editBtn));
  col->addWidget(editCard_);

  // Change history
  auto *historyCard = new Panel;
  historyCard_ = historyCard;
  // Kept so that refresh() can write the number of changes into the title.
  historyTitle_ = historyCard->addHeading(u"سجل التعديلات"_s);
  history_ = new FolioLines;
  history_->setObjectName(u"historyLines"_s);
  historyCard->column()->addWidget(history_);
  col->addWidget(historyCard_);

  // Guest and document
  auto *guest = new Panel;
  guest->addHeading(u"بيانات النزيل والوثيقة"_s);
  name_ = field(u"guestName"_s);
  docTypeBox_ =
      choice(u"docType"_s, {{u"passport"_s, u"جواز سفر"_s}, {u"id_card"_s, u"بطاقة شخصية"_s}});
  // Connected after the entries are in, so filling the box does not touch docType_. When refresh()
  // selects an entry, this writes the same key back, which changes nothing.
  connect(docTypeBox_, &QComboBox::currentIndexChanged, this,
          [this] { docType_ = docTypeBox_->currentData().toString(); });
  docNumber_ = field(u"docNumber"_s);
  nationality_ = field(u"nationality"_s);
  phone_ = field(u"guestPhone"_s, Qt::ImhDialableCharactersOnly);
  email_ = field(u"guestEmail"_s, Qt::ImhEmailCharactersOnly);
  guest->column()->addLayout(
      fieldRow({labelled(u"الاسم الثلاثي"_s, name_), labelled(u"نوع الوثيقة"_s, docTypeBox_),
                labelled(u"رقم الوثيقة"_s, docNumber_)}));
  guest->column()->addLayout(
      fieldRow({labelled(u"الجنسية"_s, nationality_), labelled(u"رقم الهاتف"_s, phone_),
                labelled(u"البريد الإلكتروني (اختياري)"_s, email_)}));
  scanView_ = new QLabel;
  scanView_->setObjectName(u"docScan"_s);
  scanView_->setStyleSheet(u"border:1px solid #DDE4F5;border-radius:8px;background:white;"_s);
  guest->column()->addLayout(only(scanView_));
  pickBtn_ = btn(
      u"اختيار صورة الوثيقة"_s, [this] { pickDoc(); }, "outline");
  pickBtn_->setObjectName(u"pickDoc"_s);
  // Opens the same picker as the button beside it; both end in pickDoc().
  auto *gallery = btn(
      u"من المعرض"_s, [this] { pickDoc(); }, "outline");
  auto *save = btn(u"حفظ البيانات"_s, [this] { saveGuest(); });
  save->setObjectName(u"saveGuest"_s);
  auto *printC = btn(
      u"طباعة العقد"_s, [this] { printContract(HotelOut::direct); }, "navy");
  auto *saveC = btn(
      u"حفظ العقد PDF"_s, [this] { printContract(HotelOut::save); }, "navy");
  guest->column()->addLayout(actionRow({pickBtn_, gallery, save, printC, saveC}));
  col->addWidget(guest);

  // Companions
  auto *companionsCard = new Panel;
  companionsCard_ = companionsCard;
  companionsTitle_ = companionsCard->addHeading(u"النزلاء المرافقون"_s);
  companions_ = new FolioLines;
  companionsCard->column()->addWidget(companions_);
  col->addWidget(companionsCard_);

  // Charges
  auto *charges = new Panel;
  charges->addHeading(u"التكاليف الإضافية"_s);
  charges_ = new FolioLines;
  charges_->setObjectName(u"chargeLines"_s);
  noCharges_ = mutedNote(u"لا توجد تكاليف إضافية"_s);
  charges->column()->addWidget(charges_);
  charges->column()->addWidget(noCharges_);
  category_ = choice(u"category"_s, Folio::categories());
  chargeAmount_ = field(u"chargeAmount"_s, Qt::ImhFormattedNumbersOnly);
  chargeNote_ = field(u"chargeNote"_s);
  // The local button has the method's name and hides it, hence the explicit this in the lambda.
  auto *addCharge = btn(u"إضافة التكلفة"_s, [this] { this->addCharge(); });
  addCharge->setObjectName(u"addCharge"_s);
  // The form is a member of its own so that it can disappear on a closed folio while the list
  // above it stays.
  chargeForm_ =
      form({fieldRow({labelled(u"البند"_s, category_), labelled(amountLabel, chargeAmount_),
                      labelled(u"ملاحظة (اختياري)"_s, chargeNote_)}),
            only(addCharge)});
  charges->column()->addWidget(chargeForm_);
  col->addWidget(charges);

  // Receipts
  auto *receiptsCard = new Panel;
  receiptsCard_ = receiptsCard;
  receiptsCard->addHeading(u"المقبوضات"_s);
  receipts_ = new FolioLines;
  receipts_->setObjectName(u"receiptLines"_s);
  receiptsCard->column()->addWidget(receipts_);
  method_ = choice(u"method"_s, Folio::methods());
  // Whether the agency row or the missing-agency note is needed depends on the method, so each
  // change redraws. Before data is loaded refresh() returns at once.
  connect(method_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
  noAgency_ = new QLabel(u"لا توجد وكالات مسجّلة. أضف وكالة من التقارير ← الذمم."_s);
  noAgency_->setObjectName(u"noAgency"_s);
  noAgency_->setWordWrap(true);
  agency_ = new DropBox;
  agency_->setObjectName(u"agency"_s);
  agency_->setMinimumHeight(34);
  agencyRow_ = labelled(u"الوكالة"_s, agency_);
  payAmount_ = field(u"payAmount"_s, Qt::ImhFormattedNumbersOnly);
  auto *addPay = btn(
      u"تسجيل المقبوض"_s, [this] { addPayment(); }, "green");
  addPay->setObjectName(u"addPayment"_s);
  // The note and the agency box share this place, and refresh() shows at most one of them: the
  // note if no agency exists, the box otherwise, and neither for other methods.
  auto *agencyLine = new QVBoxLayout;
  agencyLine->addWidget(noAgency_);
  agencyLine->addWidget(agencyRow_);
  paymentForm_ =
      form({fieldRow({labelled(u"وسيلة الدفع"_s, method_), labelled(amountLabel, payAmount_)}),
            agencyLine, only(addPay)});
  receiptsCard->column()->addWidget(paymentForm_);
  col->addWidget(receiptsCard_);

  // Discounts and refunds
  auto *adjCard = new Panel;
  adjCard_ = adjCard;
  adjCard->addHeading(u"الخصومات والاستردادات"_s);
  adjustments_ = new FolioLines;
  adjustments_->setObjectName(u"adjustmentLines"_s);
  noAdjustments_ = mutedNote(u"لا توجد خصومات أو استردادات"_s);
  adjCard->column()->addWidget(adjustments_);
  adjCard->column()->addWidget(noAdjustments_);
  // These two keys are what the lists in refresh() test for and what is stored as the adjustment's
  // kind.
  kind_ = choice(u"kind"_s,
                 {{u"discount"_s, u"خصم على الحساب"_s}, {u"refund"_s, u"استرداد مبلغ مدفوع"_s}});
  adjAmount_ = field(u"adjAmount"_s, Qt::ImhFormattedNumbersOnly);
  adjReason_ = field(u"adjReason"_s);
  auto *addAdj = btn(
      u"تسجيل"_s, [this] { addAdjustment(); }, "amber");
  addAdj->setObjectName(u"addAdjustment"_s);
  adjForm_ = form({fieldRow({labelled(u"النوع"_s, kind_), labelled(amountLabel, adjAmount_),
                             labelled(u"السبب (إلزامي)"_s, adjReason_)}),
                   only(addAdj)});
  adjCard->column()->addWidget(adjForm_);
  col->addWidget(adjCard_);

  // Documents and check-out
  auto *print = btn(u"طباعة الفاتورة"_s, [this] { printInvoice(HotelOut::direct); });
  print->setObjectName(u"printInvoice"_s);
  auto *saveI = btn(
      u"حفظ الفاتورة PDF"_s, [this] { printInvoice(HotelOut::save); }, "outline");
  auto *other = btn(
      u"طابعة أخرى…"_s, [this] { printInvoice(HotelOut::dialog); }, "outline");
  // Hidden by refresh() unless the user may check guests out and this guest is in house.
  checkOutBtn_ = btn(
      u"تسجيل المغادرة"_s, [this] { checkOut(); }, "red");
  checkOutBtn_->setObjectName(u"checkOut"_s);
  col->addLayout(actionRow({print, saveI, other, checkOutBtn_}));
  col->addStretch(1);
  return page;
}

// Redraws every card from data_, the rights in p_ and the held scan. It replaces lists instead of
// adding to them, so it can be called at any time and any number of times. The typed amounts,
// notes and guest text fields are not touched.
void GuestFolioScreen::refresh() {
  if (!data_) return;
  const FolioFigures f = figures();
  const bool isClosed = closed();
  const double due = f.due();
  const bool owed = HotelBalance::owed(due);

  closedNote_->setVisible(isClosed);
  stayTile_->setValue(Money::fromUnits(f.roomTotal).document());
  extrasTile_->setValue(Money::fromUnits(f.extras).document());
  paidTile_->setValue(Money::fromUnits(f.paid()).document());
  // An overpaid folio, say with -20 due, shows 0 in green; a balance that counts as owed shows its
  // amount in red.
  dueTile_->setValue(Money::fromUnits(owed ? due : 0).document());
  dueTile_->setColor(owed ? HsC::red : HsC::green);
  editCard_->setVisible(editable());

  historyCard_->setVisible(!data_->changes.isEmpty());
  historyTitle_->setData(u"سجل التعديلات ("_s + QString::number(data_->changes.size()) + u')');
  // One list serves the cards in turn, so it must be cleared before each is filled.
  QList<FolioLine> lines;
  for (const Row &c : data_->changes) {
    const QString detail = text(c, "detail");
    QString sub = Folio::changeWhen(text(c, "created_at"));
    if (!text(c, "reason").isEmpty()) sub += u" · "_s + text(c, "reason");
    // A change the backend refused (or holds with a refused write) was not done: the stay's
    // dates and totals went back, so it says so instead of its amount, and whether it was
    // refused or never sent.
    if (data_->unsentChanges.contains(text(c, "id"))) {
      lines.append({Folio::changeKindLabel(text(c, "kind")) + u" · "_s + detail,
                    sub + u" · "_s + Folio::unsentChangeNote(*data_, text(c, "id")), u"—"_s,
                    HsC::muted, false});
      continue;
    }
    lines.append({Folio::changeKindLabel(text(c, "kind")) + u" · "_s + detail,
                  sub,
                  Folio::changeDelta(c.value("delta")),
                  {},
                  true});
  }
  history_->setLines(lines);

  // Looks the entry up by its key, which keeps the box in step with docType_ whatever the order of
  // the entries.
  docTypeBox_->setCurrentIndex(docTypeBox_->findData(docType_));
  pickBtn_->setText(docPath_.isEmpty() ? u"اختيار صورة الوثيقة"_s : u"تغيير صورة الوثيقة"_s);
  scanView_->setVisible(!scan_.isEmpty());
  if (!scan_.isEmpty()) {
    QPixmap pix;
    pix.loadFromData(scan_);
    // Scaled for display alone; scan_ keeps the full bytes. A stored 1600 by 1200 picture is drawn
    // at 260 by 195.
    if (!pix.isNull()) scanView_->setPixmap(pix.scaledToWidth(260, Qt::SmoothTransformation));
  }

  companionsCard_->setVisible(!data_->companions.isEmpty());
  companionsTitle_->setData(u"النزلاء المرافقون ("_s + QString::number(data_->companions.size()) +
                            u')');
  lines.clear();
  for (const Row &c : data_->companions)
    lines.append({u"👤 "_s + text(c, "full_name"), text(c, "doc_number"), {}, {}, true});
  companions_->setLines(lines);

  // A payment, a charge or an adjustment the backend refused (or holds with a refused write)
  // was not recorded: listed with what was asked and why, not as done, and counted nowhere.
  const auto unsentLine = [this](const Row &r, const QString &title, double amount) {
    // The amount moves into the small text beside the reason, and a dash takes the amount's place,
    // so the row can't be mistaken for one that counts.
    return FolioLine{title,
                     Money::fromUnits(amount).document() + u" · "_s +
                         Folio::unsentRowNote(*data_, text(r, "id")),
                     u"—"_s, HsC::muted, false};
  };
  lines.clear();
  for (const Row &c : data_->charges) {
    QString title = Folio::categoryLabel(text(c, "category"));
    if (!text(c, "note").isEmpty()) title += u" · "_s + text(c, "note");
    if (data_->unsentCharges.contains(text(c, "id")))
      lines.append(unsentLine(c, title, amountOf(c)));
    else
      lines.append({title, {}, Money::fromUnits(amountOf(c)).document()});
  }
  charges_->setLines(lines);
  charges_->setVisible(!lines.isEmpty());
  noCharges_->setVisible(lines.isEmpty());
  // A closed folio takes no more charges, but those it has remain listed.
  chargeForm_->setVisible(!isClosed);

  receiptsCard_->setVisible(p_.canPay);
  lines.clear();
  // Money paid before the stay has no payment row of its own, so it gets a line built from the
  // figures, placed first.
  if (f.prepaid > 0)
    lines.append({u"مدفوع مسبقاً (زنتافو / مقدّم)"_s, {}, Money::fromUnits(f.prepaid).document()});
  for (const Row &a : data_->adjustments) {
    // Refunds are money going back, so they belong among the receipts; discounts move no money and
    // appear just in the adjustments card.
    if (text(a, "kind") != u"refund"_s) continue;
    const QString title = u"استرداد · "_s + text(a, "reason");
    if (data_->unsentAdjustments.contains(text(a, "id")))
      lines.append(unsentLine(a, title, -amountOf(a)));
    else
      lines.append({title, {}, Money::fromUnits(-amountOf(a)).document(), HsC::red});
  }
  for (const Row &p : data_->payments) {
    const QString title = Folio::payLabel(text(p, "method"));
    if (data_->unsentPayments.contains(text(p, "id")))
      lines.append(unsentLine(p, title, amountOf(p)));
    else
      lines.append({title, {}, Money::fromUnits(amountOf(p)).document()});
  }
  receipts_->setLines(lines);
  receipts_->setVisible(!lines.isEmpty());
  // Stays available after check-out while a balance is owed, so that a guest who left with a debt
  // can still settle it.
  paymentForm_->setVisible(!isClosed || owed);
  const bool credit = method_->currentData().toString() == u"agency_credit"_s;
  // Rebuilding the list drops the selection, and refresh() runs on each method change and read, so
  // the chosen id is remembered and selected again.
  const QString chosen = agency_->currentData().toString();
  agency_->clear();
  for (const HotelAgency &a : data_->agencies)
    agency_->addItem(a.name, a.id);
  // An agency that is no longer listed, or none chosen yet, gives index -1. The box then shows no
  // choice, and addPayment() asks for one instead of charging the first entry.
  agency_->setCurrentIndex(agency_->findData(chosen));
  noAgency_->setVisible(credit && data_->agencies.isEmpty());
  agencyRow_->setVisible(credit && !data_->agencies.isEmpty());

  adjCard_->setVisible(p_.canDiscount);
  lines.clear();
  // Lists both kinds here, so a refund appears in this card as well as among the receipts. Both
  // lower what was charged or kept, so both are shown as negative.
  for (const Row &a : data_->adjustments) {
    const bool discount = text(a, "kind") == u"discount"_s;
    const QString title = (discount ? u"خصم · "_s : u"استرداد · "_s) + text(a, "reason");
    if (data_->unsentAdjustments.contains(text(a, "id")))
      lines.append(unsentLine(a, title, -amountOf(a)));
    else
      lines.append({title, {}, Money::fromUnits(-amountOf(a)).document(), HsC::red});
  }
  adjustments_->setLines(lines);
  adjustments_->setVisible(!lines.isEmpty());
  noAdjustments_->setVisible(lines.isEmpty());
  // Discounts and refunds can't be added once the guest has checked out, even if a balance
  // remains.
  adjForm_->setVisible(!isClosed);

  // Needs both the right and an in-house stay, so the button goes away after the check-out has
  // been read back.
  checkOutBtn_->setVisible(p_.canCheckOut && inHouse());
}

// Locks or unlocks the page's content around an action. It is a plain switch, not a counter, so
// callers test busy_ before turning it on.
void GuestFolioScreen::setBusy(bool on) {
  busy_ = on;
  content_->setEnabled(!on);
  // Runs a sync's read that was held back during the action. It must come after busy_ is cleared,
  // or pulled() would just note it again.
  if (!on && pullPending_) pulled();
}
