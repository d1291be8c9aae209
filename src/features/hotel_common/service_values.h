#pragma once

#include "features/hotel_common/money.h"
#include "offline/reply.h"
#include "platform/backend/backend_error.h"

#include <QDate>
#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <cmath>
#include <optional>
#include <stdexcept>

// Small helpers shared by the front-desk services: date texts, amounts, the
// refusal of bad input; the value readers are the reply kit's.
namespace sv {

// yyyy-MM-dd, year always four digits.
inline QString d(const QDate &date) {
  return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// The readers of the reply kit under their older names.
using reply::date;
using reply::FormatError;
using reply::i;
using reply::n;
using reply::requireDate;
using reply::text;

// Bad input is refused the way the backend refuses a row: code "23514".
[[noreturn]] inline void refuse(const QString &message) {
  throw BackendError(message, QStringLiteral("23514"));
}

// An amount in currency units: finite, and not below 0 unless allowed. Gives
// it as it is stored, at the money's precision (thousandths), so that a
// computed amount never reaches the backend as a long fraction.
[[nodiscard]] inline double amount(double value, bool allowNegative = false) {
  if (!std::isfinite(value)) refuse(QStringLiteral("المبلغ غير صالح."));
  if (!allowNegative && value < 0) refuse(QStringLiteral("لا يمكن أن يكون المبلغ سالبًا."));
  return Money::fromUnits(value).units();
}

// UTC ISO-8601 with milliseconds and "Z", the form timestamps are stored in.
inline QString iso(const QDateTime &t) {
  return t.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace sv
