#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// The hotel's listing on the marketplace. For now: the answer window.
class HotelZvService {
public:
  HotelZvService() = delete;

  // Minutes the hotel has to answer a booking request: the stored value when
  // it is 15 or more, else 180. Absent on any failure, no connection and no
  // answer within the limit (0: none) included.
  static QCoro::Task<std::optional<int>> windowMinutes(QString providerId,
                                                       std::chrono::milliseconds limit = {});
};
