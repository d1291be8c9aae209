/*
 * Shows the hotel's reservations in one of three views picked by tabs: a filtered list, the room
 * tape or the pending requests. The chosen view, filter and search text live in the host's view
 * state, so the widgets can be thrown away and made again from it. rebuild() replaces tabs,
 * buttons and body when the view or the width class changes, while follow() updates what is on
 * screen when the controller reports a change. Both refill the two long-lived models first,
 * because row heights and joined cells are then fitted to the models' rows. The resv functions at
 * the end hold the request rows and the way into a guest's folio.
 */
#include "features/front_desk/screens/reservations/reservations_view.h"

#include "core/navigator.h"
#include "core/page_registry.h"
#include "core/ui/card.h"
#include "core/ui/hs_style.h"
#include "features/front_desk/screens/hotel_system_screen.h"
#include "features/front_desk/screens/hs_view_kit.h"
#include "features/front_desk/screens/reservations/group_booking_dialog.h"
#include "features/front_desk/screens/reservations/new_reservation_dialog.h"
#include "features/front_desk/screens/reservations/res_list_model.h"
#include "features/front_desk/screens/reservations/res_logic.h"
#include "features/front_desk/screens/reservations/res_tape_model.h"
#include "features/hotel_common/money.h"
#include "features/marketplace/zv_desk.h"
#include "features/stays/hs_controller.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A pill-shaped tab or chip: blue with white bold text when chosen, white
// with a grey border otherwise.
void stylePill(QPushButton *b, bool on) {
  // The button is not made checkable, so its state rests in this property and in the style sheet.
  // Calling again with the other value replaces both.
  b->setProperty("chosen", on);
  b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;"
                                  "border-radius:16px;padding:7px 15px;font-size:13px;"
                                  "font-weight:%4;}"
                                  "QPushButton:hover{background:%5;}")
                       .arg(on ? HsC::blue.name() : QStringLiteral("white"),
                            on ? QStringLiteral("white") : HsC::ink.name(),
                            on ? HsC::blue.name() : HsC::line.name(),
                            on ? QStringLiteral("700") : QStringLiteral("400"),
                            on ? HsC::blue.name() : HsC::bg.name()));
}

QPushButton *pill(const QString &label, bool on, std::function<void()> tap, QWidget *parent) {
  auto *b = new QPushButton(label, parent);
  b->setCursor(Qt::PointingHandCursor);
  stylePill(b, on);
  // The button is also the context of the connection, so the callback goes when the button does.
  QObject::connect(b, &QPushButton::clicked, b, [tap = std::move(tap)] { tap(); });
  return b;
}

// Hides at once but deletes later, because the call can come from a click inside the widget
// itself: a tab calls setView(), which rebuilds and retires the row holding that tab. Deleting on
// the spot would destroy the button while it is still sending its signal.
void retire(QWidget *w) {
  if (!w) return;
  w->hide();
  w->deleteLater();
}

QWidget *swatch(const QColor &color, const QString &label, QWidget *parent) {
  auto *w = new QWidget(parent);
  auto *h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(6);
  auto *box = new QLabel(w);
  box->setFixedSize(14, 14);
  box->setStyleSheet(QStringLiteral("background:%1;border-radius:3px;").arg(color.name()));
  h->addWidget(box);
  auto *t = new QLabel(label, w);
  t->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(HsC::muted.name()));
  h->addWidget(t);
  return w;
}

// The parameters are taken by value so that they live in the coroutine while it waits. The screen
// may close during the wait, hence the second check of host before the toast. A returned text is
// the reason to show; no text means the request was accepted.
QCoro::Task<void> acceptRequest(QPointer<HotelSystemScreen> host, QString id) {
  if (!host) co_return;
  const std::optional<QString> why = co_await ZvDesk::accept(host->controller(), id);
  if (!host) co_return;
  host->toast(why ? *why
                  : QStringLiteral("تم القبول — الحجز يخص نوع الغرفة فقط، وبانتظار دفع الزبون"));
}

} // namespace

// The host must not be null here, as it is read without a check; the later methods do check, since
// the screen may go first.
ReservationsView::ReservationsView(HotelSystemScreen *host, QWidget *parent)
    : QWidget(parent), host_(host), list_(new ResListModel(this)), tape_(new ResTapeModel(this)) {
  setObjectName(QStringLiteral("reservationsView"));
  setLayoutDirection(Qt::RightToLeft);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(12);

  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("resSearch"));
  search_->setPlaceholderText(QStringLiteral("بحث بالاسم أو الهاتف أو رقم الغرفة"));
  search_->setClearButtonEnabled(true);
  search_->setStyleSheet(QStringLiteral("QLineEdit{background:white;border:1px solid %1;"
                                        "border-radius:10px;padding:8px 12px;font-size:13px;}"
                                        "QLineEdit:focus{border-color:%2;}")
                             .arg(HsC::line.name(), HsC::blue.name()));
  // Set before textChanged is connected, so restoring the old text does not run relist() while
  // there is no list yet.
  search_->setText(host_->viewState().resSearch);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString &t) {
    if (!host_) return;
    host_->viewState().resSearch = t;
    relist();
  });

  connect(&host_->controller(), &HsController::changed, this, &ReservationsView::follow);
  // rebuild() and listBody() lay out by this flag, so it has to be settled before the first build.
  laidOutWide_ = wideNow();
  rebuild();
}

// Until the view is shown its own width means little, so the host's width stands in, and 1400
// without a host, which counts as wide. The limit belongs to the wide side: 700 is wide, 699 is
// not.
bool ReservationsView::wideNow() const {
  const int w = width() > 0 && isVisible() ? width() : (host_ ? host_->width() : 1400);
  return w >= kWideFrom;
}

void ReservationsView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // Only crossing the limit costs a rebuild: going from 720 to 690 does, from 690 to 500 does not.
  // The flag is changed first because the rebuild reads it.
  if (wideNow() != laidOutWide_) {
    laidOutWide_ = wideNow();
    rebuild();
  }
}

// Makes both halves anew, top_ with tabs, search and buttons and body_ with the chosen view. The
// models and the search field are kept and only moved or refilled.
void ReservationsView::rebuild() {
  if (!host_) return;
  const HsController &c = host_->controller();
  list_->setSource(c.reservations);
  tape_->setRows(resv::tape(c.rooms, c.reservations));
  // The search field outlives the rows around it, so typing keeps its focus.
  search_->setParent(this);
  // By now the field is a child of the view again; left inside top_ it would be deleted along with
  // it. It stays hidden unless the list is the view being built.
  search_->hide();
  retire(top_);
  retire(body_);
  chips_.clear();
  // The old widgets die a little later, so the pointers to them are dropped now. relist() and
  // fitTape() take null to mean that their view is not on screen.
  listView_ = nullptr;
  tapeView_ = nullptr;
  empty_ = nullptr;
  listNote_ = nullptr;

  top_ = new QWidget(this);
  auto *top = new QVBoxLayout(top_);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(10);
  const QString view = host_->viewState().resView;
  // Any key other than the two tested here gives the list, so an empty or unknown key still shows
  // something.
  const bool isList = view != QLatin1String("tape") && view != QLatin1String("req");
  if (isList && laidOutWide_) {
    auto *line = new QHBoxLayout;
    line->setSpacing(12);
    line->addWidget(tabs());
    line->addWidget(search_, 1);
    top->addLayout(line);
  } else {
    top->addWidget(tabs());
    if (isList) top->addWidget(search_);
  }
  search_->setVisible(isList);
  top->addWidget(buttons());
  column_->addWidget(top_);

  if (view == QLatin1String("tape"))
    body_ = tapeBody();
  else if (view == QLatin1String("req"))
    body_ = requestsBody();
  else
    body_ = listBody();
  column_->addWidget(body_);
  // Last, because it needs the list view that listBody() has just made: it applies the stored
  // filter and search and sets the height.
  if (isList) relist();
}

void ReservationsView::follow() {
  if (!host_ || !body_) return;
  // In place: the search field keeps its focus and the page its scroll.
  const HsController &c = host_->controller();
  list_->setSource(c.reservations);
  tape_->setRows(resv::tape(c.rooms, c.reservations));
  // tabs() keeps no pointers to its buttons, so the count is renewed by looking the tab up by
  // object name. The name must stay the same in both places.
  if (auto *req = findChild<QPushButton *>(QStringLiteral("resTab_req")))
    req->setText(QStringLiteral("طلبات المنصة (%1)").arg(c.pending().size()));
  const QString view = host_->viewState().resView;
  if (view == QLatin1String("req")) {
    // The request rows are plain widgets with no model behind them, so this view is the one whose
    // body is made again on a change.
    QWidget *old = body_;
    body_ = requestsBody();
    // replaceWidget() puts the new body in the old one's place and hands back the old layout item,
    // which the caller must delete. That frees the item only, so the widget itself still has to be
    // retired.
    delete column_->replaceWidget(old, body_);
    retire(old);
  } else if (view == QLatin1String("tape")) {
    // A model reset renews the cells but not the joined cells, the label width or the fixed
    // height, which were computed from the former rows.
    fitTape();
  } else {
    const QList<int> counts = resv::counts(c.reservations);
    for (int k = 0; k < counts.size(); ++k) {
      // counts and filters() run in the same order, so one index serves both.
      const resv::FilterDef &f = resv::filters()[k];
      if (auto *b = findChild<QPushButton *>(QStringLiteral("resChip_") + f.key))
        b->setText(QStringLiteral("%1 (%2)").arg(f.label).arg(counts[k]));
    }
    relist();
  }
}

QWidget *ReservationsView::tabs() {
  auto *w = new QWidget;
  w->setObjectName(QStringLiteral("resTabs"));
  auto *h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 6);
  h->setSpacing(8);
  const QString current = host_->viewState().resView;
  const QList<std::pair<QString, QString>> items = {
      {"list", QStringLiteral("القائمة")},
      {"tape", QStringLiteral("جدول الغرف")},
      {"req", QStringLiteral("طلبات المنصة (%1)").arg(host_->controller().pending().size())},
  };
  for (const auto &[key, label] : items) {
    // The closure keeps its own key, since the items are gone by the time a tab is clicked.
    const QString k = key;
    auto *b = pill(
        label, current == key, [this, k] { setView(k); }, w);
    b->setObjectName(QStringLiteral("resTab_") + key);
    h->addWidget(b);
  }
  return w;
}

QWidget *ReservationsView::buttons() {
  auto *w = new QWidget;
  auto *h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  // Both closures may run after the screen or this view has closed, so they hold guarded pointers
  // and check them.
  QPointer<HotelSystemScreen> host = host_;
  QPointer<ReservationsView> self = this;
  hsv::BtnLook filled;
  filled.full = true;
  auto *single = hsv::btn(
      QStringLiteral("＋ حجز جديد (استقبال / هاتف)"),
      [host, self] {
        if (!host) return;
        // The coroutine takes its pointers as parameters and captures nothing. Parameters are
        // copied into the coroutine's frame, while captures would stay in this temporary lambda,
        // which is gone once the call returns at the first wait. The rebuild follows whatever the
        // dialog's outcome was, provided the view still exists.
        [](QPointer<HotelSystemScreen> host, QPointer<ReservationsView> self) -> QCoro::Task<void> {
          co_await hsNewReservation(host);
          if (self) self->rebuild();
        }(host, self);
      },
      filled, w);
  single->setObjectName(QStringLiteral("resNew"));
  // Copied from the filled look, so both buttons share the full width and differ in the outline
  // alone.
  hsv::BtnLook outlined = filled;
  outlined.outlined = true;
  auto *group = hsv::btn(
      QStringLiteral("＋ حجز جماعي (مجموعة / شركة)"),
      [host] {
        if (host) hsNewGroup(host);
      },
      outlined, w);
  group->setObjectName(QStringLiteral("resGroup"));
  h->addWidget(single, 1);
  h->addWidget(group, 1);
  return w;
}

void ReservationsView::setView(const QString &key) {
  if (!host_) return;
  // Stored before the rebuild, which takes the view from there and not from an argument.
  host_->viewState().resView = key;
  rebuild();
}

// Changes the list in place: the chips are restyled and the rows filtered again, with no widget
// replaced.
void ReservationsView::setFilter(const QString &key) {
  if (!host_) return;
  host_->viewState().resFilter = key;
  // The key is read back from the object name by cutting the 8 characters of the prefix, so
  // "resChip_today" gives "today". A longer or shorter prefix needs another number here.
  for (QPushButton *b : findChildren<QPushButton *>())
    if (b->objectName().startsWith(QLatin1String("resChip_")))
      stylePill(b, b->objectName().mid(8) == key);
  relist();
}

QWidget *ReservationsView::listBody() {
  auto *w = new QWidget;
  w->setObjectName(QStringLiteral("resList"));
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);

  // The chips: one row of equal widths when wide, wrapped lines otherwise.
  auto *chips = new QGridLayout;
  chips->setSpacing(8);
  const QList<int> counts = resv::counts(host_->controller().reservations);
  const QString current = host_->viewState().resFilter;
  // Before its first layout the view takes the screen's width.
  const int avail = width() > 0 && isVisible() ? width() : host_->width() - 24;
  // When narrow, a chip gets about 170 pixels: 600 gives 3 to a line, so five chips fill one line
  // of 3 and one of 2. Below 170 the division gives 0, which the lower bound of 1 keeps out of the
  // divisions further down.
  const int perLine = laidOutWide_ ? int(counts.size()) : std::max(1, avail / 170);
  for (int k = 0; k < counts.size(); ++k) {
    const resv::FilterDef &f = resv::filters()[k];
    const QString key = f.key;
    auto *b = pill(
        QStringLiteral("%1 (%2)").arg(f.label).arg(counts[k]), current == key,
        [this, key] { setFilter(key); }, w);
    b->setObjectName(QStringLiteral("resChip_") + key);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    chips->addWidget(b, k / perLine, k % perLine);
  }
  col->addLayout(chips);

  auto *card = new Card(w);
  listView_ = new QListView(card);
  listView_->setObjectName(QStringLiteral("resListView"));
  listView_->setModel(list_);
  listView_->setItemDelegate(new ResRowDelegate(listView_));
  // Lets the view measure one row for all of them. It holds only while the delegate gives each row
  // the same height, which fitList() also counts on.
  listView_->setUniformItemSizes(true);
  listView_->setFrameShape(QFrame::NoFrame);
  listView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  listView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  listView_->setMouseTracking(true);
  listView_->setSelectionMode(QAbstractItemView::NoSelection);
  listView_->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
  if (resv::folioOffered()) listView_->viewport()->setCursor(Qt::PointingHandCursor);
  connect(listView_, &QListView::clicked, this, &ReservationsView::tapRow);
  card->column()->addWidget(listView_);
  auto *empty = new QLabel(QStringLiteral("لا توجد نتائج"), card);
  empty->setObjectName(QStringLiteral("resEmpty"));
  empty->setAlignment(Qt::AlignCenter);
  empty->setStyleSheet(QStringLiteral("color:%1;padding:14px;").arg(HsC::muted.name()));
  empty_ = empty;
  card->column()->addWidget(empty);
  col->addWidget(card);

  listNote_ =
      hsv::note(QStringLiteral("اضغط على أي نزيل لفتح كشف حسابه وطباعة فاتورته أو حفظها PDF."), w);
  listNote_->setObjectName(QStringLiteral("resNote"));
  col->addWidget(listNote_);
  return w;
}

// Does nothing while the tape or the requests are shown. The filter and search text wait in the
// view state and take effect when the list is next built.
void ReservationsView::relist() {
  if (!host_ || !listView_) return;
  const HsViewState &v = host_->viewState();
  list_->relist(v.resFilter, v.resSearch);
  fitList();
  // The note about tapping a guest to open the account shows under these two filters only.
  const bool left = v.resFilter == QLatin1String("today") || v.resFilter == QLatin1String("old");
  if (listNote_) listNote_->setVisible(left);
}

// Has to run after each change of the row count, because the height is fixed and the list's own
// scroll bar is off. The caller makes sure that listView_ is set.
void ReservationsView::fitList() {
  const int n = list_->rowCount();
  // The section scrolls as a whole; the list is as tall as its rows and
  // paints only those in sight.
  listView_->setFixedHeight(n * ResRowDelegate::kRowHeight + 2);
  // With no rows the "no results" label takes the place of the list.
  listView_->setVisible(n > 0);
  if (empty_) empty_->setVisible(n == 0);
}

void ReservationsView::tapRow(const QModelIndex &index) {
  if (!host_ || !index.isValid()) return;
  // A copy of the record, so opening the folio does not lean on the model's rows staying as they
  // are.
  const HsReservation r = list_->at(index.row());
  // The account hangs on the stay, which a reservation gets on arrival; before that the tap only
  // explains why nothing opens.
  if (!r.stayId) {
    host_->toast(QStringLiteral("لا يوجد كشف حساب قبل تسجيل وصول الزبون وتعيين غرفة"));
    return;
  }
  resv::openFolio(host_, r, r.room.value_or(QStringLiteral("—")));
}

QWidget *ReservationsView::tapeBody() {
  auto *w = new QWidget;
  w->setObjectName(QStringLiteral("resTape"));
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  auto *card = new Card(w);
  tapeView_ = new QTableView(card);
  tapeView_->setObjectName(QStringLiteral("resTapeView"));
  tapeView_->setModel(tape_);
  tapeView_->horizontalHeader()->hide();
  tapeView_->verticalHeader()->hide();
  // The days share the card's width, none narrower than a cell; narrower
  // than that, the grid scrolls sideways.
  tapeView_->horizontalHeader()->setMinimumSectionSize(ResTapeModel::kCellW);
  // Applies to all columns, so it must come before fitTape(), which takes column 0 out of the
  // stretch again.
  tapeView_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  tapeView_->verticalHeader()->setMinimumSectionSize(10);
  tapeView_->verticalHeader()->setDefaultSectionSize(ResTapeModel::kCellH);
  tapeView_->horizontalHeader()->setDefaultSectionSize(ResTapeModel::kCellW);
  tapeView_->setSelectionMode(QAbstractItemView::NoSelection);
  tapeView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tapeView_->setFocusPolicy(Qt::NoFocus);
  tapeView_->setTextElideMode(Qt::ElideRight);
  tapeView_->setWordWrap(false);
  tapeView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tapeView_->setFrameShape(QFrame::NoFrame);
  tapeView_->setStyleSheet(QStringLiteral("QTableView{gridline-color:#E3E8F0;background:white;}"));
  tapeView_->setMinimumWidth(240);
  tapeView_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Reads the rows from the model, which rebuild() has filled before it asks for this body.
  fitTape();
  card->column()->addWidget(tapeView_);

  auto *legend = new QHBoxLayout;
  legend->setSpacing(16);
  legend->addWidget(swatch(resv::kZvCell, QStringLiteral("زنتافو"), card));
  legend->addWidget(swatch(resv::kOwnCell, QStringLiteral("داخلي"), card));
  legend->addWidget(
      swatch(resv::kUnassignedCell, QStringLiteral("غير معيّنة (تُعيَّن عند الوصول)"), card));
  legend->addWidget(swatch(resv::kMaintenanceCell, QStringLiteral("صيانة"), card));
  legend->addStretch(1);
  card->column()->addLayout(legend);
  col->addWidget(card);
  return w;
}

// Fits the table to the rows now in the model: label width, joined cells, then height. It must run
// again after each setRows() while the tape is on screen.
void ReservationsView::fitTape() {
  if (!tapeView_) return;
  // The labels whole (a very long one is cut), and each stay one bar with its guest's name.
  QFont bold = tapeView_->font();
  // The same size and weight the model gives a bold label, so a plain label of the same text is
  // measured with room to spare.
  bold.setPixelSize(12);
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  int labelW = ResTapeModel::kLabelW;
  for (const resv::TapeRow &row : tape_->rows())
    labelW = std::max(labelW, metrics.horizontalAdvance(row.label) + 14);
  // A stretched column ignores a width set from code, so the label column is made fixed first. A
  // label of 150 pixels gets 164 with its margin, a short one of 50 gets the least, 96, and one of
  // 230 is held at 220.
  tapeView_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
  tapeView_->setColumnWidth(0, std::min(labelW, ResTapeModel::kLabelMostW));
  // Joined cells belong to the view and outlast a model reset, so the old ones would lie over the
  // new rows.
  tapeView_->clearSpans();
  // Both indexes move by one for the header row and the label column. A stay of 3 days at column 2
  // of the first tape row is joined from table row 1, column 3 through column 5. A single day
  // needs no joining.
  for (int i = 0; i < tape_->rows().size(); ++i)
    for (const resv::TapeRow::Stay &stay : tape_->rows()[i].stays)
      if (stay.days > 1) tapeView_->setSpan(i + 1, stay.column + 1, 1, stay.days);
  // Four tape rows make five with the header, so 5 * 26 + 2 = 132 pixels. The height of the
  // sideways scroll bar is added whether or not it shows, so that it does not cover the last row
  // when it appears.
  const int h = tape_->rowCount() * ResTapeModel::kCellH + 2;
  tapeView_->setFixedHeight(h + tapeView_->horizontalScrollBar()->sizeHint().height());
}

QWidget *ReservationsView::requestsBody() {
  auto *card = new Card;
  card->column()->addWidget(hsv::heading(QStringLiteral("📥 طلبات زنتافو")));
  card->column()->addWidget(resv::pendingList(host_, card));
  card->column()->addWidget(hsv::note(QStringLiteral(
      "القبول يحجز نوع الغرفة فقط، وتُعيَّن الغرفة عند الوصول. الدفع من الزبون بعد قبولك.")));
  return card;
}

namespace resv {

// Draws the requests as they are at the moment of the call; the rows do not change by themselves,
// so the caller has to build a new list when the controller changes. The host must not be null
// here.
QWidget *pendingList(HotelSystemScreen *host, QWidget *parent) {
  auto *w = new QWidget(parent);
  w->setObjectName(QStringLiteral("pendingList"));
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  const QList<HsReservation> pending = host->controller().pending();
  if (pending.isEmpty()) {
    col->addWidget(hsv::note(QStringLiteral("لا توجد طلبات بانتظار ردك."), w));
    return w;
  }
  // The buttons may outlast the screen, so their closures hold this guarded pointer in place of
  // the raw one.
  QPointer<HotelSystemScreen> screen = host;
  for (const HsReservation &r : pending) {
    // The nights are the difference of the two day numbers: in on 3 and out on 5 gives 2. The
    // price is the base total with the extras added.
    const QString sub = r.type + QStringLiteral(" · ") + hsDayLong(r.inDay) +
                        QStringLiteral(" ← ") + hsDayLong(r.outDay) + QStringLiteral(" · ") +
                        QString::number(r.outDay - r.inDay) + QStringLiteral(" ليلة · ") +
                        Money::fromUnits(r.baseTotal() + r.extras).desk();
    auto *actions = new QWidget(w);
    auto *h = new QHBoxLayout(actions);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    // The closures take the id along, because r refers to a list that ends with this function.
    const QString id = r.id;
    hsv::BtnLook yes;
    yes.color = HsC::green;
    yes.small = true;
    auto *accept = hsv::btn(
        QStringLiteral("قبول"), [screen, id] { acceptRequest(screen, id); }, yes, actions);
    accept->setObjectName(QStringLiteral("accept_") + id);
    hsv::BtnLook no;
    no.color = HsC::red;
    no.small = true;
    no.outlined = true;
    auto *reject = hsv::btn(
        QStringLiteral("رفض"),
        [screen, id] {
          if (!screen) return;
          ZvDesk::reject(screen->controller(), id);
          screen->toast(QStringLiteral("تم رفض الطلب وإبلاغ الزبون"));
        },
        no, actions);
    reject->setObjectName(QStringLiteral("reject_") + id);
    h->addWidget(accept);
    h->addWidget(reject);
    col->addWidget(hsv::row(hsv::guestName(r.guest), sub, actions, w));
  }
  return w;
}

bool folioOffered() {
  return PageRegistry::global().isBuilt(QStringLiteral("folio"));
}

// Does nothing, without a message, when there is no host, stay, folio page or navigator. Callers
// that want to explain a missing stay do so beforehand, as tapRow() does.
void openFolio(HotelSystemScreen *host, const HsReservation &r, const QString &roomNo) {
  Navigator *nav = Navigator::instance();
  if (!host || !r.stayId || !folioOffered() || !nav) return;
  const HsController &c = host->controller();
  // The owner holds every right; others are asked for by key.
  const auto right = [&c](const char *key) {
    return c.access.isOwner || c.access.can(QLatin1String(key));
  };
  // Used as the divisor of the nightly rate, an average without the extras: a base total of 300
  // over 3 nights gives 100. With less than one night the rate is 0, which avoids dividing by
  // zero.
  const int nights = r.outDay - r.inDay;
  PageContext ctx;
  ctx.providerId = host->providerId();
  ctx.hotelName = host->hotelName();
  ctx.desk = host;
  // The folio reaches the controller through the host: check-out there is
  // its checkOutStay, a change its refresh. The rights go by their keys.
  ctx.args = {{"stayId", *r.stayId}, {"roomNo", roomNo},
              {"roomType", r.type},  {"nightlyRate", nights >= 1 ? r.baseTotal() / nights : 0.0},
              {"ci", right("ci")},   {"disc", right("disc")},
              {"pay", right("pay")}};
  if (QWidget *page = PageRegistry::global().make(QStringLiteral("folio"), ctx)) nav->push(page);
}

} // namespace resv
