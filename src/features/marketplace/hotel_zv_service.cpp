#include "features/marketplace/hotel_zv_service.h"

#include "features/hotel_common/service_values.h"
#include "offline/offline_client.h"

#include <limits>

QCoro::Task<std::optional<int>> HotelZvService::windowMinutes(QString providerId,
                                                              std::chrono::milliseconds limit) {
  try {
    const QJsonObject params{{"p_pid", providerId}};
    const QJsonValue reply = co_await OfflineClient::instance().call(
        QStringLiteral("hotel_zv_window_get"), params, RpcOptions::reads().within(limit));
    const qint64 minutes = sv::i(reply);
    if (minutes > 14 && minutes <= std::numeric_limits<int>::max()) co_return int(minutes);
    co_return 180;
  } catch (...) {
    co_return std::nullopt;
  }
}
