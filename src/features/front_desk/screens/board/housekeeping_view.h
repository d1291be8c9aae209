#pragma once

#include "features/front_desk/screens/board/board_env.h"
#include "features/stays/room_cleaning.h"

#include <QHash>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

// The "house" section: the rooms waiting for cleaning or closed for
// maintenance with their one action each, and the ways to the work orders and
// the room closures. It follows every change of the controller; why each room waits to be
// cleaned (after a departure or after a repair) is read after the rooms are shown.
class HousekeepingView : public QWidget {
  Q_OBJECT
public:
  HousekeepingView(const BoardEnv &env, QWidget *parent = nullptr);

  void rebuild();

  // The ids of the pages this view opens.
  static inline const QString kWorkOrders = QStringLiteral("wo");
  static inline const QString kClosures = QStringLiteral("closures");

private:
  // Reads why the listed rooms wait to be cleaned, and shows it once read.
  QCoro::Task<void> readCauses(QStringList roomIds);

  BoardEnv env_;
  QHash<QString, CleaningCause> causes_; // by room id
  int reads_ = 0;
  QWidget *content_ = nullptr;
  QVBoxLayout *column_ = nullptr;
};
