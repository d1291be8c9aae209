#pragma once

#include "features/outlets/outlet_records.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;

// The settings tab of one outlet, for its managers: its identity with the
// outlet dialog, each employee's role here, the outlet's one list of item
// exceptions (outlets of items) and, for whoever runs all outlets, the
// electronic payment services switched off for every outlet of the hotel.
// Every save that succeeds calls onChanged, after which the page reads its
// outlets again and builds the tab afresh.
class OutletSettingsView : public QWidget {
  Q_OBJECT
public:
  OutletSettingsView(HOutlet outlet, QString pid, QSet<QString> svcOff, bool canManageAll,
                     std::function<void()> onEdit, std::function<void()> onChanged,
                     QWidget *parent = nullptr);

  const QList<HOEmp> &employees() const { return employees_; }
  bool loading() const { return loading_; }
  bool busy() const { return busy_; }
  const QStringList &mods() const { return mods_; }
  const QSet<QString> &off() const { return off_; }

  QCoro::Task<void> load();
  QCoro::Task<void> setRole(HOEmp employee, std::optional<QString> role);
  // Adds what the new-exception field holds.
  QCoro::Task<void> addMod();
  QCoro::Task<void> removeMod(QString mod);
  QCoro::Task<void> toggleSvc(QString key);
  QLineEdit *newModField() const { return newMod_; }

private:
  QCoro::Task<void> saveMods(QStringList mods);
  // Runs a save with the view busy; a failure shows its sentence. True when saved.
  QCoro::Task<bool> saving(QCoro::Task<void> work);
  // Ends a save: not busy, built again, and the page told when something changed.
  void settle(bool changed);
  void rebuild();
  QWidget *identityCard();
  QWidget *staffCard();
  QWidget *modsCard();
  QWidget *svcCard();

  HOutlet outlet_;
  QString pid_;
  bool canManageAll_;
  std::function<void()> onEdit_;
  std::function<void()> onChanged_;
  QList<HOEmp> employees_;
  QSet<QString> off_;
  QStringList mods_;
  bool loading_ = true;
  bool busy_ = false;
  std::optional<QString> error_;
  QString typedMod_; // the new-exception field's text across builds
  QLineEdit *newMod_ = nullptr;
  QVBoxLayout *root_;
  QPointer<QWidget> body_;
};
