/*
 * Feeds a list view with the filtered and searched reservations and paints each row by hand. The
 * model keeps its own list of reservations and, beside it, the positions to show; the delegate
 * takes the record from the model through at() rather than through data(). After setSource the
 * positions still belong to the former list, so relist has to follow before a row is read.
 */
#include "features/front_desk/screens/reservations/res_list_model.h"

#include "core/ui/hs_style.h"
#include "features/front_desk/screens/hs_view_kit.h"
#include "features/front_desk/screens/reservations/res_logic.h"
#include "features/hotel_common/money.h"

#include <QPainter>
#include <QPainterPath>

void ResListModel::setSource(const QList<HsReservation> &all) {
  all_ = all;
}

void ResListModel::relist(const QString &filter, const QString &search) {
  // The reset makes attached views read all rows anew and drop their selection and current row.
  beginResetModel();
  rows_ = resv::listed(all_, filter, search);
  endResetModel();
}

int ResListModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ResListModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const HsReservation &r = at(index.row());
  switch (role) {
  case Qt::DisplayRole:
  case Qt::AccessibleTextRole:
    return r.guest + QStringLiteral(" · ") + resv::subtitle(r);
  case ResRole:
    // This is the row in the shown list, which is what at() takes, not the position in the full
    // list.
    return index.row();
  default:
    return {};
  }
}

namespace {

// Draws the text in the box, its start on the right; a text too long for it
// keeps its start (a name its first name) and ends with "…".
void text(QPainter *p, const QRect &box, const QString &s, const QColor &color, int px, bool bold,
          Qt::Alignment align) {
  QFont f = p->font();
  f.setPixelSize(px);
  f.setBold(bold);
  p->setFont(f);
  p->setPen(color);
  const QString shown = QFontMetrics(f).elidedText(s, Qt::ElideRight, box.width());
  p->drawText(box, int(align | Qt::AlignVCenter), shown);
}

// The size and weight must equal those later given to text(), or the measured box does not fit and
// the text may be elided.
int textWidth(const QPainter *p, const QString &s, int px, bool bold) {
  QFont f = p->font();
  f.setPixelSize(px);
  f.setBold(bold);
  return QFontMetrics(f).horizontalAdvance(s);
}

} // namespace

void ResRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                           const QModelIndex &index) const {
  const auto *model = qobject_cast<const ResListModel *>(index.model());
  // An index from a proxy model fails the cast, and its row stays blank.
  if (!model) return;
  const HsReservation &r = model->at(index.row());
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  // The last pixel line is kept for the separator: a row of 62 leaves a box of 61 and two halves
  // of 30.
  const QRect box = option.rect.adjusted(0, 0, 0, -1);
  if (option.state & QStyle::State_MouseOver) p->fillRect(box, HsC::bg);
  p->setPen(HsC::line);
  p->drawLine(box.bottomLeft() + QPoint(0, 1), box.bottomRight() + QPoint(0, 1));

  // Right to left: the title's start is the right edge, the trailing column the left.
  const int pad = 4;
  const QString amount = Money::fromUnits(r.baseTotal() + r.extras).desk();
  const QString status = resv::statusLabel(r);
  // The column fits the wider of its two texts plus padding. With texts of 60 and 40 it is 68
  // wide: in a row starting at 0 it covers 4 to 71, and the main part begins at 81.
  const int trailW =
      std::max(textWidth(p, amount, 14, true), textWidth(p, status, 12, false)) + 2 * pad;
  const QRect trail(box.left() + pad, box.top(), trailW, box.height());
  const QRect main(trail.right() + 10, box.top(), box.right() - trail.right() - 10 - pad,
                   box.height());
  const int half = box.height() / 2;

  // Title: name, then the source tag after it (to its left).
  const int nameW = std::min(textWidth(p, r.guest, 14, true) + 2, main.width() - 70);
  const QRect nameBox(main.right() - nameW, main.top() + 6, nameW, half - 6);
  text(p, nameBox, r.guest, HsC::ink, 14, true, Qt::AlignRight);
  const QString tag = r.platform ? QStringLiteral("زنتافو") : QStringLiteral("داخلي");
  const int tagW = textWidth(p, tag, 11, true) + 18;
  const QRect tagBox(nameBox.left() - 8 - tagW, nameBox.center().y() - 10, tagW, 20);
  p->setPen(Qt::NoPen);
  p->setBrush(r.platform ? QColor(0xE8, 0xEE, 0xFA) : QColor(0xFD, 0xF1, 0xD4));
  p->drawRoundedRect(tagBox, 9, 9);
  text(p, tagBox, tag, r.platform ? QColor(0x1E, 0x4F, 0xD8) : QColor(0x8A, 0x5A, 0x00), 11, true,
       Qt::AlignHCenter);

  const QRect subBox(main.left(), main.top() + half, main.width(), half - 6);
  text(p, subBox, resv::subtitle(r), HsC::muted, 12, false, Qt::AlignRight);

  text(p, QRect(trail.left(), trail.top() + 6, trail.width(), half - 6), amount, HsC::ink, 14, true,
       Qt::AlignLeft);
  text(p, QRect(trail.left(), trail.top() + half, trail.width(), half - 6), status, HsC::muted, 12,
       false, Qt::AlignLeft);
  p->restore();
}

QSize ResRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
  return {option.rect.width(), kRowHeight};
}
