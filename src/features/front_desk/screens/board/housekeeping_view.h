#pragma once

#include "features/front_desk/screens/board/board_env.h"

#include <QWidget>

class QVBoxLayout;

// The "house" section: the rooms waiting for cleaning or closed for
// maintenance with their one action each, and the ways to the work orders and
// the room closures. It follows every change of the controller.
class HousekeepingView : public QWidget {
  Q_OBJECT
public:
  HousekeepingView(const BoardEnv &env, QWidget *parent = nullptr);

  void rebuild();

  // The ids of the pages this view opens.
  static inline const QString kWorkOrders = QStringLiteral("wo");
  static inline const QString kClosures = QStringLiteral("closures");

private:
  BoardEnv env_;
  QWidget *content_ = nullptr;
  QVBoxLayout *column_ = nullptr;
};
