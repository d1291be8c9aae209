#pragma once

#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

// Turns a failure of a service call into the Arabic sentence an area shows.
// The common rules (offline, re-link, time-out, unreachable backend, anything
// else) are the same everywhere; each area fills in its own sentences and its
// own refusal codes. An unset sentence means the failure's own words.
//
// Order: the area's own failure types; then for a refusal of the backend (or
// of the device standing in for it): offline, re-link (always its own
// sentence, which tells how to get out of it), the area's codes, a procedure
// the backend does not have (`unavailable`: its words name the database's
// function and never reach the screen), the area's marks, then the refusal's
// words (`cut`) or the fixed `refusal`; for an unreachable backend:
// `timedOut`, `network`; any other exception: `other`; anything else and no
// failure at all: `unknown`.
struct FailureText {
  // A refusal the device gave while the synchroniser sees no connection.
  std::optional<QString> offline;
  // No answer within the call's limit; unset: as `network`.
  std::optional<QString> timedOut;
  // The backend could not be reached.
  std::optional<QString> network;
  // Every refusal that no code or mark names; unset: its words through `cut`.
  std::optional<QString> refusal;
  // The backend does not have the procedure called (not deployed yet, or an
  // older backend): the area's own "not available" sentence.
  QString unavailable = kUnavailable;
  // When the refusal's words come out empty.
  QString blank;
  // A std::exception of another kind; unset: its what().
  std::optional<QString> other;
  QString unknown;

  // The backend's code -> the sentence (unset: the refusal's words, whole,
  // or `blank` when it has none).
  QList<std::pair<QString, std::optional<QString>>> codes;
  // Words found in the refusal's message, code or details -> the sentence.
  QList<std::pair<QString, QString>> marks;
  // What of a refusal's message is shown; unset: all of it.
  std::function<QString(const QString &message)> cut;
  // The area's own failures that carry their sentence; nothing: the rules go on.
  std::function<std::optional<QString>(std::exception_ptr)> own;

  QString text(std::exception_ptr error) const;
  QString operator()(std::exception_ptr error) const { return text(error); }

  // The sentences most areas share, with their own offline sentence: a
  // refusal's words, else "تعذّر تنفيذ العملية"; anything else asks to check
  // the connection.
  static FailureText common(QString offlineSentence);

  // The backend's code for a procedure it does not have; the local client
  // gives it to every procedure answered "not found" (see OfflineClient::call).
  static inline const QString kUnknownProcedure = QStringLiteral("PGRST202");
  static inline const QString kUnavailable =
      QStringLiteral("هذه الخدمة غير متاحة على الخادم حاليًا.");

  // The device refused the call as offline.
  static bool isOffline(std::exception_ptr error);
  // Offline, or the backend could not be reached.
  static bool isConnectionFailure(std::exception_ptr error);
};
