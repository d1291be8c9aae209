#pragma once

#include "features/shifts/shift_records.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class Text;

// The strip at the top of the front desk's home for a receptionist: whether
// their own reception shift is open, with the button that opens or closes it.
// It reads the shift when made and again at each reload; until the first read
// ends, and for good when it fails, it takes no space. Later reads keep the
// strip and its buttons as they are until their answer (a failed one leaves
// the last state), then change them in place.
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
  // Reads the shift again; the last read asked, or an opening or closing
  // meanwhile, has the last word.
  QCoro::Task<void> reload();

private:
  void rebuild();

  QString pid_;
  std::optional<HShiftRow> current_;
  bool loaded_ = false;
  bool busy_ = false;
  bool failed_ = false;
  // Counts the reads, openings and closings asked, so that an older read's
  // answer is dropped.
  int asked_ = 0;
  QFrame *strip_;
  QLabel *icon_;
  Text *title_;
  QLabel *sub_;
  QPushButton *openButton_;
  QPushButton *closeButton_;
};
