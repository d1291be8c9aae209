/*
 * Holds one replaceable conversion function; shown() looks it up on each call, so a new clock
 * counts from the next reading.
 */
#include "core/ui/wall_clock.h"

namespace WallClock {
namespace {
std::function<QDateTime(const QDateTime &)> &clock() {
  static std::function<QDateTime(const QDateTime &)> c;
  return c;
}
} // namespace

QDateTime shown(const QDateTime &instant) {
  return clock() ? clock()(instant) : instant.toLocalTime();
}

void set(std::function<QDateTime(const QDateTime &)> c) {
  clock() = std::move(c);
}

} // namespace WallClock
