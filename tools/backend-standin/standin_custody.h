#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace standin {

class Store;

// The custody procedures: cash advances paid to staff out of a treasury and
// settled later (hotel_custody_*), and items in staff keeping (hotel_asset_*).
// nullopt for a name they do not cover; refusals are thrown as PgError.
std::optional<QJsonValue> custodyProcedure(Store &store, const QString &name,
                                           const QJsonObject &params, const QString &uid,
                                           const QDateTime &now);

} // namespace standin
