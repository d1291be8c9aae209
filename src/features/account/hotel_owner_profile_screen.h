#pragma once

#include "features/account/hotel_owner_profile_service.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class BusyRunner;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QPushButton;

// The hotel owner's own account page: contact data, login data, password,
// second factor and recent sign-ins, read and changed through
// HotelOwnerProfileService.
class HotelOwnerProfileScreen : public QWidget {
  Q_OBJECT
public:
  explicit HotelOwnerProfileScreen(QString pid, bool embedded = true, QWidget *parent = nullptr);

  // "192.0.2.17" shows "192.0.*.*"; "2001:db8::1" shows "2001:…".
  static QString maskIp(const QString &ip);
  // The sign-in time on the hotel's clock as "yyyy-MM-dd HH:mm", empty when unreadable.
  static QString when(const QString &iso);

  bool loading() const { return loading_; }
  bool busy() const;
  QCoro::Task<void> load();

private:
  using Action = std::function<QCoro::Task<void>()>;
  // One action at a time (a second is dropped); its outcome is shown as a floating message.
  // Temporaries of class type are kept out of awaited calls (GCC 12 destroys them twice).
  QCoro::Task<void> run(const Action &action, const char *ok, const char *fail);

  void rebuild();
  QWidget *buildContent();
  QWidget *headerCard();
  QWidget *personalCard();
  QWidget *loginCard();
  QWidget *factorCard();
  QWidget *devicesCard();

  QCoro::Task<void> savePersonal();
  QCoro::Task<void> changePassword();
  QCoro::Task<void> sendPhoneCode();
  QCoro::Task<void> confirmPhone();
  QCoro::Task<void> startFactor();
  QCoro::Task<void> confirmFactor();
  QCoro::Task<void> cancelFactor();
  QCoro::Task<void> switchFactorOff();
  QCoro::Task<void> endOtherSessions();
  QCoro::Task<void> editUsername();

  QString pid_;
  bool embedded_;
  bool loading_ = true;
  BusyRunner *busy_ = nullptr;
  QString error_;
  OwnerProfile profile_;
  QString username_;
  QList<OwnerLogin> loginLog_;
  QStringList factors_; // ids of the verified time-based factors
  bool phonePanelOpen_ = false;
  bool codeSent_ = false;
  std::optional<QString> pendingFactorId_;
  QString pendingUri_;
  QString pendingSecret_;

  QLineEdit *fullName_, *contactPhone_, *contactEmail_, *currentPw_, *newPw_, *confirmPw_,
      *newPhone_, *phoneCode_, *factorCode_;
  QStackedLayout *stack_ = nullptr;
  QWidget *loadingPage_ = nullptr;
  QScrollArea *scroll_ = nullptr;
  QList<QPushButton *> busyButtons_;
};
