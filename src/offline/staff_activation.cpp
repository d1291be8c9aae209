// Activating a staff member's PIN on this device: a backend session is made
// for the employee, its refresh token kept in the vault under the PIN, and the
// employee registered locally.
#include "offline/auth_meta.h"
#include "offline/desktop_auth.h"
#include "offline/session_vault.h"
#include "platform/backend/backend_client.h"

#include <QJsonObject>

#include <exception>

namespace {
// The Arabic message of a failed activation.
QString fnErr(std::exception_ptr failure) {
  // Rethrowing lets the catch clauses sort the failure by type: an answer from the backend
  // function is looked up by its "error" code, and everything else is reported as a connection
  // problem.
  try {
    std::rethrow_exception(failure);
  } catch (const BackendFunctionError &e) {
    const QJsonValue error = e.body.toObject().value(QStringLiteral("error"));
    const QString code = error.isString() ? error.toString() : QString();
    static const QHash<QString, QString> messages = {
        {QStringLiteral("forbidden"), QStringLiteral("ليست لديك صلاحية تفعيل الموظفين.")},
        {QStringLiteral("employee_not_found"), QStringLiteral("الموظف غير موجود أو موقوف.")},
        {QStringLiteral("reactivate_owner_only"),
         QStringLiteral("هذا الموظف مفعّل من قبل؛ إعادة تفعيله أو تغيير رمزه من صلاحيات المالك "
                        "فقط.")},
        {QStringLiteral("manager_uses_password"),
         QStringLiteral("المدير يدخل بكلمة المرور ولا يحتاج رمزاً.")},
        {QStringLiteral("no_email"), QStringLiteral("حساب الموظف لا يملك بريداً إلكترونياً.")},
        {QStringLiteral("unauthorized"),
         QStringLiteral("انتهت جلسة المدير. أعد تسجيل الدخول بالإنترنت.")},
    };
    if (const auto it = messages.constFind(code); it != messages.constEnd()) return *it;
    // A code without a message of its own is shown in brackets, so it can still be reported; a
    // missing or non-text code gives the plain sentence.
    return code.isEmpty() ? QStringLiteral("تعذّر التفعيل.")
                          : QStringLiteral("تعذّر التفعيل (%1).").arg(code);
  } catch (...) {
    return QStringLiteral("تعذّر الاتصال بالخادم. التفعيل يحتاج إنترنت.");
  }
}

ActivationResult refused(const QString &msg) {
  return {msg, false};
}
} // namespace

QCoro::Task<ActivationResult> DesktopAuth::activateStaff(const QString &employeeId,
                                                         const QString &typedPin,
                                                         const QString &hotelId,
                                                         const std::optional<QString> &username) {
  const QString pin = pinDigits(typedPin);
  const auto manager = currentUser();
  if (!manager || !manager->isAdmin())
    co_return refused(QStringLiteral("يلزم أن تكون مسجّلاً كمدير."));
  if (!Credentials::isSixDigits(pin)) co_return refused(QStringLiteral("الرمز 6 أرقام."));

  BackendClient *client = BackendClient::instance();
  const QString noManagerSession =
      QStringLiteral("جلسة المدير غير مفعّلة. اتصل بالإنترنت ثم أعد تسجيل الدخول كمدير.");
  if (!client) co_return refused(noManagerSession);
  std::exception_ptr failure;
  try {
    // The client holds the employee's session for a moment: nobody else
    // switches it until the manager's is back.
    co_await quietSession();
    // Lives until the end of the try block, so each way out of it, by co_return or by exception,
    // ends the hand-over.
    const HandOver handOver;
    co_await switchSession(*manager);
    // Finishing switchSession() is not taken as proof: the client must really be signed in as this
    // manager, because the function call below runs under that session.
    if (client->currentUserId() != manager->uid) co_return refused(noManagerSession);
    auto session = client->currentSession();
    // An expired session is renewed first, so that managerToken is the current refresh token. It
    // is needed again to bring the manager back after the employee's sign-in.
    if (session && session->isExpired()) session = co_await client->refreshSession();
    const QString managerToken = session ? session->refreshToken : QString();
    if (managerToken.isEmpty())
      co_return refused(QStringLiteral("جلسة المدير غير صالحة. أعد تسجيل الدخول."));
    // Saved while the client is still the manager's, so the token is already handed to the vault
    // if the way back fails later.
    putRt(manager->uid, managerToken);

    QJsonObject body;
    body.insert(QStringLiteral("provider_id"), hotelId);
    body.insert(QStringLiteral("employee_id"), employeeId);
    // Must run before verifyTokenHash(), while the client still acts for the manager. A refusal by
    // the function arrives as an exception and is put into words by fnErr().
    const QJsonObject reply =
        (co_await client->invokeFunction(QStringLiteral("hotel-staff-session"), body)).toObject();
    const QJsonValue tokenHash = reply.value(QStringLiteral("token_hash"));
    if (!tokenHash.isString() || tokenHash.toString().isEmpty())
      co_return refused(QStringLiteral("تعذّر التفعيل. حاول مرة أخرى."));

    // Signs the client in as the employee. The employee's stored token stays
    // until the new one is stored, so a failed re-activation loses nothing.
    const BackendSession emp =
        co_await client->verifyTokenHash(tokenHash.toString(), BackendClient::OtpType::MagicLink);
    if (!emp.isValid() || emp.refreshToken.isEmpty())
      co_return refused(QStringLiteral("تعذّر إنشاء جلسة الموظف."));
    const QString empUid = emp.user.id;
    // These three steps must precede putRt(), which seals under whatever key() finds. A cached key
    // would come from the former PIN, and without an entry in pend there would be no key at all.
    // setSecret() is not used, since it would keep the former PIN in prev; here the old token
    // needs no opening, as the new one replaces it.
    vk.remove(empUid);
    prev.remove(empUid);
    pend.insert(empUid, pin);
    putRt(empUid, emp.refreshToken);
    // Links the hotel's employee id to the backend uid: hotel "h1" and employee "e7" give the key
    // "emp:h1:e7".
    AuthMeta::set(QStringLiteral("emp:%1:%2").arg(hotelId, employeeId), empUid);

    std::optional<QString> warning;
    bool restored = false;
    // The employee's token has been handed to the vault by now, so a failure here must not reach
    // the outer catch and turn the activation into a refusal. It leaves restored false and becomes
    // a warning; a session of some other user counts as a failure too.
    try {
      co_await client->setSession(managerToken);
      restored = client->currentUserId() == manager->uid;
    } catch (...) {
    }
    if (!restored) {
      warning =
          QStringLiteral("تم تفعيل الموظف، لكن تعذّر استرجاع جلسة المدير؛ أعد تسجيل دخولك كمدير.");
    } else {
      // Runs only with the manager's session back. A failure changes just the warning, because the
      // PIN is still registered on this device below.
      try {
        QJsonObject reset;
        reset.insert(QStringLiteral("action"), QStringLiteral("reset_password"));
        reset.insert(QStringLiteral("employeeId"), employeeId);
        reset.insert(QStringLiteral("password"), pin);
        co_await client->invokeFunction(QStringLiteral("manage-provider-employee"), reset);
      } catch (...) {
        warning = QStringLiteral("فُعّل الموظف على هذا الجهاز، لكن تعذّر تعميم رمزه على الأجهزة "
                                 "الأخرى. أعد تعيين الرمز لاحقاً.");
      }
    }

    LocalUser u;
    u.uid = empUid;
    u.name = reply.value(QStringLiteral("full_name")).toString();
    const QJsonValue email = reply.value(QStringLiteral("email"));
    // The address from the function's reply wins; an absent, non-text or empty one falls back to
    // that of the employee's session. Lower case gives the login one spelling.
    u.login = (email.isString() && !email.toString().isEmpty() ? email.toString() : emp.user.email)
                  .toLower();
    u.providerId = hotelId;
    u.hotelName = manager->hotelName;
    u.isOwner = false;
    u.admin = false;
    const QJsonValue role = reply.value(QStringLiteral("role"));
    // Without a role in the reply, u.role keeps the default of LocalUser.
    if (role.isString()) u.role = role.toString();
    u.uname = username;
    setPin(u, pin);
    unlockLocal(empUid);
    co_return ActivationResult{warning, true};
  } catch (...) {
    failure = std::current_exception();
  }
  // Exceptions from the steps above end here as a refusal, apart from those the two inner try
  // blocks turn into warnings.
  co_return refused(fnErr(failure));
}

bool DesktopAuth::isActivated(const QString &uid) {
  for (const LocalUser &u : users())
    if (u.uid == uid) return !u.isAdmin() && u.hasPin();
  return false;
}
