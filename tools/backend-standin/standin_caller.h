#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace standin {

class Store;
struct HttpRequest;

// Refusals in the service's words. The message is what the program shows.
[[noreturn]] void deny(const QString &message);        // 42501: not this caller's right
[[noreturn]] void refuseRule(const QString &message);  // P0001: a rule of the hotel says no
[[noreturn]] void refuseInput(const QString &message); // 22023: a parameter that cannot be
[[noreturn]] void notFound(const QString &message);    // P0002

// Who calls a hotel procedure, in which hotel.
struct HotelMember {
  QString uid;
  QString pid;
  bool owner = false;
  QString role; // "owner" for the owner
  QString name;

  bool hasRole(const char *r) const { return role == QLatin1String(r); }
};

// The owner of hotel pid, or one of its active staff; nullopt for anyone else.
std::optional<HotelMember> hotelMember(const Store &store, const QString &uid, const QString &pid);
// The caller in the hotel named by p_pid, or (without it) in their own hotel;
// refused when not signed in (PGRST301) or not of that hotel (42501).
HotelMember hotelCaller(const Store &store, const QJsonObject &params, const QString &uid);
// The caller in the hotel that owns a row (a treasury, an advance...).
HotelMember hotelCallerFor(const Store &store, const QJsonObject &row, const QString &uid);
// What hotel_can answers: the owner always; staff by the hotel's override for
// their role, else by the role's preset.
bool memberMay(const Store &store, const HotelMember &m, const QString &perm);

// The hotel's rows of a table.
QList<QJsonObject> hotelRows(const Store &store, const QString &table, const QString &pid);
// The row with that id in a table, of any hotel.
std::optional<QJsonObject> rowById(const Store &store, const QString &table, const QString &id);
// The hotels a REST write touches, to check the caller's rights in each: the
// hotel of every row posted and of the stored row an upsert by id overwrites,
// or of every row the filter selects (the hotel it names when it selects
// none), and the one an update's body moves the rows to; an empty entry for a
// row of no hotel.
QStringList hotelsWritten(const Store &store, const QString &table, const HttpRequest &req);
// The name shown for a person of the hotel (the owner: the hotel's owner profile).
QString personName(const Store &store, const QString &pid, const QString &uid);
// The hotel's active staff, id and name, in the order they were added.
QList<std::pair<QString, QString>> hotelStaff(const Store &store, const QString &pid);

// The hotel's business date at `now` (its clock, its day-start hour).
QDate hotelBusinessDate(const Store &store, const QString &pid, const QDateTime &now);

// Money: a parameter given as a number or as decimal text, in thousandths;
// refused with 22023 when it is neither. Absent or null reads 0.
qint64 millisParam(const QJsonObject &params, const char *key);
// The same for a value of a row or a list: nullopt when it is neither a
// number nor decimal text, or beyond a thousand billion; null and absent read 0.
std::optional<qint64> readMillis(const QJsonValue &v);
// The largest sum of money a figure may reach, in thousandths: a thousand billion.
constexpr qint64 kMaxMillis = 1'000'000'000'000'000;
// a + b, or nullopt when the sum leaves ±kMaxMillis.
std::optional<qint64> addMillis(qint64 a, qint64 b);
double units(qint64 millis);
qint64 millisOf(const QJsonValue &v);

QString textParam(const QJsonObject &params, const char *key);
QString isoTime(const QDateTime &t);

} // namespace standin
