#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

// Why a room waits to be cleaned, as housekeeping names it: a guest left it, or an urgent
// repair on it was finished (the room's rule leaves it to be cleaned after either).
enum class CleaningCause { departure, repair };

class RoomCleaning {
public:
  RoomCleaning() = delete;

  // After a repair when the room's latest finished urgent work order was opened after the last
  // departure from it (business dates; no departure counts as none since); after a departure
  // otherwise, and always without a finished urgent order.
  static CleaningCause causeOf(std::optional<QDate> repairOpened,
                               std::optional<QDate> lastDeparture);
  // The cause of each of those rooms (by id), read from the replica: their finished urgent work
  // orders and the stays that checked out of them.
  static QCoro::Task<QHash<QString, CleaningCause>> causes(QString providerId,
                                                           QStringList roomIds);
};
