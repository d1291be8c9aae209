#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

// The owner's contact and login data as the backend keeps them.
struct OwnerProfile {
  QString name;
  QString hotel;
  QString contactPhone;
  QString contactEmail;
  QString loginEmail;
  QString loginPhone;

  static OwnerProfile from(const QJsonObject &row);
};

// One password sign-in of the owner's account.
struct OwnerLogin {
  QString device;
  QString os;
  QString version;
  QString city;
  QString country;
  QString at; // ISO time
  QString ip;

  static OwnerLogin from(const QJsonObject &row);
};

// A second factor being set up: the code to scan and the key to type.
struct OwnerFactorEnrollment {
  QString id;
  QString uri;
  QString secret;
};

// An action refused before anything was sent; the text is shown as it is.
struct OwnerProfileRefusal {
  QString text;
};

// The hotel owner's own account on the backend: contact data, username,
// password, login telephone, second factor and sessions. Every call needs the
// backend; the reads answer nothing on failure, the actions throw.
class HotelOwnerProfileService {
public:
  HotelOwnerProfileService() = delete;

  // Nothing when it could not be read or is no record.
  static QCoro::Task<std::optional<OwnerProfile>> profile(QString pid);
  // Nothing when it could not be read; empty when there is none.
  static QCoro::Task<std::optional<QString>> username(QString pid);
  // Nothing when it could not be read.
  static QCoro::Task<std::optional<QList<OwnerLogin>>> loginLog(QString pid);
  // Ids of the verified time-based factors; nothing when they could not be read.
  static QCoro::Task<std::optional<QStringList>> verifiedFactors();

  static QCoro::Task<void> savePersonal(QString pid, QString name, QString contactPhone,
                                        QString contactEmail);
  // Checks the new password, then the current one by signing in with the
  // login e-mail (or the login telephone, "+" in front); the device's offline
  // password follows when it can.
  static QCoro::Task<void> changePassword(OwnerProfile profile, QString current, QString next,
                                          QString confirm);
  // Sends a code to the new login telephone as typed.
  static QCoro::Task<void> sendPhoneCode(QString typed);
  static QCoro::Task<void> confirmPhone(QString typed, QString code);
  static QCoro::Task<OwnerFactorEnrollment> startFactor();
  static QCoro::Task<void> confirmFactor(QString factorId, QString code);
  // Drops a factor whose setup was abandoned; failures are ignored.
  static QCoro::Task<void> cancelFactor(QString factorId);
  // Proves the code of the factor, then removes it.
  static QCoro::Task<void> switchFactorOff(QString factorId, QString code);
  static QCoro::Task<void> endOtherSessions();
  // The sentence to show when it was not saved, empty when it was; the
  // device's own copy follows a saved name.
  static QCoro::Task<QString> saveUsername(QString pid, QString username);

  // What a failed action says: a refusal's text, the backend's message, or fallback.
  static QString failureText(std::exception_ptr error, const QString &fallback);
};
