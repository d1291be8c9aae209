/*
 * Shows the rooms as tiles under a status filter, with a prices card below and a panel for the
 * tapped room. A click writes the filter or the selected room into the shared view state and then
 * calls rebuild(), which brings the widgets in line with that state and the controller; controller
 * changes take the same path. The filter controls and the card are remade only when needed and
 * swapped in their layouts. The panel sits in an overlay on the main screen, not inside the board,
 * so the two are tied by guarded pointers and the overlay's closed signal.
 */
#include "features/front_desk/screens/board/room_board_view.h"

#include "core/ui/card.h"
#include "core/ui/hs_style.h"
#include "features/stays/hs_controller.h"
#include "features/stays/hs_data.h"
#include "features/front_desk/screens/board/housekeeping_view.h"
#include "features/front_desk/screens/board/room_overlay.h"
#include "features/front_desk/screens/board/room_panel.h"
#include "features/front_desk/screens/board/room_tiles.h"
#include "features/front_desk/screens/board/rooms_prices_card.h"
#include "features/front_desk/screens/hotel_system_screen.h"
#include "features/front_desk/screens/hs_view_kit.h"
#include "features/hotel_common/hotel_profile.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QColor kAllBlue(0x1E4FD8);

// The colour at alpha 30 of 255 over white.
QColor pale(const QColor &c) {
  // The weights 30 and 225 add up to 255, so white stays white and black gives 225. The blue
  // above, (30, 79, 216), becomes (228, 234, 250).
  const auto mix = [](int v) { return (v * 30 + 255 * 225) / 255; };
  return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}

// A row of items that wraps over as many lines as it needs.
class FlowRow : public QWidget {
public:
  explicit FlowRow(int gap) : gap_(gap) {}
  void add(QWidget *w) {
    w->setParent(this);
    items_ << w;
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return arrange(width, false); }
  QSize sizeHint() const override { return {300, arrange(300, false)}; }
  QSize minimumSizeHint() const override { return {100, arrange(100, false)}; }

protected:
  void resizeEvent(QResizeEvent *) override { arrange(width(), true); }

private:
  // Measuring and placing share this one walk, so the height reported to the layout matches the
  // lines laid out. With apply false nothing moves and only the height comes back; an empty row
  // gives 0.
  int arrange(int width, bool apply) const {
    int x = 0, y = 0, lineH = 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (QWidget *w : items_) {
      const QSize s = w->sizeHint();
      // With gap 8 and width 100, an item of 60 leaves x at 68: one of 32 ends at 100 and stays,
      // one of 40 would end at 108 and wraps. The x > 0 test keeps an item wider than the row from
      // leaving an empty line before it.
      if (x > 0 && x + s.width() > width) {
        x = 0;
        y += lineH + gap_;
        lineH = 0;
      }
      // Right to left, the positions are mirrored: a first item of 60 in a width of 100 gets its
      // left edge at 40.
      if (apply) w->setGeometry(rtl ? width - x - s.width() : x, y, s.width(), s.height());
      x += s.width() + gap_;
      lineH = std::max(lineH, s.height());
    }
    return y + lineH;
  }
  int gap_;
  QList<QWidget *> items_;
};

} // namespace

RoomBoardView::RoomBoardView(const BoardEnv &env, bool wide, QWidget *parent)
    : QWidget(parent), env_(env), wide_(wide) {
  setObjectName(QStringLiteral("roomBoard"));
  setLayoutDirection(Qt::RightToLeft);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);

  auto *gridHolder = new QWidget;
  gridColumn_ = new QVBoxLayout(gridHolder);
  gridColumn_->setContentsMargins(0, 0, 0, 0);
  gridColumn_->setSpacing(14);
  tiles_ = new RoomTiles;
  tiles_->onTap = [this](const QString &number) { tap(number); };
  gridColumn_->addWidget(tiles_);

  QList<QWidget *> cardItems;
  if (wide_) {
    cardItems << hsv::heading(QStringLiteral("🛏️ لوحة الغرف"),
                              QStringLiteral("اضغط على أي غرفة لعرض تفاصيلها وإجراءاتها"));
  }
  cardItems << gridHolder;
  Card *card = hsv::card(cardItems);

  auto *body = new QWidget;
  body->setObjectName(QStringLiteral("boardBody"));
  column_ = new QVBoxLayout(body);
  column_->setSpacing(14);
  column_->addWidget(card);
  if (wide_) {
    // The board scrolls itself: one column at most 1400 pixels wide, centred at the top.
    column_->setContentsMargins(16, 16, 16, 24);
    body->setMaximumWidth(1400);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("boardPage"));
    page->setStyleSheet(QStringLiteral("QWidget#boardPage{background:%1;}").arg(HsC::bg.name()));
    auto *pageCol = new QVBoxLayout(page);
    pageCol->setContentsMargins(0, 0, 0, 0);
    auto *centre = new QHBoxLayout;
    centre->addStretch(1);
    // The large stretch gives the body nearly all the width until it reaches its maximum; in 1800
    // pixels the two side stretches then take 200 each.
    centre->addWidget(body, 1000);
    centre->addStretch(1);
    pageCol->addLayout(centre);
    pageCol->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("boardScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(page);
    outer->addWidget(scroll);
  } else {
    column_->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(body);
  }
  if (env_.c) connect(env_.c, &HsController::changed, this, &RoomBoardView::rebuild);
  // Needs both columns and the tiles in place: it puts the filter controls above the tiles and the
  // prices card under the grid.
  rebuild();
}

// A dismissed overlay lives on, hidden, until its deferred deletion, so the pointer alone does not
// tell whether a panel is open.
RoomOverlay *RoomBoardView::overlay() const {
  return overlay_ && overlay_->isVisible() ? overlay_.data() : nullptr;
}

// The overlay is a child of the main screen or the window and could outlive the board, so it is
// dismissed here. The disconnect comes first, or closed() could call rebuild() on a board being
// destroyed.
RoomBoardView::~RoomBoardView() {
  if (!overlay_) return;
  // Nothing is rebuilt any more; a drawer still lets go of its room.
  overlay_->disconnect(this);
  if (wide_ && overlay_->isVisible()) env_.views->selectedRoom.reset();
  overlay_->dismiss();
}

void RoomBoardView::rebuild() {
  const HsController &c = *env_.c;
  const QString filter = env_.views->boardFilter;
  if (filters_ && filtersFor_ == filter) {
    // Only the counts can have changed: the controls stay, their numbers follow.
    updateCounts();
  } else {
    // Another filter needs new controls, because the look of the chosen one is written into its
    // style sheet when it is built.
    QWidget *filters = wide_ ? statCards() : legendAndChips();
    if (filters_) {
      // The deleted object is the layout item that replaceWidget() returns. The old controls may
      // hold the button whose click led here, so they are only retired.
      delete gridColumn_->replaceWidget(filters_, filters);
      retireWidget(filters_);
    } else {
      gridColumn_->insertWidget(0, filters);
    }
    filters_ = filters;
    filtersFor_ = filter;
  }
  tiles_->show(c.rooms, filter, env_.views->selectedRoom, wide_);

  // The card is made again only when what it shows has changed.
  QStringList key{QString::number(c.rooms.size()),
                  c.access.isOwner || c.access.can(QStringLiteral("set")) ? "+" : "-",
                  HotelProfile::currencySymbol(), HotelProfile::isEn() ? "en" : "ar"};
  QHash<QString, int> perType;
  for (const HsRoom &r : c.rooms)
    ++perType[r.type];
  // A changed price or number of rooms of a type alters the key; a room that only changes its
  // status does not, and the card stays.
  for (const QString &type : HsData::types())
    key << type << QString::number(HsData::prices.value(type))
        << QString::number(perType.value(type));
  // Without a separator, "1" then "23" and "12" then "3" would join into the same text.
  const QString joined = key.join(QChar(0x1F));
  if (!pricesCard_ || joined != pricesKey_) {
    QWidget *prices = roomsPricesCard(env_, &pricesOpen_);
    if (pricesCard_) {
      delete column_->replaceWidget(pricesCard_, prices);
      retireWidget(pricesCard_);
    } else {
      column_->addWidget(prices);
    }
    pricesCard_ = prices;
    pricesKey_ = joined;
  }
  // Comes last, so an open panel is made anew from the same state as the tiles.
  refreshPanel();
}

// Keyed by the status as an int. A status that no room has is missing here, and the callers'
// value() reads it as 0.
QHash<int, int> RoomBoardView::counts() const {
  QHash<int, int> n;
  for (const HsRoom &r : env_.c->rooms)
    ++n[int(r.status)];
  return n;
}

// Finds the controls by the object names that statCards() and legendAndChips() give them, so the
// prefixes and the filter values must agree in all three. A control that is not found is passed
// over.
void RoomBoardView::updateCounts() {
  const QHash<int, int> n = counts();
  const int all = int(env_.c->rooms.size());
  const auto shown = [&](const QString &value, const QString &label, int count) {
    if (wide_) {
      if (auto *b = filters_->findChild<QPushButton *>(QStringLiteral("stat_") + value))
        if (auto *l = b->findChild<QLabel *>(QStringLiteral("statCount")))
          l->setText(QString::number(count));
    } else if (auto *b = filters_->findChild<QPushButton *>(QStringLiteral("chip_") + value)) {
      b->setText(label + QStringLiteral(" (") + QString::number(count) + QStringLiteral(")"));
    }
  };
  shown(QStringLiteral("all"), QStringLiteral("الكل"), all);
  for (const RoomStatusLook &s : roomStatusLooks())
    shown(s.value, s.label, n.value(int(s.status)));
}

QWidget *RoomBoardView::statCards() {
  const HsController &c = *env_.c;
  const QHash<int, int> counts = this->counts();
  auto *row = new QWidget;
  row->setObjectName(QStringLiteral("statCards"));
  auto *line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  const auto card = [&](const QString &value, const QString &label, int count,
                        const QColor &color) {
    const bool on = env_.views->boardFilter == value;
    auto *b = new QPushButton;
    b->setObjectName(QStringLiteral("stat_") + value);
    b->setProperty("selected", on);
    b->setCursor(Qt::PointingHandCursor);
    // A push button takes its size hint from its own text and icon, and this one has neither, so
    // the minimum height makes room for the two labels laid out inside it.
    b->setMinimumHeight(74);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:%2px solid %3;"
                                    "border-radius:12px;}")
                         .arg((on ? color : pale(color)).name())
                         .arg(on ? 2 : 1)
                         .arg(color.name()));
    auto *col = new QVBoxLayout(b);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(0);
    auto *n = new QLabel(QString::number(count));
    n->setObjectName(QStringLiteral("statCount"));
    n->setAlignment(Qt::AlignCenter);
    n->setStyleSheet(
        QStringLiteral("color:%1;font-size:24px;font-weight:800;background:transparent;")
            .arg(on ? QStringLiteral("white") : color.name()));
    auto *l = new QLabel(label);
    l->setObjectName(QStringLiteral("statLabel"));
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(
        QStringLiteral("color:%1;font-size:12px;font-weight:600;background:transparent;")
            .arg(on ? QStringLiteral("white") : HsC::ink.name()));
    for (QLabel *x : {n, l}) {
      // The labels lie over the button, so mouse events are let through them to it.
      x->setAttribute(Qt::WA_TransparentForMouseEvents);
      col->addWidget(x);
    }
    connect(b, &QPushButton::clicked, this, [this, value] { setFilter(value); });
    line->addWidget(b, 1);
  };
  card(QStringLiteral("all"), QStringLiteral("الكل"), int(c.rooms.size()), kAllBlue);
  for (const RoomStatusLook &s : roomStatusLooks())
    card(s.value, s.label, counts.value(int(s.status)), s.color);
  return row;
}

QWidget *RoomBoardView::legendAndChips() {
  const HsController &c = *env_.c;
  const QHash<int, int> counts = this->counts();
  auto *w = new QWidget;
  w->setObjectName(QStringLiteral("legendAndChips"));
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  auto *legend = new FlowRow(12);
  legend->setObjectName(QStringLiteral("legend"));
  for (const RoomStatusLook &s : roomStatusLooks()) {
    auto *item = new QWidget;
    auto *line = new QHBoxLayout(item);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(5);
    auto *dot = new QLabel;
    dot->setFixedSize(12, 12);
    dot->setStyleSheet(QStringLiteral("background:%1;border-radius:6px;").arg(s.color.name()));
    auto *label = new QLabel(s.label);
    label->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(HsC::ink.name()));
    line->addWidget(dot);
    line->addWidget(label);
    legend->add(item);
  }
  col->addWidget(legend);
  auto *chips = new FlowRow(8);
  chips->setObjectName(QStringLiteral("filterChips"));
  const auto chip = [&](const QString &value, const QString &label, int count) {
    const bool on = env_.views->boardFilter == value;
    auto *b = new QPushButton(label + QStringLiteral(" (") + QString::number(count) +
                              QStringLiteral(")"));
    b->setObjectName(QStringLiteral("chip_") + value);
    b->setProperty("selected", on);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;"
                                    "border-radius:15px;padding:5px 12px;font-size:12px;"
                                    "font-weight:600;}")
                         .arg(on ? kAllBlue.name() : QStringLiteral("white"),
                              on ? QStringLiteral("white") : HsC::ink.name(),
                              on ? kAllBlue.name() : HsC::line.name()));
    connect(b, &QPushButton::clicked, this, [this, value] { setFilter(value); });
    chips->add(b);
  };
  chip(QStringLiteral("all"), QStringLiteral("الكل"), int(c.rooms.size()));
  for (const RoomStatusLook &s : roomStatusLooks())
    chip(s.value, s.label, counts.value(int(s.status)));
  col->addWidget(chips);
  return w;
}

void RoomBoardView::setFilter(const QString &value) {
  env_.views->boardFilter = value;
  rebuild();
}

// The selection is stored before rebuild(), which hands it to the tiles and renews a panel already
// open; openPanel() then makes an overlay when none is visible.
void RoomBoardView::tap(const QString &number) {
  env_.views->selectedRoom = number;
  rebuild();
  openPanel();
}

void RoomBoardView::openPanel() {
  if (overlay_ && overlay_->isVisible()) {
    refreshPanel();
    return;
  }
  QWidget *host = env_.screen ? env_.screen : window();
  overlay_ = new RoomOverlay(wide_ ? RoomOverlay::Kind::Drawer : RoomOverlay::Kind::Sheet, host);
  const bool drawer = wide_;
  QPointer<RoomBoardView> self = this;
  connect(overlay_, &RoomOverlay::closed, this, [self, drawer] {
    // A closed drawer lets go of its room; a dismissed sheet keeps it marked.
    if (self && drawer && self->env_.views->selectedRoom) {
      // Not reached through closePanel(true), which clears the selection first and rebuilds once
      // by itself.
      self->env_.views->selectedRoom.reset();
      self->rebuild();
    }
  });
  overlay_->open();
  // Comes after open(), because refreshPanel() does nothing while the overlay is hidden.
  refreshPanel();
}

void RoomBoardView::closePanel(bool clear) {
  if (clear) env_.views->selectedRoom.reset();
  if (overlay_) overlay_->dismiss();
  // Runs once the overlay is hidden, so no new panel is made for the room just let go.
  if (clear) rebuild();
}

void RoomBoardView::refreshPanel() {
  if (!overlay_ || !overlay_->isVisible()) return;
  QPointer<RoomBoardView> self = this;
  // The panel lives in the overlay and may outlast the board until the deferred deletion, so its
  // callback checks a guarded pointer.
  overlay_->setContent(new RoomPanel(env_, [self](bool clear) {
    if (self) self->closePanel(clear);
  }));
}

QWidget *makeBoardPage(const PageContext &ctx, QWidget *parent) {
  const BoardEnv env = BoardEnv::of(ctx);
  // The view reads the controller while it is being built, so without one no page is made.
  if (!env.c) return nullptr;
  return new RoomBoardView(env, ctx.wide, parent);
}

QWidget *makeHousekeepingPage(const PageContext &ctx, QWidget *parent) {
  const BoardEnv env = BoardEnv::of(ctx);
  if (!env.c) return nullptr;
  return new HousekeepingView(env, parent);
}
