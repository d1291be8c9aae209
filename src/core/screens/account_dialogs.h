#pragma once

#include "core/ui/form_dialog.h"
#include "offline/local_users.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;

// Asks the backend for a 6-digit code by telephone and sets a new password
// with it. Not closed by a click outside; closing discards the fields.
class PasswordResetDialog : public FormDialog {
  Q_OBJECT
public:
  explicit PasswordResetDialog(const QString &identifier, QWidget *parent = nullptr);

  // One call of the reset function: nothing on success, else the text to show.
  static QCoro::Task<std::optional<QString>> resetCall(const QJsonObject &body);

  int step() const { return step_; }
  bool succeeded() const { return !done_.isEmpty(); }

protected:
  void confirm() override;
  // Cancel and close: nothing while a call runs; done once the password is set.
  void reject() override;

private:
  void rebuild();
  QCoro::Task<void> submit();

  int step_ = 0;
  bool busy_ = false;
  QString error_;
  QString done_;
  QLabel *intro_ = nullptr;
  QLineEdit *identifier_ = nullptr;
  QLineEdit *code_ = nullptr;
  QLineEdit *password_ = nullptr;
  QLineEdit *repeat_ = nullptr;
  QLabel *guide_ = nullptr;
  QLabel *doneLabel_ = nullptr;
  QList<QWidget *> rows_; // identifier, code, password, repeat
};

// The one-time choice of the login user name after a backend sign-in asked
// for it. Closes only when the name has been saved.
class UsernameDialog : public FormDialog {
  Q_OBJECT
public:
  explicit UsernameDialog(LocalUser user, QWidget *parent = nullptr);

protected:
  void reject() override {} // there is no way out but a saved name
  void confirm() override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  QCoro::Task<void> save();

  LocalUser user_;
  QLineEdit *name_ = nullptr;
};
