#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Copies of the local database in the backups folder: one a day at start-up,
// the newest 14 kept; also on demand and before a restore.
class AutoBackup {
public:
  AutoBackup() = delete;

  static constexpr int kKeep = 14;

  // The daily copy at start-up, made by backupApart: start-up waits for it
  // while the window's thread stays free. Never throws.
  static QCoro::Task<void> run(QDateTime now);

  // Backup files of the backups folder, newest first; empty without the folder.
  static QList<QFileInfo> list();
  // The newest backup file, the one a damaged replica is restored from.
  static std::optional<QFileInfo> latest();

  // "vel_backup_2025-03-07T09-15-42.db": that instant as the names' clock reads it.
  static QString fileName(const QDateTime &instant);
  // The clock backup names are read on. The application sets the hotel's at its start, so that
  // a name reads as the time the sync centre shows beside it; an empty one (the default) puts
  // the device's back.
  static void setNameClock(std::function<QDateTime(const QDateTime &)> clock);

  // Writes a compacted copy of the open database to target (the backups folder
  // under fileName(now) when empty) and returns the path written. An existing
  // file there is replaced. Throws on failure.
  static QString backup(const QString &target = {});
  // The same copy made on a thread of its own, through a connection of its
  // own to the file: copying a large file never holds the window's thread.
  // What backup() throws comes out of the await.
  static QCoro::Task<QString> backupApart(QString target = {});

  // Replaces the database by the copy at path and reopens it. The copy is
  // checked first; when anything fails after the current database was closed,
  // the previous database is opened again. Throws LocalDbError with a message
  // ready to show; the program is never left without an open database, unless
  // it was damaged: then it stays closed until a restore succeeds, and the
  // damaged file is kept beside the restored one as "vel.db.damaged".
  static void restore(const QString &path);
};
