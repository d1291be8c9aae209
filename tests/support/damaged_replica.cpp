/*
 * Builds a closed replica on disk and then damages its file directly, without going through the
 * database. usedReplica has to run first; the other two change the file it leaves, which must be
 * closed by then.
 */
#include "support/damaged_replica.h"

#include "offline/auto_backup.h"
#include "offline/local_db.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace test {

void usedReplica(const QString &dataFolder, bool withBackup) {
  LocalDb::initAt(dataFolder);
  LocalDb::tx([] {
    for (int i = 0; i < 300; ++i) {
      // Padded to three digits: 7 gives r007, 299 gives r299.
      const QString key = QStringLiteral("r%1").arg(i, 3, 10, QChar(u'0'));
      LocalDb::put("hotel_rooms", key, Row{{"id", key}, {"note", QString(3000, u'n')}});
    }
  });
  if (withBackup) AutoBackup::backup();
  LocalDb::resetForTests(); // the last connection's close moves the log into the file
}

void scrambleDataPages(const QString &dbPath) {
  constexpr qint64 kPage = 4096;
  QFile f(dbPath);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  const qint64 pages = f.size() / kPage;
  ASSERT_GT(pages, 40);
  QRandomGenerator random(7);
  QByteArray noise(kPage, Qt::Uninitialized);
  // With 100 pages this overwrites 50 to 99; the first 50 keep their bytes.
  for (qint64 page = pages / 2; page < pages; ++page) {
    for (char &c : noise)
      c = char(random.bounded(256));
    ASSERT_TRUE(f.seek(page * kPage));
    ASSERT_EQ(f.write(noise), kPage);
  }
}

void emptyFile(const QString &dbPath) {
  QFile f(dbPath);
  ASSERT_TRUE(f.resize(0));
}

} // namespace test
