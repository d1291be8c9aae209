#pragma once

#include "features/stays/hs_records.h"

#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// The board's floors and their room tiles, painted in one widget: a hotel of
// hundreds of rooms costs one layout pass, not a widget tree per tile.
class RoomTiles : public QWidget {
  Q_OBJECT
public:
  struct Floor {
    int number = 1;
    QList<HsRoom> rooms;
  };

  explicit RoomTiles(QWidget *parent = nullptr);

  // The rooms in the controller's order, the filter value ("all" or a status
  // value), the picked room; wide: 10 tiles a row, else 4.
  void show(const QList<HsRoom> &rooms, const QString &filter,
            const std::optional<QString> &selected, bool wide);

  const QList<Floor> &floors() const { return floors_; }
  // Where each tile stands at the current width, in floor order.
  QList<std::pair<HsRoom, QRect>> tiles() const;
  std::function<void(const QString &number)> onTap;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {200, heightForWidth(200)}; }

  // The floors of the rooms in ascending order, each with the rooms that
  // pass the filter; a floor left empty by the filter is left out.
  static QList<Floor> floorsOf(const QList<HsRoom> &rooms, const QString &filter);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  struct Placed {
    int floor = -1; // index into floors_, -1 for none
    int tile = -1;  // index into that floor's rooms, -1 for its heading
    QRect rect;
  };
  void place(int width, QList<Placed> *out, int *height) const;
  // The largest pixel size up to `size` at which the text fits the width.
  int fittedSize(const QFont &font, int size, const QString &text, int width) const;
  int perRow() const { return wide_ ? 10 : 4; }
  int tileHeight() const { return wide_ ? 62 : 92; }
  int gap() const { return wide_ ? 6 : 8; }
  int headingHeight() const { return wide_ ? 30 : 24; }

  QList<Floor> floors_;
  std::optional<QString> selected_;
  bool wide_ = true;
  QList<Placed> placed_;
  int placedWidth_ = -1;
  mutable QHash<QString, int> fitted_;
};
