/*
 * Holds the bookings that pass a group and a search as list rows, and paints each as a card that
 * can unfold. The model marks the open row by booking id; the delegate reads that through OpenRole
 * for the arrow and the row's height. createEditor() builds the details and remembers them in
 * open_, sizeHint() measures them, and updateEditorGeometry() places them under the header.
 * Painting, measuring and placing all use headerHeight(), so they agree on where the header ends.
 */
#include "features/marketplace/screens/zv_booking_list.h"

#include "core/ui/hs_style.h"
#include "core/ui/text.h"
#include "features/hotel_common/money.h"

#include <QAbstractItemView>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

// The rows are replaced in one reset, so row numbers and indexes taken earlier no longer hold.
// openId_ is kept, and the booking is open again wherever it lands in the new rows.
void ZvBookingModel::relist(const QList<ZvBooking> &all, const QString &group,
                            const QString &search) {
  beginResetModel();
  rows_.clear();
  for (const ZvBooking &b : all)
    if (ZvHub::inGroup(b, group) && ZvHub::matches(b, search)) rows_ << b;
  endResetModel();
}

void ZvBookingModel::setOpen(const std::optional<QString> &id) {
  // Must be read before openId_ changes. Both the old and the new row are announced, since both
  // change height: going from row 2 to row 5 updates 2 and 5, while opening the first one updates
  // only the new row.
  const int before = openRow();
  openId_ = id;
  const int now = openRow();
  for (const int r : {before, now})
    if (r >= 0) emit dataChanged(index(r), index(r));
}

// Searched on each call because relist() moves rows. The answer is -1 both when nothing is open
// and when the filter has left the open booking out.
int ZvBookingModel::openRow() const {
  if (!openId_) return -1;
  for (int i = 0; i < rows_.size(); ++i)
    if (rows_[i].id() == *openId_) return i;
  return -1;
}

int ZvBookingModel::rowCount(const QModelIndex &parent) const {
  // The list is flat: only the invisible root has rows.
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ZvBookingModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const ZvBooking &b = rows_[index.row()];
  switch (role) {
  case Qt::DisplayRole:
  case Qt::AccessibleTextRole:
    return b.name() + QStringLiteral(" · ") + b.code() + QStringLiteral(" · ") +
           zvStLabel(b.st());
  case IdRole: return b.id();
  case StateRole: return zvStLabel(b.st());
  case ToneRole: return zvStTone(b.st());
  // An empty openId_ equals no id, so no row reads as open.
  case OpenRole: return openId_ == b.id();
  default: return {};
  }
}

namespace {

QColor toneColor(int tone) {
  switch (tone) {
  case 0: return HsC::amber;
  case 1: return HsC::blue;
  case 2: return HsC::green;
  case 3: return HsC::muted;
  default: return HsC::red;
  }
}

// Painted strings do not pass through a Text widget, so its relabel function, if one is set, is
// applied by hand.
QString shown(const QString &s) {
  const Text::Relabel relabel = Text::relabel();
  return relabel ? relabel(s) : s;
}

// A size of 0 keeps the base font's own size and changes the weight only.
QFont sized(const QFont &base, qreal pt, QFont::Weight weight) {
  QFont f = base;
  if (pt > 0) f.setPointSizeF(pt);
  f.setWeight(weight);
  return f;
}

QFont nameFont(const QFont &b) { return sized(b, 0, QFont::ExtraBold); }
QFont lineFont(const QFont &b) { return sized(b, 9, QFont::Medium); }
QFont chipFont(const QFont &b) { return sized(b, 9, QFont::Bold); }

int chipHeight(const QFont &base) {
  return QFontMetrics(chipFont(base)).height() + 6;
}
int chipWidth(const QFont &base, const QString &t) {
  return QFontMetrics(chipFont(base)).horizontalAdvance(t) + 20;
}

// A tag in the tone's tag look, its right edge at `right`; answers its left edge.
int chip(QPainter *p, const QFont &base, int right, int midY, const QString &t, const QColor &tone) {
  // QRect edges are inclusive, hence the + 1: a right edge of 100 and a width of 30 cover 71 to
  // 100.
  const int w = chipWidth(base, t), h = chipHeight(base);
  const QRect box(right - w + 1, midY - h / 2, w, h);
  p->setPen(Qt::NoPen);
  p->setBrush(HsC::tagBg(tone));
  p->drawRoundedRect(box, 9, 9);
  p->setFont(chipFont(base));
  p->setPen(HsC::tagFg(tone));
  p->drawText(box, Qt::AlignCenter, t);
  return box.left();
}

// A text ending at `right`, vertically centred; answers its left edge.
int word(QPainter *p, const QFont &f, int right, int midY, const QString &t, const QColor &c) {
  const QFontMetrics fm(f);
  const int w = fm.horizontalAdvance(t);
  const QRect box(right - w + 1, midY - fm.height() / 2, w, fm.height());
  p->setFont(f);
  p->setPen(c);
  p->drawText(box, Qt::AlignCenter, t);
  return box.left();
}

int innerWidth(const QStyleOptionViewItem &option) {
  // The viewport's width is preferred, since the option's rectangle need not hold the row's width
  // yet when a size is asked for.
  int width = option.rect.width();
  if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
    width = view->viewport()->width();
  return width - 2 * ZvBookingDelegate::kPad - ZvBookingDelegate::kStripe;
}

} // namespace

int ZvBookingDelegate::headerHeight(const QFont &base) {
  // The taller of the two text lines and a chip decides, plus 8 above and 8 below: lines of 20 and
  // 15 give 36, a chip of 21 is lower, so the header is 52.
  const int texts =
      QFontMetrics(nameFont(base)).height() + 1 + QFontMetrics(lineFont(base)).height();
  return std::max(texts, chipHeight(base)) + 16;
}

void ZvBookingDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const {
  // The whole booking is needed, not just its roles, so the view must use this model directly;
  // behind a proxy the cast fails and nothing is painted.
  const auto *model = qobject_cast<const ZvBookingModel *>(index.model());
  if (!model) return;
  const ZvBooking &b = model->at(index.row());
  const ZvSt st = b.st();
  const QColor tone = toneColor(zvStTone(st));
  const bool open = index.data(ZvBookingModel::OpenRole).toBool();
  const QFont base = option.font;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);

  // The card, its stripe on the right.
  const QRectF card = QRectF(option.rect.adjusted(0, kGap, 0, -kGap)).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(card, 12, 12);
  p->fillPath(shape, Qt::white);
  // The clip cuts the stripe to the rounded corners. It is lifted before the outline, which would
  // otherwise lose its outer half.
  p->save();
  p->setClipPath(shape);
  p->fillRect(QRectF(card.right() - kStripe, card.top(), kStripe + 1, card.height()), tone);
  p->restore();
  p->setPen(QPen(HsC::line, 1));
  p->setBrush(Qt::NoBrush);
  p->drawPath(shape);

  // The header, read from the right: code, name over the stay line, then at
  // the far end the time left, the amount, the mark and the state.
  const int top = option.rect.top() + kGap;
  const int height = headerHeight(base);
  const int mid = top + height / 2;
  const int right = option.rect.right() - kStripe - kPad;
  const int left = option.rect.left() + kPad;
  const int textRight = chip(p, base, right, mid, b.code(), HsC::blue) - 8;

  const QString state = shown(zvStLabel(st));
  int x = left;
  // Hands out places from the left edge and answers each one's right edge, which chip() and word()
  // expect. With x at 10, a width of 30 answers 39 and moves x to 48, a gap of 8.
  const auto fromLeft = [&](int w) {
    const int r = x + w - 1;
    x += w + 8;
    return r;
  };
  chip(p, base, fromLeft(chipWidth(base, state)), mid, state, tone);
  const QString mark = open ? QStringLiteral("▴") : QStringLiteral("▾");
  const QFont markFont = sized(base, 0, QFont::DemiBold);
  word(p, markFont, fromLeft(QFontMetrics(markFont).horizontalAdvance(mark)), mid, mark,
       HsC::muted);
  const QString amount = Money::fromUnits(b.amount()).plain();
  const QFont amountFont = nameFont(base);
  word(p, amountFont, fromLeft(QFontMetrics(amountFont).horizontalAdvance(amount)), mid, amount,
       HsC::ink);
  // The clock is read at painting time, so the time left moves on only when the row is repainted.
  // Level 2 is red, 1 amber and the rest green.
  if (const auto leftTime = b.left(QDateTime::currentDateTime())) {
    const QString t = QStringLiteral("⏱ ") + leftTime->first;
    const QColor c = leftTime->second == 2 ? HsC::red : leftTime->second == 1 ? HsC::amber : HsC::green;
    chip(p, base, fromLeft(chipWidth(base, t)), mid, t, c);
  }

  // The texts get what the code chip and the left-hand items leave over, so they come last. On a
  // narrow row this can reach 0, and both lines are elided to it.
  const QRect texts(x, top + 8, std::max(0, textRight - x + 1), height - 16);
  const QFont nf = nameFont(base), lf = lineFont(base);
  const QFontMetrics nfm(nf), lfm(lf);
  p->setFont(nf);
  p->setPen(HsC::ink);
  p->drawText(QRect(texts.left(), texts.top(), texts.width(), nfm.height()),
              Qt::AlignRight | Qt::AlignVCenter,
              nfm.elidedText(shown(b.name()), Qt::ElideRight, texts.width()));
  const QString stay = shown(QStringLiteral("%1 × %2 · %3 ← %4 (%5 ليالٍ)")
                                 .arg(b.typeName)
                                 .arg(b.rooms())
                                 .arg(ZvHub::day(b.inD()), ZvHub::day(b.outD()))
                                 .arg(b.nights()));
  p->setFont(lf);
  p->setPen(HsC::muted);
  p->drawText(QRect(texts.left(), texts.top() + nfm.height() + 1, texts.width(), lfm.height()),
              Qt::AlignRight | Qt::AlignVCenter,
              lfm.elidedText(stay, Qt::ElideRight, texts.width()));
  p->restore();
}

QSize ZvBookingDelegate::sizeHint(const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const {
  int h = headerHeight(option.font) + 2 * kGap;
  // Until createEditor() has supplied a widget, an open row is only as tall as its header. Wrapped
  // details are measured at the width they will later be given.
  if (index.data(ZvBookingModel::OpenRole).toBool() && open_) {
    const int w = innerWidth(option);
    const QLayout *l = open_->layout();
    h += (l && l->hasHeightForWidth() ? l->totalHeightForWidth(w) : open_->sizeHint().height()) +
         kPad;
  }
  return {innerWidth(option) + 2 * kPad + kStripe, h};
}

QWidget *ZvBookingDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                         const QModelIndex &index) const {
  const auto *model = qobject_cast<const ZvBookingModel *>(index.model());
  if (!model || !details_) return nullptr;
  QWidget *w = details_(model->at(index.row()), parent);
  // Remembered so that sizeHint() can measure the details; the widget's parent is the one the view
  // passed in.
  open_ = w;
  return w;
}

void ZvBookingDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                             const QModelIndex &) const {
  // The gaps, the header and the padding taken off here are those sizeHint() added, so the details
  // get exactly the height measured for them. The + 1 makes up for the inclusive bottom(), and a
  // row still at header height gives 0.
  const int top = option.rect.top() + kGap + headerHeight(option.font);
  editor->setGeometry(option.rect.left() + kPad, top, innerWidth(option),
                      std::max(0, option.rect.bottom() - kGap - kPad - top + 1));
}
