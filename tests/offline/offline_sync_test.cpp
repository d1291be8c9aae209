#include "support/builders.h"
#include "support/fake_backend.h"
#include "support/gate.h"
#include "support/late_answers.h"
#include "support/qstring_print.h"
#include "sync_test_access.h"
#include "test_support.h"

#include "offline/desktop_auth.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/offline_sync.h"
#include "offline/table_pull.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

using Op = BackendQuery::Operation;
const QString kHotel = QStringLiteral("h1");

class SyncTest : public ::testing::Test {
public:
  void SetUp() override {
    backend = new test::FakeBackend;
    // The procedures these tests do not script answer nothing.
    backend->rpcHandler = [](const QString &, const QJsonObject &) { return QJsonValue(); };
    BackendClient::setInstance(backend);
    OfflineSync::resetForTests();
    signInLocally(QStringLiteral("u1"));
    backend->holdSession(QStringLiteral("u1"));
  }
  void TearDown() override {
    OfflineSync::resetForTests();
    DesktopAuth::resetForTests();
    BackendClient::setInstance(nullptr);
  }

  void signInLocally(const QString &uid) {
    if (uid.isEmpty()) {
      DesktopAuth::setCurrentUser(std::nullopt);
      return;
    }
    DesktopAuth::setCurrentUser(test::localUser(uid, kHotel));
  }
  // Queues as if another user (or nobody, "") had written it.
  qint64 queueAs(const QString &uid, const QString &table, const QString &op,
                 const QJsonValue &payload) {
    const QString me = DesktopAuth::currentUserId();
    signInLocally(uid);
    const qint64 seq = queue(table, op, payload);
    signInLocally(me);
    return seq;
  }

  qint64 queue(const QString &table, const QString &op, const QJsonValue &payload,
               const QJsonArray &filters = {}) {
    qint64 seq = 0;
    LocalDb::tx([&] { seq = LocalDb::enqueue(table, op, payload, filters); });
    return seq;
  }

  QStringList outboxTables() {
    QStringList t;
    for (const auto &e : LocalDb::outbox())
      t << e.table + ":" + e.payload.toObject().value("id").toString();
    return t;
  }

  // Refuses the requests to one table (or "_upload:..." / "_rpc:...") with the given error.
  template <typename E> void refuse(const QString &table, E error) {
    auto prev = backend->before;
    backend->before = [table, error, prev](const test::FakeBackend::Request &r) {
      if (r.table == table && r.op != Op::Select) throw error;
      if (prev) prev(r);
    };
  }

  // The local copy of an uploaded guest document, as the file store keeps it.
  static void cacheUpload() {
    const QString file = LocalDb::filePath("hotel-guest-docs", "h1/a.jpg");
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("jpeg");
  }

  void queueUpload() {
    cacheUpload();
    queue("_storage", "upload", QJsonObject{{"bucket", "hotel-guest-docs"}, {"path", "h1/a.jpg"}});
  }

  OfflineSync &sync() { return OfflineSync::instance(); }
  void runCycle() { test::await(sync().cycle()); }
  // From now on the backend answers a chosen request late; the fixture's first backend goes.
  test::LateAnswers *answerLate() {
    auto *late = new test::LateAnswers;
    late->rpcHandler = backend->rpcHandler;
    late->holdSession(QStringLiteral("u1"));
    BackendClient::setInstance(late);
    backend = late;
    return late;
  }

  test::FreshDb db;
  test::FakeBackend *backend = nullptr;
};

QJsonObject room(const char *id) {
  return QJsonObject{{"id", id}, {"provider_id", "h1"}, {"room_number", id}};
}

QJsonObject pay(const char *id) {
  return QJsonObject{{"id", id}, {"provider_id", "h1"}, {"amount", 10}};
}

// A write request that carries the row of that id, alone or among others.
bool carries(const test::FakeBackend::Request &r, const char *id) {
  if (r.op != Op::Insert) return false;
  const QJsonArray rows = r.values.isArray() ? r.values.toArray() : QJsonArray{r.values};
  return std::any_of(rows.begin(), rows.end(),
                     [&](const QJsonValue &v) { return v.toObject().value("id") == id; });
}

// A backend hook that fails every write request carrying that row.
template <typename E>
std::function<void(const test::FakeBackend::Request &)> failingOn(const char *id, E error) {
  return [id, error](const test::FakeBackend::Request &r) {
    if (carries(r, id)) throw error;
  };
}

} // namespace

TEST_F(SyncTest, OfflineWritesWaitAndAreSentInOrderOnceOnline) {
  backend->healthy = false;
  queue("hotel_rooms", "insert", room("a"));
  queue("hotel_rooms", "update", QJsonObject{{"status", "cleaning"}},
        QJsonArray{QJsonArray{"eq", "id", "a"}});
  sync().start(kHotel);
  EXPECT_FALSE(sync().online());
  EXPECT_EQ(sync().pending(), 2);
  EXPECT_EQ(backend->countOf("hotel_rooms", Op::Insert), 0);

  backend->healthy = true;
  runCycle();
  EXPECT_TRUE(sync().online());
  EXPECT_EQ(sync().pending(), 0);
  ASSERT_EQ(backend->tables["hotel_rooms"].size(), 1);
  // The pull that followed brought the backend's room back.
  EXPECT_EQ(LocalDb::all("hotel_rooms").first().value("status").toString(), "cleaning");
}

TEST_F(SyncTest, ForeignEntriesAreSkippedAndLeftInPlace) {
  queueAs("uA", "hotel_rooms", "insert", room("a1"));
  queue("hotel_rooms", "insert", room("b1"));
  queueAs("", "hotel_rooms", "insert", room("n1")); // nobody's: sent
  sync().start(kHotel);
  EXPECT_TRUE(sync().foreignPending());
  EXPECT_EQ(outboxTables(), QStringList{"hotel_rooms:a1"});
  EXPECT_EQ(backend->tables["hotel_rooms"].size(), 2);
}

TEST_F(SyncTest, RefusalsFollowTheDecisionTable) {
  backend->tables["hotel_rooms"].append(room("dup-there"));
  refuse("hotel_shift_types", BackendError("denied", "42501"));
  refuse("hotel_stays", BackendError("overlap", "23P01"));
  queue("hotel_rooms", "insert", room("dup-there"));                // arrived earlier: dropped
  queue("hotel_shift_types", "upsert", QJsonObject{{"code", "M"}}); // drop set
  queue("hotel_stays", "update", QJsonObject{{"total", 5}},
        QJsonArray{QJsonArray{"eq", "id", "s1"}}); // conflict
  queue("hotel_rooms", "bogus", room("x"));        // unknown op: leaves without a request
  queue("_storage", "upload", QJsonObject{{"bucket", "hotel-guest-docs"}, {"path", "h1/gone.jpg"}});
  sync().start(kHotel);
  EXPECT_EQ(sync().pending(), 0);
  const Rows conflicts = LocalDb::conflicts();
  ASSERT_EQ(conflicts.size(), 1);
  EXPECT_EQ(conflicts[0].value("table").toString(), "hotel_stays");
  EXPECT_EQ(conflicts[0].value("code").toString(), "23P01");
  EXPECT_EQ(conflicts[0].value("error").toString(), "overlap");
  EXPECT_EQ(backend->tables["hotel_rooms"].size(), 1);
  EXPECT_TRUE(backend->files.isEmpty());
}

TEST_F(SyncTest, DuplicateWhoseIdIsMissingBecomesAConflict) {
  refuse("hotel_rooms", BackendError("duplicate room number", "23505"));
  queue("hotel_rooms", "insert", room("r9"));
  sync().start(kHotel);
  ASSERT_EQ(LocalDb::conflicts().size(), 1);
  EXPECT_EQ(LocalDb::conflicts()[0].value("code").toString(), "23505");
}

TEST_F(SyncTest, StoppingRefusalsKeepTheEntryAtTheHead) {
  struct Case {
    const char *name;
    std::function<void(SyncTest &)> arrange;
    bool needsLink;
    int tries;
    int conflicts;
  } cases[] = {
      {"token refused",
       [](SyncTest &t) { t.refuse("hotel_rooms", BackendError("JWT expired", "PGRST301")); }, true,
       0, 0},
      {"network failure",
       [](SyncTest &t) { t.refuse("hotel_rooms", BackendNetworkError("connection reset")); }, false,
       1, 0},
      {"server error status on upload",
       [](SyncTest &t) {
         t.refuse("_upload:hotel-guest-docs/h1/a.jpg",
                  BackendStorageError("busy", "503", {}, {}, 503));
       },
       false, 1, 0},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    for (const auto &e : LocalDb::outbox())
      LocalDb::removeOutbox(e.seq);
    LocalDb::deleteAllConflicts();
    SetUp();
    cacheUpload();
    c.arrange(*this);
    if (QString(c.name).contains("upload"))
      queue("_storage", "upload",
            QJsonObject{{"bucket", "hotel-guest-docs"}, {"path", "h1/a.jpg"}});
    else
      queue("hotel_rooms", "insert", room("r1"));
    queue("hotel_payments", "insert", QJsonObject{{"id", "p1"}});
    sync().start(kHotel);
    EXPECT_EQ(sync().needsLink(), c.needsLink);
    const auto out = LocalDb::outbox();
    ASSERT_EQ(out.size(), 2); // the push stopped at the first entry
    EXPECT_EQ(out[0].tries, c.tries);
    EXPECT_EQ(backend->countOf("hotel_payments", Op::Insert), 0);
    EXPECT_EQ(LocalDb::conflictCount(), c.conflicts);
  }
}

TEST_F(SyncTest, RefusedUploadBecomesAStorageConflict) {
  cacheUpload();
  refuse("_upload:hotel-guest-docs/h1/a.jpg", BackendStorageError("forbidden", "403", {}, {}, 403));
  queue("_storage", "upload", QJsonObject{{"bucket", "hotel-guest-docs"}, {"path", "h1/a.jpg"}});
  sync().start(kHotel);
  ASSERT_EQ(LocalDb::conflicts().size(), 1);
  EXPECT_EQ(LocalDb::conflicts()[0].value("code").toString(), "STORAGE");
}

TEST_F(SyncTest, SessionProblemsStopBeforeThePush) {
  queue("hotel_rooms", "insert", room("r1"));
  // No session at all.
  backend->session.reset();
  sync().start(kHotel);
  EXPECT_TRUE(sync().needsLink());
  // An expired session the backend refuses to refresh.
  backend->holdSession("u1", -10);
  backend->onRefresh = [] { throw BackendAuthError("invalid refresh token", "invalid_grant"); };
  runCycle();
  EXPECT_TRUE(sync().needsLink());
  // Refresh fails for want of a network: the flag stays as it was, nothing is sent.
  backend->onRefresh = [] { throw BackendNetworkError("down"); };
  runCycle();
  EXPECT_TRUE(sync().needsLink());
  EXPECT_EQ(backend->countOf("hotel_rooms", Op::Insert), 0);
  // Refreshable again: the link is repaired and the entry goes out.
  backend->onRefresh = nullptr;
  runCycle();
  EXPECT_FALSE(sync().needsLink());
  EXPECT_EQ(backend->countOf("hotel_rooms", Op::Insert), 1);
}

TEST_F(SyncTest, ProbeFailureLeavesEverythingQueued) {
  backend->healthy = false;
  queue("hotel_rooms", "insert", room("r1"));
  sync().start(kHotel);
  EXPECT_FALSE(sync().online());
  EXPECT_FALSE(sync().syncing());
  EXPECT_EQ(backend->log.size(), 0);
  EXPECT_EQ(OfflineClient::online(), false);
}

TEST_F(SyncTest, InstallationReportAtMostEverySixHoursAndRetriedAfterFailure) {
  QDateTime clock = QDateTime::currentDateTime();
  OfflineSync::setClockForTests([&] { return clock; });
  bool fail = true;
  backend->before = [&](const test::FakeBackend::Request &r) {
    if (r.table == "_rpc:vel_report_install" && fail) throw BackendNetworkError("down");
  };
  sync().start(kHotel);
  runCycle(); // the failed report is sent again
  EXPECT_EQ(backend->rpcCount("vel_report_install"), 2);
  fail = false;
  runCycle();
  runCycle();
  EXPECT_EQ(backend->rpcCount("vel_report_install"), 3);
  clock = clock.addSecs(6 * 3600);
  runCycle();
  EXPECT_EQ(backend->rpcCount("vel_report_install"), 4);
  for (const auto &r : backend->log)
    if (r.table == "_rpc:vel_report_install") {
      EXPECT_EQ(r.values.toObject().value("p_build"), 6);
      EXPECT_EQ(r.values.toObject().value("p_version"), "1.0.5");
    }
}

TEST_F(SyncTest, PullIsDueAfterTwentySecondsOrAChange) {
  QDateTime clock = QDateTime::currentDateTime();
  OfflineSync::setClockForTests([&] { return clock; });
  sync().start(kHotel);
  const int afterFirst = backend->countOf("providers", Op::Select);
  EXPECT_EQ(afterFirst, 1);
  clock = clock.addMSecs(19999);
  runCycle();
  EXPECT_EQ(backend->countOf("providers", Op::Select), 1);
  sync().onLocalWrite(); // marks the replica changed
  runCycle();
  EXPECT_EQ(backend->countOf("hotel_rooms", Op::Select), 2);
  clock = clock.addSecs(20);
  runCycle();
  EXPECT_EQ(backend->countOf("hotel_rooms", Op::Select), 3);
}

// Asked for before the running cycle's pull began, the full pull is that pull: no second
// round, and the request ends with the running cycle.
TEST_F(SyncTest, SyncNowBeforeTheRunningCyclesPullIsServedByIt) {
  QDateTime clock = QDateTime::currentDateTime();
  OfflineSync::setClockForTests([&] { return clock; });
  sync().start(kHotel); // first pull after a start: full
  clock = clock.addSecs(30);
  runCycle(); // incremental
  ASSERT_EQ(backend->countOf("providers", Op::Select), 1);
  ASSERT_EQ(backend->countOf("hotel_rooms", Op::Select), 2);

  backend->delayMs = 5;
  const int probes = backend->probes;
  auto running = sync().cycle();
  auto now = sync().syncNow();
  EXPECT_FALSE(now.isReady()); // waits for the running cycle
  test::await(std::move(running));
  EXPECT_TRUE(now.isReady());
  EXPECT_EQ(backend->probes, probes + 1);
  EXPECT_EQ(backend->countOf("providers", Op::Select), 2); // that cycle's pull was full
}

namespace {

class PullTest : public SyncTest {
public:
  void SetUp() override {
    SyncTest::SetUp();
    OfflineSync::setClockForTests([this] { return clock; });
    backend->rpcHandler = [](const QString &name, const QJsonObject &p) -> QJsonValue {
      if (name == "hotel_role") return "reception";
      if (name == "owns_provider") return false;
      if (name == "hotel_can") return p.value("perm").toString() == "res";
      return {};
    };
  }
  QJsonObject stamped(const char *id, const QString &updatedAt, const char *hotel = "h1") {
    return QJsonObject{{"id", id}, {"provider_id", hotel}, {"updated_at", updatedAt}};
  }
  static qint64 scalar(const char *sql, std::optional<qint64> bound = std::nullopt) {
    auto st = LocalDb::db().prepare(QString::fromLatin1(sql));
    if (bound) st.bind(1, *bound);
    return st.step() ? st.int64(0) : -1;
  }
  QStringList localIds(const QString &table) {
    QStringList ids;
    for (const Row &r : LocalDb::all(table))
      ids << r.value("id").toString();
    ids.sort();
    return ids;
  }
  const test::FakeBackend::Request *lastSelect(const QString &table) {
    for (int i = backend->log.size() - 1; i >= 0; --i)
      if (backend->log[i].table == table && backend->log[i].op == Op::Select)
        return &backend->log[i];
    return nullptr;
  }
  static std::optional<BackendFilter> filterOn(const BackendQuery &q, const QString &column) {
    for (const auto &f : q.filters())
      if (f.column == column) return f;
    return std::nullopt;
  }
  QDateTime clock = QDateTime(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC).toLocalTime();
};

} // namespace

TEST_F(PullTest, FullPullReplacesTablesAndStoresCursorsAndAccess) {
  LocalDb::put("hotel_rooms", "old", room("old"));
  LocalDb::put("hotel_day_closes", "d1", QJsonObject{{"id", "d1"}});
  backend->tables["hotel_rooms"] = {stamped("a", "2025-05-01T10:00:00+02:00"),
                                    stamped("z", "2025-05-01T10:00:00Z", "other-hotel")};
  backend->tables["providers"] = {QJsonObject{{"id", "h1"}, {"name", "فندق"}}};

  ASSERT_TRUE(test::await(sync().initialPull(kHotel)));
  EXPECT_EQ(localIds("hotel_rooms"), QStringList{"a"});
  EXPECT_TRUE(LocalDb::all("hotel_day_closes").isEmpty()); // fetched empty: emptied
  EXPECT_EQ(localIds("providers"), QStringList{"h1"});
  EXPECT_EQ(LocalDb::getMeta("cur:h1:hotel_rooms"), "2025-05-01T07:59:30.000Z");
  EXPECT_EQ(LocalDb::getMeta("cur:h1:hotel_payments"), "2025-06-01T11:55:00.000Z");
  EXPECT_EQ(LocalDb::getMeta("cur:h1:hotel_day_closes"), std::nullopt);
  EXPECT_EQ(LocalDb::getMeta("hasData:h1"), "1");
  EXPECT_TRUE(LocalDb::getMeta("lastSync").has_value());
  EXPECT_EQ(LocalDb::getMeta("u1:role"), "reception");
  EXPECT_EQ(LocalDb::getMeta("u1:owner"), "0");
  EXPECT_EQ(LocalDb::getMeta("u1:perm:res"), "1");
  EXPECT_EQ(LocalDb::getMeta("u1:perm:set"), "0");
  EXPECT_EQ(LocalDb::getMeta("u1:perm:myatt"), "0");
  EXPECT_EQ(backend->rpcCount("hotel_can"), 21);

  // What the requests asked for.
  const auto *stays = lastSelect("hotel_stays");
  ASSERT_TRUE(stays);
  EXPECT_EQ(filterOn(stays->query, "check_out")->value.toString().size(), 10);
  EXPECT_EQ(filterOn(stays->query, "provider_id")->value.toString(), "h1");
  ASSERT_EQ(stays->query.orders().size(), 1);
  EXPECT_FALSE(stays->query.orders()[0].ascending);
  EXPECT_EQ(stays->query.orders()[0].nullsFirst, false);
  EXPECT_EQ(stays->query.rangeFrom(), 0);
  EXPECT_EQ(filterOn(lastSelect("hotel_folio_charges")->query, "created_at")->value.toString(),
            "2024-04-27T12:00:00.000Z");
  EXPECT_EQ(filterOn(lastSelect("providers")->query, "id")->value.toString(), "h1");
  const auto notNull = filterOn(lastSelect("bookings")->query, "room_type_id");
  ASSERT_TRUE(notNull);
  EXPECT_TRUE(notNull->negated);
}

TEST_F(PullTest, IncrementalPullMergesFromCursorsAndLeavesOtherTablesAlone) {
  backend->tables["hotel_rooms"] = {stamped("a", "2025-05-01T10:00:00Z")};
  backend->tables["hotel_system_settings"] = {QJsonObject{{"provider_id", "h1"}, {"name", "v1"}}};
  backend->tables["bookings"] = {QJsonObject{
      {"id", "b1"}, {"provider_id", "h1"}, {"room_type_id", "t"}, {"check_out", "2099-01-01"}}};
  sync().start(kHotel);
  ASSERT_EQ(localIds("hotel_rooms"), QStringList{"a"});

  backend->tables["hotel_rooms"] = {stamped("b", "2025-05-02T10:00:00Z")};
  backend->tables["hotel_system_settings"][0]["name"] = "v2";
  backend->tables["bookings"].clear();
  clock = clock.addSecs(60);
  runCycle();
  const auto *rooms = lastSelect("hotel_rooms");
  EXPECT_EQ(filterOn(rooms->query, "updated_at")->value.toString(), "2025-05-01T09:59:30.000Z");
  EXPECT_EQ(localIds("hotel_rooms"), (QStringList{"a", "b"})); // merged
  EXPECT_EQ(LocalDb::all("hotel_system_settings").first().value("name").toString(), "v1");
  EXPECT_TRUE(LocalDb::all("bookings").isEmpty()); // bookings are replaced on every pull
  EXPECT_EQ(backend->countOf("providers", Op::Select), 1);
  EXPECT_EQ(LocalDb::getMeta("cur:h1:hotel_rooms"), "2025-05-02T09:59:30.000Z");

  // Nothing new from a cursor: the cursor stays.
  backend->tables["hotel_rooms"].clear();
  clock = clock.addSecs(60);
  runCycle();
  EXPECT_EQ(LocalDb::getMeta("cur:h1:hotel_rooms"), "2025-05-02T09:59:30.000Z");

  // Five minutes after the full pull the next one is full again.
  clock = clock.addSecs(300);
  runCycle();
  EXPECT_EQ(LocalDb::all("hotel_system_settings").first().value("name").toString(), "v2");
  EXPECT_TRUE(LocalDb::all("hotel_rooms").isEmpty());
}

// A pull writes only the rows that differ from the documents held and removes those a replaced
// table no longer has; it tells the tables whose documents it changed, and tells nothing when
// it brought only what the replica held (the rows a cursor reads again, a full pull of the
// same rows). A pull of many rows is compared apart from the window, alike.
TEST_F(PullTest, APullWritesAndTellsOnlyWhatChanged) {
  QList<QStringList> told;
  const QObject listener; // the connection goes with the test
  QObject::connect(&sync(), &OfflineSync::tablesChanged, &listener,
                   [&](const QStringList &tables) { told << tables; });
  backend->tables["hotel_rooms"] = {stamped("a", "2025-05-01T10:00:00Z")};
  backend->tables["providers"] = {QJsonObject{{"id", "h1"}, {"name", "فندق"}}};
  const auto manyRooms = [&] {
    for (int i = 0; i < TablePull::kRowsWrittenApart; ++i)
      backend->tables["hotel_rooms"].append(stamped(
          QByteArray("m").append(QByteArray::number(i)).constData(), "2025-05-01T10:00:30Z"));
  };
  struct Step {
    const char *name;
    std::function<void()> change; // of the backend
    qint64 laterSecs;             // 300 and more: the pull is full
    QStringList tables;           // told, sorted; empty: nothing told
    qint64 written;               // documents written
  };
  const Step steps[] = {
      {"first pull", [] {}, 0, {"hotel_rooms", "providers"}, 2},
      {"the cursor reads a row again", [] {}, 60, {}, 0},
      {"a row changed",
       [&] {
         backend->tables["hotel_rooms"][0]["status"] = "cleaning";
         backend->tables["hotel_rooms"][0]["updated_at"] = "2025-05-01T10:00:10Z";
       },
       60,
       {"hotel_rooms"},
       1},
      {"a row added",
       [&] { backend->tables["hotel_rooms"].append(stamped("b", "2025-05-01T10:00:20Z")); },
       60,
       {"hotel_rooms"},
       1},
      {"a full pull of the same rows", [] {}, 300, {}, 0},
      {"a full pull without a row",
       [&] { backend->tables["hotel_rooms"].removeLast(); },
       300,
       {"hotel_rooms"},
       0},
      {"a replaced table changed",
       [&] { backend->tables["providers"][0]["name"] = "فندق النخيل"; },
       300,
       {"providers"},
       1},
      {"many rows added", manyRooms, 300, {"hotel_rooms"}, TablePull::kRowsWrittenApart},
      {"the cursor reads many rows again", [] {}, 60, {}, 0},
      {"one of many rows changed",
       [&] {
         backend->tables["hotel_rooms"].last()["status"] = "cleaning";
         backend->tables["hotel_rooms"].last()["updated_at"] = "2025-05-01T10:00:40Z";
       },
       60,
       {"hotel_rooms"},
       1},
      {"a full pull of the same many rows", [] {}, 300, {}, 0},
      {"a full pull without the many rows",
       [&] { backend->tables["hotel_rooms"].resize(1); },
       300,
       {"hotel_rooms"},
       0},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    clock = clock.addSecs(step.laterSecs);
    told.clear();
    // A document is stored under a new row id each time it is written.
    const qint64 mark = scalar("SELECT coalesce(max(rowid), 0) FROM docs");
    ASSERT_TRUE(test::await(sync().initialPull(kHotel)));
    EXPECT_EQ(scalar("SELECT count(*) FROM docs WHERE rowid > ?", mark), step.written);
    QStringList ids;
    for (const QJsonObject &r : backend->tables["hotel_rooms"])
      ids << r.value("id").toString();
    ids.sort();
    EXPECT_EQ(localIds("hotel_rooms"), ids);
    if (step.tables.isEmpty()) {
      EXPECT_TRUE(told.isEmpty()) << told.value(0).join(',').toStdString();
      continue;
    }
    ASSERT_EQ(told.size(), 1);
    QStringList tables = told.first();
    tables.sort();
    EXPECT_EQ(tables, step.tables);
  }
}

TEST_F(PullTest, OwnQueuedWritesHoldThePullBack) {
  backend->tables["hotel_rooms"] = {stamped("a", "2025-05-01T10:00:00Z")};
  queueAs("someone-else", "hotel_rooms", "insert", room("x"));
  EXPECT_TRUE(test::await(sync().initialPull(kHotel))); // another user's entry does not

  queue("hotel_rooms", "update", QJsonObject{{"status", "x"}});
  // A small pull is written here, a large one apart: both hold back alike.
  for (const qsizetype rows : {qsizetype(1), TablePull::kRowsWrittenApart}) {
    SCOPED_TRACE(rows);
    backend->tables["hotel_rooms"].clear();
    for (qsizetype i = 0; i < rows; ++i)
      backend->tables["hotel_rooms"].append(
          stamped((QByteArray("b") + QByteArray::number(i)).constData(), "2025-05-01T10:00:00Z"));
    OfflineSync::resetForTests();
    OfflineSync::setClockForTests([this] { return clock; });
    EXPECT_FALSE(test::await(sync().initialPull(kHotel)));
    EXPECT_EQ(localIds("hotel_rooms"), QStringList{"a"});
  }
}

// A save from the window's thread while a large pull is written apart passes between two
// slices of it: the save is stored, and the pull gives way to it (the pull's own rows never
// overwrite it). How long the save and the window wait is measured by a benchmark.
TEST_F(PullTest, ASaveDuringALargePullIsStoredAndThePullGivesWay) {
  for (int i = 0; i < 12000; ++i)
    backend->tables["hotel_rooms"].append(
        stamped((QByteArray("b") + QByteArray::number(i)).constData(), "2025-05-01T10:00:00Z"));
  // Another connection to the file tells when the pull holds the write lock.
  SqliteDb probe = SqliteDb::open(LocalDb::dbPath());
  const auto pullWrites = [&probe] {
    try {
      probe.exec("BEGIN IMMEDIATE");
      probe.exec("ROLLBACK");
      return false;
    } catch (const SqliteError &) {
      return true;
    }
  };
  bool saving = false, saved = false;
  QTimer tick;
  tick.setInterval(5);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (saving || !pullWrites()) return;
    saving = true;
    test::await(OfflineClient::instance().from("hotel_rooms").insert(room("mine")).exec());
    saved = true;
  });
  tick.start();
  const bool whole = test::await(sync().initialPull(kHotel));
  tick.stop();
  ASSERT_TRUE(saved) << "the save came while the pull was written";
  EXPECT_FALSE(whole); // given way to the save, pulled again once it is sent
  EXPECT_EQ(LocalDb::allWhere("hotel_rooms", "id", QJsonArray{"mine"}).size(), 1);
  EXPECT_EQ(outboxTables(), QStringList{"hotel_rooms:mine"});
}

TEST_F(PullTest, RefusedTableIsLeftOutAndANetworkFailureAppliesNothing) {
  LocalDb::put("hotel_payments", "p0", QJsonObject{{"id", "p0"}});
  backend->tables["hotel_rooms"] = {stamped("a", "2025-05-01T10:00:00Z")};
  backend->before = [](const test::FakeBackend::Request &r) {
    if (r.table == "hotel_payments") throw BackendError("permission denied", "42501");
  };
  ASSERT_TRUE(test::await(sync().initialPull(kHotel)));
  EXPECT_EQ(localIds("hotel_payments"), QStringList{"p0"});
  EXPECT_EQ(LocalDb::getMeta("cur:h1:hotel_payments"), std::nullopt);
  EXPECT_EQ(localIds("hotel_rooms"), QStringList{"a"});

  backend->tables["hotel_rooms"] = {stamped("b", "2025-05-01T10:00:00Z")};
  const auto lastSync = LocalDb::getMeta("lastSync");
  clock = clock.addSecs(600);
  backend->before = [](const test::FakeBackend::Request &r) {
    if (r.table == "hotel_work_orders") throw BackendNetworkError("reset");
  };
  EXPECT_FALSE(test::await(sync().initialPull(kHotel)));
  EXPECT_EQ(localIds("hotel_rooms"), QStringList{"a"});
  EXPECT_EQ(LocalDb::getMeta("lastSync"), lastSync);
}

TEST_F(PullTest, PagesOfAThousandRows) {
  for (int n : {999, 1000, 2500}) {
    SCOPED_TRACE(n);
    backend->tables["hotel_rooms"].clear();
    for (int i = 0; i < n; ++i)
      backend->tables["hotel_rooms"].append(
          stamped(QByteArray::number(i).constData(), "2025-05-01T10:00:00Z"));
    const int before = backend->countOf("hotel_rooms", Op::Select);
    clock = clock.addSecs(600);
    ASSERT_TRUE(test::await(sync().initialPull(kHotel)));
    EXPECT_EQ(backend->countOf("hotel_rooms", Op::Select) - before, n / 1000 + 1);
    EXPECT_EQ(LocalDb::all("hotel_rooms").size(), n);
  }
}

namespace {

// Asks for a pull and, once that has ended, looks whether the replica holds a charge.
QCoro::Task<void> syncNowThenLook(bool *chargeLocal) {
  co_await OfflineSync::instance().syncNow();
  *chargeLocal = !LocalDb::all("hotel_folio_charges").isEmpty();
}

} // namespace

// A sale point charges a room while a full pull runs, past the charges it read: the pull
// that the charge asks for runs after the running one, and ends once the charge is local.
TEST_F(PullTest, APullAskedForDuringARunningPullRunsAfterIt) {
  sync().start(kHotel);
  ASSERT_EQ(backend->countOf("providers", Op::Select), 1);
  std::optional<QCoro::Task<void>> asked;
  bool chargeLocal = false;
  backend->before = [&](const test::FakeBackend::Request &r) {
    if (asked || r.table != "_rpc:owns_provider") return;
    const QString at = TablePull::isoUtc(clock);
    backend->tables["hotel_folio_charges"] = {QJsonObject{{"id", "c1"},
                                                          {"provider_id", "h1"},
                                                          {"stay_id", "s1"},
                                                          {"amount", 121},
                                                          {"created_at", at},
                                                          {"updated_at", at}}};
    asked = syncNowThenLook(&chargeLocal);
  };
  test::await(sync().syncNow());
  ASSERT_TRUE(asked);
  EXPECT_TRUE(asked->isReady());
  EXPECT_TRUE(chargeLocal);
  EXPECT_EQ(localIds("hotel_folio_charges"), QStringList{"c1"});
  // The start's pull, the running one and the one asked for during it: each in full.
  EXPECT_EQ(backend->countOf("providers", Op::Select), 3);
}

// One stay's rows read at once: the backend's rows of that stay merged, nothing else read or
// touched, and nothing applied while the user's own writes wait to be sent.
TEST_F(PullTest, RowsOfOneStayAreMergedUnlessOwnWritesWait) {
  OfflineSyncTestAccess::setHotel(kHotel);
  const auto charge = [](const char *id, const char *stay) {
    return QJsonObject{{"id", id},
                       {"provider_id", "h1"},
                       {"stay_id", stay},
                       {"amount", 10},
                       {"created_at", "2025-05-31T10:00:00Z"}};
  };
  LocalDb::put("hotel_folio_charges", "kept", charge("kept", "s2"));
  backend->tables["hotel_folio_charges"] = {charge("c1", "s1"), charge("c2", "s2")};
  const qint64 waiting = queue("hotel_rooms", "update", QJsonObject{{"status", "x"}});
  EXPECT_FALSE(test::await(sync().pullRowsOf("hotel_folio_charges", "stay_id", "s1")));
  EXPECT_EQ(localIds("hotel_folio_charges"), QStringList{"kept"});
  LocalDb::removeOutbox(waiting);
  EXPECT_TRUE(test::await(sync().pullRowsOf("hotel_folio_charges", "stay_id", "s1")));
  EXPECT_EQ(localIds("hotel_folio_charges"), (QStringList{"c1", "kept"}));
  EXPECT_EQ(filterOn(lastSelect("hotel_folio_charges")->query, "stay_id")->value.toString(), "s1");
}

TEST_F(PullTest, QuickCheckPullsBookingsOnlyWhenTheSignatureChanges) {
  const auto booking = [](const char *id, const char *status) {
    return QJsonObject{{"id", id},
                       {"provider_id", "h1"},
                       {"room_type_id", "t"},
                       {"status", status},
                       {"amount", 100},
                       {"created_at", "2025-06-01T10:00:00.000Z"},
                       {"check_out", "2025-06-10"}};
  };
  backend->tables["bookings"] = {booking("b1", "pending")};
  sync().start(kHotel);
  const auto bookingPulls = [&] { return backend->countOf("bookings", Op::Select); };
  int reads = bookingPulls();
  // The first check after a start only records the signature.
  backend->tables["bookings"][0]["status"] = "confirmed";
  test::await(OfflineSyncTestAccess::quickCheck());
  EXPECT_EQ(bookingPulls(), reads + 1);
  EXPECT_EQ(LocalDb::all("bookings").first().value("status").toString(), "pending");
  // An amount alone is no change.
  backend->tables["bookings"][0]["amount"] = 250;
  reads = bookingPulls();
  test::await(OfflineSyncTestAccess::quickCheck());
  EXPECT_EQ(bookingPulls(), reads + 1);
  // A new booking is: the table is replaced at once, and the change told.
  QList<QStringList> told;
  const QObject listener; // the connection goes with the test
  QObject::connect(&sync(), &OfflineSync::tablesChanged, &listener,
                   [&](const QStringList &tables) { told << tables; });
  backend->tables["bookings"].append(booking("b2", "pending"));
  const int logged = int(backend->log.size());
  test::await(OfflineSyncTestAccess::quickCheck());
  EXPECT_EQ(localIds("bookings"), (QStringList{"b1", "b2"}));
  EXPECT_EQ(told.value(0), QStringList{"bookings"});
  // The small read has 6 s, the whole bookings pull 10 s.
  ASSERT_GE(backend->log.size(), logged + 2);
  EXPECT_EQ(backend->log[logged].timeoutMs, 6000);
  EXPECT_EQ(backend->log[logged].query.limitCount(), 60);
  EXPECT_GT(backend->log[logged + 1].timeoutMs, 9000);
  EXPECT_LE(backend->log[logged + 1].timeoutMs, 10000);
  // Own writes waiting: no bookings pull, but a cycle pushes and pulls them.
  backend->tables["bookings"].append(booking("b3", "pending"));
  backend->healthy = true;
  queue("hotel_rooms", "insert", room("r1"));
  backend->before = [](const test::FakeBackend::Request &r) {
    if (r.table == "hotel_rooms" && r.op == Op::Insert) throw BackendNetworkError("reset");
  };
  test::await(OfflineSyncTestAccess::quickCheck());
  EXPECT_EQ(localIds("bookings"), (QStringList{"b1", "b2"}));
}

TEST_F(PullTest, RefreshAccessStoresAnswersAndRequeuesConflicts) {
  sync().start(kHotel);
  queue("hotel_rooms", "insert", room("c1"));
  LocalDb::moveToConflict(LocalDb::outbox().first(), "23514", "check");
  LocalDb::setMeta("u1:role", QStringLiteral("manager"));

  // A session of another user changes nothing.
  backend->holdSession("u2");
  test::await(sync().refreshAccess());
  EXPECT_EQ(LocalDb::getMeta("u1:role"), "manager");
  EXPECT_EQ(LocalDb::conflictCount(), 1);

  // A failure before the answers are stored changes nothing either.
  backend->holdSession("u1");
  backend->before = [](const test::FakeBackend::Request &r) {
    if (r.table == "_rpc:hotel_can" && r.values.toObject().value("perm") == "wo")
      throw BackendNetworkError("timed out", true);
  };
  test::await(sync().refreshAccess());
  EXPECT_EQ(LocalDb::getMeta("u1:role"), "manager");

  backend->before = nullptr;
  backend->rpcHandler = [](const QString &name, const QJsonObject &p) -> QJsonValue {
    if (name == "hotel_role") return QJsonValue();
    if (name == "owns_provider") return true;
    return p.value("perm").toString() == "audit";
  };
  const int logged = int(backend->log.size());
  test::await(sync().refreshAccess());
  EXPECT_EQ(LocalDb::getMeta("u1:role"), "");
  EXPECT_EQ(backend->log[logged].timeoutMs, 8000);      // hotel_role
  EXPECT_EQ(backend->log[logged + 1].timeoutMs, 8000);  // owns_provider
  EXPECT_EQ(backend->log[logged + 2].timeoutMs, 12000); // the permissions together
  EXPECT_EQ(LocalDb::getMeta("u1:owner"), "1");
  EXPECT_EQ(LocalDb::getMeta("u1:perm:audit"), "1");
  EXPECT_EQ(LocalDb::getMeta("u1:perm:res"), "0");
  // The conflict went back to the outbox and the cycle that followed sent it.
  EXPECT_EQ(LocalDb::conflictCount(), 0);
  EXPECT_EQ(backend->tables["hotel_rooms"].size(), 1);
}

TEST_F(SyncTest, ConsecutiveInsertsOfOneTableWithTheSameColumnsShareARequest) {
  for (const char *id : {"p1", "p2", "p3"})
    queue("hotel_payments", "insert", pay(id));
  queue("hotel_rooms", "insert", room("r1"));
  queue("hotel_payments", "insert", pay("p4"));
  queue("hotel_payments", "insert", pay("p5"));
  QJsonObject noted = pay("p6");
  noted.insert("note", "x");
  queue("hotel_payments", "insert", noted);
  queue("hotel_payments", "update", QJsonObject{{"amount", 5}},
        QJsonArray{QJsonArray{"eq", "id", "p1"}});
  queue("hotel_payments", "insert", pay("p7"));
  sync().start(kHotel);
  QStringList sent;
  for (const auto &r : backend->log)
    if (r.op == Op::Insert || r.op == Op::Update)
      sent << r.table + ":" + QString::number(r.values.isArray() ? r.values.toArray().size() : 1);
  EXPECT_EQ(sent, (QStringList{"hotel_payments:3", "hotel_rooms:1", "hotel_payments:2",
                               "hotel_payments:1", "hotel_payments:1", "hotel_payments:1"}));
  EXPECT_EQ(sync().pending(), 0);
  EXPECT_EQ(backend->tables["hotel_payments"].size(), 7);
}

// Sending consecutive inserts together must end every entry exactly where
// sending them one by one ends it, whatever the backend does with the rows.
TEST_F(SyncTest, EntriesSentTogetherEndAsWhenSentOneByOne) {
  using Request = test::FakeBackend::Request;
  struct Case {
    const char *name;
    // Queues the entries and scripts the backend.
    std::function<void(SyncTest &)> arrange;
  } cases[] = {
      {"all accepted", [](SyncTest &) {}},
      {"refused in the middle",
       [](SyncTest &t) {
         t.backend->before = failingOn("p3", BackendError("check", "23514", {}, {}, 400));
       }},
      {"one stored by an earlier send, one refused as a duplicate",
       [](SyncTest &t) {
         t.backend->tables["hotel_payments"].append(pay("p2"));
         t.backend->before =
             failingOn("p4", BackendError("duplicate number", "23505", {}, {}, 409));
       }},
      {"network failure",
       [](SyncTest &t) {
         t.backend->before = failingOn("p3", BackendNetworkError("connection reset"));
       }},
      {"time limit",
       [](SyncTest &t) { t.backend->before = failingOn("p4", BackendNetworkError("late", true)); }},
      {"stored but the answer lost once",
       [](SyncTest &t) {
         auto lost = std::make_shared<bool>(false);
         t.backend->before = [&t, lost](const Request &r) {
           if (!carries(r, "p3") || *lost) return;
           *lost = true;
           for (const QJsonValue &v :
                r.values.isArray() ? r.values.toArray() : QJsonArray{r.values})
             t.backend->tables["hotel_payments"].append(v.toObject());
           throw BackendNetworkError("connection closed");
         };
       }},
      {"session token refused",
       [](SyncTest &t) {
         t.backend->before = failingOn("p4", BackendError("JWT expired", "PGRST301", {}, {}, 401));
       }},
      {"refused where refusals are dropped",
       [](SyncTest &t) {
         t.queue("hotel_shift_types", "insert", QJsonObject{{"id", "s1"}, {"code", "M"}});
         t.queue("hotel_shift_types", "insert", QJsonObject{{"id", "s2"}, {"code", "N"}});
         t.queue("hotel_shift_types", "insert", QJsonObject{{"id", "s3"}, {"code", "E"}});
         t.backend->before = failingOn("s2", BackendError("denied", "42501", {}, {}, 403));
       }},
      {"one row queued twice", [](SyncTest &t) { t.queue("hotel_payments", "insert", pay("p2")); }},
      {"two users interleaved",
       [](SyncTest &t) {
         t.queueAs("u2", "hotel_payments", "insert", pay("q1"));
         t.queue("hotel_payments", "insert", pay("p6"));
         t.queueAs("u2", "hotel_payments", "insert", pay("q2"));
         t.queue("hotel_payments", "insert", pay("p7"));
         t.backend->before = failingOn("p7", BackendError("check", "23514", {}, {}, 400));
       }},
      {"upload in between",
       [](SyncTest &t) {
         t.queueUpload();
         t.queue("hotel_payments", "insert", pay("p6"));
         t.queue("hotel_payments", "insert", pay("p7"));
       }},
      {"upload refused in between",
       [](SyncTest &t) {
         t.queueUpload();
         t.queue("hotel_payments", "insert", pay("p6"));
         t.refuse("_upload:hotel-guest-docs/h1/a.jpg",
                  BackendStorageError("forbidden", "403", {}, {}, 403));
       }},
  };
  // The outbox (with tries), the conflicts, the backend's rows and files.
  const auto settle = [this](const Case &c, int together) {
    TearDown();
    LocalDb::db().exec("DELETE FROM outbox; DELETE FROM conflicts;");
    SetUp();
    OfflineSync::setBatchLimitForTests(together);
    for (const char *id : {"p1", "p2", "p3", "p4", "p5"})
      queue("hotel_payments", "insert", pay(id));
    c.arrange(*this);
    sync().start(kHotel);
    runCycle();
    QStringList state;
    for (const auto &e : LocalDb::outbox())
      state << QStringLiteral("queued %1:%2 tries %3")
                   .arg(e.table, e.payload.toObject().value("id").toString())
                   .arg(e.tries);
    for (const Row &r : LocalDb::conflicts())
      state << QStringLiteral("conflict %1:%2 %3")
                   .arg(r.value("table").toString(),
                        r.value("payload").toObject().value("id").toString(),
                        r.value("code").toString());
    for (auto t = backend->tables.cbegin(); t != backend->tables.cend(); ++t)
      for (const QJsonObject &row : t.value())
        state << QStringLiteral("stored %1:%2").arg(t.key(), row.value("id").toString());
    state << QStringLiteral("files %1").arg(backend->files.size());
    state << QStringLiteral("needs link %1, foreign %2")
                 .arg(sync().needsLink())
                 .arg(sync().foreignPending());
    state.sort();
    return std::pair(state, int(backend->log.size()));
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto [oneByOne, singleRequests] = settle(c, 1);
    const auto [together, requests] = settle(c, OfflineSync::kBatchMax);
    EXPECT_EQ(together, oneByOne);
    if (QString(c.name) == "all accepted") {
      EXPECT_LT(requests, singleRequests);
    }
  }
}

TEST_F(SyncTest, StoreOpenedAgainDuringAPushEndsIt) {
  for (const char *id : {"p1", "p2", "p3"})
    queue("hotel_payments", "insert", pay(id));
  queue("hotel_rooms", "insert", room("r1"));
  // A restored backup reopens the store while the rows are on their way.
  bool reopen = true;
  backend->before = [&](const test::FakeBackend::Request &r) {
    if (carries(r, "p1") && std::exchange(reopen, false)) LocalDb::reopen();
  };
  sync().start(kHotel);
  EXPECT_EQ(sync().pending(), 4); // nothing settled from what was read before
  EXPECT_EQ(backend->countOf("hotel_rooms", Op::Insert), 0);
  runCycle();
  EXPECT_EQ(sync().pending(), 0);
  EXPECT_EQ(backend->tables["hotel_payments"].size(), 3);
  EXPECT_EQ(LocalDb::conflictCount(), 0);
}

// The owner, offline, adds an expense, renames a stay's guest, deletes a payment and checks the
// guest into room 202; a manager then takes the desk. The manager's full pulls leave every
// document the owner's queued writes change as the owner left it (an added row is not removed,
// a removed one not brought back, a changed one not written back), while the entries wait for
// the owner; the rest of the pull is written, here or apart when it is large. Once the entries
// have gone, the next pull brings the backend's rows again.
TEST_F(PullTest, AnotherUsersQueuedWritesStayThroughTheNextUsersPull) {
  const QString at = "2025-05-01T10:00:00Z";
  const auto put = [](QList<QJsonObject> &rows, QJsonObject row, const QString &stamp) {
    row.insert("provider_id", "h1");
    row.insert("updated_at", stamp);
    rows.append(row);
  };
  const auto value = [](const char *table, const char *id, const char *column) {
    const Rows found = LocalDb::allWhere(table, "id", QJsonArray{id});
    return found.isEmpty() ? QJsonValue() : found.first().value(column);
  };
  const auto write = [](LocalQuery q) { test::await(q.exec()); };
  for (const qsizetype bulk : {qsizetype(0), TablePull::kRowsWrittenApart}) {
    SCOPED_TRACE(bulk);
    backend->tables.clear();
    put(backend->tables["hotel_stays"],
        {{"id", "s1"},
         {"guest_name", "سالم"},
         {"status", "confirmed"},
         {"room_id", "r202"},
         {"check_in", "2025-06-01"},
         {"check_out", "2025-06-05"}},
        at);
    put(backend->tables["hotel_rooms"],
        {{"id", "r202"}, {"room_number", "202"}, {"status", "available"}}, at);
    put(backend->tables["hotel_payments"], {{"id", "p1"}, {"stay_id", "s1"}, {"amount", 10}}, at);
    for (qsizetype i = 0; i < bulk; ++i)
      put(backend->tables["hotel_rooms"], {{"id", QString("m%1").arg(i)}, {"status", "available"}},
          at);
    clock = clock.addSecs(600);
    ASSERT_TRUE(test::await(sync().initialPull(kHotel)));

    signInLocally("owner");
    OfflineClient &local = OfflineClient::instance();
    write(local.from("hotel_expenses").insert(Row{{"provider_id", "h1"}, {"amount", 50}}));
    write(local.from("hotel_stays").update(Row{{"guest_name", "سالم علي"}}).eq("id", "s1"));
    write(local.from("hotel_payments").delete_().eq("id", "p1"));
    write(local.from("hotel_stays").update(Row{{"status", "in_house"}}).eq("id", "s1"));
    write(local.from("hotel_rooms").update(Row{{"status", "occupied"}}).eq("id", "r202"));
    ASSERT_EQ(LocalDb::outbox().size(), 5);
    const QStringList expenses = localIds("hotel_expenses");
    ASSERT_EQ(expenses.size(), 1);

    signInLocally("u1"); // the manager, whose session the backend holds
    sync().stop();       // no cycle of the writes' own between the pulls here
    for (QJsonObject &r : backend->tables["hotel_rooms"]) {
      if (r.value("id") == "r202") continue;
      r.insert("status", "cleaning");
      r.insert("updated_at", "2025-05-02T10:00:00Z");
    }
    clock = clock.addSecs(600);
    ASSERT_TRUE(test::await(sync().initialPull(kHotel)));
    EXPECT_EQ(localIds("hotel_expenses"), expenses);
    EXPECT_EQ(value("hotel_stays", "s1", "guest_name"), "سالم علي");
    EXPECT_EQ(value("hotel_stays", "s1", "status"), "in_house");
    EXPECT_TRUE(LocalDb::all("hotel_payments").isEmpty());
    EXPECT_EQ(value("hotel_rooms", "r202", "status"), "occupied");
    if (bulk > 0) {
      EXPECT_EQ(value("hotel_rooms", "m0", "status"), "cleaning");
    }
    EXPECT_EQ(LocalDb::outbox().size(), 5);

    QList<qint64> seqs;
    for (const OutboxEntry &e : LocalDb::outbox())
      seqs << e.seq;
    LocalDb::removeOutbox(seqs);
    clock = clock.addSecs(600);
    ASSERT_TRUE(test::await(sync().initialPull(kHotel)));
    EXPECT_TRUE(LocalDb::all("hotel_expenses").isEmpty());
    EXPECT_EQ(value("hotel_stays", "s1", "guest_name"), "سالم");
    EXPECT_EQ(value("hotel_stays", "s1", "status"), "confirmed");
    EXPECT_EQ(localIds("hotel_payments"), QStringList{"p1"});
    EXPECT_EQ(value("hotel_rooms", "r202", "status"), "available");
  }
}

// A stay's rows read at once tell the table when they changed the replica, as every pull
// does, and nothing when they brought only what it held.
TEST_F(PullTest, RowsOfOneStayTellTheirTableWhenTheyChangedIt) {
  OfflineSyncTestAccess::setHotel(kHotel);
  QList<QStringList> told;
  const QObject listener; // the connection goes with the test
  QObject::connect(&sync(), &OfflineSync::tablesChanged, &listener,
                   [&](const QStringList &tables) { told << tables; });
  backend->tables["hotel_folio_charges"] = {QJsonObject{{"id", "c1"},
                                                        {"provider_id", "h1"},
                                                        {"stay_id", "s1"},
                                                        {"amount", 10},
                                                        {"created_at", "2025-05-31T10:00:00Z"}}};
  ASSERT_TRUE(test::await(sync().pullRowsOf("hotel_folio_charges", "stay_id", "s1")));
  EXPECT_EQ(told, QList<QStringList>{QStringList{"hotel_folio_charges"}});
  told.clear();
  ASSERT_TRUE(test::await(sync().pullRowsOf("hotel_folio_charges", "stay_id", "s1")));
  EXPECT_TRUE(told.isEmpty());
}

namespace {

class LatePullTest : public PullTest {
public:
  void SetUp() override {
    PullTest::SetUp();
    late = answerLate();
  }
  test::LateAnswers *late = nullptr;
};

} // namespace

// The watched pull of the bookings and the read of one stay's charges, each answered late:
// meanwhile the desk changes the row and a cycle sends the change, which the backend accepts.
// The late answer, read before the change was sent, never writes the row back.
TEST_F(LatePullTest, RowsReadBeforeAWriteWasSentNeverOverwriteIt) {
  struct Case {
    const char *name;
    QString table;
    QJsonObject row;
    Row change;
    int skip; // the watched read comes before the pull
    std::function<QCoro::Task<void>()> pull;
  };
  const Case cases[] = {
      {"watched bookings",
       "bookings",
       {{"id", "b1"},
        {"provider_id", "h1"},
        {"room_type_id", "t"},
        {"status", "pending"},
        {"created_at", "2025-06-01T10:00:00.000Z"},
        {"check_out", "2025-06-10"}},
       {{"status", "confirmed"}, {"accepted_at", "2025-06-01T11:00:00.000Z"}},
       1,
       [this]() -> QCoro::Task<void> {
         // A new booking changes what the quick check sees.
         backend->tables["bookings"].append(QJsonObject{{"id", "b2"},
                                                        {"provider_id", "h1"},
                                                        {"room_type_id", "t"},
                                                        {"status", "pending"},
                                                        {"created_at", "2025-06-01T10:30:00.000Z"},
                                                        {"check_out", "2025-06-10"}});
         co_await OfflineSyncTestAccess::quickCheck();
       }},
      {"one stay's charges",
       "hotel_folio_charges",
       {{"id", "c1"},
        {"provider_id", "h1"},
        {"stay_id", "s1"},
        {"amount", 10},
        {"created_at", "2025-05-31T10:00:00Z"},
        {"updated_at", "2025-05-31T10:00:00Z"}},
       {{"amount", 25}},
       0,
       [this]() -> QCoro::Task<void> {
         co_await sync().pullRowsOf("hotel_folio_charges", "stay_id", "s1");
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OfflineSync::resetForTests();
    OfflineSync::setClockForTests([this] { return clock; });
    backend->healthy = true;
    backend->tables[c.table] = {c.row};
    sync().start(kHotel);
    test::await(OfflineSyncTestAccess::quickCheck()); // the watch's first look
    const QString id = c.row.value("id").toString();
    ASSERT_EQ(LocalDb::allWhere(c.table, "id", QJsonArray{id}).value(0), Row(c.row));

    late->table = c.table;
    late->armed = true;
    late->skip = c.skip;
    QCoro::Task<void> pulling = c.pull();
    ASSERT_TRUE(late->holding);
    test::await(OfflineClient::instance().from(c.table).update(c.change).eq("id", id).exec());
    runCycle();
    ASSERT_EQ(LocalDb::outboxCount(), 0);
    Row accepted = c.row;
    for (auto it = c.change.begin(); it != c.change.end(); ++it)
      accepted.insert(it.key(), it.value());
    ASSERT_EQ(Row(backend->tables[c.table].first()), accepted);

    backend->healthy = false; // no cycle after the late pull
    late->gate.open();
    test::await(std::move(pulling));
    EXPECT_EQ(LocalDb::allWhere(c.table, "id", QJsonArray{id}).value(0), accepted);
    sync().stop();
  }
}

namespace {

// The program closes while the push waits for the backend's answer to a write.
class CloseTest : public SyncTest {
public:
  void SetUp() override {
    SyncTest::SetUp();
    late = answerLate();
  }
  // Queues a write of that action ("": of none).
  void queueOf(const QString &act, const QString &table, const QString &op, const char *id) {
    QJsonObject extra;
    if (!act.isEmpty()) extra.insert(Outbox::kActionKey, act);
    const bool insert = op == QLatin1String("insert");
    const QJsonObject payload = insert ? QJsonObject{{"id", id}, {"provider_id", "h1"}}
                                       : QJsonObject{{"status", "occupied"}};
    const QJsonArray filters = insert ? QJsonArray{} : QJsonArray{QJsonArray{"eq", "id", id}};
    LocalDb::tx([&] { LocalDb::enqueue(table, op, payload, filters, extra); });
  }
  // The writes sent, "table id" in order (a request of several names each of its rows).
  QStringList sent() const {
    QStringList out;
    for (const test::FakeBackend::Request &r : backend->log) {
      if (r.op == Op::Select || r.table.startsWith(u'_')) continue;
      if (r.op == Op::Insert)
        for (const QJsonValue &v : r.values.isArray() ? r.values.toArray() : QJsonArray{r.values})
          out << r.table + " " + v.toObject().value("id").toString();
      else
        out << r.table + " " + r.query.filters().first().value.toString();
    }
    return out;
  }
  // The reads of tables asked for.
  int reads() const {
    return int(std::count_if(backend->log.begin(), backend->log.end(), [](const auto &r) {
      return r.op == Op::Select && !r.table.startsWith(u'_');
    }));
  }
  test::LateAnswers *late = nullptr;
};

} // namespace

// Closed while the backend's answer to a write is on its way, the push sends the rest of that
// write's action and stops: the next action waits in the outbox, nothing is pulled, and no cycle
// starts again. A write of no action is its own; the writes of one request are its action.
TEST_F(CloseTest, AClosingPushFinishesTheActionInFlightAndStops) {
  struct Write {
    const char *act, *table, *op, *id;
  };
  struct Case {
    const char *name;
    QList<Write> queued;
    const char *heldTable;
    Op heldOp;
    QStringList sent;
  };
  const Case cases[] = {
      {"the action of the write in flight",
       {{"a", "hotel_stays", "update", "s1"},
        {"a", "hotel_rooms", "update", "r1"},
        {"a", "hotel_stay_changes", "insert", "c1"},
        {"b", "hotel_stays", "update", "s2"},
        {"b", "hotel_rooms", "update", "r2"}},
       "hotel_stays",
       Op::Update,
       {"hotel_stays s1", "hotel_rooms r1", "hotel_stay_changes c1"}},
      {"a write of no action",
       {{"", "hotel_stays", "update", "s1"}, {"", "hotel_rooms", "update", "r1"}},
       "hotel_stays",
       Op::Update,
       {"hotel_stays s1"}},
      {"a request of several writes",
       {{"a", "hotel_stay_changes", "insert", "c1"},
        {"c", "hotel_stay_changes", "insert", "c2"},
        {"c", "hotel_rooms", "update", "r1"},
        {"d", "hotel_rooms", "update", "r2"}},
       "hotel_stay_changes",
       Op::Insert,
       {"hotel_stay_changes c1", "hotel_stay_changes c2", "hotel_rooms r1"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OfflineSync::resetForTests();
    backend->log.clear();
    backend->tables.clear();
    for (const OutboxEntry &e : LocalDb::outbox())
      LocalDb::removeOutbox(e.seq);
    for (const Write &w : c.queued)
      queueOf(w.act, w.table, w.op, w.id);
    late->table = c.heldTable;
    late->op = c.heldOp;
    late->armed = true;
    sync().start(kHotel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return late->holding; }, 30000));

    QCoro::Task<void> finishing = sync().finishForClose();
    EXPECT_FALSE(finishing.isReady());
    late->gate.open();
    test::await(std::move(finishing));
    EXPECT_EQ(sent(), c.sent);
    EXPECT_EQ(LocalDb::outboxCount(), c.queued.size() - c.sent.size());
    EXPECT_EQ(reads(), 0); // no pull
    test::await(sync().syncNow());
    EXPECT_EQ(sent(), c.sent);
  }
}

// With nothing being sent, closing ends at once, and no cycle starts afterwards.
TEST_F(CloseTest, WithNothingBeingSentClosingEndsAtOnce) {
  sync().start(kHotel);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !OfflineSyncTestAccess::busy(); }, 30000));
  QCoro::Task<void> finishing = sync().finishForClose();
  EXPECT_TRUE(finishing.isReady());
  queueOf("a", "hotel_rooms", "update", "r1");
  test::await(sync().syncNow());
  EXPECT_EQ(sent(), QStringList{});
  EXPECT_EQ(LocalDb::outboxCount(), 1);
}
