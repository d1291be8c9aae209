/*
 * Turns instants into hotel dates and clock times. The two function-local statics, a replaceable
 * source of now and the day-start hour, are shared by the whole process.
 */
#include "features/hotel_common/business_clock.h"

#include <QTimeZone>

#include <utility>

namespace {

constexpr qint64 kUtcOffsetSecs = 2 * 3600;

// The test clock; empty in the running program.
std::function<QDateTime()> &fixedClock() {
  static std::function<QDateTime()> clock;
  return clock;
}

int &knownDayStart() {
  static int hour = 6;
  return hour;
}

} // namespace

QDateTime BusinessClock::utcNow() {
  const auto &fixed = fixedClock();
  return fixed ? fixed().toUTC() : QDateTime::currentDateTimeUtc();
}

void BusinessClock::setNowForTests(std::function<QDateTime()> clock) {
  fixedClock() = std::move(clock);
}

QDate BusinessClock::businessDateAt(const QDateTime &now, int dayStartHour) {
  // Taking the day-start hour off moves the start of a business day onto midnight, so date() gives
  // the answer. With hour 6 the shift is -4 h: 03:59 UTC falls on the previous date, 04:00 UTC on
  // the new one.
  return now.toUTC().addSecs(kUtcOffsetSecs - qint64(dayStartHour) * 3600).date();
}

QDate BusinessClock::businessDate(int dayStartHour, int offset) {
  return businessDateAt(utcNow(), dayStartHour).addDays(offset);
}

int BusinessClock::dayStartHour() {
  return knownDayStart();
}

void BusinessClock::setDayStartHour(int hour) {
  knownDayStart() = hour;
}

QDateTime BusinessClock::midnightUtc(const QDate &date) {
  // Hotel midnight comes two hours before UTC midnight: 10 May gives 9 May 22:00 UTC.
  return QDateTime(date, QTime(0, 0), Qt::UTC).addSecs(-kUtcOffsetSecs);
}

QDateTime BusinessClock::hotelTime(const QString &stored) {
  const QString text = stored.trimmed();
  if (text.size() <= 10) return {}; // a date alone is no instant
  const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
  return at.isValid() ? onHotelClock(at) : QDateTime();
}

QDateTime BusinessClock::onHotelClock(const QDateTime &instant) {
  return instant.toOffsetFromUtc(int(kUtcOffsetSecs));
}
