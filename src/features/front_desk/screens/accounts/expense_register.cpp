/*
 * Shows a list of expenses as a read-only table. The view hands the list to a model it owns, and
 * the model answers for a cell by role: text, colours, alignment, the bold amount, and a private
 * role carrying the tag colour to the delegate that paints the category. The list stays as it was
 * given, so the model sends no row signals and the view works out its height once, in its
 * constructor; other expenses need a new view.
 */
#include "features/front_desk/screens/accounts/expense_register.h"

#include "core/ui/hs_style.h"
#include "core/ui/view_kit.h"
#include "features/front_desk/screens/hs_view_kit.h"
#include "features/hotel_common/money.h"

#include <QHeaderView>

namespace {

// The order is the column's place on screen: data(), the heads in headerData() and the view's
// column settings depend on it. ColumnCount stays last, as it is the count.
enum Column { Day, Category, Note, Amount, ColumnCount };

// The category is painted as a small blue tag.
constexpr int kTagColorRole = Qt::UserRole + 1;

// The desk reads right to left: texts start on the right, amounts end on the
// left, heads over their columns alike.
int alignmentOf(int column) {
  // AlignAbsolute keeps Qt from swapping left and right in a right-to-left layout, which would
  // turn both sides round.
  return int(Qt::AlignAbsolute | Qt::AlignVCenter |
             (column == Amount ? Qt::AlignLeft : Qt::AlignRight));
}

} // namespace

ExpenseRegisterModel::ExpenseRegisterModel(QList<HsExpense> expenses, QObject *parent)
    : QAbstractTableModel(parent), expenses_(std::move(expenses)) {}

int ExpenseRegisterModel::rowCount(const QModelIndex &parent) const {
  // A table's cells have no children, so a valid parent has 0 rows.
  return parent.isValid() ? 0 : int(expenses_.size());
}

int ExpenseRegisterModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant ExpenseRegisterModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= expenses_.size()) return {};
  const HsExpense &e = expenses_[index.row()];
  switch (role) {
  case Qt::DisplayRole:
    switch (index.column()) {
    case Day:
      return hsDayLong(e.day);
    case Category:
      return e.category;
    case Note:
      return e.note;
    case Amount:
      return Money::fromUnits(e.amount).desk();
    }
    break;
  case kTagColorRole:
    if (index.column() == Category) return HsC::blue;
    break;
  case Qt::ForegroundRole:
    if (index.column() == Amount) return HsC::red;
    if (index.column() == Day) return HsC::muted;
    return HsC::ink;
  case Qt::TextAlignmentRole:
    return alignmentOf(index.column());
  case Qt::FontRole:
    if (index.column() == Amount) {
      QFont f;
      f.setBold(true);
      return f;
    }
    break;
  }
  return {};
}

QVariant ExpenseRegisterModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::TextAlignmentRole) return alignmentOf(section);
  if (role != Qt::DisplayRole) return {};
  // One head for a column, in the order of Column; a column added there without a head here would
  // read past the array.
  static const char16_t *const heads[] = {u"التاريخ", u"البند", u"البيان", u"المبلغ"};
  return section >= 0 && section < ColumnCount ? QString::fromUtf16(heads[section]) : QVariant();
}

ExpenseRegister::ExpenseRegister(const QList<HsExpense> &expenses, QWidget *parent)
    : QTableView(parent) {
  setObjectName(QStringLiteral("expenseRegister"));
  setModel(new ExpenseRegisterModel(expenses, this));
  // Only Category answers kTagColorRole, so only that column gets the delegate.
  setItemDelegateForColumn(Category, new vk::ChipDelegate(kTagColorRole, this));
  setAlternatingRowColors(true);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFocusPolicy(Qt::NoFocus);
  setShowGrid(false);
  setFrameShape(QFrame::NoFrame);
  setWordWrap(false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(34);
  QHeaderView *head = horizontalHeader();
  // The mode for the whole head comes first, since it would overwrite the stretch that then lets
  // the note take the width left over.
  head->setSectionResizeMode(QHeaderView::ResizeToContents);
  head->setSectionResizeMode(Note, QHeaderView::Stretch);
  head->setMinimumSectionSize(90);
  head->setHighlightSections(false);
  setStyleSheet(QStringLiteral("QTableView{background:white;alternate-background-color:%1;"
                               "border:none;}"
                               "QHeaderView::section{background:white;color:%2;border:none;"
                               "border-bottom:1px solid %3;padding:6px;font-weight:700;}")
                    .arg(HsC::bg.name(), HsC::muted.name(), HsC::line.name()));
  // As tall as its rows: the page around it scrolls.
  setFixedHeight(head->sizeHint().height() + 34 * int(expenses.size()) + 2);
}
