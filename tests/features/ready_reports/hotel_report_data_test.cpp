/*
 * Checks which rows HotelReportData::load brings for a report kind and a period. Tests store rows
 * through the desk fixture, wait for one load and look at the ReportExtras it returns. The kind
 * decides what is filled: stays, expenses, work orders, attendance or books; the rest stays empty.
 * Both days of the period count, and times are placed by the hotel's clock.
 */
#include "features/hotel_common/business_clock.h"
#include "features/ready_reports/hotel_report_data.h"

#include "../stays/desk_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace desk;

namespace {

class HotelReportDataTest : public DeskTest {
protected:
  // Builds the stored time from the hotel's own midnight, so at(kTo, 23, 30) still belongs to the
  // last day.
  static QString at(const QDate &d, int hour, int minute = 0) {
    return iso(BusinessClock::midnightUtc(d).addSecs(hour * 3600 + minute * 60));
  }
  // Joins arrival, room and type into one string per stay, so a single comparison covers which
  // stays came, their order and their labels.
  static QStringList guests(const Rows &stays) {
    QStringList out;
    for (const Row &s : stays)
      out << s.value("check_in").toString() + u"|"_s + s.value("room_label").toString() + u"|"_s +
                 s.value("type_name").toString();
    return out;
  }
};

const QDate kFrom(2024, 5, 1), kTo(2024, 5, 31);

TEST_F(HotelReportDataTest, StaysOverlappingThePeriodWithRoomAndType) {
  stay("r101", "2024-04-28", "2024-05-01");            // leaves on the first day: in
  stay("r102", "2024-04-20", "2024-04-30");            // left before: out
  stay("r201", "2024-06-01", "2024-06-03");            // arrives the day after: out
  stay("gone", "2024-05-31", "2024-06-02", "cancelled"); // its room deleted: "—"
  const ReportExtras x = test::await(HotelReportData::load(u"arrivals"_s, kHotel, kFrom, kTo));
  // A stay whose room is gone still has its type name, and the cancelled one is loaded too:
  // leaving it out is up to the report.
  EXPECT_EQ(guests(x.stays), (QStringList{u"2024-04-28|101|مزدوجة"_s, u"2024-05-31|—|مزدوجة"_s}));
  EXPECT_TRUE(x.expenses.isEmpty());
  EXPECT_FALSE(x.books.has_value());
}

TEST_F(HotelReportDataTest, AShortCheckInEmptiesTheStaysNotTheReport) {
  stay("r101", "2024-05-02", "2024-05-04");
  // "2024" is no full date. It costs the list its valid stay as well, yet load() still completes.
  stay("r102", "2024", "2024-05-04");
  const ReportExtras x = test::await(HotelReportData::load(u"reservations"_s, kHotel, kFrom, kTo));
  EXPECT_TRUE(x.stays.isEmpty());
}

TEST_F(HotelReportDataTest, UnknownKindLoadsNothing) {
  stay("r101", "2024-05-02", "2024-05-04");
  // Rows exist inside the period, so the empty lists below mean that this kind does not ask for
  // them.
  put("hotel_expenses", {{"id", newId()}, {"provider_id", kHotel}, {"category", "صيانة"},
                         {"amount", 10}, {"expense_date", "2024-05-03"}});
  const ReportExtras x = test::await(HotelReportData::load(u"overview"_s, kHotel, kFrom, kTo));
  EXPECT_TRUE(x.stays.isEmpty());
  EXPECT_TRUE(x.expenses.isEmpty());
  EXPECT_TRUE(x.workOrders.isEmpty());
  EXPECT_FALSE(x.books.has_value());
}

TEST_F(HotelReportDataTest, ExpensesOfThePeriodByDate) {
  // Both edges of the period and the days just outside, stored out of order: two remain, the
  // earlier one first.
  for (const char *d : {"2024-05-31", "2024-04-30", "2024-05-01", "2024-06-01"})
    put("hotel_expenses", {{"id", newId()}, {"provider_id", kHotel}, {"category", "صيانة"},
                           {"amount", 10}, {"expense_date", d}});
  const ReportExtras x = test::await(HotelReportData::load(u"expenses"_s, kHotel, kFrom, kTo));
  ASSERT_EQ(x.expenses.size(), 2);
  EXPECT_EQ(x.expenses[0].value("expense_date").toString(), u"2024-05-01"_s);
}

TEST_F(HotelReportDataTest, WorkOrdersOfThePeriodNotTheNewestHundred) {
  // Creation, start and end share one time, so the window is tested on a single value.
  auto order = [&](const QString &created, const QString &title) {
    put("hotel_work_orders", {{"id", newId()}, {"provider_id", kHotel}, {"place", "بهو"},
                              {"title", title}, {"priority", "normal"}, {"status", "done"},
                              {"started_at", created}, {"closed_at", created},
                              {"created_at", created}});
  };
  // Half an hour before the period ends, the first moment after it, and its very first moment: the
  // first and last of these belong.
  order(at(kTo, 23, 30), u"آخر الفترة"_s);
  order(at(kTo.addDays(1), 0), u"بعدها"_s);
  order(at(kFrom, 0), u"أولها"_s);
  for (int i = 0; i < 105; ++i)
    order(at(QDate(2024, 7, 1), 10, i % 60), u"لاحق"_s); // newer than the period
  const ReportExtras x = test::await(HotelReportData::load(u"workorders"_s, kHotel, kFrom, kTo));
  ASSERT_EQ(x.workOrders.size(), 2);
  // Newest first, the reverse of the expenses.
  EXPECT_EQ(x.workOrders[0].title, u"آخر الفترة"_s);
  EXPECT_EQ(x.workOrders[1].title, u"أولها"_s);
  EXPECT_TRUE(x.workOrderTimes.contains(x.workOrders[0].id));
}

TEST_F(HotelReportDataTest, AttendanceOfTrackedEmployees) {
  put("provider_employees", {{"id", "e1"}, {"provider_id", kHotel}, {"full_name", "سالم"}, {"is_active", true}});
  put("provider_employees", {{"id", "e2"}, {"provider_id", kHotel}, {"full_name", "أحمد"}, {"is_active", true}});
  put("provider_employees", {{"id", "e3"}, {"provider_id", kHotel}, {"full_name", "نورا"}, {"is_active", true}});
  // Of the four, e4 is not active and e3 has tracking switched off. e1 and e2 have no staff
  // profile and still count as tracked.
  put("provider_employees", {{"id", "e4"}, {"provider_id", kHotel}, {"full_name", "قديم"}, {"is_active", false}});
  put("hotel_staff_profiles", {{"employee_id", "e3"}, {"provider_id", kHotel}, {"track_attendance", false}});
  put("hotel_attendance", {{"id", newId()}, {"provider_id", kHotel}, {"employee_id", "e1"}, {"work_date", "2024-05-02"}});
  put("hotel_attendance", {{"id", newId()}, {"provider_id", kHotel}, {"employee_id", "e1"}, {"work_date", "2024-06-02"}});
  // A day off is loaded like any shift; the attendance report is what leaves it out of the planned
  // days.
  put("hotel_shift_assignments", {{"id", newId()}, {"provider_id", kHotel}, {"employee_id", "e1"}, {"work_date", "2024-05-03"}, {"shift_code", "off"}});
  const ReportExtras x = test::await(HotelReportData::load(u"attendance"_s, kHotel, kFrom, kTo));
  ASSERT_EQ(x.employees.size(), 2);
  // Sorted by name, since this employee was stored second.
  EXPECT_EQ(x.employees[0].value("full_name").toString(), u"أحمد"_s);
  EXPECT_EQ(x.attendance.size(), 1);
  EXPECT_EQ(x.assignments.size(), 1);
}

TEST_F(HotelReportDataTest, BooksForTheProfitReport) {
  const ReportExtras x = test::await(HotelReportData::load(u"pnl"_s, kHotel, kFrom, kTo));
  // The books are present even when accounting was not started; the missing start date tells that
  // apart from a kind that loads no books.
  ASSERT_TRUE(x.books.has_value());
  EXPECT_FALSE(x.books->start.has_value()) << "accounting not enabled";
}

} // namespace
