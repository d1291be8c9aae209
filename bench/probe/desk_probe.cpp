// Loads the front desk the way a fresh start does and prints what it cost:
//   vel_desk_probe make <folder> <years>   stores the benchmark hotel there
//   vel_desk_probe load <folder>           opens it, loads the desk controller
//   vel_desk_probe raw <folder>            reads the same documents straight from SQLite
// "load" prints the open and load times, the longest time the event loop
// waited between two turns, and the process's peak resident memory.
#include "hotel/bench_await.h"
#include "hotel/bench_hotel.h"

#include "features/hotel_common/hotel_tables.h"
#include "features/stays/hs_controller.h"
#include "offline/local_db.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTimer>

#include <qcoro/qcorotask.h>
#include <sqlite3.h>

#include <cstdio>

namespace {

// Where the program keeps its replica when the user's data folder is <folder>/data.
QString replicaOf(const QString &folder) {
  return QDir(folder).filePath(QStringLiteral("data/") + LocalDb::kFolderName);
}

// "VmHWM" (peak), "VmRSS" (now) or "RssAnon" (private, without the mapped
// database file's pages) of this process, in KiB.
long statusKiB(const char *field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(qstrlen(field) + 1).trimmed().split(' ')[0].toLong();
  return -1;
}

int load(const QString &folder) {
  QElapsedTimer clock;
  clock.start();
  qint64 longest = 0;
  qint64 last = 0;
  QTimer beat;
  beat.setInterval(2);
  QObject::connect(&beat, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  beat.start();

  const qint64 t0 = clock.elapsed();
  BenchAwait::await(LocalDb::init()); // as the program starts: the checks off the event loop
  if (QDir(LocalDb::dir()) != QDir(replicaOf(folder))) return 3;
  const qint64 opened = clock.elapsed();
  longest = std::max(longest, opened - last);
  last = opened;
  HsController desk;
  BenchAwait::await(desk.init(BenchHotel::kHotel));
  const bool ok = !desk.reservations.isEmpty();
  const qint64 loaded = clock.elapsed();
  longest = std::max(longest, loaded - last);
  std::printf(
      "{\"open_ms\": %lld, \"load_ms\": %lld, \"first_load_ms\": %lld, "
      "\"longest_stall_ms\": %lld, \"peak_kib\": %ld, \"rss_kib\": %ld, \"private_kib\": %ld, "
      "\"reservations\": %lld, \"ok\": %s}\n",
      (long long)(opened - t0), (long long)(loaded - opened), (long long)(loaded - t0),
      (long long)longest, statusKiB("VmHWM:"), statusKiB("VmRSS:"), statusKiB("RssAnon:"),
      (long long)desk.reservations.size(), ok ? "true" : "false");
  return ok ? 0 : 1;
}

int make(const QString &folder, int years) {
  LocalDb::initAt(replicaOf(folder));
  const BenchHotel::Made made = BenchHotel::make(years);
  LocalDb::close();
  std::printf("{\"years\": %d, \"docs\": %d, \"stays\": %d}\n", years, made.docs, made.stays);
  return 0;
}

// Every document of the tables the load reads, JSON parsed (sealed documents
// are read, not opened).
int raw(const QString &folder) {
  QElapsedTimer clock;
  clock.start();
  sqlite3 *db = nullptr;
  sqlite3_open_v2(QDir(replicaOf(folder)).filePath("vel.db").toUtf8().constData(), &db,
                  SQLITE_OPEN_READONLY, nullptr);
  QString sql = "SELECT json FROM docs WHERE tbl IN (";
  for (int i = 0; i < BenchHotel::loadTables().size(); ++i)
    sql += (i ? ",'" : "'") + BenchHotel::loadTables()[i] + "'";
  sql += ")";
  sqlite3_stmt *stmt = nullptr;
  sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr);
  long rows = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
    const int size = sqlite3_column_bytes(stmt, 0);
    if (size > 0 && text[0] == '{') QJsonDocument::fromJson(QByteArray::fromRawData(text, size));
    ++rows;
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  std::printf("{\"raw_ms\": %lld, \"rows\": %ld}\n", (long long)clock.elapsed(), rows);
  return 0;
}
} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s make <folder> <years> | load <folder> | raw <folder>\n",
                 argv[0]);
    return 2;
  }
  const QString mode = QString::fromLocal8Bit(argv[1]);
  const QString folder = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
  // The device key that seals documents lives beside the replica.
  qputenv("XDG_CONFIG_HOME", QDir(folder).filePath("config").toUtf8());
  qputenv("XDG_DATA_HOME", QDir(folder).filePath("data").toUtf8());
  QApplication app(argc, argv);
  registerHotelTables();
  if (mode == QLatin1String("make") && argc > 3) return make(folder, atoi(argv[3]));
  if (mode == QLatin1String("load")) return load(folder);
  if (mode == QLatin1String("raw")) return raw(folder);
  return 2;
}
