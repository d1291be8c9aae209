#pragma once

#include "features/stays/hs_records.h"
#include "features/front_desk/screens/board/board_env.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

// The panel of the picked room in the board's drawer or sheet: status, guest
// and balance, and the actions that fit the status. It is made again on every
// change of the controller.
class RoomPanel : public QWidget {
  Q_OBJECT
public:
  // close: closes the drawer or sheet; with true the picked room is cleared too.
  RoomPanel(const BoardEnv &env, std::function<void(bool clear)> close, QWidget *parent = nullptr);

  // The labels of the action buttons, top to bottom.
  QStringList actions() const;

private:
  void build();
  void buildRoom(const HsRoom &room);
  // Closes the drawer or sheet; the message follows once the write is stored.
  void done(QCoro::Task<bool> write, const QString &message);
  void openFolio(const HsReservation &guest, const QString &room, const QString &form = {});
  void moveStay(const QString &stayId, const QString &room);

  BoardEnv env_;
  std::function<void(bool)> close_;
  QList<QWidget *> actions_;
};

// The available rooms for a reservation, in the controller's order: those
// free for every night of its stay, of its type and of the others, and those
// another stay holds on some of its nights, with that stay.
struct AssignChoices {
  QList<HsRoom> sameType;
  QList<HsRoom> others;
  QList<std::pair<HsRoom, HsReservation>> taken;
};
AssignChoices assignChoices(const HsController &c, const HsReservation &res);

// Today's arrivals with their check-in buttons.
QWidget *arrivalsList(const BoardEnv &env);
// Checks in an arrival: through the assign dialog when it has no room yet.
// Every check-in below says it is done once its write is stored.
void startCheckIn(const BoardEnv &env, const HsReservation &r);
// The dialog that picks a reservation to check in, for a room or for none.
QDialog *pickReservationForCheckIn(const BoardEnv &env, const std::optional<QString> &room);
// The dialog that assigns a free room to a reservation.
QDialog *assignRoomDialog(const BoardEnv &env, const HsReservation &r);
