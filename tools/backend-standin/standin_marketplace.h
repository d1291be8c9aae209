#pragma once

#include "standin_caller.h"

#include <QDate>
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
struct HttpRequest;

// The hotel's side of the marketplace: its listing (hotel_zv_*), the
// accepting switch, availability, and the wallet (held funds, withdrawal and
// payout-account requests). Owner and the "set" right change the listing;
// the wallet is the owner's. nullopt for a name these do not cover; refusals
// are thrown as PgError.
std::optional<QJsonValue> marketplaceProcedure(Store &store, const QString &name,
                                               const QJsonObject &params, const QString &uid,
                                               const QDateTime &now);

// The wallet's tables are read by the hotel's owner only, for that hotel,
// and are written only by the procedures above.
void marketplaceBeforeRest(Store &store, const QString &table, const HttpRequest &req,
                           const QString &uid);

// The hotel accepts a marketplace request on the table road, setting the
// status of a booking that waits for its answer to "confirmed"; the service
// stamps when. The ids of the bookings such a write may accept, read before
// it runs ...
QStringList marketplaceAccepting(const Store &store, const QString &table, const HttpRequest &req);
// ... and, once it ran, accepted_at on those it did accept (the time of the
// write itself).
void marketplaceAccepted(Store &store, const QStringList &bookingIds);

// The demo hotel's listing and wallet: its property, a balance, two payout
// accounts and a history of withdrawals; `bookings` gains requests in the
// states the hub tells apart; the approved transfers have their receipts.
struct DemoHotel;
void seedMarketplace(DemoHotel &hotel, const QString &pid, const QDateTime &now);

} // namespace standin
