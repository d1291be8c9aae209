#pragma once

#include "offline/row.h"
#include "platform/backend/backend_filter.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

class SqliteDb;

// One queued write as the synchroniser and the sync centre see it. The
// operations on the outbox and conflicts tables are members of LocalDb
// (local_db.h); this file holds the shared record and names.
struct OutboxEntry {
  qint64 seq = 0;
  QString table;
  // "insert", "update", "upsert", "delete"; "upload" for the "_storage" table.
  QString op;
  // Null when the stored payload is missing or no longer unseals.
  QJsonValue payload;
  QJsonArray filters;
  QString createdAt;
  int tries = 0;
  // The writer's "uid", an upsert's "onConflict" (and "ignoreDuplicates"), a requeued
  // conflict's "autoTries", the action of a write made with others (Outbox::kActionKey).
  QJsonObject extra;
};

namespace Outbox {
// Pseudo table of file uploads.
inline const QString kStorageTable = QStringLiteral("_storage");
// Writes the backend refuses for these tables are dropped, never kept as conflicts.
const QStringList &droppedTables();
// The writes one user action makes together (a stay's extension and its change-log row, a
// check-in and its room's status) carry the action's id under this key of their extra
// values. Once the backend refuses one of them, the later ones are not sent: they wait among
// the conflicts beside it (code kHeldCode), and are dropped or queued again with it. An entry
// without the key stands alone (entries queued before the key existed among them).
inline const QString kActionKey = QStringLiteral("act");
// The code of a conflict held back, unsent, beside a refused write of its action.
inline const QString kHeldCode = QStringLiteral("HELD");
// An update made from a state the desk read (LocalQuery::whenStill) names the columns of that
// state under this key of its extra values; the state itself is among its filters. The backend
// applying such an update to no row means the row was changed elsewhere meanwhile: the update
// is refused (kStaleCode), unless the row already holds what it sets (its earlier send arrived
// and the answer was lost).
inline const QString kConditionKey = QStringLiteral("cond");
// The code of an update refused because its row no longer holds the state it was made from.
inline const QString kStaleCode = QStringLiteral("STALE");
// The columns of the state an update was made from; empty for any other entry.
QStringList conditionOf(const QJsonObject &extra);
// An update made from a state (kConditionKey) counts under this key of its extra values the
// sends of it that left with no answer (a time-out, a reset, a stop in mid-flight): each is
// recorded, durably, before the request leaves, and taken back when the request is known not
// to have left or to have been refused. Only such an update whose count is above zero may have
// been applied already by its own earlier send.
inline const QString kLeftKey = QStringLiteral("left");
int leftUnanswered(const QJsonObject &extra);
// The entry's outcome hangs on whether an earlier send of it arrived: sends are counted.
bool countsSends(const OutboxEntry &entry);
// The code of the first write held after an update that found its row already holding what it
// sets, with a lost answer of its own earlier send, where nothing tells whether that send or
// another desk made the change: the writes tied to it wait for the person to look.
inline const QString kUnsureCode = QStringLiteral("UNSURE");
// A write of an action (kActionKey) that changes one row from no state of its own names under
// this key what the columns it sets held here before it ({"status": "occupied"}).
inline const QString kWasKey = QStringLiteral("was");
// Once an earlier send of its action's update is taken as arrived (its answer lost), such a
// write goes made from what it names (kConditionKey, with this key set): the backend's row may
// have moved on since, by another desk, and a later change is never laid over. Applied to no
// row, it yields: the row stands as the backend holds it.
inline const QString kYieldsKey = QStringLiteral("yields");
bool yields(const QJsonObject &extra);
// The action id in an entry's or conflict's extra values; empty when it has none.
QString actionOf(const QJsonObject &extra);
// What LocalDb::holdBack did with an entry.
enum class Hold {
  Send, // nothing holds it back
  Held, // moved beside a conflict of its action
  Gone, // no longer queued: it was moved beside a refused write of its action meanwhile
};
// A conflict is queued again by itself at most this many times.
constexpr int kMaxAutoTries = 3;
// Skipped upserts kept a table (LocalDb::settleSkipped).
constexpr int kMaxSkipped = 100;
// Longest last-error text kept on an entry.
constexpr int kMaxErrorLength = 400;
// Sets up the outbox and conflict counts on a freshly opened connection: a
// temporary table kept by temporary triggers, so a write and its count change
// commit or roll back together, and nothing is added to the file (older files
// and backups need nothing). Counted from the tables once per opening.
void prepareCounts(SqliteDb &db);
// Changes each time the store is opened again (a reopen, a restored backup):
// entries read before then may be gone.
quint64 storeGeneration();
// Entries of that user or of nobody, on a given connection.
int countOwn(SqliteDb &db, const QString &userId);

// The documents that queued entries change, whoever queued them: an insert's or upsert's row
// by its conflict columns (its table's key columns when it names none), an update's or
// delete's by its filters. Only equality and list filters narrow what an entry changes, and
// not on a column the update itself sets nor on one of the state it was made from: an entry is
// never taken to change fewer documents than it does.
class QueuedDocs {
public:
  void add(const OutboxEntry &entry);
  // The document holding that row, as stored here or as the backend has it, is one an entry
  // changes.
  bool touches(const QString &table, const Row &row) const;
  // Per entry of the table, the filters under which the store finds the documents it changes
  // (LocalDb::candidates; touches() decides).
  QList<QList<BackendFilter>> lookups(const QString &table) const;

private:
  // Each column holds one of its values.
  using Match = QList<std::pair<QString, QJsonArray>>;
  QHash<QString, QList<Match>> byTable_;
};
} // namespace Outbox
