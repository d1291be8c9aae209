#pragma once

#include <QJsonValue>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The hotel's answers to marketplace booking requests.
class ProviderBookingService {
public:
  ProviderBookingService() = delete;

  // Marks the local booking "confirmed"; the synchroniser carries it on.
  static QCoro::Task<void> acceptBooking(QString bookingId);
  // Remote procedure through the local client: needs the connection
  // ("OFFLINE"). Once the backend has rejected it, the local booking says so.
  static QCoro::Task<void> rejectBooking(QString bookingId, QString reason);

  // The booking's status on the backend itself, asked directly (5 s at most);
  // absent when the backend has no such booking. Throws BackendError or
  // BackendNetworkError (no connection, time-out).
  static QCoro::Task<std::optional<QString>> backendStatus(QString bookingId);
  // The hotel's own cancellation with the guest's refund, asked directly of
  // the backend (20 s at most). Gives the backend's answer.
  static QCoro::Task<QJsonValue> cancelByProvider(QString bookingId, QString reason);

  static constexpr int kStatusMs = 5000;
  static constexpr int kCancelMs = 20000;
};
