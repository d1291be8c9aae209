#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace standin {

class Store;
struct HttpRequest;
struct DemoHotel;

// The outlets' sales report (hotel_outlet_report), computed from the recorded sales of the
// outlets the caller sees; nullopt for any other name. Refusals are thrown as PgError.
std::optional<QJsonValue> reportsProcedure(Store &store, const QString &name,
                                           const QJsonObject &params, const QString &uid,
                                           const QDateTime &now);

// Called before a REST request: a write of the reports' own rows needs its right: agencies and
// their settlements "agency", discounts and refunds "disc", the fee settings "agency", the day
// start hour "set"; a change of the discount limits or the early check-out fee is the owner's;
// room closures are the owner's or, outside the outlet role, "rooms" or "wo". Refused with
// 42501 otherwise.
void reportsBeforeRest(Store &store, const QString &table, const HttpRequest &req,
                       const QString &uid);

// A month of the demo hotel's outlet sales: paid receipts of its item outlets (cash, payment
// services, room charges) and a few voided ones, up to today (the business date), each dated
// by the hotel's business day of its moment.
void addDemoOutletSales(DemoHotel &hotel, const QString &pid, const QDate &today,
                        const QDateTime &now, int dayStartHour);

} // namespace standin
