#pragma once

#include "features/staff/hotel_payroll_service.h"

#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class BusyRunner;
class QVBoxLayout;

// "الرواتب والإجازات": the month's salary sheet (prepared by the backend) with
// its absence policy, manual adjustments and approval paid from a treasury;
// leave requests with their decision; and each employee's salary file. Works
// online only; every failure reads as the treasuries' sentence.
class HotelPayrollScreen : public QWidget {
public:
  // onBack: shown as a back arrow in the bar when given.
  HotelPayrollScreen(QString pid, std::function<void()> onBack, QWidget *parent = nullptr);

  QString tab() const { return tab_; }
  void setTab(const QString &key);
  bool loading() const { return loading_; }
  bool busy() const;
  // The first day of the month shown.
  QDate month() const { return month_; }
  const std::optional<PayRun> &run() const { return run_; }
  const QList<PayStaff> &files() const { return files_; }

  // Reads the salary files, leaves and policy, then the month's sheet.
  QCoro::Task<void> load();
  // Shows the month `by` months away and reloads.
  void moveMonth(int by);

private:
  void redraw();
  QWidget *appBar();
  QWidget *tabs();
  QWidget *runTab();
  QWidget *monthBar();
  QWidget *policyCard();
  QWidget *lineCard(const PayLine &line);
  QWidget *totalCard(const PayRun &run);
  QWidget *leaveTab();
  QWidget *leaveCard(const PayLeave &leave);
  QWidget *fileTab();
  QWidget *fileCard(const PayStaff &file);

  // One action at a time: on success its sentence, then a reload; a failure
  // shows its sentence and reloads nothing.
  QCoro::Task<void> act(std::function<QCoro::Task<void>()> action, QString success);
  QCoro::Task<void> editPolicy();
  QCoro::Task<void> adjust(PayLine line);
  QCoro::Task<void> approve();
  QCoro::Task<void> editFile(PayStaff file);
  QCoro::Task<void> newLeave();

  QString pid_;
  std::function<void()> onBack_;
  QString tab_ = QStringLiteral("run");
  bool loading_ = true;
  QList<PayStaff> files_;
  QList<PayLeave> leaves_;
  PayPolicy policy_;
  std::optional<PayRun> run_;
  std::optional<QString> runError_;
  QDate month_;
  BusyRunner *runner_ = nullptr;
  QVBoxLayout *root_ = nullptr;
  QPointer<QWidget> content_;
};
