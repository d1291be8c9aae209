#pragma once

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct LocalUser;

// What the entry screens ask of the backend and the device around a sign-in:
// whether the backend answers, how a user name signs in, whether a hotel's
// data is already here, a password reset, a new user name, and linking an
// admin that signed in offline to the backend.
class LoginService {
public:
  LoginService() = delete;

  // False without a backend client. Never throws.
  static QCoro::Task<bool> backendReachable();
  // "pin" or "password" as the backend says (anything but "pin" is a
  // password); nothing when it could not be asked. Waits 6 s at most.
  static QCoro::Task<std::optional<QString>> loginKind(QString username);
  // True once a first pull of the hotel's tables has finished here.
  static bool hasLocalData(const QString &providerId);

  // One step of the password reset (edge function "vel-password-reset", 20 s
  // at most): nothing when the backend answered {ok: true}, else the sentence
  // to show.
  static QCoro::Task<std::optional<QString>> resetPassword(QJsonObject body);
  // Saves the user's new user name on the backend and, once saved, on this
  // device; an empty text when saved, else the sentence to show.
  static QCoro::Task<QString> saveUsername(LocalUser user, QString name);
  // Signs the backend in as the user with the password typed (by telephone
  // when the login starts with "+"); false on any failure.
  static QCoro::Task<bool> linkBackend(QString login, QString password);
};
