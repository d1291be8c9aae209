/*
 * Checks how a raw booking row becomes what the hotel reads: a derived state, fallback fields,
 * filter groups, and the wording of deadlines, ages, amounts and periods. Rows are sparse and pass
 * through booking(), which fills in an id, so a case names just the fields that decide its result.
 * Instants are written by at() relative to the fixed kNow, and the functions that depend on the
 * time are handed kNow instead of reading the clock. The expected sentences are compared whole, so
 * a change of wording shows up here too.
 */
#include "features/marketplace/zv_bookings.h"

#include "support/profile_numbers.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Noon local time in mid-January: the previous month then falls in another year, which the period
// bounds rely on.
const QDateTime kNow(QDate(2026, 1, 15), QTime(12, 0));

// Gives the text form a row holds, in UTC: on a UTC+2 machine at(-60) is 11:00 local and gives
// "2026-01-15T09:00:00Z".
QString at(int minutesFromNow) {
  return kNow.addSecs(60 * minutesFromNow).toUTC().toString(Qt::ISODate);
}

ZvBooking booking(Row row) {
  if (!row.contains("id")) row.insert("id", "abcdef123456");
  return ZvBooking{row, "مزدوجة", 10};
}

TEST(ZvBookings, DerivedState) {
  struct Case {
    const char *name;
    Row row;
    ZvSt st;
  };
  const QString t = at(-60);
  // The rows pin which field wins. On a pending booking paid_at beats accepted_at, and a missing
  // or unknown status is read as pending. On a cancelled one, the provider with a reason means
  // rejected, and the provider with a payment means cancelledHotel. Expired needs both an
  // acceptance and a deadline without a payment; a deadline alone stays cancelled.
  const QList<Case> cases = {
      {"completed", {{"status", "completed"}}, ZvSt::done},
      {"in progress", {{"status", "in_progress"}}, ZvSt::inhouse},
      {"checked in", {{"status", "checked_in"}}, ZvSt::inhouse},
      {"confirmed", {{"status", "confirmed"}, {"paid_at", t}}, ZvSt::confirmed},
      {"rejected", {{"status", "rejected"}}, ZvSt::rejected},
      {"pending paid", {{"status", "pending"}, {"paid_at", t}, {"accepted_at", t}}, ZvSt::paid},
      {"pending accepted", {{"status", "pending"}, {"accepted_at", t}}, ZvSt::topay},
      {"pending", {{"status", "pending"}}, ZvSt::fresh},
      {"no status", {{"accepted_at", t}}, ZvSt::topay},
      {"other status", {{"status", "weird"}}, ZvSt::fresh},
      {"canceled spelling", {{"status", "canceled"}}, ZvSt::cancelled},
      {"cancelled with rejection reason by provider",
       {{"status", "cancelled"}, {"rejection_reason", "لا غرف"}, {"cancelled_by", "provider"}},
       ZvSt::rejected},
      {"cancelled by provider, paid",
       {{"status", "cancelled"}, {"cancelled_by", "provider"}, {"paid_at", t}}, ZvSt::cancelledHotel},
      {"cancelled paid with deadline",
       {{"status", "cancelled"}, {"paid_at", t}, {"accepted_at", t}, {"payment_deadline", t}},
       ZvSt::cancelled},
      {"cancelled unpaid past deadline",
       {{"status", "cancelled"}, {"accepted_at", t}, {"payment_deadline", t}}, ZvSt::expired},
      {"cancelled deadline only", {{"status", "cancelled"}, {"payment_deadline", t}}, ZvSt::cancelled},
  };
  for (const Case &c : cases)
    EXPECT_EQ(booking(c.row).st(), c.st) << c.name;
}

TEST(ZvBookings, FieldsAndFilters) {
  const ZvBooking bare = booking({{"status", "pending"}, {"customer_name", "  "},
                                  {"profiles", QJsonObject{{"full_name", "هند"}, {"phone", "0912"}}},
                                  {"check_in", "2026-01-20"}, {"check_out", "bad"}});
  // With no booking_code the code is the first six characters of the id that booking() fills in.
  EXPECT_EQ(bare.code(), "abcdef");
  // A customer name of spaces counts as missing, so the profile's full name is used.
  EXPECT_EQ(bare.name(), "هند");
  EXPECT_EQ(bare.rooms(), 1);
  // A check-out that is no date gives zero nights rather than an error.
  EXPECT_EQ(bare.nights(), 0);
  EXPECT_EQ(booking({}).name(), "زبون");

  QList<ZvBooking> rows = {booking({{"status", "pending"}, {"customer_name", "سالم"}, {"booking_code", "ZV-1"}}),
                           booking({{"status", "confirmed"}}), booking({{"status", "completed"}}),
                           booking({{"status", "cancelled"}, {"cancelled_by", "provider"}}),
                           booking({{"status", "pending"}, {"paid_at", at(-5)}})};
  const auto count = [&](const QString &g) {
    return std::count_if(rows.begin(), rows.end(), [&](const ZvBooking &b) { return ZvHub::inGroup(b, g); });
  };
  EXPECT_EQ(count("all"), 5);
  EXPECT_EQ(count("fresh"), 1);
  EXPECT_EQ(count("paid"), 1);
  // Takes in the confirmed and the completed booking. The pending row with a payment counts under
  // "paid" and not under "fresh", so the four groups add up to the five rows.
  EXPECT_EQ(count("conf"), 2);
  EXPECT_EQ(count("closed"), 1);
  EXPECT_TRUE(ZvHub::matches(rows[0], "  ZV-1 "));
  EXPECT_TRUE(ZvHub::matches(rows[0], "سالم"));
  // The search trims the typed text but keeps its case.
  EXPECT_FALSE(ZvHub::matches(rows[0], "zv-1"));
}

TEST(ZvBookings, TimeLeftToPayAndAge) {
  // The pair is the sentence and an urgency level: 2 at 59 minutes or once the deadline has
  // passed, 1 at 125 and 300 minutes, 0 at 360.
  const auto left = [](int minutes) {
    return booking({{"status", "pending"}, {"accepted_at", at(-10)}, {"payment_deadline", at(minutes)}})
        .left(kNow);
  };
  EXPECT_EQ(left(59), (std::pair<QString, int>{"يدفع الزبون خلال 59 دقيقة", 2}));
  EXPECT_EQ(left(300), (std::pair<QString, int>{"يدفع الزبون خلال 5 ساعة", 1}));
  // 125 minutes split into 2 hours and 5 minutes; an even 300 above leaves the minutes out.
  EXPECT_EQ(left(125), (std::pair<QString, int>{"يدفع الزبون خلال 2 ساعة و5 دقيقة", 1}));
  EXPECT_EQ(left(360)->second, 0);
  EXPECT_EQ(left(-1), (std::pair<QString, int>{"انتهت مهلة الدفع", 2}));
  EXPECT_FALSE(booking({{"status", "pending"}}).left(kNow));

  // A time slightly ahead of now reads as "now", so a small clock difference never shows a
  // negative age.
  EXPECT_EQ(ZvHub::ago(kNow.addSecs(30), kNow), "الآن");
  EXPECT_EQ(ZvHub::ago(kNow.addSecs(-23 * 3600), kNow), "قبل 23 ساعة");
  // Hours are used up to 23; at exactly 24 the wording changes to days.
  EXPECT_EQ(ZvHub::ago(kNow.addSecs(-24 * 3600), kNow), "قبل 1 يوم");
  EXPECT_EQ(ZvHub::ago(std::nullopt, kNow), "—");
  EXPECT_EQ(ZvHub::m(150), "150.00 د.ل");
  // The hotel's own decimals and grouping leave the marketplace's amounts as they are.
  for (const auto &[group, decimals] : {std::pair{"comma", "3"}, {"space", "0"}}) {
    const test::ProfileNumbers numbers(QString::fromLatin1(group), QString::fromLatin1(decimals));
    EXPECT_EQ(ZvHub::m(1234.5), "1234.50 د.ل") << group;
  }
  // An instant, on the hotel's clock (UTC+2).
  EXPECT_EQ(ZvHub::dt(QDateTime(QDate(2026, 3, 4), QTime(7, 5), Qt::UTC)), "2026-03-04 09:05");
  // 23:05 UTC is already 01:05 on the next day at the hotel, so the date has to move with the
  // hour.
  EXPECT_EQ(ZvHub::dt(QDateTime(QDate(2026, 3, 3), QTime(23, 5), Qt::UTC)), "2026-03-04 01:05");
}

TEST(ZvBookings, PeriodBounds) {
  const auto [from, to] = ZvHub::bounds("prev", kNow);
  EXPECT_EQ(from.date(), QDate(2025, 12, 1));
  EXPECT_EQ(to->date(), QDate(2026, 1, 1));
  EXPECT_EQ(ZvHub::bounds("month", kNow).first, QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
  // The current month has no end, so callers must handle an empty second bound.
  EXPECT_FALSE(ZvHub::bounds("month", kNow).second);
  // Counted back from the moment, not from midnight: "7" starts on 8 January at 12:00 and "90" on
  // 17 October 2025 at 12:00.
  EXPECT_EQ(ZvHub::bounds("7", kNow).first, kNow.addDays(-7));
  EXPECT_EQ(ZvHub::bounds("90", kNow).first, kNow.addDays(-90));
}

} // namespace
