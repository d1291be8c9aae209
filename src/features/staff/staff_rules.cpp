/*
 * Holds the staff screen's decisions as functions over plain values, with no calls to the backend.
 * Permission questions go through rolePerm, which roleAllowed and allowedRoles build on. The
 * add-employee wizard keeps its state in a WizardValues owned by the caller: wizardPickJob presets
 * fields from a job, and wizardConfirm runs wizardErrors, which uses e164, unameHint and the PIN
 * checks, then either stores the messages, moves on a step or lets the dialog close. The manager
 * editor's groups, presets and starting values share the key list of managerKeys.
 */
#include "features/staff/staff_rules.h"

#include "features/hotel_common/hotel_perms.h"
#include "features/hotel_common/money.h"
#include "features/staff/payroll_rules.h"
#include "offline/desktop_auth.h"
#include "offline/session_vault.h"
#include "platform/backend/backend_client.h"
#include "platform/crypto/crypto.h"

#include <QRegularExpression>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace staff {

const QStringList kReservationKeys = {u"res"_s, u"ci"_s, u"folio"_s, u"pay"_s, u"disc"_s};

// A stored override wins even when it is false; the default is asked only when the role or the key
// has no entry.
bool rolePerm(const RolePerms &overrides, const QString &role, const QString &key) {
  const auto byRole = overrides.constFind(role);
  if (byRole != overrides.constEnd()) {
    const auto it = byRole->constFind(key);
    if (it != byRole->constEnd()) return *it;
  }
  return hotelDefaultPerm(role, key);
}

// The comparison uses the role's effective permissions, overrides included. If an override gives a
// role "pay", a user without "pay" can no longer hand that role out; if an override removes it,
// lacking "pay" no longer stands in the way.
bool roleAllowed(bool isOwner, const std::optional<HotelAccess> &access,
                 const RolePerms &overrides, const QString &role) {
  if (isOwner) return true;
  if (role == "manager"_L1) return false;
  if (!access) return false;
  for (const HotelPerm &p : kHotelPerms)
    if (rolePerm(overrides, role, p.key) && !access->can(p.key)) return false;
  return true;
}

QStringList allowedRoles(bool isOwner, const std::optional<HotelAccess> &access,
                         const RolePerms &overrides) {
  QStringList out;
  // "manager" is filtered here as well because roleAllowed says yes to it for the owner.
  for (const QString &role : kHotelRoles)
    if (role != "manager"_L1 && roleAllowed(isOwner, access, overrides, role)) out << role;
  return out;
}

bool matrixEditable(bool isOwner, const QString &role, const QString &key) {
  if (!isOwner || role == "manager"_L1) return false;
  // For the owner, "res" can be changed for "reception" but not for "outlet", while a key outside
  // the reservation list, such as "rooms", can be changed for both.
  return !kReservationKeys.contains(key) || role == "reception"_L1;
}

// The lookup is an exact text match, parentheses and spaces included, so a title worded
// differently leads to no role. The table is built on the first call and reused.
std::optional<QString> jobRole(const QString &title) {
  static const QHash<QString, QString> table = [] {
    const char *reception = "reception", *accountant = "accountant",
               *housekeeping = "housekeeping", *outlet = "outlet", *maintenance = "maintenance";
    const std::pair<const char *, const char *> rows[] = {
        {"السكرتير التنفيذي", reception},
        {"رئيس الاستقبال", reception},
        {"موظف استقبال", reception},
        {"موظف حجوزات", reception},
        {"موظف مقسم (هاتف)", reception},
        {"مراجع ليلي (Night Auditor)", accountant},
        {"كونسيرج (خدمة الضيوف)", reception},
        {"موظف علاقات النزلاء", reception},
        {"مدير التدبير المنزلي", housekeeping},
        {"مشرفة / مشرف طابق", housekeeping},
        {"مدير الأغذية والمشروبات", outlet},
        {"مدير المطعم", outlet},
        {"كابتن مطعم (مشرف صالة)", outlet},
        {"كاشير مطعم / كافيه", outlet},
        {"أمين مخزن المطبخ", outlet},
        {"مدير الصيانة / مهندس مقيم", maintenance},
        {"فني صيانة عام", maintenance},
        {"كهربائي", maintenance},
        {"سبّاك", maintenance},
        {"فني تكييف وتبريد", maintenance},
        {"المدير المالي", accountant},
        {"رئيس حسابات", accountant},
        {"محاسب", accountant},
        {"مساعد محاسب", accountant},
        {"أمين صندوق", accountant},
        {"مراجع داخلي", accountant},
        {"مسؤول ائتمان وتحصيل", accountant},
        {"موظف شؤون موظفين ورواتب", accountant},
        {"موظف مبيعات", reception},
        {"مسؤول حجوزات الشركات والمجموعات", reception},
        {"مدير السبا والنادي الصحي", outlet},
    };
    QHash<QString, QString> t;
    for (const auto &[name, role] : rows)
      t.insert(QString::fromUtf8(name), QString::fromLatin1(role));
    return t;
  }();
  const auto it = table.constFind(title);
  if (it == table.constEnd()) return std::nullopt;
  return *it;
}

// Normalises first and validates afterwards. "091-234 5678" becomes "0912345678", loses its
// leading zero, and ends as "+218912345678", which passes as a Libyan mobile number. Letters or
// other symbols are not stripped, so they make the patterns fail.
std::optional<QString> e164(const QString &typed) {
  QString t;
  for (const QChar c : typed)
    if (!c.isSpace() && c != u'-' && c != u'(' && c != u')') t.append(c);
  if (t.startsWith("00"_L1)) t = u"+"_s + t.mid(2);
  if (!t.startsWith(u'+')) {
    // A number typed with 218 but no plus already has its country code; prefixing +218 again would
    // double it.
    if (t.startsWith("218"_L1)) {
      t.prepend(u'+');
    } else {
      if (t.startsWith(u'0')) t.remove(0, 1);
      t.prepend(u"+218"_s);
    }
  }
  static const QRegularExpression libyanMobile(u"^\\+2189\\d{8}$"_s);
  static const QRegularExpression foreign(u"^\\+[1-9]\\d{7,14}$"_s);
  if (libyanMobile.match(t).hasMatch()) return t;
  // A +218 number that is not a mobile one also fits the general pattern, for example
  // "+218211234567", so it has to be excluded here.
  if (foreign.match(t).hasMatch() && !t.startsWith("+218"_L1)) return t;
  return std::nullopt;
}

// Callers compare the result with kUnameFree to tell success from a reason, so that constant must
// not double as an error text. The map goes from employee id to username, and `skip` is matched
// against the id.
QString unameHint(const QString &typed, const QHash<QString, QString> &unames,
                  const std::optional<QString> &skip) {
  const QString t = typed.trimmed();
  if (t.isEmpty()) return u"اكتب اسم المستخدم"_s;
  static const QRegularExpression rule(u"^[A-Za-z0-9._@#$%&*!-]{3,20}$"_s);
  if (!rule.match(t).hasMatch()) return u"من 3 إلى 20 محرفاً: حروف إنجليزية وأرقام ورموز"_s;
  for (auto it = unames.cbegin(); it != unames.cend(); ++it) {
    if (skip && it.key() == *skip) continue;
    // Case is ignored, so "Ali" is refused while another employee has "ali".
    if (it.value().compare(t, Qt::CaseInsensitive) == 0) return u"اسم المستخدم مستخدم لموظف آخر"_s;
  }
  return kUnameFree;
}

// Each accepted byte gives one digit, such as 137 giving 7. Sixteen bytes usually cover six
// digits; if too many are rejected, the inner loop draws another block. A weak result is thrown
// away whole, and a failing random source raises an exception instead of falling back to a weaker
// one.
QString genPin() {
  for (;;) {
    QString pin;
    while (pin.size() < 6) {
      const auto bytes = Crypto::randomBytes(16);
      if (!bytes) throw std::runtime_error("no secure random source");
      for (const char b : *bytes) {
        const auto v = static_cast<unsigned char>(b);
        // 250 and above would make the low digits likelier.
        if (v < 250 && pin.size() < 6) pin.append(QChar(u'0' + v % 10));
      }
    }
    if (!DesktopAuth::weakPin(pin)) return pin;
  }
}


// Needs at least two parts around a colon; further parts are ignored, so "08:30:00" gives 8 and
// 30.
std::optional<TimeOfDay> parseHm(const std::optional<QString> &text) {
  if (!text) return std::nullopt;
  const QStringList parts = text->split(u':');
  if (parts.size() < 2) return std::nullopt;
  return TimeOfDay{parts.at(0).toInt(), parts.at(1).toInt()};
}

QString formatHm(const TimeOfDay &t) {
  return QString::asprintf("%02d:%02d", t.hour, t.minute);
}

QString displayHm(const QString &text) {
  const auto t = parseHm(text);
  if (!t) return text;
  // Hours 0 and 12 both show as 12: "00:15" becomes "12:15 ص", "12:15" becomes "12:15 م", and
  // "13:05" becomes "01:05 م".
  const int h12 = t->hour % 12 == 0 ? 12 : t->hour % 12;
  return QString::asprintf("%02d:%02d ", h12, t->minute) + (t->hour < 12 ? u"ص"_s : u"م"_s);
}

QString treLevelLabel(qint64 level) {
  switch (level) {
  case 0:
    return u"مراجعة فقط"_s;
  case 2:
    return u"مراجعة وإيداع وسحب وتحويل"_s;
  // Level 1 lands here, and so does a value outside 0 to 2.
  default:
    return u"مراجعة وإيداع وسحب"_s;
  }
}

const QList<PermGroup> kManagerGroups = {
    {u"الحجوزات والاستقبال"_s, {u"res"_s, u"ci"_s, u"folio"_s, u"pay"_s, u"rooms"_s}},
    {u"التشغيل"_s, {u"wo"_s, u"att"_s, u"out"_s, u"outr"_s}},
    {u"المال والتقارير"_s,
     {u"disc"_s, u"close"_s, u"acct"_s, u"agency"_s, u"tre"_s, u"trer"_s, u"rep"_s, u"shf"_s}},
    {u"الإدارة"_s, {u"pay_staff"_s, u"set"_s}},
    {u"الرقابة"_s, {u"audit"_s}},
};

// Flattens the groups once, keeping their order. The returned reference stays valid because the
// list is a function-local static.
const QStringList &managerKeys() {
  static const QStringList keys = [] {
    QStringList k;
    for (const PermGroup &g : kManagerGroups)
      k << g.keys;
    return k;
  }();
  return keys;
}

// A key found in neither place is shown as itself instead of as an empty label.
QString managerKeyLabel(const QString &key) {
  if (key == kPermAudit) return kPermAuditLabel;
  for (const HotelPerm &p : kHotelPerms)
    if (p.key == key) return p.label;
  return key;
}

// The first preset calls managerKeys() during static initialisation, which reads kManagerGroups.
// That list must therefore stay defined above this one in the same source file.
const QList<PermPreset> kManagerPresets = {
    {u"كل الصلاحيات"_s, managerKeys()},
    {u"الاستقبال والحجوزات"_s,
     {u"res"_s, u"ci"_s, u"folio"_s, u"pay"_s, u"rooms"_s, u"wo"_s, u"trer"_s}},
    {u"الحسابات والتقارير"_s,
     {u"folio"_s, u"pay"_s, u"disc"_s, u"close"_s, u"rep"_s, u"agency"_s, u"acct"_s, u"tre"_s,
      u"trer"_s, u"outr"_s, u"shf"_s}},
    {u"إلغاء الكل"_s, {}},
};

// An empty map means no permissions were ever stored. Once it holds an entry, missing keys count
// as off: a stored {res: true} gives "res" on and the others off. "audit" is on only if stored so,
// and keys unknown to the editor are dropped.
QHash<QString, bool> managerStart(const QHash<QString, bool> &stored) {
  QHash<QString, bool> out;
  for (const QString &key : managerKeys())
    out.insert(key, key == kPermAudit || !stored.isEmpty() ? stored.value(key, false) : true);
  return out;
}

// Keys outside the preset are written as explicit false, so the result has an entry for each
// editor key. The first preset takes the full list and so also turns "audit" on.
QHash<QString, bool> applyPreset(const PermPreset &preset) {
  QHash<QString, bool> out;
  for (const QString &key : managerKeys())
    out.insert(key, preset.keys.contains(key));
  return out;
}

bool managerUsernameOk(const QString &typed) {
  static const QRegularExpression rule(u"^[A-Za-z0-9._-]{3,20}$"_s);
  return rule.match(typed.trimmed()).hasMatch();
}

QString WizardValues::error(const QString &field) const {
  for (const auto &[key, message] : errors)
    if (key == field) return message;
  return {};
}

// Returns whether a message was removed; the banner is left as it is.
bool WizardValues::dropError(const QString &field) {
  return errors.removeIf([&](const auto &e) { return e.first == field; }) > 0;
}

// The keys must match those wizardErrors appends, since wizardBanner silently leaves out an error
// whose key has no label here.
const QList<std::pair<QString, QString>> kWizardFields = {
    {u"name"_s, u"الاسم"_s},   {u"job"_s, u"الوظيفة"_s},          {u"phone"_s, u"الهاتف"_s},
    {u"uname"_s, u"اسم المستخدم"_s}, {u"pin"_s, u"الرمز السري"_s}, {u"outlet"_s, u"نقطة الخدمة"_s},
    {u"hours"_s, u"ساعات الدوام"_s},
    {u"base"_s, u"الأساسي"_s},       {u"housing"_s, u"بدل سكن"_s},
    {u"transport"_s, u"بدل مواصلات"_s}, {u"other"_s, u"بدلات أخرى"_s},
};

// The first-step checks run again on step 2, so a field changed since then is still caught.
// Username, PIN and outlet are checked only on step 2 with a login.
QList<std::pair<QString, QString>> wizardErrors(const WizardValues &v,
                                                const QHash<QString, QString> &unames) {
  QList<std::pair<QString, QString>> e;
  if (v.name.trimmed().isEmpty()) e.append({u"name"_s, u"أدخل اسم الموظف."_s});
  // A listed job needs only its id; a typed title must have at least two characters after
  // trimming.
  if (!v.jobId || (*v.jobId == kNewJob && v.jobName.trimmed().size() < 2))
    e.append({u"job"_s, u"اختر الوظيفة أو اكتب اسمها."_s});
  if (!v.phone.trimmed().isEmpty() && !e164(v.phone))
    e.append({u"phone"_s, u"رقم الهاتف غير صحيح."_s});
  if (v.step == 2 && v.login) {
    if (const QString hint = unameHint(v.uname, unames, std::nullopt); hint != kUnameFree)
      e.append({u"uname"_s, hint});
    // The length check comes first, so a PIN gets one message at most.
    if (!Credentials::isSixDigits(v.pin))
      e.append({u"pin"_s, u"الرمز السري 6 أرقام."_s});
    else if (DesktopAuth::weakPin(v.pin))
      e.append({u"pin"_s, u"رمز بسيط جداً (أرقام متكررة أو متتابعة)، اختر رمزاً آخر."_s});
    if (v.role == "outlet"_L1 && !v.outletId)
      e.append({u"outlet"_s, u"اختر نقطة الخدمة، أو أنشئ نقطة أولاً."_s});
  }
  // Compares presence only: both times set or both unset pass, one alone does not.
  if (v.login && v.workStart.has_value() != v.workEnd.has_value())
    e.append({u"hours"_s, u"حدّد بداية الدوام ونهايته معًا، أو امسحهما."_s});
  // Pay is read as the salary file reads it; text it cannot read is refused.
  const std::pair<QString, const QString *> pay[] = {
      {u"base"_s, &v.base}, {u"housing"_s, &v.housing}, {u"transport"_s, &v.transport},
      {u"other"_s, &v.other}};
  for (const auto &[field, typed] : pay)
    if (!Money::parse(*typed)) e.append({field, payroll::badAmount()});
  return e;
}

QString wizardBanner(const QList<std::pair<QString, QString>> &errors) {
  QStringList labels;
  for (const auto &[key, message] : errors)
    for (const auto &[field, label] : kWizardFields)
      if (field == key) labels << label;
  return u"لم يُحفظ الموظف — صحّح الحقول المعلَّمة بالأحمر: "_s + labels.join(u"، "_s) + u"."_s;
}

// False means the dialog stays open, either with errors or because it has just moved to step 2.
// Without a login, valid values give true on step 1 already.
bool wizardConfirm(WizardValues &v, const QHash<QString, QString> &unames) {
  const auto errors = wizardErrors(v, unames);
  if (!errors.isEmpty()) {
    v.errors = errors;
    v.banner = wizardBanner(errors);
    return false;
  }
  if (v.login && v.step == 1) {
    v.step = 2;
    v.banner.reset();
    v.errors.clear();
    return false;
  }
  return true;
}

// An id not found in the jobs is still stored, but the attendance choice and the role then stay as
// they were.
void wizardPickJob(WizardValues &v, const QString &jobId, const QList<HJob> &jobs,
                   const QStringList &allowed, bool accounting) {
  v.jobId = jobId;
  v.dropError(u"job"_s);
  for (const HJob &j : jobs) {
    if (j.id != jobId) continue;
    v.track = j.att;
    const auto role = jobRole(j.name);
    // The treasury mode is reset only when the role really changes, so choosing another job with
    // the same role keeps the mode already picked.
    if (role && allowed.contains(*role) && *role != v.role) {
      v.role = *role;
      v.treMode = accounting && (v.role == "reception"_L1 || v.role == "outlet"_L1) ? u"new"_s
                                                                                     : u"none"_s;
    }
    return;
  }
}

// Rethrows the stored exception to sort it by type, so `error` must not be null. A function error
// shows the backend's own text if its body has a text under "error", else the fallback; other
// exceptions give the no-network sentence.
std::pair<QString, QString> createFailure(std::exception_ptr error, const QString &fallback,
                                          const QString &noNetwork) {
  try {
    std::rethrow_exception(error);
  } catch (const BackendFunctionError &e) {
    const QJsonValue said = e.body.toObject().value("error"_L1);
    return {said.isString() ? said.toString() : fallback,
            u"[تفصيل فني] status=%1 details=%2"_s.arg(e.httpStatus).arg(e.details)};
  } catch (const std::exception &e) {
    return {noNetwork, u"[تفصيل فني] "_s + QString::fromUtf8(e.what())};
  } catch (...) {
  }
  return {noNetwork, {}};
}

// Both fields must be filled and readable; one bad field discards the pair.
std::optional<std::pair<double, double>> parseLimits(const QString &reception,
                                                     const QString &accountant) {
  // Amounts as the salary file reads them; an empty field is no amount here.
  if (reception.trimmed().isEmpty() || accountant.trimmed().isEmpty()) return std::nullopt;
  const std::optional<Money> r = Money::parse(reception), a = Money::parse(accountant);
  if (!r || !a) return std::nullopt;
  return std::pair{r->units(), a->units()};
}

std::optional<int> parseEarlyNights(const QString &typed) {
  bool ok = false;
  const int n = typed.trimmed().toInt(&ok);
  // The range includes both ends. Empty text and "2.5" fail the integer conversion and give none
  // as well.
  if (!ok || n < 0 || n > 10) return std::nullopt;
  return n;
}

} // namespace staff
