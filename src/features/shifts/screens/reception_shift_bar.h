#pragma once

#include "features/shifts/shift_records.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;

// The strip at the top of the front desk's home for a receptionist: whether
// their own reception shift is open, with the button that opens or closes it.
// It reads the shift once, when made; until that read ends, and for good when
// it fails, it takes no space.
class ReceptionShiftBar : public QWidget {
  Q_OBJECT
public:
  explicit ReceptionShiftBar(QString pid, QWidget *parent = nullptr);

  const std::optional<HShiftRow> &current() const { return current_; }
  bool loaded() const { return loaded_; }
  bool failed() const { return failed_; }
  bool busy() const { return busy_; }

  QCoro::Task<void> open();
  // Asks first; nothing is sent unless the answer is yes.
  QCoro::Task<void> close();

private:
  QCoro::Task<void> load();
  void rebuild();

  QString pid_;
  std::optional<HShiftRow> current_;
  bool loaded_ = false;
  bool busy_ = false;
  bool failed_ = false;
  QVBoxLayout *column_;
};
