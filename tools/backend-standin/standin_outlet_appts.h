#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace standin {

class Store;

// What outlet managers and providers do beside selling: importing a ready-made
// menu into an outlet (items without prices, names already there skipped),
// and the appointments of an outlet that books by time
// (hotel_outlet_appointments): booking with a deposit into the outlet's cash
// box, finishing as a sale of the service less the deposit (cash, payment
// service or the guest's folio), cancelling with or without the deposit back.
// nullopt for a name these do not cover; refusals are thrown as PgError.
std::optional<QJsonValue> outletApptsProcedure(Store &store, const QString &name,
                                               const QJsonObject &params, const QString &uid,
                                               const QDateTime &now);

// The demo hotel's spa: the outlet, its priced services (and the salon's), and
// one appointment booked today. Ids derive from the hotel's, so a seed gives
// the same rows each time.
QMap<QString, QList<QJsonObject>> demoApptRows(const QString &pid,
                                               const QList<QJsonObject> &outlets,
                                               const QDate &today);

} // namespace standin
