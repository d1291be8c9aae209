#pragma once

#include "features/staff/staff_rules.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// The working-hours picker: start and end of the working day, or none; it
// keeps nothing itself and reports every change of the pair.
class HoursPick : public QWidget {
  Q_OBJECT
public:
  using Change = std::function<void(std::optional<QString> start, std::optional<QString> end)>;
  HoursPick(std::optional<QString> start, std::optional<QString> end, Change change,
            QWidget *parent = nullptr);

  // Opens the time dialog for the start or the end.
  QCoro::Task<void> pick(bool start);

private:
  std::optional<QString> start_, end_;
  Change change_;
};

// The 12-hour time dialog: the chosen time, or none when cancelled.
QCoro::Task<std::optional<staff::TimeOfDay>> pickTimeDialog(QWidget *parent, QString title,
                                                            staff::TimeOfDay at);
