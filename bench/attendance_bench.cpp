// Attendance: a fingerprint device's workbook of 50,000 punches read from disk
// into punches with the import's preview text (what the owner waits for after
// choosing the file; the goal is under 1.5 s), and the monthly report of 80
// employees from the replica: the staff list, profiles, the plan and the
// month's attendance read, then every employee's figures (goal: under 100 ms).
#include "features/hotel_common/hotel_staff_roles.h"
#include "features/shifts/attendance_file.h"
#include "features/shifts/attendance_rules.h"
#include "features/shifts/hotel_attendance_service.h"
#include "hotel/bench_await.h"
#include "hotel/bench_hotel.h"
#include "offline/local_db.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPunches = 50000;
constexpr int kStaff = 80;
// A hotel of its own beside the benchmark hotel in the same replica.
const QString kAttHotel = u"3c9e2f41-7a5b-4d8c-b1e6-0f2a4c6e8d10"_s;

// The workbook a device exports: a numeric user id, the name as a shared
// string, and the punch as a date serial under a date-and-time format.
const QString &workbook() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString file = dir.filePath(u"punches.xlsx"_s);
    lxw_workbook *wb = workbook_new(file.toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Att");
    lxw_format *stampFmt = workbook_add_format(wb);
    format_set_num_format(stampFmt, "yyyy-mm-dd hh:mm:ss");
    worksheet_write_string(ws, 0, 0, "User ID", nullptr);
    worksheet_write_string(ws, 0, 1, "Name", nullptr);
    worksheet_write_string(ws, 0, 2, "Date Time", nullptr);
    worksheet_write_string(ws, 0, 3, "Device", nullptr);
    for (int r = 1; r <= kPunches; ++r) {
      const int who = r % kStaff;
      const int day = (r / (kStaff * 2)) % 28 + 1;
      const bool in = (r / kStaff) % 2 == 0;
      lxw_datetime t{2026, 11, day, in ? 7 + who % 3 : 15 + who % 3, (r * 7) % 60, double(r % 60)};
      worksheet_write_number(ws, lxw_row_t(r), 0, 1000 + who, nullptr);
      const QByteArray name = u"موظف رقم %1"_s.arg(who).toUtf8();
      worksheet_write_string(ws, lxw_row_t(r), 1, name.constData(), nullptr);
      worksheet_write_datetime(ws, lxw_row_t(r), 2, &t, stampFmt);
      worksheet_write_string(ws, lxw_row_t(r), 3, "MB460", nullptr);
    }
    workbook_close(wb);
    return file;
  }();
  return path;
}

void BM_AttendanceXlsxPreview(benchmark::State &state) {
  const QString &path = workbook();
  int punches = 0;
  qint64 bytes = 0;
  for (auto _ : state) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      state.SkipWithError("the workbook cannot be opened");
      return;
    }
    const QByteArray data = file.read(attfile::kMaxFileBytes + 1);
    const attfile::Punches p = attfile::read(path, data);
    const QString preview = attfile::previewText(p);
    benchmark::DoNotOptimize(preview);
    punches = int(p.punches.size());
    bytes = data.size();
  }
  state.counters["punches"] = punches;
  state.counters["kB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_AttendanceXlsxPreview)->Unit(benchmark::kMillisecond)->Iterations(5);

// A row of the attendance hotel under its id.
void putRow(const QString &table, const QString &id, Row row) {
  row.insert(u"id"_s, id);
  row.insert(u"provider_id"_s, kAttHotel);
  LocalDb::put(table, id, row);
}

QString hotelIso(const QDate &day, int h, int m) {
  return QDateTime(day, QTime(h, m), QTimeZone(2 * 3600)).toString(Qt::ISODate);
}

// November 2026 for 80 employees in the replica: a plan for every day
// (mornings, evenings, nights, a rest day a week) and a check-in and
// check-out for most planned days, some late, some leaving early.
void attendanceMonth() {
  BenchHotel::oneYear();
  static const bool made = [] {
    const QDate first(2026, 11, 1);
    const QStringList codes{u"m"_s, u"e"_s, u"n"_s};
    const QList<std::pair<int, int>> starts{{7, 0}, {15, 0}, {23, 0}};
    LocalDb::tx([&] {
      for (int e = 0; e < kStaff; ++e) {
        const QString id = u"att-emp-%1"_s.arg(e, 3, 10, QLatin1Char('0'));
        putRow(u"provider_employees"_s, id,
               Row{{"full_name", u"موظف رقم %1"_s.arg(e)}, {"is_active", true}});
        putRow(u"hotel_staff_roles"_s, u"role-"_s + id,
               Row{{"employee_id", id}, {"role", "reception"}});
        putRow(u"hotel_staff_profiles"_s, u"prof-"_s + id,
               Row{{"employee_id", id},
                   {"role_label", "موظف استقبال"},
                   {"biometric_code", QString::number(1000 + e)},
                   {"track_attendance", e % 20 != 19}});
        for (int d = 0; d < 30; ++d) {
          const QDate day = first.addDays(d);
          const int kind = (e + d) % 7 == 6 ? -1 : e % 3;
          putRow(u"hotel_shift_assignments"_s, u"plan-%1-%2"_s.arg(id).arg(d),
                 Row{{"employee_id", id},
                     {"work_date", day.toString(Qt::ISODate)},
                     {"shift_code", kind < 0 ? u"off"_s : codes.at(kind)}});
          if (kind < 0 || (e * 31 + d) % 17 == 0) continue; // rest, or absent
          const auto [h, m] = starts.at(kind);
          const int late = (e + d) % 5 == 0 ? 14 : 3;
          const int early = (e + d) % 9 == 0 ? 25 : 0;
          const QDate outDay = kind == 2 ? day.addDays(1) : day;
          const int outH = (h + 8) % 24;
          putRow(u"hotel_attendance"_s, u"att-%1-%2"_s.arg(id).arg(d),
                 Row{{"employee_id", id},
                     {"work_date", day.toString(Qt::ISODate)},
                     {"check_in", hotelIso(day, h, m + late)},
                     {"check_out", early > 0 ? hotelIso(outDay, outH - 1, 60 - early)
                                             : hotelIso(outDay, outH, 40)},
                     {"source", "device"}});
        }
      }
    });
    return true;
  }();
  Q_UNUSED(made);
}

// What the screen loads for the month and works out for its report tab.
QCoro::Task<int> monthReport(QDate first, QDate last, QDate today) {
  att::Book book;
  const QList<HotelStaffMember> staff = co_await HotelStaffRoles::fetchStaff(kAttHotel);
  book.profiles = co_await HotelAttendanceService::fetchProfiles(kAttHotel);
  book.employees = att::trackedStaff(staff, book.profiles);
  book.types = co_await HotelAttendanceService::ensureShiftTypes(kAttHotel);
  book.setPlanRows(
      co_await HotelAttendanceService::fetchAssignments(kAttHotel, first.addDays(-1), last));
  book.setAttendance(
      co_await HotelAttendanceService::fetchAttendance(kAttHotel, first.addDays(-1), last));
  int present = 0;
  for (const Row &e : std::as_const(book.employees))
    present += book.statsFor(e.value("id"_L1).toString(), first, last, today).present;
  co_return present;
}

void BM_AttendanceMonthReport(benchmark::State &state) {
  attendanceMonth();
  const QDate first(2026, 11, 1), last(2026, 11, 30), today(2026, 12, 15);
  int present = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(present = BenchAwait::await(monthReport(first, last, today)));
  state.counters["present_days"] = present;
}
BENCHMARK(BM_AttendanceMonthReport)->Unit(benchmark::kMillisecond);

// The figures alone, once the month is loaded.
void BM_AttendanceMonthFigures(benchmark::State &state) {
  attendanceMonth();
  const QDate first(2026, 11, 1), last(2026, 11, 30), today(2026, 12, 15);
  att::Book book;
  book.profiles = BenchAwait::await(HotelAttendanceService::fetchProfiles(kAttHotel));
  book.employees =
      att::trackedStaff(BenchAwait::await(HotelStaffRoles::fetchStaff(kAttHotel)), book.profiles);
  book.setPlanRows(BenchAwait::await(
      HotelAttendanceService::fetchAssignments(kAttHotel, first.addDays(-1), last)));
  book.setAttendance(BenchAwait::await(
      HotelAttendanceService::fetchAttendance(kAttHotel, first.addDays(-1), last)));
  for (auto _ : state)
    for (const Row &e : std::as_const(book.employees))
      benchmark::DoNotOptimize(book.statsFor(e.value("id"_L1).toString(), first, last, today));
  state.counters["employees"] = double(book.employees.size());
}
BENCHMARK(BM_AttendanceMonthFigures)->Unit(benchmark::kMillisecond);

} // namespace
