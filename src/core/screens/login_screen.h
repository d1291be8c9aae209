#pragma once

#include "offline/local_users.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

// The first page: tells whether the backend can be reached, asks for the user
// name, then signs in by PIN (staff known on this device, and the first time
// of a PIN account) or by password (owners and managers, with a second factor
// when the account has one); forces a weak short PIN to be changed; on success
// makes sure the hotel's data is on the device and opens the home shell.
class LoginScreen : public QWidget {
  Q_OBJECT
public:
  enum class View { User, Pin, Admin, Change };
  static constexpr int kProbeMs = 12000;

  explicit LoginScreen(QWidget *parent = nullptr);
  ~LoginScreen() override;

  View view() const { return view_; }
  bool busy() const { return busy_; }
  bool firstRun() const { return firstRun_; }
  std::optional<bool> online() const { return online_; }
  QString errorText() const { return error_.value_or(QString()); }
  QString statusText() const { return status_; }
  QString pinDigits() const { return pin_; }
  int changeStep() const { return changeStep_; }
  const std::optional<LocalUser> &selectedUser() const { return selected_; }
  std::optional<QString> pendingPinLogin() const { return pendingPinLogin_; }
  bool mfaMode() const { return mfa_; }
  QLineEdit *userField() const { return userField_; }
  QLineEdit *passwordField() const { return passwordField_; }
  QLineEdit *codeField() const { return codeField_; }
  // The visible button with that text, or null.
  QPushButton *button(const QString &text) const;
  // What the network chip says.
  QString chipText() const;

  QCoro::Task<void> checkNet();
  QCoro::Task<void> userNext();
  QCoro::Task<void> adminLogin();
  QCoro::Task<void> forgotPassword();
  QCoro::Task<void> pinLogin();
  // One keypad key: "0".."9" (Arabic-Indic digits read as these), "c" (clear), "b" (backspace).
  void key(const QString &k);
  void back();

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void rebuild();
  void buildUserView(QVBoxLayout *col);
  void buildAdminView(QVBoxLayout *col);
  void buildPinView(QVBoxLayout *col);
  void goAdmin(const QString &name);
  void goPin(const LocalUser &user);
  QCoro::Task<void> proceed(LocalUser user);
  QCoro::Task<void> runChangeStep();
  QCoro::Task<void> enter(LocalUser user, bool fresh);
  void placeBrandMark();

  View view_ = View::User;
  bool firstRun_ = false;
  std::optional<bool> online_;
  bool busy_ = false;
  std::optional<QString> error_;
  QString status_;
  QString loginName_;
  bool showPassword_ = false;
  bool mfa_ = false;
  std::optional<LocalUser> selected_;
  std::optional<QString> pendingPinLogin_;
  QString pin_;
  QString oldPin_;
  QString firstNewPin_;
  int changeStep_ = 0;

  QLineEdit *userField_;
  QLineEdit *passwordField_;
  QLineEdit *codeField_;
  QLabel *chip_ = nullptr;
  QWidget *card_;
  QVBoxLayout *cardCol_;
  QWidget *body_ = nullptr;
  QWidget *brandMark_ = nullptr;
  QTimer *probe_;
};
