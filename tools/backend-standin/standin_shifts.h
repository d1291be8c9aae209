#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace standin {

class Store;

// The cash shifts as the accountants and the receptionists meet them:
// reception shifts (hotel_shifts, their money the payments their employee
// took while the shift ran) and the outlets' cashier shifts
// (hotel_outlet_shifts, their money the sales made in them). A shift is open,
// then pending once closed, then confirmed with what was received. The owner,
// managers and accountants list every shift, close open ones by force and
// confirm pending ones; anyone else sees only their own.
//
// The shift procedures (hotel_shift_*, hotel_reception_shift_*); nullopt for a
// name they do not cover. Refusals are thrown as PgError.
std::optional<QJsonValue> shiftsProcedure(Store &store, const QString &name,
                                          const QJsonObject &params, const QString &uid,
                                          const QDateTime &now);

// The demo hotel's shifts after its payments and menus are made: reception's
// shifts take their money from the payments their employee took, each item
// outlet gets a few days of cashier shifts with sales; today's shifts are
// open, yesterday's wait for confirmation, older ones are confirmed, some with
// a shortfall or an excess; the days are the hotel's business days, and each sale is dated by
// the business day of its moment. Draws nothing at random.
void addDemoShifts(QMap<QString, QList<QJsonObject>> &tables, const QString &pid,
                   const QString &cashierId, const QString &accountantName, const QDateTime &now,
                   int dayStartHour);

} // namespace standin
