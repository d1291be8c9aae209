#pragma once

// Rows and records that several test files build alike.

#include "features/rates/hotel_pricing_service.h"
#include "offline/local_users.h"
#include "offline/row.h"

#include <QDate>
#include <QString>

#include <optional>

namespace test {

// A rule priced from `from` to `to`, both included; its id is its name.
PriceRule priceRule(const QString &name, const QString &kind, double value, int priority,
                    const QDate &from, const QDate &to, const QString &days = QStringLiteral("all"),
                    const std::optional<QString> &roomTypeId = std::nullopt, bool active = true);

// A booking request of the marketplace for a double room, as the replica holds it.
Row bookingRow(const QString &id, const QString &hotel, const QString &checkIn,
               const QString &checkOut, const QString &status, const QString &customer);

// A user of the hotel known by id alone.
LocalUser localUser(const QString &uid, const QString &hotel);

} // namespace test
