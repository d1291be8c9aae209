#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <utility>

namespace standin {

class Store;
struct HttpRequest;
struct DemoHotel;

// The attendance procedures: a new device key (hotel_generate_device_key) and
// the import of device punches (hotel_att_import), for the owner and whoever
// holds the "att" right; nullopt for a name they do not cover. The import
// skips a punch without a code, with a time that is not an ISO time or one
// outside the program's bounds, and answers how many in `skipped`. Refusals
// are thrown as PgError.
std::optional<QJsonValue> attendanceProcedure(Store &store, const QString &name,
                                              const QJsonObject &params, const QString &uid,
                                              const QDateTime &now);

// A punch an attendance device sends (POST /functions/v1/hotel-attendance-webhook):
// the hotel is the one whose current key the device gives in x-device-key; the
// body's employee_code is a fingerprint code of hotel_staff_profiles, its
// timestamp an ISO time and its type check_in or check_out. The punch is
// merged into the employee's attendance of that day (the earliest check-in,
// the latest check-out). A punch before 2000 or after next year on the hotel
// clock (at `now`) is skipped, as the program's import skips it: the reply
// counts it in `skipped`. Gives the HTTP status and the reply.
std::pair<int, QJsonObject>
attendanceWebhook(Store &store, const QByteArray &deviceKey, const QJsonValue &body,
                  const QDateTime &now = QDateTime::currentDateTimeUtc());

// Called before a REST request: a write of attendance rows or of the shift
// plan and its shift types is the owner's or an "att" holder's; a fingerprint
// code or job label also a staff manager's ("set").
void attendanceBeforeRest(Store &store, const QString &table, const HttpRequest &req,
                          const QString &uid);

// A month of the demo hotel's attendance: the plan of each of its staff
// (mornings, evenings, nights and rest days) up to a week ahead, and the
// check-ins and check-outs up to `now`, late and early now and then;
// fingerprint codes from 1001.
void addDemoAttendance(DemoHotel &hotel, const QString &pid, const QDate &today,
                       const QDateTime &now);

} // namespace standin
