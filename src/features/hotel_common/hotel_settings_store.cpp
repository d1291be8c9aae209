/*
 * Two thin coroutines over OfflineClient, one reading a single row by an equality on one column
 * and the other upserting a hotel's settings; they keep no state, and their errors pass through to
 * the caller.
 */
#include "features/hotel_common/hotel_settings_store.h"

#include "offline/offline_client.h"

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

// The row must carry provider_id: it is the conflict column, by which a second save updates the
// hotel's row instead of adding another.
QCoro::Task<void> upsertSettings(Row row) {
  co_await OfflineClient::instance()
      .from(QStringLiteral("hotel_system_settings"))
      .upsert(row, UpsertOptions{QStringLiteral("provider_id")});
}

} // namespace HotelSettingsStore
