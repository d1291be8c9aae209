#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <time.h>

namespace test {

// Sets the process's time zone (a TZ value: "Africa/Tripoli", "XST-9") for as
// long as it lives, and puts the one it found back when it goes.
class TimeZone {
public:
  explicit TimeZone(const char *zone)
      : before_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
    set(zone);
  }
  ~TimeZone() {
    if (had_)
      qputenv("TZ", before_);
    else
      qunsetenv("TZ");
    tzset();
  }
  TimeZone(const TimeZone &) = delete;
  TimeZone &operator=(const TimeZone &) = delete;
  static void set(const char *zone) {
    qputenv("TZ", zone);
    tzset();
  }

private:
  QByteArray before_;
  bool had_;
};

} // namespace test
