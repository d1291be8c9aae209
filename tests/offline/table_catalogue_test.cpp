/*
 * Checks how a catalogue entry shapes rows written through OfflineClient and how a refused insert
 * leaves the local store. The fixture registers the probe entry anew before each write test, so
 * inserts into that table pick up its defaults, generated values, uniqueness rule and after-write
 * rule. That rule copies stored rows into an echo table, which lets a test compare both tables and
 * the outbox count before and after a refusal.
 */
#include "test_support.h"

#include "offline/doc_key.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/table_catalogue.h"
#include "platform/backend/backend_error.h"

#include <QDate>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// A made-up table, so the mechanics are seen apart from any area's rules.
const QString kProbe = QStringLiteral("catalogue_probe");
const QString kEcho = QStringLiteral("catalogue_probe_echo");

TableEntry probe() {
  TableEntry e;
  e.name = kProbe;
  e.defaults = Row{{"state", "new"}, {"count", 0}};
  e.todayDefaults = {"day"};
  e.generatesId = true;
  e.stampedAt = {"made_at"};
  e.userColumn = "made_by";
  e.constraints = {TableConstraint::unique("probe_scope_code_key", "scope", "code")};
  // Every stored row leaves a copy in another table, in the same transaction.
  e.afterWrite = {[](const std::optional<Row> &, const Row &written) {
    LocalDb::put(kEcho, keyOf(kEcho, written), written);
  }};
  return e;
}

QueryResult run(const LocalQuery &q) {
  return test::await(q.exec());
}

class TableCatalogueWrite : public ::testing::Test {
protected:
  void SetUp() override {
    TableCatalogue::add(probe());
    OfflineClient::resetForTests();
    OfflineClient::setCurrentUserId([] { return QStringLiteral("u1"); });
  }
  void TearDown() override { OfflineClient::resetForTests(); }

  test::FreshDb db;
};

TEST(TableCatalogue, RegisteringAgainReplacesInPlace) {
  TableCatalogue::add(probe());
  const TableEntry *first = TableCatalogue::find(kProbe);
  TableEntry again = probe();
  again.keyColumns = {"scope", "code"};
  TableCatalogue::add(again);
  // The pointer taken before the second registration must stay valid and show the new key columns,
  // so code holding an entry sees the replacement.
  EXPECT_EQ(TableCatalogue::find(kProbe), first);
  EXPECT_EQ(first->keyColumns, (QStringList{"scope", "code"}));
  // The catalogue is shared by the tests of the process, so the usual probe is put back.
  TableCatalogue::add(probe());

  // An unregistered table still gets a usable entry from of(), keyed by id and stamped in
  // created_by, while find() tells it apart with a null pointer.
  const TableEntry &plain = TableCatalogue::of("not_registered");
  EXPECT_EQ(TableCatalogue::find("not_registered"), nullptr);
  EXPECT_EQ(plain.keyColumns, QStringList{"id"});
  EXPECT_EQ(plain.userColumn, "created_by");
  EXPECT_FALSE(plain.generatesId);
}

TEST_F(TableCatalogueWrite, NewRowTakesDefaultsGeneratedValuesAndTheUser) {
  const Row stored = run(OfflineClient::instance()
                             .from(kProbe)
                             .insert(Row{{"scope", "s"}, {"code", "a"}, {"count", 5}})
                             .select()
                             .single())
                         .row();
  EXPECT_EQ(stored.value("state").toString(), "new");
  EXPECT_EQ(stored.value("count").toInt(), 5); // the caller's value wins over a default
  EXPECT_EQ(stored.value("day").toString(), QDate::currentDate().toString("yyyy-MM-dd"));
  EXPECT_EQ(QUuid::fromString(stored.value("id").toString()).version(), QUuid::Random);
  EXPECT_FALSE(stored.value("made_at").toString().isEmpty());
  EXPECT_EQ(stored.value("made_by").toString(), "u1");
  // The entry names made_by as its user column, which replaces the usual created_by instead of
  // adding to it.
  EXPECT_FALSE(stored.contains("created_by"));
  // Equality with the returned row shows that the rule received the finished row, generated id and
  // stamps included.
  EXPECT_EQ(LocalDb::all(kEcho), Rows{stored}); // the after-write rule ran
}

TEST_F(TableCatalogueWrite, RefusedWriteRollsBackTheAfterWriteRuleToo) {
  run(OfflineClient::instance().from(kProbe).insert(
      Row{{"id", "p1"}, {"scope", "s"}, {"code", "a"}}));
  const Rows probes = LocalDb::all(kProbe);
  const Rows echoes = LocalDb::all(kEcho);
  const int queued = LocalDb::outboxCount();

  // The first row passes and its rule writes; the second breaks the uniqueness.
  const Rows rows{Row{{"id", "p2"}, {"scope", "s"}, {"code", "b"}},
                  Row{{"id", "p3"}, {"scope", "s"}, {"code", "a"}}};
  try {
    run(OfflineClient::instance().from(kProbe).insert(rows));
    FAIL() << "not refused";
  } catch (const BackendError &e) {
    // This is PostgreSQL's code for a unique violation, so callers handle a local refusal like one
    // from the backend.
    EXPECT_EQ(e.code, "23505");
    EXPECT_EQ(e.message, "duplicate key value violates unique constraint \"probe_scope_code_key\"");
  }
  EXPECT_EQ(LocalDb::all(kProbe), probes);
  EXPECT_EQ(LocalDb::all(kEcho), echoes);
  // An unchanged count means that p2, though it passed, left nothing to push.
  EXPECT_EQ(LocalDb::outboxCount(), queued);

  // Another scope is no clash.
  run(OfflineClient::instance().from(kProbe).insert(
      Row{{"id", "p4"}, {"scope", "t"}, {"code", "a"}}));
  EXPECT_EQ(LocalDb::all(kProbe).size(), 2);
}

} // namespace
