/*
 * Shows a hotel's cash shifts as one scrolling page of filter chips, key figures and a table
 * grouped by day. The page holds no state of its own: rebuild() makes it anew from the fields
 * whenever one of them changes. A period or sale point chip sets its field and calls load(), which
 * reads the backend, stores a list or an error and rebuilds; a status chip filters the list
 * already held. The row buttons hand a copy of the row to the dialogs in shiftdlg, and force close
 * and confirmation load again when they report success. After each wait on the backend or a
 * dialog, the code checks that the screen still exists before touching it.
 */
#include "features/shifts/screens/hotel_shifts_screen.h"

#include "core/ui/flow_layout.h"
#include "core/ui/hs_style.h"
#include "core/ui/outlet_ui.h"
#include "core/ui/text.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/outlet_pay_ui.h"
#include "features/outlets/hotel_outlet_service.h"
#include "features/shifts/hotel_shifts_service.h"
#include "features/shifts/screens/shift_dialogs.h"
#include "features/shifts/screens/shift_ui.h"
#include "features/shifts/shift_rules.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace shiftrules;
using shiftui::hex;
using shiftui::label;

namespace {

// The table's columns: relative widths, and the least width of the whole.
const QList<int> kColumns = {7, 12, 11, 14, 14, 13, 11, 13, 17};
constexpr int kTableMin = 900;

// One line of the table: the cells side by side at the columns' widths.
QWidget *columns(const QList<QWidget *> &cells, int vpad = 8) {
  // The heading line and the shift lines both come from here, so the same stretches and margins
  // apply to both and the columns line up.
  auto *w = new QWidget;
  auto *h = new QHBoxLayout(w);
  h->setContentsMargins(12, vpad, 12, vpad);
  h->setSpacing(8);
  for (int i = 0; i < cells.size(); ++i) {
    cells[i]->setMinimumWidth(0);
    // Ignored makes the layout disregard the cell's own width hint, leaving the stretch alone to
    // share out the width. Otherwise a long name would widen its column in one row and break the
    // alignment with the others.
    cells[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The stretches add up to 112, so the first column gets 7/112 of the free width, about 6%, and
    // the last 17/112, about 15%. A cell past the end of the list would get a stretch of 1.
    h->addWidget(cells[i], kColumns.value(i, 1));
  }
  return w;
}

QWidget *flowOf(const QList<QWidget *> &items) {
  auto *row = new QWidget;
  auto *flow = new FlowLayout(row, 6, 6);
  for (QWidget *w : items)
    flow->addWidget(w);
  return row;
}

// A date in bold and the time under it.
QWidget *dtCell(const std::optional<QDateTime> &at) {
  // With no value, as for the closing time of a shift still open, the cell keeps its two lines and
  // shows a dash over a short text, so the row has the same shape.
  auto *w = new QWidget;
  auto *v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(1);
  if (at) {
    // Converted once, before the date and the time are taken, so that both halves of the cell come
    // from the same clock. Around midnight a date taken from the unconverted value could be a day
    // off from the time under it.
    const QDateTime shown = BusinessClock::onHotelClock(*at);
    v->addWidget(
        label(shown.date().toString(u"dd/MM/yyyy"_s), u"font-weight:700;color:#14213D;"_s));
    v->addWidget(label(oTime(shown), u"color:#6B7794;font-size:9pt;"_s));
  } else {
    v->addWidget(label(u"—"_s, u"font-weight:700;color:#14213D;"_s));
    v->addWidget(label(u"لم تُغلق"_s, u"color:#6B7794;font-size:8.5pt;"_s));
  }
  return w;
}

// One line, cut with an ellipsis when the column is narrower than the text.
QWidget *elided(const QString &text) {
  auto *l = new Text(text);
  l->setElided(true);
  // The tooltip holds the whole text, since the label may show just the start of it.
  l->setToolTip(text);
  HsStyle::sheet(l, u"color:#14213D;"_s);
  return l;
}

} // namespace

// loading_ starts as true, so the first page already carries the progress bar. load() is started
// without being awaited: it runs up to its first wait, then goes on from the event loop after the
// constructor has returned.
HotelShiftsScreen::HotelShiftsScreen(QString pid, QWidget *parent)
    : QWidget(parent), pid_(std::move(pid)) {
  setObjectName(u"shiftsScreen"_s);
  setLayoutDirection(Qt::RightToLeft);
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  // The page itself follows the viewport's width; sideways scrolling belongs to the table, which
  // has a scroll area of its own.
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  v->addWidget(scroll_);
  rebuild();
  load();
}

QCoro::Task<void> HotelShiftsScreen::load() {
  // The screen can be destroyed while an answer is awaited. The pointer then turns null, and the
  // coroutine must leave without reading or writing a member.
  QPointer<HotelShiftsScreen> self(this);
  loading_ = true;
  error_.reset();
  // Redraws before the request goes out, so the pressed chip and the progress bar show at once.
  // data_ is left alone, so the rows of the last good answer stay on the page meanwhile.
  rebuild();
  const QString pid = pid_;
  // The sale points are read once and kept for later loads. While the list is empty, after a
  // failure or when the hotel has none, each load asks for it again.
  if (outlets_.isEmpty()) {
    try {
      HOutletList list = co_await HotelOutletService::list(pid);
      if (!self) co_return;
      outlets_ = list.outlets;
    } catch (...) {
      // The fixed chips are enough; the next load asks again.
    }
    if (!self) co_return;
  }
  // The periods count from the hotel's date, the one the rows are listed under.
  const auto [from, to] = dates(period_, BusinessClock::hotelDate());
  // The request works on local copies, so a chip pressed during the wait can't change what this
  // call asked for.
  const std::optional<QString> outlet = outlet_;
  try {
    HShiftList list = co_await HotelShiftsService::list(pid, from, to, outlet);
    if (!self) co_return;
    data_ = std::move(list);
    loading_ = false;
  } catch (...) {
    if (!self) co_return;
    // The exception must be taken inside the handler; std::current_exception() is null once the
    // catch block has ended.
    error_ = HotelShiftsService::err(std::current_exception());
    loading_ = false;
  }
  rebuild();
}

void HotelShiftsScreen::choosePeriod(int period) {
  // Set before load(), which redraws the chips from this field straight away and then derives the
  // dates from it.
  period_ = period;
  load();
}

void HotelShiftsScreen::chooseOutlet(std::optional<QString> outletId) {
  outlet_ = std::move(outletId);
  load();
}

void HotelShiftsScreen::chooseStatus(const QString &status) {
  // The list held already covers every status, so no request is needed: rebuild() filters it,
  // while the tiles go on counting all of it.
  status_ = status;
  rebuild();
}

// The row is taken by value because the coroutine outlives the call that started it; a reference
// could dangle by the time the dialog is answered. Loading again after a success is what gives the
// row its new status, since the row in data_ is not edited here.
QCoro::Task<void> HotelShiftsScreen::forceClose(HShiftRow row) {
  QPointer<HotelShiftsScreen> self(this);
  const bool closed = co_await shiftdlg::forceClose(this, row);
  if (closed && self) co_await load();
}

QCoro::Task<void> HotelShiftsScreen::confirm(HShiftRow row) {
  QPointer<HotelShiftsScreen> self(this);
  const QString pid = pid_;
  // A cancelled dialog and a refused confirmation both come back as false, and the page then stays
  // as it is.
  const bool done = co_await shiftdlg::confirm(this, pid, row);
  if (done && self) co_await load();
}

QWidget *HotelShiftsScreen::filters() {
  auto *box = new QWidget;
  auto *v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  auto *title = label(u"الورديات"_s, u"font-weight:800;font-size:14pt;color:#14213D;"_s);
  v->addWidget(title);
  v->addWidget(oSmall(u"ورديات نقاط الخدمة تحت بعضها، لكل موظف تاريخ فتح وإغلاق ورديته. يؤكد "
                      u"المحاسب الإغلاق ويستلم المبالغ."_s));
  QList<QWidget *> periods;
  for (const auto &[index, name] : shiftrules::periods()) {
    // Each chip is drawn as chosen or not from the current field. Pressing one doesn't restyle it;
    // it leads to a rebuild that makes new chips.
    QPushButton *c = oChip(name, period_ == index, [this, index] { choosePeriod(index); });
    c->setObjectName(u"period_%1"_s.arg(index));
    periods << c;
  }
  v->addWidget(flowOf(periods));
  QList<QWidget *> points;
  // An empty outlet_ stands for all points, so this chip is the chosen one as long as no id is
  // set.
  QPushButton *all = oChip(u"كل النقاط"_s, !outlet_, [this] { chooseOutlet(std::nullopt); });
  all->setObjectName(u"outlet_all"_s);
  points << all;
  const QString reception = HotelShiftsService::kReceptionId;
  // Reception has a fixed id in the service and doesn't depend on outlets_, so its chip is there
  // even when the sale points couldn't be read. An empty outlet_ compares unequal to any id, so at
  // most one of this chip and the one for all points is lit.
  QPushButton *desk =
      oChip(u"الاستقبال"_s, outlet_ == reception, [this, reception] { chooseOutlet(reception); });
  desk->setObjectName(u"outlet_reception"_s);
  points << desk;
  for (const HOutlet &o : outlets_) {
    // The id is copied for the handler, since load() may replace outlets_ and with it the record
    // that o refers to.
    const QString id = o.id;
    QPushButton *c = oChip(o.name, outlet_ == id, [this, id] { chooseOutlet(id); });
    c->setObjectName(u"outlet_"_s + id);
    points << c;
  }
  v->addWidget(flowOf(points));
  // Counted over the whole list, not the filtered rows, so the number stays the same whichever
  // status is chosen. With 3 pending shifts the chip ends in (3); with none, or before the first
  // answer, it has no number.
  const int pending = data_ ? figures(data_->shifts).pending : 0;
  const QList<std::pair<QString, QString>> statuses = {
      {u"all"_s, u"كل الحالات"_s},
      {u"open"_s, u"مفتوحة"_s},
      {u"pending"_s, pending >= 1 ? u"بانتظار التأكيد (%1)"_s.arg(pending) : u"بانتظار التأكيد"_s},
      {u"confirmed"_s, u"مؤكَّدة"_s}};
  QList<QWidget *> chips;
  for (const auto &[key, name] : statuses) {
    const QString k = key;
    QPushButton *c = oChip(name, status_ == key, [this, k] { chooseStatus(k); });
    c->setObjectName(u"status_"_s + key);
    chips << c;
  }
  v->addWidget(flowOf(chips));
  return oCard(box);
}

QWidget *HotelShiftsScreen::tiles() {
  // Figures of the unfiltered list. Before the first answer an empty list stands in, so the tiles
  // are already in place and the page doesn't jump when the data comes.
  const Figures f = figures(data_ ? data_->shifts : QList<HShiftRow>());
  struct Tile {
    const char *name;
    QString value, label;
    QColor color;
  };
  const QList<Tile> list = {{"kpiCount", QString::number(f.count), u"ورديات"_s, kInk},
                            {"kpiSales", oMoney(f.sales), u"إجمالي المبيعات"_s, kInk},
                            {"kpiPending", QString::number(f.pending), u"بانتظار التأكيد"_s, kBlue},
                            {"kpiOpen", QString::number(f.open), u"مفتوحة الآن"_s, kAmber}};
  QList<QWidget *> items;
  for (const Tile &t : list) {
    auto *tile = new QFrame;
    tile->setObjectName(QLatin1String(t.name));
    // The selector names this very frame, so the border isn't inherited by the labels inside it,
    // which are QFrames too.
    tile->setStyleSheet(u"QFrame#%1{background:white;border:1px solid #DDE4F5;"
                        "border-radius:14px;}"_s.arg(QLatin1String(t.name)));
    tile->setMinimumWidth(190);
    auto *tv = new QVBoxLayout(tile);
    tv->setContentsMargins(16, 12, 16, 12);
    tv->setSpacing(2);
    auto *value = label(t.value, u"font-weight:800;font-size:17pt;color:%1;"_s.arg(hex(t.color)));
    value->setObjectName(u"value"_s);
    tv->addWidget(value);
    tv->addWidget(label(t.label, u"color:#6B7794;font-size:9.5pt;"_s));
    items << tile;
  }
  return flowOf(items);
}

// Builds the nine cells in the order of the headings. canAct comes from the backend with the list
// and decides whether the main button changes the shift or merely shows it.
QWidget *HotelShiftsScreen::rowLine(const HShiftRow &row, bool canAct) {
  const HOShift &s = row.shift;
  auto *no = label(u"#%1"_s.arg(row.no), u"background:#EAF0FF;color:#1E4FD8;border-radius:9px;"
                                         "padding:2px 8px;font-weight:800;font-size:9pt;"_s);
  // Keeps the badge as narrow as its text; the stretch after it takes the rest of the cell.
  no->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  auto *noCell = new QWidget;
  auto *nh = new QHBoxLayout(noCell);
  nh->setContentsMargins(0, 0, 0, 0);
  nh->addWidget(no);
  nh->addStretch(1);
  const Shown diff = diffCell(row);
  auto *diffLabel = label(diff.text, u"font-weight:700;color:%1;"_s.arg(hex(diff.color)));
  diffLabel->setObjectName(u"diff"_s);
  const Tag tag = statusTag(row.status);
  QLabel *tagLabel = oTag(tag.text, tag.background, tag.foreground);
  tagLabel->setObjectName(u"tag"_s);
  auto *tagCell = new QWidget;
  auto *th = new QHBoxLayout(tagCell);
  th->setContentsMargins(0, 0, 0, 0);
  th->addWidget(tagLabel);
  th->addStretch(1);

  auto *actions = new QWidget;
  auto *ah = new QHBoxLayout(actions);
  ah->setContentsMargins(0, 0, 0, 0);
  ah->setSpacing(4);
  QPointer<HotelShiftsScreen> self(this);
  QPushButton *main = nullptr;
  // The status picks the button: open gives force close, pending gives confirm, and anything else
  // gives view. Without canAct, a pending row gets the view button as well.
  if (row.status == "open"_L1 && canAct) {
    main = oBtn(u"إغلاق"_s,
                [self, row] {
                  if (self) self->forceClose(row);
                },
                {.danger = true});
  } else if (row.status == "pending"_L1 && canAct) {
    main = oBtn(u"تأكيد"_s,
                [self, row] {
                  if (self) self->confirm(row);
                },
                {.ok = true});
  } else {
    main = oBtn(u"عرض"_s, [self, row] {
      if (self) shiftdlg::show(self, row);
    });
  }
  main->setObjectName(u"rowAction"_s);
  ah->addWidget(main);
  auto *more = new QToolButton;
  more->setObjectName(u"more"_s);
  more->setText(u"⋮"_s);
  more->setToolTip(u"المزيد"_s);
  more->setPopupMode(QToolButton::InstantPopup);
  more->setStyleSheet(u"QToolButton{border:none;font-size:14pt;color:#6B7794;padding:0 6px;}"
                      "QToolButton::menu-indicator{image:none;}"_s);
  // The tool button is the menu's parent, so the menu is deleted along with the row when the page
  // is replaced.
  auto *menu = new QMenu(more);
  menu->setLayoutDirection(Qt::RightToLeft);
  menu->addAction(u"عرض الوردية"_s, more, [self, row] {
    if (self) shiftdlg::show(self, row);
  });
  menu->addAction(u"حركة المال"_s, more, [self, row] {
    if (self) shiftdlg::moves(self, row);
  });
  more->setMenu(menu);
  ah->addWidget(more);
  ah->addStretch(1);

  auto *total = label(oMoney(s.total), u"font-weight:700;color:#14213D;"_s);
  total->setObjectName(u"total"_s);
  // The order must match both kColumns and the headings in table(); a cell moved here alone would
  // stand under the wrong title.
  QWidget *line = columns({noCell, elided(s.who), elided(s.outlet), dtCell(s.openedAt),
                           dtCell(s.closedAt), total, diffLabel, tagCell, actions});
  line->setObjectName(u"shiftRow"_s);
  line->setProperty("shiftId", s.id);
  return line;
}

// Expects rows already filtered by status. The count and the sum in each day's bar therefore cover
// the rows shown, unlike the tiles, which cover the whole period.
QWidget *HotelShiftsScreen::table(const QList<HShiftRow> &rows) {
  auto *body = new QFrame;
  body->setObjectName(u"shiftTable"_s);
  body->setStyleSheet(u"QFrame#shiftTable{background:white;border:1px solid #DDE4F5;"
                      "border-radius:14px;}"_s);
  body->setMinimumWidth(kTableMin);
  auto *v = new QVBoxLayout(body);
  v->setContentsMargins(0, 4, 0, 4);
  v->setSpacing(0);
  QList<QWidget *> heads;
  // The last heading is empty: it stands above the buttons and keeps the number of columns equal
  // to that of the rows.
  for (const QString &h : {u"الوردية"_s, u"الموظف"_s, u"النقطة"_s, u"فتح"_s, u"إغلاق"_s,
                           u"المبيعات"_s, u"الفرق"_s, u"الحالة"_s, QString()})
    heads << label(h, u"color:#6B7794;font-weight:800;font-size:9.5pt;"_s);
  QWidget *head = columns(heads, 10);
  head->setObjectName(u"tableHead"_s);
  v->addWidget(head);
  const bool canAct = data_ && data_->canAct;
  for (const Day &day : days(rows)) {
    auto *bar = new QWidget;
    bar->setObjectName(u"dayBar"_s);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(u"QWidget#dayBar{background:#F1F4FA;}"_s);
    auto *bh = new QHBoxLayout(bar);
    bh->setContentsMargins(12, 7, 12, 7);
    auto *title = label(dayTitle(day.date), u"font-weight:800;color:#14213D;"_s);
    title->setObjectName(u"dayTitle"_s);
    bh->addWidget(title);
    bh->addStretch(1);
    auto *sum = label(u"%1 وردية · "_s.arg(day.rows.size()) + oMoney(day.total()),
                      u"color:#6B7794;font-weight:700;"_s);
    sum->setObjectName(u"daySum"_s);
    bh->addWidget(sum);
    v->addWidget(bar);
    // Lines go between the rows of a day and not before the first: a day with three shifts has two
    // lines.
    bool first = true;
    for (const HShiftRow &r : day.rows) {
      if (!first) {
        auto *thin = new QFrame;
        thin->setFrameShape(QFrame::HLine);
        thin->setStyleSheet(u"color:#EEF1F7;"_s);
        v->addWidget(thin);
      }
      first = false;
      v->addWidget(rowLine(r, canAct));
    }
  }
  // Narrower than the table's least width, it scrolls sideways.
  auto *side = new QScrollArea;
  side->setObjectName(u"tableScroll"_s);
  side->setWidgetResizable(true);
  side->setFrameShape(QFrame::NoFrame);
  side->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  side->setWidget(body);
  // The table shows all its rows and leaves vertical scrolling to the page, so its height is fixed
  // to what the content asks for. The height of the sideways bar is added so that the bar, when it
  // appears, doesn't cover the last row.
  side->setFixedHeight(body->sizeHint().height() +
                       side->horizontalScrollBar()->sizeHint().height());
  return side;
}

// Makes the whole page from the fields and swaps it in. Nothing may keep a pointer to a widget of
// the page across this call, because the old page is deleted soon after.
void HotelShiftsScreen::rebuild() {
  auto *page = new QWidget;
  page->setObjectName(u"shiftsPage"_s);
  auto *col = new QVBoxLayout(page);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(10);
  col->addWidget(filters());
  col->addWidget(tiles());
  const QList<HShiftRow> rows = filtered(data_ ? data_->shifts : QList<HShiftRow>(), status_);
  if (loading_) {
    auto *bar = new QProgressBar;
    bar->setObjectName(u"loading"_s);
    // A range of 0 to 0 makes Qt show a moving bar with no percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    col->addWidget(bar);
  }
  // An error takes the place of the empty text, and the empty text waits for loading to end, so
  // that a list not yet read isn't announced as empty. Rows from an earlier answer are still drawn
  // under an error or the progress bar.
  if (error_) {
    auto *t = label(*error_, u"color:#DC2626;font-weight:700;"_s);
    t->setObjectName(u"errorText"_s);
    t->setWordWrap(true);
    col->addWidget(oCard(t));
  } else if (!loading_ && rows.isEmpty()) {
    QLabel *t = oSmall(u"لا توجد ورديات في هذه الفترة."_s);
    t->setObjectName(u"emptyText"_s);
    t->setAlignment(Qt::AlignCenter);
    col->addWidget(oCard(t));
  }
  if (!rows.isEmpty()) col->addWidget(table(rows));
  col->addStretch(1);
  // setWidget() would delete the old page on the spot, yet rebuild() is often called from a click
  // on one of its own chips, whose handler is still running. Taking the page out first and
  // deleting it from the event loop lets that handler finish. On the first call there is no old
  // page.
  QWidget *old = scroll_->takeWidget();
  scroll_->setWidget(page);
  if (old) old->deleteLater();
}
