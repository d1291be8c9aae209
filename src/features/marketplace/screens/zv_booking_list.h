#pragma once

#include "features/marketplace/zv_bookings.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

// The hub's bookings as listed: those of the chosen group that match the
// search, in the order read, and the one that is open (expanded), if any.
// Listing again changes no widget but the open row's details.
class ZvBookingModel : public QAbstractListModel {
  Q_OBJECT
public:
  enum Role { IdRole = Qt::UserRole + 1, StateRole, ToneRole, OpenRole };

  explicit ZvBookingModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

  void relist(const QList<ZvBooking> &all, const QString &group, const QString &search);
  // Opens the booking with that id (none: closes the open one).
  void setOpen(const std::optional<QString> &id);
  const std::optional<QString> &openId() const { return openId_; }
  // The open booking's row, or -1 when it is not listed.
  int openRow() const;
  const ZvBooking &at(int row) const { return rows_[row]; }

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;

private:
  QList<ZvBooking> rows_;
  std::optional<QString> openId_;
};

// One booking as a card: a stripe in its state's tone and a header with the
// code, the name, the stay line, the time the guest has left to pay, the
// amount, the expand mark and the state. The open row's details are a widget
// that the delegate makes as the row's editor and lays under the header.
class ZvBookingDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  using Details = std::function<QWidget *(const ZvBooking &b, QWidget *parent)>;

  static constexpr int kGap = 4;   // above and below each card
  static constexpr int kPad = 12;  // inside the card, across
  static constexpr int kStripe = 4;

  explicit ZvBookingDelegate(Details details, QObject *parent = nullptr)
      : QStyledItemDelegate(parent), details_(std::move(details)) {}

  void paint(QPainter *p, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const override;
  void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const override;
  void setEditorData(QWidget *, const QModelIndex &) const override {}
  void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}

  // The header's height in the view's font.
  static int headerHeight(const QFont &base);

private:
  Details details_;
  mutable QPointer<QWidget> open_; // the open row's details
};
