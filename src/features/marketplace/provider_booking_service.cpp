#include "features/marketplace/provider_booking_service.h"

#include "offline/offline_client.h"
#include "platform/backend/backend_client.h"
#include "platform/system/time_limit.h"

#include <QJsonObject>

#include <chrono>

namespace {

BackendClient &backend() {
  BackendClient *client = BackendClient::instance();
  if (!client) throw BackendNetworkError(QString("لا يوجد اتصال بالخادم."));
  return *client;
}

QJsonObject bookingParams(const QString &bookingId, const QString &reason) {
  QJsonObject p;
  p.insert("p_booking_id", bookingId);
  p.insert("p_reason", reason);
  return p;
}

// The query and the parameters live in this frame, which lasts as long as the
// request, even when the caller stops waiting for it.
QCoro::Task<QJsonValue> run(BackendQuery query) {
  co_return co_await query.execute();
}

} // namespace

QCoro::Task<void> ProviderBookingService::acceptBooking(QString bookingId) {
  Row values;
  values.insert("status", "confirmed");
  co_await OfflineClient::instance().from("bookings").update(values).eq("id", bookingId);
}

QCoro::Task<void> ProviderBookingService::rejectBooking(QString bookingId, QString reason) {
  const QJsonObject params = bookingParams(bookingId, reason);
  co_await OfflineClient::instance().call(QStringLiteral("reject_booking_by_provider"), params,
                                          RpcOptions::changes());
  // The backend holds the rejection now: the replica says so at once instead
  // of offering the request until the next pull.
  Row rejected;
  rejected.insert(QStringLiteral("status"), QStringLiteral("rejected"));
  rejected.insert(QStringLiteral("rejection_reason"), reason);
  OfflineClient::mirrorBackend(QStringLiteral("bookings"), bookingId, rejected);
}

QCoro::Task<std::optional<QString>> ProviderBookingService::backendStatus(QString bookingId) {
  BackendQuery query = backend().from(QString("bookings"));
  query.select(QString("status"))
      .eq(QString("id"), bookingId)
      .limit(1)
      .maybeSingle()
      .timeout(kStatusMs);
  const QJsonValue row =
      co_await TimeLimit::within(run(query), std::chrono::milliseconds(kStatusMs));
  if (!row.isObject()) co_return std::nullopt;
  co_return row.toObject().value(QString("status")).toString();
}

QCoro::Task<QJsonValue> ProviderBookingService::cancelByProvider(QString bookingId,
                                                                 QString reason) {
  // Straight to the backend: the refund must not wait in a queue.
  const QJsonObject params = bookingParams(bookingId, reason);
  const RpcOptions options =
      RpcOptions::changes().direct().within(std::chrono::milliseconds(kCancelMs));
  co_return co_await OfflineClient::instance().call(QStringLiteral("cancel_booking_by_provider"),
                                                    params, options);
}
