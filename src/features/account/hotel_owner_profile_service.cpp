/*
 * Turns the owner's account actions into backend traffic along two routes. Profile, username and
 * sign-in log go as named procedures through OfflineClient, while password, phone, factor and
 * session work goes to BackendClient. Reads fold caught exceptions into an empty optional, whereas
 * most actions let them travel to the awaiting caller, who can turn them into a sentence with
 * failureText. The class holds no state, so the caller carries what links two steps, such as the
 * typed number or the factor id.
 */
#include "features/account/hotel_owner_profile_service.h"

#include "offline/desktop_auth.h"
#include "offline/failure_text.h"
#include "offline/offline_client.h"
#include "offline/reply.h"
#include "platform/backend/backend_client.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

namespace {

// Looks the instance up on each call and throws when there is none, so callers can chain on the
// result without a null check.
BackendClient &backend() {
  BackendClient *c = BackendClient::instance();
  if (!c) throw BackendNetworkError(QStringLiteral("no backend client"));
  return *c;
}

// The owner's account lives on the backend only: its procedures go straight there.
QCoro::Task<QJsonValue> reading(QString name, QJsonObject params) {
  // Name and parameters are taken by value because a coroutine's frame keeps its own copies;
  // references could dangle once the call suspends.
  co_return co_await OfflineClient::instance().call(name, params, RpcOptions::reads().direct());
}
QCoro::Task<QJsonValue> changing(QString name, QJsonObject params) {
  co_return co_await OfflineClient::instance().call(name, params, RpcOptions::changes().direct());
}

// An absent key gives an undefined QJsonValue, not an error, so a misspelt key goes unnoticed
// here.
QString textOf(const QJsonObject &o, const char *key) {
  return reply::shortText(o.value(QLatin1String(key)));
}

QJsonObject pidParams(const QString &pid) {
  QJsonObject params;
  params.insert(QStringLiteral("p_pid"), pid);
  return params;
}

} // namespace

OwnerProfile OwnerProfile::from(const QJsonObject &row) {
  OwnerProfile p;
  p.name = textOf(row, "name");
  p.hotel = textOf(row, "hotel");
  p.contactPhone = textOf(row, "contact_phone");
  p.contactEmail = textOf(row, "contact_email");
  p.loginEmail = textOf(row, "login_email");
  p.loginPhone = textOf(row, "login_phone");
  return p;
}

OwnerLogin OwnerLogin::from(const QJsonObject &row) {
  OwnerLogin l;
  l.device = textOf(row, "device");
  l.os = textOf(row, "os");
  l.version = textOf(row, "version");
  l.city = textOf(row, "city");
  l.country = textOf(row, "country");
  l.at = textOf(row, "at");
  l.ip = textOf(row, "ip");
  return l;
}

// Success needs a JSON object: a null or array answer ends as nullopt, just like a failed call, so
// the caller can't tell the two apart.
QCoro::Task<std::optional<OwnerProfile>> HotelOwnerProfileService::profile(QString pid) {
  const QJsonObject params = pidParams(pid);
  QJsonValue profile;
  try {
    profile = co_await reading(QStringLiteral("hotel_owner_profile_get"), params);
  } catch (const std::exception &) {
    co_return std::nullopt;
  }
  if (!profile.isObject()) co_return std::nullopt;
  const OwnerProfile read = OwnerProfile::from(profile.toObject());
  co_return read;
}

QCoro::Task<std::optional<QString>> HotelOwnerProfileService::username(QString pid) {
  const QJsonObject params = pidParams(pid);
  try {
    const QJsonValue name = co_await reading(QStringLiteral("vel_username_get"), params);
    QString shown;
    // An answer that is not a string leaves the text null inside an engaged optional, which keeps
    // "no username" apart from the nullopt of a failed read.
    if (name.isString()) shown = name.toString();
    co_return shown;
  } catch (const std::exception &) {
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QList<OwnerLogin>>> HotelOwnerProfileService::loginLog(QString pid) {
  const QJsonObject params = pidParams(pid);
  QJsonValue log;
  try {
    log = co_await reading(QStringLiteral("vel_login_log_list"), params);
  } catch (const std::exception &) {
    co_return std::nullopt;
  }
  if (!log.isArray()) co_return std::nullopt;
  QList<OwnerLogin> out;
  // Entries are not filtered: one that is not an object converts to an empty object and still adds
  // a row, so three entries give three logins.
  for (const QJsonValue &r : log.toArray())
    out << OwnerLogin::from(r.toObject());
  co_return out;
}

// Both conditions must hold, so a factor whose setup was begun but not confirmed is left out.
QCoro::Task<std::optional<QStringList>> HotelOwnerProfileService::verifiedFactors() {
  try {
    const QList<BackendFactor> all = co_await backend().listFactors();
    QStringList ids;
    for (const BackendFactor &f : all)
      if (f.factorType == QLatin1String("totp") && f.status == QLatin1String("verified"))
        ids << f.id;
    co_return ids;
  } catch (const std::exception &) {
  }
  co_return std::nullopt;
}

// All three fields are sent on each save, so a cleared one goes out as an empty string. Only outer
// spaces are removed: " Ali " is sent as "Ali".
QCoro::Task<void> HotelOwnerProfileService::savePersonal(QString pid, QString name,
                                                         QString contactPhone,
                                                         QString contactEmail) {
  QJsonObject params = pidParams(pid);
  params.insert(QStringLiteral("p_name"), name.trimmed());
  params.insert(QStringLiteral("p_contact_phone"), contactPhone.trimmed());
  params.insert(QStringLiteral("p_contact_email"), contactEmail.trimmed());
  co_await changing(QStringLiteral("hotel_owner_profile_save"), params);
}

QCoro::Task<void> HotelOwnerProfileService::changePassword(OwnerProfile profile, QString current,
                                                           QString next, QString confirm) {
  if (current.isEmpty()) throw OwnerProfileRefusal{QStringLiteral("أدخل كلمة السر الحالية.")};
  // QString::size counts UTF-16 units, so a character outside the basic plane, such as most emoji,
  // counts as two. Passwords are not trimmed, so spaces count too.
  if (next.size() < 8)
    throw OwnerProfileRefusal{QStringLiteral("كلمة السر الجديدة 8 أحرف على الأقل.")};
  if (confirm != next) throw OwnerProfileRefusal{QStringLiteral("تأكيد كلمة السر غير مطابق.")};
  if (next == current)
    throw OwnerProfileRefusal{QStringLiteral("كلمة السر الجديدة مطابقة للحالية.")};
  QString phone = profile.loginPhone;
  // A stored "4915112345678" becomes "+4915112345678"; a number that already has the sign is left
  // alone.
  if (!phone.startsWith(QLatin1Char('+'))) phone.prepend(QLatin1Char('+'));
  bool refused = false;
  try {
    if (!profile.loginEmail.isEmpty())
      co_await backend().signInWithEmail(profile.loginEmail, current);
    else
      co_await backend().signInWithPhone(phone, current);
  } catch (const BackendAuthError &) {
    // Only an authentication error means a wrong current password. Other exceptions, such as a
    // lost connection, pass through unchanged, and in either case updateUser is not reached.
    refused = true;
  }
  if (refused) throw OwnerProfileRefusal{QStringLiteral("كلمة السر الحالية غير صحيحة.")};
  co_await backend().updateUser(next);
  // The backend already has the new password here, so a failed local update is swallowed; letting
  // it out would report a completed change as failed.
  try {
    co_await DesktopAuth::updateLocalPassword(next);
  } catch (...) {
  }
}

QCoro::Task<void> HotelOwnerProfileService::sendPhoneCode(QString typed) {
  const QString number = DesktopAuth::normalizeLogin(typed);
  // Wants a plus, a nonzero digit and 7 to 14 more, so 8 to 15 digits in total: "+12345678"
  // passes, "+1234567" and "+01234567" do not.
  static const QRegularExpression pattern(QStringLiteral("^\\+[1-9][0-9]{7,14}$"));
  if (!pattern.match(number).hasMatch())
    throw OwnerProfileRefusal{QStringLiteral("رقم الهاتف غير صحيح.")};
  co_await backend().updateUser(std::nullopt, number);
}

QCoro::Task<void> HotelOwnerProfileService::confirmPhone(QString typed, QString code) {
  // Must normalise exactly as sendPhoneCode does, so that the code is checked against the number
  // it was requested for.
  const QString number = DesktopAuth::normalizeLogin(typed);
  co_await backend().verifyPhoneOtp(number, code.trimmed(), BackendClient::OtpType::PhoneChange);
}

QCoro::Task<OwnerFactorEnrollment> HotelOwnerProfileService::startFactor() {
  const QString issuer = QStringLiteral("Zentavo VEL");
  // The millisecond time gives setups started at different moments different names, for example
  // "VEL 1700000000000".
  const QString friendly = QStringLiteral("VEL %1").arg(QDateTime::currentMSecsSinceEpoch());
  const BackendTotpEnrollment e = co_await backend().enrollTotp(issuer, friendly);
  OwnerFactorEnrollment pending;
  pending.id = e.id;
  pending.uri = e.uri;
  pending.secret = e.secret;
  co_return pending;
}

QCoro::Task<void> HotelOwnerProfileService::confirmFactor(QString factorId, QString code) {
  // Checks length only and does not trim: "12345" is refused before the backend is contacted,
  // while six characters of any kind are sent on.
  if (code.size() != 6) throw OwnerProfileRefusal{QStringLiteral("اكتب الرمز المكوّن من 6 أرقام.")};
  co_await backend().challengeAndVerify(factorId, code);
}

QCoro::Task<void> HotelOwnerProfileService::cancelFactor(QString factorId) {
  try {
    co_await backend().unenrollFactor(factorId);
  } catch (...) {
  }
}

QCoro::Task<void> HotelOwnerProfileService::switchFactorOff(QString factorId, QString code) {
  // Must come first: when the code is rejected, the exception skips the removal and the factor
  // stays in place.
  co_await backend().challengeAndVerify(factorId, code);
  co_await backend().unenrollFactor(factorId);
}

QCoro::Task<void> HotelOwnerProfileService::endOtherSessions() {
  co_await backend().signOut(BackendClient::SignOutScope::Others);
}

// Unlike the other actions, this one reports failure through its return value. Empty text means
// saved, so the fallback passed to failureText must not be empty.
QCoro::Task<QString> HotelOwnerProfileService::saveUsername(QString pid, QString username) {
  QString failure;
  try {
    QJsonObject params = pidParams(pid);
    params.insert(QStringLiteral("p_username"), username);
    co_await changing(QStringLiteral("vel_username_set"), params);
  } catch (...) {
    failure = failureText(std::current_exception(), QStringLiteral("تعذّر الحفظ"));
  }
  // Runs only after the backend accepted the name, so the local copy does not get ahead of it. The
  // instance is tested directly instead of through backend(), whose exception would escape here,
  // outside the try.
  if (failure.isEmpty())
    if (BackendClient *c = BackendClient::instance(); c && !c->currentUserId().isEmpty())
      DesktopAuth::setUsernameLocal(c->currentUserId(), username);
  co_return failure;
}

// The error must not be null, since rethrowing a null exception_ptr is undefined behaviour.
QString HotelOwnerProfileService::failureText(std::exception_ptr error, const QString &fallback) {
  FailureText f;
  // Rethrowing is how the type behind an exception_ptr is recovered. OwnerProfileRefusal does not
  // derive from std::exception, so it needs its own handler; nullopt marks errors this lambda has
  // no text for.
  f.own = [](std::exception_ptr e) -> std::optional<QString> {
    try {
      std::rethrow_exception(e);
    } catch (const OwnerProfileRefusal &r) {
      return r.text;
    } catch (...) {
    }
    return std::nullopt;
  };
  f.unavailable = QStringLiteral("إعدادات الحساب غير متاحة على الخادم حاليًا.");
  f.network = f.other = fallback;
  f.blank = f.unknown = fallback;
  return f(error);
}
