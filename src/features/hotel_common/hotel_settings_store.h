#pragma once

#include "offline/row.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// How the hotel profile and logo reach the replica: one row read by a key
// column, and the upsert of the hotel's settings row.
namespace HotelSettingsStore {

// The first row of table whose column equals value, shaped to the comma
// separated columns; nothing when there is none. Throws what the read throws.
QCoro::Task<std::optional<Row>> readOne(QString table, QString columns, QString column,
                                        QString value);

// Merges row into the hotel's hotel_system_settings row (matched on
// provider_id) and queues the change. Throws what the write throws.
QCoro::Task<void> upsertSettings(Row row);

} // namespace HotelSettingsStore
