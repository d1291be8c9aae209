#pragma once

#include "offline/local_users.h"

#include <QDialog>
#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// Asks the backend for a 6-digit code by telephone and sets a new password
// with it. Not closed by a click outside; closing discards the fields.
class PasswordResetDialog : public QDialog {
  Q_OBJECT
public:
  explicit PasswordResetDialog(const QString &identifier, QWidget *parent = nullptr);

  // One call of the reset function: nothing on success, else the text to show.
  static QCoro::Task<std::optional<QString>> resetCall(const QJsonObject &body);

  int step() const { return step_; }
  bool succeeded() const { return !done_.isEmpty(); }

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
  QLabel *errorLabel_ = nullptr;
  QLabel *doneLabel_ = nullptr;
  QPushButton *cancel_ = nullptr;
  QPushButton *action_ = nullptr;
};

// The one-time choice of the login user name after a backend sign-in asked
// for it. Closes only when the name has been saved.
class UsernameDialog : public QDialog {
  Q_OBJECT
public:
  explicit UsernameDialog(LocalUser user, QWidget *parent = nullptr);

protected:
  void reject() override {} // there is no way out but a saved name

private:
  QCoro::Task<void> save();

  LocalUser user_;
  QLineEdit *name_ = nullptr;
  QLabel *error_ = nullptr;
  QPushButton *save_ = nullptr;
};

// Opens the dialog and completes when it has closed.
QCoro::Task<void> showDialog(QDialog *dialog);
