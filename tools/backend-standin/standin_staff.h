#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace standin {

class Store;
struct HttpRequest;

// The staff procedures: job titles and staff jobs, working hours, pay
// profiles, employees without login, login names and card locks, treasury
// links and manager permissions. nullopt for a name they do not cover.
// Refusals are thrown as PgError.
std::optional<QJsonValue> staffProcedure(Store &store, const QString &name,
                                         const QJsonObject &params, const QString &uid,
                                         const QDateTime &now);

// Writes to the hotel's employees (suspension), their roles and the roles'
// permissions are the owner's, or a manager's who holds "set"; anybody else
// is refused with 42501 before anything is written.
void staffBeforeRest(Store &store, const QString &table, const HttpRequest &req,
                     const QString &uid);

// What the staff edge functions need of the accounts service.
struct StaffAccounts {
  // A new sign-in account: e-mail, phone, password, username; gives its id.
  std::function<QString(const QString &, const QString &, const QString &, const QString &)>
      createUser;
  // A one-time sign-in code for the user.
  std::function<QString(const QString &uid)> magicLink;
  // A one-time code for a telephone (stored digits): there is no SMS here.
  std::function<void(const QString &phone, const QString &code)> sendCode;
};

struct FunctionReply {
  int status = 200;
  QJsonValue body;
};

// The edge functions "manage-provider-employee" (create, reset_password),
// "hotel-staff-session", "hotel-staff-pin" (an employee's new PIN becomes their
// sign-in secret) and "vel-password-reset" (an owner's or a manager's password
// by a code sent to their telephone); nullopt for any other name.
std::optional<FunctionReply> staffFunction(Store &store, const StaffAccounts &accounts,
                                           const QString &name, const QJsonValue &body,
                                           const QString &uid, const QDateTime &now);

// The refusal of a sign-in or a reset locked for a while, with the minutes
// left (rounded up), in the words the desk shows for a locked sign-in.
QString lockedMessage(qint64 secs);

// The demo hotel's own job title and each demo employee's job and hours, given
// (id, role) of each: the rows to add, as (table, row) without the hotel's id.
QList<std::pair<QString, QJsonObject>>
demoStaffJobs(const QList<std::pair<QString, QString>> &staff);

} // namespace standin
