#pragma once

#include "features/outlets/outlet_records.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

class QVBoxLayout;

// The figures of the cashier's shift, with printing the day statement and
// closing. Ends with "print", "close" or nothing; pressing "إغلاق الوردية"
// only asks again, warning when the close comes before the scheduled end.
class OutletShiftDialog : public QDialog {
  Q_OBJECT
public:
  explicit OutletShiftDialog(HOShift shift, QWidget *parent = nullptr);

  const std::optional<QString> &choice() const { return choice_; }
  bool confirming() const { return confirming_; }
  void setConfirming(bool on);

private:
  void build();

  HOShift shift_;
  bool confirming_ = false;
  std::optional<QString> choice_;
  QWidget *body_ = nullptr;
  QVBoxLayout *root_;
};

// The cashier's past shifts; ends with the one chosen for printing.
class OutletShiftHistoryDialog : public QDialog {
  Q_OBJECT
public:
  explicit OutletShiftHistoryDialog(QList<HOShift> shifts, QWidget *parent = nullptr);

  const std::optional<HOShift> &chosen() const { return chosen_; }

private:
  std::optional<HOShift> chosen_;
};
