#pragma once

#include "offline/row.h"

#include <QJsonArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

// An agency or company account of the hotel.
struct HotelAgency {
  QString id;
  QString name;
};

// Reports and their small writes. For now: the discounts and refunds of stays.
class HotelReportsService {
public:
  HotelReportsService() = delete;

  // stay_id, kind, amount of the hotel's adjustments that belong to a stay.
  static QCoro::Task<Rows> fetchAllAdjustments(QString providerId);
  // The same, for the given stays only.
  static QCoro::Task<Rows> fetchAdjustmentsOfStays(QString providerId, QJsonArray stayIds);
  // kind, amount, reason, created_at of one stay, oldest first.
  static QCoro::Task<Rows> fetchStayAdjustments(QString stayId);
  // The hotel's active agencies, by name.
  static QCoro::Task<QList<HotelAgency>> fetchAgencies(QString providerId);
  // kind is "discount" or "refund"; the reason is stored trimmed.
  static QCoro::Task<void> addAdjustment(QString providerId, QString stayId, QString kind,
                                         QString reason, double amount);
};
