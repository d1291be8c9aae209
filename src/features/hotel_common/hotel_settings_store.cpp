#include "features/hotel_common/hotel_settings_store.h"

#include "offline/offline_client.h"
#include "offline/reply.h"

namespace HotelSettingsStore {

QCoro::Task<std::optional<Row>> readOne(QString table, QString columns, QString column,
                                        QString value) {
  const QueryResult result = co_await OfflineClient::instance()
                                 .from(table)
                                 .select(columns)
                                 .eq(column, value)
                                 .maybeSingle();
  co_return result.maybeRow();
}

QCoro::Task<int> dayStartHour(QString providerId) {
  const QString table = QStringLiteral("hotel_system_settings");
  const QString column = QStringLiteral("day_start_hour");
  const QString key = QStringLiteral("provider_id");
  const std::optional<Row> row = co_await readOne(table, column, key, providerId);
  const QJsonValue hour = row ? row->value(column) : QJsonValue();
  co_return reply::absent(hour) ? 6 : int(reply::i(hour));
}

QCoro::Task<void> upsertSettings(Row row) {
  co_await OfflineClient::instance()
      .from(QStringLiteral("hotel_system_settings"))
      .upsert(row, UpsertOptions{QStringLiteral("provider_id")});
}

} // namespace HotelSettingsStore
