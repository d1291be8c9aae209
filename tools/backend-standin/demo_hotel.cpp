/*
 * Builds the whole data set of a demo hotel in memory, as JSON rows grouped by table, from a seed
 * and one given moment. generateDemoHotel() is the way in: it runs a Generator once and then lets
 * seedDirect() work on the finished result. The generator's steps share one random stream, so
 * their order decides every value drawn. Early steps fill lists of ids (room types, rooms, desk
 * staff, agencies) that later ones pick from, and the stays add up revenue and receipts per day,
 * which the day closes and reception shifts then report. Instants made through at() are held at or
 * before the given moment.
 */
#include "demo_hotel.h"

#include "standin_locks.h"

#include "demo_logo.h"
#include "standin_attendance.h"
#include "standin_marketplace.h"
#include "standin_outlet_appts.h"
#include "standin_outlets.h"
#include "standin_payroll.h"
#include "standin_shifts.h"
#include "standin_reports.h"
#include "standin_staff.h"
#include "standin_direct.h"

#include <QHash>
#include <QJsonArray>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace standin {

namespace {

// SplitMix64: tiny, and the same numbers on every machine.
class Rng {
public:
  // Any seed will do, 0 included: next() moves the state before it mixes it, so the first number
  // is not simply the seed.
  explicit Rng(quint64 seed) : s_(seed) {}
  // The state only ever moves by a fixed odd step and the mixing works on a copy, so one call is
  // exactly one step. That is why an extra call anywhere shifts every value drawn after it.
  quint64 next() {
    quint64 z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. For n of 1 or less it returns 0 without drawing, so a choice with a single
  // outcome does not move the stream.
  int below(int n) { return n <= 1 ? 0 : int(next() % quint64(n)); }
  // Both ends are included: between(1, 5) is 1 + below(5), that is 1 to 5. A lo above hi gives lo,
  // because below() then sees 0 or less.
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  // chance(35) is true for draws 0 to 34, so 0 percent can never happen and 100 percent always
  // does. A draw is used in either case.
  bool chance(int percent) { return below(100) < percent; }
  // The list must not be empty: below(0) answers 0 and at(0) would then read past the end. A value
  // listed several times is picked that much more often, which writeStay() uses as a weight.
  QString pick(const QStringList &l) { return l.at(below(int(l.size()))); }
  QString digits(int n) {
    QString s;
    for (int i = 0; i < n; ++i)
      s += QChar(u'0' + below(10));
    return s;
  }
  // A random UUID from two draws, 32 hex digits in all. Ids come from the seeded stream and not
  // from QUuid::createUuid(), which would give other ids on every run.
  QString uuid() {
    // Each half is padded to 16 hex digits. Without the zeros a small number would shorten the
    // string and move the fixed positions below.
    const quint64 a = next(), b = next();
    QString hex = QStringLiteral("%1%2").arg(a, 16, 16, QChar(u'0')).arg(b, 16, 16, QChar(u'0'));
    // Digit 12 opens the third group and holds the version, 4. Digit 16 opens the fourth and holds
    // the variant, one of 8, 9, a or b. The variant comes from the top four bits of b: if they are
    // 13, then 13 & 3 is 1 and the digit is 9.
    hex[12] = u'4';
    hex[16] = QStringLiteral("89ab").at(int(b >> 60) & 3);
    return hex.left(8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) +
           u'-' + hex.mid(20);
  }

private:
  quint64 s_;
};

// A fixed offset of two hours with no daylight saving. demoBusinessDate() adds the same 2 hours by
// hand, so the two must change together.
const QTimeZone kHotelZone(2 * 3600);

QString day(const QDate &d) {
  return d.toString(Qt::ISODate);
}

const QStringList kMaleNames = {"محمد",  "أحمد",    "علي",     "عمر",  "خالد", "سالم",  "يوسف",
                                "مصطفى", "إبراهيم", "عبدالله", "طارق", "حسين", "منصور", "فتحي",
                                "عادل",  "نبيل",    "وليد",    "صلاح", "أنور", "جمال"};
const QStringList kFemaleNames = {"فاطمة", "مريم", "عائشة", "خديجة", "سارة", "نورا", "هدى",
                                  "أسماء", "ليلى", "سعاد",  "رحاب",  "آمنة", "زينب", "إيمان"};
const QStringList kFamilies = {
    "الورفلي",  "بن علي",   "الزوي",   "القماطي", "الترهوني", "المصراتي",  "الفيتوري", "الشريف",
    "الساعدي",  "بوزيد",    "الكبتي",  "المنفي",  "العبيدي",  "الغرياني",  "الجهاني",  "بن سليمان",
    "التاجوري", "الزنتاني", "العقوري", "الحاسي",  "الدرسي",   "الطرابلسي", "المغربي",  "البرعصي"};

// The position of a type in types_ is its number everywhere else: in Room::type, in the floor
// plan, in the price rules and in the marketplace requests. The price is for one night, before the
// weekend and summer rises.
struct RoomType {
  QString id;
  QString name;
  double price;
  int capacity;
};

// The type is an index into types_, not an id. The status given here is only a start: stays() sets
// it from the room's plans and the two flags once its time line is known.
struct Room {
  QString id;
  QString number;
  int floor;
  int type;
  QString status = QStringLiteral("available");
  // What holds the room today besides its stays.
  bool urgentRepair = false;   // an urgent work order open on it
  bool awaitsCleaning = false; // its guest left today and it is not cleaned yet
};

// A stay planned on a room's time line, before its money is written.
struct Plan {
  // The guest sleeps from the night of in up to the night before out. A stay may therefore begin
  // on the day another one ends in the same room, as a turnover does.
  QDate in, out;
  QString status;
};

// Meant for one run: the day totals and the rows pile up in the members, so a second run() on the
// same object would add to the first.
class Generator {
public:
  // today_ is the hotel's business date and not the calendar date: before the day's start hour it
  // is still yesterday.
  explicit Generator(const DemoHotelPlan &plan)
      : s_(plan), rng_(plan.seed), today_(demoBusinessDate(plan.now, plan.dayStartHour)) {}

  DemoHotel run();

private:
  // Stamps the hotel's id on the row and draws an id only when the row brings none. Callers draw
  // the id themselves where other rows must refer to it. The returned reference points into the
  // table's list, so a later append to the same table may leave it dangling.
  QJsonObject &add(const QString &table, QJsonObject row) {
    row.insert(QStringLiteral("provider_id"), s_.providerId);
    if (!row.contains(QLatin1String("id"))) row.insert(QStringLiteral("id"), rng_.uuid());
    return put(table, row);
  }
  // A row that is no hotel's own (a customer's profile).
  QJsonObject &put(const QString &table, const QJsonObject &row) {
    QList<QJsonObject> &rows = out_.tables[table];
    rows.append(row);
    return rows.last();
  }
  // An instant on the hotel clock: a day and the minutes after its midnight,
  // never later than the moment the hotel is made.
  QString at(const QDate &d, int minutes) const {
    // Minutes are added as seconds to hotel midnight, then turned into UTC. An instant that is
    // still ahead is pulled back to between 3 and 49 minutes before the given moment, spread by
    // its minutes so that such rows do not all share one time: for 600, 600 % 47 is 36, which
    // gives 39 minutes before.
    QDateTime t = QDateTime(d, QTime(0, 0), kHotelZone).addSecs(qint64(minutes) * 60).toUTC();
    if (t > s_.now) t = s_.now.addSecs(-60 * (3 + minutes % 47));
    return t.toString(Qt::ISODateWithMs);
  }
  // The optional flag tells the caller which list the first name came from; pass nothing when it
  // does not matter.
  QString person(bool *female = nullptr) {
    const bool f = rng_.chance(35);
    if (female) *female = f;
    return rng_.pick(f ? kFemaleNames : kMaleNames) + u' ' + rng_.pick(kFamilies);
  }
  QString phone() { return QStringLiteral("+21891") + rng_.digits(7); }
  // Who entered a row: the owner in a quarter of the cases, otherwise one of the reception staff.
  // Before staff() has filled desk_ it is always the owner, and no draw is made.
  QString clerk() {
    return desk_.isEmpty() || rng_.chance(25) ? s_.ownerId
                                              : desk_.at(rng_.below(int(desk_.size())));
  }
  // The list price of one night, with the rises multiplied and then rounded to a whole number. A
  // double room at 260 on a Friday in July is 260 * 1.10 * 1.20 = 343.2, so 343. Days 5 and 6 are
  // Friday and Saturday. priceRules() writes the same weekend and summer percentages as rows, so a
  // change here belongs there too.
  double nightPrice(const RoomType &t, const QDate &night) const {
    double p = t.price;
    if (night.dayOfWeek() == 5 || night.dayOfWeek() == 6) p *= 1.10; // weekend rule
    if (inSummer(night)) p *= 1.20;                                  // summer rule
    return std::round(p);
  }
  // From 1 June to 15 September, both included, the same span as the summer rows of priceRules().
  // timeline() also uses it, to leave shorter gaps between stays.
  static bool inSummer(const QDate &d) {
    return (d.month() >= 6 && d.month() <= 8) || (d.month() == 9 && d.day() <= 15);
  }

  void hotel();
  void typesAndRooms();
  void priceRules();
  void staff();
  void partners();
  void stays();
  void timeline(Room &room, int scenario, QList<Plan> &plans);
  void writeStay(const Room &room, const Plan &plan);
  void pay(const QString &stayId, const QString &method, double amount, const QDate &d,
           const QString &agencyId = {});
  void marketplace();
  void expenses();
  void dayCloses();
  void operations();
  void notifications();
  void treasuries();
  void custody();

  DemoHotelPlan s_;
  Rng rng_;
  // The business date all other dates are counted from. Taken once, so no step can see another day
  // than the rest.
  QDate today_;
  DemoHotel out_;
  QList<RoomType> types_;
  QList<Room> rooms_;
  QStringList desk_; // ids of the staff who take money at the desk
  QString accountantId_, managerId_;
  QMap<QString, QString> treasuryIds_; // "rec", "adm", "bnk", "cus"
  QStringList agencyIds_, categoryIds_;
  // Name and percent of each guest category, in step with categoryIds_: the same index must mean
  // the same category in both, since writeStay() takes the id from one and the discount from the
  // other.
  QList<std::pair<QString, double>> categories_;
  QStringList customerIds_;
  // Per business date: room revenue, extras, receipts by method.
  QHash<QDate, double> nightRevenue_, extras_;
  // Filled by pay() only. Agency credit is left out because no money came in, so the day closes
  // and shifts built from it count just what was received.
  QHash<QDate, QMap<QString, double>> receipts_;
  // Last contract number given out. It is raised before use, so the first contract gets 4101.
  int codeNo_ = 4100;
};

// The order is part of the result. Types, rooms, staff and partners come before the stays that
// pick from them; the day closes and shifts come after the stays that fill the day totals;
// custody() needs the ids that treasuries() stores. A new step that draws from rng_ belongs after
// the existing ones, or every row behind it changes for the same seed.
DemoHotel Generator::run() {
  out_.businessDate = today_;
  hotel();
  typesAndRooms();
  priceRules();
  staff();
  partners();
  stays();
  marketplace();
  expenses();
  dayCloses();
  operations();
  notifications();
  treasuries(); // last: the rows before it stay as they were for a seed
  custody();
  addDemoAttendance(out_, s_.providerId, today_, s_.now);
  addDemoPayroll(out_, s_.providerId, today_, s_.now);
  seedMarketplace(out_, s_.providerId, s_.now);
  // The outlets' menus and roles draw nothing at random: the rows above stay.
  QString cashier;
  // The loop does not stop at a match, so the last employee with the outlet role counts. staff()
  // makes one such employee; with none the id stays empty.
  for (const DemoStaff &st : std::as_const(out_.staff))
    if (st.role == QLatin1String("outlet")) cashier = st.id;
  // The helper returns rows by table, and they are appended to what the table already holds
  // instead of replacing it. They bypass add(), so nothing is stamped on them and no id is drawn
  // here.
  const auto menus = demoOutletRows(s_.providerId, out_.tables.value(QStringLiteral("hotel_outlets")), cashier);
  for (auto it = menus.cbegin(); it != menus.cend(); ++it)
    out_.tables[it.key()].append(it.value());
  const auto spa = demoApptRows(s_.providerId, out_.tables.value(QStringLiteral("hotel_outlets")), today_);
  for (auto it = spa.cbegin(); it != spa.cend(); ++it)
    out_.tables[it.key()].append(it.value());
  QString accountantName;
  for (const DemoStaff &st : std::as_const(out_.staff))
    if (st.id == accountantId_) accountantName = st.fullName;
  addDemoShifts(out_.tables, s_.providerId, cashier, accountantName, s_.now, s_.dayStartHour);
  addDemoOutletSales(out_, s_.providerId, today_, s_.now, s_.dayStartHour);
  // The sale points' cash went into their cash box, or the reception drawer.
  QHash<QString, QString> boxOf;
  // toString() with a default gives that default for anything that is not a string. operations()
  // writes a null treasury_id, and a null therefore leads to the reception drawer.
  for (const QJsonObject &o : out_.tables.value(QStringLiteral("hotel_outlets")))
    boxOf.insert(o.value(QLatin1String("id")).toString(),
                 o.value(QLatin1String("treasury_id")).toString(treasuryIds_.value(u"rec"_s)));
  // value() hands out a copy of the list, so the rows appended to out_.tables inside the loop
  // cannot disturb the walk through the sales.
  for (const QJsonObject &sale : out_.tables.value(QStringLiteral("hotel_outlet_sales"))) {
    const auto text = [&](const char *key) { return sale.value(QLatin1String(key)).toString(); };
    // Only sales paid in cash put money in a box, and sales of the appointment kind are left out
    // here as well.
    if (text("pay") != QLatin1String("cash") || text("kind") == QLatin1String("appt")) continue;
    const double total = sale.value(QLatin1String("total")).toDouble();
    const QUuid ns = QUuid::fromString(text("id"));
    const QString box = boxOf.value(text("outlet_id"));
    // The id of a movement is computed from the sale's id and the label, without touching rng_.
    // The same sale always gives the same id, and the receipt and its cancellation differ because
    // their labels do.
    const auto move = [&](const char *what, double in, double out) {
      out_.tables[u"hotel_treasury_moves"_s].append(QJsonObject{
          {"id", QUuid::createUuidV5(ns, QString::fromUtf8(what)).toString(QUuid::WithoutBraces)},
          {"provider_id", s_.providerId},
          {"treasury_id", box},
          {"date", text("date")},
          {"at", text("created_at")},
          {"desc", text("outlet") + QStringLiteral(" — ") + QString::fromUtf8(what) + u' ' +
                       text("receipt_no")},
          {"debit", in},
          {"credit", out},
          {"is_transfer", false},
          {"ref_type", "outlet"}});
    };
    // A sale whose outlet is not in the list has no box to book into and is passed over.
    if (box.isEmpty()) continue;
    move("إيصال", total, 0);
    // A void sale keeps its first line and gets an opposite one: 40 in and 40 out, so the box ends
    // where it was while both events stay visible.
    if (text("status") == QLatin1String("void")) move("إلغاء إيصال", 0, total);
  }
  // rooms_ is still in floor order here, because stays() shuffles a list of indexes and not the
  // rooms themselves.
  QStringList numbers;
  for (const Room &r : rooms_) numbers << r.number;
  addDemoLocks(out_.tables, s_.providerId, s_.ownerId, numbers, s_.now);
  return out_;
}

// The provider row goes in directly and not through add(), since its own id is the hotel's id and
// it should not carry a provider_id column. The settings row does go through add(), which gives it
// the hotel's id and a random id of its own.
void Generator::hotel() {
  out_.tables[QStringLiteral("providers")].append(
      QJsonObject{{"id", s_.providerId},
                  {"account_id", s_.ownerId},
                  {"name", s_.name},
                  {"commission_rate", 10},
                  {"status", "active"},
                  {"accepting_bookings", true},
                  {"cancellation_policy", "flexible"},
                  {"cancellation_free_days", 2},
                  {"property_type", "hotel"},
                  {"created_at", at(today_.addDays(-400), 600)}});
  // The hotel's profile, then how the desk works: occupancy pricing set up
  // but off, tighter discount limits, no government fee.
  QJsonObject settings{{"business_name", s_.name},
                       {"city", "طرابلس"},
                       {"area", "قرجي"},
                       {"street", "شارع عمر المختار"},
                       {"mobile", "913334455"},
                       {"landline", "214440011"},
                       {"manager_first_name", "سالم"},
                       {"manager_last_name", "الورفلي"},
                       {"country_code", "LY"},
                       {"currency", "LYD"},
                       {"language", "ar"},
                       {"num_group", "comma"},
                       {"logo_b64", demoLogoPngBase64()},
                       {"day_start_hour", s_.dayStartHour},
                       {"accounting_start", day(today_.addDays(-365))},
                       {"enabled", true},
                       {"accept_platform_requests", true}};
  QJsonArray ladder;
  // Only the first pair is spelled out; it fixes the element type, and the braces after it are
  // converted to that type.
  for (const auto &[occupancy, up] : {std::pair{70, 5}, {85, 10}, {95, 15}})
    ladder.append(QJsonObject{{"occ", occupancy}, {"up", up}});
  const std::pair<const char *, QJsonValue> rules[] = {{"dyn_on", false},
                                                       {"dyn_floor", 90},
                                                       {"dyn_ceil", 140},
                                                       {"dyn_steps", ladder},
                                                       {"discount_limit_reception", 30},
                                                       {"discount_limit_accountant", 60},
                                                       {"early_checkout_nights", 1},
                                                       {"gov_fee_base", "room"},
                                                       {"gov_fee_percent", 0},
                                                       {"gov_fee_per_night", 0}};
  for (const auto &[key, value] : rules)
    settings.insert(QLatin1String(key), value);
  add("hotel_system_settings", settings);
}

// Writes the room types but not yet the rooms. A room's status depends on its stays, so stays()
// writes the hotel_rooms rows at its end. New types should go at the end of the list, because
// other steps name types by position, such as 3 for the suite.
void Generator::typesAndRooms() {
  const QList<std::tuple<const char *, double, int>> kinds = {
      {"غرفة مفردة", 180, 1}, {"غرفة مزدوجة", 260, 2}, {"غرفة عائلية", 380, 4}, {"جناح", 650, 4}};
  for (const auto &[name, price, capacity] : kinds)
    types_.append({rng_.uuid(), QString::fromUtf8(name), price, capacity});
  // Ten rooms a floor; the larger rooms are higher up.
  const QList<QList<int>> floors = {{0, 0, 0, 0, 1, 1, 1, 1, 1, 1},
                                    {0, 0, 0, 1, 1, 1, 1, 1, 2, 2},
                                    {1, 1, 1, 1, 1, 2, 2, 2, 2, 2},
                                    {1, 1, 1, 2, 2, 2, 3, 3, 3, 3}};
  // Counted from the floor plan itself, so that total_rooms always agrees with the rooms made: 7,
  // 19, 10 and 4 for the four types, 40 in all.
  QList<int> counts(types_.size(), 0);
  for (int f = 0; f < floors.size(); ++f)
    for (int i = 0; i < floors[f].size(); ++i) {
      // The number is the floor followed by two digits: f = 2 and i = 6 give 100 * 3 + 6 + 1 =
      // 307. A floor may hold at most 99 rooms before its numbers run into those of the next.
      rooms_.append({rng_.uuid(), QString::number(100 * (f + 1) + i + 1), f + 1, floors[f][i]});
      ++counts[floors[f][i]];
    }
  for (int t = 0; t < types_.size(); ++t)
    add("room_types", {{"id", types_[t].id},
                       {"name", types_[t].name},
                       {"price_per_night", types_[t].price},
                       {"total_rooms", counts[t]},
                       {"capacity", types_[t].capacity},
                       {"is_active", true},
                       {"created_at", at(today_.addDays(-400), 620 + t)}});
}

void Generator::priceRules() {
  struct R {
    const char *name;
    QDate from, to;
    const char *days, *kind;
    double value;
    int priority;
    int type; // -1: every type
    bool active;
  };
  // The stays reach back 365 days, which can take them into last year's summer. So the summer rule
  // is written once for that year and once for this one.
  const int y = today_.year();
  const QList<R> rules = {
      {"نهاية الأسبوع", today_.addDays(-400), today_.addDays(400), "we", "pct", 10, 1, -1, true},
      {"موسم الصيف", QDate(y - 1, 6, 1), QDate(y - 1, 9, 15), "all", "pct", 20, 2, -1, true},
      {"موسم الصيف", QDate(y, 6, 1), QDate(y, 9, 15), "all", "pct", 20, 2, -1, true},
      {"معرض طرابلس الدولي", today_.addDays(24), today_.addDays(30), "all", "fix", 720, 3, 3,
       true},
      {"عرض منتصف الأسبوع", today_.addDays(-30), today_.addDays(60), "wd", "pct", -10, 1, 0, false},
  };
  // A type of -1 becomes a null room_type_id, which stands for every type; any other value is
  // looked up in types_, so the types must have been made before.
  for (const R &r : rules)
    add("hotel_price_rules",
        {{"id", rng_.uuid()},
         {"name", QString::fromUtf8(r.name)},
         {"from_date", day(r.from)},
         {"to_date", day(r.to)},
         {"days", r.days},
         {"kind", r.kind},
         {"value", r.value},
         {"priority", r.priority},
         {"room_type_id", r.type < 0 ? QJsonValue() : QJsonValue(types_[r.type].id)},
         {"is_active", r.active},
         {"created_at", at(today_.addDays(-200), 700)}});
}

// Fills desk_, accountantId_ and managerId_ along the way. Later steps read them and mostly fall
// back to the owner when one is empty, so removing a role from the list does not leave those rows
// without an author.
void Generator::staff() {
  const QList<std::tuple<const char *, const char *, const char *, int>> people = {
      {"سالم الورفلي", "salem", "manager", 2400},
      {"فاطمة بن علي", "fatima", "reception", 1500},
      {"محمد الزوي", "mzawi", "reception", 1450},
      {"نورا القماطي", "noura", "accountant", 1900},
      {"خالد الترهوني", "khaled", "housekeeping", 1100},
      {"عمر المصراتي", "omar", "outlet", 1200}};
  int n = 0;
  for (const auto &[name, user, role, salary] : people) {
    // The phone is kept without its plus sign for the sign-in data; the profile row below adds it.
    DemoStaff st{rng_.uuid(), QString::fromUtf8(user), QStringLiteral("21892") + rng_.digits(7),
                 QString::fromUtf8(name), QString::fromUtf8(role)};
    // The first eight hex digits of the id make the address differ from one employee to the next,
    // and the .test domain is reserved, so mail to it can reach nobody.
    st.email = QStringLiteral("emp-%1@staff.velmora.test").arg(st.id.left(8));
    out_.staff.append(st);
    if (st.role == QLatin1String("reception")) desk_.append(st.id);
    if (st.role == QLatin1String("accountant")) accountantId_ = st.id;
    if (st.role == QLatin1String("manager")) managerId_ = st.id;
    add("provider_employees", {{"id", st.id}, {"full_name", st.fullName}, {"is_active", true}});
    add("hotel_staff_roles", {{"employee_id", st.id}, {"role", st.role}});
    // Hire dates are 30 days apart, starting 380 days back: the first employee has n = 0 and the
    // sixth 5, which gives -380 + 150 = 230 days ago. n is raised here, once for each person.
    add("hotel_staff_profiles", {{"employee_id", st.id},
                                 {"full_name", st.fullName},
                                 {"phone", QStringLiteral("+") + st.phone},
                                 {"job_title", st.role},
                                 {"salary", salary},
                                 {"hire_date", day(today_.addDays(-380 + 30 * n++))}});
  }
  // The helper sees only ids and roles and answers with pairs of table and row; add() then stamps
  // the hotel on each.
  QList<std::pair<QString, QString>> roles;
  for (const DemoStaff &st : std::as_const(out_.staff))
    roles.append({st.id, st.role});
  for (const auto &[table, row] : demoStaffJobs(roles))
    add(table, row);
}

void Generator::partners() {
  const QList<std::tuple<const char *, const char *, double, int>> agencies = {
      {"شركة الخليج العربي للنفط", "percent", 15, 20000},
      {"وكالة الصحراء للسياحة", "fixed", 0, 8000},
      {"الشركة الليبية للاتصالات", "percent", 10, 15000}};
  for (const auto &[name, kind, pct, limit] : agencies) {
    const QString id = rng_.uuid();
    agencyIds_.append(id);
    // Stays an empty object for a percent contract. A fixed contract maps the names of two room
    // types to agreed prices, 220 and 320 against list prices of 260 and 380. The keys are names
    // and not ids, so renaming a type changes them too.
    QJsonObject fixed;
    if (QLatin1String(kind) == QLatin1String("fixed"))
      fixed = {{types_[1].name, 220}, {types_[2].name, 320}};
    add("hotel_agencies", {{"id", id},
                           {"name", QString::fromUtf8(name)},
                           {"is_active", true},
                           {"contract_type", kind},
                           {"discount_percent", pct},
                           {"fixed_prices", fixed},
                           {"credit_limit", limit},
                           {"pay_days", 30},
                           {"valid_from", day(today_.addDays(-300))},
                           {"valid_to", day(today_.addDays(300))},
                           {"phone", phone()},
                           {"created_at", at(today_.addDays(-300), 640)}});
  }
  const QList<std::tuple<const char *, double, const char *>> cats = {
      {"ضيف دائم", 10, "نزلاء تكررت إقاماتهم"},
      {"عسكريون", 15, ""},
      {"كبار الشخصيات", 20, "بموافقة المدير"}};
  for (const auto &[name, pct, note] : cats) {
    // The id and the pair of name and percent are appended in the same turn, which keeps both
    // lists in step for writeStay().
    const QString id = rng_.uuid();
    categoryIds_.append(id);
    categories_.append({QString::fromUtf8(name), pct});
    add("hotel_guest_categories", {{"id", id},
                                   {"name", QString::fromUtf8(name)},
                                   {"discount_percent", pct},
                                   {"note", QString::fromUtf8(note)},
                                   {"is_active", true},
                                   {"created_at", at(today_.addDays(-300), 650)}});
  }
}

// The program's one rule of a room's status, in its order: maintenance for an open urgent
// work order; occupied for a guest in house; cleaning while it waits to be cleaned; reserved for
// a confirmed stay placed in it, however far ahead; available otherwise.
QString ruleStatus(const Room &room, const QList<Plan> &plans) {
  // The plans are read to the end before anything is decided, because the order of the rule is not
  // the order of dates. A turnover room has a guest in house and a confirmed stay on the same day.
  bool inHouse = false, placed = false;
  for (const Plan &p : plans) {
    inHouse = inHouse || p.status == QLatin1String("in_house");
    placed = placed || p.status == QLatin1String("confirmed");
  }
  // The first match wins. A room whose guest left today shows cleaning even though it has stays
  // booked ahead, and a turnover room shows occupied until its guest is gone.
  if (room.urgentRepair) return QStringLiteral("maintenance");
  if (inHouse) return QStringLiteral("occupied");
  if (room.awaitsCleaning) return QStringLiteral("cleaning");
  if (placed) return QStringLiteral("reserved");
  return QStringLiteral("available");
}

// What each room is doing today, so the desk has every case on the first run.
// A vacant room is reserved by the stays booked ahead in it; a free one has none and is
// available.
enum Scenario { InHouse, DepartsToday, Turnover, ArrivesToday, LeftToday, OutOfOrder, Vacant, Free };

// Gives each room one scenario, then its stays, then the status that follows from them. Keep that
// order: timeline() sets the repair and cleaning flags that ruleStatus() reads.
void Generator::stays() {
  QList<int> order;
  for (int i = 0; i < rooms_.size(); ++i)
    order.append(i);
  // A Fisher-Yates shuffle: from the last place down, each index is swapped with one at or before
  // it. It scatters the scenarios over floors and types while rooms_ keeps its order.
  for (int i = int(order.size()) - 1; i > 0; --i)
    std::swap(order[i], order[rng_.below(i + 1)]);
  // The counts add up to 40, the number of rooms. With more rooms the rest would get no stays and
  // stay available; with fewer, the test on k ends the handing out early.
  const QList<std::pair<Scenario, int>> mix = {
      {InHouse, 22},  {DepartsToday, 3}, {Turnover, 2}, {ArrivesToday, 5},
      {LeftToday, 2}, {OutOfOrder, 1},   {Vacant, 3},       {Free, 2}};
  int k = 0;
  for (const auto &[scenario, count] : mix)
    for (int c = 0; c < count && k < order.size(); ++c) {
      Room &room = rooms_[order[k++]];
      QList<Plan> plans;
      timeline(room, scenario, plans);
      for (const Plan &p : plans)
        writeStay(room, p);
      room.status = ruleStatus(room, plans);
    }
  // Written only now, when every status is final; the loop above sets them in shuffled order, this
  // one writes the rows in floor order.
  for (const Room &r : std::as_const(rooms_))
    add("hotel_rooms", {{"id", r.id},
                        {"room_type_id", types_[r.type].id},
                        {"room_number", r.number},
                        {"floor", r.floor},
                        {"status", r.status},
                        {"created_at", at(today_.addDays(-400), 630)}});
}

// Gives plans in date order and without overlaps: the stays around today are chosen first, then
// older ones are put in front and later ones behind. It also sets the room's flag when the
// scenario calls for one.
void Generator::timeline(Room &room, int scenario, QList<Plan> &plans) {
  const QString out = QStringLiteral("checked_out"), in = QStringLiteral("in_house"),
                booked = QStringLiteral("confirmed");
  // The stays around today.
  QList<Plan> now;
  switch (scenario) {
  case InHouse:
    // The arrival is at least a day back and the departure at least a day ahead, so today is
    // always a night in the middle of the stay.
    now.append({today_.addDays(-rng_.between(1, 5)), today_.addDays(rng_.between(1, 6)), in});
    break;
  case DepartsToday:
  case Turnover:
    // The stay ends today but is still in_house: the guest has yet to check out. In a turnover the
    // next booking starts on that same date.
    now.append({today_.addDays(-rng_.between(1, 4)), today_, in});
    if (scenario == Turnover) now.append({today_, today_.addDays(rng_.between(1, 4)), booked});
    break;
  case ArrivesToday:
    // The ranges cannot cross: the latest arrival is 3 days ago and the earliest departure 2 days
    // ago, so the stay has at least one night. The room is then empty for at least a night before
    // today's arrival.
    now.append({today_.addDays(-rng_.between(3, 6)), today_.addDays(-rng_.between(1, 2)), out});
    now.append({today_, today_.addDays(rng_.between(1, 5)), booked});
    break;
  case LeftToday:
    now.append({today_.addDays(-rng_.between(1, 3)), today_, out});
    room.awaitsCleaning = true;
    break;
  case OutOfOrder:
    // The last guest left 4 days ago, one day before the closure that operations() opens for this
    // room.
    now.append({today_.addDays(-rng_.between(6, 9)), today_.addDays(-4), out});
    room.urgentRepair = true;
    break;
  default:
    // Serves both Vacant and Free, which differ only in the bookings ahead added at the end of the
    // function.
    now.append({today_.addDays(-rng_.between(4, 8)), today_.addDays(-rng_.between(1, 3)), out});
    break;
  }
  // Back to a year ago: a busier summer, a quieter winter.
  QDate cursor = now.first().in;
  const QDate start = today_.addDays(-365);
  // Walks back one stay at a time, from the arrival of the earliest stay around today. With the
  // cursor on 10 July, a gap of 1 and 3 nights, the stay runs from 6 to 9 July and the cursor
  // moves to the 6th.
  while (true) {
    const int month = cursor.month();
    // Nights the room stands empty before the next arrival: up to 4 in December to February, up to
    // 1 in summer and up to 2 otherwise. These limits are what makes the seasons differ in
    // occupancy.
    const int gap = (month == 1 || month == 2 || month == 12) ? rng_.between(0, 4)
                    : inSummer(cursor)                        ? rng_.between(0, 1)
                                                              : rng_.between(0, 2);
    const int nights = rng_.chance(45) ? rng_.between(1, 2) : rng_.between(3, 6);
    const QDate o = cursor.addDays(-gap);
    const QDate i = o.addDays(-nights);
    // A stay that would begin more than 365 days ago is dropped whole. expenses() and dayCloses()
    // start on that same day, so no past stay lies outside the closed days.
    if (i < start) break;
    plans.prepend({i, o, out});
    cursor = i;
  }
  plans.append(now);
  // Forward: fewer bookings the further ahead.
  if (scenario == OutOfOrder || scenario == Free) return;
  // No extra booking starts before tomorrow. The last stay may have ended today or earlier, as in
  // a vacant room, hence the later of the two dates.
  cursor = std::max(now.last().out, today_.addDays(1));
  const QDate end = today_.addDays(60);
  while (true) {
    const int ahead = int(today_.daysTo(cursor));
    // The gap grows with the distance: 20 days ahead it is 20 / 5 = 4 plus 0 to 3 nights. The
    // first booking lands well inside the 60 days, so every room that gets this far has at least
    // one, and a vacant room always comes out as reserved.
    const QDate i = cursor.addDays(rng_.between(0, 3) + ahead / 5);
    const QDate o = i.addDays(rng_.between(1, 5));
    if (o > end) break;
    plans.append({i, o, booked});
    cursor = o;
  }
}

// Writes one stay with everything that hangs on it: marketplace booking, second guest, extras,
// discount and payments. Along the way it adds to nightRevenue_, extras_ and, through pay(),
// receipts_, so those totals match the rows. A plan needs at least one night, since the total is
// divided by the nights.
void Generator::writeStay(const Room &room, const Plan &plan) {
  const RoomType &type = types_[room.type];
  const QString id = rng_.uuid();
  const int nights = int(plan.in.daysTo(plan.out));
  double list = 0;
  for (QDate d = plan.in; d < plan.out; d = d.addDays(1))
    list += nightPrice(type, d);

  bool female = false;
  const QString guest = person(&female);
  const QString guestPhone = phone();
  // One draw settles the source: 0 to 11 is a platform booking, 12 to 19 an agency, 20 to 24 a
  // guest category and the other 75 a plain guest. The three flags exclude each other, so at most
  // one discount applies and a platform booking pays the list price.
  const int roll = rng_.below(100);
  const bool platform = roll < 12;
  const bool agency = !platform && roll < 20;
  const bool category = !platform && !agency && roll < 25;
  double total = list, discount = 0;
  QString note;
  QJsonObject row{
      {"id", id},
      {"room_type_id", type.id},
      {"room_id", room.id},
      {"guest_name", guest},
      {"guest_phone", guestPhone},
      {"check_in", day(plan.in)},
      {"check_out", day(plan.out)},
      {"status", plan.status},
      {"source", platform ? "platform" : "internal"},
      {"nationality", rng_.chance(85) ? "ليبي" : rng_.pick({"تونسي", "مصري", "جزائري"})},
      {"doc_type", rng_.chance(75) ? "id_card" : "passport"},
      {"doc_number", rng_.digits(12)},
      {"booking_id", QJsonValue()},
      {"contract_no", QJsonValue()},
      {"created_by", clerk()}};
  // Booked up to 12 days before arrival. For a stay ahead that day can still lie in the future, so
  // its uses below take today at the latest: arrival in 30 days with a lead of 5 would be day 25
  // and becomes today.
  const QDate madeOn = plan.in.addDays(-rng_.between(0, 12));
  row.insert("created_at", at(std::min(madeOn, today_), rng_.between(480, 1320)));
  QString agencyId;
  if (agency) {
    agencyId = agencyIds_.at(rng_.below(int(agencyIds_.size())));
    row.insert("agency_id", agencyId);
    discount = 10;
    note = QStringLiteral("عقد وكالة");
  } else if (category) {
    const int c = rng_.below(int(categoryIds_.size()));
    row.insert("category_id", categoryIds_.at(c));
    discount = categories_.at(c).second;
    note = QStringLiteral("فئة %1 %2%").arg(categories_.at(c).first).arg(discount);
  }
  if (discount > 0) {
    // Rounded to a whole amount once, on the sum and not for each night. Two nights at 260 are
    // 520, and 15 percent off leaves 442.
    total = std::round(list * (100 - discount) / 100);
    row.insert("discount_percent", discount);
    row.insert("discount_note", note);
  } else {
    row.insert("discount_percent", 0);
  }
  row.insert("total", total);
  // Only guests who have arrived can have a contract, and 70 percent of them do. The year is that
  // of the arrival while the number comes from one counter for the whole hotel.
  if (plan.status != QLatin1String("confirmed") && rng_.chance(70))
    row.insert("contract_no", QStringLiteral("%1/%2").arg(plan.in.year()).arg(++codeNo_));

  // Online bookings come with their marketplace request; most were paid online.
  double paidOnline = 0;
  // The customer and the booking get ids of their own, and booking_id ties the stay to its
  // request. The branch runs before the stay row is added because it fills in that field.
  if (platform) {
    const QString bookingId = rng_.uuid();
    const QString customer = rng_.uuid();
    const bool paid = rng_.chance(70);
    paidOnline = paid ? total : 0;
    row.insert("booking_id", bookingId);
    put("profiles", {{"id", customer}, {"full_name", guest}, {"phone", guestPhone}});
    const QString created = at(std::min(madeOn, today_), rng_.between(480, 1300));
    // A finished stay makes the booking completed; a guest in house and a stay ahead both leave it
    // confirmed.
    add("bookings",
        {{"id", bookingId},
         {"room_type_id", type.id},
         {"customer_id", customer},
         {"customer_name", guest},
         {"check_in", day(plan.in)},
         {"check_out", day(plan.out)},
         {"amount", total},
         {"status", plan.status == QLatin1String("checked_out") ? "completed" : "confirmed"},
         {"paid_at", paid ? QJsonValue(created) : QJsonValue()},
         {"accepted_at", created},
         {"payment_method",
          paid ? QJsonValue(rng_.pick({"edfali", "mobicash", "sadad", "card_online"}))
               : QJsonValue("hotel")},
         {"booking_code", QStringLiteral("ZV-") + rng_.digits(6)},
         {"adults_count", std::min(type.capacity, rng_.between(1, 3))},
         {"children_count", type.capacity > 2 ? rng_.between(0, 2) : 0},
         {"rooms_count", 1},
         {"created_at", created}});
  }
  // Money paid online is kept on the stay itself and gets no hotel_payments row. It therefore
  // stays out of receipts_, and everything owed below is counted after taking it off.
  row.insert("paid", paidOnline);
  add("hotel_stays", row);

  // A room for one person fails the first test and uses no draw.
  if (type.capacity > 1 && rng_.chance(35))
    add("hotel_stay_guests", {{"id", rng_.uuid()},
                              {"stay_id", id},
                              {"full_name", person()},
                              {"doc_number", rng_.digits(12)},
                              {"position", 1},
                              {"created_at", row.value("created_at")}});

  const bool stayed = plan.status != QLatin1String("confirmed");
  // Nothing may be charged after this day: the departure for past stays, today for a guest still
  // in house.
  const QDate lastDay = std::min(plan.out, today_);
  // The total after discount is shared evenly over the nights: 442 for two nights is 221 each. A
  // guest in house counts up to and including tonight, and a stay ahead earns nothing yet.
  if (stayed)
    for (QDate d = plan.in; d < plan.out && d <= today_; d = d.addDays(1))
      nightRevenue_[d] += total / nights;

  // Extras while the guest is in.
  double extras = 0;
  if (stayed) {
    const int n = rng_.between(0, 3);
    for (int c = 0; c < n; ++c) {
      static const QList<std::pair<const char *, std::pair<int, int>>> kinds = {
          {"مطعم", {35, 140}},    {"مقهى", {10, 45}},       {"غسيل ملابس", {15, 60}},
          {"ميني بار", {12, 70}}, {"خدمة الغرف", {25, 90}}, {"نقل من المطار", {80, 150}}};
      const auto &[cat, range] = kinds.at(rng_.below(int(kinds.size())));
      // Any day from arrival to lastDay, both included. Arrived two days ago and still here gives
      // below(3), so an offset of 0, 1 or 2.
      const QDate d = plan.in.addDays(rng_.below(std::max(1, int(plan.in.daysTo(lastDay)) + 1)));
      const double amount = rng_.between(range.first, range.second);
      extras += amount;
      extras_[d] += amount;
      add("hotel_folio_charges", {{"id", rng_.uuid()},
                                  {"stay_id", id},
                                  {"category", QString::fromUtf8(cat)},
                                  {"amount", amount},
                                  {"note", QJsonValue()},
                                  {"created_at", at(d, rng_.between(600, 1380))},
                                  {"created_by", clerk()}});
    }
  }
  double adjust = 0;
  if (stayed && rng_.chance(5)) {
    // A discount never more than what is still owed.
    adjust = std::min<double>(rng_.between(2, 8) * 10, total + extras - paidOnline);
  }
  // The reduction is 20 to 80, cut to what is still owed: 60 drawn against 25 open becomes 25. A
  // room paid online without extras owes 0, and then no row is written.
  if (adjust > 0) {
    add("hotel_adjustments",
        {{"id", rng_.uuid()},
         {"stay_id", id},
         {"kind", "discount"},
         {"amount", adjust},
         {"reason", rng_.pick({"تعويض عن عطل التكييف", "خصم ولاء", "تأخر تجهيز الغرفة"})},
         {"created_at", at(lastDay, rng_.between(600, 1200))},
         {"created_by", managerId_.isEmpty() ? s_.ownerId : managerId_}});
  }

  // Money: paid in full at the end of a past stay; a deposit (if any) for the
  // guests in house and the bookings ahead, so the desk sees balances.
  const double due = total + extras - adjust - paidOnline;
  // Repeated entries are weights: of 14, cash has 4 and pos 3, and the others one each. For an
  // agency the list is not touched, and the amount goes on its account.
  const QString method =
      agency ? QStringLiteral("agency_credit")
             : rng_.pick({"cash", "cash", "cash", "cash", "pos", "pos", "pos", "bank", "edfali",
                          "mobicash", "sadad", "masrafi_pay", "company_transfer", "cheque"});
  if (plan.status == QLatin1String("checked_out")) {
    if (due <= 0) return;
    // Two in five past guests leave 40 percent in cash on arrival and pay the rest on departure.
    // The second amount is a subtraction, so rounding loses nothing: 442 gives 177 and then 265.
    if (!agency && rng_.chance(40)) {
      const double deposit = std::round(due * 0.4);
      pay(id, QStringLiteral("cash"), deposit, plan.in, agencyId);
      pay(id, method, due - deposit, plan.out, agencyId);
    } else {
      // An agency is charged on the day of arrival, while other guests settle when they leave.
      pay(id, method, due, agency ? plan.in : plan.out, agencyId);
    }
  } else if (plan.status == QLatin1String("in_house")) {
    if (agency) {
      pay(id, method, due, plan.in, agencyId);
    } else if (rng_.chance(80)) {
      // Between 20 and 60 percent of the room total, paid on arrival, which leaves a balance for
      // the desk to see; extras are not part of it. With a room already paid online the amount is
      // 0 and pay() writes nothing. One guest in five has paid nothing so far.
      pay(id, method, std::round((total - paidOnline) * rng_.between(2, 6) / 10), plan.in);
    }
  } else if (!agency && paidOnline == 0 && rng_.chance(35)) {
    // A deposit of 30 percent for a booking ahead, dated the day it was made and never later than
    // today.
    pay(id, method, std::round(total * 0.3), std::min(madeOn, today_));
  }
}

// The only place that writes hotel_payments rows in this class, and it keeps receipts_ in step
// with them. A new way of paying should go through it, or the day closes will not add up.
void Generator::pay(const QString &stayId, const QString &method, double amount, const QDate &d,
                    const QString &agencyId) {
  // Zero and negative amounts leave no row and use no draws, so callers need not check first.
  if (amount <= 0) return;
  QJsonObject row{{"id", rng_.uuid()},
                  {"stay_id", stayId},
                  {"method", method},
                  {"amount", amount},
                  {"agency_id", agencyId.isEmpty() ? QJsonValue() : QJsonValue(agencyId)},
                  {"created_at", at(d, rng_.between(540, 1350))},
                  {"created_by", clerk()}};
  add("hotel_payments", row);
  // Credit given to an agency is a row of the stay but not money in the drawer, so it must not
  // reach the day totals.
  if (method != QLatin1String("agency_credit")) receipts_[d][method] += amount;
}

void Generator::marketplace() {
  // Requests waiting for the hotel's answer, one paid booking waiting for a
  // room, and a few the customers cancelled.
  struct B {
    const char *status;
    int in, nights, type, hoursAgo;
    bool paid;
  };
  const QList<B> list = {{"pending", 2, 3, 1, 1, false},    {"pending", 5, 2, 0, 3, false},
                         {"pending", 9, 4, 2, 7, false},    {"pending", 14, 2, 3, 20, false},
                         {"confirmed", 3, 2, 1, 26, true},  {"cancelled", 6, 3, 2, 50, false},
                         {"cancelled", 11, 1, 0, 80, false}};
  // Only bookings and customer profiles are written, with no hotel_stays row. These requests
  // therefore hold no room and change no room's status.
  for (const B &b : list) {
    const RoomType &t = types_[b.type];
    const QString customer = rng_.uuid();
    const QString name = person();
    const QString ph = phone();
    put("profiles", {{"id", customer}, {"full_name", name}, {"phone", ph}});
    const QDate in = today_.addDays(b.in);
    // Priced night by night with nightPrice(), like the stays, so a request and a stay for the
    // same dates and type agree.
    double amount = 0;
    for (int n = 0; n < b.nights; ++n)
      amount += nightPrice(t, in.addDays(n));
    // Counted back from the given moment itself, with 1 to 50 minutes more so the times do not all
    // fall on the same minute.
    const QString created = s_.now.addSecs(-3600 * qint64(b.hoursAgo) - 60 * rng_.between(1, 50))
                                .toString(Qt::ISODateWithMs);
    const bool cancelled = QLatin1String(b.status) == QLatin1String("cancelled");
    const bool accepted = QLatin1String(b.status) == QLatin1String("confirmed");
    // The three states fill different fields: a confirmed request has its acceptance time, a
    // cancelled one who cancelled it and why, and a pending one a payment deadline three hours
    // after the given moment, however old the request is.
    add("bookings",
        {{"id", rng_.uuid()},
         {"room_type_id", t.id},
         {"customer_id", customer},
         {"customer_name", name},
         {"check_in", day(in)},
         {"check_out", day(in.addDays(b.nights))},
         {"amount", amount},
         {"status", b.status},
         {"paid_at", b.paid ? QJsonValue(created) : QJsonValue()},
         {"accepted_at", accepted ? QJsonValue(created) : QJsonValue()},
         {"payment_deadline",
          accepted || cancelled ? QJsonValue()
                                : QJsonValue(s_.now.addSecs(3 * 3600).toString(Qt::ISODateWithMs))},
         {"payment_method", b.paid ? "edfali" : "hotel"},
         {"cancelled_by", cancelled ? QJsonValue("customer") : QJsonValue()},
         {"cancellation_reason", cancelled ? QJsonValue("تغيّرت خطة السفر") : QJsonValue()},
         {"rejection_reason", QJsonValue()},
         {"booking_code", QStringLiteral("ZV-") + rng_.digits(6)},
         {"adults_count", std::min(t.capacity, 2)},
         {"children_count", t.capacity > 2 ? 1 : 0},
         {"rooms_count", 1},
         {"created_at", created}});
  }
}

void Generator::expenses() {
  // Books the expense in the accountant's name, or the owner's when there is none, at some time
  // between 10:00 and 20:00 of that day.
  const auto expense = [&](const QDate &d, const char *category, double amount,
                           const QString &note) {
    add("hotel_expenses", {{"id", rng_.uuid()},
                           {"category", QString::fromUtf8(category)},
                           {"amount", amount},
                           {"note", note.isEmpty() ? QJsonValue() : QJsonValue(note)},
                           {"expense_date", day(d)},
                           {"created_at", at(d, rng_.between(600, 1200))},
                           {"created_by", accountantId_.isEmpty() ? s_.ownerId : accountantId_}});
  };
  // Walks the same 365 days as the stays and includes today. The tests for day of month and
  // weekday are independent, so several expenses can fall on one date.
  for (QDate d = today_.addDays(-365); d <= today_; d = d.addDays(1)) {
    const QString month = QLocale(QLocale::Arabic).monthName(d.month());
    if (d.day() == 1) {
      expense(d, "رواتب", 10550, QStringLiteral("رواتب شهر ") + month);
      expense(d, "إنترنت", 350, QStringLiteral("اشتراك شهري"));
    }
    if (d.day() == 5)
      expense(d, "كهرباء", rng_.between(1200, 2600), QStringLiteral("فاتورة الشهر"));
    if (d.day() == 8) expense(d, "مياه", rng_.between(180, 320), {});
    if (d.day() == 15) expense(d, "وقود المولد", rng_.between(300, 900), {});
    // Weekday 6 is Saturday and, below, 2 is Tuesday, as QDate counts from Monday as 1.
    if (d.dayOfWeek() == 6) expense(d, "مشتريات المطبخ", rng_.between(600, 1500), {});
    if (d.dayOfWeek() == 2)
      expense(d, "نظافة", rng_.between(80, 220), QStringLiteral("مواد تنظيف"));
    if (rng_.chance(6))
      expense(d, "صيانة", rng_.between(50, 600),
              rng_.pick({"إصلاح مكيف", "تبديل أقفال", "سباكة", "دهان ممر"}));
  }
}

// A day close counts money under four names, so the payment methods are folded: pos becomes card,
// while bank and cheque become other. A method not named here also ends up in other instead of
// being lost.
QString closeKeyOf(const QString &method) {
  if (method == QLatin1String("cash") || method == QLatin1String("company_transfer")) return method;
  if (method == QLatin1String("pos") || method == QLatin1String("card_online"))
    return QStringLiteral("card");
  return QStringLiteral("other");
}

// One row for every day before today, even a day on which no money came in; today is still open
// and gets none. Must run after stays(), which fills the totals it reads.
void Generator::dayCloses() {
  for (QDate d = today_.addDays(-365); d < today_; d = d.addDays(1)) {
    QJsonObject expected, actual;
    double receipts = 0, diff = 0;
    const QMap<QString, double> byMethod = receipts_.value(d);
    // Several methods can share one name, so amounts are added and not set. Cash 300, pos 120,
    // bank 80 and cheque 50 give cash 300, card 120 and other 130, with 550 received.
    QMap<QString, double> keyed;
    for (auto it = byMethod.cbegin(); it != byMethod.cend(); ++it) {
      keyed[closeKeyOf(it.key())] += it.value();
      receipts += it.value();
    }
    for (auto it = keyed.cbegin(); it != keyed.cend(); ++it) {
      expected.insert(it.key(), it.value());
      double counted = it.value();
      // Only cash is counted by hand, so only cash can be off, by -20 to +10 on about one day in
      // eight. diff is counted minus expected, so a shortage is negative.
      if (it.key() == QLatin1String("cash") && rng_.chance(12)) counted += rng_.between(-20, 10);
      actual.insert(it.key(), counted);
      diff += counted - it.value();
    }
    // Room revenue is rounded to two decimals because a total shared over nights can be a
    // fraction: 442 over 3 nights is 147.33 a night. The close is timed from 01:00 to 04:20 the
    // next morning, as the business day runs past midnight.
    add("hotel_day_closes",
        {{"id", rng_.uuid()},
         {"business_date", day(d)},
         {"room_revenue", std::round(nightRevenue_.value(d) * 100) / 100},
         {"extras_total", extras_.value(d)},
         {"receipts_total", receipts},
         {"expected", expected},
         {"actual", actual},
         {"difference", diff},
         {"closed_at", at(d.addDays(1), 60 + rng_.between(0, 200))},
         {"closed_by", accountantId_.isEmpty() || rng_.chance(20) ? s_.ownerId : accountantId_}});
  }
}

void Generator::operations() {
  // The room out of order, with its urgent work order; two open jobs elsewhere.
  for (const Room &r : std::as_const(rooms_)) {
    // timeline() sets the flag for the one out-of-order room. The closure without an end date and
    // the urgent work order explain the maintenance status that ruleStatus() gave it.
    if (!r.urgentRepair) continue;
    add("hotel_room_closures", {{"id", rng_.uuid()},
                                {"room_id", r.id},
                                {"kind", "maintenance"},
                                {"reason", "تسرب مياه في الحمام"},
                                {"from_date", day(today_.addDays(-3))},
                                {"to_date", QJsonValue()},
                                {"created_at", at(today_.addDays(-3), 620)},
                                {"created_by", s_.ownerId}});
    add("hotel_work_orders", {{"id", rng_.uuid()},
                              {"room_id", r.id},
                              {"place", QStringLiteral("غرفة ") + r.number},
                              {"title", "تسرب مياه في الحمام"},
                              {"priority", "urgent"},
                              {"status", "in_progress"},
                              {"started_at", at(today_.addDays(-3), 700)},
                              {"created_at", at(today_.addDays(-3), 610)},
                              {"created_by", s_.ownerId}});
  }
  // Index 11 is the second room of the second floor, 202, so the floor plan must keep at least 12
  // rooms. The order is of normal priority and does not set urgentRepair, so the room keeps the
  // status its stays gave it.
  add("hotel_work_orders", {{"id", rng_.uuid()},
                            {"room_id", rooms_[11].id},
                            {"place", QStringLiteral("غرفة ") + rooms_[11].number},
                            {"title", "المكيف لا يبرد جيدًا"},
                            {"priority", "normal"},
                            {"status", "open"},
                            {"created_at", at(today_, 480)},
                            {"created_by", desk_.value(0, s_.ownerId)}});
  add("hotel_work_orders", {{"id", rng_.uuid()},
                            {"room_id", QJsonValue()},
                            {"place", "مرافق عامة"},
                            {"title", "إنارة المدخل الرئيسي معطلة"},
                            {"priority", "normal"},
                            {"status", "done"},
                            {"started_at", at(today_.addDays(-6), 700)},
                            {"closed_at", at(today_.addDays(-5), 800)},
                            {"created_at", at(today_.addDays(-6), 640)},
                            {"created_by", s_.ownerId}});

  // Sale points and reception shifts live on the backend only.
  const QList<std::tuple<const char *, const char *, const char *, const char *, const char *>>
      outlets = {{"مطعم الواحة", "REST", "items", "🍽️", "#B45309"},
                 {"مقهى السطح", "CAFE", "items", "☕", "#0F766E"},
                 {"صالون الحلاقة", "BARB", "appt", "✂️", "#7C3AED"}};
  QString outletUser;
  for (const DemoStaff &st : std::as_const(out_.staff))
    if (st.role == QLatin1String("outlet")) outletUser = st.id;
  // Only the first outlet in the list gets the outlet employee as its seller, and none does when
  // that employee is missing.
  bool first = true;
  for (const auto &[name, code, kind, icon, color] : outlets) {
    // The null treasury_id matters later: run() takes it to mean that the outlet's cash goes to
    // the reception drawer.
    QJsonObject o{
        {"id", rng_.uuid()},
        {"name", QString::fromUtf8(name)},
        {"code", code},
        {"kind", kind},
        {"icon", QString::fromUtf8(icon)},
        {"color", color},
        {"footer", "شكرًا لزيارتكم"},
        {"treasury_id", QJsonValue()},
        {"treasury", "خزينة الاستقبال"},
        {"revenue", QStringLiteral("إيرادات ") + QString::fromUtf8(name)},
        {"active", true},
        {"mods", QString::fromUtf8(kind) == QLatin1String("items")
                     ? QJsonArray{"بدون سكر", "بدون بصل", "حار"}
                     : QJsonArray{}},
        {"staff", first ? 2 : 1},
        {"today", rng_.between(150, 900)},
        {"sellers", first && !outletUser.isEmpty() ? QJsonArray{outletUser} : QJsonArray{}}};
    add("hotel_outlets", o);
    first = false;
  }
  int no = 0;
  for (int d = -6; d <= 0; ++d) {
    // The desk staff take turns. Adding 7 keeps the index from being negative, as d starts at -6,
    // and the lower limit of 1 avoids dividing by zero; with nobody at the desk the shift goes to
    // the owner. With two clerks the indexes run 1, 0, 1 and so on.
    const QString who = desk_.value((d + 7) % std::max<int>(1, int(desk_.size())), s_.ownerId);
    QString whoName;
    for (const DemoStaff &st : std::as_const(out_.staff))
      if (st.id == who) whoName = st.fullName;
    const QMap<QString, double> r = receipts_.value(today_.addDays(d));
    QJsonObject expected;
    // Cash keeps its plain name and every other method gets a prefix, so pos becomes svc:pos.
    // Unlike in the day closes, the methods are not folded together.
    for (auto it = r.cbegin(); it != r.cend(); ++it)
      expected.insert(it.key() == QLatin1String("cash") ? QStringLiteral("cash")
                                                        : QStringLiteral("svc:") + it.key(),
                      it.value());
    // Today's shift is still running: it has no closing time, no amounts and nobody who confirmed
    // it. The earlier six received exactly what was expected, hence a difference of 0.
    const bool open = d == 0;
    add("hotel_shifts",
        {{"id", rng_.uuid()},
         {"kind", "reception"},
         {"no", ++no},
         {"employee_id", who},
         {"who", whoName},
         {"outlet", "الاستقبال"},
         {"outlet_id", QJsonValue()},
         {"status", open ? "open" : "confirmed"},
         {"opened_at", at(today_.addDays(d), 470)},
         {"closed_at", open ? QJsonValue() : QJsonValue(at(today_.addDays(d), 1250))},
         {"expected", open ? QJsonObject() : expected},
         {"recv", open ? QJsonObject() : expected},
         {"diff", open ? QJsonValue() : QJsonValue(0)},
         {"confirmed_by", open ? QJsonValue() : QJsonValue("نورا القماطي")},
         {"closed_by", open ? QJsonValue() : QJsonValue(whoName)}});
  }
  add("hotel_owner_profile", {{"name", "مالك فندق فيلمورا"},
                              {"contact_phone", "+218913334455"},
                              {"contact_email", "owner@velmora-demo.test"}});
}

void Generator::notifications() {
  struct N {
    const char *sec, *type, *title, *body;
    int minutesAgo;
    bool crit, read;
  };
  const QList<N> list = {
      {"r", "new_booking", "طلب حجز جديد", "غرفة مزدوجة لثلاث ليالٍ — بانتظار ردكم", 62, false,
       false},
      {"r", "new_booking", "طلب حجز جديد", "غرفة مفردة لليلتين", 185, false, false},
      {"r", "booking_paid_confirm", "حجز مدفوع بانتظار التأكيد", "ادفع لي — أكّد الحجز وخصّص غرفة",
       1570, true, false},
      {"r", "paid_booking_confirm_reminder", "تذكير: حجز مدفوع لم يُؤكَّد", "مضى أكثر من ساعة", 300,
       false, false},
      {"r", "booking_cancelled_by_customer", "ألغى الزبون حجزه", "غرفة عائلية — تغيّرت خطة السفر",
       3000, false, true},
      {"m", "staff_lock", "قفل بطاقة موظف", "محمد الزوي: ثلاث محاولات رمز خاطئة على جهاز الاستقبال",
       95, false, false},
      {"m", "withdrawal_approved", "تمت الموافقة على السحب", "حُوّل 4,500 د.ل إلى حساب الفندق", 2900,
       false, true},
      {"m", "balance_adjusted", "تعديل في رصيد المحفظة", "تسوية عمولة الشهر الماضي", 7300, false,
       true},
      {"m", "listing_approved", "اعتُمدت صفحة الفندق", "صفحتكم ظاهرة الآن للزبائن", 43000, false,
       true}};
  for (const N &n : list) {
    // One value serves as both id and key of the notification.
    const QString key = rng_.uuid();
    // read_by is a list of user ids and not a flag, so a message read by the owner holds one id
    // and an unread one is an empty list.
    add("hotel_notifications",
        {{"id", key},
         {"key", key},
         {"sec", n.sec},
         {"type", n.type},
         {"title", QString::fromUtf8(n.title)},
         {"body", QString::fromUtf8(n.body)},
         {"at", s_.now.addSecs(-60 * qint64(n.minutesAgo)).toString(Qt::ISODateWithMs)},
         {"crit", n.crit},
         {"read_by", n.read ? QJsonArray{s_.ownerId} : QJsonArray{}}});
  }
}

void Generator::treasuries() {
  // Cash boxes and the bank account live on the backend only: a row per
  // treasury with its opening balance, its movements since, and the transfers
  // and counts those movements came from.
  struct T {
    // The short key is used only inside the generator to name a treasury; rows refer to the drawn
    // id that treasuryIds_ holds for it.
    const char *key, *name, *kind, *code, *color, *owner;
    double opening;
  };
  const QList<T> list = {
      {"rec", "خزينة الاستقبال", "reception", "1010", "#1E4FD8", nullptr, 1500},
      {"adm", "الخزينة الرئيسية", "admin", "1011", "#C8962E", "الإدارة", 12000},
      {"bnk", "حساب مصرف الجمهورية", "bank", "1020", "#16A34A", nullptr, 45000},
      {"cus", "درج مطعم الواحة", "custom", "1013", "#F97316", "مشرف المطعم", 300}};
  // An alias of the member, not a local map: custody() and run() look up the same ids after this
  // function has ended.
  QMap<QString, QString> &ids = treasuryIds_;
  // What each box holds at this point of the story, starting from its opening balance. move()
  // keeps it up to date and count() reads it, so the calls below must follow the order of events.
  QMap<QString, double> balance;
  int sort = 0;
  for (const T &t : list) {
    const QString id = rng_.uuid();
    ids.insert(QLatin1String(t.key), id);
    balance.insert(QLatin1String(t.key), t.opening);
    QJsonObject row{{"id", id},
                    {"name", QString::fromUtf8(t.name)},
                    {"kind", t.kind},
                    {"code", t.code},
                    {"color", t.color},
                    {"owner", t.owner ? QJsonValue(QString::fromUtf8(t.owner)) : QJsonValue()},
                    {"reception_ok", QLatin1String(t.kind) != QLatin1String("bank")},
                    {"active", true},
                    {"system", QLatin1String(t.kind) != QLatin1String("custom")},
                    {"sort", ++sort},
                    {"opening", t.opening}};
    if (QLatin1String(t.kind) == QLatin1String("bank"))
      for (const auto &[k, v] :
           QList<std::pair<const char *, QString>>{{"bank_name", u"مصرف الجمهورية"_s},
                                                   {"branch", u"فرع ميزران"_s},
                                                   {"holder", s_.name},
                                                   {"account_no", u"0012-447812-001"_s},
                                                   {"iban", u"LY83002048000020100120361"_s}})
        row.insert(QLatin1String(k), v);
    add(QStringLiteral("hotel_treasuries"), row);
  }
  // Books one line and moves the running balance with it: debit is money in, credit money out. The
  // parameter hides the day() function here, which is why the date is formatted directly.
  const auto move = [&](const char *key, const QDate &day, int minutes, const QString &desc,
                        double in, double out, bool transfer) {
    balance[QLatin1String(key)] += in - out;
    add(QStringLiteral("hotel_treasury_moves"), {{"treasury_id", ids.value(QLatin1String(key))},
                                                 {"date", day.toString(Qt::ISODate)},
                                                 {"at", at(day, minutes)},
                                                 {"desc", desc},
                                                 {"debit", in},
                                                 {"credit", out},
                                                 {"is_transfer", transfer}});
  };
  // Writes only the record of a transfer. The money moves through two calls of move() that the
  // caller adds, one for each box. A pending transfer has no answer yet; any other is answered
  // five minutes later.
  const auto transfer = [&](const char *from, const char *to, double amount, const QDate &day,
                            int minutes, const char *status, const QString &by, const QString &resp,
                            const QString &note) {
    const bool pending = QLatin1String(status) == QLatin1String("pending");
    add(QStringLiteral("hotel_treasury_transfers"),
        {{"from_id", ids.value(QLatin1String(from))},
         {"to_id", ids.value(QLatin1String(to))},
         {"amount", amount},
         {"fee", 0},
         {"method", "cash"},
         {"ref", QJsonValue()},
         {"note", note},
         {"status", status},
         {"date", day.toString(Qt::ISODate)},
         {"created_at", at(day, minutes)},
         {"created_by", by},
         {"responded_at", pending ? QJsonValue() : QJsonValue(at(day, minutes + 5))},
         {"responded_by", pending ? QJsonValue() : QJsonValue(resp)}});
  };
  // Compares the box with its running balance and books the difference, so the balance then equals
  // what was counted. With 1,200 on the books and a diff of -10, counted is 1,190, a credit of 10
  // follows, and the next count starts from 1,190.
  const auto count = [&](const char *key, const QDate &day, int minutes, double diff,
                         const QString &by, const char *kind) {
    const double system = balance.value(QLatin1String(key));
    add(QStringLiteral("hotel_treasury_counts"), {{"treasury_id", ids.value(QLatin1String(key))},
                                                  {"kind", kind},
                                                  {"system", system},
                                                  {"counted", system + diff},
                                                  {"diff", diff},
                                                  {"note", QJsonValue()},
                                                  {"date", day.toString(Qt::ISODate)},
                                                  {"created_at", at(day, minutes)},
                                                  {"created_by", by}});
    if (diff < 0) move(key, day, minutes, u"عجز في الجرد"_s, 0, -diff, false);
    if (diff > 0) move(key, day, minutes, u"زيادة في الجرد"_s, diff, 0, false);
  };
  QString outletUser = s_.ownerId;
  for (const DemoStaff &st : std::as_const(out_.staff))
    if (st.role == QLatin1String("outlet")) outletUser = st.id;
  const QString manager = managerId_.isEmpty() ? s_.ownerId : managerId_;
  const QString accountant = accountantId_.isEmpty() ? s_.ownerId : accountantId_;
  // Must start at the opening balance of the restaurant drawer, 300 in the list above, so that the
  // first hand-over takes out all that is in it.
  double drawer = 300; // the restaurant drawer's cash since its last hand-over
  for (int d = -34; d <= 0; ++d) {
    const QDate day = today_.addDays(d);
    const double cash = rng_.between(4, 18) * 50;
    // The tag set just below goes to the last row of the table, so no other movement may be added
    // between this call and that line.
    move("rec", day, 600, u"مقبوضات نقدية من النزلاء"_s, cash, 0, false);
    // The guests' cash: the books have it from their payments already.
    out_.tables[u"hotel_treasury_moves"_s].last().insert("ref_type", "payment");
    const double sales = rng_.between(3, 12) * 25;
    move("cus", day, 780, u"مبيعات المطعم نقدًا"_s, sales, 0, false);
    drawer += sales;
    // In C++ a negative multiple still gives a remainder of 0, so -33, -30 and so on match. The
    // test on d leaves out today, whose evening has not come yet.
    if (d % 3 == 0 && d < 0) { // the desk sends its cash up; the manager accepts it
      const double up = rng_.between(8, 20) * 50;
      const QString clerk = desk_.value((-d) % std::max<int>(1, int(desk_.size())), s_.ownerId);
      transfer("rec", "adm", up, day, 1260, "accepted", clerk, manager, u"توريد الوردية"_s);
      // The two lines carry the same amount in opposite directions and are marked as a transfer,
      // so together they add nothing to the hotel's money.
      move("rec", day, 1260, u"توريد للخزينة الرئيسية"_s, 0, up, true);
      move("adm", day, 1265, u"توريد من خزينة الاستقبال"_s, up, 0, true);
    }
    // Comes after the money has gone up to the main box, so the count sees the balance left at the
    // end of the evening. Two of the five differences are 0.
    if (d % 7 == 0 && d < 0) { // the night count of the reception drawer
      const double diffs[] = {0, -10, 0, 5, -25};
      count("rec", day, 1320, diffs[rng_.below(5)], desk_.value(0, s_.ownerId), "count");
    }
    if (d % 5 == 0 && d < 0) { // the drawer is handed over to the main safe
      // The count has to come before the hand-over empties the drawer, or it would find nothing in
      // it.
      count("cus", day, 1375, 0, outletUser, "handover");
      transfer("cus", "adm", drawer, day, 1380, "direct", outletUser, outletUser, u"تسليم الدرج"_s);
      move("cus", day, 1380, u"تسليم الدرج إلى الخزينة الرئيسية"_s, 0, drawer, true);
      move("adm", day, 1385, u"تسليم درج مطعم الواحة"_s, drawer, 0, true);
      // The sales of the days to come start again from nothing; leaving this out would hand over
      // the same cash twice.
      drawer = 0;
    }
    // No test on d here, so a purchase is booked today as well.
    if (d % 4 == 0) {
      const QStringList what{u"مشتريات ومستلزمات"_s, u"صيانة"_s, u"كهرباء وماء ووقود"_s};
      move("adm", day, 720, what.at(rng_.below(int(what.size()))), 0, rng_.between(2, 9) * 40,
           false);
    }
    if (d % 10 == 0 && d < 0) {
      transfer("adm", "bnk", 3000, day, 840, "direct", accountant, accountant,
               u"إيداع نقدية الفندق"_s);
      move("adm", day, 840, u"إيداع في حساب المصرف"_s, 0, 3000, true);
      move("bnk", day, 845, u"إيداع من الخزينة الرئيسية"_s, 3000, 0, true);
    }
    if (d == -14) count("adm", day, 1400, 0, accountant, "count");
  }
  // Dated 20 days back but added after the loop. That changes no other row, since no count ever
  // reads the bank's balance.
  move("bnk", today_.addDays(-20), 900, u"رواتب الشهر"_s, 0, 9500, false);
  // The cash has left the drawer, but the main box gets no line until somebody accepts the
  // transfer. The record below is therefore pending and has no matching entry on the other side.
  move("cus", today_, 540, u"تسليم وردية المساء (بانتظار القبول)"_s, 0, 450, true);
  // One hand-over waiting for the main safe's acceptance.
  transfer("cus", "adm", 450, today_, 540, "pending", s_.ownerId, {}, u"تسليم وردية المساء"_s);
  // The restaurant's supervisor works on the restaurant drawer.
  add(QStringLiteral("hotel_treasury_staff"),
      {{"employee_id", outletUser}, {"treasury_id", ids.value(u"cus"_s)}, {"level", 1}});
}

// Needs the ids that treasuries() stored and the staff that staff() made, so it has to run after
// both.
void Generator::custody() {
  // One cash advance out, items with staff (one still to acknowledge), items
  // in the store and one item returned.
  QString housekeeper = s_.ownerId, housekeeperName;
  for (const DemoStaff &st : std::as_const(out_.staff))
    if (st.role == QLatin1String("housekeeping")) {
      housekeeper = st.id;
      housekeeperName = st.fullName;
    }
  const QDate issued = today_.addDays(-3);
  add(QStringLiteral("hotel_custody_advances"), {{"employee_id", housekeeper},
                                                 {"treasury_id", treasuryIds_.value(u"adm"_s)},
                                                 {"purpose", "شراء مستلزمات التنظيف"},
                                                 {"status", "open"},
                                                 {"amount", 600},
                                                 {"held", 600},
                                                 {"spent", 0},
                                                 {"shortage", 0},
                                                 {"surplus", 0},
                                                 {"issued_at", at(issued, 610)},
                                                 {"issued_by", s_.ownerId},
                                                 {"settled_at", QJsonValue()}});
  // The other half of the advance: the 600 held by the employee leaves the main box at the same
  // instant. Both amounts must stay equal. The move() of treasuries() is local to it, so the row
  // is written out here.
  add(QStringLiteral("hotel_treasury_moves"),
      {{"treasury_id", treasuryIds_.value(u"adm"_s)},
       {"date", issued.toString(Qt::ISODate)},
       {"at", at(issued, 610)},
       {"desc", u"عهدة مالية: "_s + housekeeperName + u" — شراء مستلزمات التنظيف"_s},
       {"debit", 0},
       {"credit", 600},
       {"is_transfer", false}});

  struct Item {
    const char *name, *category, *serial, *barcode, *cond;
  };
  const QList<Item> items = {{"جوال الاستقبال", "جوال", "356789104455201", "VEL-0001", "used"},
                             {"مفتاح الخزينة الرئيسية", "مفتاح", "", "VEL-0002", "new"},
                             {"مثقاب كهربائي", "معدات صيانة", "GSB13-8841", "VEL-0003", "used"},
                             {"جهاز لاسلكي", "اتصالات", "", "VEL-0004", "damaged"}};
  QStringList itemIds;
  // The id is added to the list first, so the size is 1 for the first item. Sizes 1 and 2 are
  // assigned and the rest are in the store, which has to agree with the assignments written below.
  for (const Item &it : items) {
    const QString id = rng_.uuid();
    itemIds << id;
    add(QStringLiteral("hotel_assets"), {{"id", id},
                                         {"name", QString::fromUtf8(it.name)},
                                         {"category", QString::fromUtf8(it.category)},
                                         {"serial", it.serial},
                                         {"barcode", it.barcode},
                                         {"note", ""},
                                         {"cond", it.cond},
                                         {"status", itemIds.size() <= 2 ? "assigned" : "store"},
                                         {"created_at", at(today_.addDays(-60), 600)}});
  }
  // Builds the row and leaves adding it to the caller, so the returned item can get its extra
  // fields first. Items are named by their position in the list above. An acknowledgement comes 20
  // minutes after the hand-over, and without one both of its fields are null.
  const auto handover = [&](int item, const QString &to, const char *purpose, const char *cond,
                            int daysAgo, bool acknowledged) {
    const QDate day = today_.addDays(-daysAgo);
    return QJsonObject{{"asset_id", itemIds.at(item)},
                       {"employee_id", to},
                       {"purpose", purpose},
                       {"cond_out", cond},
                       {"assigned_at", at(day, 620)},
                       {"assigned_by", s_.ownerId},
                       {"ack_at", acknowledged ? QJsonValue(at(day, 640)) : QJsonValue()},
                       {"ack_kind", acknowledged ? QJsonValue("self") : QJsonValue()}};
  };
  add(QStringLiteral("hotel_asset_assignments"),
      handover(0, desk_.value(0, s_.ownerId), "هاتف الحجوزات", "used", 20, true));
  add(QStringLiteral("hotel_asset_assignments"),
      handover(1, accountantId_.isEmpty() ? s_.ownerId : accountantId_, "", "new", 0, false));
  // Given out 30 days ago and back 10 days ago, so this item is in the store again although it has
  // an assignment row.
  QJsonObject returned = handover(2, housekeeper, "صيانة الغرف", "new", 30, true);
  returned.insert("returned_at", at(today_.addDays(-10), 900));
  returned.insert("cond_in", "used");
  returned.insert("note", "سليم مع آثار استعمال");
  returned.insert("received_by", s_.ownerId);
  add(QStringLiteral("hotel_asset_assignments"), returned);
}

} // namespace

// Shifts the instant by the hotel's offset less the start hour and takes the date. With a start at
// 6 the shift is -4 hours: 03:00 UTC is 05:00 at the hotel and gives 23:00 of the day before,
// while 04:00 UTC gives midnight of the new day.
QDate demoBusinessDate(const QDateTime &utc, int dayStartHour) {
  return utc.toUTC().addSecs((2 - qint64(dayStartHour)) * 3600).date();
}

DemoHotelPlan DemoHotelPlan::fromJson(const QJsonObject &o, const QString &firstAccountId,
                                      const QDateTime &now) {
  DemoHotelPlan s;
  // JSON numbers are read as doubles here, so a seed is exact only up to 2 to the power of 53. A
  // missing one becomes 1.
  s.seed = quint64(o.value(QLatin1String("seed")).toDouble(1));
  s.providerId = o.value(QLatin1String("provider_id")).toString();
  // Without an owner in the file the first account becomes the owner, so that the hotel belongs to
  // somebody who can sign in.
  s.ownerId = o.value(QLatin1String("owner_id")).toString(firstAccountId);
  s.name = o.value(QLatin1String("name")).toString(QStringLiteral("فندق فيلمورا التجريبي"));
  s.dayStartHour = o.value(QLatin1String("day_start_hour")).toInt(6);
  // Kept in UTC because marketplace() and notifications() print times derived from it without
  // converting them again. The moment comes from the caller and never from the system clock, so
  // the same input gives the same dates.
  s.now = now.toUTC();
  return s;
}

DemoHotel generateDemoHotel(const DemoHotelPlan &plan) {
  // seedDirect() works on the finished hotel and gets the seed itself, not the generator's stream,
  // so it cannot shift any row drawn in run().
  DemoHotel hotel = Generator(plan).run();
  seedDirect(hotel, plan.providerId, plan.now, plan.seed);
  return hotel;
}

} // namespace standin
