#pragma once

#include "features/hotel_common/business_clock.h"
#include "offline/row.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Occupancy and revenue figures. Money is held in whole thousandths.
struct MetricsTotals {
  qint64 availableRoomNights = 0;
  qint64 soldRoomNights = 0;
  qint64 outOfServiceNights = 0;
  qint64 roomRevenue = 0;
  double occupancy = 0.0; // 0..1, four decimals
  qint64 adr = 0;
  qint64 revpar = 0;

  double revenueValue() const { return roomRevenue / 1000.0; }
  double occPercent() const { return occupancy * 100; }

  static MetricsTotals fromCounts(qint64 available, qint64 sold, qint64 outOfService,
                                  qint64 revenue);
  // Stored as received; occupancy, ADR and RevPAR are not recomputed.
  static MetricsTotals fromJson(const Row &json);
  static const MetricsTotals &zero();
  bool operator==(const MetricsTotals &) const = default;
};

struct MetricsLive {
  MetricsTotals tonight;
  MetricsTotals monthToDate;
  bool operator==(const MetricsLive &) const = default;
};

struct TypeMetrics {
  QString name;
  MetricsTotals totals;
};

struct SourceMetrics {
  QString source;
  qint64 soldRoomNights = 0;
  qint64 roomRevenue = 0;
  qint64 roomRevenueGross = 0;
  double revenueValue() const { return roomRevenue / 1000.0; }
};

// A range's series has one point a day up to 32 days, one a week (starting on
// Saturday) up to 131 days and one a calendar month beyond.
enum class MetricsBucket { day, week, month };
MetricsBucket metricsBucketOf(QDate from, QDate to);
// The date that names the bucket holding day: the day itself, the Saturday
// that starts its week, or the first of its month.
QDate metricsBucketStart(MetricsBucket bucket, QDate day);

struct SeriesPoint {
  QDate bucket;
  MetricsTotals totals;
};

struct MetricsRange {
  MetricsTotals current;
  qint64 roomRevenueGross = 0;
  QList<TypeMetrics> byType;
  QList<SourceMetrics> bySource;
  QList<SeriesPoint> series;
  // Computed on this device from the replica, which may not hold the whole range.
  bool onDevice = false;

  // Throws sv::FormatError when a required key is missing or of the wrong type.
  static MetricsRange fromJson(const Row &json);
  SourceMetrics source(const QString &name) const;
};

struct HotelMetricsCalc {
  static qint64 adr(qint64 amount, qint64 count);
  static double occupancy(qint64 available, qint64 sold);
};

// The first and last day of a period and of the one before it.
struct PeriodRange {
  QDate from;
  QDate prevFrom;
  QDate prevTo;
  QDate to;
  bool operator==(const PeriodRange &) const = default;
};

// The hotel's business date (forwards to BusinessClock, kept for their callers).
struct MetricsPeriod {
  // kind "day", "week" (Saturday to Friday), "year", and the month for any other text.
  static PeriodRange range(const QString &kind, QDate day);
  static QDate businessDate(int dayStartHour = 6) {
    return BusinessClock::businessDate(dayStartHour);
  }
  static QDate businessDateAt(const QDateTime &now, int dayStartHour = 6) {
    return BusinessClock::businessDateAt(now, dayStartHour);
  }
};

// Input of the local engine, read from the replica.
struct MRoom {
  QString id;
  QString roomTypeId;
  QString typeName;
  std::optional<QDate> openedOn;
};

struct MStay {
  std::optional<QString> roomId;
  QString roomTypeId;
  QString typeName;
  QString source;
  QDate checkIn;
  QDate checkOut;
  QString status;
  qint64 total = 0;
};

struct MClosure {
  QString roomId;
  QDate from;
  std::optional<QDate> to; // open-ended when absent
};

struct MetricsInput {
  QList<MRoom> rooms;
  QList<MStay> stays;
  QList<MClosure> closures;
  double feePercent = 0;
  qint64 feePerNight = 0;
  QDate businessDate;
};
