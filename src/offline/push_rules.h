#pragma once

#include "offline/outbox.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// What the push does with an outbox entry that the backend did not accept.
namespace PushRules {

// Tables whose refused writes are discarded instead of kept as conflicts.
const QStringList &dropTables();

struct Failure {
  enum class Kind {
    Backend, // a refusal with a code and a message
    Storage, // a refused file upload, with its HTTP status
    Other,   // no connection, time-out, unexpected answer
  };
  Kind kind = Kind::Other;
  QString code;
  QString message;
  int status = 0;
  // The request may have reached the backend and been worked on (no answer came); false when
  // it never left.
  bool mayHaveArrived = true;
};

enum class Action {
  NeedsLink,       // session token refused: stop, the entry stays untouched
  CheckDuplicate,  // ask the backend whether the inserted id already exists
  Drop,            // remove the entry, no conflict
  Conflict,        // move to conflicts with the backend's code and message
  StorageConflict, // move to conflicts with the code "STORAGE"
  CountTry,        // count a try on the entry and end the push
};

// `duplicateMissing` is true once the duplicate look-up found no row with the id.
Action decide(const QString &table, const QString &op, const QJsonValue &payload,
              const Failure &failure, bool duplicateMissing = false);

// Two queued writes whose rows may go out in one request: inserts into the
// same table (not uploads) of rows with the same columns, so that each row is
// stored as its own request would store it.
bool sendableTogether(const OutboxEntry &first, const OutboxEntry &other);

// An entry queued by another user than the one the backend session belongs to.
bool isForeign(const QJsonObject &extra, const QString &sessionUserId);

} // namespace PushRules
