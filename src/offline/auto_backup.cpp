#include "offline/auto_backup.h"

#include "offline/local_db.h"
#include "platform/sqlite/sqlite_db.h"
#include "platform/system/worker_thread.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

QString backupsDir() {
  return QDir(LocalDb::dir()).filePath(QStringLiteral("backups"));
}

// Oldest first by modification time.
QList<QFileInfo> backupsOldestFirst() {
  QDir dir(backupsDir());
  if (!dir.exists()) return {};
  QList<QFileInfo> files;
  for (const QFileInfo &fi : dir.entryInfoList(QDir::Files | QDir::Hidden))
    if (fi.filePath().endsWith(QLatin1String(".db"))) files.append(fi);
  std::stable_sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
    return a.lastModified() < b.lastModified();
  });
  return files;
}

// The columns each of the four tables must have, as the program creates them.
// A copy made by an earlier version has the documents without their indexed
// columns; opening it adds them.
const QStringList kEarlierDocs = {"tbl", "k", "json"};
const QList<std::pair<QString, QStringList>> &expectedTables() {
  static const QList<std::pair<QString, QStringList>> t = {
      {QStringLiteral("docs"),
       {"tbl", "k", "json", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7"}},
      {QStringLiteral("outbox"),
       {"seq", "tbl", "op", "payload", "filters", "extra", "created_at", "tries", "last_error"}},
      {QStringLiteral("conflicts"),
       {"id", "tbl", "op", "payload", "filters", "extra", "code", "error", "created_at",
        "failed_at"}},
      {QStringLiteral("meta"), {"k", "v"}},
  };
  return t;
}

const QString kNotABackup =
    QStringLiteral("الملف المختار ليس نسخة احتياطية صالحة لقاعدة بيانات هذا البرنامج.");

// Refuses a file that is not a sound database of this program.
void checkCopy(const QString &path) {
  try {
    SqliteDb db = SqliteDb::open(path);
    auto ic = db.prepare(QStringLiteral("PRAGMA integrity_check"));
    if (!ic.step() || ic.text(0) != QLatin1String("ok") || ic.step())
      throw LocalDbError(QStringLiteral("ملف النسخة الاحتياطية تالف ولا يمكن استعادته."));
    for (const auto &[table, columns] : expectedTables()) {
      auto st = db.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
      st.bind(1, table);
      QStringList cols;
      while (st.step())
        cols << st.text(0);
      const bool earlier = table == QLatin1String("docs") && cols == kEarlierDocs;
      if (cols != columns && !earlier) throw LocalDbError(kNotABackup);
    }
  } catch (const SqliteError &) {
    throw LocalDbError(kNotABackup);
  }
}

void removeDbFiles(const QString &path) {
  for (const char *suffix : {"", "-wal", "-shm", "-journal"})
    QFile::remove(path + QLatin1String(suffix));
}

// Moves a database file with its companions; files that do not exist (a
// replica deleted from the folder) are skipped.
bool moveDbFiles(const QString &from, const QString &to) {
  removeDbFiles(to);
  for (const char *suffix : {"", "-wal", "-shm"}) {
    const QString f = from + QLatin1String(suffix);
    if (QFile::exists(f) && !QFile::rename(f, to + QLatin1String(suffix))) return false;
  }
  return true;
}

} // namespace

namespace {
std::function<QDateTime(const QDateTime &)> g_nameClock; // the window's thread only
} // namespace

void AutoBackup::setNameClock(std::function<QDateTime(const QDateTime &)> clock) {
  g_nameClock = std::move(clock);
}

QString AutoBackup::fileName(const QDateTime &instant) {
  const QDateTime shown = g_nameClock ? g_nameClock(instant) : instant.toLocalTime();
  const QString stamp = shown.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
  return QStringLiteral("vel_backup_") +
         QString(stamp).replace(QLatin1Char(':'), QLatin1Char('-')) + QStringLiteral(".db");
}

namespace {

// Waits this long for a write that holds the file's lock at the moment the
// copy begins (a slice of a pull written apart).
constexpr int kBusyMs = 5000;

// The target as given, or a file named for now in the backups folder; a file
// already there is removed first.
QString freeTarget(const QString &target) {
  const QString path =
      target.isEmpty()
          ? QDir(backupsDir()).filePath(AutoBackup::fileName(QDateTime::currentDateTime()))
          : target;
  if (QFile::exists(path) && !QFile::remove(path))
    throw LocalDbError(QStringLiteral("تعذّر استبدال الملف الموجود: %1").arg(path));
  return path;
}

// A compacted copy of the database file at `path`, through a connection of its
// own: in write-ahead-log mode it reads the last committed state while the
// program's connection goes on reading and writing.
void copyFile(const QString &dbPath, const QString &path) {
  SqliteDb db = SqliteDb::open(dbPath);
  db.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(kBusyMs));
  // The path is bound, never pasted into the statement.
  auto st = db.prepare(QStringLiteral("VACUUM INTO ?"));
  st.bind(1, path);
  st.run();
}

// The database to copy; throws when it is not open (or damaged).
QString openDbPath() {
  LocalDb::db();
  return LocalDb::dbPath();
}

// The daily copy is due: no backup yet, or the newest is 24 whole hours old.
bool dailyDue(const QList<QFileInfo> &oldestFirst, const QDateTime &now) {
  return oldestFirst.isEmpty() || oldestFirst.last().lastModified().secsTo(now) >= 24 * 3600;
}

// Deletes the oldest of the listed files down to kKeep.
void trim(QList<QFileInfo> files) {
  while (files.size() > AutoBackup::kKeep) {
    if (!QFile::remove(files.first().filePath())) return;
    files.removeFirst();
  }
}

} // namespace

QString AutoBackup::backup(const QString &target) {
  const QString db = openDbPath();
  const QString path = freeTarget(target);
  copyFile(db, path);
  return path;
}

QCoro::Task<QString> AutoBackup::backupApart(QString target) {
  const QString db = openDbPath();
  const QString path = freeTarget(target);
  const std::function<void()> copy = [db, path] { copyFile(db, path); };
  co_await onWorkerThread(copy);
  co_return path;
}

QCoro::Task<void> AutoBackup::run(QDateTime now) {
  try {
    if (!QDir(backupsDir()).exists()) co_return;
    const QList<QFileInfo> files = backupsOldestFirst();
    const QString inFolder;
    if (dailyDue(files, now)) co_await backupApart(inFolder);
    trim(files);
  } catch (...) {
  }
}

QList<QFileInfo> AutoBackup::list() {
  QList<QFileInfo> files = backupsOldestFirst();
  std::reverse(files.begin(), files.end());
  return files;
}

std::optional<QFileInfo> AutoBackup::latest() {
  const QList<QFileInfo> files = backupsOldestFirst();
  if (files.isEmpty()) return std::nullopt;
  return files.last();
}

void AutoBackup::restore(const QString &path) {
  if (!QFileInfo(path).isFile())
    throw LocalDbError(QStringLiteral("ملف النسخة الاحتياطية غير موجود: %1").arg(path));
  const QString dir = LocalDb::dir();
  const QString live = LocalDb::dbPath();
  const QString staged = live + QStringLiteral(".restore");
  const QString previous = live + QStringLiteral(".previous");

  // Check a private copy, so the file cannot change between the check and its use.
  removeDbFiles(staged);
  if (!QFile::copy(path, staged))
    throw LocalDbError(QStringLiteral("تعذّرت قراءة ملف النسخة الاحتياطية: %1").arg(path));
  try {
    checkCopy(staged);
  } catch (...) {
    removeDbFiles(staged);
    throw;
  }

  // A damaged replica does not open again; it stays closed, as it was.
  const bool damaged = LocalDb::isDamaged();
  const auto reopenPrevious = [damaged] {
    if (!damaged) LocalDb::reopen();
  };
  LocalDb::close();
  if (!moveDbFiles(live, previous)) {
    // Nothing was replaced: the current database stays.
    removeDbFiles(staged);
    reopenPrevious();
    throw LocalDbError(QStringLiteral("تعذّر استبدال قاعدة البيانات الحالية."));
  }
  try {
    if (!QFile::rename(staged, live))
      throw LocalDbError(QStringLiteral("تعذّر نسخ ملف النسخة الاحتياطية."));
    LocalDb::initAt(dir); // reopens and seals what is still plain
  } catch (const std::exception &e) {
    LocalDb::close();
    removeDbFiles(live);
    removeDbFiles(staged);
    moveDbFiles(previous, live);
    reopenPrevious(); // the previous file as it was; no folder work that could fail again
    throw LocalDbError(QStringLiteral("تعذّرت الاستعادة، وبقيت البيانات السابقة كما كانت: %1")
                           .arg(QString::fromUtf8(e.what())),
                       damaged);
  }
  // A damaged file is set aside, not deleted: what it still holds may be recovered.
  if (damaged)
    moveDbFiles(previous, live + QStringLiteral(".damaged"));
  else
    removeDbFiles(previous);
}
