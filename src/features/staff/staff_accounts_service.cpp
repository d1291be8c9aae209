/*
 * Runs staff account work on two separate sides: remote calls to the backend, and a local register
 * kept through LocalDb and DesktopAuth. Remote methods build a JSON parameter object and mostly
 * pass it to direct(), while setActive and createEmployee use the backend client itself. The local
 * methods first turn an employee id into a uid through uidOf. Nothing here links the sides, so a
 * caller wanting a username or unlock to apply to both must call both methods. The class holds no
 * state, and apart from syncNow, failures thrown by a call reach the awaiting caller.
 */
#include "features/staff/staff_accounts_service.h"

#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/offline_sync.h"
#include "offline/reply.h"
#include "platform/backend/backend_client.h"

#include <QJsonArray>

#include <qcoro/qcorotimer.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Parameters come by value because the coroutine can outlive the caller's expression; a reference
// could dangle once it suspends.
QCoro::Task<QJsonValue> direct(const char *procedure, QJsonObject params) {
  const QString name = QString::fromLatin1(procedure);
  const RpcOptions options = RpcOptions::changes().direct().within(StaffAccountsService::kLimit);
  co_return co_await OfflineClient::instance().call(name, params, options);
}

QJsonObject empParams(const QString &pid, const QString &employeeId) {
  QJsonObject p;
  p.insert(u"p_pid"_s, pid);
  p.insert(u"p_emp"_s, employeeId);
  return p;
}

// Throwing here gives a missing client the same error type as a network failure, so callers need
// no null check.
BackendClient &backend() {
  BackendClient *c = BackendClient::instance();
  if (!c) throw BackendNetworkError(OfflineClient::kOfflineMessage);
  return *c;
}

// For pid "h1" and employee "e7" the key is "emp:h1:e7". uidOf reads it and forgetHere clears it,
// so changing the format would orphan existing registrations.
QString regKey(const QString &pid, const QString &employeeId) {
  return u"emp:%1:%2"_s.arg(pid, employeeId);
}

} // namespace

StaffTreInfo StaffTreInfo::from(const QJsonValue &reply) {
  const QJsonObject o = reply::map(reply, u"hotel_staff_tre_info"_s);
  StaffTreInfo info;
  info.accounting = reply::isTrue(o.value("accounting"_L1));
  for (const QJsonObject &t : reply::entries(o.value("treasuries"_L1)))
    info.treasuries.append({reply::text(t.value("id"_L1)), reply::text(t.value("name"_L1))});
  // Kept in a named object because the iterators must not outlive it. A missing or non-object
  // value gives an empty object, and the loop is skipped.
  const QJsonObject assigned = o.value("assigned"_L1).toObject();
  for (auto it = assigned.begin(); it != assigned.end(); ++it)
    info.names.insert(it.key(), reply::text(it.value().toObject().value("name"_L1)));
  return info;
}

StaffLogins StaffLogins::from(const QJsonValue &reply) {
  const QJsonObject o = reply::map(reply, u"hotel_staff_logins"_s);
  StaffLogins l;
  const QJsonObject names = o.value("usernames"_L1).toObject();
  for (auto it = names.begin(); it != names.end(); ++it)
    l.unames.insert(it.key(), reply::text(it.value()));
  const QJsonObject locks = o.value("locks"_L1).toObject();
  // A lock that is not an object still keeps its key, with an empty object as value.
  for (auto it = locks.begin(); it != locks.end(); ++it)
    l.locks.insert(it.key(), it.value().toObject());
  return l;
}

QCoro::Task<StaffTreInfo> StaffAccountsService::treInfo(QString pid) {
  QJsonObject p;
  p.insert(u"p_pid"_s, pid);
  const QJsonValue got = co_await direct("hotel_staff_tre_info", p);
  co_return StaffTreInfo::from(got);
}

QCoro::Task<StaffLogins> StaffAccountsService::logins(QString pid) {
  QJsonObject p;
  p.insert(u"p_pid"_s, pid);
  const QJsonValue got = co_await direct("hotel_staff_logins", p);
  co_return StaffLogins::from(got);
}

QCoro::Task<void> StaffAccountsService::setTreasury(QString pid, QString employeeId, QString mode,
                                                    std::optional<QString> treasuryId) {
  QJsonObject p = empParams(pid, employeeId);
  p.insert(u"p_mode"_s, mode);
  // A treasury id passed with another mode is dropped. The default QJsonValue is null, not
  // undefined, so the p_treasury key stays in the request; inserting undefined would remove it.
  const QJsonValue treasury = mode == "existing"_L1 ? reply::orNull(treasuryId) : QJsonValue();
  p.insert(u"p_treasury"_s, treasury);
  p.insert(u"p_name"_s, QJsonValue::Null);
  co_await direct("hotel_staff_set_treasury", p);
}

QCoro::Task<void> StaffAccountsService::setUsername(QString pid, QString employeeId,
                                                    QString username) {
  QJsonObject p = empParams(pid, employeeId);
  // Surrounding spaces are cut, so " anna " is sent as "anna"; usernameSetFor sends its text
  // unchanged.
  p.insert(u"p_username"_s, username.trimmed());
  co_await direct("hotel_staff_set_username", p);
}

QCoro::Task<void> StaffAccountsService::unlock(QString pid, QString employeeId) {
  const QJsonObject p = empParams(pid, employeeId);
  co_await direct("hotel_staff_unlock", p);
}

QCoro::Task<QHash<QString, bool>> StaffAccountsService::managerPerms(QString pid,
                                                                    QString employeeId) {
  const QJsonObject p = empParams(pid, employeeId);
  const QJsonValue got = co_await direct("hotel_manager_perms_get", p);
  QHash<QString, bool> out;
  const QJsonObject o = got.toObject();
  // Keys that are not on stay in the result as false: {"a": true, "b": 1} gives a = true, b =
  // false. A reply that is no object gives an empty hash.
  for (auto it = o.begin(); it != o.end(); ++it)
    out.insert(it.key(), it.value() == QJsonValue(true));
  co_return out;
}

QCoro::Task<void> StaffAccountsService::setManagerPerms(QString pid, QString employeeId,
                                                        QHash<QString, bool> perms) {
  QJsonObject map;
  // Permissions that are off are sent as false, not left out.
  for (auto it = perms.cbegin(); it != perms.cend(); ++it)
    map.insert(it.key(), it.value());
  QJsonObject p = empParams(pid, employeeId);
  p.insert(u"p_perms"_s, map);
  co_await direct("hotel_manager_perms_set", p);
}

QCoro::Task<void> StaffAccountsService::usernameSetFor(QString pid, QString employeeId,
                                                       QString username) {
  QJsonObject p = empParams(pid, employeeId);
  p.insert(u"p_username"_s, username);
  co_await direct("vel_username_set_for", p);
}

QCoro::Task<void> StaffAccountsService::setActive(QString pid, QString employeeId, bool active) {
  QJsonObject values;
  values.insert(u"is_active"_s, active);
  BackendQuery q = backend().from(u"provider_employees"_s);
  // Both filters must match, so an employee id belonging to another pid changes no row.
  q.update(values).eq(u"id"_s, employeeId).eq(u"provider_id"_s, pid).timeout(int(kLimit.count()));
  co_await q.execute();
}

QCoro::Task<QJsonValue> StaffAccountsService::createEmployee(QJsonObject body) {
  const QString name = u"manage-provider-employee"_s;
  co_return co_await backend().invokeFunction(name, body, int(kLimit.count()));
}

namespace {
// The cycle runs on by itself after the wait gives up.
QCoro::Task<void> cycleThenMark(std::shared_ptr<bool> done) {
  // Errors are swallowed so that the flag is set after a failure too; otherwise syncNow would wait
  // out its whole limit.
  try {
    co_await OfflineSync::instance().syncNow();
  } catch (...) {
  }
  *done = true;
}
} // namespace

QCoro::Task<void> StaffAccountsService::syncNow() {
  constexpr std::chrono::milliseconds step{100};
  // Shared ownership lets the cycle write the flag safely even after syncNow has returned.
  auto done = std::make_shared<bool>(false);
  // Deliberately not awaited: a QCoro task starts at once and keeps running when its handle is
  // dropped.
  cycleThenMark(done);
  // Checks the flag every 100 ms, at most 200 times for the 20000 ms limit. Only the sleeps are
  // counted, so real time may run slightly over. A cycle already finished causes no sleep.
  for (auto waited = std::chrono::milliseconds{0}; !*done && waited < kSyncLimit; waited += step)
    co_await QCoro::sleepFor(step);
}

std::optional<QString> StaffAccountsService::uidOf(const QString &pid, const QString &employeeId) {
  return LocalDb::getMeta(regKey(pid, employeeId));
}

bool StaffAccountsService::hasPin(const QString &pid, const QString &employeeId) {
  const auto uid = uidOf(pid, employeeId);
  return uid && DesktopAuth::isActivated(*uid);
}

// Without a registered uid the lock is looked up under the employee id. unlockHere must use the
// same fallback, or it would clear a different entry from the one tested here.
bool StaffAccountsService::lockedHere(const QString &pid, const QString &employeeId) {
  return DesktopAuth::isLocked(uidOf(pid, employeeId).value_or(employeeId));
}

void StaffAccountsService::unlockHere(const QString &pid, const QString &employeeId) {
  DesktopAuth::unlockLocal(uidOf(pid, employeeId).value_or(employeeId));
}

void StaffAccountsService::setUsernameHere(const QString &pid, const QString &employeeId,
                                           const QString &username) {
  if (const auto uid = uidOf(pid, employeeId)) DesktopAuth::setUsernameLocal(*uid, username);
}

void StaffAccountsService::forgetHere(const QString &pid, const QString &employeeId) {
  // The uid is read first and the key cleared last, because the key is what leads to the user
  // being removed. Without a registration nothing happens.
  if (const auto uid = uidOf(pid, employeeId)) {
    DesktopAuth::removeUser(*uid);
    LocalDb::setMeta(regKey(pid, employeeId), std::nullopt);
  }
}

QCoro::Task<ActivationResult> StaffAccountsService::activate(QString pid, QString employeeId,
                                                             QString pin,
                                                             std::optional<QString> username) {
  // The pid goes third here, after the pin. These arguments are all strings, so a swapped order
  // would still compile.
  co_return co_await DesktopAuth::activateStaff(employeeId, pin, pid, username);
}

bool StaffAccountsService::currentUserIsAdmin() {
  const auto user = DesktopAuth::currentUser();
  // False when nobody is signed in.
  return user && user->isAdmin();
}
