// The attendance service on the real local client: shift types over their
// defaults, the tracked employees, profiles, the first check-in of a day
// standing, the plan, the device key and the import's batches.
#include "features/shifts/att_fixture.h"

#include "features/shifts/attendance_rules.h"
#include "features/shifts/hotel_attendance_service.h"
#include "platform/backend/backend_error.h"
#include "support/qstring_print.h"
#include "support/fake_backend.h"
#include "support/scripted_rpc.h"

#include <QJsonArray>

using namespace att_test;
using S = HotelAttendanceService;

namespace {

class AttendanceService : public AttTest {};

TEST_F(AttendanceService, ShiftTypesOverlayTheDefaultsInTheirPlace) {
  struct Case {
    const char *name;
    Rows rows;
    QStringList codes;
    QString mStart, mEnd, mName;
  };
  // In the second case x comes before m in the table, yet m keeps its first place and x goes to
  // the end, so the order follows the defaults and not the rows. 06:30:00 loses its seconds, while
  // 7:00 is neither padded nor cut.
  const Case cases[] = {
      {"none: the three defaults", {}, {"m", "e", "n"}, "07:00", "15:00", "صباحية"},
      {"m replaced in place, a code of its own appended",
       {Row{{"code", "x"}, {"name", "خاصة"}, {"start_time", "10:00:00"}, {"end_time", "18:00"}},
        Row{{"code", "m"}, {"name", "فجرية"}, {"start_time", "06:30:00"}, {"end_time", "14:30:00"}}},
       {"m", "e", "n", "x"},
       "06:30",
       "14:30",
       "فجرية"},
      {"a short time stays as it is",
       {Row{{"code", "m"}, {"name", "صباحية"}, {"start_time", "7:00"}, {"end_time", "15:00"}}},
       {"m", "e", "n"},
       "7:00",
       "15:00",
       "صباحية"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for every case, or the rows of the case before would still overlay the defaults.
    LocalDb::replaceTable("hotel_shift_types", {});
    for (Row r : c.rows) {
      r.insert("provider_id", kHotel);
      put("hotel_shift_types", r);
    }
    const AttShiftTypes t = test::await(S::ensureShiftTypes(kHotel));
    EXPECT_EQ(t.codes(), c.codes);
    ASSERT_TRUE(t.find("m"));
    EXPECT_EQ(t.find("m")->start, c.mStart);
    EXPECT_EQ(t.find("m")->end, c.mEnd);
    EXPECT_EQ(t.find("m")->name, c.mName);
    EXPECT_EQ(t.find("n")->start, c.rows.isEmpty() ? "23:00" : t.find("n")->start);
  }
}

TEST_F(AttendanceService, EmployeesAreTheActiveOnesWhoseAttendanceIsTracked) {
  employee("e1", "سالم");
  employee("e2", "أحمد");
  employee("e3", "بشير", false);
  employee("e4", "خالد");
  employee("e5", "زياد");
  put("hotel_staff_profiles", {{"employee_id", "e3"}, {"track_attendance", true}});
  put("hotel_staff_profiles", {{"employee_id", "e4"}, {"track_attendance", false}});
  put("hotel_staff_profiles", {{"employee_id", "e5"}, {"track_attendance", QJsonValue()}});
  put("provider_employees",
      {{"id", "x1"}, {"provider_id", "another"}, {"full_name", "غريب"}, {"is_active", true}});
  // Tracking is on unless a profile says false: e1 and e2 have no profile, e5 has a null, and all
  // three stay. e4 is switched off, e3 is inactive although its profile tracks it, and x1 belongs
  // to another provider. The names are expected in alphabetical order, not in the order they were
  // added.
  QStringList names;
  const QList<HotelStaffMember> staff = test::await(HotelStaffRoles::fetchStaff(kHotel));
  for (const Row &r : att::trackedStaff(staff, test::await(S::fetchProfiles(kHotel))))
    names << r.value("full_name").toString();
  EXPECT_EQ(names, QStringList({"أحمد", "زياد", "سالم"}));
}

TEST_F(AttendanceService, TheFirstCheckInOfADayStandsAndIsQueuedOnce) {
  at(QDate(2026, 10, 28), QTime(7, 2));
  test::await(S::manualCheckIn(kHotel, "e1", QDate(2026, 10, 28)));
  // Taken after the first check-in, so the comparison below shows that the second one queued
  // nothing, not merely that the local row kept 07:02.
  const int queued = LocalDb::outboxCount();
  at(QDate(2026, 10, 28), QTime(9, 40));
  test::await(S::manualCheckIn(kHotel, "e1", QDate(2026, 10, 28)));
  const Rows att = rows("hotel_attendance");
  ASSERT_EQ(att.size(), 1);
  EXPECT_EQ(att[0].value("check_in").toString(), hotelIso(QDate(2026, 10, 28), 7, 2));
  EXPECT_EQ(att[0].value("source").toString(), "manual");
  EXPECT_EQ(att[0].value("work_date").toString(), "2026-10-28");
  EXPECT_EQ(LocalDb::outboxCount(), queued);
  // The queued write keeps a device's earlier check-in at the backend too.
  const OutboxEntry e = LocalDb::outbox().last();
  // The conflict key is one row for each employee and day, and ignoring duplicates means that a
  // row already held there wins over the queued one.
  EXPECT_EQ(e.extra.value("onConflict").toString(), "employee_id,work_date");
  EXPECT_TRUE(e.extra.value("ignoreDuplicates").toBool());

  at(QDate(2026, 10, 28), QTime(15, 5));
  // The check-out names the row by its id, not by employee and day. That is what lets a night
  // shift be closed on the morning after its work date.
  test::await(S::manualCheckOut(att[0].value("id").toString()));
  EXPECT_EQ(rows("hotel_attendance")[0].value("check_out").toString(),
            hotelIso(QDate(2026, 10, 28), 15, 5));
}

// The profile starts with tracking off, which saveProfile isn't given. Saving must change the
// label and the code in the existing row and leave that setting alone.
TEST_F(AttendanceService, ProfilesKeepALabelAndClearABlankCode) {
  put("hotel_staff_profiles",
      {{"employee_id", "e1"}, {"biometric_code", "1007"}, {"track_attendance", false}});
  test::await(S::saveProfile(kHotel, "e1", "   ", "  "));
  const Row p = test::await(S::fetchProfiles(kHotel)).value("e1");
  // A blank label becomes the general word for an employee, and a blank code becomes null instead
  // of a string of spaces.
  EXPECT_EQ(p.value("role_label").toString(), "موظف");
  EXPECT_TRUE(p.value("biometric_code").isNull());
  EXPECT_EQ(rows("hotel_staff_profiles").size(), 1);
  // The default of true makes a lost key fail as well: only a stored false passes.
  EXPECT_FALSE(rows("hotel_staff_profiles")[0].value("track_attendance").toBool(true));
  test::await(S::saveProfile(kHotel, "e1", " استقبال ", " 1009 "));
  const Row q = test::await(S::fetchProfiles(kHotel)).value("e1");
  EXPECT_EQ(q.value("role_label").toString(), "استقبال");
  EXPECT_EQ(q.value("biometric_code").toString(), "1009");
}

TEST_F(AttendanceService, WindowsIncludeBothEndsAndThePlanKeepsOneCodeADay) {
  // Two rows lie on the ends of the window and two just outside it, a day before and a day after.
  for (const char *d : {"2026-09-30", "2026-10-01", "2026-10-31", "2026-11-01"})
    put("hotel_attendance", {{"employee_id", "e1"}, {"work_date", d}});
  QStringList dates;
  for (const Row &r :
       test::await(S::fetchAttendance(kHotel, QDate(2026, 10, 1), QDate(2026, 10, 31))))
    dates << r.value("work_date").toString();
  dates.sort();
  EXPECT_EQ(dates, QStringList({"2026-10-01", "2026-10-31"}));

  // The second call for the same employee and day must replace the first, so one row remains and
  // it holds the later code.
  test::await(S::setAssignment(kHotel, "e1", QDate(2026, 10, 3), "m"));
  test::await(S::setAssignment(kHotel, "e1", QDate(2026, 10, 3), "off"));
  const Rows plan = test::await(S::fetchAssignments(kHotel, QDate(2026, 10, 3), QDate(2026, 10, 3)));
  ASSERT_EQ(plan.size(), 1);
  EXPECT_EQ(plan[0].value("shift_code").toString(), "off");
}

TEST_F(AttendanceService, TheDeviceKeyIsTheBackendsText) {
  test::ScriptedRpc rpc;
  rpc.reply("hotel_generate_device_key", "vk_abc");
  EXPECT_EQ(test::await(S::generateDeviceKey(kHotel)), "vk_abc");
  EXPECT_EQ(rpc.last("hotel_generate_device_key").value("p_provider_id").toString(), kHotel);
  // An object is not the plain text the service expects. It has to throw, so that no empty or
  // garbled key is passed on as if it were real.
  rpc.reply("hotel_generate_device_key", QJsonObject{{"key", "vk_abc"}});
  EXPECT_THROW(test::await(S::generateDeviceKey(kHotel)), std::exception);
}

TEST_F(AttendanceService, PunchesGoInBatchesOfAThousandAndAFailureStops) {
  // The import calls the backend client itself.
  auto *backend = new test::FakeBackend;
  BackendClient::setInstance(backend); // owned by the client from here
  // Takes the fake out again at the end of the test, also after an early return, so later tests
  // don't reach it.
  const std::shared_ptr<void> restore(nullptr, [](void *) { BackendClient::setInstance(nullptr); });
  QList<attfile::Punch> punches;
  for (int i = 0; i < 2500; ++i)
    punches << attfile::Punch{QString::number(1000 + i % 7), "2026-10-28T08:01:00+02:00"};
  int call = 0;
  QList<QJsonObject> sent;
  // Each request is recorded before the reply is chosen, so the failing batch is among those sent.
  // The third call throws; the others report one employee for every 500 rows, along with a code
  // list that holds a duplicate and a null.
  backend->procedures.insert("hotel_att_import", [&](const QJsonValue &body) -> QJsonValue {
    sent << body.toObject();
    if (++call == 3) throw BackendError("تعذّر الحفظ, تفاصيل", "P0001");
    return QJsonObject{{"employees", body.toObject().value("p_rows").toArray().size() / 500},
                       {"unknown_codes", QJsonArray{"1001", QJsonValue(), "1001"}}};
  });
  const AttImportResult failed = test::await(S::importPunches(kHotel, punches));
  EXPECT_FALSE(failed.ok);
  // Only the part of the backend's text before the comma reaches the user; the details after it
  // are dropped.
  EXPECT_EQ(failed.message(), "تعذّر الاستيراد: تعذّر الحفظ");
  QList<int> sizes;
  for (const QJsonObject &p : sent)
    sizes << int(p.value("p_rows").toArray().size());
  // 2500 punches make two full batches and a rest of 500. The last one starts at punch 2000, and
  // 2000 % 7 is 5, which gives the code 1005 checked below.
  EXPECT_EQ(sizes, QList<int>({1000, 1000, 500}));
  EXPECT_EQ(sent.last().value("p_pid").toString(), kHotel);
  EXPECT_EQ(sent.last().value("p_rows").toArray().at(0).toObject(),
            QJsonObject({{"employee_code", "1005"}, {"timestamp", "2026-10-28T08:01:00+02:00"}}));

  // The counter starts again, so the two batches of the next import stay below the third call that
  // throws.
  call = 0;
  punches.resize(1500);
  const AttImportResult done = test::await(S::importPunches(kHotel, punches));
  EXPECT_TRUE(done.ok);
  // 1500 punches go out as 1000 and 500, reported as 2 and 1 employees, and the result adds them
  // up.
  EXPECT_EQ(done.employees, 3);
  // Both replies list 1001 twice, but the message names it once. The null shows up as an empty
  // entry, hence the comma with nothing after it.
  EXPECT_EQ(done.message(), "تم الاستيراد (3 موظفاً). رموز غير مرتبطة بموظف: 1001، "
                            " — عيّنها من ملف الموظف.");
}

} // namespace
