// What the attendance screen works out of a load: the week, the plan's cycle,
// each employee's status of the day and the month's figures.
#include "features/shifts/att_fixture.h"

#include "features/shifts/attendance_rules.h"
#include "support/qstring_print.h"

using namespace att_test;

namespace {

// Handed to the rules as today wherever they ask for it, so the results don't depend on the
// machine's clock.
const QDate kToday(2026, 10, 28); // a Wednesday
const QDate kYesterday = kToday.addDays(-1);

// A time left out is written as a JSON null under its key, which is how an open row looks here:
// check_in filled, check_out null. The id tells the rows apart when a test asks which one was
// picked.
Row attRow(const QString &id, const QDate &day, std::optional<QString> in,
           std::optional<QString> out = std::nullopt) {
  return {{"id", id},
          {"employee_id", "e1"},
          {"work_date", day.toString(Qt::ISODate)},
          {"check_in", in ? QJsonValue(*in) : QJsonValue()},
          {"check_out", out ? QJsonValue(*out) : QJsonValue()}};
}
Row planRow(const QDate &day, const QString &code) {
  return {{"employee_id", "e1"}, {"work_date", day.toString(Qt::ISODate)}, {"shift_code", code}};
}

// The cases take both ends of the week and two days inside it, so an offset wrong by one shows up
// at the Saturday or at the Friday.
TEST(AttendanceRules, TheWeekRunsSaturdayToFriday) {
  const std::pair<QDate, QDate> cases[] = {
      {QDate(2026, 10, 24), QDate(2026, 10, 24)}, // Saturday: itself
      {QDate(2026, 10, 30), QDate(2026, 10, 24)}, // Friday: six days back
      {QDate(2026, 10, 25), QDate(2026, 10, 24)}, // Sunday
      {QDate(2026, 10, 28), QDate(2026, 10, 24)},
  };
  for (const auto &[day, start] : cases) {
    SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(att::weekStart(day), start);
  }
}

// Starting from no code, the taps give m, e, n, off and then m again. The fifth tap is there to
// prove the wrap, and it shows that cycling doesn't lead back to the unplanned state.
TEST(AttendanceRules, ACellCyclesThroughTheShiftsAndRest) {
  const AttShiftTypes types = AttShiftTypes::defaults();
  std::optional<QString> code;
  QStringList shown;
  for (int tap = 0; tap < 5; ++tap) {
    code = att::nextCode(code);
    shown << att::shiftLabel(code, types);
  }
  EXPECT_EQ(shown, QStringList({"صباحية", "مسائية", "ليلية", "راحة", "صباحية"}));
  // A code outside the cycle restarts it at m instead of sticking. Its label falls back to the
  // code itself, while a missing code gets the text for an unscheduled day.
  EXPECT_EQ(att::nextCode(QString("x")), "m");
  EXPECT_EQ(att::shiftLabel(std::nullopt, types), "غير مجدول");
  EXPECT_EQ(att::shiftLabel(QString("x"), types), "x");
}

TEST(AttendanceRules, TodaysStatus) {
  struct Case {
    const char *name;
    Rows plan;
    Rows att;
    QString text;
    QString color;
    QString recordId; // the row the buttons act on ("" for none)
  };
  // The morning shift starts at 07:00. A check-in at 07:10:59 is ten whole minutes late and still
  // on time; 07:11 is eleven, and the text then shows all 11 minutes, not just the one beyond the
  // limit. Yesterday's open row counts for today only when yesterday's plan was the night shift:
  // the same kind of row under plan m leaves today as not come, with no row to act on.
  const Case cases[] = {
      {"late by 10:59 is on time",
       {planRow(kToday, "m")},
       {attRow("a", kToday, hotelIso(kToday, 7, 10, 59))},
       "حاضر",
       "#16A34A",
       "a"},
      {"late by 11 minutes",
       {planRow(kToday, "m")},
       {attRow("a", kToday, hotelIso(kToday, 7, 11))},
       "حاضر · متأخر 11 د",
       "#D97706",
       "a"},
      {"no plan: present without delay",
       {},
       {attRow("a", kToday, hotelIso(kToday, 9, 0))},
       "حاضر",
       "#16A34A",
       "a"},
      {"checked out",
       {planRow(kToday, "m")},
       {attRow("a", kToday, hotelIso(kToday, 7, 30), hotelIso(kToday, 15, 0))},
       "انصرف",
       "#1E4FD8",
       "a"},
      {"last night's open night shift",
       {planRow(kYesterday, "n")},
       {attRow("y", kYesterday, hotelIso(kYesterday, 22, 55))},
       "حاضر",
       "#16A34A",
       "y"},
      {"yesterday's open day shift is not today's",
       {planRow(kYesterday, "m"), planRow(kToday, "m")},
       {attRow("y", kYesterday, hotelIso(kYesterday, 7, 0))},
       "لم يحضر",
       "#DC2626",
       ""},
      {"an older forgotten row is not today's",
       {planRow(kToday.addDays(-3), "n")},
       {attRow("o", kToday.addDays(-3), hotelIso(kToday.addDays(-3), 23, 0))},
       "غير مجدول",
       "#6B7794",
       ""},
      {"rest day", {planRow(kToday, "off")}, {}, "راحة", "#6B7794", ""},
      {"planned, not come (also before the shift)", {planRow(kToday, "e")}, {}, "لم يحضر",
       "#DC2626", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new book for each case, so no plan or attendance carries over from the case before.
    att::Book b;
    b.setPlanRows(c.plan);
    b.setAttendance(c.att);
    const att::Status s = b.statusOf("e1", kToday);
    EXPECT_EQ(s.text, c.text);
    EXPECT_EQ(s.color, c.color);
    const auto rec = b.recordOf("e1", kToday);
    // A day without a record is compared as an empty id, so a row picked by mistake fails here
    // even when text and colour happen to match.
    EXPECT_EQ(rec ? rec->value("id").toString() : QString(), c.recordId);
  }
}

// Both rows lack a check-out. Last night's belongs to a planned night shift and stays the current
// record; the one from five days ago must not take its place and is reported separately.
TEST(AttendanceRules, AForgottenCheckOutIsToldApart) {
  att::Book b;
  b.setPlanRows({planRow(kYesterday, "n")});
  b.setAttendance({attRow("old", kToday.addDays(-5), hotelIso(kToday.addDays(-5), 8, 0)),
                   attRow("y", kYesterday, hotelIso(kYesterday, 23, 0))});
  EXPECT_EQ(b.recordOf("e1", kToday)->value("id").toString(), "y");
  EXPECT_EQ(b.forgottenOf("e1", kToday)->value("id").toString(), "old");
}

// A check-in the backend did not take: the day is named unless it is today,
// both times on the hotel clock.
TEST(AttendanceRules, AnUncountedCheckInNamesTheDayAndBothTimes) {
  const std::pair<QDate, QString> cases[] = {
      {kToday, "سُجّل حضور سالم لهذا اليوم من قبل الساعة 07:55، فلم يُحتسب تسجيل الحضور دون "
               "اتصال الساعة 09:10."},
      {kYesterday, "سُجّل حضور سالم ليوم 2026-10-27 من قبل الساعة 07:55، فلم يُحتسب تسجيل "
                   "الحضور دون اتصال الساعة 09:10."},
  };
  for (const auto &[day, want] : cases) {
    SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
    // The first time is the check-in that was not counted (09:10), the second the one that stands
    // (07:55). The sentence names them the other way round, so swapping the two fields would still
    // give a plausible but wrong text.
    const AttUncounted u{"desk-row", "e1", day, hotelIso(day, 9, 10), hotelIso(day, 7, 55)};
    EXPECT_EQ(att::uncountedNotice("سالم", u, kToday), want);
  }
}

TEST(AttendanceRules, MonthlyFigures) {
  const QDate d1(2026, 10, 5), d2(2026, 10, 6), d3(2026, 10, 7);
  struct Case {
    const char *name;
    Rows plan;
    Rows att;
    att::Stats want;
    double overtime;
  };
  // Lateness up to ten minutes adds nothing, so 07:10 gives 0 and 07:12 gives the full 12. Leaving
  // early has no such allowance at ten minutes: 14:50 against 15:00 counts 10. The night row runs
  // from 22:50 to 07:30 the next day, 520 minutes against a shift of 480, hence 40 of overtime. In
  // the third case only the 5th is an absence, since today and tomorrow may still be worked, and
  // the unplanned 6th adds nothing to present.
  const Case cases[] = {
      {"late by exactly 10 is on time, 12 counts whole",
       {planRow(d1, "m"), planRow(d2, "m")},
       {attRow("a", d1, hotelIso(d1, 7, 10), hotelIso(d1, 15, 0)),
        attRow("b", d2, hotelIso(d2, 7, 12), hotelIso(d2, 14, 50))},
       {.present = 2, .late = 12, .early = 10},
       0},
      {"night shift: early in, late out",
       {planRow(d1, "n")},
       {attRow("a", d1, hotelIso(d1, 22, 50), hotelIso(d1.addDays(1), 7, 30))},
       {.present = 1, .overtimeMinutes = 40},
       0.7},
      {"absent only in the past; rest only as rest; unplanned not counted",
       {planRow(d1, "m"), planRow(kToday, "m"), planRow(kToday.addDays(1), "e"),
        planRow(d3, "off")},
       {attRow("x", d2, hotelIso(d2, 7, 0), hotelIso(d2, 15, 0))},
       {.absent = 1, .rest = 1},
       0},
      {"outside the month",
       {planRow(QDate(2026, 9, 30), "m")},
       {},
       {},
       0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    att::Book b;
    b.setPlanRows(c.plan);
    b.setAttendance(c.att);
    // The two dates bound the month, and the last argument separates past days, which can be
    // absences, from today and later ones.
    const att::Stats s = b.statsFor("e1", QDate(2026, 10, 1), QDate(2026, 10, 31), kToday);
    EXPECT_EQ(s.present, c.want.present);
    EXPECT_EQ(s.absent, c.want.absent);
    EXPECT_EQ(s.rest, c.want.rest);
    EXPECT_EQ(s.late, c.want.late);
    EXPECT_EQ(s.early, c.want.early);
    EXPECT_EQ(s.overtimeMinutes, c.want.overtimeMinutes);
    // Compared as text with one decimal, since 40 minutes are 0.666… hours and would not equal 0.7
    // as a double.
    EXPECT_EQ(QString::number(s.overtime(), 'f', 1), QString::number(c.overtime, 'f', 1));
  }
}

} // namespace
