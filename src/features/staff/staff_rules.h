#pragma once

// The staff screen's rules, without widgets: who may give which role, which
// matrix cells can be changed, the wizard's checks, telephone and username
// rules, PINs, working hours, treasury levels and the manager permission sets.

#include "features/hotel_common/hotel_roles_service.h"
#include "features/staff/hotel_jobs_service.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <utility>

namespace staff {

using RolePerms = QHash<QString, QHash<QString, bool>>;

// The five keys of the reservations: a manager only views them, and of the
// other roles only reception may be given or refused them.
extern const QStringList kReservationKeys;
// A new title typed by name in place of a listed one.
inline const QString kNewJob = QStringLiteral("__c");
// The role's permission: the owner's override, else the preset.
bool rolePerm(const RolePerms &overrides, const QString &role, const QString &key);
// Whether the signed-in user may give the role: the owner any; a non-owner
// never "manager", another role only while he holds all its permissions.
bool roleAllowed(bool isOwner, const std::optional<HotelAccess> &access,
                 const RolePerms &overrides, const QString &role);
// The roles a new employee may get, in the usual order, "manager" left out.
QStringList allowedRoles(bool isOwner, const std::optional<HotelAccess> &access,
                         const RolePerms &overrides);
// Whether the matrix cell of a role (not the manager) and key can be changed.
bool matrixEditable(bool isOwner, const QString &role, const QString &key);

// The role a job title leads to, none for a title not in the table.
std::optional<QString> jobRole(const QString &title);

// The telephone in international form, none when it is not acceptable. A
// number without country code is taken as a Libyan one.
std::optional<QString> e164(const QString &typed);
// The username rule: "متاح" when acceptable, else why not. The username of
// `skip` does not count as taken.
inline const QString kUnameFree = QStringLiteral("متاح");
QString unameHint(const QString &typed, const QHash<QString, QString> &unames,
                  const std::optional<QString> &skip);
// Six digits from the secure random source, drawn again while weak.
QString genPin();

// --- working hours
struct TimeOfDay {
  int hour = 0;
  int minute = 0;
};
std::optional<TimeOfDay> parseHm(const std::optional<QString> &text);
QString formatHm(const TimeOfDay &t);
// "hh:mm ص" or "hh:mm م"; a text that does not read is shown unchanged.
QString displayHm(const QString &text);

// --- treasury work levels (0, 1, 2)
QString treLevelLabel(qint64 level);

// --- manager permissions
struct PermGroup {
  QString heading;
  QStringList keys;
};
extern const QList<PermGroup> kManagerGroups;
// Every key of the manager editor, in group order (20).
const QStringList &managerKeys();
QString managerKeyLabel(const QString &key);
struct PermPreset {
  QString label;
  QStringList keys;
};
extern const QList<PermPreset> kManagerPresets;
// The editor's start: a manager never given permissions starts with all on
// except "audit".
QHash<QString, bool> managerStart(const QHash<QString, bool> &stored);
// A preset replaces the whole choice.
QHash<QString, bool> applyPreset(const PermPreset &preset);
// The manager form's username rule, stricter than the employees'.
bool managerUsernameOk(const QString &typed);

// --- the add-employee wizard
struct WizardValues {
  int step = 1;
  bool login = false;
  bool track = true;
  QString name, phone, uname, jobName;
  QString base, housing, transport, other;
  QString pin;           // as read (DesktopAuth::pinDigits)
  bool pinShown = false; // a secret is masked until asked for
  std::optional<QString> jobId;
  QString role;
  std::optional<QString> outletId;
  QString outletRole = QStringLiteral("cashier");
  QString treMode = QStringLiteral("none");
  std::optional<QString> treasuryId;
  std::optional<QString> workStart, workEnd;
  std::optional<QString> banner;
  QList<std::pair<QString, QString>> errors; // field key -> message, in order
  // A title created on a pass that failed later: a retry reuses it.
  std::optional<QString> createdJobId;

  QString error(const QString &field) const;
  bool dropError(const QString &field);
};
// The field keys and their labels in the banner, in order.
extern const QList<std::pair<QString, QString>> kWizardFields;
// The checks of the main button, in order.
QList<std::pair<QString, QString>> wizardErrors(const WizardValues &v,
                                                const QHash<QString, QString> &unames);
QString wizardBanner(const QList<std::pair<QString, QString>> &errors);
// What the main button does: fills the errors and banner and stays, moves to
// step 2, or gives true when the dialog closes with its result.
bool wizardConfirm(WizardValues &v, const QHash<QString, QString> &unames);
// A job title chosen: its attendance default, and its role when allowed.
void wizardPickJob(WizardValues &v, const QString &jobId, const QList<HJob> &jobs,
                   const QStringList &allowed, bool accounting);
// Why the account could not be made, with the technical detail (may be empty).
std::pair<QString, QString> createFailure(std::exception_ptr error, const QString &fallback,
                                          const QString &noNetwork);

// --- the owner's cards
// Two non-negative decimals, or none.
std::optional<std::pair<double, double>> parseLimits(const QString &reception,
                                                     const QString &accountant);
// A whole number from 0 to 10, or none.
std::optional<int> parseEarlyNights(const QString &typed);

} // namespace staff
