/*
 * Answers a remote procedure by name from the rows of the store. hotelProcedure offers the name to
 * the topic handlers one after another and, when none of them answers, to a short-lived Procedures
 * object whose call() looks it up in a table. The methods there first resolve the caller to a
 * Member, and its pid then limits the rows they read or change to one hotel. Metrics go through
 * Nights, which turns stays, rooms and closures into Totals, while the two activity procedures
 * filter one log that activity() rebuilds on each request. Results are returned as JSON, and a
 * refusal leaves by exception, so checks have to come before the first write.
 */
#include "hotel_procedures.h"

#include "demo_hotel.h"
#include "rest_engine.h"
#include "standin_attendance.h"
#include "standin_books.h"
#include "standin_locks.h"
#include "standin_caller.h"
#include "standin_custody.h"
#include "standin_marketplace.h"
#include "standin_outlet_appts.h"
#include "standin_outlets.h"
#include "standin_payroll.h"
#include "standin_shifts.h"
#include "standin_reports.h"
#include "standin_staff.h"
#include "standin_direct.h"
#include "standin_store.h"
#include "standin_treasury.h"

#include <QHash>
#include <QJsonArray>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>

namespace standin {

namespace {

// A missing key and a value that is not a string both give an empty string, so a number stored in
// a column reads as empty here. Numeric columns need value() with a type check instead.
QString str(const QJsonObject &r, const char *key) {
  return r.value(QLatin1String(key)).toString();
}

// Always UTC with milliseconds, so the stamps written here have one format and sort by time when
// compared as text.
QString iso(const QDateTime &t) {
  return t.toUTC().toString(Qt::ISODateWithMs);
}

// Ends the procedure by throwing. The noreturn mark lets a function that must return a value
// finish with a refusal, as answerBooking does. The defaults mean a lack of rights; bad input and
// missing rows pass their own code and status.
[[noreturn]] void refuse(const QString &message, const QString &code = QStringLiteral("42501"),
                         int status = 403) {
  throw PgError{status, code, message, {}, {}};
}

// Who is calling, in which hotel.
struct Member {
  QString pid;
  bool owner = false;
  QString role; // "owner" for the owner
  QString name;
};

// One instance serves one call: it keeps the parameters, the caller and a single moment, so all
// stamps written during the call agree. The store is held by reference and must outlive the
// object.
class Procedures {
public:
  Procedures(Store &store, const QJsonObject &params, QString uid, QDateTime now)
      : store_(store), p_(params), uid_(std::move(uid)), now_(std::move(now)) {}

  std::optional<QJsonValue> call(const QString &name);

private:
  // Scans the whole table and returns copies of the rows of one hotel. Changing a returned row
  // alters nothing in the store until it is passed to save().
  QList<QJsonObject> hotelRows(const QString &table, const QString &pid) const {
    QList<QJsonObject> out;
    for (const QJsonObject &r : store_.rows(table))
      if (str(r, "provider_id") == pid) out.append(r);
    return out;
  }
  // Takes the id from the row itself, so callers edit a full copy from hotelRows and hand back
  // that same object.
  void save(const QString &table, const QJsonObject &row) {
    store_.updateRow(table, rowId(row), row);
  }
  // The caller in the hotel named by p_pid, or (without p_pid) in their own hotel.
  Member member() const;
  int dayStartHour(const QString &pid) const;

  QJsonValue deskStatus();
  QJsonValue notifList();
  QJsonValue notifMark();
  QJsonValue metricsLive();
  QJsonValue metricsRange();
  // True rejects a booking that is still pending; false cancels one that is not yet cancelled,
  // completed or rejected.
  QJsonValue answerBooking(bool reject);
  QJsonValue ownerProfile(bool write);
  QJsonValue attendance(const QString &type);
  // The activity log, told from the hotel's own rows (stays, payments,
  // adjustments, day closes), newest first, numbered oldest first.
  QList<QJsonObject> activity(const Member &m) const;
  QJsonValue activitySummary();
  QJsonValue activityList();
  std::optional<QJsonObject> openShift(const QString &pid, const QString &uid) const;

  Store &store_;
  QJsonObject p_;
  QString uid_;
  QDateTime now_;
};

Member Procedures::member() const {
  const HotelMember m = hotelCaller(store_, p_, uid_);
  return Member{m.pid, m.owner, m.role, m.name};
}

// The first settings row with a numeric day_start_hour decides, and 0 is a valid value there. A
// hotel without such a number gets 6.
int Procedures::dayStartHour(const QString &pid) const {
  for (const QJsonObject &r : hotelRows(QStringLiteral("hotel_system_settings"), pid))
    if (r.value(QLatin1String("day_start_hour")).isDouble())
      return r.value(QLatin1String("day_start_hour")).toInt();
  return 6;
}

// Finds the first open reception shift of the hotel. An empty uid drops the employee test, so
// anybody's open shift matches; shifts of another kind are passed over.
std::optional<QJsonObject> Procedures::openShift(const QString &pid, const QString &uid) const {
  for (const QJsonObject &s : hotelRows(QStringLiteral("hotel_shifts"), pid))
    if (str(s, "kind") == QLatin1String("reception") && str(s, "status") == QLatin1String("open") &&
        (uid.isEmpty() || str(s, "employee_id") == uid))
      return s;
  return std::nullopt;
}

// --- desk gate and reception shifts

QJsonValue Procedures::deskStatus() {
  const Member m = member();
  QJsonArray active;
  for (const QJsonObject &s : hotelRows(QStringLiteral("hotel_shifts"), m.pid))
    if (str(s, "kind") == QLatin1String("reception") && str(s, "status") == QLatin1String("open"))
      active.append(QJsonObject{{"name", s.value(QLatin1String("who"))},
                                {"since", s.value(QLatin1String("opened_at"))}});
  // The list above names everyone at the desk, while this asks only about the caller's own shift.
  const bool inShift = openShift(m.pid, uid_).has_value();
  // The owner may always work the desk, and a receptionist only during a shift of their own. A
  // manager never gets desk_ok, even with an open shift, but is marked view_only; other roles get
  // neither.
  const bool deskOk = m.owner || (m.role == QLatin1String("reception") && inShift);
  return QJsonObject{{"desk_ok", deskOk},
                     {"view_only", !deskOk && m.role == QLatin1String("manager")},
                     {"role", m.role},
                     {"in_shift", inShift},
                     {"active", active}};
}

// --- notifications

QJsonValue Procedures::notifList() {
  const Member m = member();
  // These roles see every notification of the hotel. Anyone else sees only the rows whose sec is
  // "r".
  const bool management =
      m.owner || m.role == QLatin1String("manager") || m.role == QLatin1String("accountant");
  QList<QJsonObject> rows;
  for (const QJsonObject &n : hotelRows(QStringLiteral("hotel_notifications"), m.pid))
    if (management || str(n, "sec") == QLatin1String("r")) rows.append(n);
  // Newest first by comparing the stamps as text, which needs them all in one format. The stable
  // sort keeps rows with equal stamps in their stored order.
  std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
    return str(a, "at") > str(b, "at");
  });
  // Defaults to 60 when absent or not a number. Zero or a negative value gives an empty list,
  // because the size test comes before the first append.
  const int limit = p_.value(QLatin1String("p_limit")).toInt(60);
  QJsonArray out;
  for (const QJsonObject &n : rows) {
    if (out.size() >= limit) break;
    // Read state is kept per person: read_by holds the ids of those who have read the row, and
    // only the caller's own state is sent out.
    out.append(QJsonObject{{"key", n.value(QLatin1String("key"))},
                           {"sec", n.value(QLatin1String("sec"))},
                           {"type", n.value(QLatin1String("type"))},
                           {"title", n.value(QLatin1String("title"))},
                           {"body", n.value(QLatin1String("body"))},
                           {"at", n.value(QLatin1String("at"))},
                           {"crit", n.value(QLatin1String("crit")).toBool()},
                           {"read", n.value(QLatin1String("read_by")).toArray().contains(uid_)}});
  }
  return out;
}

QJsonValue Procedures::notifMark() {
  const Member m = member();
  QSet<QString> keys;
  for (const QJsonValue &k : p_.value(QLatin1String("p_keys")).toArray())
    keys.insert(k.toString());
  // All marks are written inside one store transaction. The loop variable is a copy on purpose,
  // since it is edited before being saved.
  store_.tx([&] {
    for (QJsonObject n : hotelRows(QStringLiteral("hotel_notifications"), m.pid)) {
      QJsonArray readBy = n.value(QLatin1String("read_by")).toArray();
      // Skipping rows the caller has already read keeps each id in read_by once and makes a
      // repeated call write nothing. Without p_keys the set is empty and no row is touched.
      if (!keys.contains(str(n, "key")) || readBy.contains(uid_)) continue;
      readBy.append(uid_);
      n.insert("read_by", readBy);
      save(QStringLiteral("hotel_notifications"), n);
    }
  });
  return QJsonValue();
}

// --- metrics

double money(double v) {
  // Rounds to three decimals: 12.34567 becomes 12.346. Sums are kept unrounded and pass through
  // here only on output.
  return std::round(v * 1000) / 1000;
}

// Holds plain sums only, so totals of nights, types or buckets can be added together. The ratios
// are worked out in json() from the final sums, since averaging daily ratios would give wrong
// figures.
struct Totals {
  qint64 available = 0, sold = 0, oos = 0;
  double revenue = 0;

  void add(const Totals &o) {
    available += o.available;
    sold += o.sold;
    oos += o.oos;
    revenue += o.revenue;
  }
  // The caller may seed the object with a label such as name or bucket. With 10 available nights,
  // 4 sold and a revenue of 600, occupancy is 0.4, adr 600 / 4 = 150 and revpar 600 / 10 = 60.
  // Each ratio is 0 when its divisor is 0.
  QJsonObject json(QJsonObject o = {}) const {
    o.insert("available_room_nights", available);
    o.insert("sold_room_nights", sold);
    o.insert("out_of_service_nights", oos);
    o.insert("room_revenue", money(revenue));
    o.insert("occupancy", available > 0 ? double(sold) / double(available) : 0.0);
    o.insert("adr", money(sold > 0 ? revenue / double(sold) : 0));
    o.insert("revpar", money(available > 0 ? revenue / double(available) : 0));
    return o;
  }
};

// Room nights of [from, to]: sold by the stays that were in, out of service
// where a closure covers an unsold room; per night, per room type and per source.
struct Nights {
  QMap<QDate, Totals> byDay;
  QMap<QString, Totals> byType;
  // Filled from stays only, so available and out of service nights stay 0 here; an unsold room has
  // no source.
  QMap<QString, Totals> bySource;
  Totals all;

  // Works in two passes. Stays come first and give sold nights and revenue; rooms follow and give
  // available and out of service nights, for which the set of sold nights must already be
  // complete. Both ends of the range count, and a range with to before from leaves everything at
  // zero.
  Nights(Store &store, const QString &pid, const QDate &from, const QDate &to) {
    const auto of = [&](const char *table) {
      QList<QJsonObject> out;
      for (const QJsonObject &r : store.rows(QLatin1String(table)))
        if (str(r, "provider_id") == pid) out.append(r);
      return out;
    };
    QHash<QString, QString> typeName, roomType;
    for (const QJsonObject &t : of("room_types"))
      typeName.insert(str(t, "id"), str(t, "name"));
    const QList<QJsonObject> rooms = of("hotel_rooms");
    for (const QJsonObject &r : rooms)
      roomType.insert(str(r, "id"), str(r, "room_type_id"));
    QSet<std::pair<QString, QDate>> sold;
    for (const QJsonObject &s : of("hotel_stays")) {
      const QString status = str(s, "status");
      // Only guests who are in or have left count as sold; confirmed and cancelled stays add
      // nothing.
      if (status != QLatin1String("in_house") && status != QLatin1String("checked_out")) continue;
      // The first ten characters are the date, so a value with a time after it is read as well.
      const QDate in = QDate::fromString(str(s, "check_in").left(10), Qt::ISODate);
      const QDate out = QDate::fromString(str(s, "check_out").left(10), Qt::ISODate);
      if (!in.isValid() || !out.isValid()) continue;
      // A night's price in whole thousandths, as the device's own figures take it.
      const double price =
          std::round(std::round(s.value(QLatin1String("total")).toDouble() * 1000) /
                     double(std::max<qint64>(1, in.daysTo(out)))) /
          1000;
      // The type of the assigned room wins over the type on the stay. The stay's own type serves
      // when the room is unknown, and a dash when the type has no name.
      const QString type = typeName.value(roomType.value(str(s, "room_id"), str(s, "room_type_id")),
                                          QStringLiteral("—"));
      // The check-out day is not a night. A stay from the 10th to the 13th has the nights 10, 11
      // and 12, and with a range starting on the 12th only that last one is counted.
      for (QDate d = std::max(in, from); d < out && d <= to; d = d.addDays(1)) {
        // Availability stays 0 here because the room pass below adds it. The price is the total
        // divided by all nights of the stay, not just those in the range: 100 over 3 nights gives
        // 33.333 for each.
        Totals one{0, 1, 0, price};
        byDay[d].add(one);
        byType[type].add(one);
        bySource[str(s, "source")].add(one);
        sold.insert({str(s, "room_id"), d});
      }
    }
    const QList<QJsonObject> closures = of("hotel_room_closures");
    for (const QJsonObject &r : rooms) {
      const QString type = typeName.value(str(r, "room_type_id"), QStringLiteral("—"));
      for (QDate d = from; d <= to; d = d.addDays(1)) {
        bool closed = false;
        for (const QJsonObject &c : closures) {
          const QString day = d.toString(Qt::ISODate);
          const QJsonValue until = c.value(QLatin1String("to_date"));
          // Both closure dates are included, and a closure without a to_date has no end. ISO dates
          // compare correctly as text.
          if (str(c, "room_id") == str(r, "id") && str(c, "from_date") <= day &&
              (!until.isString() || until.toString() >= day))
            closed = true;
        }
        const bool isSold = sold.contains({str(r, "id"), d});
        // Every room adds exactly one to either available or out of service for each night. A
        // closed room that was sold still counts as available, which keeps its sold night covered
        // by an available one.
        Totals one{closed && !isSold ? 0 : 1, 0, closed && !isSold ? 1 : 0, 0};
        byDay[d].add(one);
        byType[type].add(one);
      }
    }
    // Summed from the days alone, because byType holds the same nights again and adding it would
    // double them.
    for (const Totals &t : std::as_const(byDay))
      all.add(t);
  }
};

QJsonValue Procedures::metricsLive() {
  const Member m = member();
  const QDate bd = demoBusinessDate(now_, dayStartHour(m.pid));
  // A range of a single night. The figures for tonight and for the month go through the same
  // counting and so cannot differ in method.
  const Nights tonight(store_, m.pid, bd, bd);
  const Nights month(store_, m.pid, QDate(bd.year(), bd.month(), 1), bd);
  int free = 0, arrivals = 0, departures = 0;
  // Adds 1 for each true comparison. This is the room's status at this moment, not a result of the
  // night counts above.
  for (const QJsonObject &r : hotelRows(QStringLiteral("hotel_rooms"), m.pid))
    free += str(r, "status") == QLatin1String("available");
  const QString today = bd.toString(Qt::ISODate);
  for (const QJsonObject &s : hotelRows(QStringLiteral("hotel_stays"), m.pid)) {
    arrivals += str(s, "status") == QLatin1String("confirmed") && str(s, "check_in") == today;
    departures += str(s, "status") == QLatin1String("in_house") && str(s, "check_out") == today;
  }
  return QJsonObject{{"business_date", today},
                     {"tonight", tonight.all.json()},
                     {"month_to_date", month.all.json()},
                     {"free_rooms", free},
                     {"arrivals", arrivals},
                     {"departures", departures}};
}

QJsonValue Procedures::metricsRange() {
  const Member m = member();
  const QDate from = QDate::fromString(p_.value(QLatin1String("p_from")).toString(), Qt::ISODate);
  const QDate to = QDate::fromString(p_.value(QLatin1String("p_to")).toString(), Qt::ISODate);
  // Unreadable dates, a reversed period and a distance of more than 800 days are refused before
  // any counting, which loops over rooms, days and closures.
  if (!from.isValid() || !to.isValid() || to < from || from.daysTo(to) > 800)
    refuse(QStringLiteral("فترة غير صالحة."), QStringLiteral("22023"), 400);
  const QDate bd = demoBusinessDate(now_, dayStartHour(m.pid));
  // Nights after the business date have not been slept yet, even where the caller's calendar
  // has reached the next day: the figures run through data_through, as the device's own do.
  const QDate through = std::min(to, bd);
  // If the period starts after the business date, through lies before from and all figures come
  // out as zero instead of an error.
  const Nights n(store_, m.pid, from, through);
  QJsonArray byType, bySource, series;
  for (auto it = n.byType.cbegin(); it != n.byType.cend(); ++it)
    byType.append(it.value().json({{"name", it.key()}}));
  for (auto it = n.bySource.cbegin(); it != n.bySource.cend(); ++it)
    bySource.append(QJsonObject{{"source", it.key()},
                                {"sold_room_nights", it.value().sold},
                                {"room_revenue", money(it.value().revenue)},
                                {"room_revenue_gross", money(it.value().revenue)}});
  // Days for a month, weeks (from Saturday) for a season, months beyond.
  const qint64 span = from.daysTo(to);
  QMap<QDate, Totals> buckets;
  for (auto it = n.byDay.cbegin(); it != n.byDay.cend(); ++it) {
    const QDate d = it.key();
    QDate bucket = d;
    // The size is chosen from the requested period, not from data_through, so it stays the same as
    // days pass. Saturday is day 6 and (6 + 1) % 7 = 0 steps back; Sunday goes back 1 and Friday
    // 6. The first bucket may therefore carry a date before p_from.
    if (span > 130)
      bucket = QDate(d.year(), d.month(), 1);
    else if (span > 31)
      bucket = d.addDays(-((d.dayOfWeek() + 1) % 7));
    buckets[bucket].add(it.value());
  }
  for (auto it = buckets.cbegin(); it != buckets.cend(); ++it)
    series.append(it.value().json({{"bucket", it.key().toString(Qt::ISODate)}}));
  // No fee is taken here, so gross revenue equals room revenue.
  return QJsonObject{{"from", from.toString(Qt::ISODate)},
                     {"to", to.toString(Qt::ISODate)},
                     {"data_through", through.toString(Qt::ISODate)},
                     {"current", n.all.json()},
                     {"room_revenue_gross", money(n.all.revenue)},
                     {"room_fee", 0},
                     {"by_type", byType},
                     {"by_source", bySource},
                     {"series", series}};
}

// --- marketplace, owner, attendance

QJsonValue Procedures::answerBooking(bool reject) {
  const Member m = member();
  const QString id = p_.value(QLatin1String("p_booking_id")).toString();
  QString reason = p_.value(QLatin1String("p_reason")).toString().trimmed();
  for (QJsonObject b : hotelRows(QStringLiteral("bookings"), m.pid)) {
    if (str(b, "id") != id) continue;
    const QString status = str(b, "status");
    // The state is checked before anything is changed, so a refused answer leaves the booking as
    // it was.
    if (reject ? status != QLatin1String("pending")
               : (status == QLatin1String("cancelled") || status == QLatin1String("completed") ||
                  status == QLatin1String("rejected")))
      refuse(QStringLiteral("لا يمكن تعديل هذا الحجز في حالته الحالية."), QStringLiteral("P0001"),
             400);
    b.insert("status", reject ? "rejected" : "cancelled");
    b.insert(reject ? "rejection_reason" : "cancellation_reason", reason);
    if (!reject) b.insert("cancelled_by", "provider");
    b.insert("updated_at", iso(now_));
    save(QStringLiteral("bookings"), b);
    return QJsonValue();
  }
  // Reached when no booking of this hotel has the id. A booking of another hotel gets the same
  // answer as one that does not exist.
  refuse(QStringLiteral("الحجز غير موجود."), QStringLiteral("P0002"), 404);
}

QJsonValue Procedures::ownerProfile(bool write) {
  const Member m = member();
  if (!m.owner) refuse(QStringLiteral("الملف الشخصي لمالك الفندق فقط."));
  const QList<QJsonObject> rows = hotelRows(QStringLiteral("hotel_owner_profile"), m.pid);
  // Without a stored row a new one is prepared in memory. Reading alone never stores it; only a
  // save does.
  QJsonObject profile =
      rows.isEmpty() ? QJsonObject{{"id", newUuid()}, {"provider_id", m.pid}} : rows.first();
  if (write) {
    // Only parameters that were sent replace a field, so a partial save keeps the rest. One sent
    // as null does overwrite the stored value.
    for (const char *key : {"name", "contact_phone", "contact_email"}) {
      const QString param = QStringLiteral("p_") + QLatin1String(key);
      if (p_.contains(param)) profile.insert(QLatin1String(key), p_.value(param));
    }
    if (rows.isEmpty())
      store_.insertRow(QStringLiteral("hotel_owner_profile"), profile);
    else
      save(QStringLiteral("hotel_owner_profile"), profile);
  }
  // A field the row does not have is Undefined, which QJsonObject leaves out, so its key is absent
  // from the answer.
  return QJsonObject{{"name", profile.value(QLatin1String("name"))},
                     {"contact_phone", profile.value(QLatin1String("contact_phone"))},
                     {"contact_email", profile.value(QLatin1String("contact_email"))}};
}

// Each call adds a new row, even for a repeated type on the same day. The work date is the hotel's
// business date, which depends on its day start hour, while at holds the actual moment.
QJsonValue Procedures::attendance(const QString &type) {
  const Member m = member();
  const QDate bd = demoBusinessDate(now_, dayStartHour(m.pid));
  // Kept apart from the attendance table the program pulls: a log of the automatic marks.
  store_.insertRow(QStringLiteral("hotel_attendance_marks"),
                   QJsonObject{{"id", newUuid()},
                               {"provider_id", m.pid},
                               {"employee_id", uid_},
                               {"work_date", bd.toString(Qt::ISODate)},
                               {"type", type},
                               {"at", iso(now_)},
                               {"source", "auto"},
                               {"created_at", iso(now_)},
                               {"updated_at", iso(now_)}});
  return QJsonObject{{"ok", true}, {"type", type}, {"at", iso(now_)}};
}

// --- activity log

QList<QJsonObject> Procedures::activity(const Member &m) const {
  // The check sits here so that the summary and the list share it.
  if (!m.owner && m.role != QLatin1String("manager"))
    refuse(QStringLiteral("permission denied for the activity log"));
  // Built in order: the owner under the account id, then employees with a general label, then the
  // staff role written over that label.
  QHash<QString, std::pair<QString, QString>> people; // id -> name, role
  for (const QJsonObject &r : store_.rows(QStringLiteral("providers")))
    if (str(r, "id") == m.pid) people.insert(str(r, "account_id"), {str(r, "name"), "المالك"});
  for (const QJsonObject &r : hotelRows(QStringLiteral("provider_employees"), m.pid))
    people.insert(str(r, "id"), {str(r, "full_name"), "موظف"});
  // The contains test matters because operator[] would otherwise create an entry without a name
  // for a role whose employee is not in the hotel.
  for (const QJsonObject &r : hotelRows(QStringLiteral("hotel_staff_roles"), m.pid))
    if (people.contains(str(r, "employee_id")))
      people[str(r, "employee_id")].second = str(r, "role");
  QHash<QString, QString> roomNo;
  // Goes through QVariant because str() would turn a room number stored as a number into an empty
  // string.
  for (const QJsonObject &r : hotelRows(QStringLiteral("hotel_rooms"), m.pid))
    roomNo.insert(str(r, "id"), r.value(QLatin1String("room_number")).toVariant().toString());
  QHash<QString, QJsonObject> stays;
  for (const QJsonObject &r : hotelRows(QStringLiteral("hotel_stays"), m.pid))
    stays.insert(str(r, "id"), r);

  // A stay is named by its number, the one on its contract and invoice.
  const auto stayNo = [](const QJsonObject &stay) {
    // Converted to a whole number first, as QString::number on a double keeps six significant
    // digits and would write 1234567 as 1.23457e+06. A stay without a number gets null.
    const QJsonValue no = stay.value(QLatin1String("contract_no"));
    return no.isDouble() ? QJsonValue(QString::number(qint64(no.toDouble()))) : QJsonValue();
  };
  QList<QJsonObject> out;
  const auto add = [&](const QString &kind, const QString &action, const QString &by,
                       const QString &at, const QJsonObject &stay, const QString &before,
                       const QString &after) {
    // value() gives an empty name and role for an unknown id, so the entry is still logged, only
    // without a person.
    const auto who = people.value(by);
    out.append(QJsonObject{{"kind", kind},
                           {"action", action},
                           {"actor_id", by},
                           {"actor_name", who.first},
                           {"actor_role", who.second},
                           {"room", roomNo.value(str(stay, "room_id"))},
                           {"guest", str(stay, "guest_name")},
                           {"ref", stayNo(stay)},
                           {"before_txt", before.isEmpty() ? QJsonValue() : QJsonValue(before)},
                           {"after_txt", after.isEmpty() ? QJsonValue() : QJsonValue(after)},
                           {"created_at", at}});
  };
  // Each stay gives one entry, either a cancellation or a new booking, never both. The hash has no
  // fixed order; the sort further down puts the log in order of time.
  for (const QJsonObject &s : stays) {
    const bool cancelled = str(s, "status") == QLatin1String("cancelled");
    add(cancelled ? "cancel" : "res", cancelled ? "إلغاء حجز" : "حجز جديد", str(s, "created_by"),
        str(s, "created_at"), s, {}, str(s, "check_in") + " ← " + str(s, "check_out"));
  }
  for (const QJsonObject &p : hotelRows(QStringLiteral("hotel_payments"), m.pid))
    add("money", "دفعة " + str(p, "method"), str(p, "created_by"), str(p, "created_at"),
        stays.value(str(p, "stay_id")), {}, QString::number(p.value("amount").toDouble()) + " د.ل");
  // The reason travels in before_txt and the amount in after_txt. If the stay is not found, an
  // empty object stands in and the room and guest stay blank.
  for (const QJsonObject &a : hotelRows(QStringLiteral("hotel_adjustments"), m.pid))
    add("money", "خصم على الإقامة", str(a, "created_by"), str(a, "created_at"),
        stays.value(str(a, "stay_id")), str(a, "reason"),
        QString::number(a.value("amount").toDouble()) + " د.ل");
  for (const QJsonObject &d : hotelRows(QStringLiteral("hotel_day_closes"), m.pid))
    add("close", "إغلاق يوم " + str(d, "business_date"), str(d, "closed_by"), str(d, "closed_at"),
        {}, {}, QString::number(d.value("difference").toDouble()));
  std::stable_sort(out.begin(), out.end(), [](const QJsonObject &a, const QJsonObject &b) {
    return str(a, "created_at") < str(b, "created_at");
  });
  // Ids are positions, not stored values. Numbering runs before the reversal so that a newer entry
  // added at the end leaves the older ids unchanged: three entries get 1, 2, 3 and are returned as
  // 3, 2, 1. Paging by p_before relies on this.
  for (qsizetype i = 0; i < out.size(); ++i)
    out[i].insert("id", qint64(i + 1));
  std::reverse(out.begin(), out.end());
  return out;
}

namespace {

// The start is included and the end is not, so an entry exactly at p_to belongs to the next period
// and is not counted twice. A missing or unreadable bound leaves that side open, but an entry
// without a readable time is always left out.
bool inPeriod(const QJsonObject &e, const QJsonObject &p) {
  const QDateTime at = QDateTime::fromString(str(e, "created_at"), Qt::ISODateWithMs);
  const QDateTime from = QDateTime::fromString(str(p, "p_from"), Qt::ISODateWithMs);
  const QDateTime to = QDateTime::fromString(str(p, "p_to"), Qt::ISODateWithMs);
  return at.isValid() && (!from.isValid() || at >= from) && (!to.isValid() || at < to);
}

} // namespace

QJsonValue Procedures::activitySummary() {
  const Member m = member();
  int total = 0, cancel = 0, money = 0;
  QJsonArray people;
  QSet<QString> actors;
  for (const QJsonObject &e : activity(m)) {
    if (!inPeriod(e, p_)) continue;
    ++total;
    cancel += str(e, "kind") == QLatin1String("cancel");
    money += str(e, "kind") == QLatin1String("money");
    const QString id = str(e, "actor_id");
    // Entries without an actor count in the totals but not among the people. Each person is listed
    // once, with the newest entry deciding the order.
    if (id.isEmpty() || actors.contains(id)) continue;
    actors.insert(id);
    people.append(
        QJsonObject{{"id", id}, {"name", str(e, "actor_name")}, {"role", str(e, "actor_role")}});
  }
  return QJsonObject{{"total", total},
                     {"cancel", cancel},
                     {"money", money},
                     {"actors", int(actors.size())},
                     {"people", people}};
}

QJsonValue Procedures::activityList() {
  const Member m = member();
  const QString kind = str(p_, "p_kind");
  const QJsonValue actor = p_.value(QLatin1String("p_actor"));
  const QString q = str(p_, "p_q").trimmed();
  const QJsonValue before = p_.value(QLatin1String("p_before"));
  // Keeps the page between 1 and 200: 0 becomes 1, 500 becomes 200, and a missing value gives 50.
  const int limit = std::clamp(p_.value(QLatin1String("p_limit")).toInt(50), 1, 200);
  QJsonArray out;
  for (const QJsonObject &e : activity(m)) {
    // Counts the entries that passed the filters, not those looked at, so a page is short only
    // when the log has run out.
    if (out.size() >= limit) break;
    if (!inPeriod(e, p_)) continue;
    // Pages towards older entries. With ids 9 down to 1 and a limit of 3 the first page holds 9, 8
    // and 7; sending 7 as p_before brings 6, 5 and 4.
    if (before.isDouble() && e.value("id").toInteger() >= before.toInteger()) continue;
    if (!kind.isEmpty() && str(e, "kind") != kind) continue;
    // A null or missing p_actor means no filter, whereas an empty string is a filter that matches
    // entries without an actor.
    if (actor.isString() && str(e, "actor_id") != actor.toString()) continue;
    // Searches room, guest, number and action as one line of text, so a query may run across
    // neighbouring fields.
    if (!q.isEmpty() &&
        !(str(e, "room") + " " + str(e, "guest") + " " + str(e, "ref") + " " + str(e, "action"))
             .contains(q, Qt::CaseInsensitive))
      continue;
    QJsonObject shown = e;
    shown.remove(QStringLiteral("actor_id"));
    out.append(shown);
  }
  return out;
}

std::optional<QJsonValue> Procedures::call(const QString &name) {
  // Built once and shared by all calls, so entries must not capture an instance; the object to
  // work on is passed in by call().
  static const QHash<QString, std::function<QJsonValue(Procedures &)>> table = {
      {"hotel_desk_status", &Procedures::deskStatus},
      {"hotel_notif_list", &Procedures::notifList},
      {"hotel_notif_mark", &Procedures::notifMark},
      {"hotel_activity_summary", &Procedures::activitySummary},
      {"hotel_activity_list", &Procedures::activityList},
      {"hotel_metrics_live", &Procedures::metricsLive},
      {"hotel_metrics_range", &Procedures::metricsRange},
      {"reject_booking_by_provider", [](Procedures &p) { return p.answerBooking(true); }},
      {"hotel_owner_profile_get", [](Procedures &p) { return p.ownerProfile(false); }},
      {"hotel_owner_profile_save", [](Procedures &p) { return p.ownerProfile(true); }},
      {"hotel_auto_attendance", [](Procedures &p) { return p.attendance(QStringLiteral("in")); }},
      {"hotel_self_attendance",
       [](Procedures &p) {
         const QString type = p.p_.value(QLatin1String("p_type")).toString();
         // The type is checked before attendance() stores it, as that method writes whatever it is
         // given.
         if (type != QLatin1String("in") && type != QLatin1String("out"))
           refuse(QStringLiteral("p_type: in أو out"), QStringLiteral("22023"), 400);
         return p.attendance(type);
       }},
      {"hotel_my_name", [](Procedures &p) { return QJsonValue(p.member().name); }},
  };
  const auto it = table.find(name);
  // An empty optional means only that the name is unknown. A procedure with nothing to report
  // returns a JSON null, which still counts as an answer.
  if (it == table.end()) return std::nullopt;
  return it.value()(*this);
}

} // namespace

std::optional<QJsonValue> hotelProcedure(Store &store, const QString &name,
                                         const QJsonObject &params, const QString &uid,
                                         const QDateTime &now) {
  // The test asks whether there is an answer, not what it holds, so a JSON null also ends the
  // search. The first handler that knows the name wins, which makes the order matter if two share
  // one, and an exception from any of them stops the chain.
  if (auto answer = treasuryProcedure(store, name, params, uid, now)) return answer;
  if (auto answer = custodyProcedure(store, name, params, uid, now)) return answer;
  if (auto answer = booksProcedure(store, name, params, uid, now)) return answer;
  if (auto answer = attendanceProcedure(store, name, params, uid, now)) return answer;
  if (auto answer = marketplaceProcedure(store, name, params, uid, now)) return answer;
  if (auto answer = outletsProcedure(store, name, params, uid, now)) return answer;
  if (auto answer = outletApptsProcedure(store, name, params, uid, now)) return answer;
  if (auto answer = shiftsProcedure(store, name, params, uid, now)) return answer;
  if (auto answer = locksProcedure(store, name, params, uid, now)) return answer;
  if (auto answer = staffProcedure(store, name, params, uid, now)) return answer;
  if (auto answer = directProcedure(store, name, params, uid, now)) return answer;
  if (auto answer = payrollProcedure(store, name, params, uid, now)) return answer;
  if (auto answer = reportsProcedure(store, name, params, uid, now)) return answer;
  return Procedures(store, params, uid, now).call(name);
}

} // namespace standin
