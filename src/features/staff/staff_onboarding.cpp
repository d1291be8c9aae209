#include "features/staff/staff_onboarding.h"

#include "features/hotel_common/hotel_staff_roles.h"
#include "features/outlets/hotel_outlet_service.h"
#include "features/staff/hotel_jobs_service.h"
#include "features/staff/staff_accounts_service.h"
#include "features/staff/staff_rules.h"

using namespace Qt::StringLiterals;

namespace staff {

namespace {

std::optional<QString> opt(const WizardResult &r, const char *key) {
  const QJsonValue v = r.value(QLatin1String(key));
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

QString textOf(const WizardResult &r, const char *key) {
  return opt(r, key).value_or(QString());
}

} // namespace

QCoro::Task<Onboarded> onboard(QString pid, QString employeeId, WizardResult result,
                               ResolveJob resolve) {
  Onboarded done;
  const std::optional<QString> role = textOf(result, "role");
  try {
    co_await HotelStaffRoles::setRole(pid, employeeId, role);
  } catch (...) {
    done.failures << u"تعذّر تعيين الدور"_s;
  }
  try {
    const std::optional<QString> chosen = opt(result, "jobId");
    const QString label = textOf(result, "jobLabel");
    const QString jobId = co_await resolve(chosen, label);
    const bool track = textOf(result, "track") == "1"_L1;
    co_await HotelJobsService::setStaffJob(pid, employeeId, jobId, track);
    const auto hs = opt(result, "hs"), he = opt(result, "he");
    if (hs && he) co_await HotelJobsService::setHours(pid, employeeId, hs, he);
    const double base = num(textOf(result, "base")), housing = num(textOf(result, "housing")),
                 transport = num(textOf(result, "transport")), other = num(textOf(result, "other"));
    if (base > 0 || housing > 0 || transport > 0 || other > 0)
      co_await HotelJobsService::setPay(pid, employeeId, base, housing, transport, other);
  } catch (...) {
    done.failures << u"تعذّر حفظ الوظيفة أو الراتب"_s;
  }
  if (const auto outlet = opt(result, "outlet")) {
    try {
      const std::optional<QString> outRole = opt(result, "outRole");
      co_await HotelOutletService::staffSet(*outlet, employeeId, outRole);
    } catch (...) {
      done.failures << u"تعذّر ربطه بنقطة الخدمة"_s;
    }
  }
  if (const QString mode = textOf(result, "treMode"); !mode.isEmpty() && mode != "none"_L1) {
    try {
      const std::optional<QString> treasury = opt(result, "treId");
      co_await StaffAccountsService::setTreasury(pid, employeeId, mode, treasury);
    } catch (...) {
      done.failures << u"تعذّر تعيين الخزينة"_s;
    }
  }
  if (const QString uname = textOf(result, "uname"); !uname.isEmpty()) {
    try {
      co_await StaffAccountsService::setUsername(pid, employeeId, uname);
      done.username = uname;
    } catch (...) {
      done.failures << u"تعذّر حفظ اسم المستخدم — عيّنه من القائمة"_s;
    }
  }
  co_return done;
}

QString onboardedMessage(const QString &name, const QStringList &failures) {
  if (failures.isEmpty())
    return u"أُنشئ %1. يدخل من أي جهاز باسم المستخدم والرمز السري."_s.arg(name);
  return u"أُنشئ %1، لكن: %2"_s.arg(name, failures.join(u"، "_s));
}

} // namespace staff
