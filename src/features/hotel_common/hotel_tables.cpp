/*
 * Describes the hotel's tables to the offline store: what a pull reads, how a row is keyed, which
 * values a new row is given, which constraints hold and which columns are indexed. Pull rules are
 * built by pulled, mostly through its two usual shapes, tracked and whole, and hotelTables sets
 * them into one list. registerHotelTables is the way in; it hands that list to TableCatalogue,
 * then the account tables, the access keys and the Arabic row labels. One table also has a hook
 * after its writes, workOrderMovesRoom, by which a work order changes the status of its room.
 */
#include "features/hotel_common/hotel_tables.h"

#include "features/hotel_common/hotel_perms.h"
#include "offline/doc_key.h"
#include "offline/local_db.h"
#include "offline/table_catalogue.h"
#include "offline/value_rules.h"

#include <QJsonArray>

namespace {
using TablePull::Rule;
using TablePull::Scope;

// Turns the positional texts of the list below into a Rule; an empty text or 0 days leaves that
// option unused. For example, tracked("check_out", 150) arrives here as columns "*", Scope::Pid, a
// window of 150 days on check_out, order by id and cursor updated_at. The texts are read as
// Latin-1, so Arabic text must not be passed through here.
Rule pulled(const char *columns, Scope scope, const char *windowColumn = "", int windowDays = 0,
            const char *order = "", const char *cursor = "", const char *notNull = "") {
  Rule s;
  s.columns = QString::fromLatin1(columns);
  s.scope = scope;
  s.windowColumn = QString::fromLatin1(windowColumn);
  s.windowDays = windowDays;
  s.orderColumn = QString::fromLatin1(order);
  s.cursorColumn = QString::fromLatin1(cursor);
  s.notNullColumn = QString::fromLatin1(notNull);
  return s;
}

// A table read whole, scoped to the hotel, newest ids first, merged from updated_at.
Rule tracked(const char *windowColumn = "", int days = 0, const char *cursor = "updated_at") {
  // Given a window column, the rule covers that many days instead of the whole table. An empty
  // cursor leaves no column to merge from, as for hotel_day_closes and hotel_shift_assignments,
  // and hotel_journal_lines passes created_at in place of updated_at.
  return pulled("*", Scope::Pid, windowColumn, days, "id", cursor);
}

// The hotel's own settings-like tables: every column, scoped to the hotel, read whole.
Rule whole() {
  // Unlike tracked, this sets neither an order nor a cursor column, so the rule names nothing by
  // which changed rows could be told from old ones.
  return pulled("*", Scope::Pid);
}

const QStringList kCreatedAt = {QStringLiteral("created_at")};

// A column that the row lacks reads as undefined and one stored empty reads as null; both count as
// having no value.
bool isNullish(const QJsonValue &v) {
  return v.isNull() || v.isUndefined();
}

// Decides which stays hold their room for the overlap constraint of hotel_stays. A stay with
// another status, or with none, does not count, so its dates stay free for someone else in the
// same room.
bool activeStay(const Row &r) {
  const QJsonValue s = r.value(QStringLiteral("status"));
  return s == QLatin1String("confirmed") || s == QLatin1String("in_house");
}

// A work order moves its room as the backend's own rule does: an urgent open
// order takes it out of sale, and finishing the order hands it to
// housekeeping. Local only; the desk's work-order road writes the room's
// status by its own rule after the order (HotelSystemService::addWorkOrder).
void workOrderMovesRoom(const std::optional<Row> &previous, const Row &written) {
  // previous is the order before the write and is empty for a new one, which is how creating an
  // order is told from changing it below.
  const QString id = QStringLiteral("id");
  const QString status = QStringLiteral("status");
  const QJsonValue roomId = written.value(QStringLiteral("room_id"));
  // An order for a place that is not a room has nothing to move.
  if (isNullish(roomId)) return;
  const QString rooms = QStringLiteral("hotel_rooms");
  for (const Row &room : LocalDb::allWhere(rooms, id, QJsonArray{roomId})) {
    // Each row found is compared again by ValueRules::equals before it is changed, and one that
    // does not match is passed over.
    if (!ValueRules::equals(room.value(id), roomId)) continue;
    const QLatin1String done("done");
    QString next;
    // A room moves at two moments only. A new order that is urgent and not yet done sends it to
    // "maintenance"; a later write sends it to "cleaning" if that write finishes the order and the
    // room is still in maintenance. So an urgent order on an available room gives maintenance and,
    // once done, cleaning. If the room was set to another status in between, finishing the order
    // leaves it there. A new normal order, or an existing one raised to urgent, moves nothing.
    if (!previous) {
      if (written.value(QStringLiteral("priority")) == QLatin1String("urgent") &&
          written.value(status) != done)
        next = QStringLiteral("maintenance");
    } else if (previous->value(status) != done && written.value(status) == done &&
               room.value(status) == QLatin1String("maintenance")) {
      // The order must not have been done before this write. Saving a finished order again
      // therefore cannot pull out a room that has since gone back into maintenance for another
      // reason.
      next = QStringLiteral("cleaning");
    }
    // Nothing is written when no move applies or the room already has the wanted status, such as a
    // second urgent order on a room in maintenance.
    if (!next.isEmpty() && room.value(status) != next) {
      Row changed = room;
      changed.insert(status, next);
      // The whole row is put back, so changed starts as a copy of the room and differs in status
      // alone. The key is taken from the row as it was read.
      LocalDb::put(rooms, keyOf(rooms, room), changed);
    }
    // The id names one room, so the work ends at the first match, whether or not it was changed.
    return;
  }
}

// Each entry names only what differs from a plain table.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// In pull order: the synchroniser fetches them in runs of TablePull::kGroupSize.
QList<TableEntry> hotelTables() {
  using C = TableConstraint;
  using K = IndexedColumn::Kind;
  // Marketplace bookings: every column their local readers select. They are
  // read on every pull, and between pulls the last days' ones are watched for
  // new, paid or accepted bookings.
  Rule bookings = pulled("id, provider_id, room_type_id, check_in, check_out, amount, status, "
                         "paid_at, customer_name, created_at, cancelled_by, cancellation_reason, "
                         "booking_code, adults_count, children_count, rooms_count, "
                         "payment_method, accepted_at, payment_deadline, rejection_reason, "
                         "profiles(full_name, phone)",
                         Scope::Pid, "check_out", 150, "id", "", "room_type_id");
  // pulled has no parameters for everyPull and watch, so they are set on the rule before it goes
  // into the list.
  bookings.everyPull = true;
  // A new booking shows by its id, and a payment or acceptance by status, paid_at or accepted_at.
  // The watch reaches 3 days back from now by created_at and takes at most 60 rows. A booking made
  // five days ago and paid today is therefore left to the next pull.
  bookings.watch = TablePull::Watch{.values = {"id", "status"},
                                    .flags = {"paid_at", "accepted_at"},
                                    .sinceColumn = "created_at",
                                    .sinceDays = 3,
                                    .limit = 60};
  // Fields of an entry must be given in the order TableEntry declares them, as C++ demands of
  // designated initialisers. Keys and constraints include provider_id where a value is unique per
  // hotel only, so two hotels may each have a room 101. The discount limits 50 and 100 in
  // hotel_system_settings repeat the defaults of HotelDiscountLimits and must change along with
  // them. Before putting a window on a table, check what is summed from it: stays reach back 150
  // days and folio charges 400, while payments, settlements and journal tables have none.
  return {
      {.name = "providers",
       .pull = pulled("id, name, commission_rate, status, accepting_bookings, cancellation_policy, "
                      "cancellation_free_days, property_type",
                      Scope::Id)},
      {.name = "room_types",
       .pull = pulled("id, provider_id, name, price_per_night, total_rooms, capacity, is_active",
                      Scope::Pid, "", 0, "id"),
       .indexed = {{"provider_id", K::ForeignId}}},
      {.name = "provider_employees",
       .sealed = true,
       .pull = pulled("id, provider_id, full_name, is_active", Scope::Pid, "", 0, "id")},
      {.name = "hotel_system_settings",
       .keyColumns = {"provider_id"},
       .pull = whole(),
       .defaults = {{"enabled", false},
                    {"accept_platform_requests", true},
                    {"gov_fee_percent", 0},
                    {"gov_fee_per_night", 0},
                    {"gov_fee_base", "room"},
                    {"discount_limit_reception", 50},
                    {"discount_limit_accountant", 100},
                    {"early_checkout_nights", 0},
                    {"dyn_on", false},
                    {"dyn_steps", QJsonArray{QJsonObject{{"occ", 60}, {"up", 5}},
                                             QJsonObject{{"occ", 75}, {"up", 10}},
                                             QJsonObject{{"occ", 90}, {"up", 20}}}},
                    {"dyn_floor", 80},
                    {"dyn_ceil", 160}}},
      {.name = "hotel_rooms",
       .pull = tracked(),
       .defaults = {{"floor", 0}, {"status", "available"}},
       .generatesId = true,
       .stampedAt = kCreatedAt,
       .constraints = {C::unique("hotel_rooms_provider_id_room_number_key", "provider_id",
                                 "room_number")},
       .indexed = {{"provider_id", K::ForeignId}}},
      {.name = "hotel_stays",
       .sealed = true,
       .pull = tracked("check_out", 150),
       .defaults = {{"status", "confirmed"},
                    {"total", 0},
                    {"paid", 0},
                    {"source", "internal"},
                    {"contract_no", QJsonValue::Null},
                    {"discount_percent", 0}},
       .generatesId = true,
       .stampedAt = kCreatedAt,
       .constraints = {C::noOverlap("hotel_stays_no_room_overlap", "room_id", "check_in",
                                    "check_out", activeStay,
                                    QStringLiteral("تاريخ غير صالح في الإقامة (%1): %2"))},
       .indexed = {{"provider_id", K::ForeignId},
                   {"room_id", K::ForeignId},
                   {"booking_id", K::ForeignId},
                   {"status", K::Status},
                   {"check_in", K::Date},
                   {"check_out", K::Date},
                   {"created_at", K::Time}}},
      {.name = "hotel_folio_charges",
       .pull = tracked("created_at", 400),
       .keepsRefusedRows = true, // the folio lists it as not recorded
       .generatesId = true,
       .stampedAt = kCreatedAt,
       .indexed = {{"provider_id", K::ForeignId},
                   {"stay_id", K::ForeignId},
                   {"created_at", K::Time}}},
      {.name = "hotel_stay_guests",
       .sealed = true,
       .pull = tracked("created_at", 400),
       .generatesId = true,
       .stampedAt = kCreatedAt,
       .indexed = {{"stay_id", K::ForeignId}}},
      // Every payment is kept, however old: an agency's balance is its credit
      // payments less all its settlements, and neither may be missing a row.
      {.name = "hotel_payments",
       .pull = tracked(),
       .keepsRefusedRows = true, // the folio lists it as not recorded
       .generatesId = true,
       .stampedAt = kCreatedAt,
       .constraints = {C::check(
           "new row violates check constraint (agency_credit requires agency_id)",
           [](const Row &r) {
             // Reads as "if the method is agency_credit, there must be an agency". Any other
             // method passes with or without agency_id, while agency_credit with a null or missing
             // one is refused. Such a payment would count in no agency's balance.
             return r.value(QStringLiteral("method")) != QLatin1String("agency_credit") ||
                    !isNullish(r.value(QStringLiteral("agency_id")));
           })},
       .indexed = {{"provider_id", K::ForeignId},
                   {"stay_id", K::ForeignId},
                   {"created_at", K::Time}}},
      {.name = "hotel_adjustments",
       .pull = tracked("created_at", 400),
       .keepsRefusedRows = true, // the folio lists it as not recorded
       .generatesId = true,
       .stampedAt = kCreatedAt,
       .indexed = {{"provider_id", K::ForeignId},
                   {"stay_id", K::ForeignId},
                   {"created_at", K::Time}}},
      {.name = "hotel_agencies",
       .sealed = true,
       .pull = tracked(),
       .defaults = {{"is_active", true},
                    {"contract_type", "none"},
                    {"discount_percent", 0},
                    {"fixed_prices", QJsonObject()},
                    {"credit_limit", 0},
                    {"pay_days", 30}},
       .generatesId = true,
       .stampedAt = kCreatedAt,
       .constraints = {C::unique("hotel_agencies_provider_id_name_key", "provider_id", "name")}},
      {.name = "hotel_agency_settlements",
       .pull = tracked(),
       .generatesId = true,
       .stampedAt = kCreatedAt},
      {.name = "hotel_guest_categories",
       .pull = tracked(),
       .defaults = {{"is_active", true}, {"discount_percent", 0}},
       .generatesId = true,
       .stampedAt = kCreatedAt,
       .constraints = {C::unique("hotel_guest_categories_provider_id_name_key", "provider_id",
                                 "name")}},
      {.name = "hotel_price_rules",
       .pull = tracked(),
       .defaults = {{"days", "all"}, {"kind", "pct"}, {"priority", 1}, {"is_active", true}},
       .generatesId = true,
       .stampedAt = kCreatedAt,
       .indexed = {{"provider_id", K::ForeignId}}},
      {.name = "hotel_stay_changes",
       .sealed = true,
       .pull = tracked("created_at", 400),
       .keepsRefusedRows = true, // the folio lists it as not done
       .deedColumns = {"stay_id", "kind", "old_check_in", "old_check_out", "old_room_id"},
       .defaults = {{"delta", 0}, {"fee", 0}, {"refund", 0}},
       .generatesId = true,
       .stampedAt = kCreatedAt,
       .indexed = {{"stay_id", K::ForeignId}, {"created_at", K::Time}}},
      {.name = "hotel_booking_groups",
       .pull = tracked("created_at", 400),
       .defaults = {{"bill_mode", "single"}, {"rooms_count", 0}},
       .generatesId = true,
       .stampedAt = kCreatedAt},
      // The day close records who closed it, not who created it.
      {.name = "hotel_day_closes",
       .pull = tracked("business_date", 400, ""),
       .defaults = {{"room_revenue", 0},
                    {"extras_total", 0},
                    {"receipts_total", 0},
                    {"expected", QJsonObject()},
                    {"actual", QJsonObject()},
                    {"difference", 0}},
       .generatesId = true,
       .stampedAt = {"closed_at"},
       .userColumn = "closed_by",
       .userFillsNull = true,
       .constraints = {C::unique("hotel_day_closes_provider_id_business_date_key", "provider_id",
                                 "business_date", true)},
       .indexed = {{"provider_id", K::ForeignId}, {"business_date", K::Date}}},
      {.name = "hotel_expenses",
       .pull = tracked("expense_date", 400),
       .todayDefaults = {"expense_date"},
       .generatesId = true,
       .stampedAt = kCreatedAt,
       .indexed = {{"provider_id", K::ForeignId}, {"expense_date", K::Date}}},
      {.name = "hotel_staff_profiles",
       .keyColumns = {"employee_id"},
       .sealed = true,
       .pull = whole()},
      // A refused write of a shift type is dropped, never kept as a conflict.
      {.name = "hotel_shift_types",
       .keyColumns = {"provider_id", "code"},
       .pull = whole(),
       .dropRefusedWrites = true},
      {.name = "hotel_shift_assignments",
       .pull = tracked("work_date", 120, ""),
       .generatesId = true},
      {.name = "hotel_attendance",
       .pull = tracked("work_date", 120),
       .defaults = {{"source", "manual"}},
       .generatesId = true,
       .stampedAt = kCreatedAt},
      {.name = "hotel_staff_roles", .keyColumns = {"provider_id", "employee_id"}, .pull = whole()},
      {.name = "hotel_role_perms", .keyColumns = {"provider_id", "role", "perm"}, .pull = whole()},
      {.name = "hotel_room_closures",
       .pull = tracked(),
       .generatesId = true,
       .stampedAt = kCreatedAt,
       .indexed = {{"provider_id", K::ForeignId}, {"room_id", K::ForeignId}}},
      {.name = "hotel_accounts",
       .pull = tracked(),
       .generatesId = true,
       .stampedAt = kCreatedAt,
       .indexed = {{"provider_id", K::ForeignId}}},
      {.name = "hotel_journal_entries",
       .pull = tracked(),
       .deedColumns = {"reverses_entry_id"},
       .generatesId = true,
       .stampedAt = kCreatedAt,
       .indexed = {{"provider_id", K::ForeignId}}},
      {.name = "hotel_journal_lines",
       .pull = tracked("", 0, "created_at"),
       .generatesId = true,
       .indexed = {{"provider_id", K::ForeignId}}},
      {.name = "hotel_work_orders",
       .pull = tracked("created_at", 400),
       .defaults = {{"priority", "normal"}, {"status", "open"}},
       .generatesId = true,
       .stampedAt = kCreatedAt,
       .afterWrite = {workOrderMovesRoom},
       .indexed = {{"provider_id", K::ForeignId},
                   {"room_id", K::ForeignId},
                   {"status", K::Status}}},
      {.name = "bookings",
       .sealed = true,
       .pull = bookings,
       .indexed = {{"provider_id", K::ForeignId},
                   {"room_type_id", K::ForeignId},
                   {"status", K::Status},
                   {"check_in", K::Date},
                   {"check_out", K::Date},
                   {"created_at", K::Time}}},
  };
}
#pragma GCC diagnostic pop
} // namespace

// The calls below refer to tables by their text names, so renaming a table in hotelTables means
// changing it here too, or its label and its place among the account tables are lost. The label
// list is not a copy of the table list: "_storage" has a label but no entry, and several tables
// have an entry but no label.
void registerHotelTables() {
  TableCatalogue::add(hotelTables());
  // All three also have entries in hotelTables. There, providers is the one table read by
  // Scope::Id, since its own id is the hotel's, while the other two are scoped by provider_id.
  TableCatalogue::setAccountTables({QStringLiteral("providers"),
                                    QStringLiteral("provider_employees"),
                                    QStringLiteral("hotel_staff_roles")});
  AccessKeys::set(hotelAccessKeys());
  // How the sync centre names a queued or refused write of each table.
  TableCatalogue::setRowLabels({
      {QStringLiteral("hotel_stays"), QStringLiteral("إقامة/حجز")},
      {QStringLiteral("hotel_rooms"), QStringLiteral("غرفة")},
      {QStringLiteral("hotel_folio_charges"), QStringLiteral("مصروف على النزيل")},
      {QStringLiteral("hotel_payments"), QStringLiteral("دفعة")},
      {QStringLiteral("hotel_adjustments"), QStringLiteral("خصم/استرداد")},
      {QStringLiteral("hotel_stay_guests"), QStringLiteral("مرافق نزيل")},
      {QStringLiteral("hotel_stay_changes"), QStringLiteral("سجل تعديل إقامة")},
      {QStringLiteral("hotel_agencies"), QStringLiteral("وكالة")},
      {QStringLiteral("hotel_agency_settlements"), QStringLiteral("تسوية وكالة")},
      {QStringLiteral("hotel_day_closes"), QStringLiteral("إقفال يوم")},
      {QStringLiteral("hotel_expenses"), QStringLiteral("مصروف فندق")},
      {QStringLiteral("hotel_attendance"), QStringLiteral("حضور")},
      {QStringLiteral("hotel_shift_assignments"), QStringLiteral("مناوبة")},
      {QStringLiteral("hotel_staff_roles"), QStringLiteral("دور موظف")},
      {QStringLiteral("hotel_role_perms"), QStringLiteral("صلاحية")},
      {QStringLiteral("hotel_work_orders"), QStringLiteral("أمر صيانة")},
      {QStringLiteral("hotel_system_settings"), QStringLiteral("إعدادات")},
      {QStringLiteral("hotel_staff_profiles"), QStringLiteral("ملف موظف")},
      {QStringLiteral("hotel_shift_types"), QStringLiteral("نوع مناوبة")},
      {QStringLiteral("bookings"), QStringLiteral("حجز منصة")},
      {QStringLiteral("providers"), QStringLiteral("بيانات المزود")},
      {QStringLiteral("_storage"), QStringLiteral("صورة وثيقة")},
  });
}
