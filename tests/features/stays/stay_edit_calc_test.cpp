/*
 * Checks the stay-edit calculation on inputs built in memory: the amounts, labels and refusals a
 * preview shows for extending, shortening, changing room and cancelling. Each test builds a stay
 * with inputs(), picks an edit with mode(), and reads the resulting preview by field or by row
 * label. Inputs changed after inputs() returns need another settle() when derived values such as
 * the allowed modes depend on them. Dates are offsets from one fixed business date, so the results
 * do not depend on the day the tests run.
 */
#include "features/stays/stay_edit_service.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Expected dates are written out from this day: a stay of inputs(1, 3, ...) runs from 2024-05-11
// to 2024-05-14.
const QDate kToday(2024, 5, 10);

// A stay of room 101 (type "t100", 100 a night) around the business date.
StayEditInputs inputs(int inOffset, int nights, double total, const QString &status = "confirmed",
                      double paid = 0) {
  StayEditInputs in;
  in.providerId = "h";
  in.roomLabel = "غرفة 101";
  in.today = kToday;
  in.currency = "د.ل";
  // The money received goes in the account while the stay row's own paid column stays 0, so a test
  // that expects a paid amount to count also shows that it comes from the account.
  in.account.received = paid;
  in.roomTypes = {Row{{"id", "t100"}, {"name", "مزدوجة"}, {"price_per_night", 100.0}},
                  Row{{"id", "t150"}, {"name", "جناح"}, {"price_per_night", 150.0}}};
  // Both free rooms are of type t150. The stay's own type t100 has none, and the room-change test
  // relies on that for its refusal.
  in.freeRooms = {Row{{"id", "r201"}, {"room_number", "201"}, {"room_type_id", "t150"}},
                  Row{{"id", "r202"}, {"room_number", "202"}, {"room_type_id", "t150"}}};
  in.stay = Row{{"id", "s1"},
                {"room_type_id", "t100"},
                {"room_id", "r101"},
                {"check_in", kToday.addDays(inOffset).toString(Qt::ISODate)},
                {"check_out", kToday.addDays(inOffset + nights).toString(Qt::ISODate)},
                {"status", status},
                {"total", total},
                {"paid", 0.0},
                {"source", "internal"}};
  in.settle();
  return in;
}

QString row(const StayEditPreview &p, const QString &label) {
  for (const StayPreviewRow &r : p.rows)
    if (r.label == label) return r.value + (r.red ? " [red]" : "");
  return "<none>";
}

// Takes the state by value because computeStayEdit may write to it, for example the room it
// selects. A test that needs that write calls computeStayEdit directly.
StayEditPreview preview(const StayEditInputs &in, StayEditState s) {
  return computeStayEdit(in, s);
}

// The count is set for both extending and shortening, and the mode decides which one matters. The
// selected type starts as the stay's own.
StayEditState mode(const QString &m, int count = 1) {
  StayEditState s;
  s.mode = m;
  s.extendCount = s.shortenCount = count;
  s.selectedType = "t100";
  return s;
}

} // namespace

TEST(StayEditCalc, ExtendAddsNightsAtTheStayRate) {
  // Three nights for 300 give a rate of 100, so two more add 200 and make 500. With 300 received,
  // 200 is left to pay.
  const StayEditInputs in = inputs(1, 3, 300, "confirmed", 300);
  const StayEditPreview p = preview(in, mode("extend", 2));
  EXPECT_EQ(row(p, "الليالي"), "3 ← 5");
  EXPECT_EQ(row(p, "المغادرة الجديدة"), "2024-05-16");
  EXPECT_EQ(row(p, "قيمة الإضافة"), "+ 200 د.ل");
  EXPECT_EQ(row(p, "الإجمالي الجديد"), "500 د.ل");
  EXPECT_EQ(row(p, "المتبقي على النزيل"), "200 د.ل");
  EXPECT_FALSE(p.message);
  EXPECT_EQ(p.summary, "تمديد 2 ليلة حتى 2024-05-16");
}

TEST(StayEditCalc, ExtensionStopsAtTheNextStayOfTheRoom) {
  StayEditInputs in = inputs(1, 3, 300);
  // The stay ends on 2024-05-14, so one more night ends on the very day the next guest arrives,
  // which is allowed. A second night would overlap.
  in.nextConflict = QDate(2024, 5, 15); // one day after check-out
  EXPECT_FALSE(preview(in, mode("extend", 1)).message);
  EXPECT_EQ(preview(in, mode("extend", 2)).message,
            "الغرفة محجوزة لنزيل آخر من 2024-05-15. أقصى تمديد 1 ليلة، أو انقل النزيل إلى غرفة "
            "أخرى.");
  in.nextConflict.reset();
  // With no later stay in the room, the limit on one extension is 365 nights.
  EXPECT_FALSE(preview(in, mode("extend", 365)).message);
  EXPECT_TRUE(preview(in, mode("extend", 366)).message);
}

TEST(StayEditCalc, ShortenLimitsAndEarlyCheckOutFee) {
  // Before arrival at least one night must remain: a four-night stay can lose three, and the
  // one-night stay below can lose none.
  const StayEditInputs future = inputs(2, 4, 400);
  EXPECT_FALSE(preview(future, mode("shorten", 3)).message);
  EXPECT_EQ(preview(future, mode("shorten", 4)).message, "أقصى تقصير 3 ليالٍ.");
  EXPECT_EQ(row(preview(future, mode("shorten", 1)), "رسم المغادرة المبكرة"), "0 (قبل الوصول)");
  EXPECT_EQ(preview(inputs(2, 1, 100), mode("shorten", 1)).message,
            "لا يمكن تقصير الإقامة أكثر. لإنهائها استخدم المغادرة أو الإلغاء.");

  // The stay runs from 2024-05-09 to 2024-05-14. Removing two nights takes off 200, and the one
  // early night adds back a fee of 100, so the total is 400; with 200 received, 200 remains.
  StayEditInputs inHouse = inputs(-1, 5, 500, "in_house", 200);
  inHouse.earlyNights = 1;
  const StayEditPreview p = preview(inHouse, mode("shorten", 2));
  EXPECT_DOUBLE_EQ(p.newTotal, 500 - 200 + 100);
  EXPECT_DOUBLE_EQ(p.fee, 100);
  EXPECT_EQ(row(p, "رسم المغادرة المبكرة"), "100 د.ل (1 ليلة)");
  EXPECT_EQ(row(p, "خصم الليالي المحذوفة"), "− 200 د.ل [red]");
  EXPECT_EQ(row(p, "المتبقي على النزيل"), "200 د.ل");
  // In house, today + 1 is the earliest end: 3 nights can go.
  EXPECT_EQ(preview(inHouse, mode("shorten", 4)).message, "أقصى تقصير 3 ليالٍ.");
}

TEST(StayEditCalc, RoomChangeKeepsTheStayDiscount) {
  StayEditInputs in = inputs(1, 2, 180); // rate 90 on a type priced 100
  StayEditState s = mode("room");
  s.selectedType = "t150";
  const StayEditPreview p = computeStayEdit(in, s);
  EXPECT_EQ(row(p, "النوع"), "مزدوجة ← جناح");
  EXPECT_EQ(row(p, "فرق السعر"), "+ 90 د.ل"); // (135 − 90) × 2
  EXPECT_DOUBLE_EQ(p.newTotal, 270);
  // The calculation filled in the first free room of the chosen type, writing it into the caller's
  // state.
  EXPECT_EQ(s.selectedRoom, "r201");
  EXPECT_EQ(p.summary, "من غرفة 101 إلى غرفة 201");

  s.selectedType = "t100"; // no free room of the stay's own type
  // Clears the room picked by the previous calculation, so r201 does not carry over into a type
  // that has no free room.
  s.selectedRoom.reset();
  const StayEditPreview none = computeStayEdit(in, s);
  EXPECT_EQ(none.message, "لا توجد غرفة خالية من هذا النوع طوال فترة الإقامة.");
  EXPECT_EQ(none.summary, "من غرفة 101 إلى غرفة —");

  // In house: only the nights left from today change price; a cheaper type refunds.
  StayEditInputs inHouse = inputs(-2, 5, 750, "in_house");
  // The two prices are swapped, so the type with id t150 now costs 100 and is the cheaper one. The
  // stay runs from 2024-05-08 to 2024-05-13 at 150 a night; three nights are left from today, and
  // (100 − 150) × 3 gives −150.
  inHouse.roomTypes[1]["price_per_night"] = 100.0;
  inHouse.roomTypes[0]["price_per_night"] = 150.0;
  inHouse.settle();
  s.selectedType = "t150";
  const StayEditPreview cheaper = computeStayEdit(inHouse, s);
  EXPECT_EQ(row(cheaper, "الليالي المتبقية"), "3");
  EXPECT_EQ(row(cheaper, "فرق السعر"), "− 150 د.ل [red]");

  // A type without a price: the stay's total goes to 0, never a hair below it.
  StayEditInputs free = inputs(1, 3, 100);
  // 100 over three nights is a rate with no exact binary value, so removing it night by night
  // could miss zero by a rounding error.
  free.roomTypes[1]["price_per_night"] = 0.0;
  s.selectedType = "t150";
  s.selectedRoom.reset();
  const StayEditPreview toFree = computeStayEdit(free, s);
  EXPECT_EQ(toFree.newTotal, 0.0);
  // Negative zero compares equal to 0.0, so the equality above would let it through; only the sign
  // bit tells them apart.
  EXPECT_FALSE(std::signbit(toFree.newTotal));
}

TEST(StayEditCalc, CancelFeeFollowsThePolicyAndTheTypedFee) {
  struct Case {
    const char *what;
    int daysToArrival;
    QString policy;
    QString fee;
    QString reason;
    double expectedFee;
    // Empty when the edit is accepted; otherwise the exact refusal shown.
    std::optional<QString> message;
  };
  const QString needReason = "اكتب سبب تعديل الرسم ليُسجَّل.";
  const QString outOfRange = "الرسم يجب أن يكون بين 0 وإجمالي الإقامة 300 د.ل.";
  // The stay costs 300 for three nights, so the policy fee is one night, 100, and cancelling is
  // free from three days before arrival, that day included. A typed fee that is unreadable or out
  // of range falls back to 100 and is refused. One that is readable but lacks a long enough reason
  // still shows its own amount, as 50.5 does. The comma counts as a decimal point.
  const Case cases[] = {
      {"free, early", 5, "free_before_days", "", "", 0, {}},
      {"free, on the day limit", 3, "free_before_days", "", "", 0, {}},
      {"free, too late", 2, "free_before_days", "", "", 100, {}},
      {"no refund", 10, "no_refund", "", "", 100, {}},
      {"unknown policy", 10, "", "", "", 100, {}},
      {"free any time", 0, "free_anytime", "", "", 0, {}},
      {"typed equal within tolerance", 10, "no_refund", "100.005", "", 100.005, {}},
      {"typed, short reason", 10, "no_refund", "50,5", "ab", 50.5, needReason},
      {"typed with reason", 10, "no_refund", "50,5", "طلب المدير", 50.5, {}},
      {"negative fee", 10, "no_refund", "-1", "سبب كاف", 100, outOfRange},
      {"fee above total", 10, "no_refund", "300.5", "سبب كاف", 100, outOfRange},
      {"fee equal to total", 10, "no_refund", "300", "سبب كاف", 300, {}},
      {"not a number", 10, "no_refund", "abc", "سبب كاف", 100,
       "اكتب الرسم رقمًا، أو اتركه فارغًا لتطبيق سياسة المنشأة."},
      {"infinite", 10, "no_refund", "inf", "سبب كاف", 100,
       "اكتب الرسم رقمًا، أو اتركه فارغًا لتطبيق سياسة المنشأة."},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    StayEditInputs in = inputs(k.daysToArrival, 3, 300, "confirmed", 250);
    // Typed fees count only with this permission; the next test leaves it unset and has its typed
    // 999 ignored.
    in.canOverrideFee = true;
    in.policy = {3, k.policy};
    StayEditState s = mode("cancel");
    s.feeText = k.fee;
    s.reasonText = k.reason;
    const StayEditPreview p = computeStayEdit(in, s);
    EXPECT_NEAR(p.fee, k.expectedFee, 1e-9) << k.what;
    EXPECT_EQ(p.message, k.message) << k.what;
    // The refund is what was received less the fee, and never negative: a fee of 100 returns 150
    // of the 250, and a fee of 300 returns 0.
    EXPECT_NEAR(p.refund, std::max(0.0, 250 - p.fee), 1e-9) << k.what;
    EXPECT_LE(p.refund, in.paid()) << k.what;
    // After a cancellation the fee is all that the stay still costs.
    EXPECT_DOUBLE_EQ(p.newTotal, p.fee) << k.what;
  }
}

TEST(StayEditCalc, CancelRowsAndWhoMayTypeAFee) {
  StayEditInputs in = inputs(5, 3, 300, "confirmed", 0);
  in.policy = {3, "free_before_days"};
  StayEditState s = mode("cancel");
  s.feeText = "999"; // ignored: this user may not type a fee
  const StayEditPreview p = computeStayEdit(in, s);
  EXPECT_FALSE(p.message);
  EXPECT_EQ(row(p, "سياسة المنشأة"), "مجاني قبل 3 أيام");
  EXPECT_EQ(row(p, "الوصول بعد"), "5 يوم");
  EXPECT_EQ(row(p, "الرسم المعتمد"), "0 د.ل");
  EXPECT_EQ(row(p, "يُسترد للنزيل"), "0 د.ل");
  EXPECT_EQ(p.summary, "إلغاء الحجز — رسم 0 واسترداد 0");
}

TEST(StayEditCalc, ModesNightsAndAmounts) {
  EXPECT_EQ(inputs(1, 2, 200).modes, QStringList({"extend", "shorten", "room", "cancel"}));
  // A guest already in house can no longer cancel.
  EXPECT_EQ(inputs(-1, 2, 200, "in_house").modes, QStringList({"extend", "shorten", "room"}));
  StayEditInputs platform = inputs(1, 2, 200);
  // A stay from the platform source loses cancellation as well, although it is still confirmed.
  // The modes are derived, so settle() has to run after the source changes.
  platform.stay["source"] = "platform";
  platform.settle();
  EXPECT_FALSE(platform.modes.contains("cancel"));
  // Arrival and departure fall on the same day here, yet the stay counts as one night.
  EXPECT_EQ(inputs(1, 0, 200).nights, 1);
}
