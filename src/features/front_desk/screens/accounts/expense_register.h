#pragma once

#include "features/stays/hs_records.h"

#include <QAbstractTableModel>
#include <QList>
#include <QTableView>

// The rows of the expense register: day, category, note, amount.
class ExpenseRegisterModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit ExpenseRegisterModel(QList<HsExpense> expenses, QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
  QList<HsExpense> expenses_;
};

// The register as a table as tall as its rows (the page scrolls, not the
// table); every second row tinted, the category drawn as a tag.
class ExpenseRegister : public QTableView {
  Q_OBJECT
public:
  explicit ExpenseRegister(const QList<HsExpense> &expenses, QWidget *parent = nullptr);
};
