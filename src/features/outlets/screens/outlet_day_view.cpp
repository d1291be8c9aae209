/*
 * Shows one day's receipts of an outlet as painted cards in a list, with a head for stepping
 * through days, a count and sum of the day, and a reprint and void button on the cards. load()
 * asks the service for the chosen day and gives the reply both to sales_, which feeds the head,
 * and to the model, which feeds the list; rebuild() then renews the head. The cards hold no
 * widgets: the delegate paints the buttons and finds clicks, tooltips and hover through one shared
 * geometry, so painting and hit testing must change together. A click comes back as triggered and
 * starts voidSale() or reprint(). The coroutines hold a QPointer to the view and test it after
 * waiting, since the view may be gone by then.
 */
#include "features/outlets/screens/outlet_day_view.h"

#include "core/ui/dialogs.h"
#include "core/ui/hs_style.h"
#include "core/ui/outlet_ui.h"
#include "core/ui/text.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/money.h"
#include "features/hotel_common/outlet_pay_ui.h"
#include "features/outlets/hotel_outlet_receipt.h"
#include "features/outlets/hotel_outlet_service.h"
#include "features/stays/hs_controller.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QStyle>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using Action = OutletDayDelegate::Action;

const QColor kInk = QColor::fromRgba(0xFF14213D);
const QColor kGrey = QColor::fromRgba(0xFF6B7794);
const QColor kRed = QColor::fromRgba(0xFFB42318);

// The card's measures: its gap below, inner padding, corner, button side.
constexpr int kGap = 10;
constexpr int kPad = 12;
constexpr int kRadius = 14;
// Also the least content height in sizeHint(), so a small font cannot make a card too low for its
// buttons.
constexpr int kButton = 30;
constexpr int kSpace = 6;

// Runs the text through the relabel hook when one is set, otherwise gives it back unchanged.
// paint() uses it for the tags and the detail line; the receipt number, time and amount are drawn
// as they are.
QString shown(const QString &text) {
  return Text::relabel() ? Text::relabel()(text) : text;
}

// The order decides: room and svc are tested before outside, so a sale with pay "room" and outside
// set still reads as a room charge. Any other pay value falls through to one of the two cash
// texts.
QString modeOf(const HOSale &s) {
  return s.pay == u"room"_s  ? u"على حساب الغرفة"_s
         : s.pay == u"svc"_s ? u"خدمات"_s
         : s.outside         ? u"نقدًا (ضيف خارجي)"_s
                             : u"نقدًا"_s;
}

// The second line: the items, the room, the guest, the seller, a void's reason.
QString detailOf(const HOSale &s) {
  // Absent and empty fields are both left out, so no separator is left hanging. Two lines, 2 teas
  // and 1 cake, make one part joined by the Arabic comma, and the parts are then joined by a
  // middle dot. With nothing to tell the result is empty, which paint() and helpEvent() both test
  // for.
  QStringList parts;
  QStringList lines;
  for (const HOLine &l : s.lines)
    lines << l.name + u" ×"_s + QString::number(l.qty);
  if (!lines.isEmpty()) parts << lines.join(u"، "_s);
  if (!s.room.value_or(QString()).isEmpty()) parts << u"غرفة "_s + *s.room;
  if (!s.guest.value_or(QString()).isEmpty()) parts << *s.guest;
  if (!s.who.value_or(QString()).isEmpty()) parts << u"البائع: "_s + *s.who;
  if (s.isVoid() && !s.voidReason.value_or(QString()).isEmpty()) parts << u"السبب: "_s + *s.voidReason;
  return parts.join(u" · "_s);
}

QString amountOf(const HOSale &s) {
  return Money::fromMillis(s.total).screen() + u" "_s + HotelProfile::currencySymbol();
}

// The faces of a card, from the list's own.
struct Faces {
  // All five start as copies of the list's font, so family and any size not set below follow it;
  // tag, small and button get fixed point sizes.
  QFont number, tag, small, amount, button;
  explicit Faces(const QFont &base) : number(base), tag(base), small(base), amount(base), button(base) {
    number.setBold(true);
    amount.setBold(true);
    tag.setPointSizeF(8.5);
    tag.setBold(true);
    small.setPointSizeF(9.5);
    button.setPointSizeF(14);
  }
  int firstLine() const {
    // The 4 added to the tag's height is the same 4 that the tag lambda in paint() adds to its
    // pill; the two must stay equal or the pill outgrows the line.
    return qMax(QFontMetrics(number).height(), QFontMetrics(tag).height() + 4);
  }
  int secondLine() const { return QFontMetrics(small).height(); }
};

// The white box of a row, without the gap under it.
QRect boxOf(const QRect &row) {
  // A row 78 high gives a box 67 high: 10 for the gap and 1 more on the bottom edge, as on the
  // right edge.
  return row.adjusted(0, 0, -1, -kGap - 1);
}

// Logical places run from the reading start at the left; shown mirrored in right to left.
QRect place(Qt::LayoutDirection dir, const QRect &box, const QRect &logical) {
  return QStyle::visualRect(dir, box, logical);
}

// Slot 0 is the one nearest the end, higher slots lie further in. QRect::right() is the last pixel
// inside, hence the + 1: with right() at 399, slot 0 starts at 358 and covers 358 to 387, leaving
// 12 pixels of padding, and slot 1 starts 36 earlier at 322. The result is still logical and has
// to go through place() before use.
QRect buttonAt(const QRect &box, int fromEnd) {
  const int x = box.right() - kPad - kButton + 1 - fromEnd * (kButton + kSpace);
  return QRect(x, box.center().y() - kButton / 2, kButton, kButton);
}

} // namespace

// The reset makes the view drop what it knew of the old rows. canVoid is changed inside it too,
// because it moves the buttons on the cards.
void OutletDayModel::setSales(const QList<HOSale> &sales, bool canVoid) {
  beginResetModel();
  sales_ = sales;
  canVoid_ = canVoid;
  endResetModel();
}

int OutletDayModel::rowCount(const QModelIndex &parent) const {
  // A flat list: a valid parent has no children.
  return parent.isValid() ? 0 : int(sales_.size());
}

QVariant OutletDayModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= sales_.size()) return {};
  const HOSale &s = sales_[index.row()];
  // The joined text serves display and accessibility roles; the delegate does not use it but reads
  // the sale itself through at().
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
    return QStringList{s.receiptNo, modeOf(s), detailOf(s), amountOf(s)}.join(u" · "_s);
  return {};
}

// The single source for where a button is. Without a void button its rectangle is null, which
// contains no point, and the print button moves from slot 1 into slot 0. Callers must therefore
// work out withVoid just as paint() does, or clicks land beside the drawn buttons.
QRect OutletDayDelegate::actionRect(const QRect &row, Qt::LayoutDirection dir, Action action,
                                    bool withVoid) {
  const QRect box = boxOf(row);
  if (action == Action::Void) return withVoid ? place(dir, box, buttonAt(box, 0)) : QRect();
  return place(dir, box, buttonAt(box, withVoid ? 1 : 0));
}

// Depends on the font and not on the index, which setUniformItemSizes(true) relies on. With a
// first line of 20 and a second of 16, inner is 20 + 6 + 16 = 42 and the row 2 + 24 + 42 + 10 =
// 78.
QSize OutletDayDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
  const Faces f(option.font);
  const int inner = qMax(f.firstLine() + kSpace + f.secondLine(), kButton);
  return {option.rect.width(), 2 + 2 * kPad + inner + kGap};
}

void OutletDayDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const {
  const auto *model = qobject_cast<const OutletDayModel *>(index.model());
  // The delegate needs whole sales, so it draws nothing for another kind of model.
  if (!model) return;
  const HOSale &s = model->at(index.row());
  const Qt::LayoutDirection dir = option.direction;
  const bool withVoid = model->canVoid() && !s.isVoid();
  const Faces f(option.font);
  const QRect box = boxOf(option.rect);
  // Paired with the restore() at the end, so pen, brush, font and direction do not leak into the
  // next row.
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  p->setLayoutDirection(dir);
  p->setPen(QPen(kOLine, 1));
  p->setBrush(Qt::white);
  // Half a pixel inward puts the 1 pixel outline on pixel centres, which keeps it sharp with
  // antialiasing on.
  p->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);

  // Draws the text at the logical x, its width its own; gives the x after it.
  const auto text = [&](const QString &t, const QFont &font, const QColor &color, int x, int top,
                        int height) {
    p->setFont(font);
    p->setPen(color);
    const int w = QFontMetrics(font).horizontalAdvance(t) + 1;
    p->drawText(place(dir, box, QRect(x, top, w, height)), Qt::AlignCenter, t);
    return x + w;
  };
  const auto tag = [&](const QString &t, const QColor &bg, const QColor &fg, int x, int top,
                       int height) {
    const QFontMetrics m(f.tag);
    // 14 is the pill's side padding, 7 on either side of the centred text.
    const int w = m.horizontalAdvance(t) + 14, h = m.height() + 4;
    const QRect r = place(dir, box, QRect(x, top + (height - h) / 2, w, h));
    p->setPen(Qt::NoPen);
    p->setBrush(bg);
    p->drawRoundedRect(r, 8, 8);
    p->setFont(f.tag);
    p->setPen(fg);
    p->drawText(r, Qt::AlignCenter, t);
    return x + w;
  };

  // The end: the void button at the very end, the print button, the amount before them.
  const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
  // The pointer is read at paint time, so the highlight changes only when something repaints;
  // eventFilter() asks for those repaints. Without a view, (-1, -1) stands for no pointer.
  const QPoint mouse = view ? view->viewport()->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);
  const auto button = [&](const QRect &logical, const QString &glyph, const QColor &color,
                          const QColor &border) {
    const QRect r = place(dir, box, logical);
    p->setPen(QPen(border, 1));
    p->setBrush(r.contains(mouse) ? QColor::fromRgba(0xFFF4F7FE) : QColor(Qt::white));
    p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p->setFont(f.button);
    p->setPen(color);
    p->drawText(r, Qt::AlignCenter, glyph);
  };
  // end walks from the end of the card towards its start. With box.right() at 399, a void button
  // and an amount 60 wide, it goes 387, 351, 315, 255; the amount is then drawn from 255 on.
  int end = box.right() - kPad;
  if (withVoid) {
    button(buttonAt(box, 0), u"⛔"_s, kRed, QColor::fromRgba(0xFFF5C2C0));
    end -= kButton + kSpace;
  }
  button(buttonAt(box, withVoid ? 1 : 0), u"🖨"_s, kOBlue, kOLine);
  end -= kButton + kSpace;
  const QString amount = amountOf(s);
  const int amountW = QFontMetrics(f.amount).horizontalAdvance(amount) + 1;
  end -= amountW;
  text(amount, f.amount, option.palette.color(QPalette::Text), end, box.top(), box.height());

  // The start: number, mode, "ملغى" and time on the first line; the details under them.
  const int start = box.left() + kPad + 1;
  // What is left between the start and the amount, used to shorten the detail line. With
  // box.left() at 0 and end at 255 it is 255 - 6 - 13 = 236.
  const int room = end - kSpace - start;
  const int firstTop = box.top() + 1 + kPad, first = f.firstLine();
  QFont number = f.number;
  number.setStrikeOut(s.isVoid());
  int x = text(s.receiptNo, number, s.isVoid() ? kGrey : kInk, start, firstTop, first) + kSpace;
  x = tag(shown(modeOf(s)), QColor::fromRgba(0xFFF4F7FE), kOBlue, x, firstTop, first) + kSpace;
  if (s.isVoid()) x = tag(shown(u"ملغى"_s), QColor::fromRgba(0xFFFDECEC), kRed, x, firstTop, first) + kSpace;
  // The stored time is turned to the hotel's clock before it is formatted; a sale without a time
  // passes none on.
  const std::optional<QDateTime> at =
      s.createdAt ? std::optional(BusinessClock::onHotelClock(*s.createdAt)) : std::nullopt;
  text(oTime(at), f.small, kGrey, x, firstTop, first);
  const QString detail = QFontMetrics(f.small).elidedText(shown(detailOf(s)), Qt::ElideRight, room);
  if (!detail.isEmpty())
    text(detail, f.small, kGrey, start, firstTop + first + kSpace, f.secondLine());
  p->restore();
}

// Acts on the release of the left button and reports the hit through triggered. Returning false
// for everything else leaves the event to the view's usual handling.
bool OutletDayDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                    const QStyleOptionViewItem &option, const QModelIndex &index) {
  const auto *day = qobject_cast<const OutletDayModel *>(model);
  if (!day || !index.isValid()) return false;
  const bool withVoid = day->canVoid() && !day->at(index.row()).isVoid();
  const auto hit = [&](const QPoint &at) -> std::optional<Action> {
    for (const Action a : {Action::Reprint, Action::Void})
      if (actionRect(option.rect, option.direction, a, withVoid).contains(at)) return a;
    return std::nullopt;
  };
  if (event->type() != QEvent::MouseButtonRelease) return false;
  // The cast holds because the event type was tested just above.
  const auto *mouse = static_cast<QMouseEvent *>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  const auto action = hit(mouse->position().toPoint());
  if (!action) return false;
  emit triggered(index.row(), *action);
  return true;
}

bool OutletDayDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                  const QStyleOptionViewItem &option, const QModelIndex &index) {
  // An invalid index has no model, so this cast also covers a pointer between or below the rows.
  const auto *day = qobject_cast<const OutletDayModel *>(index.model());
  if (!day || event->type() != QEvent::ToolTip) return false;
  const HOSale &s = day->at(index.row());
  const bool withVoid = day->canVoid() && !s.isVoid();
  QString tip;
  if (actionRect(option.rect, option.direction, Action::Reprint, withVoid).contains(event->pos()))
    tip = u"إعادة طباعة"_s;
  else if (actionRect(option.rect, option.direction, Action::Void, withVoid).contains(event->pos()))
    tip = u"إلغاء"_s;
  else
    tip = detailOf(s); // the whole second line, shortened on the card when long
  if (tip.isEmpty()) return false;
  // Passing option.rect lets Qt hide the tip once the pointer leaves the row.
  QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
  return true;
}

OutletDayView::OutletDayView(HOutlet outlet, std::function<void()> onChanged, QWidget *parent)
    : QWidget(parent), outlet_(std::move(outlet)), onChanged_(std::move(onChanged)),
      day_(HsController::today()) {
  setObjectName(u"outletDay"_s);
  setLayoutDirection(Qt::RightToLeft);
  root_ = new QVBoxLayout(this);
  root_->setContentsMargins(0, 0, 0, 0);
  root_->setSpacing(8);
  model_ = new OutletDayModel(this);
  auto *delegate = new OutletDayDelegate(this);
  list_ = new QListView(this);
  list_->setObjectName(u"daySales"_s);
  list_->setModel(model_);
  list_->setItemDelegate(delegate);
  // Spares the list from measuring every row; it holds as long as sizeHint() gives all rows the
  // same height.
  list_->setUniformItemSizes(true);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Without tracking, move events arrive only while a button is held, and eventFilter() could not
  // follow the hover.
  list_->setMouseTracking(true);
  list_->setMinimumHeight(260);
  HsStyle::sheet(list_, u"QListView{background:transparent;border:none;}"_s);
  list_->viewport()->setAutoFillBackground(false);
  list_->viewport()->installEventFilter(this);
  list_->hide();
  connect(delegate, &OutletDayDelegate::triggered, this, [this](int row, Action action) {
    // A copy, because the coroutines started here outlive this call and a later setSales()
    // replaces the model's rows.
    const HOSale sale = model_->at(row);
    if (action == Action::Void)
      voidSale(sale);
    else
      reprint(sale);
  });
  // Must come after list_ is created, since rebuild() sets its visibility. It inserts the head at
  // index 0, so the list added next stands below it.
  rebuild();
  root_->addWidget(list_, 1);
  // The task is not awaited: a QCoro task starts at once and runs on by itself, and load() turns a
  // failed request into error_.
  load();
}

// The rectangle in viewport coordinates, empty for a row that does not exist or has no visible
// area.
QRect OutletDayView::actionRect(int row, Action action) const {
  const QModelIndex index = model_->index(row);
  const QRect rect = list_->visualRect(index);
  if (!index.isValid() || rect.isEmpty()) return {};
  return OutletDayDelegate::actionRect(rect, list_->layoutDirection(), action,
                                       model_->canVoid() && !model_->at(row).isVoid());
}

// Over a card's button the pointer is a hand and the button lights up.
bool OutletDayView::eventFilter(QObject *watched, QEvent *event) {
  if (watched == list_->viewport() && event->type() == QEvent::MouseMove) {
    const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
    const QModelIndex index = list_->indexAt(at);
    bool over = false;
    if (index.isValid())
      for (const Action a : {Action::Reprint, Action::Void})
        over = over || actionRect(index.row(), a).contains(at);
    list_->viewport()->setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // While over a button every move repaints, because going straight from one button to another
    // leaves over unchanged but moves the highlight. Off the buttons, one repaint on leaving is
    // enough.
    if (over != overButton_ || over) list_->viewport()->update();
    overButton_ = over;
  } else if (watched == list_->viewport() && event->type() == QEvent::Leave && overButton_) {
    overButton_ = false;
    list_->viewport()->update();
  }
  return QWidget::eventFilter(watched, event);
}

// Voided receipts count in neither figure: sales of 5000, 3000 voided and 2000 give {2, 7000}. The
// sum stays in the same unit as HOSale::total.
std::pair<qint64, qint64> OutletDayView::takings() const {
  qint64 count = 0, total = 0;
  for (const HOSale &s : sales_)
    if (!s.isVoid()) {
      ++count;
      total += s.total;
    }
  return {count, total};
}

void OutletDayView::go(QDate day) {
  day_ = day;
  // Set before rebuild() so the progress bar shows while load() waits.
  loading_ = true;
  rebuild();
  load();
}

QCoro::Task<void> OutletDayView::load() {
  QPointer<OutletDayView> self(this);
  const QString id = outlet_.id;
  // The day is kept to compare after the wait. Quick steps can leave several requests open, and a
  // reply or failure for a day no longer shown must not touch the state; the load for the current
  // day clears loading_.
  const QDate asked = day_;
  try {
    QList<HOSale> got = co_await HotelOutletService::salesList(id, asked);
    if (!self || day_ != asked) co_return; // another day was chosen meanwhile
    sales_ = std::move(got);
    // sales_ and the model are replaced together, so the head's sum and the cards tell of the same
    // receipts.
    model_->setSales(sales_, outlet_.canManage());
    error_.reset();
  } catch (...) {
    if (!self || day_ != asked) co_return;
    error_ = HotelOutletService::err(std::current_exception());
  }
  loading_ = false;
  rebuild();
}

// The head, the progress bar, the error and the empty day; the receipts are the list's.
void OutletDayView::rebuild() {
  if (body_) {
    // Hidden at once so it takes no room in the layout, but deleted later: rebuild() may be
    // running from a click on a button inside this very body.
    body_->hide();
    body_->deleteLater();
  }
  auto *body = new QWidget(this);
  body_ = body;
  auto *v = new QVBoxLayout(body);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  auto *head = new QHBoxLayout;
  const auto arrow = [this](const char *name, const QString &glyph, int days) {
    auto *b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setText(glyph);
    b->setCursor(Qt::PointingHandCursor);
    // day_ is read at the click, not when the button is made.
    connect(b, &QToolButton::clicked, this, [this, days] { go(day_.addDays(days)); });
    return b;
  };
  // Right to left: back stands at the right and points right (the glyph is mirrored).
  head->addWidget(arrow("dayBack", u"‹"_s, -1));
  auto *date = new Text(day_.toString(u"yyyy-MM-dd"_s));
  date->setObjectName(u"dayText"_s);
  HsStyle::sheet(date, u"font-weight:700;font-size:11pt;color:#14213D;"_s);
  head->addWidget(date);
  head->addWidget(arrow("dayForward", u"›"_s, 1));
  head->addWidget(oBtn(u"اليوم"_s, [this] { go(HsController::today()); }));
  head->addStretch(1);
  const auto [count, total] = takings();
  QLabel *tag = oTag(QString::number(count) + u" إيصال · "_s + oMoney(total),
                     QColor::fromRgba(0xFFEAF0FF), kOBlue);
  tag->setObjectName(u"dayTag"_s);
  head->addWidget(tag);
  HsStyle::sheet(body, u"QToolButton{border:1px solid #DDE4F5;border-radius:8px;background:white;"
                       "min-width:28px;min-height:28px;font-size:14pt;color:#1E4FD8;}"_s);
  v->addLayout(head);
  if (loading_) {
    auto *bar = new QProgressBar;
    // An equal minimum and maximum of 0 make Qt show a busy bar without a percentage.
    bar->setRange(0, 0);
    bar->setMaximumHeight(4);
    bar->setTextVisible(false);
    v->addWidget(bar);
  }
  if (error_) {
    auto *t = new Text(*error_);
    t->setObjectName(u"dayError"_s);
    t->setWordWrap(true);
    v->addWidget(oCard(t));
  }
  // The empty message waits for a successful load, so a running or failed one is not mistaken for
  // a day without sales.
  if (!loading_ && !error_ && sales_.isEmpty()) v->addWidget(oCard(oSmall(u"لا توجد مبيعات في هذا اليوم."_s)));
  v->addStretch(1);
  root_->insertWidget(0, body);
  list_->setVisible(!sales_.isEmpty());
}

// The sale is taken by value so that the coroutine keeps its own copy across the waits. The steps
// run in order: ask for a reason, void it at the service, tell the owner, read the day again.
QCoro::Task<void> OutletDayView::voidSale(HOSale sale) {
  QPointer<OutletDayView> self(this);
  auto *dialog = new OutletVoidDialog(sale, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<OutletVoidDialog> d(dialog);
  co_await Dialogs::await(dialog);
  // The dialog deletes itself on close, so d is tested before it is read. No reason means the user
  // backed out, and nothing is sent.
  if (!self || !d || !d->reason()) co_return;
  const QString reason = *d->reason();
  const QString id = sale.id;
  try {
    co_await HotelOutletService::voidSale(id, reason);
  } catch (...) {
    if (self) oToast(this, HotelOutletService::err(std::current_exception()));
    co_return;
  }
  if (!self) co_return;
  if (onChanged_) onChanged_();
  // onChanged_ is the owner's code and could have destroyed this view, so self is tested once more
  // before load() uses it.
  if (!self) co_return;
  // loading_ is not set here, so the cards stay without a progress bar until the new list arrives.
  // A failed reading ends up in error_, and the message about the void still appears.
  co_await load();
  if (self) oToast(this, u"أُلغي الإيصال"_s);
}

// Changes no sale, so neither onChanged_ nor load() follows.
QCoro::Task<void> OutletDayView::reprint(HOSale sale) {
  QPointer<OutletDayView> self(this);
  try {
    HOSale whole = sale;
    // A sale without its lines is fetched whole first, so that the items can be printed; one that
    // has them is printed without another request.
    if (whole.lines.isEmpty()) {
      const QString id = sale.id;
      whole = co_await HotelOutletService::saleGet(id);
    }
    const QString code = co_await HotelOutletReceipt::print(whole);
    if (!self) co_return;
    // When oPrintMsg() has no message for the code, the plain "printed" text is shown.
    oToast(this, oPrintMsg(code).value_or(u"تمت الطباعة"_s));
  } catch (...) {
    if (self) oToast(this, u"تعذّرت الطباعة: "_s + HotelOutletService::errLine(std::current_exception()));
  }
}

// Only collects the reason; the voiding itself is left to voidSale() after the dialog closes.
OutletVoidDialog::OutletVoidDialog(const HOSale &sale, QWidget *parent) : QDialog(parent) {
  setWindowTitle(u"إلغاء الإيصال "_s + sale.receiptNo);
  setLayoutDirection(Qt::RightToLeft);
  setMinimumWidth(380);
  auto *v = new QVBoxLayout(this);
  v->addWidget(new Text(u"المبلغ: "_s + oMoney(sale.total)));
  field_ = new QLineEdit;
  field_->setObjectName(u"voidReason"_s);
  field_->setPlaceholderText(u"سبب الإلغاء (مطلوب)"_s);
  v->addWidget(new Text(u"سبب الإلغاء (مطلوب)"_s));
  v->addWidget(field_);
  auto *hint = oSmall(u"يُعكس القيد المحاسبي، وإن كان على الغرفة يُحذف من كشف النزيل (ما لم يغادر)."_s);
  hint->setWordWrap(true);
  v->addWidget(hint);
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(oBtn(u"رجوع"_s, [this] { reject(); }));
  QPushButton *ok = oBtn(u"إلغاء الإيصال"_s, [this] { submit(); }, {.danger = true});
  ok->setObjectName(u"confirmVoid"_s);
  row->addWidget(ok);
  v->addLayout(row);
}

// Spaces alone count as no reason and keep the dialog open. reason_ is filled just before
// accept(), so going back leaves it unset, which voidSale() takes as a cancel.
void OutletVoidDialog::submit() {
  const QString r = field_->text().trimmed();
  if (r.isEmpty()) {
    oToast(this, u"اكتب السبب"_s);
    return;
  }
  reason_ = r;
  accept();
}
