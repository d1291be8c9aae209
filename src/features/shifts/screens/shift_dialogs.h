#pragma once

#include "features/shifts/shift_records.h"

#include <QDate>
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The dialogs the rows of the shifts screen open. Each is awaited until it
// closes; `host` is the screen, whose toasts they use.
namespace shiftdlg {

// The shift with its moves; a failure is shown and gives none.
QCoro::Task<std::optional<HShiftRow>> full(QWidget *host, HShiftRow row);
// The shift's statement, with printing.
QCoro::Task<void> show(QWidget *host, HShiftRow row);
// The shift's money moves.
QCoro::Task<void> moves(QWidget *host, HShiftRow row);
// Asks, then closes an open shift by force; true when it was closed.
QCoro::Task<bool> forceClose(QWidget *host, HShiftRow row);
// The confirmation of a closed shift; true when it was confirmed.
QCoro::Task<bool> confirm(QWidget *host, QString pid, HShiftRow row);

// Prints the shift's statement on the receipt roll; gives the document
// service's result code, or a sentence to show as it is.
QCoro::Task<QString> printStatement(HOShift shift);

} // namespace shiftdlg

// The confirmation of a closed shift: one amount field per payment key, each
// starting at the expected amount, with the nets, totals and the result
// following the typing.
class ShiftConfirmDialog : public QDialog {
  Q_OBJECT
public:
  ShiftConfirmDialog(HShiftRow row, QString userName, QDate today, QWidget *parent = nullptr);

  const HShiftRow &row() const { return row_; }
  QLineEdit *field(const QString &key) const { return fields_.value(key); }
  QLabel *netOf(const QString &key) const { return nets_.value(key); }
  QLabel *totalNet() const { return totalNet_; }
  QLabel *receivedTotal() const { return recvTotal_; }
  QLabel *resultBox() const { return result_; }
  QLabel *error() const { return error_; }
  QPushButton *confirmButton() const { return ok_; }
  QPlainTextEdit *noteField() const { return note_; }
  bool busy() const { return busy_; }

  // Reads every field, then sends the confirmation; closes when it went through.
  QCoro::Task<void> submit();

private:
  void follow();
  void setBusy(bool on);
  qint64 received(const QString &key) const;

  HShiftRow row_;
  QHash<QString, QLineEdit *> fields_;
  QHash<QString, QLabel *> nets_;
  QLabel *recvTotal_ = nullptr;
  QLabel *totalNet_ = nullptr;
  QLabel *result_ = nullptr;
  QLabel *error_ = nullptr;
  QPlainTextEdit *note_ = nullptr;
  QPushButton *ok_ = nullptr;
  QPushButton *back_ = nullptr;
  bool busy_ = false;
};
