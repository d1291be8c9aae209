#pragma once

#include "offline/outbox.h"
#include "offline/row.h"

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

// What the sync centre settles on this device: the operations the backend
// refused (conflicts), those waiting to be sent, and the database backups.
// The outcome of a backup or restore is the sentence the user reads.
class SyncCenterService {
public:
  SyncCenterService() = delete;

  // Whether the signed-in user may drop conflicts and handle backups: a
  // manager, the hotel's owner, or staff allowed the settings. Nobody signed
  // in: false.
  static bool allowed();

  static Rows conflicts();
  // The same by action, newest first: a refused write, then the writes of its action held
  // beside it unsent (Outbox::kHeldCode), oldest first. A conflict of no action is alone.
  static QList<Rows> conflictsByAction();
  static int conflictCount();
  // The conflicts the backend refused: not the writes held beside them (Outbox::kHeldCode),
  // which it never answered, nor those left unsent for the person to look at
  // (Outbox::kUnsureCode), which it never saw.
  static int refusedCount();
  static int refusedCount(const Rows &conflicts);
  // Those left unsent for the person to look at (Outbox::kUnsureCode).
  static int unsureCount(const Rows &conflicts);
  // The ids of that table's rows whose write the backend refused or holds beside a refused
  // write of its action, among those conflicts (read once by a reader of several tables):
  // stored on this device only, never done on the backend.
  static QSet<QString> unsentIds(const QString &table, const Rows &conflicts);
  // Of those, the ids of the rows the backend never saw (no write of them was refused), each
  // with why it waits: Outbox::kUnsureCode when a write of it waits for the person to look,
  // else Outbox::kHeldCode, held beside a refused write of its action.
  static QHash<QString, QString> neverSentIds(const QString &table, const Rows &conflicts);
  // The ids of the rows this device inserted into that table whose insert the backend refused
  // or holds: they are on this device only, and count in no figure.
  static QSet<QString> unsentInserts(const QString &table);
  // Queued again to be sent; a conflict with the others of its action.
  static void retryAll();
  static void retry(qint64 id);
  // Dropped from this device for good; a conflict with the others of its action. At once, the
  // rows their inserts added here leave the replica with them (LocalDb::deleteConflict: not a
  // row the backend may hold) and their tables are told; then the rows they changed are read
  // back as the backend holds them (OfflineSync::restoreIgnored), when online.
  static QCoro::Task<void> ignoreAll();
  static QCoro::Task<void> ignore(qint64 id);

  static QList<OutboxEntry> pending();
  static int pendingCount();

  // Newest first.
  static QList<QFileInfo> backups();
  static QString dataFolder();

  // "تم الحفظ: <path>" or "تعذّر الحفظ: <why>"; the copy is made on a thread
  // of its own.
  static QCoro::Task<QString> backupNow();
  // A copy named for now in that folder.
  static QCoro::Task<QString> backupToFolder(QString folder);

  struct RestoreOutcome {
    bool restored = false;
    QString message;
  };
  // Copies the current state first; without that copy nothing is replaced.
  static RestoreOutcome restore(const QString &file);
};
