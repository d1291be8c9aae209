#pragma once

#include "features/stays/hs_records.h"

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

// The listed reservations of the reservations view: positions into the
// controller's list, re-listed on every search keystroke or filter change
// without rebuilding any widget.
class ResListModel : public QAbstractListModel {
  Q_OBJECT
public:
  enum Role { ResRole = Qt::UserRole + 1 };

  explicit ResListModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

  // The controller's reservations as they are now.
  void setSource(const QList<HsReservation> &all);
  void relist(const QString &filter, const QString &search);
  const HsReservation &at(int row) const { return all_[rows_[row]]; }

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;

private:
  QList<HsReservation> all_;
  QList<int> rows_;
};

// One reservation row: guest name in bold with its source tag, the room
// line under it, the amount and status at the end.
class ResRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  static constexpr int kRowHeight = 62;
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter *p, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
