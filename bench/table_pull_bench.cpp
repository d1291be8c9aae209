// Applying a full pull of a 150-room hotel with 1, 2 and 4 years of history
// (about 60,000 documents a year across the pulled tables, the sensitive ones
// sealed) from pages already fetched, beside a raw baseline: the same JSON
// texts inserted with one prepared statement in one transaction.
#include "offline/json_text.h"
#include "offline/local_db.h"
#include "offline/table_pull.h"

#include <QTemporaryDir>
#include <QUuid>

#include <map>
#include <memory>

#include <benchmark/benchmark.h>

namespace {

// Builds a repeatable id from the table number in hex and the row number in decimal, so a row can
// refer to another without looking it up: uuid(5, 12) gives 00000005-0000-4000-8000-000000000012.
QString uuid(int table, int i) {
  return QStringLiteral("%1-0000-4000-8000-%2")
      .arg(table, 8, 16, QChar('0'))
      .arg(i, 12, 10, QChar('0'));
}

const QString kHotel = QStringLiteral("5b0c6f7e-1d1a-4c55-9a53-1f8e2e0f0a11");

Row base(int table, int i) {
  return Row{{"id", uuid(table, i)},
             {"provider_id", kHotel},
             {"created_at", "2025-03-14T11:58:31.123456+00:00"},
             {"updated_at", "2025-03-14T11:58:31.123456+00:00"},
             {"created_by", "9e1c2a44-6b1d-4d0f-8f7a-0c3d9a1b2e55"}};
}

// Stay ids use table number 5, the same number money() uses for stay_id. Rooms are taken in turn,
// so stay 150 is back in room 0, and every fifth stay (0, 5, 10) is in_house.
Row stay(int i) {
  Row r = base(5, i);
  r.insert("room_id", uuid(4, i % 150));
  r.insert("guest_name", QStringLiteral("ضيف رقم %1 من عائلة الاختبار").arg(i));
  r.insert("guest_phone", "+218 91 555 0101");
  r.insert("guest_id_no", QStringLiteral("LY%1").arg(i, 9, 10, QChar('0')));
  r.insert("nationality", "ليبي");
  r.insert("status", i % 5 ? "checked_out" : "in_house");
  r.insert("check_in", "2025-03-14");
  r.insert("check_out", "2025-03-17");
  r.insert("nightly_rate", 350.5);
  r.insert("total", 1051.5);
  r.insert("paid", 1000);
  r.insert("source", "internal");
  r.insert("discount_percent", 0);
  r.insert("notes", QStringLiteral("ملاحظة قصيرة عن الإقامة"));
  return r;
}

// The stays argument must be the number of stays built, so that each stay_id names one of them.
// With 9,000 stays, row 9,000 goes back to stay 0. Amounts run from 125.75 to 164.75, and every
// third row is pos.
Row money(int table, int i, int stays) {
  Row r = base(table, i);
  r.insert("stay_id", uuid(5, i % stays));
  r.insert("amount", 125.75 + i % 40);
  r.insert("method", i % 3 ? "cash" : "pos");
  r.insert("note", QStringLiteral("دفعة على الحساب"));
  r.insert("business_date", "2025-03-15");
  return r;
}

Row generic(int table, int i) {
  Row r = base(table, i);
  r.insert("name", QStringLiteral("بند %1").arg(i));
  r.insert("amount", 42.5);
  r.insert("status", "open");
  r.insert("work_date", "2025-03-15");
  r.insert("employee_id", uuid(2, i % 60));
  return r;
}

struct Fixture {
  QTemporaryDir dir;
  TablePull::PullResult result;
  QList<std::pair<QString, QByteArray>> texts; // (key, json) per document, for the baseline
  int docs = 0;

  explicit Fixture(int years) {
    result.hotelId = kHotel;
    // Rows per table for a year of a 150-room hotel, within the pull windows.
    const QHash<QString, int> counts = {
        {"providers", 1},
        {"room_types", 8},
        {"provider_employees", 60},
        {"hotel_system_settings", 1},
        {"hotel_rooms", 150},
        {"hotel_stays", 9000},
        {"hotel_folio_charges", 14000},
        {"hotel_stay_guests", 5000},
        {"hotel_payments", 11000},
        {"hotel_adjustments", 600},
        {"hotel_agencies", 40},
        {"hotel_agency_settlements", 300},
        {"hotel_guest_categories", 10},
        {"hotel_price_rules", 30},
        {"hotel_stay_changes", 2000},
        {"hotel_booking_groups", 300},
        {"hotel_day_closes", 365},
        {"hotel_expenses", 2200},
        {"hotel_staff_profiles", 60},
        {"hotel_shift_types", 4},
        {"hotel_shift_assignments", 1500},
        {"hotel_attendance", 3500},
        {"hotel_staff_roles", 60},
        {"hotel_role_perms", 120},
        {"hotel_room_closures", 100},
        {"hotel_accounts", 120},
        {"hotel_journal_entries", 3000},
        {"hotel_journal_lines", 6500},
        {"hotel_work_orders", 500},
        {"bookings", 600},
    };
    const auto &rules = TablePull::rules();
    // The position of a rule serves as the table number passed to money() and generic(). A rule
    // whose table is not in counts gets zero rows but is still added to the result.
    for (int t = 0; t < rules.size(); ++t) {
      const QString table = rules[t].table;
      TablePull::Fetched f;
      f.table = table;
      // Settings and the like stay as they are; the rest grows with the years.
      const int n = counts.value(table) * (counts.value(table) > 100 ? years : 1);
      // Only counts above 100 are multiplied: for four years hotel_stays has 36,000 rows, while
      // hotel_room_closures, at exactly 100, keeps 100.
      for (int i = 0; i < n; ++i) {
        Row r = table == "hotel_stays" ? stay(i)
                : (table == "hotel_payments" || table == "hotel_folio_charges")
                    ? money(t, i, 9000 * years)
                    : generic(t, i);
        if (table == "hotel_staff_profiles") r.insert("employee_id", uuid(2, i));
        if (table == "hotel_shift_types") r.insert("code", QString::number(i));
        if (table == "hotel_staff_roles") r.insert("employee_id", uuid(2, i));
        // The pair is different for every row, since i is 20 times the role plus the perm: row 47
        // gets role 2 and perm 7.
        if (table == "hotel_role_perms") {
          r.insert("role", QString::number(i / 20));
          r.insert("perm", QString::number(i % 20));
        }
        if (table == "bookings")
          r.insert("profiles", Row{{"full_name", "زبون"}, {"phone", "+218910000000"}});
        // Encoded before the row is moved into f.rows, as r must not be read after that.
        texts.append({r.value("id").toString(), JsonText::encode(r)});
        f.rows.append(std::move(r));
      }
      f.cursor =
          rules[t].hasCursor() ? std::optional<QString>("2025-03-14T11:58:01.123Z") : std::nullopt;
      docs += n;
      result.tables.append(std::move(f));
    }
    LocalDb::initAt(dir.path());
  }
};

// Builds the rows for a number of years on first use and keeps them, so both benchmarks work on
// the same documents and directory, and the building is outside the timed loops.
Fixture &fixture(int years) {
  static std::map<int, std::unique_ptr<Fixture>> kept;
  std::unique_ptr<Fixture> &f = kept[years];
  if (!f) f = std::make_unique<Fixture>(years);
  return *f;
}

void BM_ApplyFullPull(benchmark::State &state) {
  auto &f = fixture(int(state.range(0)));
  // Goes back to this fixture's own directory, because a fixture of another size may have been
  // opened since.
  LocalDb::initAt(f.dir.path());
  const QDateTime now = QDateTime::currentDateTime();
  for (auto _ : state)
    TablePull::apply(f.result, now);
  state.counters["docs"] = f.docs;
}
BENCHMARK(BM_ApplyFullPull)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ApplyFullPullRawBaseline(benchmark::State &state) {
  auto &f = fixture(int(state.range(0)));
  LocalDb::initAt(f.dir.path());
  SqliteDb &db = LocalDb::db();
  for (auto _ : state) {
    // One transaction around the delete and all inserts; without it SQLite would commit each
    // insert by itself and the baseline would mostly measure commits.
    db.exec("BEGIN");
    // Removes only the rows stored under the tbl value raw, so the inserts of a round do not
    // replace rows left by the one before.
    auto del = db.prepare("DELETE FROM docs WHERE tbl = 'raw'");
    del.run();
    auto ins = db.prepare("INSERT OR REPLACE INTO docs(tbl,k,json) VALUES('raw',?,?)");
    for (const auto &[key, json] : f.texts) {
      ins.bind(1, key).bind(2, json);
      ins.run();
      // SQLite needs a statement reset before it can take new bindings and run again.
      ins.reset();
    }
    db.exec("COMMIT");
  }
  state.counters["docs"] = f.docs;
}
BENCHMARK(BM_ApplyFullPullRawBaseline)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

} // namespace
