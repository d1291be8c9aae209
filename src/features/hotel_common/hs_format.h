#pragma once

#include "offline/reply.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

// A value that should have been a number (or a picture, ...) was not one.
using FormatError = reply::FormatError;

// Money: features/hotel_common/money.h.

// Reads an error as the sentence a screen shows for it.
QString directErr(std::exception_ptr error);

// Small helpers that many screens and services share.
namespace hs {

// A backend number (number or numeric text); null and non-numbers give 0.0.
double n(const QJsonValue &value);

// yyyy-MM-dd with the year padded to four digits.
QString d(const QDateTime &when);
// yyyy-MM-dd with the year written in full, without padding.
QString dt(const QDateTime &when);
// HH:mm.
QString hm(const QDateTime &when);
// The date (yyyy-MM-dd) of a stored time on the hotel's clock: "2026-12-17" from
// "2026-12-16T23:48:00Z"; empty when the value is not a date and time.
QString hotelDay(const QJsonValue &stored);
// At least two digits: 7 -> "07".
QString two(qint64 value);

} // namespace hs
