/*
 * Issues the key an attendance device identifies itself with, merges punches into attendance rows,
 * guards direct writes to the attendance tables and fills a demo hotel with a month of shifts. A
 * punch comes in through the webhook, one at a time, or through the import, in a batch; both
 * reduce it to an employee, a day and a time on the hotel clock and fold it into that employee's
 * row for the day. The webhook finds the hotel from the hash that generateKey stored, so the two
 * must hash a key in the same way. PunchYears gives both the same bounds on the year.
 */
#include "standin_attendance.h"

#include "demo_hotel.h"
#include "http_server.h"
#include "rest_engine.h"
#include "standin_caller.h"
#include "standin_store.h"
#include "standin_tokens.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>
#include <QTimeZone>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace standin {

namespace {

const QString kAttendance = u"hotel_attendance"_s;
const QString kPlan = u"hotel_shift_assignments"_s;
const QString kProfiles = u"hotel_staff_profiles"_s;
const QString kDeviceKeys = u"hotel_attendance_devices"_s;
const QString kShiftTypes = u"hotel_shift_types"_s;
// A fixed offset with no summer time. The day a punch belongs to is read on this clock, so 22:30
// UTC on the 1st counts as 00:30 on the 2nd.
const QTimeZone kHotelZone(2 * 3600);
constexpr int kMaxImportRows = 1000;

QString text(const QJsonObject &r, const char *key) {
  return r.value(QLatin1String(key)).toString();
}

// Finds the hotel and the caller's membership first, then the right. A refusal is thrown, so code
// after this call works with a member who may manage attendance.
HotelMember attendanceKeeper(const Store &store, const QJsonObject &params, const QString &uid) {
  const HotelMember m = hotelCaller(store, params, uid);
  if (!memberMay(store, m, u"att"_s)) deny(u"ليست لديك صلاحية إدارة الحضور."_s);
  return m;
}

QJsonValue generateKey(Store &store, const QJsonObject &params, const QString &uid,
                       const QDateTime &now) {
  QJsonObject p = params;
  // hotelCaller is handed the hotel under p_pid, so a call that names it as p_provider_id has the
  // value copied across. When both are given, p_pid wins.
  if (!p.contains("p_pid"_L1)) p.insert(u"p_pid"_s, params.value("p_provider_id"_L1));
  const HotelMember m = attendanceKeeper(store, p, uid);
  // The 24 bytes are filled as six 32-bit words, so the size has to stay a multiple of four. In
  // hex they make 48 characters, 51 with the prefix.
  QByteArray raw(24, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()),
                                        raw.size() / int(sizeof(quint32)));
  const QString key = u"vk_"_s + QString::fromLatin1(raw.toHex());
  const QString hash = QString::fromLatin1(
      QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
  // Removing the old key and storing the new one share a transaction, so a failed insert does not
  // leave the hotel with no key.
  store.tx([&] {
    // A new key replaces the hotel's previous one, which stops working.
    for (const QJsonObject &r : hotelRows(store, kDeviceKeys, m.pid))
      store.deleteRow(kDeviceKeys, rowId(r));
    store.insertRow(kDeviceKeys, QJsonObject{{"id", newUuid()},
                                             {"provider_id", m.pid},
                                             {"key_hash", hash},
                                             {"created_by", uid},
                                             {"created_at", isoTime(now)}});
  });
  // The reply carries the key itself, while the row holds its hash, so the key cannot be read back
  // from the table later.
  return key;
}

// A punch's time on the hotel clock; invalid when it is not an ISO time.
QDateTime punchTime(const QString &stamp) {
  const QDateTime t = QDateTime::fromString(stamp, Qt::ISODateWithMs);
  return t.isValid() ? t.toTimeZone(kHotelZone) : QDateTime();
}

// As the program's import reads a device's file: a punch before 2000 or after
// next year on the hotel clock is a clock never set or a typing slip.
struct PunchYears {
  int last;
  PunchYears(const Store &store, const QString &pid, const QDateTime &now)
      : last(hotelBusinessDate(store, pid, now).year() + 1) {}
  // Both end years are included. The year is taken from the time as given, so the caller must
  // already have moved it to the hotel clock, as punchTime does.
  bool hold(const QDateTime &at) const {
    return at.date().year() >= 2000 && at.date().year() <= last;
  }
};

// Works in two steps: the batch is first reduced in memory to one earliest and latest time per
// employee and day, then those results are merged with the stored rows in a single transaction. A
// list over the limit is refused before anything is written.
QJsonValue importPunches(Store &store, const QJsonObject &params, const QString &uid,
                         const QDateTime &now) {
  const HotelMember m = attendanceKeeper(store, params, uid);
  const QJsonValue given = params.value("p_rows"_L1);
  if (!given.isArray()) refuseInput(u"p_rows must be a list"_s);
  const QJsonArray rows = given.toArray();
  if (rows.size() > kMaxImportRows)
    refuseInput(u"الدفعة الواحدة %1 حركة على الأكثر."_s.arg(kMaxImportRows));

  // Profiles with no code are left out, so an empty code matches nobody. If two profiles share a
  // code, the one read later takes it.
  QHash<QString, QString> employeeOf; // fingerprint code -> employee
  for (const QJsonObject &p : hotelRows(store, kProfiles, m.pid))
    if (!text(p, "biometric_code").isEmpty())
      employeeOf.insert(text(p, "biometric_code"), text(p, "employee_id"));

  // Per employee and day: the earliest and the latest punch.
  QMap<std::pair<QString, QString>, std::pair<QDateTime, QDateTime>> days;
  QStringList unknown;
  int skipped = 0;
  const PunchYears years(store, m.pid, now);
  for (const QJsonValue &v : rows) {
    const QJsonObject r = v.toObject();
    // Going through a variant lets a code arrive as the number 1001 or as the text 1001 and match
    // the same profile.
    const QString code = r.value("employee_code"_L1).toVariant().toString().trimmed();
    const QDateTime at = punchTime(text(r, "timestamp"));
    // An item that is not an object ends up here too, since it yields an empty code. Unknown codes
    // are reported in their own list and do not add to this count.
    if (code.isEmpty() || !at.isValid() || !years.hold(at)) {
      ++skipped;
      continue;
    }
    const auto who = employeeOf.constFind(code);
    if (who == employeeOf.cend()) {
      if (!unknown.contains(code)) unknown << code;
      continue;
    }
    const auto key = std::pair{who.value(), at.date().toString(Qt::ISODate)};
    auto it = days.find(key);
    // The first punch of a day stands at both ends. Punches at 07:58, 12:10 and 16:05 leave the
    // pair 07:58 and 16:05.
    if (it == days.end()) days.insert(key, {at, at});
    else it.value() = {qMin(it->first, at), qMax(it->second, at)};
  }

  QSet<QString> merged;
  store.tx([&] {
    // Read once for the whole merge. That is enough because the keys of days are unique, so no
    // later turn of the loop needs a row added by an earlier one.
    const QList<QJsonObject> current = hotelRows(store, kAttendance, m.pid);
    for (auto it = days.cbegin(); it != days.cend(); ++it) {
      const auto &[employee, date] = it.key();
      QDateTime first = it->first, last = it->second;
      std::optional<QJsonObject> row;
      for (const QJsonObject &r : current)
        if (text(r, "employee_id") == employee && text(r, "work_date") == date) row = r;
      // The earliest check-in and the latest check-out win.
      if (row) {
        const QDateTime in = punchTime(text(*row, "check_in"));
        const QDateTime out = punchTime(text(*row, "check_out"));
        // The stored check-in competes for both ends. With a stored check-in of 09:00 and one
        // imported punch at 07:55, the check-in becomes 07:55 and 09:00 becomes the check-out.
        if (in.isValid()) {
          first = qMin(first, in);
          last = qMax(last, in);
        }
        if (out.isValid()) last = qMax(last, out);
      }
      QJsonObject next = row.value_or(QJsonObject{{"id", newUuid()},
                                                  {"provider_id", m.pid},
                                                  {"employee_id", employee},
                                                  {"work_date", date},
                                                  {"source", "import"},
                                                  {"check_out", QJsonValue()},
                                                  {"created_at", nowIso()}});
      next.insert(u"check_in"_s, isoTime(first.toUTC()));
      // A lone punch gives first equal to last and proves no departure, so the row keeps the
      // check-out it had, which is null for a new row.
      next.insert(u"check_out"_s, last > first ? QJsonValue(isoTime(last.toUTC()))
                                               : next.value("check_out"_L1));
      next.insert(u"updated_at"_s, nowIso());
      if (row) store.updateRow(kAttendance, rowId(*row), next);
      else store.insertRow(kAttendance, next);
      // A set, so that an employee with punches on several days counts once in the reply.
      merged.insert(employee);
    }
  });
  QJsonArray codes;
  for (const QString &c : std::as_const(unknown))
    codes << c;
  return QJsonObject{{"employees", merged.size()}, {"unknown_codes", codes}, {"skipped", skipped}};
}

} // namespace

std::pair<int, QJsonObject> attendanceWebhook(Store &store, const QByteArray &deviceKey,
                                              const QJsonValue &bodyValue, const QDateTime &now) {
  const auto fail = [](int status, const QString &error) {
    return std::pair{status, QJsonObject{{"ok", false}, {"error", error}}};
  };
  // The device is known by its key alone; only its hash is kept.
  const QString hash = QString::fromLatin1(
      QCryptographicHash::hash(deviceKey.trimmed(), QCryptographicHash::Sha256).toHex());
  QString pid;
  // The devices of all hotels are searched because the key is what tells the hotel. A blank key
  // matches nothing and leaves pid empty, which gives the 401 below.
  for (const QJsonObject &d : store.rows(kDeviceKeys))
    if (!deviceKey.trimmed().isEmpty() && text(d, "key_hash") == hash) pid = text(d, "provider_id");
  if (pid.isEmpty()) return fail(401, u"invalid device key"_s);
  const QJsonObject body = bodyValue.toObject();
  const QString code = body.value("employee_code"_L1).toVariant().toString().trimmed();
  const QString type = text(body, "type");
  const QDateTime at = punchTime(text(body, "timestamp"));
  if (code.isEmpty() || !at.isValid() || (type != "check_in"_L1 && type != "check_out"_L1))
    return fail(400, u"employee_code, timestamp and type (check_in or check_out) are required"_s);
  QString employee;
  for (const QJsonObject &p : hotelRows(store, kProfiles, pid))
    if (text(p, "biometric_code") == code) employee = text(p, "employee_id");
  if (employee.isEmpty()) return fail(404, u"unknown employee_code"_s);
  // Built before the year check so that a skipped punch also gets status 200 and the same fields,
  // with skipped set to 1.
  QJsonObject answer{
      {"ok", true}, {"employee_id", employee}, {"type", type}, {"at", isoTime(at.toUTC())}};
  if (!PunchYears(store, pid, now).hold(at)) {
    answer.insert(u"skipped"_s, 1);
    return {200, answer};
  }
  answer.insert(u"skipped"_s, 0);

  const QString day = at.date().toString(Qt::ISODate);
  std::optional<QJsonObject> row;
  const QList<QJsonObject> rows = hotelRows(store, kAttendance, pid);
  for (const QJsonObject &r : rows)
    if (text(r, "employee_id") == employee && text(r, "work_date") == day) row = r;
  // For example, a check-out at 07:05 on the 2nd, with no row for the 2nd, closes the row of the
  // 1st that has a check-in at 22:55 and no check-out. If the 2nd already has a row, the punch
  // goes there.
  if (!row && type == "check_out"_L1) {
    // A night's check-out closes the day before when that one is still open.
    const QString before = at.date().addDays(-1).toString(Qt::ISODate);
    for (const QJsonObject &r : rows)
      if (text(r, "employee_id") == employee && text(r, "work_date") == before &&
          punchTime(text(r, "check_in")).isValid() &&
          text(r, "check_out").isEmpty())
        row = r;
  }
  QJsonObject next = row.value_or(QJsonObject{{"id", newUuid()},
                                              {"provider_id", pid},
                                              {"employee_id", employee},
                                              {"work_date", day},
                                              {"source", "device"},
                                              {"check_out", QJsonValue()},
                                              {"created_at", nowIso()}});
  const QDateTime in = punchTime(text(next, "check_in"));
  const QDateTime out = punchTime(text(next, "check_out"));
  // The earliest check-in and the latest check-out stand; a day's first
  // punch is its check-in, whatever the device calls it.
  if (!in.isValid() || (type == "check_in"_L1 && at < in)) {
    next.insert(u"check_in"_s, isoTime(at.toUTC()));
  } else if (type == "check_out"_L1 && at > in && (!out.isValid() || at > out)) {
    // With 08:00 and 16:00 stored, a check-out at 15:50 changes nothing and one at 16:20 replaces
    // the 16:00.
    next.insert(u"check_out"_s, isoTime(at.toUTC()));
  }
  next.insert(u"updated_at"_s, nowIso());
  store.tx([&] {
    if (row) store.updateRow(kAttendance, rowId(*row), next);
    else store.insertRow(kAttendance, next);
  });
  return {200, answer};
}

std::optional<QJsonValue> attendanceProcedure(Store &store, const QString &name,
                                              const QJsonObject &params, const QString &uid,
                                              const QDateTime &now) {
  if (name == "hotel_generate_device_key"_L1) return generateKey(store, params, uid, now);
  if (name == "hotel_att_import"_L1) return importPunches(store, params, uid, now);
  return std::nullopt;
}

void attendanceBeforeRest(Store &store, const QString &table, const HttpRequest &req,
                          const QString &uid) {
  const bool plan = table == kAttendance || table == kPlan || table == kShiftTypes;
  if ((!plan && table != kProfiles) || req.method == "GET" || req.method == "HEAD") return;
  // A request may touch rows of several hotels. The caller must hold the right in each of them,
  // and one hotel where it is missing refuses the whole request.
  const QStringList pids = hotelsWritten(store, table, req);
  for (const QString &pid : std::as_const(pids)) {
    const HotelMember m = hotelCaller(store, QJsonObject{{"p_pid", pid}}, uid);
    if (memberMay(store, m, u"att"_s)) continue;
    // Staff profiles hold more than attendance data, so the set and pay_staff rights also open
    // them. They do not open the plan, the shift types or the attendance rows.
    if (!plan && (memberMay(store, m, u"set"_s) || memberMay(store, m, u"pay_staff"_s))) continue;
    deny(u"ليست لديك صلاحية إدارة الحضور."_s);
  }
}

void addDemoAttendance(DemoHotel &hotel, const QString &pid, const QDate &today,
                       const QDateTime &now) {
  // Its own sequence, so the hotel's other rows stay as the seed made them.
  QRandomGenerator rng(quint32(today.toJulianDay()));
  const QString nowText = isoTime(now);
  // Ids are drawn from the seeded generator, so the same day gives the same ids on each run, which
  // random UUIDs would not.
  const auto uuid = [&rng] {
    QByteArray b(16, Qt::Uninitialized);
    for (char &c : b)
      c = char(rng.bounded(256));
    // These two lines set the version 4 and variant bits of a UUID: a seventh byte of 0xA7 becomes
    // 0x47, and a ninth of 0xC5 becomes 0x85.
    b[6] = char((b[6] & 0x0F) | 0x40);
    b[8] = char((b[8] & 0x3F) | 0x80);
    return QUuid::fromRfc4122(b).toString(QUuid::WithoutBraces);
  };
  QList<QJsonObject> &plan = hotel.tables[kPlan];
  QList<QJsonObject> &att = hotel.tables[kAttendance];
  QList<QJsonObject> &profiles = hotel.tables[kProfiles];
  const QStringList codes{u"m"_s, u"e"_s, u"n"_s};
  const QHash<QString, int> startMinute{{u"m"_s, 7 * 60}, {u"e"_s, 15 * 60}, {u"n"_s, 23 * 60}};
  int n = 0;
  for (const DemoStaff &st : std::as_const(hotel.staff)) {
    // The counter n spreads the staff out: it sets the code, the shift and the rest day. The first
    // person gets 1001 and mornings, the second 1002 and evenings, and the fourth is back on
    // mornings.
    const QString code = QString::number(1001 + n);
    for (QJsonObject &p : profiles)
      if (text(p, "employee_id") == st.id) {
        p.insert(u"role_label"_s, p.value("job_title"_L1).toString() == "housekeeping"_L1
                                      ? u"نظافة"_s
                                  : p.value("job_title"_L1).toString() == "reception"_L1
                                      ? u"استقبال"_s
                                      : u"موظف"_s);
        p.insert(u"biometric_code"_s, code);
      }
    const QString shift = codes.at(n % codes.size());
    for (int back = -30; back <= 6; ++back) {
      const QDate day = today.addDays(back);
      // One rest day a week, on a weekday of its own for each person.
      const bool rest = (day.dayOfWeek() + n) % 7 == 0;
      plan.append(QJsonObject{{"id", uuid()},
                              {"provider_id", pid},
                              {"employee_id", st.id},
                              {"work_date", day.toString(Qt::ISODate)},
                              {"shift_code", rest ? u"off"_s : shift},
                              {"created_at", nowText}});
      // Future and rest days stop here before a random number is drawn, so they keep a plan row
      // but no attendance.
      if (rest || back > 0 || rng.bounded(100) < 6) continue; // a day away now and then
      const int start = startMinute.value(shift);
      // About 18 in 100 arrivals are late by 11 to 35 minutes, the others by 0 to 8. Less the 8
      // minutes taken off below, a 07:00 shift starts between 06:52 and 07:00, or between 07:03
      // and 07:27 when late.
      const int lateBy = rng.bounded(100) < 18 ? 11 + rng.bounded(25) : rng.bounded(9);
      const QDateTime in =
          QDateTime(day, QTime(0, 0), kHotelZone).addSecs(qint64(start - 8 + lateBy) * 60);
      if (in > now) continue;
      // The stay lasts from 470 to 509 minutes, that is 7 h 50 to 8 h 29.
      const QDateTime out = in.addSecs(qint64(8 * 60 + rng.bounded(40) - 10) * 60);
      // A night shift stays under the day it began, even though its check-out falls on the next
      // one. A check-out still to come is left null.
      att.append(QJsonObject{
          {"id", uuid()},
          {"provider_id", pid},
          {"employee_id", st.id},
          {"work_date", day.toString(Qt::ISODate)},
          {"check_in", isoTime(in.toUTC())},
          {"check_out", out > now ? QJsonValue() : QJsonValue(isoTime(out.toUTC()))},
          {"source", rng.bounded(100) < 70 ? u"device"_s : u"manual"_s},
          {"created_at", isoTime(in.toUTC())}});
    }
    ++n;
  }
}

} // namespace standin
