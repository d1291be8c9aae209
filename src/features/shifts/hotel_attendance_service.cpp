/*
 * Reads and writes staff attendance, shift plans and profiles through queries on the local tables,
 * and calls the backend for the device key and the import of punches. A read starts from hotel(),
 * which ties it to one provider, and runs when it is awaited. For check-ins and assignments the
 * upsert options decide whether a second write for the same employee and day is dropped or
 * replaces the first. Tasks take arguments by value, since a suspended coroutine can outlive the
 * caller's variables. Failures reach the caller, except those of the table read in
 * ensureShiftTypes and of the batches in importPunches.
 */
#include "features/shifts/hotel_attendance_service.h"

#include "build_config.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/service_values.h"
#include "offline/failure_text.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/reply.h"

#include <QJsonArray>
#include <QSet>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// Names the table in queries and also the skipped writes kept in LocalDb, so both uses must stay
// the same.
const QString kAttendance = u"hotel_attendance"_s;
const QString kAssignments = u"hotel_shift_assignments"_s;
const QString kProfiles = u"hotel_staff_profiles"_s;
const QString kTypes = u"hotel_shift_types"_s;

// Builds the query without running it, so that callers can still add date filters before they
// await it.
LocalQuery hotel(const QString &table, const QString &columns, const QString &pid) {
  LocalQuery q = OfflineClient::instance().from(table);
  q.select(columns).eq(u"provider_id"_s, pid);
  return q;
}

// The stored moment is in UTC with milliseconds, whatever the zone of the desk; the hotel clock is
// applied only when times are shown.
QString nowText() {
  return BusinessClock::utcNow().toUTC().toString(Qt::ISODateWithMs);
}

// A value as text; a time cut to HH:MM.
QString timeText(const QJsonValue &v) {
  // A value that is not a string goes through QVariant to become text. "07:00:00" is cut to
  // "07:00", and a text under five characters is kept whole.
  QString t = v.isString() ? v.toString() : v.toVariant().toString();
  return t.size() >= 5 ? t.left(5) : t;
}

// Throws a FormatError naming the field when it is missing, null or not a string; an empty string
// passes.
QString requiredText(const Row &row, const char *key) {
  const QJsonValue v = row.value(QLatin1String(key));
  if (!v.isString()) throw reply::FormatError(QString::fromLatin1(key));
  return v.toString();
}

} // namespace

AttShiftTypes AttShiftTypes::defaults() {
  AttShiftTypes t;
  t.set(u"m"_s, {u"07:00"_s, u"15:00"_s, u"صباحية"_s});
  t.set(u"e"_s, {u"15:00"_s, u"23:00"_s, u"مسائية"_s});
  // The end is not after the start, which att::window takes as the next day: planned on the 10th,
  // this shift runs from 23:00 on the 10th to 07:00 on the 11th.
  t.set(u"n"_s, {u"23:00"_s, u"07:00"_s, u"ليلية"_s});
  return t;
}

// The pointer leads into the hash, so it must not be kept past a later set() or the life of this
// object.
const AttShift *AttShiftTypes::find(const QString &code) const {
  const auto it = byCode_.constFind(code);
  return it == byCode_.cend() ? nullptr : &it.value();
}

void AttShiftTypes::set(const QString &code, const AttShift &shift) {
  // The code joins the order only the first time it is set. Over the defaults m, e, n, a hotel row
  // "e" keeps second place with new hours, while a new code comes fourth.
  if (!byCode_.contains(code)) codes_ << code;
  byCode_.insert(code, shift);
}

QCoro::Task<Rows> HotelAttendanceService::fetchAttendance(QString pid, QDate from, QDate to) {
  LocalQuery q = hotel(kAttendance, u"id,employee_id,work_date,check_in,check_out,source"_s, pid);
  // Rows are chosen by work date and not by the time of check-in or check-out, so a check-out
  // after midnight stays with the day its shift began.
  q.gte(u"work_date"_s, sv::d(from)).lte(u"work_date"_s, sv::d(to));
  co_return (co_await q).rows();
}

QCoro::Task<Rows> HotelAttendanceService::fetchAssignments(QString pid, QDate from, QDate to) {
  LocalQuery q = hotel(kAssignments, u"employee_id,work_date,shift_code"_s, pid);
  q.gte(u"work_date"_s, sv::d(from)).lte(u"work_date"_s, sv::d(to));
  co_return (co_await q).rows();
}

QCoro::Task<AttShiftTypes> HotelAttendanceService::ensureShiftTypes(QString pid) {
  Rows rows;
  // Only the read is guarded. A row that arrives without a text code or name still throws from the
  // loop below.
  try {
    const LocalQuery q = hotel(kTypes, u"code,name,start_time,end_time"_s, pid);
    rows = (co_await q).rows();
  } catch (...) {
    rows.clear(); // the defaults still stand
  }
  AttShiftTypes types = AttShiftTypes::defaults();
  for (const Row &r : std::as_const(rows))
    types.set(requiredText(r, "code"), {timeText(r.value(u"start_time"_s)),
                                        timeText(r.value(u"end_time"_s)), requiredText(r, "name")});
  co_return types;
}

QCoro::Task<QHash<QString, Row>> HotelAttendanceService::fetchProfiles(QString pid) {
  const LocalQuery q = hotel(kProfiles, u"employee_id,role_label,biometric_code,track_attendance"_s, pid);
  const Rows rows = (co_await q).rows();
  QHash<QString, Row> out;
  // Keyed by employee, so if two rows carry the same employee id the later one wins.
  for (const Row &r : rows)
    out.insert(r.value(u"employee_id"_s).toString(), r);
  co_return out;
}

QCoro::Task<void> HotelAttendanceService::saveProfile(QString pid, QString employeeId,
                                                      QString role, QString code) {
  const QString label = role.trimmed().isEmpty() ? u"موظف"_s : role.trimmed();
  // The tracking flag is not among the fields sent. A blank code goes as null rather than as an
  // empty text.
  const Row row{{u"employee_id"_s, employeeId},
                {u"provider_id"_s, pid},
                {u"role_label"_s, label},
                {u"biometric_code"_s, reply::nullIfEmpty(code.trimmed())}};
  LocalQuery q = OfflineClient::instance().from(kProfiles);
  q.upsert(row);
  co_await q;
}

QCoro::Task<void> HotelAttendanceService::manualCheckIn(QString pid, QString employeeId,
                                                        QDate workDate) {
  const Row row{{u"provider_id"_s, pid},
                {u"employee_id"_s, employeeId},
                {u"work_date"_s, sv::d(workDate)},
                {u"check_in"_s, nowText()},
                {u"source"_s, u"manual"_s}};
  UpsertOptions options;
  options.onConflict = u"employee_id,work_date"_s;
  // With the conflict on employee and work date, a row already there is left as it is: after a
  // check-in at 07:02, another at 09:00 for the same day changes nothing. Without this flag the
  // second would overwrite the first.
  options.ignoreDuplicates = true;
  LocalQuery q = OfflineClient::instance().from(kAttendance);
  q.upsert(row, options);
  co_await q;
}

QCoro::Task<QList<AttUncounted>> HotelAttendanceService::uncountedCheckIns(QString pid) {
  // Kept by the synchroniser when the backend skipped the desk's check-in.
  QList<AttUncounted> out;
  for (const Row &kept : LocalDb::skippedWrites(kAttendance)) {
    const Row row = kept.value(u"row"_s).toObject();
    // The kept writes are asked for by table alone, so those of other providers are dropped here.
    if (row.value(u"provider_id"_s).toString() != pid) continue;
    out.append({row.value(u"id"_s).toString(), row.value(u"employee_id"_s).toString(),
                QDate::fromString(row.value(u"work_date"_s).toString(), Qt::ISODate),
                row.value(u"check_in"_s), kept.value(u"held"_s).toObject().value(u"check_in"_s)});
  }
  co_return out;
}

QCoro::Task<void> HotelAttendanceService::dismissUncounted(QString id) {
  LocalDb::forgetSkipped(kAttendance, id);
  // Nothing here is awaited; this statement is what makes the function a coroutine, able to return
  // a Task.
  co_return;
}

QCoro::Task<void> HotelAttendanceService::manualCheckOut(QString rowId) {
  LocalQuery q = OfflineClient::instance().from(kAttendance);
  // Made from the open row the desk read: a check-out another desk or the device recorded
  // meanwhile stands.
  q.update(Row{{u"check_out"_s, nowText()}}).eq(u"id"_s, rowId).whenStillEmpty(u"check_out"_s);
  co_await q;
}

QCoro::Task<void> HotelAttendanceService::setAssignment(QString pid, QString employeeId,
                                                        QDate date, QString code) {
  const Row row{{u"provider_id"_s, pid},
                {u"employee_id"_s, employeeId},
                {u"work_date"_s, sv::d(date)},
                {u"shift_code"_s, code}};
  UpsertOptions options;
  // Unlike manualCheckIn, duplicates are not ignored: planning "e" on a day that holds "m"
  // replaces the code, and one row per employee and day remains.
  options.onConflict = u"employee_id,work_date"_s;
  LocalQuery q = OfflineClient::instance().from(kAssignments);
  q.upsert(row, options);
  co_await q;
}

QCoro::Task<QString> HotelAttendanceService::generateDeviceKey(QString pid) {
  const QJsonObject params{{u"p_provider_id"_s, pid}};
  const QJsonValue key = co_await OfflineClient::instance().call(
      u"hotel_generate_device_key"_s, params, RpcOptions::changes());
  // An answer that is no text, or an empty one, is thrown as a failure, so a caller never gets an
  // empty key to show.
  if (!key.isString() || key.toString().isEmpty()) throw reply::FormatError(u"key"_s);
  co_return key.toString();
}

QString AttImportResult::message() const {
  // After a failure only its reason is told, even when earlier batches were merged and counted in
  // employees.
  if (!ok) return u"تعذّر الاستيراد: "_s + failure;
  if (unknownCodes.isEmpty()) return u"تم الاستيراد: حضور %1 موظفاً دُمج."_s.arg(employees);
  return u"تم الاستيراد (%1 موظفاً). رموز غير مرتبطة بموظف: "_s.arg(employees) +
         unknownCodes.join(u"، "_s) + u" — عيّنها من ملف الموظف."_s;
}

QCoro::Task<AttImportResult> HotelAttendanceService::importPunches(QString pid,
                                                                   QList<attfile::Punch> punches) {
  AttImportResult result;
  // Spans all batches, so a code reported by two of them is listed once; the list itself keeps the
  // order of first meeting.
  QSet<QString> seen;
  // 2500 punches go as 1000, 1000 and 500. An empty list sends nothing and ends as ok with no
  // employees.
  for (qsizetype from = 0; from < punches.size(); from += kImportBatch) {
    QJsonArray rows;
    for (qsizetype i = from; i < qMin(from + kImportBatch, punches.size()); ++i)
      rows.append(QJsonObject{{u"employee_code"_s, punches.at(i).code},
                              {u"timestamp"_s, punches.at(i).timestamp}});
    const QJsonObject params{{u"p_pid"_s, pid}, {u"p_rows"_s, rows}};
    const RpcOptions options = RpcOptions::changes().direct().within(std::chrono::seconds(60));
    try {
      const QJsonValue value =
          co_await OfflineClient::instance().call(u"hotel_att_import"_s, params, options);
      const QJsonObject answer = reply::map(value, u"hotel_att_import"_s);
      result.employees += int(reply::n(answer.value(u"employees"_s)));
      for (const QJsonValue &c : answer.value(u"unknown_codes"_s).toArray()) {
        // A code may come as a number, and 12 then becomes "12"; null becomes an empty text.
        const QString code = c.isString() ? c.toString() : c.isNull() ? QString()
                                                                     : c.toVariant().toString();
        if (!seen.contains(code)) {
          seen.insert(code);
          result.unknownCodes << code;
        }
      }
    } catch (...) {
      // The exception must be taken here, inside the handler, where it is still current. The
      // counts and codes gathered from earlier batches stay in the result.
      result.failure = failureText(std::current_exception());
      co_return result;
    }
  }
  result.ok = true;
  co_return result;
}

QString HotelAttendanceService::webhookAddress() {
  QString base = QString::fromUtf8(BuildConfig::backendUrl);
  // Drops every trailing slash, so that joining the path, which starts with its own, leaves
  // exactly one between them.
  while (base.endsWith(u'/'))
    base.chop(1);
  return base + u"/functions/v1/hotel-attendance-webhook"_s;
}

QString HotelAttendanceService::failureText(std::exception_ptr error) {
  // Built on the first call and shared by the later ones.
  static const FailureText table = [] {
    FailureText t = FailureText::common(u"الاستيراد يحتاج اتصالًا بالإنترنت."_s);
    // The backend's sentence up to its first comma.
    t.cut = [](const QString &message) { return message.section(u',', 0, 0).trimmed(); };
    return t;
  }();
  return table.text(error);
}
