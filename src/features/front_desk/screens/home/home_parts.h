#pragma once

#include "features/stays/hs_records.h"

#include <QString>

#include <functional>

class HotelSystemScreen;
class QWidget;

// What the home view borrows from the other views of the main screen. Each
// view fills its part when it registers; a part left empty is not shown (its
// card or button stays off the page).
struct HomeParts {
  // Today's arrivals, as the room panel lists them.
  std::function<QWidget *(HotelSystemScreen &)> arrivalsList;
  // The dialog that picks a reservation to check in, without a room.
  std::function<void(HotelSystemScreen &)> pickForCheckIn;
  // The marketplace requests that wait for an answer.
  std::function<QWidget *(HotelSystemScreen &)> pendingList;
  // The new reservation dialog.
  std::function<void(HotelSystemScreen &)> newReservation;
  // The guest folio of a stay; the room number, or "—" without one.
  std::function<void(HotelSystemScreen &, const HsReservation &, const QString &room)> openFolio;
};

HomeParts &homeParts();

// The registry id of the reception shift bar (shifts area); made with the
// hotel's provider id.
inline const QString kShiftBarPage = QStringLiteral("shiftbar");
// The registry id of the owner's dashboard (reports area), shown on "home" to
// the owner in place of this view.
inline const QString kDashboardPage = QStringLiteral("dashboard");
