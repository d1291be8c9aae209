#pragma once

#include <QString>

#include <exception>
#include <string>

// A request the backend (or the local client standing in for it) refused:
// message, code ("23505", "PGRST116", "OFFLINE", ...), details and hint.
// httpStatus is the HTTP status of the refusal, 0 when raised on the device.
class BackendError : public std::exception {
public:
  BackendError(QString message, QString code, QString details = {}, QString hint = {},
               int httpStatus = 0)
      : message(std::move(message)), code(std::move(code)), details(std::move(details)),
        hint(std::move(hint)), httpStatus(httpStatus), what_(this->message.toStdString()) {}

  const char *what() const noexcept override { return what_.c_str(); }

  QString message;
  QString code;
  QString details;
  QString hint;
  int httpStatus = 0;

private:
  std::string what_;
};

// The backend could not be reached: no connection, refused, reset, or no answer
// in time. Never a refusal by the backend itself.
class BackendNetworkError : public std::exception {
public:
  explicit BackendNetworkError(QString message, bool timedOut = false)
      : message(std::move(message)), timedOut(timedOut), what_(this->message.toStdString()) {}
  const char *what() const noexcept override { return what_.c_str(); }

  QString message;
  bool timedOut = false;

private:
  std::string what_;
};
