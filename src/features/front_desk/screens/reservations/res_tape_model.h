#pragma once

#include "features/front_desk/screens/reservations/res_logic.h"

#include <QAbstractTableModel>

// The tape as a table: a header row of days, then one row per unassigned
// reservation and per room; column 0 holds the labels.
class ResTapeModel : public QAbstractTableModel {
  Q_OBJECT
public:
  static constexpr int kCellW = 38;
  static constexpr int kCellH = 26;
  static constexpr int kLabelW = 96;      // the least
  static constexpr int kLabelMostW = 220; // beyond it a label is cut

  explicit ResTapeModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

  void setRows(QList<resv::TapeRow> rows);
  const QList<resv::TapeRow> &rows() const { return rows_; }

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;

private:
  QList<resv::TapeRow> rows_;
};
