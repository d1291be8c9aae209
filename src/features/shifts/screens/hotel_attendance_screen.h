#pragma once

#include "features/shifts/attendance_rules.h"

#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <utility>

#include <qcoro/qcorotask.h>

#include <functional>

class QVBoxLayout;

// The hotel's attendance and shifts: today's attendance with manual check-in
// and check-out, the weekly plan (Saturday to Friday), the monthly report and
// the fingerprint devices (webhook address, codes, device key, file import).
// A limited user sees the first three read-only.
class HotelAttendanceScreen : public QWidget {
public:
  HotelAttendanceScreen(QString pid, bool embedded, std::function<void()> onBack, bool limited,
                        QWidget *parent = nullptr);

  QString tab() const { return tab_; }
  void setTab(const QString &key);
  bool loading() const { return loading_; }
  bool lastMonth() const { return lastMonth_; }
  const att::Book &book() const { return book_; }
  QDate today() const { return today_; }
  QDate weekStart() const { return weekStart_; }
  bool limited() const { return limited_; }

  // Reads everything again (today taken again first).
  QCoro::Task<void> load();
  // Shows this month or the month before, and reloads.
  void switchMonth(bool lastMonth);
  // The report's first and last day.
  std::pair<QDate, QDate> reportRange() const;

private:
  void redraw();
  QWidget *appBar();
  QWidget *tabs();
  QWidget *todayTab();
  QWidget *uncountedCard();
  QWidget *employeeRow(const Row &employee);
  QWidget *shiftsTab();
  QWidget *shiftCell(const QString &employeeId, const QDate &day);
  QWidget *reportTab();
  QWidget *deviceTab();

  QCoro::Task<void> run(std::function<QCoro::Task<void>()> action, QString success);
  QCoro::Task<void> cellTapped(QString employeeId, QDate day);
  QCoro::Task<void> editProfile(Row employee);
  QCoro::Task<void> generateKey();
  QCoro::Task<void> importFile();
  void refreshToday();

  QString pid_;
  bool embedded_;
  std::function<void()> onBack_;
  bool limited_;
  QString tab_ = QStringLiteral("today");
  bool loading_ = true;
  bool lastMonth_ = false;
  QDate today_;
  QDate weekStart_;
  att::Book book_;
  // The check-ins the backend did not take: the desk's row id, what is said of it.
  QList<std::pair<QString, QString>> uncounted_;
  QVBoxLayout *root_ = nullptr;
  QPointer<QWidget> content_;
};
