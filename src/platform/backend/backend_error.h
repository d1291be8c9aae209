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
  // Whether the request may have reached the backend and been worked on there.
  enum class Reach {
    Maybe, // it left and no answer came: a time-out, a reset, a connection closed
    Never, // it never left: no client, no connection made, no time left before sending
  };
  explicit BackendNetworkError(QString message, bool timedOut = false, Reach reach = Reach::Maybe)
      : message(std::move(message)), timedOut(timedOut), reach(reach),
        what_(this->message.toStdString()) {}
  const char *what() const noexcept override { return what_.c_str(); }
  bool mayHaveArrived() const { return reach == Reach::Maybe; }

  QString message;
  bool timedOut = false;
  Reach reach = Reach::Maybe;

private:
  std::string what_;
};
