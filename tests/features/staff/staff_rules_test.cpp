// The staff screen's rules without widgets: who may give which role, the
// matrix cells that can change, the add-employee wizard's checks, the
// telephone and username rules, PINs, hours and the manager permission sets.
#include "features/staff/staff_rules.h"

#include "offline/desktop_auth.h"
#include "support/pin_cases.h"
#include "support/qstring_print.h"
#include "test_support.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace staff;

namespace {

// Builds a manager's access in which just the listed rights are present. A right left out is
// absent from the map, not stored as false, so the refusals below also show that a missing key
// counts as not held.
HotelAccess accessWith(const QStringList &keys) {
  HotelAccess a;
  a.role = u"manager"_s;
  for (const QString &k : keys)
    a.perms.insert(k, true);
  return a;
}

TEST(StaffRules, RoleAllowedFollowsTheRightsTheRoleWouldGet) {
  const QStringList reception = {"res", "ci", "folio", "pay", "rooms", "wo", "trer"};
  QStringList receptionNoTrer = reception;
  // Works on a copy, so reception itself keeps trer and the two lists differ in that one right.
  receptionNoTrer.removeAll("trer");
  struct Case {
    const char *name;
    bool owner;
    std::optional<HotelAccess> access;
    RolePerms overrides;
    QString role;
    bool allowed;
  };
  // An override changes what the role would give before the comparison. With trer overridden to
  // false, reception gives res, ci, folio, pay, rooms and wo, all held by the manager, so it
  // passes. With res overridden to true, outlet gives a right the empty access lacks, so it is
  // refused.
  const Case cases[] = {
      {"the owner gives the manager role", true, std::nullopt, {}, "manager", true},
      {"a manager never gives the manager role", false, accessWith(reception), {}, "manager", false},
      {"no access loaded: nothing", false, std::nullopt, {}, "outlet", false},
      {"outlet needs no key of the rule", false, accessWith({}), {}, "outlet", true},
      {"maintenance needs wo", false, accessWith({"wo"}), {}, "maintenance", true},
      {"maintenance without wo", false, accessWith({}), {}, "maintenance", false},
      {"housekeeping needs rooms and wo", false, accessWith({"wo"}), {}, "housekeeping", false},
      {"reception with all its presets", false, accessWith(reception), {}, "reception", true},
      {"reception without trer", false, accessWith(receptionNoTrer), {}, "reception", false},
      {"an override removing trer lets it through", false, accessWith(receptionNoTrer),
       {{"reception", {{"trer", false}}}}, "reception", true},
      {"an override granting outlet res needs res", false, accessWith({}),
       {{"outlet", {{"res", true}}}}, "outlet", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(roleAllowed(c.owner, c.access, c.overrides, c.role), c.allowed);
  }
  // The list leaves out manager even for the owner, although roleAllowed lets the owner give that
  // role. The comparison also fixes the order of the roles.
  EXPECT_EQ(allowedRoles(true, std::nullopt, {}),
            QStringList({"reception", "accountant", "housekeeping", "maintenance", "outlet"}));
}

TEST(StaffRules, OnlyTheOwnerChangesTheMatrixAndReservationsOnlyForReception) {
  EXPECT_TRUE(matrixEditable(true, "reception", "res"));
  // Being the owner is not enough: the accountant's disc is fixed, while acct of the same role can
  // change.
  EXPECT_FALSE(matrixEditable(true, "accountant", "disc"));
  EXPECT_TRUE(matrixEditable(true, "accountant", "acct"));
  EXPECT_FALSE(matrixEditable(true, "manager", "acct"));
  EXPECT_FALSE(matrixEditable(false, "reception", "rooms"));
}

TEST(StaffRules, JobTitlesLeadToTheirRoles) {
  EXPECT_EQ(jobRole("موظف استقبال"), u"reception"_s);
  EXPECT_EQ(jobRole("مراجع ليلي (Night Auditor)"), u"accountant"_s);
  // The title opens with the Arabic word for a manager, yet it leads to outlet and not to the
  // manager role.
  EXPECT_EQ(jobRole("مدير السبا والنادي الصحي"), u"outlet"_s);
  EXPECT_EQ(jobRole("سبّاك"), u"maintenance"_s);
  EXPECT_EQ(jobRole("مشرفة / مشرف طابق"), u"housekeeping"_s);
  // No match gives nullopt and not a default role, so a caller has to handle a title that suggests
  // nothing.
  EXPECT_EQ(jobRole("مسؤول المسبح"), std::nullopt);
}

TEST(StaffRules, TelephonesBecomeInternational) {
  // A national number loses its leading 0 and gains +218: 0912345678 becomes +218912345678.
  // Spaces, dashes and brackets are dropped, and a leading 00 counts as the plus sign. The numbers
  // starting 021 and +21821 are refused, while a foreign number such as +447911123456 is kept.
  const std::pair<const char *, std::optional<QString>> cases[] = {
      {"0912345678", u"+218912345678"_s},     {"91 234-5678", u"+218912345678"_s},
      {"218912345678", u"+218912345678"_s},   {"00218 (91) 2345678", u"+218912345678"_s},
      {"0212345678", std::nullopt},           {"+447911123456", u"+447911123456"_s},
      {"0044 7911 123456", u"+447911123456"_s}, {"+2182123456789", std::nullopt},
      {"12", std::nullopt},
  };
  for (const auto &[typed, want] : cases) {
    SCOPED_TRACE(typed);
    EXPECT_EQ(e164(QString::fromUtf8(typed)), want);
  }
}

TEST(StaffRules, UsernamesAreCheckedAgainstTheOthersIgnoringCase) {
  // Maps employee ids to their usernames. The last argument of unameHint is the employee being
  // edited, whose own name must not count as taken.
  const QHash<QString, QString> unames = {{"e1", "Fatima.B"}, {"e2", "omar"}};
  EXPECT_EQ(unameHint("", unames, {}), u"اكتب اسم المستخدم"_s);
  EXPECT_EQ(unameHint("ab", unames, {}), u"من 3 إلى 20 محرفاً: حروف إنجليزية وأرقام ورموز"_s);
  // Four characters are long enough, so this one is refused for its letters, while "ab" above is
  // refused for its length.
  EXPECT_EQ(unameHint("سالم", unames, {}), u"من 3 إلى 20 محرفاً: حروف إنجليزية وأرقام ورموز"_s);
  EXPECT_EQ(unameHint("fatima.b", unames, {}), u"اسم المستخدم مستخدم لموظف آخر"_s);
  // The spaces are trimmed and the name then equals e1's own apart from case, so it is free for e1
  // although the line above refuses it to a new employee.
  EXPECT_EQ(unameHint(" fatima.b ", unames, u"e1"_s), kUnameFree);
  EXPECT_EQ(unameHint("ali#1", unames, {}), kUnameFree);
}

TEST(StaffRules, GeneratedPinsAreSixDigitsAndNeverWeak) {
  QSet<QString> seen;
  for (int i = 0; i < 300; ++i) {
    const QString pin = genPin();
    ASSERT_EQ(pin.size(), 6);
    for (const QChar c : pin)
      ASSERT_TRUE(c.isDigit());
    ASSERT_FALSE(DesktopAuth::weakPin(pin)) << pin.toStdString();
    seen.insert(pin);
  }
  // Leaves room for chance repeats. 300 draws make 44,850 pairs, so among about a million even
  // values a repeat is expected in roughly 0.045 of runs; a generator that repeats itself falls
  // far below 291 distinct PINs.
  EXPECT_GT(seen.size(), 290);
}

TEST(StaffRules, WizardChecksFillTheErrorMapAndTheBannerInFieldOrder) {
  // Breaks one rule per field: no name, a title of one letter once trimmed, a refused telephone, a
  // username e1 has in another case, a PIN of consecutive digits, the outlet role without an
  // outlet, and a start of work without an end.
  WizardValues v;
  v.login = true;
  v.step = 2;
  v.role = "outlet";
  v.jobId = kNewJob;
  v.jobName = " م ";
  v.phone = "0212345678";
  v.uname = "fatima.b";
  v.pin = "123456";
  v.workStart = "09:00";
  EXPECT_FALSE(wizardConfirm(v, {{"e1", "Fatima.B"}}));
  // The errors are a sequence of pairs, so their order can be compared. Name and job are in it
  // although the wizard stands on step 2: the last confirm checks the first step's fields again.
  QStringList keys;
  for (const auto &e : v.errors)
    keys << e.first;
  EXPECT_EQ(keys, QStringList({"name", "job", "phone", "uname", "pin", "outlet", "hours"}));
  EXPECT_EQ(v.error("pin"), u"رمز بسيط جداً (أرقام متكررة أو متتابعة)، اختر رمزاً آخر."_s);
  EXPECT_EQ(*v.banner, u"لم يُحفظ الموظف — صحّح الحقول المعلَّمة بالأحمر: الاسم، الوظيفة، الهاتف، "
                       u"اسم المستخدم، الرمز السري، نقطة الخدمة، ساعات الدوام."_s);
  EXPECT_EQ(v.step, 2);

  // Step 1 checks only its own fields; a clean step 1 moves on and clears all.
  WizardValues w;
  w.login = true;
  w.name = "علي";
  w.jobId = kNewJob;
  w.jobName = "مس";
  w.pin = "12345";
  w.banner = u"old"_s;
  // False here does not mean refused. The two-letter title passes, the short PIN is not looked at
  // yet, and the wizard moves to step 2; true comes only when the values are ready to save.
  EXPECT_FALSE(wizardConfirm(w, {}));
  EXPECT_EQ(w.step, 2);
  EXPECT_FALSE(w.banner);
  EXPECT_FALSE(wizardConfirm(w, {}));
  EXPECT_EQ(w.error("pin"), u"الرمز السري 6 أرقام."_s);
  EXPECT_EQ(w.error("uname"), u"اكتب اسم المستخدم"_s);

  // Without login there is no second step, so the first confirm already returns true.
  WizardValues noLogin;
  noLogin.name = "علي";
  noLogin.jobId = "std-1";
  noLogin.workStart = "09:00"; // hours do not count without login
  EXPECT_TRUE(wizardConfirm(noLogin, {}));
}

// The wizard's PIN rule, given the PIN as its field hands it over (Arabic-Indic digits read):
// six ASCII digits, else its own sentence; a weak PIN is told so.
TEST(StaffRules, WizardPinIsExactlySixDigits) {
  for (const test::PinCase &c : test::kPinCases) {
    const QString typed = QString::fromUtf8(c.typed);
    SCOPED_TRACE(typed.toStdString());
    WizardValues v;
    // Fills the other fields with valid values, so the PIN alone decides the result.
    v.login = true;
    v.step = 2;
    v.name = "علي";
    v.jobId = "std-1";
    v.uname = "ali.k";
    v.pin = DesktopAuth::pinDigits(typed);
    const QString said = !c.pin ? u"الرمز السري 6 أرقام."_s
                         : DesktopAuth::weakPin(v.pin)
                             ? u"رمز بسيط جداً (أرقام متكررة أو متتابعة)، اختر رمزاً آخر."_s
                             : QString();
    EXPECT_EQ(wizardConfirm(v, {}), said.isEmpty());
    EXPECT_EQ(v.error("pin"), said);
  }
}

TEST(StaffRules, ChoosingATitleSetsItsRoleWhenAllowedAndItsAttendanceDefault) {
  // The first flag is the attendance default that ends up in track: false for j-acc, true for
  // j-el.
  const QList<HJob> jobs = {{"j-acc", "fin", "محاسب", false, false, true},
                            {"j-rest", "fb", "مدير المطعم", true, false, true},
                            {"j-el", "mt", "كهربائي", true, false, true}};
  const QStringList allowed = {"reception", "accountant", "outlet"};
  WizardValues v;
  v.role = "reception";
  v.treMode = "new";
  wizardPickJob(v, "j-acc", jobs, allowed, true);
  EXPECT_EQ(v.role, u"accountant"_s);
  // The treasury choice follows the role: it goes from new to none with accountant, and back to
  // new with outlet.
  EXPECT_EQ(v.treMode, u"none"_s);
  EXPECT_FALSE(v.track);
  wizardPickJob(v, "j-rest", jobs, allowed, true);
  EXPECT_EQ(v.role, u"outlet"_s);
  EXPECT_EQ(v.treMode, u"new"_s);
  // A title whose role may not be given is still picked: the role stays outlet, and the attendance
  // default applies all the same.
  wizardPickJob(v, "j-el", jobs, allowed, true); // maintenance is not allowed
  EXPECT_EQ(v.role, u"outlet"_s);
  EXPECT_TRUE(v.track);
}

TEST(StaffRules, HoursShowOnTheTwelveHourClock) {
  // Hour 0 shows as 12 in the morning, 12 stays 12 in the afternoon, and 17 becomes 17 - 12 = 5.
  EXPECT_EQ(displayHm("00:30"), u"12:30 ص"_s);
  EXPECT_EQ(displayHm("12:05"), u"12:05 م"_s);
  EXPECT_EQ(displayHm("17:00"), u"05:00 م"_s);
  // Parts that are not numbers read as 0, which gives midnight; a text without a colon, as below,
  // comes back unchanged.
  EXPECT_EQ(displayHm("x:y"), u"12:00 ص"_s);
  EXPECT_EQ(displayHm("0900"), u"0900"_s);
}

TEST(StaffRules, ManagerEditorStartsWithAllButAuditAndPresetsReplaceTheChoice) {
  const auto fresh = managerStart({});
  EXPECT_EQ(fresh.size(), 20);
  for (auto it = fresh.cbegin(); it != fresh.cend(); ++it)
    EXPECT_EQ(it.value(), it.key() != kPermAudit) << it.key().toStdString();
  // Once something is stored, the defaults no longer apply: ci is not in the stored map and so is
  // off, where an empty map would turn it on.
  const auto stored = managerStart({{"res", true}, {"audit", true}});
  EXPECT_TRUE(stored.value("res"));
  EXPECT_TRUE(stored.value("audit"));
  EXPECT_FALSE(stored.value("ci"));
  // A preset yields a complete choice, so the second call leaves nothing of the first: the 11
  // rights counted belong to the preset at index 2 alone.
  auto choice = applyPreset(kManagerPresets.at(1));
  choice = applyPreset(kManagerPresets.at(2));
  EXPECT_EQ(std::count(choice.cbegin(), choice.cend(), true), 11);
  EXPECT_FALSE(choice.value("res"));
}

TEST(StaffRules, OwnerCardsReadTheirNumbers) {
  EXPECT_EQ(parseLimits("12.5", "0"), std::make_optional(std::pair{12.5, 0.0}));
  // The two limits stand or fall together: one negative or empty entry refuses the pair, though
  // the other is valid.
  EXPECT_FALSE(parseLimits("-1", "5"));
  EXPECT_FALSE(parseLimits("", "5"));
  EXPECT_EQ(parseEarlyNights(" 3 "), 3);
  // Eleven is whole but out of range, while 2.5 below is in range but not whole.
  EXPECT_FALSE(parseEarlyNights("11"));
  EXPECT_FALSE(parseEarlyNights("2.5"));
  // Grouped thousands read as the salary file reads them.
  EXPECT_EQ(parseLimits("1,500", "50,5"), std::make_optional(std::pair{1500.0, 50.5}));
  // Four digits after the comma are neither a thousands group, as in 1,500, nor a short decimal
  // part, as in 50,5.
  EXPECT_FALSE(parseLimits("1,5000", "5"));
}

TEST(StaffRules, WizardPayIsReadAsTheSalaryFileReadsItOrRefusedOnItsField) {
  struct Case {
    const char *typed;
    bool refused;
  };
  // An empty amount passes, since pay is optional. "1,500,5" mixes a thousands group with a stray
  // digit, "1.2.3" has two points and "1.2345" has too many decimals.
  const Case cases[] = {{"1,500", false},  {"12,500.75", false}, {"50,5", false},
                        {"", false},       {"1,5000", true},     {"1,500,5", true},
                        {"1.2.3", true},   {"1.2345", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    WizardValues v;
    v.name = "علي";
    v.jobId = "std-1";
    // Login is off and the other fields are valid, so a single confirm reaches the final answer
    // and housing alone decides it.
    v.housing = QString::fromUtf8(c.typed);
    EXPECT_EQ(wizardConfirm(v, {}), !c.refused);
    EXPECT_EQ(v.error("housing"), c.refused ? u"أدخل مبلغاً صحيحاً"_s : QString());
    if (c.refused)
      EXPECT_EQ(*v.banner, u"لم يُحفظ الموظف — صحّح الحقول المعلَّمة بالأحمر: بدل سكن."_s);
  }
}

} // namespace
