#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace standin {

class Store;

// The door-lock procedures (hotel_lock_map_get/_set, hotel_lock_log_add/_list):
// the hotel's room-to-lock map (one row of hotel_lock_maps per hotel) and its
// key-card log (hotel_lock_log); nullopt for a name they do not cover.
// Refusals are thrown as PgError.
std::optional<QJsonValue> locksProcedure(Store &store, const QString &name,
                                         const QJsonObject &params, const QString &uid,
                                         const QDateTime &now);

// The demo hotel's lock rows: its first rooms mapped to door ids, and a few
// card operations of the last days.
void addDemoLocks(QMap<QString, QList<QJsonObject>> &tables, const QString &pid,
                  const QString &ownerId, const QStringList &rooms, const QDateTime &now);

} // namespace standin
