#pragma once

#include <QDateTime>

#include <functional>

// The clock a person reads the program's times on. The hotel's areas set the hotel's clock at
// start-up, so that the core screens (the sync bar, the sync centre, the update card, the
// damaged-store screen) read as the rest of the program whatever the device's zone; without
// them, the device's clock.
namespace WallClock {

// That instant as the clock reads it.
QDateTime shown(const QDateTime &instant);
// Replaces the clock; an empty one puts the device's back.
void set(std::function<QDateTime(const QDateTime &)> clock);

} // namespace WallClock
