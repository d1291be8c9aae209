#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// Key cards for a guest just checked in: valid from the check-in to the stay's
// own check-out date (the lock settings add their check-out hour and grace).
struct KeyCardIssue {
  QString providerId;
  QString room;
  QString guest;
  QDateTime from;
  QDate checkOut;
  // False when opened from the room's keys button for a guest already in house.
  bool justCheckedIn = true;
};

// What a key-card cancellation answered.
struct KeyCardOutcome {
  bool ok = false;
  bool manual = false;
  QString message;
};

// What the main screen asks of the door locks after a check-in or check-out.
// The door-lock area fills these when it is built; unset, nothing happens.
struct DeskLockHooks {
  // Opens the key-card dialog when a lock link is set up; completes when it closes.
  std::function<QCoro::Task<void>(QWidget *screen, KeyCardIssue issue)> afterCheckIn;
  // Cancels the room's cards when the lock link cancels them on check-out;
  // none when nothing was to be done.
  std::function<QCoro::Task<std::optional<KeyCardOutcome>>(QString providerId, QString room)>
      afterCheckOut;
};

DeskLockHooks &deskLockHooks();
