// The stand-in refuses on its table road what the service's database refuses:
// a second room, agency, guest category or day close under a taken key, a
// stay over nights its room has already sold, an agency credit payment
// without its agency; with the service's codes, statuses and messages, and
// nothing stored.
#include "platform/backend/standin_fixture.h"

#include "demo_hotel.h"
#include "features/hotel_common/hotel_tables.h"
#include "offline/table_catalogue.h"
#include "platform/backend/backend_error.h"
#include "rest_engine.h"
#include "support/qstring_print.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

// Shared by the seeded rows, the written ones and the expected error details. The unique keys pair
// provider_id with a name, number or date, so two rows collide here only because both belong to
// this one hotel.
const QString kHotel = u"c3333333-3333-4333-8333-333333333333"_s;

// Nights are half open: the check_out day is not a sold night. A stay with in 2026-12-20 and out
// 2026-12-22 holds the nights of the 20th and 21st, so another may check in on the 22nd.
QJsonObject stay(const char *id, const char *room, const char *in, const char *out,
                 const char *status) {
  return QJsonObject{{"id", id},           {"provider_id", kHotel}, {"room_id", room},
                     {"check_in", in},     {"check_out", out},      {"status", status},
                     {"guest_name", "ضيف"}};
}

// Seeds a hotel whose layout the cases below depend on. Room 201 is sold for the nights of the
// 20th and 21st and again for the 24th and 25th, which leaves the 22nd and 23rd free. Room 202 has
// only a cancelled and a checked-out stay, and neither of them blocks a new one. Changing a date,
// status or name here can turn a refused case into an accepted one.
class ConstraintsStandInTest : public test::StandInFixture {
protected:
  // The base set-up has to be called by hand, since an override replaces it, and it comes first
  // because the seed and the sign-in below rely on the fixture's own state.
  void SetUp() override {
    StandInFixture::SetUp();
    // Takes the object by value, so a brace list can be passed and completed with the two columns
    // these rows share.
    const auto row = [](const char *id, QJsonObject r) {
      r.insert("id", id);
      r.insert("provider_id", kHotel);
      return r;
    };
    const QJsonObject seed{
        {"tables",
         QJsonObject{
             {"providers", QJsonArray{QJsonObject{{"id", kHotel}, {"account_id", ownerId}}}},
             {"hotel_rooms", QJsonArray{row("room-201", {{"room_number", "201"}}),
                                        row("room-202", {{"room_number", "202"}})}},
             {"hotel_agencies", QJsonArray{row("ag-1", {{"name", "سفريات النور"}})}},
             {"hotel_guest_categories", QJsonArray{row("cat-1", {{"name", "كبار الزوار"}})}},
             {"hotel_day_closes", QJsonArray{row("close-1", {{"business_date", "2026-12-20"}})}},
             {"hotel_stays",
              QJsonArray{stay("st-1", "room-201", "2026-12-20", "2026-12-22", "confirmed"),
                         stay("st-2", "room-201", "2026-12-24", "2026-12-26", "in_house"),
                         stay("st-3", "room-202", "2026-12-20", "2026-12-23", "cancelled"),
                         stay("st-4", "room-202", "2026-12-23", "2026-12-27", "checked_out")}}}}};
    ASSERT_TRUE(standIn->seed(seed).isEmpty());
    signInOwner();
  }
};

TEST_F(ConstraintsStandInTest, EachConstraintRefusesItsWritesAndOnlyThose) {
  enum class Op { Insert, Update, Upsert };
  const QString overlap =
      u"conflicting key value violates exclusion constraint \"hotel_stays_no_room_overlap\""_s;
  // Only the constraint's name varies in this message. The names follow table, columns and "key",
  // so a renamed column or table has to be changed in the cases too.
  const auto dup = [](const char *name) {
    return u"duplicate key value violates unique constraint \"%1\""_s.arg(QLatin1String(name));
  };
  // One write and its expected outcome. For an update, row holds just the changed columns, and the
  // rule must be judged on the merged row: st-1 given check_out 2026-12-25 keeps its room and
  // check_in, and so runs into st-2 on the night of the 24th.
  const struct Case {
    const char *what;
    const char *table;
    Op op;
    QJsonObject row; // an update: the new values of the row `id`
    // Read by updates alone; inserts and upserts leave it empty and carry an id, if they need one,
    // inside row.
    const char *id;
    int status; // 0: stored
    const char *code;
    QString message;
    QString details; // checked when given
  } cases[] = {
      {"a room number taken",
       "hotel_rooms",
       Op::Insert,
       {{"provider_id", kHotel}, {"room_number", "201"}},
       "",
       409,
       "23505",
       dup("hotel_rooms_provider_id_room_number_key"),
       u"Key (provider_id, room_number)=(%1, 201) already exists."_s.arg(kHotel)},
      {"a room renumbered onto another",
       "hotel_rooms",
       Op::Update,
       {{"room_number", "201"}},
       "room-202",
       409,
       "23505",
       dup("hotel_rooms_provider_id_room_number_key"),
       {}},
      {"a room upserted onto another's number",
       "hotel_rooms",
       Op::Upsert,
       {{"id", "room-202"}, {"provider_id", kHotel}, {"room_number", "201"}},
       "",
       409,
       "23505",
       dup("hotel_rooms_provider_id_room_number_key"),
       {}},
      {"an agency name taken",
       "hotel_agencies",
       Op::Insert,
       {{"provider_id", kHotel}, {"name", "سفريات النور"}},
       "",
       409,
       "23505",
       dup("hotel_agencies_provider_id_name_key"),
       {}},
      {"a category name taken",
       "hotel_guest_categories",
       Op::Insert,
       {{"provider_id", kHotel}, {"name", "كبار الزوار"}},
       "",
       409,
       "23505",
       dup("hotel_guest_categories_provider_id_name_key"),
       {}},
      {"a day closed twice",
       "hotel_day_closes",
       Op::Insert,
       {{"provider_id", kHotel}, {"business_date", "2026-12-20"}},
       "",
       409,
       "23505",
       dup("hotel_day_closes_provider_id_business_date_key"),
       {}},
      {"a stay over sold nights", "hotel_stays", Op::Insert,
       stay("st-new", "room-201", "2026-12-21", "2026-12-23", "confirmed"), "", 409, "23P01",
       overlap,
       u"Key (room_id, daterange(check_in, check_out))=(room-201, [2026-12-21,2026-12-23)) "
       "conflicts with existing key (room_id, daterange(check_in, check_out))=(room-201, "
       "[2026-12-20,2026-12-22))."_s},
      {"a stay extended over the next one",
       "hotel_stays",
       Op::Update,
       {{"check_out", "2026-12-25"}},
       "st-1",
       409,
       "23P01",
       overlap,
       {}},
      {"a cancelled stay moved into a sold room and reopened",
       "hotel_stays",
       Op::Update,
       {{"status", "confirmed"}, {"room_id", "room-201"}},
       "st-3",
       409,
       "23P01",
       overlap,
       {}},
      {"an agency credit without its agency",
       "hotel_payments",
       Op::Insert,
       {{"provider_id", kHotel}, {"stay_id", "st-1"}, {"amount", 50}, {"method", "agency_credit"}},
       "",
       400,
       "23514",
       u"new row for relation \"hotel_payments\" violates check constraint "
       "\"hotel_payments_agency_credit_check\""_s,
       {}},
      // What the constraints let through.
      {"a room keeping its own number",
       "hotel_rooms",
       Op::Update,
       {{"room_number", "201"}},
       "room-201",
       0,
       "",
       {},
       {}},
      {"a stay in the nights between two",
       "hotel_stays",
       Op::Insert,
       stay("st-5", "room-201", "2026-12-22", "2026-12-24", "confirmed"),
       "",
       0,
       "",
       {},
       {}},
      {"a stay over a cancelled and a checked-out one",
       "hotel_stays",
       Op::Insert,
       stay("st-6", "room-202", "2026-12-20", "2026-12-25", "confirmed"),
       "",
       0,
       "",
       {},
       {}},
      {"a cancelled stay over sold nights",
       "hotel_stays",
       Op::Insert,
       stay("st-7", "room-201", "2026-12-20", "2026-12-26", "cancelled"),
       "",
       0,
       "",
       {},
       {}},
      {"a stay kept in its own nights",
       "hotel_stays",
       Op::Update,
       {{"check_in", "2026-12-21"}},
       "st-1",
       0,
       "",
       {},
       {}},
      {"an agency credit with its agency",
       "hotel_payments",
       Op::Insert,
       {{"provider_id", kHotel},
        {"stay_id", "st-1"},
        {"amount", 50},
        {"method", "agency_credit"},
        {"agency_id", "ag-1"}},
       "",
       0,
       "",
       {},
       {}},
      {"another day closed",
       "hotel_day_closes",
       Op::Insert,
       {{"provider_id", kHotel}, {"business_date", "2026-12-21"}},
       "",
       0,
       "",
       {},
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const QString table = QString::fromLatin1(c.table);
    // Taken afresh for each case, because accepted writes earlier in the list have already changed
    // the table.
    const QList<QJsonObject> before = standIn->rows(table);
    BackendQuery q = client->from(table);
    switch (c.op) {
    case Op::Insert:
      q.insert(c.row);
      break;
    case Op::Update:
      // The filter confines the update to one row; without it the new values would be aimed at the
      // whole table.
      q.update(c.row).eq("id", QString::fromLatin1(c.id));
      break;
    case Op::Upsert:
      // The upserted row names the existing id room-202 but the number of room 201, so the clash
      // is on the number with a different row, not on the id.
      q.upsert(c.row);
      break;
    }
    if (c.status == 0) {
      test::run(q.execute());
      // Success alone is not enough, the stored rows must differ from the snapshot. The case that
      // gives room 201 its own number sets no new value, so it passes only if the update changes
      // something else in the stored rows.
      EXPECT_NE(standIn->rows(table), before);
      continue;
    }
    const BackendError e = test::errorOf<BackendError>(q.execute());
    EXPECT_EQ(e.httpStatus, c.status);
    EXPECT_EQ(e.code, QLatin1String(c.code));
    EXPECT_EQ(e.message, c.message);
    // Details are compared in just the cases that spell them out; an empty string here means
    // unchecked, not that the service sends none.
    if (!c.details.isEmpty()) {
      EXPECT_EQ(e.details, c.details);
    }
    // The whole table is compared, so a row left behind or half changed by a refused write fails
    // even when the error itself was right.
    EXPECT_EQ(standIn->rows(table), before);
  }
}

// The stand-in keeps the very rules the program's table list checks locally:
// the same constraints by table, kind, name and columns, taking part or
// passing on the same rows.
TEST(StandInConstraints, AreTheOnesTheProgramsTablesDeclare) {
  using standin::RowConstraint;
  // Must run before the catalogue is read below, since the program's side of the comparison is
  // built from the registered tables.
  registerHotelTables();
  // The conditions of the rules are functions and cannot be compared directly, so both sides are
  // asked about the same sample rows and their answers compared. A condition that looks at another
  // column or value needs samples here that tell it apart, otherwise two differing rules would
  // read the same.
  const QList<QJsonObject> samples = [] {
    QList<QJsonObject> rows;
    for (const char *status : {"confirmed", "in_house", "checked_out", "cancelled", "no_show", ""})
      rows << QJsonObject{{"status", status}};
    // Covers an agency that is given, one that is null and one whose key is absent, since a
    // condition may treat the last two differently.
    for (const char *method : {"agency_credit", "cash"})
      for (const QJsonValue &agency : {QJsonValue("ag-1"), QJsonValue()})
        rows << QJsonObject{{"method", method}, {"agency_id", agency}}
             << QJsonObject{{"method", method}};
    return rows;
  }();
  // How each side's rule reads, with the rows it takes part in or lets pass.
  const auto described = [&](const QString &head,
                             const std::function<bool(const QJsonObject &)> &on) {
    // Adds one mark per sample in a fixed order. A condition true for confirmed and in_house alone
    // among the statuses starts with "++----". A rule passed without a condition gets a minus
    // throughout, which is how both sides write their unique rules.
    QString out = head;
    for (const QJsonObject &r : samples)
      out += on && on(r) ? u'+' : u'-';
    return out;
  };
  // This standIn is a plain list of lines, not the fixture's server.
  QStringList program, standIn;
  for (const TableEntry *t : TableCatalogue::all())
    for (const TableConstraint &c : t->constraints)
      switch (c.kind) {
      case TableConstraint::Kind::Unique:
        // Scope and column are joined by a comma to match the other side's column list:
        // provider_id and room_number read as "provider_id,room_number". Their order counts.
        program << described(u"unique %1 %2 %3,%4 "_s.arg(t->name, c.name, c.scope, c.column), {});
        break;
      case TableConstraint::Kind::NoOverlap:
        program << described(
            u"exclusion %1 %2 %3,%4,%5 "_s.arg(t->name, c.name, c.column, c.from, c.to), c.applies);
        break;
      case TableConstraint::Kind::Check:
        // A check is identified by its error code, not by its name, so a differing check name goes
        // unnoticed here.
        program << described(u"check %1 %2 "_s.arg(t->name, c.code), c.holds);
        break;
      }
  for (const RowConstraint &c : standin::rowConstraints()) {
    const QString cols = c.columns.join(u',');
    switch (c.kind) {
    case RowConstraint::Kind::Unique:
      standIn << described(u"unique %1 %2 %3 "_s.arg(c.table, c.name, cols), {});
      break;
    case RowConstraint::Kind::Exclusion:
      standIn << described(u"exclusion %1 %2 %3 "_s.arg(c.table, c.name, cols), c.holds);
      break;
    case RowConstraint::Kind::Check:
      // The code is written out because the program's line carries its own: a check declared there
      // with any code but 23514 fails the comparison.
      standIn << described(u"check %1 23514 "_s.arg(c.table), c.holds);
      break;
    }
  }
  // The two sides list their rules in their own order. Sorting removes that difference while a
  // rule missing or doubled on one side still shows.
  program.sort();
  standIn.sort();
  EXPECT_EQ(standIn.join(u'\n'), program.join(u'\n'));
  // Two empty lists would compare equal, so this keeps the test from passing when no table was
  // registered.
  EXPECT_FALSE(program.isEmpty());
}

// The demo hotel is stored without the table road: its rows must still be
// ones the service would take, at any moment it is made.
TEST(StandInConstraints, TheDemoHotelKeepsThem) {
  // Seed and moment are fixed values, not taken from the clock, so a failure can be repeated with
  // the same plan.
  standin::DemoHotelPlan plan;
  plan.seed = 7;
  plan.providerId = kHotel;
  plan.ownerId = u"eea396ba-04d9-4c95-a3a7-7019eb1b2d4c"_s;
  plan.name = u"فندق"_s;
  plan.now = QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC);
  const standin::DemoHotel hotel = standin::generateDemoHotel(plan);
  for (const standin::RowConstraint &c : standin::rowConstraints()) {
    const QList<QJsonObject> rows = hotel.tables.value(c.table);
    // A table without rows would pass the loop below unchecked. A new rule on a table the demo
    // hotel leaves empty therefore fails here.
    EXPECT_FALSE(rows.isEmpty()) << c.table.toStdString();
    // Only rows alike in the columns the rule compares can break it together;
    // a check looks at each row alone.
    const bool pairs = c.kind != standin::RowConstraint::Kind::Check;
    // For an exclusion only the first column, the room, must be equal, because ranges can overlap
    // without being equal. Grouping by the dates as well would put 20 to 22 and 21 to 23 in
    // different groups and miss their clash.
    const QStringList alike =
        c.kind == standin::RowConstraint::Kind::Exclusion ? c.columns.mid(0, 1) : c.columns;
    QHash<QString, QList<QJsonObject>> groups;
    for (const QJsonObject &row : rows) {
      // The bar after each value keeps neighbouring values apart: "1" and "23" give "1|23|", while
      // "12" and "3" give "12|3|".
      QString key;
      for (const QString &column : alike)
        key += row.value(column).toVariant().toString() + u'|';
      // For a check the key is empty and the list is never added to, so each row is tried against
      // no others.
      QList<QJsonObject> &before = groups[pairs ? key : QString()];
      // The exception is caught per row so that one bad row is reported and the remaining rows are
      // still checked.
      try {
        standin::checkRow(c.table, row, before, {});
      } catch (const standin::PgError &e) {
        ADD_FAILURE() << e.message.toStdString() << " " << e.details.toStdString();
      }
      // Added after its own check, so a row is never compared with itself and each pair within a
      // group meets once.
      if (pairs) before << row;
    }
  }
}

} // namespace

namespace {

// A table's defaults read as lines: "table column=value", today's date as "today".
QStringList defaultLines(const QString &table, const QJsonObject &values, QStringList today) {
  // Each value is wrapped in an array because a JSON document holds only an array or an object at
  // its top. The wrapping also keeps types apart: the number 0 prints as [0] and the text as
  // ["0"]. Fixed values thus always stand in brackets, and the bare "today" cannot be mistaken for
  // one.
  QStringList out;
  for (auto it = values.begin(); it != values.end(); ++it)
    out << table + u' ' + it.key() + u'=' +
               QString::fromUtf8(
                   QJsonDocument(QJsonArray{it.value()}).toJson(QJsonDocument::Compact));
  for (const QString &c : today)
    out << table + u' ' + c + u"=today"_s;
  return out;
}

} // namespace

// A new row stored on the backend takes in the columns it leaves out the very values the
// program's store gives the row it keeps.
TEST(StandInConstraints, NewRowsTakeTheDefaultsTheProgramsTablesDeclare) {
  registerHotelTables();
  QStringList program, standIn;
  for (const TableEntry *t : TableCatalogue::all()) {
    // Copied into a JSON object so that both sides are printed by the same code and can differ
    // only in their values. A table without defaults gives no lines and need not appear on the
    // other side.
    QJsonObject values;
    for (auto it = t->defaults.begin(); it != t->defaults.end(); ++it)
      values.insert(it.key(), it.value());
    program << defaultLines(t->name, values, t->todayDefaults);
  }
  const auto &all = standin::columnDefaults();
  for (auto it = all.begin(); it != all.end(); ++it)
    standIn << defaultLines(it.key(), it->values, it->today);
  program.sort();
  standIn.sort();
  EXPECT_EQ(standIn.join(u'\n'), program.join(u'\n'));
  EXPECT_FALSE(program.isEmpty());
}

// The rows a write compares are found through an index of their values: two values the
// database takes as equal are found alike, whatever their form, and no others.
TEST(StandInConstraints, RowsAreFoundAlikeAsTheDatabaseComparesThem) {
  // A date matches an instant in two ways: by the day as written, or by being its midnight in UTC.
  // 2026-12-21T01:00:00+14:00 matches 2026-12-21 although it is 11:00 UTC on the 20th;
  // 2025-12-31T19:00:00-05:00 matches 2026-01-01 because it is 00:00 UTC that day. Two instants
  // match by their moment alone: 23:00 on the 20th at -12:00 and 01:00 on the 22nd at +14:00 are
  // both 11:00 UTC on the 21st. Reducing each value to its written day or its UTC day would
  // therefore break some of these cases.
  struct Case {
    const char *name;
    QJsonValue stored, given;
    bool alike;
  } cases[] = {
      {"the same text", "room-201", "room-201", true},
      {"another text", "room-201", "room-202", false},
      {"an instant and a date of its day", "2026-12-20T10:00:00+05:00", "2026-12-20", true},
      {"a date and its midnight in UTC written in another zone", "2026-01-01",
       "2025-12-31T19:00:00-05:00", true},
      {"one instant in two zones across midnight", "2026-12-20T23:30:00-05:00",
       "2026-12-21T04:30:00Z", true},
      {"an instant and the date after it in UTC", "2026-12-20T22:00:00Z", "2026-12-21", false},
      // The widest offsets apart: the two days as written are two days apart.
      {"one instant written at -12:00 and at +14:00", "2026-12-20T23:00:00-12:00",
       "2026-12-22T01:00:00+14:00", true},
      {"one instant written at +14:00 and at -12:00", "2026-12-22T01:00:00+14:00",
       "2026-12-20T23:00:00-12:00", true},
      {"two instants a second apart at -12:00 and +14:00", "2026-12-20T23:00:00-12:00",
       "2026-12-22T01:00:01+14:00", false},
      {"a date and an instant of its day written at +14:00", "2026-12-21T01:00:00+14:00",
       "2026-12-21", true},
      {"a date and an instant of its day written at -12:00", "2026-12-21T23:00:00-12:00",
       "2026-12-21", true},
      {"a whole number and the same as a fraction", 3, 3.0, true},
      {"zero and minus zero", 0, -0.0, true},
      {"a number and its text", 3, "3", false},
      {"null and null", QJsonValue(), QJsonValue(), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The unrelated row takes position 0, so finding the held row has to give 1, and a search that
    // simply returned the first row would fail.
    standin::TableRows rows(u"hotel_day_closes"_s,
                            {QJsonObject{{"id", "other"}, {"k", "unrelated"}},
                             QJsonObject{{"id", "held"}, {"k", c.stored}}});
    // The result is the row's position, or -1 when none matches. A null matches nothing, not even
    // a stored null, so rows lacking a key value do not collide.
    EXPECT_EQ(rows.find(QJsonObject{{"k", c.given}}, {u"k"_s}), c.alike ? 1 : -1);
    // Changed in place, the row is found under its new value only.
    rows.put(QJsonObject{{"id", "held"}, {"k", "moved"}}, 1);
    // Catches an index that gains the new value but keeps the old entry, which would make a later
    // write clash with a value no row holds any more.
    EXPECT_EQ(rows.find(QJsonObject{{"k", c.given}}, {u"k"_s}), -1);
    EXPECT_EQ(rows.find(QJsonObject{{"k", "moved"}}, {u"k"_s}), 1);
  }
}
