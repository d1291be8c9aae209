/*
 * Runs the follow-up steps for a newly created employee, turning the wizard's result map into
 * calls on the role, job, outlet and account services. The steps are awaited in sequence, and each
 * has its own try block, so an exception becomes one line in the failure list and the next step
 * still starts. onboardedMessage then builds the closing sentence from that list.
 */
#include "features/staff/staff_onboarding.h"

#include "features/hotel_common/hotel_staff_roles.h"
#include "features/outlets/hotel_outlet_service.h"
#include "features/staff/hotel_jobs_service.h"
#include "features/staff/staff_accounts_service.h"
#include "features/staff/staff_rules.h"

using namespace Qt::StringLiterals;

namespace staff {

namespace {

// A missing key, a null and a non-text value all give nullopt, while an empty text counts as
// present.
std::optional<QString> opt(const WizardResult &r, const char *key) {
  const QJsonValue v = r.value(QLatin1String(key));
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

QString textOf(const WizardResult &r, const char *key) {
  return opt(r, key).value_or(QString());
}

// A pay amount of the result, read as the salary file reads it; 0 when absent.
Money pay(const WizardResult &r, const char *key) {
  return Money::parse(textOf(r, key)).value_or(Money());
}

} // namespace

// The parameters are taken by value because the coroutine frame must own them across each
// co_await; a reference could dangle while it is suspended.
QCoro::Task<Onboarded> onboard(QString pid, QString employeeId, WizardResult result,
                               ResolveJob resolve) {
  Onboarded done;
  const std::optional<QString> role = textOf(result, "role");
  try {
    co_await HotelStaffRoles::setRole(pid, employeeId, role);
  } catch (...) {
    done.failures << u"تعذّر تعيين الدور"_s;
  }
  // Job, hours and pay share one try block: if resolve throws, there is no job id and the hours
  // and pay are skipped too, under a single message.
  try {
    const std::optional<QString> chosen = opt(result, "jobId");
    const QString label = textOf(result, "jobLabel");
    const QString jobId = co_await resolve(chosen, label);
    const bool track = textOf(result, "track") == "1"_L1;
    co_await HotelJobsService::setStaffJob(pid, employeeId, jobId, track);
    const auto hs = opt(result, "hs"), he = opt(result, "he");
    if (hs && he) co_await HotelJobsService::setHours(pid, employeeId, hs, he);
    const Money base = pay(result, "base"), housing = pay(result, "housing"),
                transport = pay(result, "transport"), other = pay(result, "other");
    // One positive amount sends all four, so a base of 3000 with no housing entered sends housing
    // as zero. When none is positive, no call is made.
    if (base > Money() || housing > Money() || transport > Money() || other > Money())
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
      // Set only after the awaited save returned, so a failed save leaves it empty.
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
  // The two-argument arg() substitutes in one pass, so a "%2" inside the name is not replaced by
  // the failures.
  return u"أُنشئ %1، لكن: %2"_s.arg(name, failures.join(u"، "_s));
}

} // namespace staff
