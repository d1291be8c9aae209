#pragma once

#include "offline/local_users.h"

#include "core/ui/form_dialog.h"

class QLineEdit;

// The signed-in user changes their own six-digit PIN: the current one, the new
// one twice. The typed PINs are used once and wiped: the fields are emptied
// after every attempt.
class ChangePinDialog : public FormDialog {
  Q_OBJECT
public:
  explicit ChangePinDialog(const LocalUser &user, QWidget *parent = nullptr);

  QLineEdit *current() const { return current_; }
  QLineEdit *fresh() const { return fresh_; }
  QLineEdit *repeat() const { return repeat_; }
  // The refusal shown under the fields, empty when none.
  QString error() const;
  void save();

signals:
  void changed();

protected:
  void confirm() override;
  // Closing empties the fields too.
  void reject() override;

private:
  LocalUser user_;
  QLineEdit *current_;
  QLineEdit *fresh_;
  QLineEdit *repeat_;
};
