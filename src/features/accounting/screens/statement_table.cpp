/*
 * Shows statement rows in a read-only table view that is sized to its rows. The model gets each
 * row from a function when the view asks for it and keeps only the latest one; the delegate paints
 * row fills and bars; makeView joins the two and sets the style, and fitHeight then fixes the
 * height. Callers either supply a row function, for long tables that scroll, or a finished list,
 * where one-cell rows also span the width. An empty header switches to a plain look without
 * borders, in which figures move to the line's end.
 */
#include "features/accounting/screens/statement_table.h"

#include "core/ui/hs_style.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>

namespace books {

namespace {

// Used both for the rows themselves and for the view's height; the two must agree or rows would be
// cut off.
constexpr int kRowHeight = 34;
// Carries a bar's fraction from the model to the delegate.
constexpr int kBarRole = Qt::UserRole + 1;

class StmtModel : public QAbstractTableModel {
public:
  StmtModel(QStringList header, int columns, int count, StmtRowAt rowAt, QObject *parent)
      : QAbstractTableModel(parent), header_(std::move(header)), columns_(columns), count_(count),
        rowAt_(std::move(rowAt)) {}

  // The table is flat, so an existing cell has no child rows.
  int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : count_; }
  int columnCount(const QModelIndex &parent) const override {
    return parent.isValid() ? 0 : columns_;
  }

  QVariant data(const QModelIndex &index, int role) const override {
    const StmtRow &r = row(index.row());
    // Answered before the cell count is checked, so that a row with fewer cells than columns is
    // still filled across its full width.
    if (role == Qt::BackgroundRole) return r.fill.isValid() ? QVariant(r.fill) : QVariant();
    if (index.column() >= r.cells.size()) return {};
    const StmtCell &c = r.cells[index.column()];
    switch (role) {
    case Qt::FontRole: {
      if (!r.bold && !c.bold) return {};
      QFont f;
      f.setBold(true);
      return f;
    }
    case Qt::DisplayRole:
      // A bar of 0 or more replaces the text, so 0 still draws an empty track; a negative value
      // means the cell has no bar.
      return c.bar >= 0 ? QString() : c.figure ? ltr(c.text) : c.text;
    case Qt::ForegroundRole:
      return c.color.isValid() ? c.color : HsC::ink;
    case Qt::TextAlignmentRole:
      // Figures sit under their header, or at the line's end in a table
      // without one, as label-and-value lines do.
      return QVariant(Qt::AlignVCenter |
                      (c.figure && header_.isEmpty() ? Qt::AlignTrailing : Qt::AlignLeading));
    case kBarRole:
      return c.bar >= 0 ? QVariant(c.bar) : QVariant();
    default:
      return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section < header_.size())
      return header_[section];
    return {};
  }

private:
  // Views ask for each role of each cell in turn: the row last made is kept.
  const StmtRow &row(int i) const {
    if (i != cached_) {
      last_ = rowAt_(i);
      cached_ = i;
    }
    return last_;
  }

  QStringList header_;
  int columns_;
  int count_;
  StmtRowAt rowAt_;
  // Matches no row index, which makes the first request build its row.
  mutable int cached_ = -1;
  mutable StmtRow last_;
};

// Paints the row fills, and bar cells as a light track filled from the
// leading edge.
class StmtDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter *p, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    // The view's style sheet would leave the model's row fills unpainted.
    const QVariant fill = index.data(Qt::BackgroundRole);
    if (fill.isValid()) p->fillRect(option.rect, fill.value<QColor>());
    const QVariant bar = index.data(kBarRole);
    if (!bar.isValid()) return QStyledItemDelegate::paint(p, option, index);
    // In a cell 34 high, 34 / 2 - 5 is 12, taken off above and below: a centred track 10 high,
    // whose radius of 5 gives fully round ends.
    const QRect track =
        option.rect.adjusted(6, option.rect.height() / 2 - 5, -6, -(option.rect.height() / 2 - 5));
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(HsC::soft);
    p->drawRoundedRect(track, 5, 5);
    // The clamp keeps the fill inside its track: a fraction of 0.25 on a track 200 wide fills 50,
    // and anything above 1 fills 200.
    const int w = int(track.width() * std::clamp(bar.toDouble(), 0.0, 1.0));
    if (w > 0) {
      QRect fill = track;
      fill.setWidth(w);
      // Keeps the width and moves the fill to the right edge, where a right-to-left line begins.
      if (option.direction == Qt::RightToLeft) fill.moveRight(track.right());
      const QVariant fg = index.data(Qt::ForegroundRole);
      p->setBrush(fg.isValid() ? fg.value<QColor>() : HsC::blue);
      p->drawRoundedRect(fill, 5, 5);
    }
    // The painter is shared with the cells painted next, so its pen, brush and render hint must be
    // put back.
    p->restore();
  }
};

QTableView *makeView(const StmtColumns &columns, int count, StmtRowAt rowAt, QWidget *parent) {
  auto *view = new QTableView(parent);
  view->setObjectName(QStringLiteral("stmtTable"));
  // The widths decide the number of columns, because the header may be empty.
  const int cols = int(columns.widths.size());
  // The view does not take ownership of a model or delegate set on it; passing it as their parent
  // is what deletes them along with it.
  view->setModel(new StmtModel(columns.header, cols, count, std::move(rowAt), view));
  view->setItemDelegate(new StmtDelegate(view));
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setSelectionMode(QAbstractItemView::NoSelection);
  view->setFocusPolicy(Qt::NoFocus);
  view->setShowGrid(false);
  view->setWordWrap(true);
  view->setTextElideMode(Qt::ElideRight);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->verticalHeader()->hide();
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->verticalHeader()->setDefaultSectionSize(kRowHeight);
  QHeaderView *h = view->horizontalHeader();
  h->setVisible(!columns.header.isEmpty());
  h->setHighlightSections(false);
  h->setDefaultAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  h->setMinimumSectionSize(40);
  for (int c = 0; c < cols; ++c) {
    // A width of 0 marks a column that shares the remaining space.
    if (columns.widths[c] == 0) {
      h->setSectionResizeMode(c, QHeaderView::Stretch);
    } else {
      h->setSectionResizeMode(c, QHeaderView::Fixed);
      h->resizeSection(c, columns.widths[c]);
    }
  }
  // Without a header the table reads as label-and-value lines on its card.
  const QString sheet =
      columns.header.isEmpty()
          ? QStringLiteral("QTableView{background:transparent;border:none;}"
                           "QTableView::item{border:none;padding:0;}")
          : QStringLiteral("QTableView{background:white;border:1px solid $line;border-radius:8px;}"
                           "QTableView::item{border-bottom:1px solid $line;padding:0 8px;}"
                           "QHeaderView::section{background:$bg;color:$muted;font-weight:700;"
                           "border:none;border-bottom:1px solid $line;padding:6px 8px;}");
  // The $ names are not style sheet syntax, so the sheet must go through withPalette before it is
  // set.
  view->setStyleSheet(HsStyle::withPalette(sheet));
  return view;
}

void fitHeight(QTableView *view, int shown) {
  // The header's height comes from the style sheet, applied when polished.
  view->ensurePolished();
  view->horizontalHeader()->ensurePolished();
  // Asks isHidden because isVisible is still false for a header whose view has not been shown yet.
  const int header =
      !view->horizontalHeader()->isHidden() ? view->horizontalHeader()->sizeHint().height() : 0;
  view->setFixedHeight(header + shown * kRowHeight + 2 * view->frameWidth() + 2);
  // With every row in sight no scroll bar is needed; otherwise the default policy stays and the
  // rest is scrolled to.
  if (shown >= view->model()->rowCount()) view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

} // namespace

QString ltr(const QString &text) {
  // A left-to-right isolate: signs, brackets and percent signs stay where a
  // reader of figures expects them, and a date range keeps its order.
  if (text.isEmpty()) return text;
  // U+2066 opens the isolate and U+2069 closes it. Both are invisible but stay in the text, so the
  // result does not compare equal to the bare figure.
  return QChar(0x2066) + text + QChar(0x2069);
}

// rowAt is kept and called after this returns, so it must own what it reads. A maxShown of 0 or
// less shows all rows.
QTableView *stmtTable(const StmtColumns &columns, int count, StmtRowAt rowAt, int maxShown,
                      QWidget *parent) {
  QTableView *view = makeView(columns, count, std::move(rowAt), parent);
  fitHeight(view, maxShown > 0 ? std::min(count, maxShown) : count);
  return view;
}

QTableView *stmtTable(const StmtColumns &columns, const QList<StmtRow> &rows, QWidget *parent) {
  // The function holds its own copy of the list, so the caller's may go away.
  QTableView *view = makeView(
      columns, int(rows.size()), [rows](int i) { return rows[i]; }, parent);
  // Spans are set only here, where the rows are known in advance; the overload with a row function
  // sets none.
  for (int i = 0; i < rows.size(); ++i)
    if (rows[i].cells.size() == 1 && columns.widths.size() > 1)
      view->setSpan(i, 0, 1, int(columns.widths.size()));
  fitHeight(view, int(rows.size()));
  return view;
}

} // namespace books
