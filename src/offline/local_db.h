#pragma once

#include "offline/outbox.h"
#include "offline/row.h"
#include "platform/backend/backend_filter.h"
#include "platform/sqlite/sqlite_db.h"

#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

// The database could not be prepared at start-up; the message is ready to show.
class LocalDbError : public std::runtime_error {
public:
  explicit LocalDbError(const QString &message, bool damaged = false)
      : std::runtime_error(message.toStdString()), damaged_(damaged) {}
  QString message() const { return QString::fromStdString(what()); }
  // The file is damaged: restoring a backup is the way out.
  bool isDamaged() const { return damaged_; }

private:
  bool damaged_;
};

// Tells, once per damage, that the open replica was found damaged. From then
// on every read and write of the store fails with the damaged message, until
// a backup is restored.
class LocalDbHealth : public QObject {
  Q_OBJECT
public:
  static LocalDbHealth &instance();

signals:
  void damaged();
};

// The device's replica of the hotel's tables and the program's own store
// (outbox, conflicts, meta), in one SQLite file opened once per process.
// All members are static; nothing here is ever instantiated.
class LocalDb {
public:
  LocalDb() = delete;

  static inline const QString kFolderName = QStringLiteral("ZentavoVEL");

  // Prepares the data folder inside the per-user application-support folder
  // and opens the database. Throws LocalDbError; isDamaged() when the file is
  // damaged (a quick check of every page), or empty or missing although this data folder
  // was used before (its pepper or a backup exists).
  static QCoro::Task<void> init();
  // The same, on an explicit data folder (tests and tools).
  static void initAt(const QString &dataFolder);
  // While init() runs: the share of the documents whose indexed columns are
  // being filled after an update (from 0 to 1), or none when no such work runs.
  static std::optional<double> openProgress();
  static bool isOpen();
  // The replica was found damaged, at start or by any later read or write.
  static bool isDamaged();
  // "The local database file is damaged...", ready to show.
  static QString damagedMessage();

  static QString dir();
  static QString dbPath();

  // Secret keys ("users", "rt:*", "rtk:*") are sealed to the device.
  static std::optional<QString> getMeta(const QString &key);
  // Empty value deletes the key. Returns false, and leaves the stored value as
  // it was, when a secret cannot be sealed: secrets are never stored in the clear.
  static bool setMeta(const QString &key, const std::optional<QString> &value);
  static bool isSecretKey(const QString &key);

  // Stores one document, its indexed columns beside it.
  static void put(const QString &table, const QString &key, const Row &row);
  // Every document of the table, in the store's order (by key).
  static Rows all(const QString &table);
  // The documents whose column equals one of the values (ValueRules::equals),
  // in the store's order.
  static Rows allWhere(const QString &table, const QString &column, const QJsonArray &values);
  // Called with the key and the stored JSON text of each document found, the text opened but
  // not decoded (empty when it does not open); both valid only during the call.
  using TextVisit = std::function<void(QByteArrayView key, const QByteArray &json)>;
  // The table's documents, or only those of the given keys, as stored, in no set order: for
  // comparing many rows with the documents held without decoding these (a document whose
  // text is the row's JsonText::encode holds that row).
  static void visitTexts(const QString &table, const std::optional<QStringList> &keys,
                         const TextVisit &fn);
  // The documents that may pass every filter, in the store's order: the
  // filters on the table's key or indexed columns narrow the read in SQLite
  // (the one that leaves the fewest documents drives it); the caller checks
  // every filter on what comes back.
  static Rows candidates(const QString &table, const QList<BackendFilter> &filters);
  // The named columns of the same documents, one row of cells each (a
  // missing column undefined), in the order they are found, read from the
  // stored texts as they come without decoding them whole or keeping them in
  // memory: for reads of many documents that need a few columns.
  static ColumnTable columns(const QString &table, const QList<BackendFilter> &filters,
                             const QStringList &names);
  // The keys of the same documents, none of them decoded: for a read that
  // needs only which documents may pass.
  static QStringList candidateKeys(const QString &table, const QList<BackendFilter> &filters);
  static void replaceTable(const QString &table, const QList<std::pair<QString, Row>> &docs);

  // Where a pull stores what it fetched.
  class Writer {
  public:
    virtual ~Writer() = default;
    virtual void put(const QString &table, const QString &key, const Row &row) = 0;
    virtual void remove(const QString &table, const QString &key) = 0;
    virtual void replaceTable(const QString &table, const QList<std::pair<QString, Row>> &docs) = 0;
    virtual bool setMeta(const QString &key, const std::optional<QString> &value) = 0;
    // Entries of that user or of nobody waiting in the outbox.
    virtual int outboxCountOwn(const QString &userId) = 0;
  };
  // The store itself, for use inside tx().
  static Writer &here();
  // Runs fn on another thread through a second connection to the file, for
  // writes that would hold the window for long (a whole pull). The writes
  // are committed in short slices, each its own transaction, and a write of
  // this thread that waits for the file passes between two of them; a replaced
  // table keeps every document whole and none missing meanwhile. From each
  // commit on the documents of the tables written are read afresh. Every
  // slice after the first begins by asking goOn (when given) whether to go
  // on: when it says no, the writes end there and the task gives false.
  // fn's error rolls back the slice it met and comes out of the task; so does
  // a reopen of the store meanwhile.
  static QCoro::Task<bool> writeApart(std::function<void(Writer &)> fn,
                                      std::function<bool(Writer &)> goOn = {});

  // --- History of document writes (this process only) ---
  struct DocChange {
    QString table;
    QString key;
    std::optional<Row> before; // absent: there was no document
    std::optional<Row> after;  // absent: removed
  };
  // A point in the history. What a write apart committed since the last read counts as
  // written before it.
  static quint64 changeMark();
  // Every put and remove since the mark, oldest first (a write later rolled
  // back stays listed); none when that cannot be told: a table was replaced,
  // documents changed around this class, the database was reopened, or more
  // writes happened than are remembered.
  static std::optional<QList<DocChange>> changesSince(quint64 mark);
  // Goes up with every document written and every entry queued through the store's own
  // connection, before the write; readable from any thread (a write apart's goOn).
  static quint64 localWrites() { return localWrites_; }
  // --- Outbox and conflicts (outbox.cpp) ---
  // Queues one write inside the caller's transaction; "uid" in extra is set to
  // the signed-in user id. Returns the new entry's seq.
  static qint64 enqueue(const QString &table, const QString &op, const QJsonValue &payload,
                        const QJsonArray &filters, const QJsonObject &extra = {});
  // Whether this desk added the row of that key to a table whose rows record a deed
  // (TableEntry::deedColumns): queued here, whether sent since or not. Only such tables are
  // noted, for as long as the file lives.
  static bool addedHere(const QString &table, const QString &key);
  // At most limit entries after that seq, oldest first.
  static QList<OutboxEntry> outboxAfter(qint64 afterSeq, int limit);
  // Every entry, oldest first.
  static QList<OutboxEntry> outbox();
  static void removeOutbox(qint64 seq);
  // In one transaction.
  static void removeOutbox(const QList<qint64> &seqs);
  // Counts a failed try; the error is cut to its first 400 characters.
  static void bumpTry(qint64 seq, const QString &error);
  // Before an entry that counts its sends (Outbox::countsSends) is sent: one more send that
  // may arrive (Outbox::kLeftKey), on the disk before this returns.
  static void markLeaving(qint64 seq);
  // The send just marked is known not to have been applied: it never left, or the backend
  // answered that it applied it nowhere.
  static void markNotLeft(qint64 seq);
  // One transaction, for an update found already applied where nothing tells whose send
  // applied it: the entry goes, and the later entries of its action still queued wait among
  // the conflicts, the first with code Outbox::kUnsureCode and that error, the others held
  // beside it.
  static void settleUnsure(const OutboxEntry &entry, const QString &error);
  // One transaction, for an update found already applied by an earlier send of its own: the
  // entry goes, and the later updates of its action still queued that name what their row held
  // before them (Outbox::kWasKey) go made from that (Outbox::kYieldsKey).
  static void settleArrived(const OutboxEntry &entry);
  // One transaction: records the conflict, removes the outbox row. The other entries of the
  // entry's action (Outbox::kActionKey) still queued move beside it, held (Outbox::kHeldCode).
  static void moveToConflict(const OutboxEntry &entry, const QString &code, const QString &error);
  // Before an entry is sent, one transaction: an entry of an action that is no longer queued
  // is Gone; one whose action already has a write among the conflicts moves beside it, held,
  // and is Held. Any other entry is to Send (an entry of no action without looking).
  static Outbox::Hold holdBack(const OutboxEntry &entry);
  // One transaction, for an upsert the backend skipped because it already held
  // another row (`held`) on the conflict columns: the document the entry wrote
  // and the entry go, and both rows are kept for the area that wrote it (the
  // newest Outbox::kMaxSkipped of a table).
  static void settleSkipped(const OutboxEntry &entry, const Row &held);
  // What settleSkipped kept of the table, oldest first: "row" (the entry's
  // row) and "held" (the backend's).
  static Rows skippedWrites(const QString &table);
  // Forgets what was kept of the table's row with that key.
  static void forgetSkipped(const QString &table, const QString &key);
  // Kept up to date by the store itself: no table is counted.
  static int outboxCount();
  // Entries of that user or of nobody.
  static int outboxCountOwn(const QString &userId);
  static int conflictCount();
  // Newest first; keys "id", "table", "op", "payload", "filters", "extra", "code",
  // "error", "created_at", "failed_at".
  static Rows conflicts();
  // The ids of the rows inserted here into that table whose insert the backend refused or holds
  // beside a refused write: on this device only, never recorded. Readable in a read apart.
  static QSet<QString> unsentInserts(const QString &table);
  // The conflict and the others of its action (Outbox::kActionKey) go together, in one
  // transaction with the documents of their inserts that the backend never recorded, as far as
  // this desk can tell: not an insert it refused as a duplicate (its row may be there, sent
  // before), not an upsert's row, nor a row another write here still changes (queued, or among
  // the conflicts left).
  // Gives the writes ignored, each as it was queued (its seq the conflict's id).
  static QList<OutboxEntry> deleteConflict(qint64 id);
  static QList<OutboxEntry> deleteAllConflicts();
  // The conflict and the others of its action, oldest first, in one transaction.
  static void requeueConflict(qint64 id);
  static void requeueAllConflicts();
  // Queues again the conflicts of that user (every user when empty) that were
  // not yet retried automatically three times, but an update refused for the state it was made
  // from (Outbox::kStaleCode); returns how many. A write held
  // beside a refused one of its action goes when that one goes.
  static int requeueAutoConflicts(const QString &userId);
  // Deletes the conflicts of the dropped tables (not those held for their action); returns
  // how many.
  static int purgeUselessConflicts();

  // Removes one document.
  static void remove(const QString &table, const QString &key);
  // Runs fn in one transaction; rolls back and rethrows fn's own error.
  static void tx(const std::function<void()> &fn);

  // <data folder>/files/<bucket>/<object path>. Throws std::invalid_argument
  // for a bucket or object path that would leave the bucket's folder.
  static QString filePath(const QString &bucket, const QString &objectPath);

  // Document sealing ("e1:") for the sensitive tables.
  static const QStringList &sealedTables();
  static bool isSealedTable(const QString &table);
  static QString seal(const QString &table, const QString &json);
  static QByteArray seal(const QString &table, const QByteArray &json);
  // Plain text passes unchanged; a sealed text that does not open is empty.
  static std::optional<QByteArray> unseal(const QByteArray &stored);

  // The open connection, for the other parts of the store (outbox, backups).
  static SqliteDb &db();
  // Closes and reopens the file at dbPath (restore of a backup).
  static void reopen();
  static void close();

  // Closes the database and forgets every cached path and key.
  static void resetForTests();

private:
  // Notes the keys of the rows an insert or upsert of a deed table adds (addedHere).
  static void noteOwnRows(const QString &table, const QString &op, const QJsonValue &payload);
  static inline std::atomic<quint64> localWrites_{0};
};
