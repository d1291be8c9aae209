/*
 * Serves the room tape to a table view, one role at a time. Row 0 is made up here as the day
 * header and column 0 as the labels, so both counts are one more than the data, and data() takes
 * one off again to reach a tape row or a day. Texts, colours and fonts are worked out on each
 * request from the rows that setRows() last took in.
 */
#include "features/front_desk/screens/reservations/res_tape_model.h"

#include "core/ui/hs_style.h"

#include <QFont>

#include <algorithm>

void ResTapeModel::setRows(QList<resv::TapeRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int ResTapeModel::rowCount(const QModelIndex &parent) const {
  // An empty tape still has its header row. A valid parent gets 0 because cells of a table have no
  // children.
  return parent.isValid() ? 0 : int(rows_.size()) + 1;
}

int ResTapeModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : resv::kTapeDays + 1;
}

QVariant ResTapeModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid()) return {};
  const int col = index.column();
  const int day = col - 1; // column of the day list
  if (index.row() == 0) {
    switch (role) {
    case Qt::DisplayRole:
      return col == 0 ? QStringLiteral("الغرفة") : resv::dayText(resv::kTapeFirst + day);
    case Qt::BackgroundRole:
      if (col == 0) return QColor(Qt::white);
      // kTapeFirst is the first column's offset from today, so the column where the sum comes to 0
      // is today.
      return resv::kTapeFirst + day == 0 ? resv::kTodayHead : resv::kDayHead;
    case Qt::TextAlignmentRole:
      return col == 0 ? int(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter)
                      : int(Qt::AlignCenter);
    case Qt::ForegroundRole:
      return HsC::ink;
    case Qt::FontRole: {
      QFont f;
      f.setPixelSize(col == 0 ? 12 : 11);
      return f;
    }
    default:
      return {};
    }
  }
  const resv::TapeRow &row = rows_[index.row() - 1];
  if (col == 0) {
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return row.label;
    case Qt::TextAlignmentRole:
      return int(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ForegroundRole:
      return row.labelColor.isValid() ? row.labelColor : HsC::ink;
    case Qt::BackgroundRole:
      return QColor(Qt::white);
    case Qt::FontRole: {
      QFont f;
      f.setPixelSize(12);
      f.setBold(row.bold);
      return f;
    }
    default:
      return {};
    }
  }
  if (role == Qt::BackgroundRole) {
    // The day indexes the cells unchecked, so a row needs one for each of the kTapeDays columns.
    // An invalid colour stands for a free day.
    const QColor c = row.cells[day];
    return c.isValid() ? c : resv::emptyCell(day);
  }
  // A stay shows its guest's name over its days (the view joins them).
  const auto stay = std::find_if(row.stays.cbegin(), row.stays.cend(),
                                 [day](const resv::TapeRow::Stay &s) { return s.column == day; });
  // Only the first day of a stay carries text; its later days answer with nothing.
  if (stay == row.stays.cend()) return {};
  switch (role) {
  case Qt::DisplayRole:
  case Qt::ToolTipRole:
    return stay->guest;
  case Qt::TextAlignmentRole:
    return int(Qt::AlignCenter);
  case Qt::ForegroundRole:
    return QColor(Qt::white);
  case Qt::FontRole: {
    QFont f;
    f.setPixelSize(11);
    f.setBold(true);
    return f;
  }
  default:
    return {};
  }
}
