/*
 * Draws an outlet's selling screen and turns taps into changes of the cart, which is the working
 * copy of the current open invoice. A tile tap or a line's plus and minus buttons end in incKey or
 * dec, which change the cart and then go through changed to redraw and schedule a save. The screen
 * is not patched in place: rebuild throws the body away and makes a new one from the members,
 * while the input fields and the header are carried over. Item loading and the exceptions dialog
 * are coroutines that check the view still exists after each wait. A list of live views, shared by
 * all instances, lets one view find another that holds the same invoices.
 */
#include "features/outlets/screens/outlet_pos_view.h"

#include "core/ui/dialogs.h"
#include "core/ui/flow_layout.h"
#include "core/ui/hs_style.h"
#include "core/ui/outlet_ui.h"
#include "core/ui/text.h"
#include "features/hotel_common/money.h"
#include "features/hotel_common/outlet_pay_ui.h"
#include "features/outlets/hotel_outlet_service.h"
#include "features/outlets/outlet_rules.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The item tiles of one category, painted in one widget: 142 wide, 8 apart,
// wrapping; a tap adds the item.
class ItemTiles : public QWidget {
public:
  static constexpr int kW = 142, kH = 112, kGap = 8;

  // The tiles store no quantities: qtyOf is asked for each item on every paint, so the count
  // badges show the cart as it is at that moment.
  ItemTiles(std::function<qint64(const QString &)> qtyOf,
            std::function<void(const HOItem &)> tap, QWidget *parent)
      : QWidget(parent), qtyOf_(std::move(qtyOf)), tap_(std::move(tap)) {
    setCursor(Qt::PointingHandCursor);
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    setSizePolicy(p);
  }

  // The height depends on the number of items, so the layout has to be told through
  // updateGeometry; a repaint alone would leave the old height.
  void setItems(QList<HOItem> items) {
    items_ = std::move(items);
    updateGeometry();
    update();
  }
  const QList<HOItem> &items() const { return items_; }

  bool hasHeightForWidth() const override { return true; }
  // Rounds the row count up and counts gaps only between rows. Seven items at width 442 give 3 per
  // row, (7 + 2) / 3 = 3 rows and 3 * 112 + 2 * 8 = 352.
  int heightForWidth(int w) const override {
    const int n = int(items_.size());
    if (n == 0) return 0;
    const int rows = (n + perRow(w) - 1) / perRow(w);
    return rows * kH + (rows - 1) * kGap;
  }
  QSize sizeHint() const override { return {kW * 3 + kGap * 2, heightForWidth(kW * 3 + kGap * 2)}; }
  // One tile wide, so a narrow page can squeeze the tiles down to a single column; the real height
  // comes from heightForWidth.
  QSize minimumSizeHint() const override { return {kW, 0}; }

  // The tile's rectangle, laid out from the reading start.
  QRect tileRect(int i) const {
    // Uses the same perRow as heightForWidth, so the painted rows fit the height asked for. In a
    // right-to-left widget 442 wide, tile 0 starts at x 300, tile 1 at 150 and tile 3 back at 300,
    // one row lower at y 120.
    const int per = perRow(width());
    const int col = i % per, row = i / per;
    const int x = col * (kW + kGap);
    const int left = isRightToLeft() ? width() - x - kW : x;
    return {left, row * (kH + kGap), kW, kH};
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont emojiFont = font();
    emojiFont.setPointSizeF(20);
    QFont nameFont = font();
    nameFont.setBold(true);
    nameFont.setPointSizeF(9.5);
    QFont priceFont = font();
    priceFont.setPointSizeF(9);
    for (int i = 0; i < items_.size(); ++i) {
      const HOItem &it = items_.at(i);
      const QRect r = tileRect(i);
      const qint64 q = qtyOf_(it.id);
      p.setPen(q > 0 ? QPen(kOBlue, 2) : QPen(kOLine, 1));
      p.setBrush(Qt::white);
      // The outline is inset by 1 because a pen 2 wide reaches 1 past its path on each side;
      // without it the blue border would spill out of the tile's rectangle.
      p.drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 12, 12);
      p.setFont(emojiFont);
      p.setPen(QColor::fromRgba(0xFF14213D));
      p.drawText(QRect(r.x(), r.y() + 6, r.width(), 34), Qt::AlignCenter,
                 it.emoji.value_or(u"🍽️"_s));
      p.setFont(nameFont);
      const QFontMetrics fm(nameFont);
      const QRect nameBox(r.x() + 8, r.y() + 42, r.width() - 16, fm.height() * 2);
      p.drawText(nameBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                 twoLines(it.name, fm, nameBox.width()));
      p.setFont(priceFont);
      p.setPen(QColor::fromRgba(0xFF6B7794));
      p.drawText(QRect(r.x(), r.bottom() - 26, r.width(), 20), Qt::AlignCenter,
                 oMoney(it.price));
      if (q > 0) {
        const QString tag = u"× "_s + QString::number(q);
        QFont tf = font();
        tf.setBold(true);
        tf.setPointSizeF(8);
        p.setFont(tf);
        // Six pixels of padding on each side of the text. The badge sits in the top corner at the
        // reading end, so it changes sides with the layout direction.
        const int tw = QFontMetrics(tf).horizontalAdvance(tag) + 12;
        const QRect tr(isRightToLeft() ? r.x() + 6 : r.right() - 6 - tw, r.y() + 6, tw, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(kOBlue);
        p.drawRoundedRect(tr, 8, 8);
        p.setPen(Qt::white);
        p.drawText(tr, Qt::AlignCenter, tag);
      }
    }
  }
  void mouseReleaseEvent(QMouseEvent *e) override {
    // The release point is tested against the same rectangles that paintEvent draws, so the gaps
    // between tiles add nothing.
    for (int i = 0; i < items_.size(); ++i)
      if (tileRect(i).contains(e->position().toPoint())) {
        // A copy, so the item handed to the handler stays valid even if the handler replaces the
        // list through setItems.
        const HOItem item = items_.at(i);
        tap_(item);
        return;
      }
  }

private:
  // The last tile in a row needs no gap after it, hence the added kGap: 442 gives 450 / 150 = 3,
  // while 441 gives 2. The floor of 1 also keeps the callers from dividing by zero on a very
  // narrow widget.
  static int perRow(int w) { return std::max(1, (w + kGap) / (kW + kGap)); }
  // At most two lines, the second cut with an ellipsis.
  static QString twoLines(const QString &text, const QFontMetrics &fm, int width) {
    // Drops words from the end until the first line fits; what was dropped becomes the second
    // line. If only "Grilled chicken" of "Grilled chicken sandwich" fits, the second line is
    // "sandwich".
    QString first = text;
    while (fm.horizontalAdvance(first) > width && first.contains(u' '))
      first = first.left(first.lastIndexOf(u' '));
    // Reached when the whole text fits and also when it is a single word too long for the line;
    // eliding changes just the latter.
    if (first == text) return fm.elidedText(text, Qt::ElideRight, width);
    const QString rest = text.mid(first.size()).trimmed();
    return fm.elidedText(first, Qt::ElideRight, width) + u"\n"_s +
           fm.elidedText(rest, Qt::ElideRight, width);
  }

  std::function<qint64(const QString &)> qtyOf_;
  std::function<void(const HOItem &)> tap_;
  QList<HOItem> items_;
};

namespace {

// The selectors rely on the object names set in lineRow and cartCard, so a name changed there must
// be changed here too.
const char *kCardSheet = "QLabel#lineName{font-weight:700;color:#14213D;}"
                         "QLabel#lineMods{color:#EA580C;font-weight:700;font-size:8.5pt;}"
                         "QLabel#lineQty{font-weight:700;min-width:22px;}"
                         "QLabel#lineAmount{color:#14213D;}"
                         "QLabel#cartHint{color:#6B7794;}"
                         "QLabel#cartTitle{font-weight:700;font-size:11pt;color:#14213D;}"
                         "QLabel#totalLabel{font-weight:700;font-size:11pt;}"
                         "QLabel#totalValue{font-weight:800;font-size:15pt;color:#14213D;}"
                         "QPushButton#modsLink{border:none;background:transparent;color:#1E4FD8;"
                         "font-size:8.5pt;padding:0;text-align:right;}"
                         "QToolButton{border:1px solid #DDE4F5;border-radius:8px;background:#FFFFFF;"
                         "min-width:26px;min-height:26px;font-weight:700;color:#1E4FD8;}";

QWidget *messageCard(const QString &text) {
  auto *t = new Text(text);
  t->setWordWrap(true);
  t->setAlignment(Qt::AlignCenter);
  return oCard(t);
}

// The selling views alive now: one of them holds each key's invoices.
QList<OutletPosView *> &liveViews() {
  // Built on first use. Each view adds itself in its constructor and takes itself out at the start
  // of its destructor, so the list holds no pointer to a destroyed view.
  static QList<OutletPosView *> views;
  return views;
}

} // namespace

OutletPosView::OutletPosView(HOutlet outlet, QString pid, QSet<QString> svcOff,
                             std::function<void()> onChanged, QWidget *parent)
    : QWidget(parent), outlet_(std::move(outlet)), pid_(std::move(pid)),
      svcOff_(std::move(svcOff)), onChanged_(std::move(onChanged)) {
  setObjectName(u"outletPos"_s);
  setLayoutDirection(Qt::RightToLeft);
  liveViews().append(this);
  // The root layout and the four fields must exist before rebuild runs, since it uses them without
  // checking for null.
  root_ = new QVBoxLayout(this);
  root_->setContentsMargins(0, 0, 0, 0);
  root_->setSpacing(0);
  autosave_.setSingleShot(true);
  autosave_.setInterval(kAutosaveMs);
  connect(&autosave_, &QTimer::timeout, this, [this] { flush(); });
  const auto makeField = [this](const char *name, const QString &placeholder) {
    auto *f = new QLineEdit(this);
    f->setObjectName(QString::fromLatin1(name));
    f->setPlaceholderText(placeholder);
    f->hide();
    // textEdited reports typing but not setText, so filling a field from code does not schedule a
    // save.
    connect(f, &QLineEdit::textEdited, this, [this] { persistSoon(); });
    return f;
  };
  table_ = makeField("tableField", u"الطاولة / ملاحظة"_s);
  ref_ = makeField("refField", u"رقم العملية / الإيصال (اختياري)"_s);
  recv_ = makeField("recvField", u"المبلغ المستلم (اختياري)"_s);
  recv_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  connect(recv_, &QLineEdit::textEdited, this, [this] { updateChange(); });
  guest_ = makeField("guestField", u"اسم الزبون (اختياري)"_s);
  autoprint_ = oPref(u"outlet_autoprint"_s, true);
  kitchen_ = oPref(u"outlet_kitchen_"_s + outlet_.id, false);
  restore();
  // Shows a first screen at once, with loading_ still at its initial true; load redraws when the
  // items arrive or fail.
  rebuild();
  load();
  loadShift();
}

OutletPosView::~OutletPosView() {
  // Leaves the list before the last write, so holderOf cannot return a view that is being
  // destroyed.
  liveViews().removeAll(this);
  autosave_.stop();
  flush();
}

// Views that have given up their invoices have restored_ false and are passed over, even when
// their key matches.
OutletPosView *OutletPosView::holderOf(const QString &key) {
  for (OutletPosView *v : liveViews())
    if (v->restored_ && v->draftKey() == key) return v;
  return nullptr;
}

// Stores first and clears restored_ last, because the flag marks the view as the one that stores
// the invoices. From then on incKey and dec ignore taps.
void OutletPosView::handOver() {
  autosave_.stop();
  flush();
  restored_ = false;
}

// The page may pass the same widget again, which must not be deleted; a replaced one goes through
// deleteLater because it may be the sender of the click that led here.
void OutletPosView::setHeader(QWidget *header) {
  if (header_ && header_ != header) header_->deleteLater();
  header_ = header;
  rebuild();
}

void OutletPosView::setOutlet(const HOutlet &outlet) {
  if (outlet.id != outlet_.id) {
    // The old outlet's invoices are written under its own key first.
    autosave_.stop();
    // The key depends on the outlet, so it has to be taken before outlet_ is replaced; afterwards
    // the old invoices would be written under the new outlet's key.
    flush(draftKey());
    restored_ = false;
    drafts_ = OutletDrafts();
    outlet_ = outlet;
    applyDraft();
    kitchen_ = oPref(u"outlet_kitchen_"_s + outlet_.id, false);
    // The old items go at once and loading_ is set, so the rebuild below cannot offer the previous
    // outlet's tiles under the new outlet.
    items_.clear();
    loading_ = true;
    restore();
    shift_.reset();
    shiftLoaded_ = false;
    rebuild();
    load();
    loadShift();
    return;
  }
  // For the same outlet only the record is refreshed; the cart, the items and the shift stay as
  // they are.
  outlet_ = outlet;
  rebuild();
}

// The chosen category is a wish, not a guarantee: if it has gone from the items, or none was
// chosen, the first one is used, and with no items the result is an empty string.
QString OutletPosView::category() const {
  const QStringList cats = outlet::categoryOrder(items_);
  if (category_ && cats.contains(*category_)) return *category_;
  return cats.value(0);
}

// The pointer leads into items_ and is valid until that list is next changed, so it must not be
// kept across a load.
const HOItem *OutletPosView::itemById(const QString &id) const {
  for (const HOItem &i : items_)
    if (i.id == id) return &i;
  return nullptr;
}

QHash<QString, qint64> OutletPosView::prices() const {
  QHash<QString, qint64> out;
  // The first item wins when an id repeats, as in itemById, so a line's amount and the total use
  // the same price.
  for (const HOItem &i : items_)
    if (!out.contains(i.id)) out.insert(i.id, i.price);
  return out;
}

QCoro::Task<void> OutletPosView::load() {
  // The view can be destroyed while the request runs; self turns null then, and no member may be
  // touched after the wait without checking it.
  QPointer<OutletPosView> self(this);
  const QString id = outlet_.id;
  try {
    QList<HOItem> loaded = co_await HotelOutletService::items(id);
    if (!self) co_return;
    // Only active items with a price above zero can be sold, so the tiles, the categories and the
    // prices all work on this filtered list.
    loaded.removeIf([](const HOItem &i) { return !i.active || i.price <= 0; });
    items_ = std::move(loaded);
    loading_ = false;
    error_.reset();
    // Runs after items_ is replaced, because the lines are checked against the new list.
    pruneCarts();
  } catch (...) {
    if (!self) co_return;
    loading_ = false;
    error_ = HotelOutletService::err(std::current_exception());
  }
  rebuild();
}

void OutletPosView::pruneCarts() {
  // With an empty list every line would count as unknown and all open invoices would be emptied,
  // so nothing is pruned.
  if (items_.isEmpty()) return;
  const auto known = [this](const QString &id) { return itemById(id) != nullptr; };
  cart_.keepItems(known);
  drafts_.keepItems(known);
}

void OutletPosView::add(const HOItem &item) {
  // The bare item id serves as the line key here, while a line's plus button passes that line's
  // full key, which also carries its exceptions.
  incKey(item.id);
}

void OutletPosView::changed() {
  rebuild();
  persistSoon();
}

void OutletPosView::incKey(const QString &key) {
  // Taps wait for the stored invoices and for a sale being saved.
  if (!restored_ || busy_) return;
  cart_.inc(key);
  changed();
}

void OutletPosView::dec(const QString &key) {
  if (!restored_ || busy_) return;
  cart_.dec(key);
  changed();
}

void OutletPosView::selectCategory(const QString &category) {
  // Choosing a category only changes what is shown, so unlike a cart change it schedules no save.
  category_ = category;
  rebuild();
}

QCoro::Task<void> OutletPosView::editMods(QString key) {
  // A quantity of zero means the line is gone. The key is taken by value because this coroutine
  // outlives the button whose handler passed it in.
  const qint64 q = cart_.qty(key);
  if (q == 0 || busy_) co_return;
  QPointer<OutletPosView> self(this);
  auto *dialog = new OutletModsDialog(outlet_.mods, outlet::kmods(key), q, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<OutletModsDialog> d(dialog);
  co_await Dialogs::await(dialog);
  // While the dialog was open the view or the dialog may have been destroyed, or a sale may have
  // started; in each case the cart is left alone.
  if (!self || !d || busy_) co_return;
  const std::optional<OutletModsDialog::Result> r = d->result();
  // No result means the dialog was closed without applying. Otherwise r->all tells whether the
  // whole line or one unit gets the exceptions.
  if (!r) co_return;
  if (cart_.moveMods(key, r->sel, r->all)) changed();
}

int OutletPosView::givenWidth() const {
  // Looks for the nearest scroll area around the view; a view outside one uses its own width.
  for (QWidget *w = parentWidget(); w; w = w->parentWidget())
    if (auto *area = qobject_cast<QScrollArea *>(w); area && area->widget()) {
      // The scrolled page holds the view; its margins around it stay as they are.
      const int margins = area->widget() == this ? 0 : area->widget()->width() - width();
      // maximumViewportSize counts as if the scroll bars were hidden, so a bar coming or going
      // does not change the result. With a page 900 wide, the view 876 and a viewport of 1000, the
      // margins are 24 and the result is 976.
      return area->maximumViewportSize().width() - margins;
    }
  return width();
}

void OutletPosView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The layout follows the page, not the view's own width: a view made wider
  // than its page by what it shows would otherwise switch layouts, change its
  // width again and switch back, without end.
  const bool wide = givenWidth() >= kWideFrom;
  // Rebuilds on crossing the limit only: going from 850 to 870 switches the layout, from 870 to
  // 1200 does not.
  if (wide != wide_) {
    wide_ = wide;
    rebuild();
  }
}

void OutletPosView::rebuild() {
  // The fields outlive the builds, so that typing keeps its place.
  for (QLineEdit *f : {table_, ref_, recv_, guest_}) {
    // The last build made the fields children of the old body; without moving them back to the
    // view they would be deleted along with it.
    f->hide();
    f->setParent(this);
    f->setEnabled(!busy_); // a sale being saved keeps its invoice as it is
  }
  if (body_) {
    // The header is detached for the same reason; the new build places it again.
    if (header_ && body_->isAncestorOf(header_)) header_->setParent(nullptr);
    body_->hide();
    // Deletion is deferred because rebuild often runs inside the click handler of a button or tile
    // in this very body. Hiding it first keeps the old and new bodies from showing together.
    body_->deleteLater();
  }
  auto *body = new QWidget(this);
  body_ = body;
  auto *col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  const auto withHeader = [&] {
    if (!header_) return;
    col->addWidget(header_);
    header_->show();
  };
  // The order of these cases matters: the shift gate comes before the item states, so a gated
  // cashier sees neither tiles nor cart even when the items have loaded.
  if (gated()) {
    withHeader();
    col->addSpacing(20);
    col->addWidget(shiftLoaded_ ? shiftGate() : messageCard(u"جارٍ تحميل الوردية…"_s));
    col->addSpacing(20);
  } else if (loading_) {
    withHeader();
    col->addWidget(messageCard(u"جارٍ تحميل الأصناف…"_s));
  } else if (error_) {
    withHeader();
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto *t = new Text(*error_);
    t->setWordWrap(true);
    t->setAlignment(Qt::AlignCenter);
    v->addWidget(t);
    v->addWidget(oBtn(u"إعادة المحاولة"_s, [this] { load(); }, {.primary = true}), 0,
                 Qt::AlignHCenter);
    col->addWidget(oCard(box));
  } else if (items_.isEmpty()) {
    withHeader();
    col->addWidget(messageCard(
        outlet_.canManage()
            ? u"لا توجد أصناف مسعّرة بعد. افتح تبويب «الأصناف» وأضف أصنافًا أو استورد القائمة الجاهزة ثم اكتب الأسعار."_s
            : u"لا توجد أصناف مسعّرة في هذه النقطة بعد. اطلب من المدير إضافتها."_s));
  } else if (wide_) {
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *left = new QVBoxLayout;
    left->setSpacing(10);
    if (header_) {
      left->addWidget(header_);
      header_->show();
    }
    left->addWidget(itemsArea());
    left->addStretch(1);
    row->addLayout(left, 1);
    QWidget *cart = cartCard();
    // At a view width of 860 this leaves 860 - 370 - 12 = 478 for the items, which is room for
    // three tiles per row.
    cart->setFixedWidth(370);
    row->addWidget(cart, 0, Qt::AlignTop);
    col->addLayout(row);
  } else {
    withHeader();
    col->addWidget(itemsArea());
    col->addWidget(cartCard());
  }
  col->addStretch(1);
  root_->addWidget(body);
}

QWidget *OutletPosView::itemsArea() {
  auto *area = new QWidget;
  area->setObjectName(u"posItems"_s);
  auto *v = new QVBoxLayout(area);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(10);
  auto *chips = new QWidget;
  chips->setObjectName(u"posCategories"_s);
  auto *flow = new FlowLayout(chips, 6, 6);
  const QString current = category();
  // Each chip captures its category by value, since the list being looped over is gone by the time
  // the chip is clicked.
  for (const QString &c : outlet::categoryOrder(items_))
    flow->addWidget(oChip(c, c == current, [this, c] { selectCategory(c); }));
  v->addWidget(chips);
  QList<HOItem> shown;
  for (const HOItem &i : items_)
    if (i.category == current) shown << i;
  auto *tiles = new ItemTiles([this](const QString &id) { return cart_.qtyOf(id); },
                              [this](const HOItem &i) { add(i); }, area);
  tiles->setObjectName(u"posTiles"_s);
  tiles->setItems(std::move(shown));
  v->addWidget(tiles);
  return area;
}

QWidget *OutletPosView::lineRow(const OutletCart::Line &line, const HOItem &item) {
  auto *row = new QWidget;
  row->setObjectName(u"cartLine"_s);
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 4, 0, 4);
  h->setSpacing(6);
  auto *info = new QVBoxLayout;
  info->setSpacing(1);
  auto *name = new Text((item.emoji ? *item.emoji + u" "_s : QString()) + item.name);
  name->setObjectName(u"lineName"_s);
  name->setWordWrap(true);
  info->addWidget(name);
  const QStringList mods = outlet::kmods(line.key);
  if (!mods.isEmpty()) {
    auto *m = new QLabel(mods.join(u" - "_s));
    m->setObjectName(u"lineMods"_s);
    m->setWordWrap(true);
    info->addWidget(m);
  }
  // The link also appears when the outlet's own list is empty but the line already has exceptions,
  // so they can still be changed or removed.
  if (outlet_.kind == u"items"_s && (!outlet_.mods.isEmpty() || !mods.isEmpty())) {
    auto *link = new QPushButton(mods.isEmpty() ? u"＋ استثناءات"_s : u"✎ تعديل الاستثناءات"_s);
    link->setObjectName(u"modsLink"_s);
    link->setCursor(Qt::PointingHandCursor);
    const QString key = line.key;
    connect(link, &QPushButton::clicked, this, [this, key] { editMods(key); });
    info->addWidget(link, 0, Qt::AlignLeading);
  }
  h->addLayout(info, 1);
  // The buttons keep a copy of the key, because the line reference need not outlive the next
  // change of the cart.
  const QString key = line.key;
  auto *minus = new QToolButton;
  minus->setObjectName(u"lineMinus"_s);
  minus->setText(u"−"_s);
  connect(minus, &QToolButton::clicked, this, [this, key] { dec(key); });
  auto *qty = new QLabel(QString::number(line.qty));
  qty->setObjectName(u"lineQty"_s);
  qty->setAlignment(Qt::AlignCenter);
  auto *plus = new QToolButton;
  plus->setObjectName(u"linePlus"_s);
  plus->setText(u"+"_s);
  connect(plus, &QToolButton::clicked, this, [this, key] { incKey(key); });
  h->addWidget(minus);
  h->addWidget(qty);
  h->addWidget(plus);
  // Prices are whole thousandths of the currency unit, so the product stays exact: 1500 times 3 is
  // 4500.
  auto *amount = new QLabel(Money::fromMillis(item.price * line.qty).screen());
  amount->setObjectName(u"lineAmount"_s);
  amount->setFixedWidth(78);
  amount->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
  h->addWidget(amount);
  return row;
}

QWidget *OutletPosView::cartCard() {
  auto *card = new QWidget;
  card->setObjectName(u"cartCard"_s);
  auto *v = new QVBoxLayout(card);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  v->addWidget(shiftBar());
  v->addWidget(draftStrip());
  auto *head = new QHBoxLayout;
  auto *title = new Text(u"الطلب الحالي — فاتورة "_s + QString::number(drafts_.cur().n));
  title->setObjectName(u"cartTitle"_s);
  head->addWidget(title);
  head->addStretch(1);
  // While a sale is being saved the button gets an empty handler, so the invoice being sent cannot
  // be deleted from here.
  QPushButton *del = oBtn(u"حذف الفاتورة"_s, busy_ ? std::function<void()>() : [this] { askDelete(); },
                          {.danger = true});
  del->setObjectName(u"deleteDraft"_s);
  head->addWidget(del);
  v->addLayout(head);
  if (drafts_.cur().unsure) {
    auto *warn = new Text(u"لم يُعرف إن سُجّلت هذه الفاتورة: انقطع الاتصال بعد إرسالها. راجع «مبيعات اليوم» قبل تأكيدها مرة أخرى."_s);
    warn->setObjectName(u"unsureNote"_s);
    warn->setWordWrap(true);
    HsStyle::sheet(warn, u"color:#B45309;font-weight:700;"_s);
    v->addWidget(warn);
  }
  v->addWidget(table_);
  // rebuild hid the field explicitly, and a widget hidden that way stays hidden when its new
  // parent is shown.
  table_->show();

  auto *lines = new QWidget;
  lines->setObjectName(u"cartLines"_s);
  auto *lv = new QVBoxLayout(lines);
  lv->setContentsMargins(0, 0, 0, 0);
  lv->setSpacing(0);
  const int screenH = screen() ? screen()->availableGeometry().height() : 800;
  const int windowH = window() && window() != this ? window()->height() : screenH;
  // Leaves 600 of the window's height for the rest, within limits: 900 gives 300, 700 gives 140
  // rather than 100, and 1400 gives 700 rather than 800. It is worked out once per build.
  lines->setMinimumHeight(std::clamp(windowH - 600, 140, 700));
  if (cart_.isEmpty()) {
    auto *hint = new Text(u"اضغط على صنف لإضافته"_s);
    hint->setObjectName(u"cartHint"_s);
    hint->setAlignment(Qt::AlignCenter);
    lv->addWidget(hint, 1);
  } else {
    // A line whose item is not in the loaded list gets no row, since its name and price are
    // unknown here.
    for (const OutletCart::Line &l : cart_.lines())
      if (const HOItem *item = itemById(outlet::kid(l.key))) lv->addWidget(lineRow(l, *item));
    lv->addStretch(1);
  }
  v->addWidget(lines);

  auto *total = new QHBoxLayout;
  auto *label = new Text(u"الإجمالي"_s);
  label->setObjectName(u"totalLabel"_s);
  auto *value = new QLabel(oMoney(cart_.total(prices())));
  value->setObjectName(u"totalValue"_s);
  total->addWidget(label);
  total->addStretch(1);
  total->addWidget(value);
  v->addLayout(total);
  v->addWidget(checkout());

  QWidget *boxed = oCard(card);
  HsStyle::sheet(boxed, QString::fromLatin1(kCardSheet));
  return boxed;
}

// --- exceptions dialog

OutletModsDialog::OutletModsDialog(QStringList outletMods, QStringList current, qint64 qty,
                                   QWidget *parent)
    : QDialog(parent), outletMods_(std::move(outletMods)), qty_(qty) {
  setWindowTitle(u"استثناءات الصنف"_s);
  setLayoutDirection(Qt::RightToLeft);
  setFixedWidth(420);
  // Repeats are dropped and the first position kept: A, B, A becomes A, B. toggle and addFree keep
  // the same rule.
  for (const QString &m : current)
    if (!sel_.contains(m)) sel_ << m;
  auto *v = new QVBoxLayout(this);
  v->setSpacing(10);
  auto *title = new Text(u"استثناءات الصنف"_s);
  HsStyle::sheet(title, u"font-weight:700;font-size:12pt;color:#14213D;"_s);
  v->addWidget(title);
  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *content = new QWidget;
  auto *cv = new QVBoxLayout(content);
  cv->setContentsMargins(0, 0, 0, 0);
  chips_ = new QWidget;
  new FlowLayout(chips_, 6, 6);
  cv->addWidget(chips_);
  auto *freeRow = new QHBoxLayout;
  free_ = new QLineEdit;
  free_->setObjectName(u"freeMod"_s);
  free_->setPlaceholderText(u"استثناء آخر (اختياري)"_s);
  free_->setMaxLength(40);
  connect(free_, &QLineEdit::returnPressed, this, &OutletModsDialog::addFree);
  freeRow->addWidget(free_, 1);
  freeRow->addWidget(oBtn(u"إضافة"_s, [this] { addFree(); }));
  cv->addLayout(freeRow);
  cv->addStretch(1);
  scroll->setWidget(content);
  v->addWidget(scroll, 1);
  fillChips();

  auto *buttons = new QHBoxLayout;
  buttons->addWidget(oBtn(u"إلغاء"_s, [this] { reject(); }));
  buttons->addStretch(1);
  // The choice between one unit and all of them makes sense from a quantity of two; for a single
  // unit there is one button, which applies to the whole line.
  if (qty_ >= 2) {
    QPushButton *one = oBtn(u"لوحدة واحدة فقط"_s, [this] {
      // The result is stored before accept, because editMods reads it as soon as the dialog has
      // finished. Cancelling leaves it unset.
      result_ = Result{false, sel_};
      accept();
    });
    one->setObjectName(u"modsOne"_s);
    buttons->addWidget(one);
  }
  QPushButton *apply = oBtn(qty_ >= 2 ? u"لكل الكمية"_s : u"تطبيق"_s,
                            [this] {
                              result_ = Result{true, sel_};
                              accept();
                            },
                            {.primary = true});
  apply->setObjectName(u"modsApply"_s);
  buttons->addWidget(apply);
  v->addLayout(buttons);
  resize(420, 360);
}

void OutletModsDialog::fillChips() {
  // The cast relies on the constructor having put a FlowLayout on chips_ before the first call.
  auto *flow = static_cast<FlowLayout *>(chips_->layout());
  while (QLayoutItem *item = flow->takeAt(0)) {
    // takeAt hands over the layout item but not its widget, so both need deleting. The widget's
    // deletion is deferred because the chip just clicked may still be running its handler.
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
  // The outlet's exceptions come first, then chosen ones missing from that list. With A, B offered
  // and B, C chosen, the chips are A, B, C with B and C marked; a free exception that is switched
  // off loses its chip.
  QStringList shown = outletMods_;
  for (const QString &s : sel_)
    if (!shown.contains(s)) shown << s;
  if (shown.isEmpty()) {
    auto *none = oSmall(
        u"لا توجد استثناءات معرّفة لهذه النقطة. يمكنك كتابة استثناء حرّ أدناه."_s);
    none->setObjectName(u"noMods"_s);
    flow->addWidget(none);
    return;
  }
  for (const QString &m : shown) {
    QPushButton *chip = oChip(m, sel_.contains(m), [this, m] { toggle(m); });
    chip->setObjectName(u"modChip"_s);
    flow->addWidget(chip);
  }
}

void OutletModsDialog::toggle(const QString &mod) {
  if (sel_.contains(mod))
    sel_.removeAll(mod);
  else
    sel_ << mod;
  fillChips();
}

void OutletModsDialog::addFree() {
  // Trimmed before it is cut, so leading spaces do not use up the 40 characters.
  const QString t = free_->text().trimmed().left(40);
  if (t.isEmpty()) return;
  // Typing an exception that is already chosen adds nothing, but the field is still cleared.
  if (!sel_.contains(t)) sel_ << t;
  free_->clear();
  fillChips();
}
