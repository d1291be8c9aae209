#pragma once

#include "features/reports/metrics_records.h"

// Occupancy, ADR, RevPAR, out-of-service nights and net room revenue computed
// on the device from the replica, in the same shape as the backend's figures.
// Pure: the business date comes with the input.
class HotelMetricsEngine {
public:
  HotelMetricsEngine() = delete;

  static MetricsRange compute(const MetricsInput &input, const QDate &from, const QDate &to);
  static MetricsLive live(const MetricsInput &input);
};
