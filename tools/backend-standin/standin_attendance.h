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

// The attendance procedures: a new device key (hotel_generate_device_key) and
// the import of device punches (hotel_att_import), for the owner and whoever
// holds the "att" right; nullopt for a name they do not cover. Refusals are
// thrown as PgError.
std::optional<QJsonValue> attendanceProcedure(Store &store, const QString &name,
                                              const QJsonObject &params, const QString &uid,
                                              const QDateTime &now);

// Called before a REST request: a write of attendance rows or of the shift
// plan is the owner's or an "att" holder's; a fingerprint code or job label
// also a staff manager's ("set").
void attendanceBeforeRest(Store &store, const QString &table, const HttpRequest &req,
                          const QString &uid);

// A month of the demo hotel's attendance: the plan of each of its staff
// (mornings, evenings, nights and rest days) up to a week ahead, and the
// check-ins and check-outs up to `now`, late and early now and then;
// fingerprint codes from 1001.
void addDemoAttendance(DemoHotel &hotel, const QString &pid, const QDate &today,
                       const QDateTime &now);

} // namespace standin
