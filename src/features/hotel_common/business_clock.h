#pragma once

#include <QDate>
#include <QDateTime>

#include <functional>

// The hotel's clock: a fixed UTC+2 (no daylight saving, the device's zone
// ignored). A business day runs from the hotel's day-start hour to the same
// hour of the next calendar day, so that a night's work after midnight still
// belongs to the evening's date.
class BusinessClock {
public:
  // UTC now, or the test clock's now when one is set.
  static QDateTime utcNow();
  // Fixes "now" for tests (any zone, read as its instant); null restores the system clock.
  static void setNowForTests(std::function<QDateTime()> clock);

  // The business date at `now`: now at UTC+2 less the day-start hour, its date.
  static QDate businessDateAt(const QDateTime &now, int dayStartHour);
  // The business date at utcNow(), `offset` days on (negative: back).
  static QDate businessDate(int dayStartHour, int offset = 0);

  // The hotel's day-start hour as the desk last read it from the hotel's
  // settings (6 until then): one hour for every area of the program.
  static int dayStartHour();
  static void setDayStartHour(int hour);
  // The business date now by that hour: what every screen calls "today".
  static QDate today() { return businessDate(dayStartHour()); }

  // The calendar date on the hotel clock (a business day that starts at midnight).
  static QDate hotelDateAt(const QDateTime &now) { return businessDateAt(now, 0); }
  static QDate hotelDate() { return businessDate(0); }
  // Midnight of a hotel calendar date, as a UTC instant.
  static QDateTime midnightUtc(const QDate &date);

  // A stored time (ISO-8601 date and time in UTC, with an offset, or local without one) as
  // the hotel's clock reads it: what a person is shown. Invalid when the text is not one
  // (a date alone included).
  static QDateTime hotelTime(const QString &stored);
  // An instant as the hotel's clock reads it.
  static QDateTime onHotelClock(const QDateTime &instant);
  // Now as the hotel's clock reads it (the test clock's now in tests).
  static QDateTime hotelNow() { return onHotelClock(utcNow()); }
};
