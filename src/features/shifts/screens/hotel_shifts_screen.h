#pragma once

#include "features/outlets/outlet_records.h"
#include "features/shifts/shift_records.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QScrollArea;

// The shifts section ("shf"): the cash shifts of every sale point and of
// reception over a period, filtered by sale point and status, with four key
// figures over all the period's shifts and a table grouped by day of opening.
// Each row opens the shift, its money moves, its force close or its
// confirmation. Everything comes from the backend; nothing is kept.
class HotelShiftsScreen : public QWidget {
  Q_OBJECT
public:
  explicit HotelShiftsScreen(QString pid, QWidget *parent = nullptr);

  // Loads the sale points when none are known, then the period's shifts.
  QCoro::Task<void> load();

  // The chips: a period and a sale point load again; a status only redraws.
  void choosePeriod(int period);
  void chooseOutlet(std::optional<QString> outletId);
  void chooseStatus(const QString &status);

  int period() const { return period_; }
  const QString &status() const { return status_; }
  const std::optional<QString> &outlet() const { return outlet_; }
  const QList<HOutlet> &outlets() const { return outlets_; }
  const std::optional<HShiftList> &data() const { return data_; }
  bool loading() const { return loading_; }
  const std::optional<QString> &error() const { return error_; }

  // The row's actions (the dialogs); force close and confirmation reload
  // the screen when they went through.
  QCoro::Task<void> forceClose(HShiftRow row);
  QCoro::Task<void> confirm(HShiftRow row);

private:
  void rebuild();
  QWidget *filters();
  QWidget *tiles();
  QWidget *table(const QList<HShiftRow> &rows);
  QWidget *rowLine(const HShiftRow &row, bool canAct);

  QString pid_;
  int period_ = 4;
  QString status_ = QStringLiteral("all");
  std::optional<QString> outlet_;
  QList<HOutlet> outlets_;
  std::optional<HShiftList> data_;
  bool loading_ = true;
  std::optional<QString> error_;
  QScrollArea *scroll_;
};
