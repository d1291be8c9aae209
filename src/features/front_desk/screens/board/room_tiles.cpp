/*
 * Draws the hotel's rooms as coloured tiles grouped by floor in a single widget, without a child
 * widget per room. show() stores the filtered floors and voids the cached placement; place() is
 * the one layout routine, used for the height, for painting and for finding the tile under the
 * mouse, so the three agree. Painting keeps its placement until the width or the data changes, and
 * a left click passes the room number to onTap.
 */
#include "features/front_desk/screens/board/room_tiles.h"

#include "core/ui/hs_style.h"
#include "features/front_desk/screens/board/board_env.h"

#include <QMap>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

RoomTiles::RoomTiles(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("roomTiles"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setCursor(Qt::PointingHandCursor);
}

QList<RoomTiles::Floor> RoomTiles::floorsOf(const QList<HsRoom> &rooms, const QString &filter) {
  // Every floor of the hotel in numeric order; the filter only empties them.
  QMap<int, Floor> byFloor;
  // The word "all" switches the filter off; any other text must equal the status look's value
  // exactly, so an unknown filter yields no floors.
  const bool all = filter == QLatin1String("all");
  for (const HsRoom &r : rooms) {
    Floor &f = byFloor[r.floor];
    f.number = r.floor;
    if (all || roomStatusLook(r.status).value == filter) f.rooms.append(r);
  }
  QList<Floor> out;
  // QMap iterates by key, which puts floor 1 before floor 2 whatever the order of the rooms. A
  // floor that lost its last room to the filter is dropped, so no heading stands alone.
  for (const Floor &f : std::as_const(byFloor))
    if (!f.rooms.isEmpty()) out.append(f);
  return out;
}

void RoomTiles::show(const QList<HsRoom> &rooms, const QString &filter,
                     const std::optional<QString> &selected, bool wide) {
  floors_ = floorsOf(rooms, filter);
  selected_ = selected;
  wide_ = wide;
  // Placed tiles hold indexes into floors_. Once the floors are replaced, the old placement could
  // point past their end, so the next paint must compute it again.
  placedWidth_ = -1;
  // The cache key includes the tile's inner width, so resizing keeps adding entries. Emptying it
  // past 4096 bounds the memory, and the sizes are simply measured again.
  if (fitted_.size() > 4096) fitted_.clear();
  updateGeometry();
  update();
}

// Walks the floors from top to bottom; out and height may each be null when not wanted. With four
// tiles per row, a gap of 8 and a width of 400, a tile is (400 - 24) / 4 = 94 wide. Right to left,
// the first then starts at x = 306 and the second at 204.
void RoomTiles::place(int width, QList<Placed> *out, int *height) const {
  const int n = perRow();
  const int g = gap();
  const int tileW = std::max(1, (width - g * (n - 1)) / n);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  int y = 0;
  for (int fi = 0; fi < floors_.size(); ++fi) {
    if (fi > 0) y += 12;
    if (out) out->append({fi, -1, QRect(0, y, width, headingHeight())});
    y += headingHeight();
    const int count = int(floors_[fi].rooms.size());
    for (int i = 0; i < count; ++i) {
      const int col = i % n;
      const int rowTop = y + (i / n) * (tileHeight() + g);
      const int x = rtl ? width - (col + 1) * tileW - col * g : col * (tileW + g);
      if (out) out->append({fi, i, QRect(x, rowTop, tileW, tileHeight())});
    }
    // Rounds up to whole rows: nine rooms at four per row give (9 + 3) / 4 = 3 rows with two gaps
    // between them, and no gap after the last.
    const int rows = (count + n - 1) / n;
    y += rows * tileHeight() + std::max(0, rows - 1) * g;
  }
  if (height) *height = y;
}

int RoomTiles::heightForWidth(int width) const {
  int h = 0;
  place(width, nullptr, &h);
  return h;
}

QSize RoomTiles::sizeHint() const {
  // Before the first layout the width may be tiny and would give a very tall hint, so the height
  // is computed for at least 400 pixels.
  const int w = std::max(width(), 400);
  return {w, heightForWidth(w)};
}

void RoomTiles::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  placedWidth_ = -1;
}

QList<std::pair<HsRoom, QRect>> RoomTiles::tiles() const {
  QList<Placed> placed;
  place(width(), &placed, nullptr);
  QList<std::pair<HsRoom, QRect>> out;
  // Headings carry tile -1 and are skipped. The result holds copies of the rooms, so it stays
  // valid if the floors are replaced later.
  for (const Placed &p : placed)
    if (p.tile >= 0) out.append({floors_[p.floor].rooms[p.tile], p.rect});
  return out;
}

int RoomTiles::fittedSize(const QFont &font, int size, const QString &text, int width) const {
  // Type names and status labels repeat on every floor: each is measured once.
  const QString key = text + QChar(0x1F) + QString::number(size) + QChar(0x1F) +
                      QString::number(width) + (font.bold() ? u'b' : u'n');
  if (const auto it = fitted_.constFind(key); it != fitted_.cend()) return *it;
  QFont f = font;
  int px = size;
  // Tries sizes downwards until the text fits. At 6 it stops without measuring, so a very long
  // text is drawn at 6 pixels and may still be too wide.
  for (; px > 6; --px) {
    f.setPixelSize(px);
    if (QFontMetrics(f).horizontalAdvance(text) <= width) break;
  }
  fitted_.insert(key, px);
  return px;
}

void RoomTiles::paintEvent(QPaintEvent *event) {
  if (placedWidth_ != width()) {
    placed_.clear();
    place(width(), &placed_, nullptr);
    placedWidth_ = width();
  }
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setLayoutDirection(layoutDirection());
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QRect dirty = event->rect();
  // Absolute: the painter's right-to-left direction would mirror a plain
  // right alignment back to the left.
  const Qt::Alignment lead =
      Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
  QFont base = font();
  for (const Placed &pl : std::as_const(placed_)) {
    // Repaints just what touches the dirty area, which spares the text measuring and drawing for
    // tiles outside it.
    if (!pl.rect.intersects(dirty)) continue;
    const Floor &f = floors_[pl.floor];
    if (pl.tile < 0) {
      const QString title = QStringLiteral("الطابق ") + QString::number(f.number);
      QFont hf = base;
      if (wide_) {
        hf.setPixelSize(14);
        hf.setBold(true);
        p.setFont(hf);
        p.setPen(HsC::ink);
      } else {
        hf.setPixelSize(12);
        p.setFont(hf);
        p.setPen(HsC::muted);
      }
      const int textW = QFontMetrics(hf).horizontalAdvance(title);
      p.drawText(pl.rect, int(lead), title);
      if (wide_) {
        // A thin line from the title to the end of the row.
        const int y = pl.rect.center().y();
        p.setPen(QPen(HsC::line, 1));
        if (rtl)
          p.drawLine(pl.rect.left(), y, pl.rect.right() - textW - 10, y);
        else
          p.drawLine(pl.rect.left() + textW + 10, y, pl.rect.right(), y);
      }
      continue;
    }
    const HsRoom &room = f.rooms[pl.tile];
    const RoomStatusLook &look = roomStatusLook(room.status);
    QPainterPath path;
    // The inset of 1.5 is half the 3-pixel selection pen. The pen is centred on the path, so the
    // outline stays inside the tile's rectangle.
    path.addRoundedRect(QRectF(pl.rect).adjusted(1.5, 1.5, -1.5, -1.5), 10, 10);
    p.fillPath(path, look.color);
    if (selected_ && *selected_ == room.number) {
      p.setPen(QPen(QColor(0, 0, 0, 222), 3));
      p.drawPath(path);
    }
    const int inner = pl.rect.width() - 10;
    const QString lines[] = {room.number, room.type, look.label};
    const int sizes[] = {wide_ ? 16 : 20, wide_ ? 10 : 12, wide_ ? 10 : 11};
    // The three text lines share the height left after the margins. A tile 74 pixels high in the
    // narrow form gives (74 - 20) / 3 = 18 for each, starting 10 below its top.
    QRect r(pl.rect.left() + 5, pl.rect.top() + (wide_ ? 3 : 10), inner,
            (pl.rect.height() - (wide_ ? 6 : 20)) / 3);
    p.setPen(Qt::white);
    for (int i = 0; i < 3; ++i) {
      QFont tf = base;
      tf.setBold(i == 0);
      tf.setPixelSize(fittedSize(tf, sizes[i], lines[i], inner));
      p.setFont(tf);
      p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, lines[i]);
      r.translate(0, r.height());
    }
  }
}

void RoomTiles::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  // The placement is computed afresh here and does not rely on an earlier paint. A click on a
  // heading or in a gap matches no rectangle and does nothing. Because the rooms are copies, onTap
  // may lead to show() without disturbing this loop.
  for (const auto &[room, rect] : tiles())
    if (rect.contains(at)) {
      if (onTap) onTap(room.number);
      return;
    }
}
