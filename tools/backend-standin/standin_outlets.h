#pragma once

#include "standin_caller.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

namespace standin {

class Store;

// The sale points as one caller meets them: the outlets (hotel_outlets), their
// priced items (hotel_outlet_items), who works at which outlet
// (hotel_outlet_staff: employee, outlet, role) and the hotel's switched-off
// payment services (hotel_outlet_settings). The caller's level on an outlet:
// "manage" for the owner, a manager and the outlet's own manager; "sell" for
// its cashiers and providers (and the sellers an outlet row names); "view"
// for an accountant; otherwise the outlet is not seen.
//
// The outlet procedures (hotel_outlet_*); nullopt for a name they do not
// cover. Refusals are thrown as PgError.
std::optional<QJsonValue> outletsProcedure(Store &store, const QString &name,
                                           const QJsonObject &params, const QString &uid,
                                           const QDateTime &now);

// The outlet named by the parameter with its caller, who must hold at least
// that level on it ("view", "sell" or "manage"); refused otherwise.
std::pair<HotelMember, QJsonObject> outletForCaller(Store &store, const QJsonObject &params,
                                                    const char *param, const QString &uid,
                                                    const QDateTime &now, const QString &atLeast);
// A stored sale as the outlet procedures answer it, with the hotel's name,
// phone and address.
QJsonObject outletSaleReply(Store &store, const QJsonObject &sale);
// A cashier shift's figures from its sales (rows of hotel_outlet_sales, or
// rows of that shape: status, total, pay "cash", "svc" or "room", svc,
// outside, room, receipt_no, guest): counts and totals by way of payment, the
// services' totals and the room charges; the row without its provider and
// employee ids.
QJsonObject shiftFigures(QJsonObject shift, const QList<QJsonObject> &sales,
                         const QDateTime &now);
// A cashier shift with its employee's planned hours (from their row of
// hotel_staff_jobs, as they were when it opened): sched_start and sched_end
// ("HH:MM", null when unplanned), late_min (minutes late at the opening) and,
// once closed, early_min (minutes left to the planned end at the close).
QJsonObject scheduledShift(QJsonObject shift, const QList<QJsonObject> &staffJobs);
struct HotelMember;
// The caller's level on an outlet: "manage", "sell", "view", or "" when it is not seen.
QString outletLevel(Store &store, const HotelMember &m, const QJsonObject &outlet);

// The demo hotel's menus: categories and priced items for each of its item
// outlets, and the outlet roles of its outlet staff. Rows keyed by table; the
// ids are derived from the outlets', so a seed gives the same rows each time.
QMap<QString, QList<QJsonObject>> demoOutletRows(const QString &pid,
                                                 const QList<QJsonObject> &outlets,
                                                 const QString &cashierId);

} // namespace standin
