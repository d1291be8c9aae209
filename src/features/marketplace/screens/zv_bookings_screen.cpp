/*
 * Shows a hotel's marketplace bookings as numbered pages in one stack: -1 the menu, 0 the
 * bookings, 1 the wallet, 3 the contract, 4 the period's summary and 5 to 8 the listing's
 * sections. load() fetches the period's bookings into rows_, and loadProv() the hotel's standing
 * on the marketplace; the draw methods then clear their column and build it again from those
 * members. A timer repeats both loads while the screen lives. Answers to bookings go through
 * coroutines (openPopup, cancelBooking, setAccepting) that wait for a dialog or the service, check
 * that the screen still exists, then reload or redraw. The controller may be null: the screen then
 * still lists bookings but offers no action on them.
 */
#include "features/marketplace/screens/zv_bookings_screen.h"

#include "core/navigator.h"
#include "core/ui/card.h"
#include "core/ui/drop_box.h"
#include "core/ui/form_dialog.h"
#include "core/ui/hs_pill.h"
#include "core/ui/hs_snack_bar.h"
#include "core/ui/hs_style.h"
#include "core/ui/page_bar.h"
#include "core/ui/text.h"
#include "core/ui/view_kit.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/money.h"
#include "features/marketplace/hotel_zv_service.h"
#include "features/marketplace/screens/hotel_platform_contract_screen.h"
#include "features/marketplace/screens/hotel_zv_section_screen.h"
#include "features/marketplace/screens/hotel_zv_wallet_screen.h"
#include "features/marketplace/screens/zv_booking_list.h"
#include "features/marketplace/screens/zv_booking_popup.h"
#include "features/marketplace/screens/zv_kit.h"
#include "features/marketplace/zv_desk.h"
#include "features/stays/hotel_system_service.h"
#include "features/stays/hs_controller.h"
#include "offline/reply.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using zvk::chip;
using zvk::clear;
using zvk::ink;
using zvk::scrolled;
using zvk::text;
using ZvSwitch = zvk::Switch;

// Stands its children side by side from a width on, stacked below it.
class SideBySide : public QWidget {
public:
  explicit SideBySide(int from) : from_(from) {
    box_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(10);
  }
  // The equal stretch of 1 gives the children the same share of the width, or of the height when
  // they are stacked.
  void add(QWidget *w) { box_->addWidget(w, 1); }

protected:
  void resizeEvent(QResizeEvent *e) override {
    // Chosen again on each resize: with from_ at 620, a width of 620 stands the children in a row
    // and 619 stacks them. LeftToRight is mirrored by Qt under a right-to-left parent, so the
    // first child added stands at the right.
    box_->setDirection(width() >= from_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    QWidget::resizeEvent(e);
  }

private:
  int from_;
  QBoxLayout *box_;
};

} // namespace

// Builds the fixed pages, starts the timer, then draws and loads. c_ is read from o_, not from the
// moved-from parameter, so o_ has to be declared before c_ in the class. The contract and the
// listing's sections are not built here but by ensurePage() when first opened.
ZvBookingsScreen::ZvBookingsScreen(Options options, QWidget *parent)
    : QWidget(parent), o_(std::move(options)), c_(o_.controller) {
  setObjectName(QStringLiteral("zvBookings"));
  setLayoutDirection(Qt::RightToLeft);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#zvBookings{background:%1;}").arg(HsC::bg.name()));
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // A page of its own carries the title in its bar, with the way back; the
  // menu's row then holds only the period and the refresh.
  if (!o_.embedded) {
    // The bar's callback holds a guarded pointer, so a click that comes after the screen is gone
    // does nothing.
    QPointer<ZvBookingsScreen> self = this;
    outer->addWidget(vk::appBar(QStringLiteral("حجوزات زنتافو"), [self] {
      if (Navigator *nav = Navigator::instance(); nav && self) nav->remove(self);
    }));
  }
  auto *col = new QVBoxLayout;
  col->setContentsMargins(o_.embedded ? 0 : 18, o_.embedded ? 0 : 14, o_.embedded ? 0 : 18, 10);
  col->setSpacing(10);
  outer->addLayout(col, 1);
  stack_ = new QStackedWidget;
  col->addWidget(stack_, 1);

  // Page numbers are not stack positions, so stackIndex_ maps one to the other. For an owner the
  // menu, bookings, wallet and summary get positions 0, 1, 2 and 3; without the wallet the summary
  // gets 2. Go through the map rather than passing a page number to the stack.
  const auto addPage = [this](int number, QWidget *w) {
    stackIndex_.insert(number, stack_->addWidget(w));
  };
  // The menu.
  {
    auto *content = new QWidget;
    menuBody_ = new QVBoxLayout(content);
    menuBody_->setContentsMargins(0, 0, 0, 0);
    menuBody_->setSpacing(12);
    auto *page = new QWidget;
    auto *pc = new QVBoxLayout(page);
    pc->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout;
    if (o_.embedded) {
      head->addWidget(text(QStringLiteral("حجوزات زنتافو"), ink(14, 800)), 1);
    } else {
      head->addStretch(1);
    }
    head->addWidget(periodBox());
    auto *refresh = new QPushButton(QStringLiteral("⟳"));
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setToolTip(QStringLiteral("تحديث"));
    refresh->setStyleSheet(HsC::ghostBtn().styleSheet());
    // Not silent, so the list shows its loading message. wallet_ is null unless the user was the
    // owner at construction, hence the test.
    connect(refresh, &QPushButton::clicked, this, [this] {
      load();
      loadProv();
      if (wallet_) wallet_->load();
    });
    head->addWidget(refresh);
    pc->addLayout(head);
    pc->addWidget(scrolled(content), 1);
    addPage(-1, page);
  }
  // The bookings.
  {
    auto *page = new QWidget;
    auto *pc = new QVBoxLayout(page);
    pc->setContentsMargins(0, 0, 0, 0);
    pc->setSpacing(10);
    pc->addWidget(pageHeader(QStringLiteral("الحجوزات"), true));
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(QStringLiteral("بحث بالاسم أو الرمز أو الهاتف"));
    search_->setClearButtonEnabled(true);
    search_->setStyleSheet(QStringLiteral("QLineEdit{background:white;border:1px solid %1;border-radius:10px;padding:8px 10px;}")
                               .arg(HsC::line.name()));
    // Typing filters the rows already loaded and fetches nothing. The field lies outside
    // listBody_, because drawList() clears that column on each keystroke and would take the field
    // and its focus with it.
    connect(search_, &QLineEdit::textChanged, this, [this] { drawList(); });
    // Holds what stands above the rows: the alert, the group pills, and the loading, error or
    // no-match message. drawList() refills it through listBody_.
    listTop_ = new QWidget;
    listBody_ = new QVBoxLayout(listTop_);
    listBody_->setContentsMargins(0, 0, 0, 0);
    listBody_->setSpacing(8);
    // The rows: a model read by a view, one card painted per booking; only
    // the open row has widgets (its details).
    model_ = new ZvBookingModel(this);
    // The delegate calls back into details() to make the widgets of the open row, handing over the
    // parent they must live under.
    delegate_ = new ZvBookingDelegate(
        [this](const ZvBooking &b, QWidget *parent) { return details(b, parent); }, this);
    list_ = new QListView;
    list_->setObjectName(QStringLiteral("bookingList"));
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    // Editors are used here to hold a row's details, not to edit, so no click or key may open one;
    // showOpen() does that explicitly.
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setResizeMode(QListView::Adjust);
    // The open row is taller than the others, so the view has to ask for each row's height instead
    // of reusing the first one's.
    list_->setUniformItemSizes(false);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setCursor(Qt::PointingHandCursor);
    list_->setStyleSheet(QStringLiteral("QListView{background:transparent;border:none;}"));
    list_->viewport()->setAutoFillBackground(false);
    // A click on the open row closes it, a click on another row moves the details there. The
    // booking is remembered by id rather than by row number, which filtering or a reload can
    // shift.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex &index) {
      const QString id = index.data(ZvBookingModel::IdRole).toString();
      setOpen(model_->openId() == id ? std::nullopt : std::optional<QString>(id));
    });
    pc->addWidget(search_);
    pc->addWidget(listTop_);
    pc->addWidget(list_, 1);
    addPage(0, page);
  }
  // The wallet: the owner's, alive from the start so that the figures fill in.
  if (owner()) {
    auto *page = new QWidget;
    auto *pc = new QVBoxLayout(page);
    pc->setContentsMargins(0, 0, 0, 0);
    pc->addWidget(pageHeader(QStringLiteral("المحفظة"), false));
    QPointer<ZvBookingsScreen> self = this;
    // The wallet reports its figures whenever it has them. They are kept in balance_ and held_
    // even while another page is shown, and the menu is redrawn at once only if it is the page in
    // view; otherwise showPage() redraws it on the way back.
    wallet_ = new HotelZvWalletScreen(o_.pid, true, [self](double balance, double held, int) {
      if (!self) return;
      self->balance_ = balance;
      self->held_ = held;
      if (self->page_ == -1) self->drawMenu();
    });
    pc->addWidget(wallet_, 1);
    addPage(1, page);
  }
  // The summary.
  {
    auto *page = new QWidget;
    auto *pc = new QVBoxLayout(page);
    pc->setContentsMargins(0, 0, 0, 0);
    pc->addWidget(pageHeader(QStringLiteral("ملخص الفترة"), true));
    auto *content = new QWidget;
    summaryBody_ = new QVBoxLayout(content);
    summaryBody_->setContentsMargins(0, 0, 0, 0);
    pc->addWidget(scrolled(content), 1);
    addPage(4, page);
  }

  // Each tick reloads the bookings silently. The marketplace standing is asked for on every fifth
  // tick (5, 10, 15 and so on), as tick_ is raised before it is tested.
  timer_ = new QTimer(this);
  timer_->setInterval(kTickMs);
  connect(timer_, &QTimer::timeout, this, [this] {
    load(true);
    if (++tick_ % 5 == 0) loadProv();
  });
  timer_->start();
  // The menu depends on the controller's rights, commission and accepting flag, so it follows its
  // changes. Other pages need no redraw here, as showPage() redraws when they are opened.
  if (c_) connect(c_, &HsController::changed, this, [this] {
    if (page_ == -1) drawMenu();
  });
  // Must come after the pages are built, since the draw methods use menuBody_, listBody_,
  // summaryBody_, model_, list_ and search_ without testing them. The two loads run on by
  // themselves and draw again when their answers arrive.
  redraw();
  load();
  loadProv();
}

// Stops the ticks before the members that load() works on are torn down.
ZvBookingsScreen::~ZvBookingsScreen() {
  timer_->stop();
}

// Without a controller nobody counts as the owner, so the wallet page, its tile and the balance
// figures are left out.
bool ZvBookingsScreen::owner() const {
  return c_ && c_->access.isOwner;
}

// Finance figures: the owner, or a user holding the settings right; a
// permission map that is empty or unread grants nothing.
bool ZvBookingsScreen::fin() const {
  // With no controller to ask, the flag given by whoever opened the screen decides.
  if (!c_) return o_.finance;
  return c_->access.isOwner || c_->access.can(QStringLiteral("set"));
}

// The same right as fin() while there is a controller, but without one this refuses, whatever the
// finance option says: seeing figures can be granted by the opener, changing settings cannot.
bool ZvBookingsScreen::canSet() const {
  return c_ && (c_->access.isOwner || c_->access.can(QStringLiteral("set")));
}

// The marketplace's own last answer wins. Until one has arrived the desk's copy stands in, and
// with no desk either the hotel is taken to be accepting.
bool ZvBookingsScreen::acceptingNow() const {
  if (accepting_) return *accepting_;
  return c_ ? c_->acceptPlatform : true;
}

// A message from a coroutine that ends while the screen is hidden is dropped rather than shown
// over something else.
void ZvBookingsScreen::toast(const QString &t, int ms) {
  if (isVisible()) hs::toastPlain(this, t, ms);
}

// Makes a new box on each call, for the menu and for the pages whose header carries a period. Each
// is noted in periodBoxes_ so that setPeriod() can keep them showing the same choice.
QComboBox *ZvBookingsScreen::periodBox() {
  auto *box = new DropBox;
  box->setObjectName(QStringLiteral("period"));
  box->setStyleSheet(QStringLiteral("QComboBox{background:white;border:1px solid %1;border-radius:10px;"
                                    "padding:6px 10px;min-width:110px;}"
                                    "QComboBox::drop-down{border:none;}")
                         .arg(HsC::line.name()));
  for (const auto &[key, label] : ZvHub::periods())
    box->addItem(label, key);
  // findData() gives -1 for a period that is not in the list; the box then shows its first entry
  // instead of standing empty.
  box->setCurrentIndex(std::max(0, box->findData(period_)));
  // Listens to activated, which Qt sends for the user's choice and not for setCurrentIndex(). With
  // currentIndexChanged, setPeriod() moving the other boxes would call itself again through them.
  connect(box, &QComboBox::activated, this,
          [this, box](int i) { setPeriod(box->itemData(i).toString()); });
  periodBoxes_ << box;
  return box;
}

// The row on top of a page: the way back to the menu, the title, the period box if the page's
// content depends on it, and a refresh that repeats the same loads as the menu's.
QWidget *ZvBookingsScreen::pageHeader(const QString &title, bool period) {
  auto *w = new QWidget;
  auto *h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  auto *back = new QPushButton(QStringLiteral("→"));
  back->setObjectName(QStringLiteral("back"));
  back->setToolTip(QStringLiteral("العودة إلى حجوزات زنتافو"));
  back->setStyleSheet(HsC::ghostBtn().styleSheet());
  connect(back, &QPushButton::clicked, this, [this] { showPage(-1); });
  h->addWidget(back);
  h->addWidget(text(title, ink(14, 800)), 1);
  if (period) h->addWidget(periodBox());
  auto *refresh = new QPushButton(QStringLiteral("⟳"));
  refresh->setToolTip(QStringLiteral("تحديث"));
  refresh->setStyleSheet(HsC::ghostBtn().styleSheet());
  connect(refresh, &QPushButton::clicked, this, [this] {
    load();
    loadProv();
    if (wallet_) wallet_->load();
  });
  h->addWidget(refresh);
  return w;
}

// Asked both when the tiles are drawn and when a section is first built, so a section has no tile
// and no page for a user without the right.
bool ZvBookingsScreen::canManage() const {
  return c_ && c_->canPage(QStringLiteral("zvsec"));
}

bool ZvBookingsScreen::canContract() const {
  return c_ && c_->canPage(QStringLiteral("contract"));
}

// Gives null for a page that does not exist yet; it does not build one.
QWidget *ZvBookingsScreen::pageWidget(int page) const {
  return stackIndex_.contains(page) ? stack_->widget(stackIndex_.value(page)) : nullptr;
}

// Builds the contract or a listing section the first time it is opened and leaves it in the stack,
// so later visits find the same widget. Returns false for a number it does not know or a page the
// user may not open, and showPage() then stays where it is.
bool ZvBookingsScreen::ensurePage(int page) {
  if (stackIndex_.contains(page)) return true;
  static const QStringList sections = {QStringLiteral("prop"), QStringLiteral("rooms"), QStringLiteral("disc"),
                                       QStringLiteral("pol")};
  static const QStringList titles = {QStringLiteral("العقار"), QStringLiteral("أنواع الغرف"), QStringLiteral("الخصومات"),
                                     QStringLiteral("سياسة إلغاء الحجز")};
  QWidget *body = nullptr;
  QString title;
  if (page == 3 && canContract()) {
    title = QStringLiteral("العقد الإلكتروني");
    body = new HotelPlatformContractScreen(o_.pid, o_.hotelName, o_.onContractChanged);
    body->setObjectName(QStringLiteral("contract_in_zv"));
  } else if (page >= 5 && page <= 8 && canManage()) {
    // Sections start at page 5, so page 7 takes index 2 of both lists, "disc" with its title. The
    // two lists must keep the same order and length, and the range tested above must grow with
    // them.
    title = titles.at(page - 5);
    HotelZvSectionScreen::Options so;
    so.pid = o_.pid;
    so.controller = c_;
    so.canSet = canSet();
    so.section = sections.at(page - 5);
    // The section calls this back at a time of its own choosing, hence the guarded pointer.
    QPointer<ZvBookingsScreen> self(this);
    so.onOpenBookings = [self] {
      if (self) self->showPage(0);
    };
    body = new HotelZvSectionScreen(so);
    body->setObjectName(QStringLiteral("zvsec_") + so.section);
  }
  if (!body) return false;
  auto *w = new QWidget;
  auto *pc = new QVBoxLayout(w);
  pc->setContentsMargins(0, 0, 0, 0);
  pc->setSpacing(10);
  pc->addWidget(pageHeader(title, false));
  pc->addWidget(body, 1);
  stackIndex_.insert(page, stack_->addWidget(w));
  return true;
}

// Switches the stack and redraws everything, so that a page shows what was loaded while it was
// hidden. A page that cannot be opened leaves the current one in place.
void ZvBookingsScreen::showPage(int page) {
  if (!stackIndex_.contains(page) && !ensurePage(page)) return;
  // Worked out before page_ is overwritten: it is true when coming from another page, not when the
  // menu is asked for while already shown.
  const bool backToMenu = page == -1 && page_ != -1;
  page_ = page;
  stack_->setCurrentIndex(stackIndex_.value(page));
  redraw();
  // A listing page may have changed what the accepting card says (a saved property waits
  // for review, hidden from the guests meanwhile).
  if (backToMenu) loadProv();
}

// The first show loads nothing because the constructor already did. Spontaneous shows come from
// the window system, such as a minimised window being restored, and mean no page was opened over
// this one.
void ZvBookingsScreen::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Shown again after a page over it closed: the listing may have been changed there.
  if (shownBefore_ && !event->spontaneous()) loadProv();
  shownBefore_ = true;
}

// An empty period falls back to the month. The boxes are set first, then the bookings are loaded
// with the loading message, as the rows on screen belong to the former period.
void ZvBookingsScreen::setPeriod(const QString &period) {
  period_ = period.isEmpty() ? QStringLiteral("month") : period;
  for (const auto &box : std::as_const(periodBoxes_))
    if (box) box->setCurrentIndex(std::max(0, box->findData(period_)));
  load();
}

// Only the choice of rows changes, so the list is drawn from rows_ without fetching.
void ZvBookingsScreen::setFilter(const QString &group) {
  filter_ = group;
  drawList();
}

// Takes the id of the booking to open, or none to close the open one. The model keeps the choice
// and showOpen() makes the view follow it.
void ZvBookingsScreen::setOpen(const std::optional<QString> &id) {
  model_->setOpen(id);
  showOpen();
}

// Brings the view's editors in line with the model's open row: others are closed first, then the
// open row gets its details. Safe to repeat, so drawList() ends with it too.
void ZvBookingsScreen::showOpen() {
  // After a listing the view has let go of every row's details already.
  for (int r = 0; r < model_->rowCount(); ++r) {
    const QModelIndex index = model_->index(r);
    if (list_->isPersistentEditorOpen(index) && r != model_->openRow()) {
      list_->closePersistentEditor(index);
      // The row's height changes when its details go, and the view lays rows out again only when
      // told; without the signal a gap would remain.
      emit delegate_->sizeHintChanged(index);
    }
  }
  const int open = model_->openRow();
  // No booking is open, or the open one is not among the listed rows.
  if (open < 0) return;
  const QModelIndex index = model_->index(open);
  // A row whose details are already open keeps its widgets, instead of having them asked for a
  // second time.
  if (!list_->isPersistentEditorOpen(index)) list_->openPersistentEditor(index);
  emit delegate_->sizeHintChanged(index);
  list_->scrollTo(index);
}

// The bookings that count towards the money, in the order of rows_. The menu's figures and the
// summary both start from here, so their totals agree.
QList<ZvBooking> ZvBookingsScreen::counting() const {
  QList<ZvBooking> out;
  for (const ZvBooking &b : rows_)
    if (b.counts()) out << b;
  return out;
}

// Fetches the period's bookings with the names of their room types and replaces rows_ in one go. A
// silent load leaves the current rows on screen until the answer comes; otherwise the loading
// message replaces them.
QCoro::Task<void> ZvBookingsScreen::load(bool silent) {
  QPointer<ZvBookingsScreen> self = this;
  if (!silent) {
    loading_ = true;
    redraw();
  }
  try {
    // The months begin at the hotel's midnight.
    const auto [from, to] =
        ZvHub::bounds(period_, BusinessClock::hotelNow());
    // A copy held by the coroutine. Between the two waits below nothing of the screen is touched,
    // so one test of self after both is enough; a member read between them would need its own.
    const QString pid = o_.pid;
    const QDateTime start = from;
    const std::optional<QDateTime> end = to;
    const Rows rows = co_await HotelSystemService::fetchZvBookings(pid, start, end);
    const QMap<QString, QString> names = co_await HotelSystemService::fetchRoomTypeNames(pid);
    if (!self) co_return;
    // An unset commission counts as 0 percent, which makes the fee figures zero rather than hiding
    // them.
    const double rate = c_ ? c_->commissionRate.value_or(0) : 0;
    // Filled aside and assigned when complete, so a failure halfway leaves rows_ as it was. A room
    // type whose name was not delivered gets the general word for a room.
    QList<ZvBooking> next;
    for (const Row &r : rows)
      next << ZvBooking{r, names.value(reply::text(r.value("room_type_id")), QStringLiteral("غرفة")), rate};
    rows_ = next;
    loading_ = false;
    err_ = false;
  } catch (...) {
    // The wait can also end in an exception after the screen was closed, so the test is needed on
    // this path as well.
    if (!self) co_return;
    loading_ = false;
    // A failure takes over the list only when there is nothing to show. With 12 rows loaded, a
    // failed tick leaves the 12 on screen; with none, the error and its retry appear.
    err_ = rows_.isEmpty();
  }
  redraw();
}

// Asks for the hotel's full marketplace data and, if that fails, for its status and accepting flag
// alone. If both fail the last known values stay and nothing is shown, since the timer asks again.
QCoro::Task<void> ZvBookingsScreen::loadProv() {
  QPointer<ZvBookingsScreen> self = this;
  const QString pid = o_.pid;
  try {
    ZvData d = co_await HotelZvService::load(pid);
    if (!self) co_return;
    // The two values are read before d is moved into data_ on the last step; moving it earlier
    // would leave them to be read from an emptied object.
    provStatus_ = d.providerStatus;
    accepting_ = d.accepting;
    data_ = std::move(d);
    if (page_ == -1) drawMenu();
    // Without this return a successful load would go on into the fallback request below.
    co_return;
  } catch (...) {
  }
  // The fallback stands after the handler because C++ allows no co_await inside a catch block. It
  // refreshes the status and the flag but leaves data_ at its last full answer.
  try {
    const auto state = co_await HotelZvService::providerState(pid);
    if (!self) co_return;
    provStatus_ = state.status;
    accepting_ = state.accepting;
    if (page_ == -1) drawMenu();
  } catch (...) {
  }
}

// Changes the accepting state on the marketplace first, then the desk's copy. While it runs busy_
// refuses a second change, and the redraw shows the switch disabled.
QCoro::Task<void> ZvBookingsScreen::setAccepting(bool on) {
  if (!c_ || busy_) co_return;
  QPointer<ZvBookingsScreen> self = this;
  // Guarded apart from the screen: the desk's flag must follow the marketplace even if the screen
  // is closed during the wait.
  QPointer<HsController> desk = c_;
  busy_ = true;
  drawMenu();
  const QString pid = o_.pid;
  bool done = false;
  try {
    co_await HotelZvService::setAccepting(pid, on);
    done = true;
  } catch (...) {
  }
  // Saving the desk's copy has its own handler, so that its failure is not reported as a failure
  // of the change itself, which the marketplace has already made.
  if (done) {
    try {
      co_await HotelZvService::keepAccepting(pid, on);
    } catch (...) {
      // The marketplace has the new value; the desk's copy follows at the next load.
    }
    if (desk) desk->acceptPlatform = on;
  }
  // From here on members are used, so a closed screen ends the work; the desk was already updated
  // above.
  if (!self) co_return;
  if (done) {
    accepting_ = on;
    loadProv();
    toast(!on ? QStringLiteral("توقف ظهور فندقك للزبائن")
              : provStatus_ == QLatin1String("pending")
                  ? QStringLiteral("أُرسل طلب انضمامك لإدارة زنتافو، وسيظهر فندقك للزبائن بعد الموافقة")
                  : QStringLiteral("تم تفعيل قبول طلبات زنتافو"));
  } else {
    toast(QStringLiteral("تعذّر تغيير الحالة. تحقق من الاتصال بالإنترنت ثم أعد المحاولة."));
  }
  // Cleared before the redraw, or the new switch would be drawn disabled. After a failure
  // accepting_ is unchanged, so the redraw also puts the switch back from where the click had
  // moved it.
  busy_ = false;
  drawMenu();
}

// Opens the booking popup for one booking. It takes the booking by value because the coroutine
// outlives the click that started it, and rows_ may be replaced meanwhile.
QCoro::Task<void> ZvBookingsScreen::openPopup(ZvBooking b) {
  if (!c_) co_return;
  QPointer<ZvBookingsScreen> self = this;
  std::optional<QString> resId;
  // The popup works on the desk's reservations, not on marketplace bookings, so the one carrying
  // this booking's id is looked up first. It may not have reached the desk yet, and the user is
  // then told to refresh.
  for (const HsReservation &r : c_->reservations)
    if (r.bookingId == b.id()) {
      resId = r.id;
      break;
    }
  if (!resId) {
    toast(QStringLiteral("الحجز غير ظاهر في المنظومة بعد، حدّث الصفحة."), 4000);
    co_return;
  }
  const QStringList ids{*resId};
  co_await ZvBookingPopup::show(this, *c_, ids);
  // The popup's answer is not looked at: whatever happened in it, the rows are read again without
  // the loading message.
  if (self) co_await self->load(true);
}

// Asks for a reason, cancels through the desk and tells what was refunded. Each wait is followed
// by a test of self, as the screen can close under the dialog or during the request.
QCoro::Task<void> ZvBookingsScreen::cancelBooking(ZvBooking b) {
  if (!c_) co_return;
  QPointer<ZvBookingsScreen> self = this;
  auto *dlg = new FormDialog(QStringLiteral("إلغاء الحجز"), this, 380);
  dlg->setObjectName(QStringLiteral("cancelDialog"));
  dlg->body()->addWidget(text(b.name() + QStringLiteral(" · ") + b.code(), ink(0, 800)));
  // Tells the user beforehand what happens to the money: the full amount goes back for a
  // refundable booking, nothing for one not paid through the app.
  auto *refund = b.refundable()
                     ? text(QStringLiteral("سيُعاد مبلغ ") + ZvHub::m(b.amount()) +
                                QStringLiteral(" كاملًا إلى محفظة الزبون، وتُحرَّر الغرفة إن كانت معيّنة."),
                            ink(0, 600, HsC::green))
                     : text(QStringLiteral("هذا الحجز غير مدفوع عبر التطبيق، فلن يُعاد أي مبلغ."),
                            ink(0, 500, HsC::muted));
  refund->setObjectName(QStringLiteral("refundNote"));
  dlg->body()->addWidget(refund);
  auto *reason = new QPlainTextEdit;
  reason->setObjectName(QStringLiteral("reason"));
  // Three lines of text in the field's own font, plus 16 pixels for its frame and margins.
  reason->setFixedHeight(reason->fontMetrics().lineSpacing() * 3 + 16);
  dlg->addField(QStringLiteral("سبب الإلغاء (إلزامي)"), reason);
  dlg->setButtons(QStringLiteral("تراجع"), QStringLiteral("تأكيد الإلغاء"), true);
  // An empty string lets the dialog pass, any other is shown as the objection. Spaces around do
  // not count: " ab " has 2 characters and is refused, "abc" is accepted.
  dlg->setCheck([reason] {
    return reason->toPlainText().trimmed().size() >= 3 ? QString() : QStringLiteral("اكتب سبب الإلغاء");
  });
  // Put off to the next turn of the event loop, when the dialog has been shown and can take the
  // focus. Naming the field as context drops the call if the field is gone by then.
  QTimer::singleShot(0, reason, [reason] { reason->setFocus(); });
  const auto asked = co_await dlg->ask();
  // Ends without cancelling when the dialog was dismissed or declined. The controller is tested
  // again because it was last tested before the wait.
  if (!self || !asked || !*asked || !c_) co_return;
  const QString why = reason->toPlainText().trimmed();
  const QString id = b.id();
  const HsZvCancelResult result = co_await ZvDesk::cancel(*c_, id, why);
  if (!self) co_return;
  if (result.error)
    toast(*result.error);
  else if (result.refunded > 0)
    toast(QStringLiteral("أُلغي الحجز وأُعيد ") + ZvHub::m(result.refunded) + QStringLiteral(" إلى محفظة الزبون."));
  else
    toast(QStringLiteral("أُلغي الحجز."));
  // Read again after a failure too, so the row shows the booking's state as the service has it.
  co_await load(true);
}

// Draws the hidden pages along with the visible one, which is why a change of page or a finished
// load needs no thought about which of them is stale.
void ZvBookingsScreen::redraw() {
  drawMenu();
  drawList();
  drawSummary();
}

// --- the menu

void ZvBookingsScreen::drawMenu() {
  // The menu is built anew each time, so widgets in it must not be kept in members across a call.
  // The accepting card, the next step and the figures are for those who may see finances; the
  // tiles are for everyone and check their own rights.
  clear(menuBody_);
  if (fin()) {
    if (QWidget *card = acceptCard()) menuBody_->addWidget(card);
    if (QWidget *step = nextStep()) menuBody_->addWidget(step);
    menuBody_->addWidget(strip(counting()));
  }
  menuBody_->addWidget(tiles());
  menuBody_->addStretch(1);
}

// The card with the accepting switch, or null without a controller to change it through.
QWidget *ZvBookingsScreen::acceptCard() {
  if (!c_) return nullptr;
  const bool on = acceptingNow();
  const bool pending = provStatus_ == QLatin1String("pending");
  auto *card = new QFrame;
  card->setObjectName(QStringLiteral("acceptCard"));
  card->setStyleSheet(QStringLiteral("QFrame#acceptCard{background:%1;border:1px solid %2;border-radius:14px;}")
                          .arg(on ? QStringLiteral("white") : QStringLiteral("#FFF7E6"), HsC::line.name()));
  auto *h = new QHBoxLayout(card);
  h->setContentsMargins(16, 12, 16, 12);
  auto *texts = new QVBoxLayout;
  texts->addWidget(text(QStringLiteral("قبول الطلبات من زنتافو"), ink(12, 800)));
  texts->addWidget(text(on && pending ? QStringLiteral("طلب انضمامك قيد مراجعة إدارة زنتافو، ويظهر فندقك للزبائن بعد الموافقة.")
                        : on          ? QStringLiteral("يستقبل فندقك حجوزات زنتافو.")
                                      : QStringLiteral("عند الإيقاف لا يظهر فندقك للزبائن ويعمل بمنظومتك وحدها."),
                        ink(0, 500, HsC::muted)));
  h->addLayout(texts, 1);
  // Accepting does not make the hotel visible by itself (its data may wait for review):
  // once the marketplace said, the chip says what the listing's page says.
  const bool hidden = data_ && !data_->visible;
  // The first match decides: accepting with the account pending, accepting but not visible,
  // accepting, and off. A pending account therefore shows its waiting chip even when the listing
  // is hidden too.
  h->addWidget(on && pending ? chip(QStringLiteral("حسابك بانتظار موافقة الإدارة"), HsC::amber, QStringLiteral("acceptChip"))
               : on && hidden ? chip(QStringLiteral("غير ظاهر للزبائن"), HsC::amber, QStringLiteral("acceptChip"))
               : on           ? chip(QStringLiteral("فندقك ظاهر للزبائن"), HsC::green, QStringLiteral("acceptChip"))
                              : chip(QStringLiteral("متوقف · غير ظاهر للزبائن"), HsC::red, QStringLiteral("acceptChip")));
  auto *sw = new ZvSwitch;
  sw->setObjectName(QStringLiteral("acceptSwitch"));
  sw->setChecked(on);
  // Disabled during a change as well as without the right; the tooltip explains the missing right
  // alone.
  sw->setEnabled(canSet() && !busy_);
  if (!canSet()) sw->setToolTip(QStringLiteral("يغيّرها المالك أو من له صلاحية الإعدادات"));
  // clicked comes from the user and not from setChecked() above, so drawing the card cannot start
  // a change. Its value is the state the switch has just moved to.
  connect(sw, &QAbstractButton::clicked, this, [this](bool value) { setAccepting(value); });
  h->addWidget(sw);
  return card;
}

// A card telling the hotel what still stands between it and the guests, or null when nothing does,
// when it is not accepting, or before its data has loaded. The listing's state is judged before
// the account's, as the listing is what the hotel can act on.
QWidget *ZvBookingsScreen::nextStep() {
  if (!data_ || !c_ || !acceptingNow()) return nullptr;
  const ZvData &d = *data_;
  int step = 2;
  QColor tone = HsC::blue;
  QString title, body, action;
  // One finished room type is enough for the listing to be complete.
  const bool ready = std::any_of(d.types.begin(), d.types.end(), [](const ZvType &t) { return t.ready(); });
  if (d.propertyPresent && ready) {
    // A rejected listing stays at step 2, because it has to be edited and sent again; a pending
    // one moves to step 3, where the hotel waits.
    if (d.approval == QLatin1String("rejected")) {
      title = QStringLiteral("رُفضت بيانات الفندق");
      const QString why = d.propertyReason.value_or(QString());
      body = (why.isEmpty() ? QString() : QStringLiteral("السبب: ") + why + QStringLiteral(". ")) +
             QStringLiteral("عدّل البيانات ثم أعد إرسالها للمراجعة.");
      tone = HsC::red;
      action = QStringLiteral("تعديل البيانات وإعادة الإرسال");
    } else if (d.approval == QLatin1String("pending")) {
      title = QStringLiteral("بياناتك قيد مراجعة إدارة زنتافو");
      body = QStringLiteral("سيظهر فندقك للزبائن بعد الموافقة. يمكنك تعديل البيانات في أي وقت، لكن كل تعديل يعيدها إلى المراجعة.");
      tone = HsC::amber;
      step = 3;
    } else if (d.providerStatus == QLatin1String("pending")) {
      title = QStringLiteral("حسابك بانتظار موافقة الإدارة");
      body = QStringLiteral("اعتُمدت بياناتك، وبقيت موافقة الإدارة على الحساب ليظهر الفندق للزبائن.");
      tone = HsC::amber;
      step = 3;
    } else if (d.providerStatus == QLatin1String("rejected")) {
      title = QStringLiteral("رُفض حساب الفندق");
      const QString why = d.providerReason.value_or(QString());
      body = why.isEmpty() ? QStringLiteral("تواصل مع إدارة زنتافو.") : QStringLiteral("السبب: ") + why;
      tone = HsC::red;
      // The decision was the administration's, so it is shown at step 3. No action is set, since
      // there is nothing to open here, and the card ends up without a button.
      step = 3;
    } else {
      // Listing and account have neither a pending nor a rejected state left, so the menu needs no
      // card.
      return nullptr;
    }
  } else {
    title = QStringLiteral("الخطوة التالية: أكمل بيانات الفندق وغرفه");
    body = d.propertyPresent
               ? QStringLiteral("أضف نوع غرفة واحداً على الأقل مع عدد الغرف، ثم أرسله للمراجعة.")
               : QStringLiteral("أدخل وصف الفندق وعنوانه وصوره ثم اضغط «حفظ وإرسال للمراجعة». بعدها أضف نوع غرفة واحداً على الأقل مع عدد الغرف.");
    action = QStringLiteral("فتح بيانات الفندق والغرف");
  }
  auto *f = new QFrame;
  f->setObjectName(QStringLiteral("nextStep"));
  f->setStyleSheet(QStringLiteral("QFrame#nextStep{background:%1;border:1px solid %2;border-radius:14px;}")
                       .arg(HsC::tagBg(tone).name(QColor::HexArgb), tone.name()));
  auto *col = new QVBoxLayout(f);
  col->setContentsMargins(16, 12, 16, 12);
  auto *steps = new QHBoxLayout;
  const QStringList labels = {QStringLiteral("تفعيل القبول"), QStringLiteral("بيانات الفندق وغرفه"),
                              QStringLiteral("موافقة الإدارة")};
  // Steps before the current one are ticked in green, the current one takes the card's tone and
  // later ones stay white. At step 3 the discs read ✓, ✓, 3. Step 1 is ticked in each case, as the
  // card appears only while accepting is on.
  for (int i = 1; i <= 3; ++i) {
    const bool done = i < step, current = i == step;
    auto *disc = new QLabel(done ? QStringLiteral("✓") : QString::number(i));
    disc->setAlignment(Qt::AlignCenter);
    disc->setFixedSize(26, 26);
    const QColor fill = done ? HsC::green : current ? tone : QColor(Qt::white);
    disc->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:13px;border:1px solid %3;font-weight:800;")
                            .arg(fill.name(), done || current ? QStringLiteral("white") : HsC::muted.name(),
                                 done || current ? fill.name() : HsC::line.name()));
    steps->addWidget(disc);
    steps->addWidget(text(labels.at(i - 1), current ? ink(0, 800, tone) : ink(0, 500, done ? HsC::ink : HsC::muted)));
    if (i < 3) steps->addStretch(1);
  }
  col->addLayout(steps);
  col->addWidget(text(title, ink(12, 800, tone)));
  col->addWidget(text(body, ink(0, 500, tone)));
  // A user who may not manage the listing still reads what is missing, but gets no button to a
  // page that would not open.
  if (!action.isEmpty() && canManage()) {
    auto *open = zvk::primary(action, QStringLiteral("openManage"));
    connect(open, &QPushButton::clicked, this, [this] { showPage(5); });
    col->addWidget(open, 0, Qt::AlignLeft);
  }
  return f;
}

// The figures of the given bookings side by side. The net is the sum of amounts less the sum of
// fees: bookings of 100 and 50 with fees of 10 and 5 give 135.
QWidget *ZvBookingsScreen::strip(const QList<ZvBooking> &rows) {
  double total = 0, fee = 0;
  for (const ZvBooking &b : rows) {
    total += b.amount();
    fee += b.fee();
  }
  // Rounded to a whole number for the label alone; the fees come from the bookings themselves and
  // are not computed from this text.
  const QString rate = QString::number(c_ ? c_->commissionRate.value_or(0) : 0, 'f', 0);
  auto *w = new SideBySide(620);
  w->setObjectName(QStringLiteral("figures"));
  // The name serves both as object name and in the style's selector, which confines the background
  // to the frame instead of passing it on to the labels inside. A null action leaves the tile
  // without a button.
  const auto tile = [](const QString &title, const QString &value, const QString &sub,
                       const QColor &tone, QPushButton *action, const QString &name) {
    auto *f = new QFrame;
    f->setObjectName(name);
    f->setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border-radius:14px;}")
                         .arg(name, HsC::tagBg(tone).name(QColor::HexArgb)));
    auto *c = new QVBoxLayout(f);
    c->setContentsMargins(14, 12, 14, 12);
    c->addWidget(text(title, ink(0, 600, HsC::muted)));
    auto *v = text(value, ink(16, 800, tone));
    v->setObjectName(QStringLiteral("value"));
    c->addWidget(v);
    c->addWidget(text(sub, ink(9, 500, HsC::muted)));
    if (action) c->addWidget(action, 0, Qt::AlignRight);
    return f;
  };
  if (owner()) {
    auto *ask = new QPushButton(QStringLiteral("طلب سحب"));
    ask->setObjectName(QStringLiteral("withdraw"));
    ask->setStyleSheet(HsC::primaryBtn().styleSheet() + QStringLiteral("QPushButton:disabled{background:#C9D1E4;}"));
    // Off until the wallet has reported a balance. A reported balance of zero counts as known and
    // enables it.
    ask->setEnabled(balance_.has_value());
    connect(ask, &QPushButton::clicked, this, [this] {
      // The wallet page is brought up first, so that the withdrawal opens over it and not over the
      // menu.
      showPage(1);
      if (wallet_) wallet_->withdraw();
    });
    // A dash means not reported yet, as distinct from a real zero.
    w->add(tile(QStringLiteral("الرصيد القابل للسحب"), balance_ ? ZvHub::m(*balance_) : QStringLiteral("—"),
                QStringLiteral("يُضاف عند تأكيد وصول الزبون"), HsC::green, ask, QStringLiteral("balanceTile")));
    w->add(tile(QStringLiteral("بانتظار وصول الزبائن"), held_ ? ZvHub::m(*held_) : QStringLiteral("—"),
                QStringLiteral("حجوزات مدفوعة ومؤكَّدة (بعد العمولة)"), HsC::amber, nullptr,
                QStringLiteral("heldTile")));
  }
  w->add(tile(QStringLiteral("صافي حجوزات الفترة"), ZvHub::m(total - fee),
              QStringLiteral("%1 حجوزات فعّالة · عمولة %2٪").arg(rows.size()).arg(rate), HsC::blue,
              nullptr, QStringLiteral("netTile")));
  return w;
}

// Builds the menu's buttons in headed groups of two columns, leaving out what the user may not
// open. group() starts a fresh grid that add() then fills, so it must be called before the first
// add().
QWidget *ZvBookingsScreen::tiles() {
  auto *w = new QWidget;
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  QGridLayout *grid = nullptr;
  int n = 0;
  const auto group = [&](const QString &heading) {
    col->addWidget(text(heading, ink(12, 800)));
    grid = new QGridLayout;
    grid->setSpacing(10);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    col->addLayout(grid);
    n = 0;
  };
  // One tile leading to a page. A badge shows from 1 up; dot replaces the number with a small mark
  // and turns the subtitle red.
  const auto add = [&](int page, const QString &title, const QString &sub, int badge, bool dot = false) {
    auto *b = new QPushButton;
    b->setObjectName(QStringLiteral("tile%1").arg(page));
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(72);
    b->setStyleSheet(QStringLiteral("QPushButton{background:white;border:1px solid %1;border-radius:14px;text-align:right;}"
                                    "QPushButton:hover{border-color:%2;}")
                         .arg(HsC::line.name(), HsC::blue.name()));
    auto *h = new QHBoxLayout(b);
    h->setContentsMargins(14, 10, 14, 10);
    auto *texts = new QVBoxLayout;
    auto *t = text(title, ink(12, 800));
    auto *s = text(sub, ink(0, 500, dot ? HsC::red : HsC::muted));
    s->setObjectName(QStringLiteral("sub"));
    // The labels lie over the button and would swallow its clicks; letting mouse events through
    // keeps the whole tile clickable.
    for (QLabel *l : {static_cast<QLabel *>(t), static_cast<QLabel *>(s)}) {
      l->setAttribute(Qt::WA_TransparentForMouseEvents);
      texts->addWidget(l);
    }
    h->addLayout(texts, 1);
    if (badge >= 1 || dot) {
      auto *bd = new QLabel(dot ? QString() : QString::number(badge));
      bd->setObjectName(dot ? QStringLiteral("dot") : QStringLiteral("badge"));
      bd->setAttribute(Qt::WA_TransparentForMouseEvents);
      bd->setAlignment(Qt::AlignCenter);
      if (dot) bd->setFixedSize(10, 10);
      else bd->setMinimumSize(24, 24);
      // The radius is half the smallest size, 5 of 10 for the dot and 12 of 24 for the badge, so a
      // short number sits in a circle and a longer one in a rounded bar.
      bd->setStyleSheet(QStringLiteral("background:%1;color:white;border-radius:%2px;font-weight:800;padding:0 %3px;")
                            .arg(HsC::red.name())
                            .arg(dot ? 5 : 12)
                            .arg(dot ? 0 : 6));
      h->addWidget(bd);
    }
    connect(b, &QPushButton::clicked, this, [this, page] { showPage(page); });
    // Tiles fill the rows in pairs: the third of a group, with n at 2, goes to row 1, column 0.
    grid->addWidget(b, n / 2, n % 2);
    ++n;
  };
  group(QStringLiteral("الحجوزات والمالية"));
  // Counted over the whole period, whatever group or search the list is set to.
  const int act = int(std::count_if(rows_.begin(), rows_.end(), [](const ZvBooking &b) { return b.needsAction(); }));
  add(0, QStringLiteral("الحجوزات"),
      act >= 1 ? QStringLiteral("%1 تحتاج إجراءً").arg(act) : QStringLiteral("طلبات وحجوزات المنصة"), act);
  if (owner())
    add(1, QStringLiteral("المحفظة"),
        balance_ ? QStringLiteral("المتاح ") + Money::fromUnits(*balance_).whole() : QStringLiteral("الرصيد والسحب"), 0);
  if (fin()) add(4, QStringLiteral("ملخص الفترة"), QStringLiteral("الحجوزات الفعّالة والعمولة والصافي"), 0);
  if (canManage()) {
    group(QStringLiteral("إدارة الفندق في زنتافو"));
    add(5, QStringLiteral("العقار"), QStringLiteral("الوصف والموقع والنجوم والمرافق والصور"), 0);
    add(6, QStringLiteral("أنواع الغرف"), QStringLiteral("الغرف والأسعار وفتح الحجز"), 0);
    add(7, QStringLiteral("الخصومات"), QStringLiteral("عروض على أسعار الغرف"), 0);
    add(8, QStringLiteral("سياسة إلغاء الحجز"), QStringLiteral("استرجاع المبلغ للزبون عند الإلغاء"), 0);
  }
  if (canContract()) {
    group(QStringLiteral("العقد"));
    // The contract's tile uses the dot, not a number: there is one contract, and it either waits
    // for a decision or does not.
    add(3, QStringLiteral("العقد الإلكتروني"),
        o_.contractNeedsAction ? QStringLiteral("يحتاج قرارك") : QStringLiteral("العقد والعمولة والبنود"), 0,
        o_.contractNeedsAction);
  }
  return w;
}

// --- the bookings

void ZvBookingsScreen::drawList() {
  // Rebuilds what stands above the rows, then refills the model. Loading comes before an error and
  // an error before the rows; each early return hides the view, which would otherwise keep showing
  // its former rows under the message.
  clear(listBody_);
  const auto listShown = [this](bool shown) {
    list_->setVisible(shown);
    // Without rows the message keeps to the top of the page.
    if (!shown) listBody_->addStretch(1);
    if (auto *pc = qobject_cast<QBoxLayout *>(list_->parentWidget()->layout()))
      pc->setStretchFactor(listTop_, shown ? 0 : 1);
  };
  if (loading_) {
    auto *l = text(QStringLiteral("جارٍ التحميل…"), ink(0, 600, HsC::muted));
    l->setAlignment(Qt::AlignCenter);
    listBody_->addWidget(l);
    listShown(false);
    return;
  }
  if (err_) {
    listBody_->addWidget(vk::loadError(QStringLiteral("تعذّر تحميل الحجوزات. تحقق من الاتصال بالإنترنت."),
                                       [this] { load(); }));
    listShown(false);
    return;
  }
  const int fresh = int(std::count_if(rows_.begin(), rows_.end(), [](const ZvBooking &b) { return b.st() == ZvSt::fresh; }));
  const int paid = int(std::count_if(rows_.begin(), rows_.end(), [](const ZvBooking &b) { return b.st() == ZvSt::paid; }));
  // Counts what waits for the hotel in the whole period, so the alert stays while a filter or
  // search hides those rows.
  if (fresh + paid > 0) {
    auto *alert = new QFrame;
    alert->setObjectName(QStringLiteral("alert"));
    alert->setStyleSheet(QStringLiteral("QFrame#alert{background:%1;border-radius:12px;}").arg(HsC::tagBg(HsC::amber).name(QColor::HexArgb)));
    auto *h = new QHBoxLayout(alert);
    h->setContentsMargins(12, 8, 12, 8);
    h->addWidget(text(QStringLiteral("%1 طلبات بانتظار ردك · %2 مدفوعة بانتظار تأكيدك").arg(fresh).arg(paid), ink(0, 700, HsC::amber)), 1);
    auto *show = new QPushButton(QStringLiteral("عرض الطلبات"));
    show->setObjectName(QStringLiteral("showRequests"));
    show->setStyleSheet(HsC::ghostBtn().styleSheet());
    // Leads to the new requests if there are some, else to the paid bookings. With 2 new and 1
    // paid it opens the new ones; with 0 and 1, the paid.
    connect(show, &QPushButton::clicked, this, [this, fresh] { setFilter(fresh >= 1 ? QStringLiteral("fresh") : QStringLiteral("paid")); });
    h->addWidget(show);
    listBody_->addWidget(alert);
  }
  auto *pills = new QWidget;
  auto *ph = new QHBoxLayout(pills);
  ph->setContentsMargins(0, 0, 0, 0);
  ph->setSpacing(6);
  for (const auto &[key, label] : ZvHub::groups()) {
    // Each pill counts its group over all loaded rows without the search text, so its number can
    // exceed the rows listed below.
    const int count = int(std::count_if(rows_.begin(), rows_.end(), [&](const ZvBooking &b) { return ZvHub::inGroup(b, key); }));
    // The pill is clicked long after this loop has ended, so its callback carries a key of its
    // own.
    const QString k = key;
    auto *pill = new HsPill(label + QStringLiteral("  ") + QString::number(count), filter_ == key,
                            [this, k] { setFilter(k); });
    pill->setObjectName(QStringLiteral("group_") + key);
    ph->addWidget(pill);
  }
  ph->addStretch(1);
  auto *pillScroll = scrolled(pills);
  pillScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  pillScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pillScroll->setFixedHeight(pills->sizeHint().height() + 14);
  pillScroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  pillScroll->viewport()->setAutoFillBackground(false);
  pills->setAutoFillBackground(false);
  pillScroll->setWidgetResizable(true);
  listBody_->addWidget(pillScroll);
  // The model applies the group and the search text. It has to be filled before its row count is
  // tested below.
  model_->relist(rows_, filter_, search_->text());
  if (model_->rowCount() == 0) {
    auto *none = vk::card({text(QStringLiteral("لا توجد حجوزات مطابقة."), ink(0, 600, HsC::muted))});
    none->setObjectName(QStringLiteral("noMatch"));
    listBody_->addWidget(none);
    listShown(false);
    return;
  }
  listShown(true);
  // Relisting made the view drop the open row's details, so they are opened again here; without
  // this the row would stay open in the model but empty on screen.
  showOpen();
}

// Makes the widgets under the open row's card, at the delegate's request. They show the booking as
// it is at that moment; a reload relists the rows and makes them anew.
QWidget *ZvBookingsScreen::details(const ZvBooking &b, QWidget *parent) {
  const ZvSt st = b.st();
  auto *f = new QWidget(parent);
  f->setObjectName(QStringLiteral("details"));
  f->setProperty("bookingId", b.id());
  // The list sets a pointing hand for its rows; the details are not one big button, so the arrow
  // is put back.
  f->setCursor(Qt::ArrowCursor);
  auto *col = new QVBoxLayout(f);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  col->addWidget(zvk::divider());
  auto *grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  int r = 0;
  // Adds a line of label and value and moves r on, so the lines stand in the order of the calls.
  const auto pair = [&](const QString &label, const QString &value, const QColor &c = HsC::ink) {
    grid->addWidget(text(label, ink(0, 500, HsC::muted)), r, 0);
    // A value that starts with no letter ("—", a number, a phone) still
    // reads from the right, under its neighbours.
    const bool startsWithLetter = !value.isEmpty() && value.front().isLetter();
    // U+200F is the right-to-left mark: "—" gets it in front, a value beginning with a letter
    // stays as it is. An empty value gets it too, because the test above must not read the first
    // character of an empty string.
    auto *v = text(startsWithLetter ? value : QChar(0x200F) + value, ink(0, 700, c));
    grid->addWidget(v, r, 1);
    ++r;
    return v;
  };
  // The isolates U+2066 and U+2069 keep the digits and a leading plus of the phone in
  // left-to-right order within the right-to-left line.
  pair(QStringLiteral("الهاتف"), b.phone().isEmpty() ? QStringLiteral("—") : QChar(0x2066) + b.phone() + QChar(0x2069));
  QString guests = QStringLiteral("%1 بالغين").arg(b.adults());
  if (b.children() > 0) guests += QStringLiteral(" · %1 أطفال").arg(b.children());
  pair(QStringLiteral("النزلاء"), guests);
  const QDateTime now = QDateTime::currentDateTime();
  pair(QStringLiteral("وصل الطلب"), ZvHub::ago(b.createdAt(), now) + QStringLiteral(" · ") + ZvHub::dt(b.createdAt()));
  pair(QStringLiteral("قُبل في"), ZvHub::dt(b.acceptedAt()));
  pair(QStringLiteral("مهلة الدفع حتى"), ZvHub::dt(b.deadline()));
  pair(QStringLiteral("دُفع في"), ZvHub::dt(b.paidAt()));
  pair(QStringLiteral("إجمالي الحجز"), ZvHub::m(b.amount()));
  // The commission and the net are shown under the same right as the menu's figures; the total
  // above is for everyone.
  if (fin()) {
    const QString rate = QString::number(c_ ? c_->commissionRate.value_or(0) : 0, 'f', 0);
    pair(QStringLiteral("عمولة زنتافو (%1٪)").arg(rate), QStringLiteral("− ") + ZvHub::m(b.fee()), HsC::red);
    pair(QStringLiteral("صافي الفندق"), ZvHub::m(b.amount() - b.fee()), HsC::green);
  }
  if (!b.reason().isEmpty()) pair(QStringLiteral("السبب"), b.reason());
  grid->setColumnStretch(1, 1);
  col->addLayout(grid);
  // Reviewing and cancelling go through the controller, so without one there is no button that
  // would do nothing.
  if (c_) {
    QPushButton *action = nullptr;
    // One popup serves both states and picks its own view from the reservation: accept or reject
    // for a new request, a room and confirmation for a paid booking.
    if (st == ZvSt::fresh || st == ZvSt::paid) {
      action = new QPushButton(st == ZvSt::fresh ? QStringLiteral("مراجعة الطلب (قبول / رفض)")
                                                 : QStringLiteral("تأكيد وتعيين غرفة"));
      action->setObjectName(QStringLiteral("review"));
      action->setStyleSheet(HsC::primaryBtn().styleSheet());
      // The booking is captured by value, since the row it came from can be replaced by a reload
      // before the click.
      connect(action, &QPushButton::clicked, this, [this, b] { openPopup(b); });
    } else if (st == ZvSt::confirmed && (owner() || c_->canPage(QStringLiteral("zvsec")))) {
      // For confirmed bookings, when the user is the owner or may open the listing's pages. A
      // booking in some other state gets no button.
      action = HsStyle::button(QStringLiteral("إلغاء الحجز واسترجاع المبلغ"), HsStyle::Button::DangerOutline);
      action->setObjectName(QStringLiteral("cancelBooking"));
      connect(action, &QPushButton::clicked, this, [this, b] { cancelBooking(b); });
    }
    if (action) col->addWidget(action, 0, Qt::AlignLeft);
  }
  return f;
}

// --- the summary

void ZvBookingsScreen::drawSummary() {
  // Adds up the period's counting bookings, as the menu's figures do. While a load that is not
  // silent runs, a message stands here instead of the former period's sums.
  clear(summaryBody_);
  if (loading_) {
    summaryBody_->addWidget(text(QStringLiteral("جارٍ التحميل…"), ink(0, 600, HsC::muted)));
    summaryBody_->addStretch(1);
    return;
  }
  const QList<ZvBooking> rows = counting();
  double total = 0, fee = 0;
  for (const ZvBooking &b : rows) {
    total += b.amount();
    fee += b.fee();
  }
  auto *card = new Card;
  card->setObjectName(QStringLiteral("summary"));
  card->addHeading(QStringLiteral("الملخّص المالي"));
  // Adds one line to the card; bold weighs the label alone, as the values are heavy throughout.
  const auto pr = [&](const QString &label, const QString &value, const QColor &c, bool bold) {
    auto *h = new QHBoxLayout;
    h->addWidget(text(label, ink(0, bold ? 800 : 500, HsC::ink)), 1);
    auto *v = text(value, ink(0, 800, c));
    v->setObjectName(QStringLiteral("summaryValue"));
    h->addWidget(v);
    card->column()->addLayout(h);
  };
  pr(QStringLiteral("عدد الحجوزات الفعّالة"), QString::number(rows.size()), HsC::ink, false);
  pr(QStringLiteral("إجمالي قيمة الحجوزات"), ZvHub::m(total), HsC::ink, false);
  pr(QStringLiteral("عمولة زنتافو"), QStringLiteral("− ") + ZvHub::m(fee), HsC::red, false);
  auto *rule = new QFrame;
  rule->setFrameShape(QFrame::HLine);
  rule->setStyleSheet(QStringLiteral("color:%1;").arg(HsC::line.name()));
  card->column()->addWidget(rule);
  pr(QStringLiteral("صافي الفندق"), ZvHub::m(total - fee), HsC::green, true);
  // What counting() left out: with 20 bookings loaded and 17 of them counting, this shows 3.
  pr(QStringLiteral("مرفوضة / منتهية المهلة"), QString::number(rows_.size() - rows.size()), HsC::ink, false);
  summaryBody_->addWidget(card);
  summaryBody_->addStretch(1);
}
