#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// What the login page asks before anyone has signed in: whether the backend
// answers, how a user name signs in, and whether a hotel's data is already
// on this device.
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
};
