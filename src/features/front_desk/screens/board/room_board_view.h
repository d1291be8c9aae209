#pragma once

#include "features/front_desk/screens/board/board_env.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;
class RoomOverlay;
class RoomTiles;

// The "board" section: every room as a coloured tile by floor, the status
// filter, and the room panel in a drawer (wide) or a bottom sheet (narrow).
// It reads the controller and follows every change of it.
class RoomBoardView : public QWidget {
  Q_OBJECT
public:
  RoomBoardView(const BoardEnv &env, bool wide, QWidget *parent = nullptr);
  ~RoomBoardView() override;

  // Builds the filter controls, the floors and the card again from the
  // controller, and the open panel with them.
  void rebuild();

  RoomTiles *tiles() const { return tiles_; }
  RoomOverlay *overlay() const;
  // A tap on the room's tile.
  void tap(const QString &number);
  void setFilter(const QString &value);

private:
  QHash<int, int> counts() const;
  void updateCounts();
  QWidget *statCards();
  QWidget *legendAndChips();
  void openPanel();
  void closePanel(bool clear);
  void refreshPanel();

  BoardEnv env_;
  bool wide_;
  QVBoxLayout *gridColumn_ = nullptr;
  QWidget *filters_ = nullptr;
  RoomTiles *tiles_ = nullptr;
  QVBoxLayout *column_ = nullptr;
  QString filtersFor_;
  QWidget *pricesCard_ = nullptr;
  QString pricesKey_;
  bool pricesOpen_ = false;
  QPointer<RoomOverlay> overlay_;
};

// The page factories the front desk registers.
QWidget *makeBoardPage(const PageContext &ctx, QWidget *parent);
QWidget *makeHousekeepingPage(const PageContext &ctx, QWidget *parent);
