/*
 * Draws the dashboard as one scrolling page that is built anew as a whole instead of being updated
 * label by label. A change of the state or new desk inputs ask for a build, which waits for the
 * event loop so that several requests end in one. The build gathers state, inputs, measures and
 * the hotel's clock in a Page; the tile builders read it and return finished widgets that do not
 * follow later data. Taps leave through the Open callback, while the period chips set the period
 * on the state.
 */
#include "features/dashboard/screens/owner_dashboard.h"

#include "core/ui/hs_style.h"
#include "core/ui/text.h"
#include "features/dashboard/dashboard_charts.h"
#include "features/dashboard/dashboard_figures.h"
#include "features/dashboard/dashboard_loads.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hotel_profile.h"
#include "features/hotel_common/money.h"
#include "features/reports/hotel_reports_service.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QColor kIndigo = QColor::fromRgba(0xFF3B2FC9);
const QColor kGold = QColor::fromRgba(0xFFB8860B);
const QColor kTileLine = QColor::fromRgba(0xFFE3E8F4);
const QColor kLight = QColor::fromRgba(0xFFF4F6FB);
const QColor kMoveIn = QColor::fromRgba(0xFF16A34A);
const QColor kMoveOut = QColor::fromRgba(0xFFDC2626);

struct StatusLook {
  HsRoomStatus status;
  QColor color;
  QString legend;
};

// In the legend's order: occupied, available, reserved, cleaning, maintenance.
const QList<StatusLook> &statusLooks() {
  // Made once and shared by the cells, the ring and the legend, so a status has the same colour in
  // all three. The order matters to the legend alone; colours are found by status.
  static const QList<StatusLook> looks{
      {HsRoomStatus::occupied, QColor::fromRgba(0xFF3B2FC9), u"مشغولة"_s},
      {HsRoomStatus::available, QColor::fromRgba(0xFFD6DCF3), u"متاحة"_s},
      {HsRoomStatus::reserved, QColor::fromRgba(0xFF8FA0D6), u"محجوزة"_s},
      {HsRoomStatus::cleaning, QColor::fromRgba(0xFFB8860B), u"تنظيف"_s},
      {HsRoomStatus::maintenance, QColor::fromRgba(0xFF5A5F7D), u"صيانة"_s}};
  return looks;
}
// The available fill is pale, so RoomCells outlines those cells with this colour to keep them
// visible on the white square.
const QColor kAvailableBorder = QColor::fromRgba(0xFFBFC8EA);

// A status without an entry in the table gets the neutral line colour, so an unlisted status is
// still drawn.
QColor statusColor(HsRoomStatus s) {
  for (const StatusLook &l : statusLooks())
    if (l.status == s) return l.color;
  return HsC::line;
}

// Takes thousandths of the currency unit and gives the amount without a currency symbol; callers
// add the symbol as a label or text of its own.
QString money(qint64 millis) { return Money::fromMillis(millis).screen(); }

// A label's size, weight and colour through its font and palette: a style sheet of its own on
// each of the page's many labels costs more to make and lay out than the page itself. Whole
// pixels, as before.
QLabel *styled(QLabel *l, double size, int weight, const QColor &color) {
  QFont font = l->font();
  // QFont accepts only pixel sizes above 0, hence the floor of 1. Sizes often arrive multiplied by
  // a square's scale: 12.5 at scale 0.5 is 6.25 and becomes 6.
  font.setPixelSize(std::max(1, int(std::lround(size))));
  font.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
  l->setFont(font);
  QPalette palette = l->palette();
  palette.setColor(QPalette::WindowText, color);
  l->setPalette(palette);
  return l;
}
// A word label through the hotel's own words, or a figure as written.
QLabel *words(const QString &text, double size, int weight, const QColor &color) {
  return styled(new Text(text), size, weight, color);
}
QLabel *figure(const QString &text, double size, int weight, const QColor &color) {
  return styled(new QLabel(text), size, weight, color);
}
// A figure that stands under its label or its column's head starts at the right as they do: a
// label takes its direction from its own text, so digits alone would sit at the left (and a
// plain right alignment would flip for Arabic text): the page is right to left only.
QLabel *underHead(QLabel *l) {
  l->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
  return l;
}
QLabel *oneLine(const QString &text, double size, int weight, const QColor &color) {
  // The cast holds because words() creates a Text; it has to change together with that function.
  auto *l = static_cast<Text *>(words(text, size, weight, color));
  l->setElided(true);
  // With the Ignored policy the text's own length no longer counts as a wish for width. A long
  // name is then cut with an ellipsis instead of widening its tile.
  l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return l;
}

// The style rule selects by object name because QLabel is a QFrame too: a plain QFrame rule would
// give each label inside the box the border and background as well. The name must therefore stay
// as it is after the call.
QFrame *box(const QString &name, const QColor &bg, const QColor &border, int radius) {
  auto *f = new QFrame;
  f->setObjectName(name);
  f->setStyleSheet(u"QFrame#%1{background:%2;border:1px solid %3;border-radius:%4px;}"_s.arg(
      name, bg.name(QColor::HexArgb), border.name(QColor::HexArgb), QString::number(radius)));
  return f;
}

// A tile: corners of 24, a thin border, 18 inside.
QVBoxLayout *tile(QFrame *&frame, const QString &name, const QColor &bg = Qt::white,
                  const QColor &border = kTileLine) {
  // The frame goes out through the reference and the returned layout, which the frame owns, takes
  // the content. The frame has no parent until the caller puts it in a layout.
  frame = box(name, bg, border, 24);
  auto *col = new QVBoxLayout(frame);
  col->setContentsMargins(18, 18, 18, 18);
  col->setSpacing(6);
  return col;
}

QHBoxLayout *line(QList<QWidget *> items) {
  auto *row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  // A null entry stands for a stretch, so a caller can push what follows it to the far end of the
  // row.
  for (QWidget *w : items) {
    if (w)
      row->addWidget(w);
    else
      row->addStretch(1);
  }
  return row;
}

// The change badge: an arrow and the whole percent, green up or red down;
// an empty box without a change.
QWidget *delta(std::optional<double> change) {
  // A null result would be taken by line() for a stretch and move the neighbours, so "no change"
  // is a real widget of size 0.
  if (!change) {
    auto *empty = new QWidget;
    empty->setFixedSize(0, 0);
    return empty;
  }
  const DashBadge b = dashBadge(*change);
  auto *l = new QLabel((b.up ? u"▲ "_s : u"▼ "_s) + b.text);
  l->setObjectName(u"dashDelta"_s);
  QColor fill = b.color;
  // The background is the text colour at alpha 28 of 255, about 11 percent. It has to be written
  // as HexArgb below, since the default name() drops the alpha.
  fill.setAlpha(28);
  l->setStyleSheet(u"QLabel#dashDelta{color:%1;background:%2;border-radius:10px;padding:2px 8px;"
                   "font-size:12px;font-weight:800;}"_s.arg(b.color.name(), fill.name(QColor::HexArgb)));
  l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return l;
}

QWidget *kvLine(const QString &label, const QString &value, const QColor &color = HsC::ink,
                double size = 12.5) {
  auto *w = new QWidget;
  auto *row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(words(label, size, 600, HsC::muted));
  row->addStretch(1);
  row->addWidget(figure(value, size, 800, color));
  return w;
}

// Takes over the given widgets: the layout makes them children of the box in the order of the
// list, from top to bottom.
QFrame *lightBox(const QList<QWidget *> &lines, const QString &name) {
  QFrame *f = box(name, kLight, kLight, 14);
  auto *col = new QVBoxLayout(f);
  col->setContentsMargins(12, 8, 12, 8);
  col->setSpacing(4);
  for (QWidget *w : lines)
    col->addWidget(w);
  return f;
}

// A tile's line of what its figures could not be read or when they were.
QLabel *readNote(const QString &text, double size) {
  QLabel *l = words(text, size, 600, QColor::fromRgba(0xFF92400E));
  l->setObjectName(u"dashReadNote"_s);
  return l;
}

// A square's only line when nothing of its figures can be shown.
void missedOnly(QVBoxLayout *col, const DashRead &read) {
  QLabel *note = readNote(dashReadNote(read), 12.5);
  note->setAlignment(Qt::AlignCenter);
  note->setWordWrap(true);
  // The stretches above and below share the free height and so keep the note in the middle of the
  // square.
  col->addStretch(1);
  col->addWidget(note);
  col->addStretch(1);
}

// A frame that opens a section when tapped anywhere on it.
class Tappable : public QFrame {
public:
  // With an empty function the frame stays inert: it keeps the normal cursor, and its mouse events
  // take QFrame's default way to the parent.
  Tappable(std::function<void()> tap) : tap_(std::move(tap)) {
    if (tap_) setCursor(Qt::PointingHandCursor);
  }

protected:
  void mousePressEvent(QMouseEvent *event) override {
    // The press must be accepted here, or Qt passes it on to the parent and this frame never gets
    // the release. It also keeps a tappable row inside a tappable square from setting off both.
    if (tap_ && event->button() == Qt::LeftButton) {
      event->accept();
      return;
    }
    QFrame::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    // The tap counts on release and only inside the frame, so a press can be called off by
    // dragging away. Nothing of the frame is used after tap_().
    if (tap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      event->accept();
      tap_();
      return;
    }
    QFrame::mouseReleaseEvent(event);
  }

private:
  std::function<void()> tap_;
};

// The room cells in sorted order, flowing in lines with 3 between them.
class RoomCells : public QWidget {
public:
  // perLine has to be above 0, as painting divides by it. The widget does not work out its height
  // from the cells; its creator sets a fixed height that holds all the lines.
  RoomCells(QList<HsRoomStatus> cells, int perLine, int side)
      : cells_(std::move(cells)), perLine_(perLine), side_(side) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int s = side_;
    const double r = std::max(3.0, 0.28 * s);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (qsizetype i = 0; i < cells_.size(); ++i) {
      // Index 13 with 10 cells a line lands in column 3 of row 1.
      const int col = int(i % perLine_);
      const int row = int(i / perLine_);
      const int x0 = col * (s + 3);
      // Painting is not mirrored by the layout direction, so it is done by hand: in a widget 200
      // wide with cells of 20, column 0 starts at 180 and column 1 at 157.
      const int x = rtl ? width() - x0 - s : x0;
      // The half pixel offset and the side of s - 1 put the centre of the 1 wide outline on pixel
      // centres. The line stays sharp under antialiasing and inside the cell's s by s area.
      const QRectF cell(x + 0.5, row * (s + 3) + 0.5, s - 1, s - 1);
      const bool free = cells_[i] == HsRoomStatus::available;
      p.setPen(free ? QPen(kAvailableBorder, 1) : Qt::NoPen);
      p.setBrush(statusColor(cells_[i]));
      p.drawRoundedRect(cell, r, r);
    }
  }

private:
  QList<HsRoomStatus> cells_;
  int perLine_;
  int side_;
};

class Swatch : public QWidget {
public:
  explicit Swatch(QColor color) : color_(std::move(color)) { setFixedSize(9, 9); }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawRoundedRect(rect(), 2, 2);
  }

private:
  QColor color_;
};

// A movement's arrow, drawn (the fonts have no glyph for it that reads well): in points down to
// the left, out up to the right.
class MoveArrow : public QWidget {
public:
  MoveArrow(bool in, QColor color, int side) : in_(in), color_(std::move(color)) {
    setFixedSize(side, side);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // All measures follow the side. For 16 the padding is 3.2, so the corners are (3.2, 12.8) and
    // (12.8, 3.2), and each stroke of the head is 6.08 long.
    const double w = width(), pad = 0.2 * w, head = 0.38 * w;
    QPen pen(color_, std::max(1.5, 0.13 * w), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The shaft from corner to corner, the head two strokes at the tip.
    const QPointF low(pad, w - pad), high(w - pad, pad);
    const QPointF tip = in_ ? low : high;
    const QPointF tail = in_ ? high : low;
    p.drawLine(tail, tip);
    // The head's strokes run from the tip back towards the tail, and y grows downwards. For a
    // movement in, the tip is at the lower left, so one stroke goes up and the other right; for
    // one out both signs turn round. The layout direction plays no part.
    const double toX = in_ ? head : -head, toY = in_ ? -head : head;
    QPainterPath path;
    path.moveTo(tip.x(), tip.y() + toY);
    path.lineTo(tip);
    path.lineTo(tip.x() + toX, tip.y());
    p.drawPath(path);
  }

private:
  bool in_;
  QColor color_;
};

// A share bar 8 high filled to its fraction.
class ShareBar : public QWidget {
public:
  ShareBar(double fill, QColor color) : fill_(fill), color_(std::move(color)) {
    setFixedHeight(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kLight);
    p.drawRoundedRect(rect(), 4, 4);
    // The clamp keeps a fraction outside 0 to 1 from drawing beyond the track. At 0 the method
    // stops after the track, so an outlet without sales shows an empty bar.
    const double w = width() * std::clamp(fill_, 0.0, 1.0);
    if (w <= 0) return;
    // In a right-to-left layout the bar grows from the right edge, the side on which the row
    // begins.
    const double x = layoutDirection() == Qt::RightToLeft ? width() - w : 0;
    p.setBrush(color_);
    p.drawRoundedRect(QRectF(x, 0, w, height()), 4, 4);
  }

private:
  double fill_;
  QColor color_;
};

// A treasury card with its gradient.
class TreasuryCard : public QFrame {
public:
  // The index is the card's place in the sorted list and serves only to choose its colours, so a
  // treasury can change colour when the order changes.
  TreasuryCard(int index, const HTre &t) : index_(index) {
    setObjectName(u"dashTreCard"_s);
    setFixedHeight(112);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 14, 16, 12);
    col->setSpacing(2);
    auto *head = new QHBoxLayout;
    QLabel *name = oneLine(t.name, 13.5, 700, Qt::white);
    head->addWidget(name, 1);
    head->addWidget(figure(t.isBank() ? u"🏦"_s : u"👛"_s, 16, 400, Qt::white));
    col->addLayout(head);
    col->addStretch(1);
    col->addWidget(underHead(figure(money(t.balance), 24, 800, Qt::white)));
    col->addWidget(
        underHead(figure(HotelProfile::currencySymbol(), 11.5, 600, QColor(255, 255, 255, 210))));
  }

protected:
  void paintEvent(QPaintEvent *) override {
    static const std::pair<QRgb, QRgb> kGradients[] = {{0xFF3B2FC9, 0xFF6D5DF5},
                                                       {0xFF0F766E, 0xFF14B8A6},
                                                       {0xFFB45309, 0xFFF59E0B},
                                                       {0xFF1E3A8A, 0xFF3B82F6}};
    // After four cards the colours start over: index 5 takes the second pair.
    const auto [from, to] = kGradients[index_ % 4];
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, QColor::fromRgba(from));
    g.setColorAt(1, QColor::fromRgba(to));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(rect()), 18, 18);
  }

private:
  int index_;
};

// Everything one drawing of the page reads.
struct Page {
  // The click handlers keep copies of the Page, and a copy still refers to the same state and
  // inputs. Both must therefore be the dashboard's own members and never temporaries of the build.
  const DashboardState &state;
  const DashInputs &in;
  QString hotelName;
  DashGeometry geo;
  OwnerDashboard::Open open;
  QDateTime now; // on the hotel's clock
  QDate today;   // the hotel's business day, the one the loads count their periods from

  const DashData &d() const { return state.data(); }
  // These four totals give 0 when the load has no figures as well as for a real 0. Code that has
  // to tell the two apart, as where a dash is drawn, asks the optional itself.
  qint64 roomRevenue() const { return d().current ? d().current->current.roomRevenue : 0; }
  qint64 outletTotal() const { return d().outlets ? d().outlets->total : 0; }
  qint64 prevRoomRevenue() const { return d().previous ? d().previous->current.roomRevenue : 0; }
  qint64 prevOutletTotal() const { return d().outletsPrevious ? d().outletsPrevious->total : 0; }
  DashRanges ranges() const { return dashRanges(state.period(), today); }
  // Figures made on this device for days the replica does not hold whole: from
  // this day on they are whole.
  QDate wholeFrom() const { return dashWholeFrom(ranges().current, d().current, today); }
  // The previous figures, unless they too were made from what the replica lacks.
  const std::optional<MetricsRange> &previous() const {
    // The method returns a reference, so the empty answer needs an object that outlives the call.
    // Callers then show no change and a dash for the previous period instead of comparing with
    // incomplete days.
    static const std::optional<MetricsRange> none;
    return dashWholeFrom(ranges().previous, d().previous, today).isValid() ? none : d().previous;
  }
  void go(const QString &section) const {
    if (open) open(section);
  }
};

QString greeting(const QTime &t) {
  // The bounds are whole hours on the hotel's clock: 11:59 still gets the first greeting, 12:00 to
  // 17:59 the second and 18:00 to midnight the third.
  if (t.hour() < 12) return u"صباح الخير"_s;
  if (t.hour() < 18) return u"مساء الخير"_s;
  return u"مساء النور"_s;
}

QWidget *header(const Page &pg, OwnerDashboard *dash) {
  auto *w = new QWidget;
  auto *row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  QLabel *hello = words(greeting(pg.now.time()), pg.geo.greetingSize, 800, HsC::ink);
  hello->setObjectName(u"dashGreeting"_s);
  texts->addWidget(hello);
  QLabel *sub = words(u"إليك ما يحدث في "_s + pg.hotelName + u" اليوم"_s, 13.5, 500, HsC::muted);
  sub->setWordWrap(true);
  texts->addWidget(sub);
  row->addLayout(texts, 1);

  QFrame *holder = box(u"dashChips"_s, Qt::white, kTileLine, 14);
  // Maximum keeps the chips at their natural width, so the width left over in the row goes to the
  // greeting.
  holder->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  auto *chips = new QHBoxLayout(holder);
  chips->setContentsMargins(4, 4, 4, 4);
  chips->setSpacing(2);
  for (DashPeriod p : kDashPeriods) {
    const bool on = p == pg.state.period();
    auto *chip = new QPushButton(dashChipLabel(p));
    chip->setObjectName(u"dashChip_"_s + dashPeriodName(p));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(
        u"QPushButton{border:none;border-radius:10px;padding:7px 14px;font-size:13px;"
        "font-weight:700;background:%1;color:%2;}"_s.arg(on ? HsC::navy.name() : u"transparent"_s,
                                                          on ? u"white"_s : HsC::muted.name()));
    // The handler is bound to the dashboard and goes through its state instead of touching the
    // page, because the page and this chip are replaced at the next build.
    QObject::connect(chip, &QPushButton::clicked, dash, [dash, p] { dash->state().setPeriod(p); });
    chips->addWidget(chip);
  }
  row->addWidget(holder, 0, Qt::AlignTop);
  return w;
}

QWidget *mini(const QString &label, const QString &value) {
  auto *w = new QWidget;
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(1);
  col->addWidget(words(label, 11.5, 600, HsC::muted));
  col->addWidget(underHead(figure(value, 14, 800, HsC::ink)));
  return w;
}

QFrame *revenueTile(const Page &pg) {
  QFrame *f;
  QVBoxLayout *col = tile(f, u"dashRevenue"_s);
  // Partial figures are named by the days they hold whole, never as the period.
  const QDate whole = pg.wholeFrom();
  // U+200E is the left-to-right mark. It keeps year, month and day in this order within the
  // right-to-left title.
  QLabel *title = words(whole.isValid() ? u"إيرادات منذ "_s + QChar(0x200E) +
                                              whole.toString(u"yyyy-MM-dd"_s)
                                        : dashRevenueTitle(pg.state.period()),
                        13.5, 700, HsC::muted);
  title->setObjectName(u"dashRevenueTitle"_s);
  col->addWidget(title);
  const qint64 revenue = pg.roomRevenue() + pg.outletTotal();
  // Without the outlets' sales the figure is the rooms' alone: named so, and
  // not set against a whole one.
  const DashRead &sales = pg.d().read(DashLoad::outlets);
  // Stays empty, and so draws no badge, unless there are usable previous figures and the outlet
  // sales were read. Otherwise rooms alone would be compared with rooms and outlets and look like
  // a fall.
  std::optional<double> change;
  if (pg.previous() && !sales.unread())
    change = dashChange(revenue, pg.prevRoomRevenue() + pg.prevOutletTotal());
  QLabel *value = figure(money(revenue), 32, 800, HsC::ink);
  value->setObjectName(u"dashRevenueValue"_s);
  col->addLayout(line({value, figure(HotelProfile::currencySymbol(), 13, 600, HsC::muted),
                       delta(change), nullptr}));
  // Two cases share this note. Sales never read are missing from the total, and the note says so;
  // sales read earlier are part of it, and the note only tells how old they are.
  if (sales.missed()) {
    QLabel *note = readNote((sales.unread() ? u"دون مبيعات نقاط الخدمة: "_s : u"نقاط الخدمة: "_s) +
                                dashReadNote(sales),
                            12);
    note->setObjectName(u"dashRevenueSales"_s);
    col->addWidget(note);
  }
  const DashRevenueSeries series = dashRevenueSeries(
      dashRanges(pg.state.period(), pg.today).current, pg.d().current, pg.d().outlets);
  col->addWidget(words(series.caption, 11, 600, HsC::muted));
  auto *curve = new DashSparkline(kIndigo, 70);
  curve->setObjectName(u"dashRevenueCurve"_s);
  curve->setValues(series.values());
  col->addWidget(curve);
  // A missing load shows a dash, a loaded 0 shows as an amount. Occupancy is a fraction: 0.734 is
  // written as 73%.
  const bool cur = pg.d().current.has_value();
  const QString none = u"—"_s;
  col->addLayout(line({mini(u"إيراد الغرف"_s, cur ? money(pg.roomRevenue()) : none),
                       mini(u"إيراد الخدمات"_s, pg.d().outlets ? money(pg.outletTotal()) : none),
                       mini(u"الإشغال"_s,
                            cur ? QString::number(qRound(pg.d().current->current.occupancy * 100)) +
                                      u"%"_s
                                : none)}));
  return f;
}

QFrame *ringTile(const Page &pg) {
  QFrame *f;
  QVBoxLayout *col = tile(f, u"dashRing"_s);
  col->addWidget(words(u"الإشغال الليلة"_s, 13.5, 700, HsC::muted));
  QList<DashSeg> segs;
  // The segments' order around the ring, which is not the legend's: the available rooms come last
  // and close the circle. A status without rooms still adds a segment, of value 0.
  for (HsRoomStatus s : {HsRoomStatus::occupied, HsRoomStatus::reserved, HsRoomStatus::cleaning,
                         HsRoomStatus::maintenance, HsRoomStatus::available}) {
    const auto n = std::count_if(pg.in.rooms.cbegin(), pg.in.rooms.cend(),
                                 [s](const HsRoom &r) { return r.status == s; });
    segs.append({double(n), statusColor(s)});
  }
  auto *holder = new QWidget;
  auto *grid = new QGridLayout(holder);
  grid->setContentsMargins(0, 0, 0, 0);
  auto *ring = new DashDonut;
  ring->setObjectName(u"dashDonut"_s);
  ring->setFixedSize(138, 138);
  ring->setSegments(segs);
  // Ring and text share the one grid cell. The text is added second and so lies above the ring; in
  // the other order the ring would be painted over it.
  grid->addWidget(ring, 0, 0, Qt::AlignCenter);
  // The percent and the counts come from the desk's figures of tonight, not from the rooms counted
  // for the segments, so the two are separate sources within one tile.
  const MetricsTotals t = pg.in.tonight ? pg.in.tonight->tonight : MetricsTotals{};
  auto *centre = new QWidget;
  auto *cc = new QVBoxLayout(centre);
  cc->setSpacing(0);
  QLabel *pct = figure(QString::number(qRound(t.occupancy * 100)) + u"%"_s, 26, 800, HsC::ink);
  pct->setObjectName(u"dashRingPercent"_s);
  pct->setAlignment(Qt::AlignCenter);
  QLabel *counts = figure(QString::number(t.soldRoomNights) + u" / "_s +
                              QString::number(t.availableRoomNights),
                          11.5, 600, HsC::muted);
  counts->setAlignment(Qt::AlignCenter);
  cc->addWidget(pct);
  cc->addWidget(counts);
  grid->addWidget(centre, 0, 0, Qt::AlignCenter);
  col->addStretch(1);
  col->addWidget(holder, 0, Qt::AlignHCenter);
  col->addStretch(1);
  return f;
}

struct SmallSpec {
  QString name;
  QString title;
  // A pointer to the member the tile shows. The same builder reads it from the current totals, the
  // previous totals and the points of the series, so one spec describes the whole tile.
  qint64 MetricsTotals::*field;
  // Tells whether a point has a base for its average, such as sold nights for the nightly rate.
  bool (*keep)(const MetricsTotals &);
  QColor bg, border, lineColor;
};

QFrame *smallTile(const Page &pg, const SmallSpec &s) {
  QFrame *f;
  QVBoxLayout *col = tile(f, s.name, s.bg, s.border);
  col->addWidget(words(s.title, 13.5, 700, HsC::muted));
  const auto &cur = pg.d().current;
  const auto &prev = pg.previous();
  const bool none = !cur && !pg.in.tonight;
  const qint64 value = cur ? cur->current.*s.field : 0;
  std::optional<double> change;
  // The previous value must be above 0, as it is the divisor. From 240 to 300 the change is 60 /
  // 240 * 100 = 25 percent.
  if (prev && prev->current.*s.field > 0)
    change = double(value - prev->current.*s.field) / double(prev->current.*s.field) * 100.0;
  QLabel *v = figure(none ? u"—"_s : money(value), 26, 800, HsC::ink);
  v->setObjectName(s.name + u"Value"_s);
  col->addLayout(line({v, figure(HotelProfile::currencySymbol(), 12, 600, HsC::muted),
                       delta(change), nullptr}));
  // Only points that pass keep enter the curve. A day without a sold night has no rate, and taking
  // it as 0 would make it the lowest point. Values go from thousandths to units: 12500 becomes
  // 12.5.
  QList<double> days;
  if (cur)
    for (const SeriesPoint &p : cur->series)
      if (s.keep(p.totals)) days.append(double(p.totals.*s.field) / 1000.0);
  // On the wide page the tile is as high as the row it shares with the revenue and the ring, and
  // the stretch keeps curve and box at its bottom. On the narrow page a fixed gap is enough.
  if (pg.geo.wide)
    col->addStretch(1);
  else
    col->addSpacing(12);
  auto *curve = new DashSparkline(s.lineColor, 54);
  curve->setValues(days);
  col->addWidget(curve);
  // For an empty list both iterators are the end, so they are read only behind the isEmpty()
  // checks below.
  const auto [lo, hi] = std::minmax_element(days.cbegin(), days.cend());
  const auto amount = [](double units) { return Money::fromUnits(units).screen(); };
  const DashRange range = pg.ranges().current;
  // The bucket comes from the requested range and not from the loaded figures, so the labels are
  // right even before any figures are there.
  const MetricsBucket bucket = metricsBucketOf(range.from, range.to);
  col->addWidget(lightBox(
      {kvLine(dashHighestLabel(bucket), days.isEmpty() ? u"—"_s : amount(*hi)),
       kvLine(dashLowestLabel(bucket), days.isEmpty() ? u"—"_s : amount(*lo)),
       kvLine(u"الفترة السابقة"_s, prev ? money(prev->current.*s.field) : u"—"_s)},
      s.name + u"Box"_s));
  return f;
}

QWidget *keyFigures(const Page &pg) {
  // The keep lambdas capture nothing, which is what lets them turn into the plain function pointer
  // of SmallSpec.
  const SmallSpec adr{u"dashAdr"_s,
                      u"متوسط سعر الليلة"_s,
                      &MetricsTotals::adr,
                      [](const MetricsTotals &t) { return t.soldRoomNights > 0; },
                      QColor::fromRgba(0xFFF0FBF4),
                      QColor::fromRgba(0xFFCDEFD9),
                      QColor::fromRgba(0xFF16A34A)};
  const SmallSpec revpar{u"dashRevpar"_s,
                         u"إيراد الغرفة المتاحة"_s,
                         &MetricsTotals::revpar,
                         [](const MetricsTotals &t) { return t.availableRoomNights > 0; },
                         QColor::fromRgba(0xFFFFF6EC),
                         QColor::fromRgba(0xFFFBDDBB),
                         QColor::fromRgba(0xFFEA580C)};
  auto *w = new QWidget;
  if (pg.geo.wide) {
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    // The stretch factors share the width 5 : 3 : 2 : 2. Of 1242 three gaps of 14 leave 1200, so
    // the tiles get about 500, 300, 200 and 200.
    row->addWidget(revenueTile(pg), 5);
    row->addWidget(ringTile(pg), 3);
    row->addWidget(smallTile(pg, adr), 2);
    row->addWidget(smallTile(pg, revpar), 2);
    return w;
  }
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  col->addWidget(revenueTile(pg));
  col->addWidget(ringTile(pg));
  auto *row = new QHBoxLayout;
  row->setSpacing(12);
  row->addWidget(smallTile(pg, adr), 1);
  row->addWidget(smallTile(pg, revpar), 1);
  col->addLayout(row);
  return w;
}

// One square: the title line, then the content laid out for the scale that
// fits its natural height into the square.
struct Square {
  QString name;
  QString title;
  QString section; // empty: it does not react
  // The height the content needs at scale 1, estimated by the caller and not measured. If content
  // grows, this has to grow with it, or the fixed body becomes too small for it.
  double natural = 140;
  QString badge;
  QString note; // under the content: when its figures were read, when they are not current
};

// Builds the frame and the title line, then calls content once, before it returns. That is why the
// callers' lambdas may capture their locals by reference, while the click handlers, which run
// later, copy what they need.
QFrame *square(const Page &pg, const Square &sq,
               const std::function<void(QVBoxLayout *, int width, double s)> &content) {
  const int side = pg.geo.side;
  const int inset = dashSquareInset(side);
  const int inner = side - 2 * inset;
  // 38 is the title line of 30 and the spacing of 8 below it.
  const int area = inner - 38;
  // A note takes another 18 from the same area: a natural height of 150 then has to fit as 168, so
  // the content shrinks a little instead of pushing the note out.
  const double s = dashSquareScale(area, sq.natural + (sq.note.isEmpty() ? 0 : 18));
  const QString section = sq.section;
  // Without a section the function is empty, which leaves the frame inert. The Page is captured by
  // value because the build's own one is gone by the time of a tap.
  auto *f = new Tappable(section.isEmpty() ? std::function<void()>{}
                                           : std::function<void()>([pg, section] { pg.go(section); }));
  f->setObjectName(sq.name);
  f->setStyleSheet(u"QFrame#%1{background:white;border:1px solid %2;border-radius:24px;}"_s.arg(
      sq.name, kTileLine.name()));
  f->setFixedSize(side, side);
  auto *col = new QVBoxLayout(f);
  col->setContentsMargins(inset, inset, inset, inset);
  col->setSpacing(8);
  auto *head = new QWidget;
  head->setFixedHeight(30);
  auto *hl = new QHBoxLayout(head);
  hl->setContentsMargins(0, 0, 0, 0);
  hl->setSpacing(8);
  QLabel *title = oneLine(sq.title, 14.5, 800, HsC::ink);
  // oneLine() makes the width Ignored, which suits a label that fills its row. Here a stretch
  // follows, and the title would get no width of its own, so it asks for its natural one again.
  title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  hl->addWidget(title, 0);
  if (!sq.badge.isEmpty()) {
    auto *b = new QLabel(sq.badge);
    b->setObjectName(u"dashBadge"_s);
    b->setStyleSheet(u"QLabel#dashBadge{background:%1;color:white;border-radius:9px;padding:1px 7px;"
                     "font-size:11.5px;font-weight:800;}"_s.arg(HsC::navy.name()));
    hl->addWidget(b);
  }
  hl->addStretch(1);
  if (!section.isEmpty()) {
    auto *go = new QPushButton(u"›"_s); // mirrored in a right-to-left line: points left
    go->setObjectName(u"dashGo"_s);
    go->setFixedSize(26, 26);
    go->setStyleSheet(u"QPushButton#dashGo{border:none;border-radius:13px;background:%1;color:%2;"
                      "font-size:17px;font-weight:800;padding-bottom:2px;}"_s.arg(kLight.name(),
                                                                                   HsC::navy.name()));
    // The button takes its own mouse press, so the frame beneath does not open the section a
    // second time.
    QObject::connect(go, &QPushButton::clicked, f, [pg, section] { pg.go(section); });
    hl->addWidget(go);
  }
  col->addWidget(head);
  auto *body = new QWidget;
  // The fixed size keeps content from stretching the square. No transform is applied to the body:
  // the content gets the scale and has to multiply its own sizes by it.
  body->setFixedSize(inner, area);
  auto *bl = new QVBoxLayout(body);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->setSpacing(int(std::round(4 * s)));
  content(bl, inner, s);
  if (!sq.note.isEmpty()) bl->addWidget(readNote(sq.note, 11 * s));
  col->addWidget(body);
  return f;
}

QLabel *big(const QString &text, double s) {
  QLabel *l = figure(text, 44 * s, 800, HsC::ink);
  QFont font = l->font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, -1);
  l->setFont(font);
  return l;
}

QFrame *shiftsSquare(const Page &pg) {
  const DashRead &read = pg.d().read(DashLoad::shifts);
  // With nothing read, missedOnly() already shows the message in the middle, so the note at the
  // foot is left out.
  const QString note = read.unread() ? QString() : dashReadNote(read);
  return square(pg, {u"dashSqShifts"_s, u"الورديات"_s, u"shf"_s, 150, {}, note},
                [&](QVBoxLayout *col, int, double s) {
                  if (read.unread()) return missedOnly(col, read);
                  const auto &rows = pg.d().shifts;
                  // The dashes stay until a list of shifts has been loaded; an empty list gives
                  // real zeros.
                  QString pending = u"—"_s, open = u"—"_s, shortText = u"—"_s;
                  qint64 shortage = 0;
                  if (rows) {
                    int p = 0, o = 0;
                    for (const DashShift &r : *rows) {
                      p += r.status == u"pending"_s;
                      o += r.status == u"open"_s;
                      // Only negative differences count, and they add up as a positive amount:
                      // -5000, +2000 and -1500 give 6500. A surplus in one shift does not hide a
                      // shortage in another.
                      if (r.diff && *r.diff < 0) shortage -= *r.diff;
                    }
                    pending = QString::number(p);
                    open = QString::number(o);
                    shortText = money(shortage) + u" "_s + HotelProfile::currencySymbol();
                  }
                  QLabel *n = big(pending, s);
                  n->setObjectName(u"dashShiftsPending"_s);
                  col->addWidget(n);
                  col->addWidget(words(u"بانتظار التأكيد"_s, 12.5 * s, 600, HsC::muted));
                  col->addStretch(1);
                  col->addWidget(lightBox(
                      {kvLine(u"مفتوحة الآن"_s, open, HsC::ink, 12.5 * s),
                       kvLine(u"عجز"_s, shortText, shortage > 0 ? kMoveOut : HsC::ink, 12.5 * s)},
                      u"dashShiftsBox"_s));
                });
}

QFrame *roomsSquare(const Page &pg) {
  // A copy, because it gets sorted here while the desk's inputs keep their order.
  QList<HsRoom> rooms = pg.in.rooms;
  std::sort(rooms.begin(), rooms.end(),
            [](const HsRoom &a, const HsRoom &b) { return a.number < b.number; });
  // Must be above 0 even for a hotel without rooms, as the lines below divide by it before the
  // empty case is handled.
  const int perLine = dashRoomCellsPerLine(int(rooms.size()));
  const int inner = pg.geo.side - 2 * dashSquareInset(pg.geo.side);
  const double c = double(inner - 3 * (perLine - 1)) / perLine;
  // Division rounded up: 23 rooms at 10 a line need (23 + 9) / 10 = 3 lines. The height at scale 1
  // then follows from the widest cells that fill a line; with an inner width of 228 a cell is
  // 20.1, and 3 * 23.1 + 62 gives 131.3.
  const int lines = std::max<int>(1, int((rooms.size() + perLine - 1) / perLine));
  const double natural = std::max(120.0, lines * (c + 3) + 62);
  return square(pg, {u"dashSqRooms"_s, u"حالة الغرف"_s, u"board"_s, natural, {}},
                [&](QVBoxLayout *col, int, double s) {
                  if (rooms.isEmpty()) {
                    col->addWidget(words(u"لا توجد غرف بعد"_s, 12.5, 600, HsC::muted));
                    col->addStretch(1);
                    return;
                  }
                  QList<HsRoomStatus> cells;
                  for (const HsRoom &r : rooms)
                    cells << r.status;
                  // Cells as wide as the line allows, smaller when their lines
                  // would leave no room for the legend.
                  const int rows = std::max<int>(1, int((cells.size() + perLine - 1) / perLine));
                  const int area = inner - 38;
                  // The smaller of two limits. With 228 inside and 10 a line the width allows 20.
                  // With s = 1 the height left is 190 - 44 = 146: for 3 lines it allows 45, so 20
                  // holds; for 8 lines it allows 18 - 3 = 15, so the cells shrink. The floor of 2
                  // keeps them visible.
                  const int side =
                      std::max(2, std::min(int((inner - 3 * (perLine - 1)) / perLine),
                                           int((area - 44 * s) / rows) - 3));
                  auto *grid = new RoomCells(cells, perLine, side);
                  grid->setObjectName(u"dashRoomCells"_s);
                  // The last line has no gap beneath it: 3 lines of 20 take 3 * 23 - 3 = 66.
                  grid->setFixedHeight(rows * (side + 3) - 3);
                  col->addWidget(grid);
                  col->addStretch(1);
                  auto *legend = new QWidget;
                  auto *ll = new QGridLayout(legend);
                  ll->setContentsMargins(0, 0, 0, 0);
                  ll->setHorizontalSpacing(8);
                  ll->setVerticalSpacing(2);
                  // As many entries a row as fit whole, each beside its swatch.
                  QList<QWidget *> items;
                  int widest = 0;
                  for (const StatusLook &l : statusLooks()) {
                    const auto n = std::count_if(rooms.cbegin(), rooms.cend(), [&](const HsRoom &r) {
                      return r.status == l.status;
                    });
                    auto *item = new QWidget;
                    auto *il = new QHBoxLayout(item);
                    il->setContentsMargins(0, 0, 0, 0);
                    il->setSpacing(4);
                    il->addWidget(new Swatch(l.color));
                    // The legend stops shrinking at 0.8 of its size, because below that the small
                    // text could hardly be read. The widths are therefore measured below instead
                    // of derived from the scale.
                    QLabel *text = words(QString::number(n) + u" "_s + l.legend,
                                         10.5 * std::max(s, 0.8), 600, HsC::muted);
                    text->setObjectName(u"dashLegend"_s);
                    il->addWidget(text);
                    il->addStretch(1);
                    widest = std::max(widest, item->sizeHint().width());
                    items << item;
                  }
                  // Every entry is given the width of the widest. With 80 for it, three need 240 +
                  // 16 = 256 and do not fit in 228, two need 168 and do. One entry a row is the
                  // least, whether it fits or not.
                  int perRow = 3;
                  while (perRow > 1 && perRow * widest + (perRow - 1) * ll->horizontalSpacing() > inner)
                    --perRow;
                  for (int i = 0; i < int(items.size()); ++i)
                    ll->addWidget(items[i], i / perRow, i % perRow);
                  col->addWidget(legend);
                });
}

QFrame *movesSquare(const Page &pg) {
  const DashRead &read = pg.d().read(DashLoad::moves);
  const QString note = read.unread() ? QString() : dashReadNote(read);
  return square(pg, {u"dashSqMoves"_s, u"آخر الحركات"_s, u"tre"_s, 140, {}, note},
                [&](QVBoxLayout *col, int, double s) {
                  if (read.unread()) return missedOnly(col, read);
                  const QList<HTreRow> &moves = pg.d().moves;
                  if (moves.isEmpty()) {
                    col->addWidget(words(u"لا حركات حديثة"_s, 12.5, 600, HsC::muted));
                    col->addStretch(1);
                    return;
                  }
                  // The rows touch, as their separator is a border of the row itself. Four rows of
                  // 34 make 136 and so stay within the natural height of 140.
                  col->setSpacing(0);
                  for (qsizetype i = 0; i < std::min<qsizetype>(4, moves.size()); ++i) {
                    const HTreRow &m = moves[i];
                    // A row with a debit is money coming in; any other row counts as going out and
                    // shows its credit.
                    const bool in = m.debit > 0;
                    auto *row = new QFrame;
                    row->setObjectName(u"dashMove"_s);
                    row->setFixedHeight(int(std::round(34 * s)));
                    if (i > 0)
                      row->setStyleSheet(u"QFrame#dashMove{border-top:1px solid %1;}"_s.arg(kTileLine.name()));
                    auto *rl = new QHBoxLayout(row);
                    rl->setContentsMargins(0, 0, 0, 0);
                    rl->setSpacing(6);
                    const QColor c = in ? kMoveIn : kMoveOut;
                    auto *arrow = new MoveArrow(in, c, int(std::round(16 * s)));
                    arrow->setObjectName(in ? u"dashMoveIn"_s : u"dashMoveOut"_s);
                    rl->addWidget(arrow, 0, Qt::AlignVCenter);
                    rl->addWidget(oneLine(m.desc, 12.5 * s, 600, HsC::ink), 1);
                    // U+2066 and U+2069 isolate the amount as left-to-right text. Without them the
                    // sign could move to the other side of the digits within the right-to-left
                    // page. Outgoing amounts use the true minus sign U+2212.
                    QLabel *amount = figure(
                        QChar(0x2066) + (in ? u"+"_s + money(m.debit) : QChar(0x2212) + money(m.credit)) +
                            QChar(0x2069),
                        12.5 * s, 800, c);
                    rl->addWidget(amount);
                    col->addWidget(row);
                  }
                  col->addStretch(1);
                });
}

QFrame *needsSquare(const Page &pg) {
  const QList<DashNeed> needs = dashNeeds(pg.d(), pg.now);
  // The list is whole only when both its loads were read by their last try.
  const DashRead read =
      dashReadOf({pg.d().read(DashLoad::shifts), pg.d().read(DashLoad::treasury)});
  // True only when there is nothing to list and a missed load has never been read. If the other
  // load did give items, they are listed and the note at the foot tells that something is missing.
  const bool missedOnlyLine = needs.isEmpty() && read.unread();
  // A tap on the square opens the section of the first item; without items it does not react. The
  // badge counts all items, including those that get no line.
  Square sq{u"dashSqNeeds"_s,
            u"يحتاج قرارك"_s,
            needs.isEmpty() ? QString() : needs.first().section,
            132,
            needs.isEmpty() ? QString() : QString::number(needs.size()),
            missedOnlyLine ? QString() : dashReadNote(read)};
  return square(pg, sq, [&](QVBoxLayout *col, int, double s) {
    // The order of the cases matters. Before the first loads are in, an empty list means nothing
    // yet, so this comes first; then figures never read, then an empty list from an older reading,
    // and only then the tick.
    if (!pg.state.ready()) {
      col->addWidget(words(u"جارٍ التحميل…"_s, 12.5, 600, HsC::muted));
      col->addStretch(1);
      return;
    }
    if (missedOnlyLine) return missedOnly(col, read);
    // The older reading held nothing, but the present state is unknown. The text is therefore in
    // the past tense and there is no tick.
    if (needs.isEmpty() && read.missed()) {
      col->addStretch(1);
      QLabel *t = words(u"لا شيء كان يحتاج قرارك"_s, 12.5 * s, 600, HsC::muted);
      t->setAlignment(Qt::AlignCenter);
      col->addWidget(t);
      col->addStretch(1);
      return;
    }
    if (needs.isEmpty()) {
      col->addStretch(1);
      QLabel *ok = figure(u"✓"_s, 30 * s, 800, kMoveIn);
      ok->setAlignment(Qt::AlignCenter);
      col->addWidget(ok);
      QLabel *t = words(u"لا شيء يحتاج قرارك الآن"_s, 12.5 * s, 600, HsC::muted);
      t->setAlignment(Qt::AlignCenter);
      col->addWidget(t);
      col->addStretch(1);
      return;
    }
    col->setSpacing(0);
    for (qsizetype i = 0; i < std::min<qsizetype>(kDashNeedLines, needs.size()); ++i) {
      const DashNeed need = needs[i];
      // Each row opens its own item's section, which may differ from the one the square opens. It
      // accepts the mouse press, so the square beneath does not react as well.
      auto *row = new Tappable([pg, need] { pg.go(need.section); });
      row->setObjectName(u"dashNeed"_s);
      row->setFixedHeight(int(std::round(34 * s)));
      if (i > 0) row->setStyleSheet(u"QFrame#dashNeed{border-top:1px solid %1;}"_s.arg(kTileLine.name()));
      auto *rl = new QHBoxLayout(row);
      rl->setContentsMargins(0, 0, 0, 0);
      rl->setSpacing(8);
      QFrame *mark = box(u"dashNeedMark"_s, Qt::white, kGold, 2);
      mark->setFixedSize(9, 9);
      rl->addWidget(mark);
      rl->addWidget(oneLine(need.text, 12.5 * s, 600, HsC::ink), 1);
      col->addWidget(row);
    }
    // Counts from the whole list, not from the rows drawn: with 5 items three have rows and this
    // line stands for the other 2.
    if (const QString more = dashMoreNeeds(int(needs.size())); !more.isEmpty())
      col->addWidget(words(more, 12 * s, 700, HsC::muted));
    col->addStretch(1);
  });
}

QFrame *zvSquare(const Page &pg) {
  return square(pg, {u"dashSqZv"_s, u"طلبات زنتافو"_s, u"zv"_s, 140, {}},
                [&](QVBoxLayout *col, int, double s) {
                  const int n = pg.in.zvPending;
                  QLabel *num = big(QString::number(n), s);
                  num->setObjectName(u"dashZvCount"_s);
                  col->addWidget(num);
                  col->addWidget(words(n > 0 ? u"طلبات بانتظار قبولك"_s : u"لا طلبات جديدة"_s,
                                       12.5 * s, 600, HsC::muted));
                  col->addStretch(1);
                  QLabel *bar = words(u"مراجعة الطلبات"_s, 13 * s, 700, Qt::white);
                  bar->setObjectName(u"dashZvBar"_s);
                  bar->setAlignment(Qt::AlignCenter);
                  bar->setFixedHeight(int(std::round(36 * s)));
                  bar->setStyleSheet(u"QLabel#dashZvBar{background:%1;color:white;border-radius:%2px;"
                                     "font-size:%3px;font-weight:700;}"_s.arg(kIndigo.name())
                                         .arg(int(12 * s))
                                         .arg(std::lround(13 * s)));
                  // The bar only looks like a button. Mouse events pass through it to the square,
                  // which opens the section.
                  bar->setAttribute(Qt::WA_TransparentForMouseEvents);
                  col->addWidget(bar);
                });
}

QWidget *squares(const Page &pg) {
  auto *w = new QWidget;
  auto *grid = new QGridLayout(w);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(14);
  const QList<QFrame *> all{shiftsSquare(pg), roomsSquare(pg), movesSquare(pg), needsSquare(pg),
                            zvSquare(pg)};
  // Fills line by line: with 3 squares a line, index 3 starts the second. perRow must not be 0.
  for (qsizetype i = 0; i < all.size(); ++i)
    grid->addWidget(all[i], int(i / pg.geo.perRow), int(i % pg.geo.perRow));
  // The column after the last square is empty and takes all the spare width. Without it the grid
  // would spread the fixed-size squares apart.
  grid->setColumnStretch(pg.geo.perRow, 1);
  return w;
}

QWidget *treasuries(const Page &pg) {
  const auto &sum = pg.d().treasury;
  const DashRead &read = pg.d().read(DashLoad::treasury);
  QList<HTre> active;
  if (sum && sum->enabled)
    for (const HTre &t : sum->treasuries)
      if (t.active) active << t;
  // Stable, so treasuries with equal sort numbers keep the summary's order and the cards do not
  // swap places between builds.
  std::stable_sort(active.begin(), active.end(),
                   [](const HTre &a, const HTre &b) { return a.sort < b.sort; });
  // Unread, the cards may be missing: the section says so.
  if (active.isEmpty() && !read.unread()) return nullptr;
  auto *w = new QWidget;
  w->setObjectName(u"dashTreasuries"_s);
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  auto *link = new QPushButton(u"فتح الخزائن"_s);
  link->setObjectName(u"dashOpenTre"_s);
  link->setCursor(Qt::PointingHandCursor);
  link->setStyleSheet(u"QPushButton{border:none;background:transparent;color:%1;font-size:13px;"
                      "font-weight:700;}"_s.arg(HsC::blue.name()));
  // Only the callback is copied, as the handler needs nothing else of the Page.
  const OwnerDashboard::Open open = pg.open;
  QObject::connect(link, &QPushButton::clicked, w, [open] {
    if (open) open(u"tre"_s);
  });
  // Without a note the null becomes one more stretch in line(), and the link still ends up at the
  // far end.
  QLabel *note = read.missed() ? readNote(dashReadNote(read), 12.5) : nullptr;
  col->addLayout(line({words(u"الخزائن"_s, 17, 800, HsC::ink), note, nullptr, link}));
  const int perRow = pg.geo.wide ? 4 : 2;
  auto *grid = new QGridLayout;
  grid->setSpacing(14);
  // At most eight cards are drawn, which is two lines on the wide page and four on the narrow one.
  for (int i = 0; i < std::min<int>(8, int(active.size())); ++i)
    grid->addWidget(new TreasuryCard(i, active[i]), i / perRow, i % perRow);
  // All columns get the same stretch, used or not, so two cards on the wide page take a quarter
  // each instead of half.
  for (int c = 0; c < perRow; ++c)
    grid->setColumnStretch(c, 1);
  col->addLayout(grid);
  return w;
}

QFrame *outletsTile(const Page &pg) {
  QFrame *f;
  QVBoxLayout *col = tile(f, u"dashOutlets"_s);
  col->setSpacing(10);
  col->addLayout(line({words(u"أداء نقاط الخدمة"_s, 16, 800, HsC::ink), nullptr,
                       words(dashPeriodLabel(pg.state.period()), 12.5, 600, HsC::muted)}));
  // Only for sales read earlier. With none read there is nothing to date, and the text further
  // down takes the note's place.
  if (const DashRead &read = pg.d().read(DashLoad::outlets); read.missed() && !read.unread())
    col->addWidget(readNote(dashReadNote(read), 12.5));
  if (!pg.d().outlets) {
    col->addWidget(words(u"تحتاج نقاط الخدمة اتصالًا بالإنترنت"_s, 13, 500, HsC::muted));
    return f;
  }
  const QList<DashOutletShare> shares = dashOutletShares(*pg.d().outlets);
  if (shares.isEmpty()) {
    col->addWidget(words(u"لا مبيعات في هذه الفترة"_s, 13, 500, HsC::muted));
    return f;
  }
  static const QRgb kBars[] = {0xFF3B2FC9, 0xFF0EA5E9, 0xFF16A34A, 0xFFF59E0B, 0xFFDB2777, 0xFF64748B};
  auto *grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(0);
  const int stretch[] = {3, 3, 2, 4};
  for (int c = 0; c < 4; ++c)
    grid->setColumnStretch(c, stretch[c]);
  const QStringList head{u"النقطة"_s, u"المبيعات"_s, u"الحصة"_s, QString()};
  for (int c = 0; c < 4; ++c) {
    QLabel *h = words(head[c], 12, 700, HsC::muted);
    h->setMinimumHeight(26);
    grid->addWidget(h, 0, c);
  }
  for (qsizetype i = 0; i < shares.size(); ++i) {
    const DashOutletShare &s = shares[i];
    // Row 0 holds the heads and each outlet takes two grid rows, a rule and then its figures: the
    // first outlet uses rows 1 and 2, the second 3 and 4.
    const int r = int(i) + 1;
    auto *rule = new QFrame;
    rule->setFixedHeight(1);
    rule->setStyleSheet(u"background:%1;"_s.arg(kTileLine.name()));
    grid->addWidget(rule, r * 2 - 1, 0, 1, 4);
    QLabel *name = oneLine(s.name, 13, 700, HsC::ink);
    name->setMinimumHeight(34);
    grid->addWidget(name, r * 2, 0);
    grid->addWidget(underHead(figure(money(s.sales), 13, 700, HsC::ink)), r * 2, 1);
    grid->addWidget(underHead(figure(QString::number(s.percent) + u"%"_s, 13, 700, HsC::muted)),
                    r * 2, 2);
    // The bar's length is the share's own fill, not its rounded percent. The colours repeat after
    // six outlets.
    grid->addWidget(new ShareBar(s.fill, QColor::fromRgba(kBars[i % 6])), r * 2, 3);
  }
  col->addLayout(grid);
  return f;
}

} // namespace

OwnerDashboard::OwnerDashboard(QString hotelId, QString hotelName, Open open, QWidget *parent)
    : QScrollArea(parent), state_(new DashboardState(std::move(hotelId), this)),
      hotelName_(std::move(hotelName)), open_(std::move(open)) {
  setObjectName(u"ownerDashboard"_s);
  setLayoutDirection(Qt::RightToLeft);
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setStyleSheet(u"QScrollArea#ownerDashboard{background:%1;}"_s.arg(HsC::bg.name()));
  connect(state_, &DashboardState::changed, this, [this] {
    // The empty key matches no layout, so the page counts as outdated until the next build, for a
    // resize in between as well.
    builtKey_.clear();
    scheduleBuild();
  });
  // Both connections are made before open(), so no change or request for a cycle that it gives can
  // be missed.
  dashRunCycles(*state_);
  state_->open();
}

void OwnerDashboard::setInputs(DashInputs inputs) {
  // The inputs are replaced as a whole, but in the same member, so a Page held by the handlers of
  // the present page still refers to a living object.
  inputs_ = std::move(inputs);
  builtKey_.clear();
  scheduleBuild();
}

// Names just the measures that decide how widgets are arranged and sized, for example "1|260|4".
// Two widths with the same key can share one page, because the layouts stretch the rest.
QString OwnerDashboard::layoutKey() const {
  const DashGeometry g = dashGeometry(viewport()->width());
  return QString::number(g.wide) + u"|"_s + QString::number(g.side) + u"|"_s +
         QString::number(g.perRow);
}

void OwnerDashboard::resizeEvent(QResizeEvent *event) {
  QScrollArea::resizeEvent(event);
  // The resizable scroll area already fits the page to the new width. New widgets are needed only
  // when the key differs, which spares a rebuild for each pixel while a window is dragged.
  if (layoutKey() != builtKey_) scheduleBuild();
}

void OwnerDashboard::scheduleBuild() {
  // One timer serves all requests until it fires, so a burst of changes costs a single build.
  if (buildDue_) return;
  buildDue_ = true;
  // Waiting for the event loop lets a click handler of the present page return before that page is
  // replaced. The timer is bound to the dashboard and is dropped with it; if a build has run in
  // the meantime, the flag is down and nothing happens.
  QTimer::singleShot(0, this, [this] {
    if (buildDue_) buildNow();
  });
}

void OwnerDashboard::buildNow() {
  // The flag is lowered first, so a request that arrives during the build starts a new timer and
  // is not lost.
  buildDue_ = false;
  builtKey_ = layoutKey();
  // Clock and measures are taken once, so all tiles of one page agree on the day and the width.
  // The state and the inputs are held by reference.
  const Page pg{*state_,
                inputs_,
                hotelName_,
                dashGeometry(viewport()->width()),
                open_,
                BusinessClock::hotelNow(),
                BusinessClock::today()};
  auto *page = new QWidget;
  page->setObjectName(u"dashPage"_s);
  page->setStyleSheet(u"QWidget#dashPage{background:%1;}"_s.arg(HsC::bg.name()));
  auto *col = new QVBoxLayout(page);
  const int m = pg.geo.margin;
  col->setContentsMargins(m, m, m, m);
  col->setSpacing(0);
  col->addWidget(header(pg, this));
  if (const QDate whole = pg.wholeFrom(); whole.isValid()) {
    col->addSpacing(12);
    QLabel *note = words(HotelReportsService::replicaNote(pg.ranges().current.from, pg.today), 12.5,
                         600, QColor::fromRgba(0xFF92400E));
    note->setObjectName(u"dashReplicaNote"_s);
    note->setWordWrap(true);
    note->setStyleSheet(note->styleSheet() +
                        u"background:#FEF3C7;color:#92400E;border-radius:8px;padding:6px 10px;"_s);
    col->addWidget(note);
  }
  col->addSpacing(18);
  col->addWidget(keyFigures(pg));
  col->addSpacing(14);
  col->addWidget(squares(pg));
  // Null means there is nothing to show of the treasuries, and then their spacing is left out too.
  if (QWidget *tre = treasuries(pg)) {
    col->addSpacing(18);
    col->addWidget(tre);
  }
  col->addSpacing(18);
  col->addWidget(outletsTile(pg));
  col->addSpacing(24);
  col->addStretch(1);
  // The position has to be read before the page is taken out, since the scroll range changes with
  // it. It is set again at the end; if the new page is shorter, the scroll bar limits the value.
  const int y = verticalScrollBar() ? verticalScrollBar()->value() : 0;
  // setWidget() deletes a page that is still in place at once. Taking it out first leaves its end
  // to deleteLater(), once control is back in the event loop.
  QWidget *old = takeWidget();
  setWidget(page);
  if (old) old->deleteLater();
  verticalScrollBar()->setValue(y);
}
