/*
 * Checks the rules that decide which tables are pulled, in what order, from which point in time
 * and how often, and the decisions taken when a queued write fails to push. The pull tests read
 * the rules registered in the catalogue, pick one by its properties rather than by table name, and
 * feed it fixed times and rows. The push tests need no store or backend: they hand a failure to
 * PushRules and compare the action that comes back.
 */
#include "features/hotel_common/hotel_tables.h"
#include "offline/push_rules.h"
#include "offline/table_catalogue.h"
#include "offline/table_pull.h"
#include "test_support.h"

#include <QJsonArray>
#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

using namespace TablePull;

namespace {
// The first pulled table the predicate picks.
const Rule &firstWhere(const std::function<bool(const Rule &)> &pick) {
  const auto &s = rules();
  const auto it = std::find_if(s.begin(), s.end(), pick);
  // Throwing ends the calling test with a clear reason when the predicate picks nothing;
  // dereferencing the end iterator would be undefined behaviour.
  if (it == s.end()) throw std::logic_error("no such pulled table");
  return *it;
}

// Place of the table in pull order, or -1 when it is not pulled.
qsizetype position(const QString &table) {
  const auto &s = rules();
  for (qsizetype i = 0; i < s.size(); ++i)
    if (s[i].table == table) return i;
  return -1;
}
} // namespace

TEST(TablePull, EveryPulledTableIsACatalogueEntryWithSoundRules) {
  QSet<QString> seen;
  for (const Rule &sp : rules()) {
    SCOPED_TRACE(sp.table.toStdString());
    EXPECT_FALSE(seen.contains(sp.table));
    seen.insert(sp.table);
    const TableEntry *e = TableCatalogue::find(sp.table);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->pull);
    EXPECT_EQ(*e->pull, sp);
    EXPECT_FALSE(sp.columns.isEmpty());
    // A window needs both its column and a number of days, so a rule has both or neither.
    EXPECT_EQ(sp.windowColumn.isEmpty(), sp.windowDays == 0);
  }
  EXPECT_EQ(rules().first().scope, Scope::Id); // the hotel itself comes first
}

// Registration replaces entries in place, so a second call must not append to the pull order, the
// sealed tables, the access keys or the account tables.
TEST(TablePull, RegisteringTheHotelAgainChangesNothing) {
  const QList<Rule> before = rules();
  const QStringList sealed = TableCatalogue::sealedTables();
  const QStringList keys = AccessKeys::all();
  const AccountTables accounts = TableCatalogue::accountTables();
  registerHotelTables();
  EXPECT_EQ(rules(), before);
  EXPECT_EQ(TableCatalogue::sealedTables(), sealed);
  EXPECT_EQ(AccessKeys::all(), keys);
  EXPECT_EQ(TableCatalogue::accountTables(), accounts);
}

TEST(TablePull, ATableIsPulledAfterTheTablesItPointsTo) {
  const std::pair<const char *, const char *> before[] = {
      {"providers", "room_types"},
      {"room_types", "bookings"},
      {"provider_employees", "hotel_staff_profiles"},
      {"hotel_rooms", "hotel_stays"},
      {"hotel_stays", "hotel_folio_charges"},
      {"hotel_stays", "hotel_stay_guests"},
      {"hotel_stays", "hotel_payments"},
      {"hotel_agencies", "hotel_agency_settlements"},
      {"hotel_shift_types", "hotel_shift_assignments"},
      {"hotel_accounts", "hotel_journal_entries"},
      {"hotel_journal_entries", "hotel_journal_lines"},
  };
  for (const auto &[first, then] : before) {
    SCOPED_TRACE(std::string(first) + " before " + then);
    ASSERT_GE(position(first), 0);
    // A second table that is not pulled has position -1 and fails here too, since the first is
    // known to be at 0 or later.
    EXPECT_LT(position(first), position(then));
  }
}

TEST(TablePull, TheWatchedTableIsReadEveryPullWithItsReadersColumns) {
  const Rule *w = watchedRule();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->everyPull);
  // Without a cursor there is no point to continue from, which is why this table is read at every
  // pull.
  EXPECT_FALSE(w->hasCursor());
  EXPECT_EQ(w->notNullColumn, "room_type_id");
  for (const char *col :
       {"booking_code", "adults_count", "children_count", "rooms_count", "payment_method",
        "accepted_at", "payment_deadline", "rejection_reason", "profiles(full_name, phone)"})
    EXPECT_TRUE(w->columns.contains(QLatin1String(col))) << col;
}

TEST(TablePull, WindowBoundIsAnInstantForCreatedAtAndADateOtherwise) {
  // At 01:30 in a zone two hours ahead, the UTC date is still 31 May. An instant bound has to
  // carry that shift: 23:30Z on 31 May 2025 less 400 days is 23:30Z on 26 April 2024.
  const QDateTime now(QDate(2025, 6, 1), QTime(1, 30), QTimeZone(2 * 3600));
  Rule created = firstWhere([](const Rule &s) { return s.windowColumn == "created_at"; });
  // The days are set on a copy, so the expected bound does not depend on the window the catalogue
  // gives this table.
  created.windowDays = 400;
  EXPECT_EQ(windowBound(created, now), "2024-04-26T23:30:00.000Z");
  Rule dated = firstWhere([](const Rule &s) { return s.windowColumn == "check_out"; });
  dated.windowDays = 150;
  const QString bound = windowBound(dated, now);
  // A date column is bounded by the machine's local calendar day, not the UTC one. Where local
  // time is two hours ahead of UTC, 1 June less 150 days gives 2025-01-02.
  EXPECT_EQ(bound, date(now.toLocalTime().addDays(-150)));
  EXPECT_EQ(bound.size(), 10);
  EXPECT_TRUE(windowBound(firstWhere([](const Rule &s) { return s.windowColumn.isEmpty(); }), now)
                  .isEmpty());
}

// The cursor is the same worked out where the rows are fetched or, for many rows, apart from
// the window's thread.
TEST(TablePull, CursorRules) {
  const Rule &tracked = firstWhere([](const Rule &s) { return s.cursorColumn == "updated_at"; });
  const QDateTime now = QDateTime(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
  const auto rowAt = [](QJsonValue v) { return Row{{"updated_at", v}}; };
  Rows many; // a second apart, the latest last
  for (int i = 0; i < kRowsWrittenApart; ++i)
    many << rowAt(
        QDateTime(QDate(2025, 5, 1), QTime(0, 0), Qt::UTC).addSecs(i).toString(Qt::ISODateWithMs));
  Rows latestInTheMiddle = many;
  // The latest row sits in the middle and the last one holds null, so taking the last row or
  // comparing only the ends would give a wrong cursor. 10:00:00.500+02:00 is 08:00:00.500Z, and 30
  // s less is 07:59:30.500Z.
  latestInTheMiddle[kRowsWrittenApart / 2] = rowAt("2025-05-03T10:00:00.500+02:00");
  latestInTheMiddle.last() = rowAt(QJsonValue());
  // Times are compared as instants, not as text: in the first case 10:00+02:00 is 08:00Z, so
  // 09:00:00.250Z is the latest although its text sorts lower. An expected nullopt means that the
  // stored cursor is left as it was. In the long case the last row is 1999 s past midnight,
  // 00:33:19, and 30 s less gives 00:32:49.
  struct Case {
    const char *name;
    Rows rows;
    bool fromCursor;
    std::optional<QString> expected;
  } cases[] = {
      {"latest minus 30 s, written in UTC whatever the zone",
       {rowAt("2025-05-01T10:00:00+02:00"), rowAt("2025-05-01T09:00:00.250Z"), rowAt(QJsonValue())},
       false,
       "2025-05-01T08:59:30.250Z"},
      {"microseconds read",
       {rowAt("2025-05-01T10:00:00.123456+00:00")},
       true,
       "2025-05-01T09:59:30.123Z"},
      {"empty full fetch: now minus 300 s", {}, false, "2025-06-01T11:55:00.000Z"},
      {"empty fetch from a cursor: the cursor stays", {}, true, std::nullopt},
      {"nothing reads as a date-time: the cursor stays",
       {rowAt("soon"), rowAt(5)},
       false,
       std::nullopt},
      {"many rows, the latest last", many, false, "2025-05-01T00:32:49.000Z"},
      {"many rows, the latest among them in another zone", latestInTheMiddle, true,
       "2025-05-03T07:59:30.500Z"},
      {"many rows, none a date-time", Rows(kRowsWrittenApart, rowAt("soon")), false, std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(newCursor(tracked, c.rows, c.fromCursor, now), c.expected);
    // Both ways must agree for short and empty lists as well, so a caller may choose either by row
    // count alone.
    EXPECT_EQ(test::await(newCursorApart(tracked, c.rows, c.fromCursor, now)), c.expected);
  }
  const Rule &untracked = firstWhere([](const Rule &s) { return !s.hasCursor(); });
  // The same empty full fetch gives a tracked table now minus 300 s; a table without a cursor
  // column gets no cursor, even when its rows carry updated_at.
  EXPECT_EQ(newCursor(untracked, {}, false, now), std::nullopt);
  EXPECT_EQ(test::await(newCursorApart(untracked, many, false, now)), std::nullopt);
}

TEST(TablePull, PullTimingCountsWholeSeconds) {
  const QDateTime now = QDateTime::currentDateTime();
  EXPECT_TRUE(pullDue(std::nullopt, false, now));
  // 19.999 s counts as 19 whole seconds and stays below the limit of 20; the full pull does the
  // same at 299.999 s against 300.
  EXPECT_FALSE(pullDue(now.addMSecs(-19999), false, now));
  EXPECT_TRUE(pullDue(now.addSecs(-20), false, now));
  // The flag overrides the clock: a pull made at this very moment does not hold back another.
  EXPECT_TRUE(pullDue(now, true, now));
  EXPECT_TRUE(fullPullDue(false, std::nullopt, now));
  EXPECT_FALSE(fullPullDue(false, now.addMSecs(-299999), now));
  EXPECT_TRUE(fullPullDue(false, now.addSecs(-300), now));
  EXPECT_TRUE(fullPullDue(true, now, now));
}

// The signature joins one part per row, made of the id, the status and two flags, and changes only
// with what is watched. Row a has a null paid_at and no accepted_at, giving a:pending:false:false;
// row b has both and ends in true:true.
TEST(TablePull, WatchedTableSignature) {
  ASSERT_NE(watchedRule(), nullptr);
  const Watch &w = *watchedRule()->watch;
  const auto bookingsSignature = [&](const Rows &rows) { return signature(w, rows); };
  const Row a{{"id", "a"}, {"status", "pending"}, {"paid_at", QJsonValue()}, {"amount", 100}};
  const Row b{{"id", "b"},
              {"status", "confirmed"},
              {"paid_at", "2025-01-01T00:00:00Z"},
              {"accepted_at", "2025-01-01T00:00:00Z"}};
  EXPECT_EQ(bookingsSignature({}), "-");
  EXPECT_EQ(bookingsSignature({b, a}), "a:pending:false:false|b:confirmed:true:true");
  // Rows are put in a fixed order first, so the backend returning them in another order does not
  // look like a change.
  EXPECT_EQ(bookingsSignature({a, b}), bookingsSignature({b, a}));
  Row amountOnly = a;
  amountOnly["amount"] = 250;
  // The amount is not watched: going from 100 to 250 leaves the signature alone.
  EXPECT_EQ(bookingsSignature({amountOnly}), bookingsSignature({a}));
  Row accepted = a;
  accepted["accepted_at"] = "2025-01-02T00:00:00Z";
  EXPECT_NE(bookingsSignature({accepted}), bookingsSignature({a}));
}

// The order of the checks matters as much as the checks. A refused session wins over everything,
// even for hotel_shift_types, whose other refusals are dropped; a drop in turn wins over a
// conflict. Only an insert whose payload has a real id can lead to a duplicate check, because
// there is then a row to look for. Uploads go by HTTP status: 408, 429, 503 and an unreadable
// status count as a try, while 403 is final.
TEST(PushRules, DecisionTable) {
  using PushRules::Action;
  using K = PushRules::Failure::Kind;
  const QJsonObject withId{{"id", "x1"}};
  struct Case {
    const char *name;
    const char *table;
    const char *op;
    QJsonValue payload;
    PushRules::Failure failure;
    // False on the first decision; true once the duplicate was looked for by its id and not found,
    // which turns CheckDuplicate into Conflict so the check is not repeated.
    bool duplicateMissing;
    Action expected;
  } cases[] = {
      {"token refused",
       "hotel_rooms",
       "insert",
       withId,
       {K::Backend, "PGRST301", "x"},
       false,
       Action::NeedsLink},
      {"JWT in the message",
       "hotel_shift_types",
       "update",
       {},
       {K::Backend, "", "JWT expired"},
       false,
       Action::NeedsLink},
      {"duplicate insert with id",
       "hotel_rooms",
       "insert",
       withId,
       {K::Backend, "23505", "dup"},
       false,
       Action::CheckDuplicate},
      {"duplicate whose id is missing",
       "hotel_rooms",
       "insert",
       withId,
       {K::Backend, "23505", "dup"},
       true,
       Action::Conflict},
      {"duplicate insert without id",
       "hotel_rooms",
       "insert",
       QJsonObject{{"id", QJsonValue()}},
       {K::Backend, "23505", "dup"},
       false,
       Action::Conflict},
      {"duplicate on upsert",
       "hotel_rooms",
       "upsert",
       withId,
       {K::Backend, "23505", "dup"},
       false,
       Action::Conflict},
      {"drop set",
       "hotel_shift_types",
       "upsert",
       withId,
       {K::Backend, "42501", "no"},
       false,
       Action::Drop},
      {"drop set duplicate missing",
       "hotel_shift_types",
       "insert",
       withId,
       {K::Backend, "23505", "d"},
       true,
       Action::Drop},
      {"other refusal",
       "hotel_stays",
       "update",
       {},
       {K::Backend, "23P01", "overlap"},
       false,
       Action::Conflict},
      {"upload 403",
       "_storage",
       "upload",
       {},
       {K::Storage, "", "denied", 403},
       false,
       Action::StorageConflict},
      {"upload 408", "_storage", "upload", {}, {K::Storage, "", "t", 408}, false, Action::CountTry},
      {"upload 429", "_storage", "upload", {}, {K::Storage, "", "t", 429}, false, Action::CountTry},
      {"upload 503", "_storage", "upload", {}, {K::Storage, "", "t", 503}, false, Action::CountTry},
      {"upload status unreadable",
       "_storage",
       "upload",
       {},
       {K::Storage, "", "t", 0},
       false,
       Action::CountTry},
      {"network",
       "hotel_rooms",
       "insert",
       withId,
       {K::Other, "", "reset"},
       false,
       Action::CountTry},
  };
  for (const auto &c : cases)
    EXPECT_EQ(PushRules::decide(c.table, c.op, c.payload, c.failure, c.duplicateMissing),
              c.expected)
        << c.name;
}

// An entry is foreign only when it carries a non-empty text uid that differs from the current
// user's. With nobody signed in, an entry with an owner is foreign too. An absent, empty or
// non-text uid names no owner, so such an entry is not held back.
TEST(PushRules, ForeignEntries) {
  EXPECT_TRUE(PushRules::isForeign({{"uid", "a"}}, "b"));
  EXPECT_TRUE(PushRules::isForeign({{"uid", "a"}}, ""));
  EXPECT_FALSE(PushRules::isForeign({{"uid", "a"}}, "a"));
  EXPECT_FALSE(PushRules::isForeign({{"uid", ""}}, "b"));
  EXPECT_FALSE(PushRules::isForeign({}, "b"));
  EXPECT_FALSE(PushRules::isForeign({{"uid", 5}}, "b"));
}
