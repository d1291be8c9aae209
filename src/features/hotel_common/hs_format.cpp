/*
 * Turns backend values, times and errors into the numbers and text screens show. numberOf reads
 * strictly and hs::n turns its failures into 0.0. The date helpers print a QDateTime's own fields;
 * only hotelDay first converts to the hotel's clock.
 */
#include "features/hotel_common/hs_format.h"

#include "features/hotel_common/business_clock.h"
#include "offline/failure_text.h"
#include "platform/backend/backend_error.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Reads a JSON value's text form as a decimal number.
std::optional<double> numberOf(const QJsonValue &value) {
  if (value.isDouble()) return value.toDouble();
  if (!value.isString()) return std::nullopt;
  bool ok = false;
  const double x = value.toString().trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(x)) return std::nullopt;
  return x;
}

} // namespace

QString directErr(std::exception_ptr error) {
  static const FailureText direct = [] {
    FailureText f = FailureText::common(u"هذه الشاشة تحتاج اتصالًا بالإنترنت."_s);
    f.unavailable = u"هذه الشاشة غير متاحة على الخادم حاليًا."_s;
    return f;
  }();
  return direct(error);
}

namespace hs {

double n(const QJsonValue &value) {
  if (value.isNull() || value.isUndefined()) return 0.0;
  return numberOf(value).value_or(0.0);
}

QString d(const QDateTime &when) {
  const QDate day = when.date();
  return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

QString dt(const QDateTime &when) {
  const QDate day = when.date();
  // Year 987 gives "987-01-05" here, while d() gives "0987-01-05".
  return QString::asprintf("%d-%02d-%02d", day.year(), day.month(), day.day());
}

QString hm(const QDateTime &when) {
  const QTime t = when.time();
  return QString::asprintf("%02d:%02d", t.hour(), t.minute());
}

QString hotelDay(const QJsonValue &stored) {
  const QDateTime at = BusinessClock::hotelTime(stored.toString());
  return at.isValid() ? d(at) : QString();
}

QString two(qint64 value) {
  // Pads but never cuts: 123 stays "123", and -5 stays "-5".
  return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

} // namespace hs
