// Sign-in (backend first, the device's register when the backend cannot be
// reached), the signed-in user, and switching the backend session between
// the users of this device.
#include "offline/desktop_auth.h"

#include "build_config.h"
#include "offline/auth_meta.h"
#include "offline/offline_client.h"
#include "offline/reply.h"
#include "offline/session_vault.h"
#include "offline/table_catalogue.h"
#include "platform/backend/backend_client.h"
#include "platform/system/host_info.h"
#include "platform/system/time_limit.h"

#include <QScopeGuard>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSysInfo>

#include <qcoro/qcorotimer.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {
std::optional<LocalUser> g_currentUser;
bool g_needsUsername = false;
// Kept so that startSessionVault can cut the earlier connection before it makes another; with two,
// each token would be stored twice.
QMetaObject::Connection g_authSubscription;

const QString kNoServer = QStringLiteral("تعذّر الاتصال بالخادم.");

OnlineSignInResult failed(const QString &err, bool network = false) {
  return {err, network, std::nullopt};
}

using reply::str;

// Runs one table read expecting at most one row; null when there is none.
QCoro::Task<QJsonObject> maybeOne(BackendQuery query) {
  // A null row becomes an empty object here, so callers test isEmpty or read fields that come back
  // undefined.
  const QJsonValue row = co_await query.maybeSingle().execute();
  co_return row.toObject();
}

int g_loginLogsInFlight = 0;

// Takes the id by value: nobody awaits this task, so it can outlive the string its caller passed
// by reference.
QCoro::Task<void> logLoginTask(QString hotelId) {
  ++g_loginLogsInFlight;
  // Runs on the early return and after a swallowed exception too, so the count falls back to zero
  // whatever happens to the call.
  const auto done = qScopeGuard([] { --g_loginLogsInFlight; });
  try {
    if (!BackendClient::instance()) co_return;
    const QString os = QSysInfo::productType() + QLatin1Char(' ') + HostInfo::osVersionText();
    QJsonObject params;
    params.insert(QStringLiteral("p_pid"), hotelId);
    params.insert(QStringLiteral("p_device"), DesktopAuth::deviceLabel());
    // A text of 60 characters goes whole; from 61 on, the product type is sent alone.
    params.insert(QStringLiteral("p_os"), os.size() < 61 ? os : QSysInfo::productType());
    params.insert(QStringLiteral("p_version"), QString::fromLatin1(BuildConfig::versionName));
    co_await OfflineClient::instance().call(QStringLiteral("vel_login_log_add"), params,
                                            RpcOptions::changes().direct());
  } catch (...) {
  }
}
} // namespace

// --- signed-in user ---

std::optional<LocalUser> DesktopAuth::currentUser() {
  return g_currentUser;
}

QString DesktopAuth::currentUserId() {
  return g_currentUser ? g_currentUser->uid : QString();
}

void DesktopAuth::setCurrentUser(const std::optional<LocalUser> &user) {
  // Passing nullopt signs the user out, and currentUserId then yields an empty string.
  g_currentUser = user;
  // The local client stamps writes and answers access questions as this user.
  OfflineClient::setCurrentUserId(&DesktopAuth::currentUserId);
}

bool DesktopAuth::needsUsername() {
  return g_needsUsername;
}

void DesktopAuth::setNeedsUsername(bool needs) {
  g_needsUsername = needs;
}

// Ends the local sign-in and nothing more: the backend client's session, the failure counts and
// the lock-outs stay, so signing out does not give anyone fresh attempts.
void DesktopAuth::logout() {
  vk.clear();
  pend.clear();
  prev.clear();
  setCurrentUser(std::nullopt);
}

void DesktopAuth::resetForTests() {
  QObject::disconnect(g_authSubscription);
  g_authSubscription = {};
  logout();
  fails.clear();
  lockedUntil.clear();
  g_needsUsername = false;
  clock = nullptr;
  AuthMeta::resetForTests();
}

// --- sign-in ---

QCoro::Task<OnlineSignInResult> DesktopAuth::signIn(const QString &login, const QString &password,
                                                    const std::optional<QString> &totp) {
  QString name = login.trimmed();
  // A login of at least seven characters made of digits, spaces, dashes and brackets, with an
  // optional leading plus, loses its punctuation: "+12 (34) 567-89" becomes "+123456789". A name
  // with a letter in it, such as "ali-2024", does not match and keeps its dash.
  static const QRegularExpression phoneLike(QStringLiteral("^[0-9+][0-9\\s\\-()]{6,}$"));
  static const QRegularExpression noise(QStringLiteral("[\\s\\-()]"));
  if (phoneLike.match(name).hasMatch()) name.remove(noise);

  BackendClient *client = BackendClient::instance();
  // Reported as a network failure, so adminLogin goes on to the device's register.
  if (!client) co_return failed(kNoServer, true);
  try {
    QJsonObject body;
    body.insert(QStringLiteral("username"), name);
    body.insert(QStringLiteral("password"), password);
    const QString code = totp.value_or(QString()).trimmed();
    if (!code.isEmpty()) body.insert(QStringLiteral("totp"), code);
    const QJsonObject reply =
        (co_await client->invokeFunction(QStringLiteral("vel-login"), body, 20000)).toObject();

    // Needs a JSON true: a missing field, a 1 or the text "true" counts as a refusal.
    if (reply.value(QStringLiteral("ok")) != QJsonValue(true)) {
      const QString error = str(reply.value(QStringLiteral("error")));
      // The bare code is returned instead of a message, and adminLogin passes it on unchanged as
      // err, so its caller can tell that a code is wanted.
      if (error == QLatin1String("mfa_required")) co_return failed(error);
      if (error == QLatin1String("bad_totp"))
        co_return failed(QStringLiteral("رمز التحقق غير صحيح"));
      if (error == QLatin1String("locked")) {
        const QJsonValue secs = reply.value(QStringLiteral("secs"));
        // The wait may come as a number or as numeric text; anything else counts as 900 seconds.
        // 150 gives 2 minutes, 30 divides to 0 and is raised to 1, and a missing value gives 15.
        bool ok = secs.isDouble();
        qint64 s = ok ? qint64(secs.toDouble()) : secs.toString().toLongLong(&ok);
        if (!ok) s = 900;
        co_return failed(QStringLiteral("تم قفل المحاولات مؤقتاً. حاول بعد %1 دقيقة.")
                             .arg(qMax<qint64>(1, s / 60)));
      }
      // A fault reported by the backend itself is treated like an unreachable one, so the register
      // may still be tried.
      if (error == QLatin1String("server")) co_return failed(kNoServer, true);
      co_return failed(QStringLiteral("بيانات الدخول غير صحيحة."));
    }

    const QString signInFailed = QStringLiteral("تعذّر تسجيل الدخول.");
    const QString token = str(reply.value(QStringLiteral("refresh_token")));
    if (token.isEmpty()) co_return failed(signInFailed);
    co_await TimeLimit::within(client->setSession(token), 20s);
    const auto account = client->currentUser();
    if (!account || account->id.isEmpty()) co_return failed(signInFailed);
    const QString uid = account->id;

    // Must be set before the user name is filled in further down, which reads this flag.
    setNeedsUsername(reply.value(QStringLiteral("needs_username")) == QJsonValue(true));

    // The e-mail wins over the phone. A phone without its plus gets one, so "123456789" is kept as
    // "+123456789"; adminLogin later compares this form with the normalized login when offline.
    QString stored = (!account->email.isEmpty() ? account->email : account->phone).toLower();
    if (!stored.isEmpty() && !stored.contains(QLatin1Char('@')) &&
        !stored.startsWith(QLatin1Char('+')))
      stored.prepend(QLatin1Char('+'));

    LocalUser user;
    user.uid = uid;
    user.login = stored;
    const AccountTables tables = TableCatalogue::accountTables();
    const QJsonObject owned = co_await maybeOne(client->from(tables.hotels)
                                                    .select(QStringLiteral("id, name"))
                                                    .eq(QStringLiteral("account_id"), uid));
    // A hotel row carrying this account's id makes the user its owner, and the staff tables are
    // then not read at all.
    if (!owned.isEmpty()) {
      user.providerId = str(owned.value(QStringLiteral("id")));
      user.name = str(owned.value(QStringLiteral("name")));
      user.isOwner = true;
    } else {
      const QJsonObject emp =
          co_await maybeOne(client->from(tables.staff)
                                .select(QStringLiteral("provider_id, full_name, is_active"))
                                .eq(QStringLiteral("id"), uid));
      user.providerId = str(emp.value(QStringLiteral("provider_id")));
      // An explicit false disables the account; a missing or null field does not. Clearing the
      // hotel id sends it to the refusal below.
      if (emp.value(QStringLiteral("is_active")) == QJsonValue(false)) user.providerId.clear();
      user.name = str(emp.value(QStringLiteral("full_name")));
      // A failed role read does not end the sign-in: the role keeps its default, and the user goes
      // on without the manager's rights.
      try {
        if (!user.providerId.isEmpty()) {
          const QJsonObject role =
              co_await maybeOne(client->from(tables.staffRoles)
                                    .select(QStringLiteral("role"))
                                    .eq(QStringLiteral("provider_id"), user.providerId)
                                    .eq(QStringLiteral("employee_id"), uid));
          const QJsonValue r = role.value(QStringLiteral("role"));
          if (r.isString()) user.role = r.toString();
        }
      } catch (...) {
      }
    }
    if (user.providerId.isEmpty()) {
      // The client already holds this account's session, so it is signed out before the refusal.
      // An error while doing so is dropped, so that the user still sees the real reason.
      try {
        co_await client->signOut();
      } catch (...) {
      }
      co_return failed(QStringLiteral("هذا الحساب غير مرتبط بفندق أو معطّل."));
    }
    const QJsonObject hotel = co_await maybeOne(client->from(tables.hotels)
                                                    .select(QStringLiteral("name"))
                                                    .eq(QStringLiteral("id"), user.providerId));
    const QJsonValue hotelName = hotel.value(QStringLiteral("name"));
    user.hotelName = hotelName.isString() ? hotelName.toString() : user.name;
    user.admin = user.isOwner || user.role == QLatin1String("manager");
    // The typed name is kept for offline sign-in unless the account has yet to choose one.
    if (!needsUsername()) user.uname = name;
    co_return OnlineSignInResult{std::nullopt, false, user};
  } catch (const BackendAuthError &e) {
    // An error from the authentication service is an answer, so network stays false and the
    // register is not tried.
    if (e.message.contains(QLatin1String("Invalid login")))
      co_return failed(
          QStringLiteral("بيانات الدخول (الهاتف أو البريد) أو كلمة المرور غير صحيحة."));
    co_return failed(e.message);
  } catch (...) {
    // Any other exception counts as an unreachable backend.
    co_return failed(kNoServer, true);
  }
}

QCoro::Task<SignInResult> DesktopAuth::adminLogin(const QString &login, const QString &asTyped,
                                                  const std::optional<QString> &totp) {
  // Employees type their PIN here, maybe on an Arabic keyboard: read as on the keypad.
  // Only one form is tried, so a wrong PIN counts once towards the account's lock.
  const QString asPin = pinDigits(asTyped);
  // "٤٨٢٦١٠" goes as "482610", while "pass٤" does not come out as six digits and goes exactly as
  // typed.
  const QString password = Credentials::isSixDigits(asPin) ? asPin : asTyped;
  // The wait has to come before the marker: HandOver raises the very count quietSession watches,
  // so in the other order this sign-in would wait out the full limit for itself.
  co_await quietSession();
  const HandOver handOver;
  const OnlineSignInResult online = co_await signIn(login, password, totp);
  // Reads the user back from the register, because the record built by signIn lacks what the calls
  // below stored; without a stored record the given one is returned.
  const auto storedRecord = [](const LocalUser &u) {
    for (const LocalUser &s : users())
      if (s.uid == u.uid) return s;
    return u;
  };
  // The token of the session just made goes into the vault now that the key is known.
  const auto keepSession = [](const QString &uid) {
    BackendClient *client = BackendClient::instance();
    const auto session = client ? client->currentSession() : std::nullopt;
    // The id check keeps another account's token from being filed under this user.
    if (session && session->user.id == uid) putRt(uid, session->refreshToken);
  };

  if (online.user) {
    LocalUser u = *online.user;
    if (u.isAdmin()) {
      // The order matters: setPassword fills in u before upsert stores it, and the secret is set
      // before the key is asked for and the token is kept.
      setPassword(u, password);
      upsert(u);
      setSecret(u.uid, password);
      key(u.uid);
      keepSession(u.uid);
      purgeOtherProviders(u);
      logLogin(u.providerId);
      co_return SignInResult{std::nullopt, false, storedRecord(u)};
    }
    // The backend has just accepted this PIN, so it becomes the local one and any lock on this
    // device is lifted.
    if (Credentials::isSixDigits(password)) {
      setPin(u, password);
      unlockLocal(u.uid);
      key(u.uid);
      keepSession(u.uid);
      logLogin(u.providerId);
      co_return SignInResult{std::nullopt, false, storedRecord(u)};
    }
    // The password was right but is not a PIN, so the employee is refused here and the session
    // signIn opened is closed again.
    try {
      if (BackendClient *client = BackendClient::instance()) co_await client->signOut();
    } catch (...) {
    }
    co_return SignInResult{QStringLiteral("الموظف يدخل برمزه المكوّن من 6 أرقام."), false,
                           std::nullopt};
  }
  // A refusal by the backend is final. Otherwise a password changed elsewhere would still be
  // accepted in its old form against the hash on this device.
  if (!online.network) co_return SignInResult{online.err, false, std::nullopt};

  // The backend cannot be reached: owners and managers who signed in here before.
  const QString typed = login.trimmed().toLower();
  const QString normalized = normalizeLogin(login).toLower();
  std::optional<LocalUser> found;
  // User names are compared as typed and logins in normalized form, both without regard to case.
  // An empty user name is skipped so that it cannot match empty input. The loop does not stop at a
  // match, so the last matching record counts.
  for (const LocalUser &u : users()) {
    if (!u.isAdmin()) continue;
    const QString uname = u.uname.value_or(QString()).toLower();
    if ((!uname.isEmpty() && uname == typed) || u.login.toLower() == normalized) found = u;
  }
  if (!found || !found->hasPassword())
    co_return SignInResult{
        QStringLiteral("لا يوجد اتصال بالإنترنت. أول دخول لك على هذا الجهاز يحتاج إنترنت."), false,
        std::nullopt};
  // Checked before the hash, so even the right password is refused during a lock and does not end
  // it.
  if (auto wait = lockMsg(found->uid)) co_return SignInResult{wait, false, std::nullopt};
  const QString hash = Credentials::passwordHash(password, found->pwSalt.value_or(QString()));
  if (!Credentials::constantTimeEquals(hash, *found->pwHash))
    co_return SignInResult{fail(found->uid), false, std::nullopt};
  clearLock(found->uid);
  // The vault's key derives from this secret, so a later switchSession can open the user's stored
  // token once the backend is back.
  setSecret(found->uid, password);
  co_return SignInResult{std::nullopt, true, found};
}

void DesktopAuth::purgeOtherProviders(const LocalUser &user) {
  if (user.providerId.isEmpty()) return;
  // The loop walks a copy of the register, so removing users inside it is fine. Records without a
  // hotel id are kept.
  for (const LocalUser &u : users())
    if (!u.providerId.isEmpty() && u.providerId != user.providerId) removeUser(u.uid);
}

void DesktopAuth::logLogin(const QString &hotelId) {
  // The task is not awaited: a QCoro task starts at once and runs on without its handle, so the
  // sign-in does not wait for the log.
  logLoginTask(hotelId);
}

int DesktopAuth::loginLogsInFlight() {
  return g_loginLogsInFlight;
}

QCoro::Task<void> DesktopAuth::updateLocalPassword(const QString &password) {
  BackendClient *client = BackendClient::instance();
  const QString uid = client ? client->currentUserId() : QString();
  if (uid.isEmpty()) co_return;
  // The record is found by the backend session's user, not by currentUser; when this device has
  // none, nothing is stored. Each u is a copy, so the change needs upsert to reach the register.
  for (LocalUser u : users()) {
    if (u.uid != uid) continue;
    setPassword(u, password);
    upsert(u);
    setSecret(uid, password);
    key(uid);
    co_return;
  }
}

// --- backend session ---

void DesktopAuth::startSessionVault() {
  // Calling this again replaces the connection. Without a client it leaves none, so it has to run
  // once the client exists.
  QObject::disconnect(g_authSubscription);
  g_authSubscription = {};
  BackendClient *client = BackendClient::instance();
  if (!client) return;
  g_authSubscription =
      QObject::connect(client, &BackendClient::sessionChanged,
                       [](BackendClient::AuthEvent, const BackendSession &session) {
                         // A session without a refresh token is skipped, so it does not overwrite
                         // the stored one with an empty string.
                         if (!session.refreshToken.isEmpty())
                           putRt(session.user.id, session.refreshToken);
                       });
}

bool DesktopAuth::handingOver() {
  return handOvers > 0;
}

QCoro::Task<void> DesktopAuth::quietSession() {
  // 500 turns of 20 ms make the 10 seconds. Sleeping lets the event loop run, which the other
  // hand-over needs to finish. When time runs out it returns normally and the caller goes ahead.
  for (int turn = 0; turn < 500 && handOvers > 0; ++turn)
    co_await QCoro::sleepFor(20ms);
}

QCoro::Task<std::optional<QString>> DesktopAuth::switchSession(const LocalUser &user) {
  // Marks the hand-over without waiting for others: an activation holds its own marker while it
  // switches, and waiting here would stall on that.
  const HandOver handOver;
  try {
    BackendClient *client = BackendClient::instance();
    if (!client) co_return QStringLiteral("failed");
    // The session is already this user's, so no refresh token is spent and a PIN still waiting is
    // sent.
    if (client->currentUserId() == user.uid) {
      co_await syncPin(user);
      co_return std::nullopt;
    }
    const auto token = getRt(user.uid);
    if (!token || token->isEmpty()) co_return QStringLiteral("no_token");
    co_await TimeLimit::within(client->setSession(*token), 10s);
    // The token decides whose session opens, so the id is compared again before success is
    // reported.
    if (client->currentUserId() != user.uid) co_return QStringLiteral("mismatch");
    co_await syncPin(user);
    co_return std::nullopt;
  } catch (...) {
    co_return QStringLiteral("failed");
  }
}

QCoro::Task<void> DesktopAuth::syncPin(const LocalUser &user) {
  try {
    BackendClient *client = BackendClient::instance();
    const QString pin = pend.value(user.uid);
    // The stored mark says a PIN is owed, but the PIN itself is in memory and is gone after
    // logout; then nothing is sent and the mark stays. The session must be this user's, since the
    // request names no user.
    if (!client || AuthMeta::get(QStringLiteral("pinsync:") + user.uid) != QLatin1String("1") ||
        !Credentials::isSixDigits(pin) || client->currentUserId() != user.uid)
      co_return;
    QJsonObject body;
    body.insert(QStringLiteral("pin"), pin);
    const QJsonValue reply =
        co_await client->invokeFunction(QStringLiteral("hotel-staff-pin"), body, 10000);
    // The mark goes on a confirmed ok. After a refusal or an error it remains, and the next
    // switchSession tries again.
    if (reply.toObject().value(QStringLiteral("ok")) == QJsonValue(true))
      AuthMeta::remove(QStringLiteral("pinsync:") + user.uid);
  } catch (...) {
  }
}

QCoro::Task<void> DesktopAuth::syncLocks() {
  if (!BackendClient::instance()) co_return;
  const RpcOptions asking = RpcOptions::reads().direct().within(std::chrono::seconds(8));
  const RpcOptions reporting = RpcOptions::changes().direct().within(std::chrono::seconds(8));
  // Calls run one after another, each limited to 8 seconds, so three locked employees can take up
  // to 24.
  for (const LocalUser &u : staff()) {
    if (!isLocked(u.uid)) continue;
    // Caught per employee, so one failed call does not keep the others from being handled.
    try {
      QJsonObject emp;
      emp.insert(QStringLiteral("p_emp"), u.uid);
      // The mark splits the work over two passes: the first reports the lock and sets it, and
      // later ones ask whether the lock is still open.
      if (AuthMeta::get(QStringLiteral("hlr:") + u.uid) == QLatin1String("1")) {
        const QJsonValue open = co_await OfflineClient::instance().call(
            QStringLiteral("hotel_staff_lock_open"), emp, asking);
        // An explicit false lifts the lock; null or any other reply leaves it in place.
        if (open == QJsonValue(false)) unlockLocal(u.uid);
      } else {
        QJsonObject params = emp;
        params.insert(QStringLiteral("p_device"), deviceLabel());
        co_await OfflineClient::instance().call(QStringLiteral("hotel_staff_report_lock"), params,
                                                reporting);
        // Set after the call has returned, so a report that failed is sent again on the next pass.
        AuthMeta::set(QStringLiteral("hlr:") + u.uid, QStringLiteral("1"));
      }
    } catch (...) {
    }
  }
}
