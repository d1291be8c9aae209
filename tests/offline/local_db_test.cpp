/*
 * Checks the local store on real SQLite files in temporary folders: starting, sealing,
 * transactions, file paths and behaviour on damage. The tests write through LocalDb and then look
 * at the stored text with plain SQL, because a read through LocalDb would hide whether a value is
 * sealed. LocalDb is one static store for the whole process, so a test that opens it itself must
 * end with resetForTests, while the others hold a test::FreshDb. The damage tests prepare a
 * folder, spoil the database file and expect a refusal.
 */
#include "test_support.h"

#include "offline/local_db.h"
#include "platform/sqlite/sqlite_db.h"
#include "support/damaged_replica.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Reads the stored text itself, before LocalDb opens it, so a test can tell a sealed document from
// a plain one. A missing row gives an empty string, which looks the same as an empty stored text.
QString rawDoc(const QString &table, const QString &key) {
  auto st = LocalDb::db().prepare(QStringLiteral("SELECT json FROM docs WHERE tbl=? AND k=?"));
  st.bind(1, table).bind(2, key);
  return st.step() ? st.text(0) : QString();
}

// Gives a meta value in its stored form, before getMeta opens it. An empty result stands for a
// missing key.
QString rawMeta(const QString &key) {
  auto st = LocalDb::db().prepare(QStringLiteral("SELECT v FROM meta WHERE k=?"));
  st.bind(1, key);
  return st.step() ? st.text(0) : QString();
}

// Leaves out SQLite's own tables and sorts by name, so the result can be compared with a fixed
// list.
QStringList tableNames() {
  auto st =
      LocalDb::db().prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND "
                                           "name NOT LIKE 'sqlite_%' ORDER BY name"));
  QStringList names;
  while (st.step())
    names << st.text(0);
  return names;
}

TEST(LocalDb, FirstStartCreatesFoldersAndTheStoresTables) {
  test::TempFolder home;
  // Two levels of this path do not exist yet, so initAt has to create the parent folder too.
  const QString data = home.file(QStringLiteral("nested/ZentavoVEL"));
  LocalDb::initAt(data);
  EXPECT_TRUE(QFileInfo(data + "/files").isDir());
  EXPECT_TRUE(QFileInfo(data + "/backups").isDir());
  EXPECT_EQ(LocalDb::dbPath(), data + "/vel.db");
  EXPECT_EQ(tableNames(), (QStringList{"conflicts", "docs", "meta", "outbox", "own_rows"}));
  auto mode = LocalDb::db().prepare(QStringLiteral("PRAGMA journal_mode"));
  ASSERT_TRUE(mode.step());
  EXPECT_EQ(mode.text(0), QStringLiteral("wal"));
  // Runs while the temporary folder still exists, because home is destroyed only at the end of the
  // scope.
  LocalDb::resetForTests();
}

TEST(LocalDb, InitUsesTheProgramFolderInsideTheUserDataFolder) {
  // init chooses the folder itself and finishes asynchronously, so it is awaited before dir and
  // dbPath are asked.
  test::await(LocalDb::init());
  EXPECT_TRUE(LocalDb::dir().endsWith(QStringLiteral("/ZentavoVEL")));
  EXPECT_TRUE(QFileInfo::exists(LocalDb::dbPath()));
  LocalDb::resetForTests();
}

TEST(LocalDb, SecondStartOnlySealsPlainDocumentsOfSealedTables) {
  test::TempFolder home;
  LocalDb::initAt(home.path());
  // Documents written before sealing existed.
  for (const auto &[tbl, k] : {std::pair{"hotel_stays", "s1"}, std::pair{"hotel_rooms", "r1"}}) {
    // Plain SQL goes round put, so both documents are certain to lie unsealed in the file.
    auto st = LocalDb::db().prepare(QStringLiteral("INSERT INTO docs(tbl,k,json) VALUES(?,?,?)"));
    st.bind(1, QString::fromLatin1(tbl))
        .bind(2, QString::fromLatin1(k))
        .bind(3, QStringLiteral("{\"id\":\"%1\",\"n\":5}").arg(QString::fromLatin1(k)))
        .run();
  }
  // The second start on the same folder is the step under test. It must rewrite s1 with the e1:
  // prefix and leave r1 as it was, since hotel_rooms is not a sealed table.
  LocalDb::initAt(home.path());
  EXPECT_TRUE(rawDoc("hotel_stays", "s1").startsWith("e1:"));
  EXPECT_EQ(rawDoc("hotel_rooms", "r1"), QStringLiteral("{\"id\":\"r1\",\"n\":5}"));
  ASSERT_EQ(LocalDb::all("hotel_stays").size(), 1);
  // The value 5 survives the rewrite, so the sealed text opens back to the same document.
  EXPECT_EQ(LocalDb::all("hotel_stays").first().value("n").toInt(), 5);
  EXPECT_EQ(tableNames().size(), 5);
  LocalDb::resetForTests();
}

TEST(LocalDb, SecretMetaIsSealedAndOpensBack) {
  test::FreshDb db;
  ASSERT_TRUE(LocalDb::setMeta("users", QStringLiteral("[{\"id\":\"u1\"}]")));
  // Sealed meta values carry the prefix dp1:, while sealed documents carry e1:.
  EXPECT_TRUE(rawMeta("users").startsWith("dp1:"));
  EXPECT_EQ(LocalDb::getMeta("users"), QStringLiteral("[{\"id\":\"u1\"}]"));
  // Plain keys stay readable in the file.
  LocalDb::setMeta("lastSync", QStringLiteral("2026-01-01"));
  EXPECT_EQ(rawMeta("lastSync"), QStringLiteral("2026-01-01"));
}

TEST(LocalDb, PlainSecretOfAnOlderRunIsReturnedAndSealedByTheRead) {
  test::FreshDb db;
  LocalDb::db().exec(QStringLiteral("INSERT INTO meta(k,v) VALUES('rt:u1','token-1')"));
  EXPECT_EQ(LocalDb::getMeta("rt:u1"), QStringLiteral("token-1"));
  EXPECT_TRUE(rawMeta("rt:u1").startsWith("dp1:"));
  // The first read replaced the stored text, so this one has to open the sealed form and still
  // give the same token.
  EXPECT_EQ(LocalDb::getMeta("rt:u1"), QStringLiteral("token-1"));
}

TEST(LocalDb, DamagedSecretReadsAsAbsentAndStays) {
  test::FreshDb db;
  // The value has the sealed prefix but cannot be opened. The read must answer as for a missing
  // key, and it must neither delete nor rewrite the row.
  LocalDb::db().exec(QStringLiteral("INSERT INTO meta(k,v) VALUES('rtk:u1','dp1:AAAA')"));
  EXPECT_EQ(LocalDb::getMeta("rtk:u1"), std::nullopt);
  EXPECT_EQ(rawMeta("rtk:u1"), QStringLiteral("dp1:AAAA"));
}

TEST(LocalDb, NullMetaDeletesAndMissingKeyIsAbsent) {
  test::FreshDb db;
  LocalDb::setMeta("hasData:h1", QStringLiteral("1"));
  // Setting nullopt removes the key, so getMeta then answers as it does for a key that was never
  // set.
  LocalDb::setMeta("hasData:h1", std::nullopt);
  EXPECT_EQ(LocalDb::getMeta("hasData:h1"), std::nullopt);
  EXPECT_EQ(rawMeta("hasData:h1"), QString());
  EXPECT_EQ(LocalDb::getMeta("never"), std::nullopt);
}

TEST(LocalDb, AllAndReplaceTable) {
  test::FreshDb db;
  EXPECT_TRUE(LocalDb::all("hotel_rooms").isEmpty());
  // r0 is not in the list given below, so it must be gone afterwards: replaceTable swaps the whole
  // content of the table instead of merging into it.
  LocalDb::put("hotel_rooms", "r0", Row{{"id", "r0"}});
  LocalDb::tx([] {
    LocalDb::replaceTable("hotel_rooms", {{"r1", Row{{"id", "r1"}, {"no", "101"}}},
                                          {"r2", Row{{"id", "r2"}, {"no", "102"}}}});
  });
  const Rows rows = LocalDb::all("hotel_rooms");
  ASSERT_EQ(rows.size(), 2);
  QStringList ids;
  for (const Row &r : rows)
    ids << r.value("id").toString();
  // Sorted so that the check does not depend on the order in which all() returns the rows.
  ids.sort();
  EXPECT_EQ(ids, (QStringList{"r1", "r2"}));
  // Callers own the rows they get.
  Rows again = LocalDb::all("hotel_rooms");
  // Changes only this copy. The next all() must still give the stored room number, even if the
  // store keeps decoded rows between calls.
  again[0].insert("no", "999");
  EXPECT_NE(LocalDb::all("hotel_rooms")[0].value("no").toString(), QStringLiteral("999"));
}

// One document, and enough of them to be sealed on several threads at once
// while the first ones are stored: every one is stored once, sealed, with
// its indexed values, and the last pair of a key wins.
TEST(LocalDb, ReplaceTableSealsDocumentsOfSealedTables) {
  for (const int count : {1, 9000}) {
    SCOPED_TRACE(count);
    test::FreshDb db;
    QList<std::pair<QString, Row>> docs;
    for (int i = 0; i < count; ++i) {
      const QString id = QStringLiteral("b%1").arg(i);
      // i % 3 is zero for every third document starting with b0, and those are paid. Each total
      // differs, so a lost document shows in the sum.
      docs.append({id, Row{{"id", id}, {"total", 12.5 + i}, {"status", i % 3 ? "new" : "paid"}}});
    }
    // Stands before the other b0, which must win. If this pair won instead, there would be one
    // paid booking fewer and the sum would be 13.5 lower.
    docs.prepend({"b0", Row{{"id", "b0"}, {"total", -1}, {"status", "new"}}}); // replaced below
    LocalDb::tx([&docs] { LocalDb::replaceTable("bookings", docs); });
    const BackendFilter paid{BackendFilter::Op::Eq, "status", QJsonValue("paid"), false};
    // (count + 2) / 3 is a third rounded up: 1 for one document and 3000 for 9000.
    EXPECT_EQ(LocalDb::candidates("bookings", {paid}).size(), (count + 2) / 3);
    // Counts the stored texts that lack the sealed prefix, which reading through LocalDb could not
    // reveal.
    auto plain = LocalDb::db().prepare(
        QStringLiteral("SELECT count(*) FROM docs WHERE tbl='bookings' AND json NOT LIKE 'e1:%'"));
    ASSERT_TRUE(plain.step());
    EXPECT_EQ(plain.int64(0), 0);
    const Rows read = LocalDb::all("bookings");
    ASSERT_EQ(read.size(), count);
    double sum = 0;
    for (const Row &r : read)
      sum += r.value("total").toDouble();
    // The sum of 12.5 + i for i from 0 to count - 1. For 9000 documents that is 112500 + 40495500
    // = 40608000.
    EXPECT_DOUBLE_EQ(sum, 12.5 * count + count * (count - 1) / 2.0);
  }
}

// The keys of the documents that may pass, found through the indexed values.
TEST(LocalDb, CandidateKeysNameTheDocumentsThatMayPass) {
  test::FreshDb db;
  const auto booking = [](const QString &id, const QString &hotel, const QString &out) {
    return Row{{"id", id}, {"provider_id", hotel}, {"check_out", out}};
  };
  // a drops out by its date and c by its hotel, while b lies exactly on the bound, which Gte
  // includes. Dates written year first sort as text in calendar order, so the range can be found
  // by comparing texts.
  LocalDb::put("bookings", "a", booking("a", "p1", "2026-02-27"));
  LocalDb::put("bookings", "b", booking("b", "p1", "2026-03-01"));
  LocalDb::put("bookings", "c", booking("c", "p2", "2026-03-09"));
  LocalDb::put("bookings", "d", booking("d", "p1", "2026-04-02"));
  const QList<BackendFilter> filters{
      {BackendFilter::Op::Eq, "provider_id", QJsonValue("p1"), false},
      {BackendFilter::Op::Gte, "check_out", QJsonValue("2026-03-01"), false}};
  QStringList keys = LocalDb::candidateKeys("bookings", filters);
  keys.sort();
  EXPECT_EQ(keys, (QStringList{"b", "d"}));
}

TEST(LocalDb, FailedTransactionLeavesEverythingAsBeforeAndRethrows) {
  test::FreshDb db;
  LocalDb::put("hotel_rooms", "r1", Row{{"id", "r1"}});
  // A type of its own shows that tx passes on the exception the body threw and does not replace it
  // with another.
  struct Boom : std::runtime_error {
    Boom() : std::runtime_error("boom") {}
  };
  EXPECT_THROW(LocalDb::tx([] {
                 // A document and a meta value are both written before the throw, so the rollback
                 // has to cover both tables.
                 LocalDb::put("hotel_rooms", "r2", Row{{"id", "r2"}});
                 LocalDb::setMeta("lastSync", QStringLiteral("x"));
                 throw Boom();
               }),
               Boom);
  EXPECT_EQ(LocalDb::all("hotel_rooms").size(), 1);
  EXPECT_EQ(LocalDb::getMeta("lastSync"), std::nullopt);
}

TEST(LocalDb, FilePathStaysInsideTheBucketFolder) {
  test::FreshDb db;
  EXPECT_EQ(LocalDb::filePath("hotel-guest-docs", "h1/s1.jpg"),
            LocalDb::dir() + "/files/hotel-guest-docs/h1/s1.jpg");
  // Parent steps, absolute paths, a drive letter, backslashes, an empty path, an empty part and a
  // dot part are refused with an exception. None of them is tidied up into a valid path.
  for (const char *bad :
       {"../x.jpg", "h1/../../x", "/etc/passwd", "C:/x", "h1\\..\\x", "", "h1//x", "./x"}) {
    EXPECT_THROW(LocalDb::filePath("hotel-guest-docs", QString::fromLatin1(bad)),
                 std::invalid_argument)
        << bad;
  }
  // The bucket name is checked as well as the path below it.
  EXPECT_THROW(LocalDb::filePath("..", "x"), std::invalid_argument);
}

// A file that cannot be opened gives empty bytes, the same as an empty file.
QByteArray fileBytes(const QString &path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

TEST(LocalDb, DamagedOrForeignFileFailsWithAClearMessage) {
  // make prepares the folder before the start, and damaged tells whether the store must report
  // damage or only refuse the file.
  struct Case {
    const char *name;
    std::function<void(const QString &folder)> make;
    bool damaged;
  };
  const auto db = [](const QString &folder) { return folder + "/vel.db"; };
  const Case cases[] = {
      {"garbage header",
       [&](const QString &folder) {
         QFile f(db(folder));
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write(QByteArray(4096, 'x'));
       },
       true},
      {"foreign",
       [&](const QString &folder) {
         // This is a sound SQLite file whose docs table has other columns than the store's. It
         // must be refused, but not reported as damage.
         SqliteDb other = SqliteDb::open(db(folder));
         other.exec("CREATE TABLE docs(id INTEGER PRIMARY KEY, body BLOB)");
       },
       false},
      {"random bytes over data pages",
       [&](const QString &folder) {
         test::usedReplica(folder);
         test::scrambleDataPages(db(folder));
       },
       true},
      {"empty file beside the pepper",
       [&](const QString &folder) {
         // An empty file is normal on a first start, so emptiness alone cannot mean damage. What
         // the used store left beside it has to give it away.
         test::usedReplica(folder);
         test::emptyFile(db(folder));
       },
       true},
      {"empty file beside a backup",
       [&](const QString &folder) {
         test::usedReplica(folder, true);
         // With .dk removed, the backup has to be enough to show that the empty file once held
         // data.
         QFile::remove(folder + "/.dk");
         test::emptyFile(db(folder));
       },
       true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder home;
    c.make(home.path());
    const QByteArray before = fileBytes(db(home.path()));
    try {
      LocalDb::initAt(home.path());
      ADD_FAILURE() << "init should fail";
    } catch (const LocalDbError &e) {
      EXPECT_TRUE(e.message().contains(QStringLiteral("قاعدة البيانات المحلية")));
      // The exception and the static flag have to agree, since callers may ask either of them.
      EXPECT_EQ(e.isDamaged(), c.damaged);
      EXPECT_EQ(LocalDb::isDamaged(), c.damaged);
    }
    EXPECT_FALSE(LocalDb::isOpen());
    if (c.damaged) {
      EXPECT_EQ(fileBytes(db(home.path())), before) << "never overwritten";
    }
    // The damaged state outlives the failed start, so it is cleared before the next case, which
    // may expect false.
    LocalDb::resetForTests();
  }
}

TEST(LocalDb, EmptyFileOfAFirstStartBecomesTheDatabase) {
  test::TempFolder home;
  // The temporary QFile creates an empty file and closes it at the end of this statement. Nothing
  // else in the folder hints at earlier use, so initAt must accept it.
  QFile(home.file("vel.db")).open(QIODevice::WriteOnly);
  LocalDb::initAt(home.path());
  EXPECT_EQ(tableNames(), (QStringList{"conflicts", "docs", "meta", "outbox", "own_rows"}));
  LocalDb::resetForTests();
}

TEST(LocalDb, DamageMetLaterRefusesTheStoreAndLeavesTheFailedWriteUndone) {
  test::TempFolder home;
  test::usedReplica(home.path());
  LocalDb::initAt(home.path());
  QSignalSpy damaged(&LocalDbHealth::instance(), &LocalDbHealth::damaged);
  // The file changes under an open connection, which could go on answering from the pages it has
  // cached.
  test::scrambleDataPages(LocalDb::dbPath());
  LocalDb::db().exec("PRAGMA shrink_memory"); // the pages are read from the file again

  // A queued write whose document lies on a damaged page.
  try {
    LocalDb::tx([] {
      // enqueue comes before put, so when put fails the outbox entry must be undone with it.
      // Otherwise a change would wait to be sent although it was never stored here.
      LocalDb::enqueue("hotel_rooms", "upsert", Row{{"id", "r299"}}, {});
      LocalDb::put("hotel_rooms", "r299", Row{{"id", "r299"}});
    });
    ADD_FAILURE() << "the write should fail";
  } catch (const SqliteError &e) {
    EXPECT_EQ(e.message(), LocalDb::damagedMessage()) << "never SQLite's own text";
  }
  EXPECT_TRUE(LocalDb::isDamaged());
  EXPECT_EQ(damaged.size(), 1);
  // Nothing more is read or written.
  for (const auto &[what, call] :
       std::initializer_list<std::pair<const char *, std::function<void()>>>{
           {"read", [] { LocalDb::all("hotel_rooms"); }},
           {"outbox", [] { LocalDb::outboxCount(); }},
           {"write", [] {
              LocalDb::put("hotel_rooms", "r1", Row{{"id", "r1"}});
            }}}) {
    SCOPED_TRACE(what);
    EXPECT_THROW(call(), SqliteError);
  }
  EXPECT_EQ(damaged.size(), 1) << "told once";
  // The outbox in the file is as it was.
  SqliteDb raw = SqliteDb::open(LocalDb::dbPath());
  // LocalDb refuses every read by now, so a separate connection has to look into the file.
  auto count = raw.prepare("SELECT count(*) FROM outbox");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.int64(0), 0);
  LocalDb::resetForTests();
}

} // namespace
