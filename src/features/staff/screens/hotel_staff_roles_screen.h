#pragma once

#include "features/hotel_common/hotel_roles_service.h"
#include "features/hotel_common/hotel_staff_roles.h"
#include "features/staff/hotel_jobs_service.h"
#include "features/staff/staff_accounts_service.h"
#include "features/staff/staff_rules.h"
#include "features/treasury/hotel_treasury_service.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;

// The owner's and managers' page of the hotel's employees: their roles and
// login data, the suspended ones, the activity log, the permission matrix of
// the roles, and for the owner the discount limits and the early check-out
// fee. Its dialogs (the add-employee wizard, login data, managers, treasuries
// and jobs) work on the page's loaded data and save through run().
class HotelStaffRolesScreen : public QWidget {
  Q_OBJECT
public:
  HotelStaffRolesScreen(QString pid, bool isOwner, bool embedded, std::function<void()> onBack,
                        QWidget *parent = nullptr);

  static inline const QString kRunFailed =
      QStringLiteral("تعذّر تنفيذ العملية، تحقق من صلاحيتك وحاول مرة أخرى");

  // --- state, as the dialogs and tests read it
  const QString &pid() const { return pid_; }
  bool isOwner() const { return isOwner_; }
  bool loading() const { return loading_; }
  int tab() const { return tab_; }
  bool busy() const { return busy_; }
  const QList<HotelStaffMember> &staff() const { return staff_; }
  const staff::RolePerms &rolePerms() const { return rolePerms_; }
  const std::optional<HotelAccess> &access() const { return access_; }
  const QHash<QString, QString> &unames() const { return unames_; }
  const QHash<QString, QJsonObject> &locks() const { return locks_; }
  const QList<HJob> &jobs() const { return jobs_; }
  const QHash<QString, HStaffJob> &staffJobs() const { return staffJobs_; }
  const QMap<QString, QList<HTreAssign>> &byEmp() const { return byEmp_; }

  bool canCreate() const;
  bool canTre() const;
  bool canAudit() const;
  bool roleAllowed(const QString &role) const;

  void setTab(int tab);
  // Fills the state; never throws.
  QCoro::Task<void> load();
  using Action = std::function<QCoro::Task<void>()>;
  // One action behind the busy flag, then a reload and the ok text.
  QCoro::Task<void> run(Action action, std::optional<QString> ok = std::nullopt);
  QCoro::Task<void> toggleActive(HotelStaffMember member, bool active);
  QCoro::Task<void> saveLimits();
  QCoro::Task<void> saveEarly();
  void toast(const QString &text);

  // --- the dialogs
  QCoro::Task<void> addEmployee();
  // None on success, else the sentence to show.
  QCoro::Task<std::optional<QString>> createNoLogin(QHash<QString, QJsonValue> result);
  // The job id to store: a new title is created first ("__c" or none).
  QCoro::Task<QString> resolveJob(std::optional<QString> jobId, QString name);
  QCoro::Task<std::optional<QString>> askUsername(HotelStaffMember member);
  QCoro::Task<void> setPin(HotelStaffMember member);
  QCoro::Task<void> unlock(HotelStaffMember member);
  QCoro::Task<void> addManager();
  QCoro::Task<void> editManagerPerms(HotelStaffMember member);
  QCoro::Task<void> editTreasuries(HotelStaffMember member);
  QCoro::Task<void> editJob(HotelStaffMember member);
  QCoro::Task<void> manageJobs();

  // The dialog open now, or null (tests fill it in).
  QWidget *openDialog() const { return dialog_; }
  void setOpenDialog(QWidget *dialog) { dialog_ = dialog; }

  // A wizard's created title survives a failed pass (see addEmployee).
  std::optional<QString> lastCreatedJob() const { return lastCreatedJob_; }

private:
  friend class StaffWizard;
  void redraw();
  QWidget *body();
  QWidget *staffCard();
  QWidget *suspendedCard();
  QWidget *empCard(const HotelStaffMember &m);
  QWidget *pinRow(const HotelStaffMember &m);
  QWidget *matrixCard();
  QWidget *limitsCard();
  QWidget *earlyCard();
  QWidget *chips();

  QString pid_;
  bool isOwner_;
  bool embedded_;
  std::function<void()> onBack_;

  bool loading_ = true;
  int tab_ = 1;
  bool busy_ = false;
  QList<HotelStaffMember> staff_;
  QList<HotelStaffMember> fresh_;
  staff::RolePerms rolePerms_;
  QHash<QString, QString> treName_;
  QHash<QString, QString> unames_;
  QHash<QString, QJsonObject> locks_;
  std::optional<HotelAccess> access_;
  QList<HTreDest> assignable_;
  QMap<QString, QList<HTreAssign>> byEmp_;
  QList<HJob> jobs_;
  QHash<QString, HStaffJob> staffJobs_;
  QString recLimit_, accLimit_;
  QString earlyNights_ = QStringLiteral("0");
  std::optional<QString> lastCreatedJob_;
  QString createdJobName_;

  QVBoxLayout *column_ = nullptr;
  QPointer<QWidget> content_;
  QPointer<QWidget> activity_;
  QPointer<QWidget> dialog_;
  QLineEdit *recEdit_ = nullptr;
  QLineEdit *accEdit_ = nullptr;
  QLineEdit *earlyEdit_ = nullptr;
};
