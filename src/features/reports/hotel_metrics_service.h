#pragma once

#include "features/reports/metrics_records.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

// Occupancy and revenue figures: asked of the backend first; when the local
// client answers "OFFLINE" the same figures are computed on the device by the
// local engine from the replica. No state, no cache.
class HotelMetricsService {
public:
  HotelMetricsService() = delete;

  static QCoro::Task<MetricsLive> live(QString providerId);
  // Both dates inclusive.
  static QCoro::Task<MetricsRange> range(QString providerId, QDate from, QDate to);
  // The hotel's day start hour from its settings row; 6 without a row or value.
  static QCoro::Task<int> dayStartHour(QString providerId);
  // Stores the day start hour in the hotel's settings row, made when the hotel
  // has none yet.
  static QCoro::Task<void> saveDayStartHour(QString providerId, int hour);

  // --- Room closures (local replica) ---
  // The hotel's closures, newest first night first: id, room_id, kind, reason,
  // from_date, to_date, auto.
  static QCoro::Task<QList<QJsonObject>> closures(QString providerId);
  // lastNight absent: open-ended. A blank reason is stored as null.
  static QCoro::Task<void> addClosure(QString providerId, QString roomId, QString kind,
                                      QString reason, QDate firstNight,
                                      std::optional<QDate> lastNight);
  // Puts the room back on sale from `day`: a closure that began before it
  // keeps its past nights (ends the day before), any other is deleted. One
  // whose first night cannot be read is kept (FormatError).
  static QCoro::Task<void> reopen(QJsonObject closure, QDate day);

  // The engine's input read from the replica (exposed for tests and benchmarks).
  // With nights, only the stays that can count in them are read: those the
  // engine takes (in house, checked out) with a night from the first date up
  // to the last, cut at the business date. The figures are the same.
  enum class Nights { All, MonthToDate, Range };
  static QCoro::Task<MetricsInput> localInput(QString providerId, Nights nights = Nights::All,
                                              QDate from = {}, QDate to = {});
};
