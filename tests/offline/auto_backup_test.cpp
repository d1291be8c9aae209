#include "support/time_zone.h"
#include "test_support.h"

#include "offline/auto_backup.h"
#include "offline/local_db.h"
#include "offline/sync_center_service.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QString backups() {
  return QDir(LocalDb::dir()).filePath(QStringLiteral("backups"));
}

// A backup file whose modification time is `ageSecs` before now.
void oldBackup(const QDateTime &now, qint64 ageSecs, int n = 0) {
  const QString path =
      QDir(backups()).filePath(QStringLiteral("old_%1.db").arg(n, 2, 10, QChar('0')));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
  f.flush();
  f.setFileTime(now.addSecs(-ageSecs), QFileDevice::FileModificationTime);
}

int backupCount() {
  return int(AutoBackup::list().size());
}

Row row(const char *id) {
  return Row{{"id", id}, {"name", "غرفة"}};
}

} // namespace

TEST(AutoBackup, FileNameIsTheLocalTimeWithDashes) {
  const QDateTime t(QDate(2025, 3, 7), QTime(9, 15, 42, 500), Qt::LocalTime);
  EXPECT_EQ(AutoBackup::fileName(t), "vel_backup_2025-03-07T09-15-42.db");
}

// The application reads names on the hotel's clock (UTC+2 here) whatever the device's zone: a
// backup's name says the time the sync centre shows beside it.
TEST(AutoBackup, FileNameIsOnTheClockTheApplicationSets) {
  const test::TimeZone device("XST-9");
  const QDateTime instant(QDate(2025, 3, 7), QTime(7, 15, 42), Qt::UTC);
  EXPECT_EQ(AutoBackup::fileName(instant), "vel_backup_2025-03-07T16-15-42.db");
  AutoBackup::setNameClock([](const QDateTime &t) { return t.toOffsetFromUtc(2 * 3600); });
  EXPECT_EQ(AutoBackup::fileName(instant), "vel_backup_2025-03-07T09-15-42.db");
  AutoBackup::setNameClock(nullptr);
}

TEST(AutoBackup, DailyCopyIsDueAfterTwentyFourWholeHours) {
  struct Case {
    qint64 newestAge;
    int expected;
  } cases[] = {{-1, 1}, {24 * 3600 - 60, 1}, {24 * 3600, 2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "newest age " << c.newestAge);
    test::FreshDb db;
    const QDateTime now = QDateTime::currentDateTime();
    if (c.newestAge >= 0) oldBackup(now, c.newestAge);
    test::await(AutoBackup::run(now));
    EXPECT_EQ(backupCount(), c.expected) << "newest age " << c.newestAge;
  }
}

TEST(AutoBackup, TrimsToTheNewestFourteenBeforeAddingTheDueCopy) {
  test::FreshDb db;
  const QDateTime now = QDateTime::currentDateTime();
  for (int i = 0; i < 20; ++i)
    oldBackup(now, (30 + i) * 24 * 3600, i); // old_00 is the newest
  test::await(AutoBackup::run(now));
  const auto files = AutoBackup::list();
  ASSERT_EQ(files.size(), 15);
  EXPECT_TRUE(files.first().fileName().startsWith("vel_backup_"));
  EXPECT_EQ(files.last().fileName(), "old_13.db");
  test::await(AutoBackup::run(now)); // no copy due now; trims to 14
  EXPECT_EQ(backupCount(), 14);
}

TEST(AutoBackup, CopyRestoresEverythingIncludingAPathWithAQuote) {
  test::FreshDb db;
  LocalDb::put("hotel_rooms", "r1", row("r1"));
  LocalDb::put("hotel_stays", "s1", row("s1")); // sealed table
  LocalDb::setMeta("lastSync", QStringLiteral("2025-01-01T10:00:00"));
  const QString folder = QDir(LocalDb::dir()).filePath(QStringLiteral("it's here"));
  QDir().mkpath(folder);
  const QString target = QDir(folder).filePath(QStringLiteral("copy.db"));
  EXPECT_EQ(AutoBackup::backup(target), target);
  EXPECT_EQ(AutoBackup::backup(target), target); // an existing target is replaced

  LocalDb::put("hotel_rooms", "r2", row("r2"));
  AutoBackup::restore(target);
  ASSERT_TRUE(LocalDb::isOpen());
  EXPECT_EQ(LocalDb::all("hotel_rooms").size(), 1);
  ASSERT_EQ(LocalDb::all("hotel_stays").size(), 1);
  EXPECT_EQ(LocalDb::all("hotel_stays").first().value("id").toString(), "s1");
  EXPECT_EQ(LocalDb::getMeta("lastSync"), QStringLiteral("2025-01-01T10:00:00"));
  EXPECT_FALSE(QFile::exists(LocalDb::dbPath() + ".previous"));
}

TEST(AutoBackup, RestoreRefusesABadFileAndKeepsTheCurrentDatabase) {
  test::FreshDb db;
  LocalDb::put("hotel_rooms", "r1", row("r1"));
  const QString dir = LocalDb::dir();

  QFile junk(QDir(dir).filePath("junk.db"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write(QByteArray(8192, 'z'));
  junk.close();

  const QString foreign = QDir(dir).filePath("foreign.db");
  {
    SqliteDb other = SqliteDb::open(foreign);
    other.exec("CREATE TABLE docs(a TEXT); CREATE TABLE stuff(b TEXT);");
  }

  for (const QString &bad : {junk.fileName(), foreign, QDir(dir).filePath("missing.db")}) {
    try {
      AutoBackup::restore(bad);
      ADD_FAILURE() << "accepted " << bad.toStdString();
    } catch (const LocalDbError &e) {
      EXPECT_FALSE(e.message().isEmpty());
    }
    ASSERT_TRUE(LocalDb::isOpen());
    EXPECT_EQ(LocalDb::all("hotel_rooms").size(), 1);
  }
}

TEST(AutoBackup, FailedReopenPutsThePreviousDatabaseBack) {
  test::FreshDb db;
  LocalDb::put("hotel_rooms", "r1", row("r1"));
  const QString copy = QDir(LocalDb::dir()).filePath("copy.db");
  AutoBackup::backup(copy);
  LocalDb::put("hotel_rooms", "r2", row("r2"));
  // The reopen fails when the data folder cannot hold the files folder any more.
  const QString files = QDir(LocalDb::dir()).filePath("files");
  QDir(files).removeRecursively();
  QFile blocker(files);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_THROW(AutoBackup::restore(copy), LocalDbError);
  ASSERT_TRUE(LocalDb::isOpen());
  EXPECT_EQ(LocalDb::all("hotel_rooms").size(), 2);
}

// The copy made apart (start-up, the sync centre) is a sound database holding
// what was committed; a copy that cannot be written says why and leaves
// nothing behind.
TEST(AutoBackup, CopyApartIsSoundAndAFailureIsReported) {
  test::FreshDb db;
  LocalDb::put("hotel_rooms", "r1", row("r1"));
  LocalDb::put("hotel_stays", "s1", row("s1"));
  const QString target = QDir(LocalDb::dir()).filePath(QStringLiteral("apart.db"));
  EXPECT_EQ(test::await(AutoBackup::backupApart(target)), target);
  {
    SqliteDb copy = SqliteDb::open(target);
    auto ic = copy.prepare(QStringLiteral("PRAGMA integrity_check"));
    ASSERT_TRUE(ic.step());
    EXPECT_EQ(ic.text(0), "ok");
    auto n = copy.prepare(QStringLiteral("SELECT count(*) FROM docs WHERE tbl IS NOT NULL"));
    ASSERT_TRUE(n.step());
    EXPECT_EQ(n.int64(0), 2);
  }

  const QString saved = test::await(SyncCenterService::backupNow());
  ASSERT_EQ(AutoBackup::list().size(), 1);
  EXPECT_EQ(saved, "تم الحفظ: " + AutoBackup::list().first().filePath());

  const QString missing = QDir(LocalDb::dir()).filePath(QStringLiteral("no/such/folder"));
  EXPECT_ANY_THROW(test::await(AutoBackup::backupApart(QDir(missing).filePath("x.db"))));
  EXPECT_TRUE(test::await(SyncCenterService::backupToFolder(missing)).startsWith("تعذّر الحفظ: "));
  EXPECT_FALSE(QDir(missing).exists());
  EXPECT_EQ(LocalDb::all("hotel_rooms").size(), 1);
}
