// The shift records read from the backend's replies, and the shift
// procedures as the service sends them.
#include "features/shifts/hotel_shifts_service.h"

#include "offline/reply.h"
#include "support/qstring_print.h"
#include "support/scripted_rpc.h"
#include "test_support.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Each case is a closure with its own expectations, run in turn by the loop at the end. An ASSERT
// inside a closure returns from that closure alone, so the cases after it still run.
TEST(ShiftRecords, ReadingRules) {
  struct Case {
    const char *name;
    std::function<void()> check;
  };
  const QList<Case> cases = {
      {"status and number default",
       [] {
         const HShiftRow r = HShiftRow::from(QJsonObject{{"id", "s1"}});
         EXPECT_EQ(r.status, u"open"_s);
         EXPECT_EQ(r.no, 0);
         EXPECT_EQ(r.shift.id, u"s1"_s);
         EXPECT_FALSE(r.diff || r.confirmedBy || r.closedBy || r.note || r.confirmedAt);
         EXPECT_TRUE(r.moves.isEmpty());
       }},
      {"expected of the wrong kind reads empty",
       [] {
         // A null, an array and a string stand for what may come in place of the map. The row is
         // still read and its total is 0, so one bad field does not cost the whole record.
         for (const QJsonValue &v : {QJsonValue(), QJsonValue(QJsonArray{1}), QJsonValue("x")}) {
           const HShiftRow r = HShiftRow::from(QJsonObject{{"expected", v}});
           EXPECT_TRUE(r.expected.isEmpty());
           EXPECT_EQ(r.expectedTotal(), 0);
         }
       }},
      {"amounts in thousandths, halves away from zero",
       [] {
         // 12.3456 is 12345.6 thousandths and rounds to 12346, whether it comes as a number or as
         // text. A null amount keeps its key with 0, and 0.0005 is exactly half a thousandth and
         // rounds up to 1.
         const HShiftRow r = HShiftRow::from(QJsonObject{
             {"expected",
              QJsonObject{
                  {"cash", 12.3456}, {"svc:sadad", "12.3456"}, {"svc:x", QJsonValue()}, {"z", -5}}},
             {"recv", QJsonObject{{"cash", 0.0005}}}});
         EXPECT_EQ(
             r.expected,
             (ShiftAmounts{
                 {u"cash"_s, 12346}, {u"svc:sadad"_s, 12346}, {u"svc:x"_s, 0}, {u"z"_s, -5000}}));
         // The total is a signed sum, 19692 here: a negative amount lowers it.
         EXPECT_EQ(r.expectedTotal(), 12346 + 12346 - 5000);
         EXPECT_EQ(amountOf(r.recv, u"cash"_s), 1);
         // recv holds cash alone; a key it lacks reads as 0.
         EXPECT_EQ(amountOf(r.recv, u"svc:sadad"_s), 0);
       }},
      {"diff absent is none, zero is zero",
       [] {
         // None and zero must stay apart, because the table shows a dash for a missing difference
         // and "لا فرق" for a zero one.
         EXPECT_FALSE(HShiftRow::from(QJsonObject{}).diff);
         EXPECT_EQ(HShiftRow::from(QJsonObject{{"diff", 0}}).diff, 0);
         EXPECT_EQ(HShiftRow::from(QJsonObject{{"diff", "-7.5"}}).diff, -7500);
       }},
      {"confirmed_at: not a date is none, UTC shown in local time",
       [] {
         EXPECT_FALSE(HShiftRow::from(QJsonObject{{"confirmed_at", "soon"}}).confirmedAt);
         const auto at =
             HShiftRow::from(QJsonObject{{"confirmed_at", "2026-03-10T21:30:00Z"}}).confirmedAt;
         // The lines below dereference the optional, so an empty one has to end the case here.
         ASSERT_TRUE(at);
         // QDateTime compares moments, so the equality below would also hold for a value left in
         // UTC. This line is what proves the conversion.
         EXPECT_EQ(at->timeSpec(), Qt::LocalTime);
         EXPECT_EQ(*at, QDateTime(QDate(2026, 3, 10), QTime(21, 30), Qt::UTC).toLocalTime());
       }},
      {"can_act only for a literal true",
       [] {
         EXPECT_TRUE(HShiftList::from(QJsonObject{{"can_act", true}}).canAct);
         // Text, a number and null all leave the right off, so a loosely typed reply does not
         // grant it.
         for (const QJsonValue &v : {QJsonValue("true"), QJsonValue(1), QJsonValue()})
           EXPECT_FALSE(HShiftList::from(QJsonObject{{"can_act", v}}).canAct);
       }},
      {"shifts missing: an empty list with the reply's right",
       [] {
         const HShiftList l = HShiftList::from(QJsonObject{{"can_act", true}});
         EXPECT_TRUE(l.canAct);
         EXPECT_TRUE(l.shifts.isEmpty());
       }},
      {"a reply that is not a map fails",
       [] {
         // An empty map reads as a record of defaults, as above, but a null or an array throws
         // instead of passing for an empty shift or list.
         EXPECT_THROW(HShiftRow::from(QJsonValue()), reply::FormatError);
         EXPECT_THROW(HShiftList::from(QJsonArray{}), reply::FormatError);
       }},
  };
  for (const Case &c : cases) {
    // Puts the case's name into the message of a failure inside its closure.
    SCOPED_TRACE(c.name);
    c.check();
  }
}

TEST(HotelShiftsService, SendsTheProceduresParameters) {
  test::ScriptedRpc rpc;
  rpc.reply(u"hotel_shift_track"_s,
            QJsonObject{{"can_act", true},
                        {"shifts", QJsonArray{QJsonObject{{"id", "a"}, {"status", "pending"}}}}});
  const HShiftList l =
      test::await(HotelShiftsService::list(u"p1"_s, QDate(2026, 3, 4), QDate(2026, 3, 10)));
  // The whole map is compared, so an extra or a missing parameter fails too. Dates go as
  // year-month-day text, and with no outlet chosen p_outlet is sent as an explicit null.
  EXPECT_EQ(rpc.last(u"hotel_shift_track"_s), (QJsonObject{{"p_pid", "p1"},
                                                           {"p_from", "2026-03-04"},
                                                           {"p_to", "2026-03-10"},
                                                           {"p_outlet", QJsonValue()}}));
  ASSERT_EQ(l.shifts.size(), 1);
  EXPECT_EQ(l.shifts[0].status, u"pending"_s);

  rpc.reply(u"hotel_shift_confirm"_s, QJsonObject{{"id", "a"}, {"status", "confirmed"}});
  // Amounts are held in thousandths and sent in whole units: 1250500 goes out as 1250.5 and -5000
  // as -5.
  test::await(HotelShiftsService::confirm(
      u"a"_s, {{u"cash"_s, 1250500}, {u"svc:sadad"_s, 0}, {u"svc:x"_s, -5000}}, u""_s));
  const QJsonObject sent = rpc.last(u"hotel_shift_confirm"_s);
  EXPECT_EQ(sent.value("p_shift"), "a");
  EXPECT_EQ(sent.value("p_note"), "");
  const QJsonObject recv = sent.value("p_recv").toObject();
  EXPECT_DOUBLE_EQ(recv.value("cash").toDouble(), 1250.5);
  EXPECT_TRUE(recv.value("svc:sadad").isDouble());
  EXPECT_DOUBLE_EQ(recv.value("svc:sadad").toDouble(), 0.0);
  EXPECT_DOUBLE_EQ(recv.value("svc:x").toDouble(), -5.0);

  // Here a null reply is a valid answer, no current shift, and comes back as an empty optional.
  rpc.reply(u"hotel_reception_shift_current"_s, QJsonValue());
  EXPECT_FALSE(test::await(HotelShiftsService::receptionCurrent(u"p1"_s)));
  rpc.reply(u"hotel_reception_shift_current"_s, QJsonObject{{"id", "r"}, {"no", 7}});
  EXPECT_EQ(test::await(HotelShiftsService::receptionCurrent(u"p1"_s))->no, 7);

  rpc.reply(u"hotel_shift_view"_s, QJsonValue());
  // The same null is an error for a view, which has to return a shift.
  EXPECT_THROW(test::await(HotelShiftsService::view(u"a"_s)), reply::FormatError);

  rpc.reply(u"hotel_my_name"_s, u"  سالم  "_s);
  EXPECT_EQ(test::await(HotelShiftsService::myName(u"p1"_s)), u"سالم"_s);
  rpc.reply(u"hotel_my_name"_s, QJsonValue());
  EXPECT_EQ(test::await(HotelShiftsService::myName(u"p1"_s)), u""_s);
  // A refused call gives an empty name, like a null reply, and does not throw, so a caller needs
  // no handling of its own for a name it could not read.
  rpc.refuse(u"hotel_my_name"_s, u"no"_s, u"OFFLINE"_s);
  EXPECT_EQ(test::await(HotelShiftsService::myName(u"p1"_s)), u""_s);
}

} // namespace
