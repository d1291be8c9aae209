#include "offline/push_rules.h"
#include "offline/table_pull.h"

#include <QJsonArray>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace TablePull;

TEST(TablePull, ThirtyTablesWithTheirModes) {
  const auto &s = specs();
  ASSERT_EQ(s.size(), 30);
  EXPECT_EQ(s[0].table, "providers");
  EXPECT_EQ(s[0].scope, Scope::Id);
  EXPECT_EQ(s[5].table, "hotel_stays");
  EXPECT_EQ(s[5].windowColumn, "check_out");
  EXPECT_EQ(s[5].windowDays, 150);
  EXPECT_EQ(s[16].table, "hotel_day_closes");
  EXPECT_FALSE(s[16].hasCursor());
  EXPECT_EQ(s[27].cursorColumn, "created_at");
  QStringList cursorless;
  for (const Spec &sp : s)
    if (!sp.hasCursor()) cursorless << sp.table;
  EXPECT_EQ(cursorless,
            (QStringList{"providers", "room_types", "provider_employees", "hotel_system_settings",
                         "hotel_day_closes", "hotel_staff_profiles", "hotel_shift_types",
                         "hotel_shift_assignments", "hotel_staff_roles", "hotel_role_perms",
                         "bookings"}));
  const Spec &b = bookingsSpec();
  EXPECT_EQ(b.notNullColumn, "room_type_id");
  for (const char *col :
       {"booking_code", "adults_count", "children_count", "rooms_count", "payment_method",
        "accepted_at", "payment_deadline", "rejection_reason", "profiles(full_name, phone)"})
    EXPECT_TRUE(b.columns.contains(QLatin1String(col))) << col;
}

TEST(TablePull, WindowBoundIsAnInstantForCreatedAtAndADateOtherwise) {
  const QDateTime now(QDate(2025, 6, 1), QTime(1, 30), QTimeZone(2 * 3600));
  Spec created = specs()[6];
  EXPECT_EQ(windowBound(created, now), "2024-04-26T23:30:00.000Z");
  const QString stayBound = windowBound(specs()[5], now);
  EXPECT_EQ(stayBound, date(now.toLocalTime().addDays(-150)));
  EXPECT_EQ(stayBound.size(), 10);
  EXPECT_TRUE(windowBound(specs()[4], now).isEmpty());
}

TEST(TablePull, CursorRules) {
  const Spec &rooms = specs()[4];
  const QDateTime now = QDateTime(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
  const auto rowAt = [](QJsonValue v) { return Row{{"updated_at", v}}; };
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
  };
  for (const auto &c : cases)
    EXPECT_EQ(newCursor(rooms, c.rows, c.fromCursor, now), c.expected) << c.name;
  EXPECT_EQ(newCursor(specs()[0], {}, false, now), std::nullopt);
}

TEST(TablePull, PullTimingCountsWholeSeconds) {
  const QDateTime now = QDateTime::currentDateTime();
  EXPECT_TRUE(pullDue(std::nullopt, false, now));
  EXPECT_FALSE(pullDue(now.addMSecs(-19999), false, now));
  EXPECT_TRUE(pullDue(now.addSecs(-20), false, now));
  EXPECT_TRUE(pullDue(now, true, now));
  EXPECT_TRUE(fullPullDue(false, std::nullopt, now));
  EXPECT_FALSE(fullPullDue(false, now.addMSecs(-299999), now));
  EXPECT_TRUE(fullPullDue(false, now.addSecs(-300), now));
  EXPECT_TRUE(fullPullDue(true, now, now));
}

TEST(TablePull, BookingsSignature) {
  const Row a{{"id", "a"}, {"status", "pending"}, {"paid_at", QJsonValue()}, {"amount", 100}};
  const Row b{{"id", "b"},
              {"status", "confirmed"},
              {"paid_at", "2025-01-01T00:00:00Z"},
              {"accepted_at", "2025-01-01T00:00:00Z"}};
  EXPECT_EQ(bookingsSignature({}), "-");
  EXPECT_EQ(bookingsSignature({b, a}), "a:pending:false:false|b:confirmed:true:true");
  EXPECT_EQ(bookingsSignature({a, b}), bookingsSignature({b, a}));
  Row amountOnly = a;
  amountOnly["amount"] = 250;
  EXPECT_EQ(bookingsSignature({amountOnly}), bookingsSignature({a}));
  Row accepted = a;
  accepted["accepted_at"] = "2025-01-02T00:00:00Z";
  EXPECT_NE(bookingsSignature({accepted}), bookingsSignature({a}));
}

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

TEST(PushRules, ForeignEntries) {
  EXPECT_TRUE(PushRules::isForeign({{"uid", "a"}}, "b"));
  EXPECT_TRUE(PushRules::isForeign({{"uid", "a"}}, ""));
  EXPECT_FALSE(PushRules::isForeign({{"uid", "a"}}, "a"));
  EXPECT_FALSE(PushRules::isForeign({{"uid", ""}}, "b"));
  EXPECT_FALSE(PushRules::isForeign({}, "b"));
  EXPECT_FALSE(PushRules::isForeign({{"uid", 5}}, "b"));
}
