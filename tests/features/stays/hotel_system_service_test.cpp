/*
 * Exercises the hotel system service against a local replica: rooms, stays, bookings, payments,
 * charges, expenses, settings and day closes. Each test starts from the small hotel that DeskTest
 * stores, then seeds rows with put() or writes through the service, and reads the result back
 * through the service or LocalDb. The calls are coroutines that test::await runs to their end,
 * while codeOf turns an expected BackendError into its code, "" meaning success. Where input must
 * be refused before it is written, the outbox count is also compared with the one taken
 * beforehand. Day boundaries are checked against the hotel's clock at UTC+2, and the look-back
 * windows against dates counted from the current day.
 */
#include "features/stays/hotel_system_service.h"

#include "desk_fixture.h"

#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/service_values.h"
#include "support/time_zone.h"

#include <QJsonArray>
#include <QScopeGuard>

#include <cmath>
#include <limits>

using namespace desk;
using HSS = HotelSystemService;

namespace {

// Adds a stay with a fixed guest, type and total, so a test names only what it varies. The room
// argument overwrites o.roomId, so a room set in the options has no effect; nullopt stores a stay
// without a room.
QCoro::Task<QString> newStay(QString in, QString out, std::optional<QString> room,
                             QString status = "confirmed", AddStayOptions o = {}) {
  o.roomId = room;
  return HSS::addStay(QDate::fromString(in, "yyyy-MM-dd"), QDate::fromString(out, "yyyy-MM-dd"),
                      "سالم", std::nullopt, kHotel, "t-double", 300, "internal", status, o);
}

} // namespace

class HotelSystemServiceTest : public DeskTest {};

TEST_F(HotelSystemServiceTest, RoomsAndTypesReadInTheirOrder) {
  // Added last but expected first, which shows that the order does not come from insertion. The
  // other hotel's room, also on floor 0, must not appear.
  room("r001", "001", "t-single", 0);
  put("hotel_rooms", {{"id", "x"},
                      {"provider_id", kOtherHotel},
                      {"room_type_id", "t"},
                      {"room_number", "1"},
                      {"floor", 0}});
  QStringList numbers;
  for (const Row &r : test::await(HSS::fetchRooms(kHotel)))
    numbers << r.value("room_number").toString();
  EXPECT_EQ(numbers, (QStringList{"001", "101", "102", "201"}));

  const Rows types = test::await(HSS::fetchRoomTypes(kHotel));
  // The inactive t-old is left out, and t-single at 90 a night comes before t-double at 150.
  ASSERT_EQ(types.size(), 2);
  EXPECT_EQ(types[0].value("id").toString(), "t-single");
  const auto names = test::await(HSS::fetchRoomTypeNames(kHotel));
  // The name map keeps the inactive type, so a stay that refers to it can still be shown with its
  // name.
  EXPECT_EQ(names.size(), 3);
  EXPECT_EQ(names.value("t-old"), "قديمة");
}

TEST_F(HotelSystemServiceTest, AddStayStoresOnlyGivenOptionalColumns) {
  const QString id = test::await(newStay("2024-05-01", "2024-05-04", std::nullopt));
  const Row stored = doc("hotel_stays", id);
  EXPECT_EQ(stored.value("provider_id").toString(), kHotel);
  // A missing room is stored as null, whereas the document number and discount note below must not
  // be in the row at all.
  EXPECT_TRUE(stored.value("room_id").isNull());
  EXPECT_EQ(stored.value("check_out").toString(), "2024-05-04");
  EXPECT_FALSE(stored.contains("doc_number"));
  EXPECT_FALSE(stored.contains("discount_note"));
  // The default of 0 lets this pass whether the column is absent or holds zero.
  EXPECT_DOUBLE_EQ(stored.value("discount_percent").toDouble(0), 0);

  AddStayOptions o;
  o.docType = "id_card";
  o.docNumber = "A123";
  o.discountPercent = 10;
  o.discountNote = "عقد";
  o.groupId = "g1";
  o.paid = 50;
  const Row full =
      doc("hotel_stays", test::await(newStay("2024-06-01", "2024-06-02", "r101", "confirmed", o)));
  EXPECT_EQ(full.value("doc_type").toString(), "id_card");
  EXPECT_EQ(full.value("doc_number").toString(), "A123");
  EXPECT_DOUBLE_EQ(full.value("discount_percent").toDouble(), 10);
  EXPECT_EQ(full.value("group_id").toString(), "g1");
  EXPECT_DOUBLE_EQ(full.value("paid").toDouble(), 50);
}

// A stay occupies its room from the arrival day up to, but not including, the departure day.
// Overlap is refused with 23P01, PostgreSQL's exclusion violation.
TEST_F(HotelSystemServiceTest, OverlappingStaysOfARoomAreRefused) {
  ASSERT_EQ(codeOf(newStay("2024-05-01", "2024-05-04", "r101")), "");
  // The cases build on each other, because an accepted stay remains in the replica. The third, 4
  // to 6 May, can pass only because the first, 3 to 6 May, was refused and left nothing behind.
  // The last has no room and so cannot collide, though its dates lie inside the first stay.
  struct Case {
    const char *in, *out;
    std::optional<QString> room;
    const char *status;
    const char *code;
  } cases[] = {
      {"2024-05-03", "2024-05-06", "r101", "confirmed", "23P01"},
      {"2024-04-28", "2024-05-02", "r101", "in_house", "23P01"},
      {"2024-05-04", "2024-05-06", "r101", "confirmed", ""}, // arrives as the other leaves
      {"2024-04-29", "2024-05-01", "r101", "confirmed", ""},
      {"2024-05-02", "2024-05-03", "r102", "confirmed", ""},
      {"2024-05-02", "2024-05-03", std::nullopt, "confirmed", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << ".." << c.out << " " << c.status);
    EXPECT_EQ(codeOf(newStay(c.in, c.out, c.room, c.status)), c.code) << c.in << " " << c.status;
  }
}

TEST_F(HotelSystemServiceTest, BadStayInputIsRefusedBeforeAnythingIsWritten) {
  const int queued = LocalDb::outboxCount();
  const auto add = [](const char *in, const char *out, double total, double paid = 0) {
    AddStayOptions o;
    o.paid = paid;
    return HSS::addStay(QDate::fromString(in, "yyyy-MM-dd"), QDate::fromString(out, "yyyy-MM-dd"),
                        "ضيف", std::nullopt, kHotel, "t-double", total, "internal", "confirmed", o);
  };
  EXPECT_EQ(codeOf(add("2024-05-04", "2024-05-01", 300)), "23514");
  EXPECT_EQ(codeOf(add("2024-05-01", "2024-05-04", -1)), "23514");
  // NaN compares false with every number, so a check for a negative total would not catch it by
  // itself.
  EXPECT_EQ(codeOf(add("2024-05-01", "2024-05-04", std::nan(""))), "23514");
  EXPECT_EQ(codeOf(add("2024-05-01", "2024-05-04", 300, -5)), "23514");
  // "bad" does not parse, so the service receives an invalid QDate.
  EXPECT_EQ(codeOf(add("2024-05-01", "bad", 300)), "23514");
  // A refusal must come before both writes: no outbox entry to send and no stay in the replica.
  EXPECT_EQ(LocalDb::outboxCount(), queued);
  EXPECT_TRUE(LocalDb::all("hotel_stays").isEmpty());
}

TEST_F(HotelSystemServiceTest, CompanionsGuestDetailsAndStayUpdates) {
  const QString id = stay("r101", "2024-05-01", "2024-05-04");
  // Positions are given from the order of this list and start at 1. The second companion has an
  // empty document number, which must end up absent or null, not as an empty string.
  test::await(HSS::addStayGuests(kHotel, id, {{"أحمد", "P1"}, {"منى", ""}, {"علي", "P3"}}));
  const Rows guests = test::await(HSS::fetchStayGuests(id));
  ASSERT_EQ(guests.size(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(guests[i].value("position").toInt(), i + 1);
  EXPECT_FALSE(guests[1].contains("doc_number") && !guests[1].value("doc_number").isNull());
  const int queued = LocalDb::outboxCount();
  // An empty companion list is accepted but must not queue an entry.
  test::await(HSS::addStayGuests(kHotel, id, {}));
  EXPECT_EQ(LocalDb::outboxCount(), queued);

  // Stores a picture path first, so that the next call, which passes no path, can be seen to leave
  // it alone.
  test::await(HSS::updateStay(id, Row{{"doc_image_path", "old.jpg"}}));
  // Empty strings clear their columns to null, as the phone and document number show; leaving out
  // the last argument means keeping the picture.
  test::await(HSS::saveGuestDetails(id, "", "passport", "", "سالم علي", "", ""));
  Row detail = test::await(HSS::fetchStayDetail(id));
  EXPECT_TRUE(detail.value("guest_phone").isNull());
  EXPECT_TRUE(detail.value("doc_number").isNull());
  EXPECT_EQ(detail.value("guest_name").toString(), "سالم علي");
  EXPECT_EQ(detail.value("doc_image_path").toString(), "old.jpg");
  test::await(HSS::saveGuestDetails(id, "N9", "id_card", "a@b.ly", "سالم", "ليبي", "0912",
                                    QString("new.jpg")));
  detail = test::await(HSS::fetchStayDetail(id));
  EXPECT_EQ(detail.value("guest_phone").toString(), "0912");
  EXPECT_EQ(detail.value("doc_image_path").toString(), "new.jpg");

  // Asking for one stay that does not exist fails with PGRST116, PostgREST's code for a single-row
  // request that did not match exactly one row. Asking for the companions of an unknown stay gives
  // an empty list instead, as the end of this test shows.
  EXPECT_EQ(codeOf(HSS::fetchStayDetail(newId())), "PGRST116");
  // Updates are held to the same rules as new stays: leaving before arriving and a negative total
  // both give 23514.
  EXPECT_EQ(
      codeOf(HSS::updateStay(id, Row{{"check_in", "2024-05-09"}, {"check_out", "2024-05-02"}})),
      "23514");
  EXPECT_EQ(codeOf(HSS::updateStay(id, Row{{"total", -3}})), "23514");
  EXPECT_TRUE(test::await(HSS::fetchStayGuests(newId())).isEmpty());
}

TEST_F(HotelSystemServiceTest, RoomsAddAndStatus) {
  test::await(HSS::addRoom(kHotel, "t-single", "202", 2));
  // Room 202 already exists on floor 2, and asking for it on floor 3 is still refused, so the
  // floor does not make a number distinct. 23505 is PostgreSQL's unique violation.
  EXPECT_EQ(codeOf(HSS::addRoom(kHotel, "t-single", "202", 3)), "23505");
  test::await(HSS::setRoomStatus("r101", "cleaning"));
  QMap<QString, QString> status;
  for (const Row &r : test::await(HSS::fetchRooms(kHotel)))
    status.insert(r.value("room_number").toString(), r.value("status").toString());
  // addRoom was given no status, so a new room must start as available.
  EXPECT_EQ(status.value("202"), "available");
  EXPECT_EQ(status.value("101"), "cleaning");
}

TEST_F(HotelSystemServiceTest, StayAndBookingWindows) {
  // The window reaches back 60 days by departure: a stay that left 60 days ago is listed and one
  // that left 61 days ago is not, however early both arrived.
  stay("r101", "2024-01-01", localDateDaysAgo(60));
  stay("r102", "2024-01-01", localDateDaysAgo(61));
  EXPECT_EQ(test::await(HSS::fetchStays(kHotel)).size(), 1);

  const QDateTime t0 = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
  // The three are created at 10:00, 11:00 and 12:00 UTC, which the time windows below depend on.
  for (int i = 0; i < 3; ++i)
    put("bookings", {{"id", QString("b%1").arg(i)},
                     {"provider_id", kHotel},
                     {"room_type_id", "t-double"},
                     {"status", "pending"},
                     {"check_in", localDateDaysAgo(-2)},
                     {"check_out", localDateDaysAgo(i - 1)},
                     {"created_at", iso(t0.addSecs(3600 * i))}});
  // This booking has no room type and must not be counted, although its departure in three days
  // would otherwise qualify.
  put("bookings", {{"id", "b-notype"},
                   {"provider_id", kHotel},
                   {"room_type_id", QJsonValue()},
                   {"status", "pending"},
                   {"check_out", localDateDaysAgo(-3)},
                   {"created_at", iso(t0)}});
  // b0 leaves tomorrow, b1 today, b2 yesterday: all within a day.
  EXPECT_EQ(test::await(HSS::fetchPlatformBookings(kHotel)).size(), 3);
  // Starting one second after 10:00 drops b0 and leaves b1 and b2, newest first.
  const Rows since = test::await(HSS::fetchZvBookings(kHotel, t0.addSecs(1)));
  ASSERT_EQ(since.size(), 2);
  EXPECT_EQ(since[0].value("id").toString(), "b2");
  // b0 sits exactly on the start of this window and b1 exactly on its end. A count of one means
  // only one of the two ends is included; b-notype, also at the start, is still left out.
  EXPECT_EQ(test::await(HSS::fetchZvBookings(kHotel, t0, t0.addSecs(3600))).size(), 1);
}

TEST_F(HotelSystemServiceTest, CommissionRateReadsTextAndNumbers) {
  // There is no provider row yet, which must read as no rate.
  EXPECT_FALSE(test::await(HSS::fetchCommissionRate(kHotel)));
  // The rate may be stored as text or as a number, and both must read as the same kind of value.
  // Each later put reuses the provider's id and so replaces this row.
  put("providers", {{"id", kHotel}, {"commission_rate", "10"}});
  EXPECT_EQ(test::await(HSS::fetchCommissionRate(kHotel)), 10.0);
  put("providers", {{"id", kHotel}, {"commission_rate", 7.5}});
  EXPECT_EQ(test::await(HSS::fetchCommissionRate(kHotel)), 7.5);
  // Text that is not a number gives no rate, just like a missing provider.
  put("providers", {{"id", kHotel}, {"commission_rate", "ten"}});
  EXPECT_FALSE(test::await(HSS::fetchCommissionRate(kHotel)));
}

TEST_F(HotelSystemServiceTest, DocumentPhotoIsKeptLocallyUnderHotelAndStay) {
  // The length is given outright: four leading bytes and the five letters of "photo" make 9.
  const QByteArray jpeg("\xff\xd8\xff\xe0photo", 9);
  const QString path = test::await(HSS::uploadDocImage(kHotel, "s1", jpeg));
  // The returned path is built from hotel and stay, and the same string is what the download
  // takes.
  EXPECT_EQ(path, kHotel + "/s1.jpg");
  EXPECT_EQ(test::await(HSS::downloadDocImage(path)), jpeg);
}

TEST_F(HotelSystemServiceTest, BusinessClockIsFixedAtUtcPlusTwo) {
  const auto at = [](const char *iso) { return QDateTime::fromString(iso, Qt::ISODate); };
  // 23:30 UTC is already 01:30 on the 10th at the hotel, while 21:59 UTC is 23:59 on the 9th.
  // Midnight of the 10th is therefore 22:00 UTC the evening before.
  EXPECT_EQ(HSS::tripoliTodayAt(at("2024-03-09T23:30:00Z")), QDate(2024, 3, 10));
  EXPECT_EQ(HSS::tripoliTodayAt(at("2024-03-09T21:59:00Z")), QDate(2024, 3, 9));
  EXPECT_EQ(HSS::tripoliStartUtc(QDate(2024, 3, 10)), at("2024-03-09T22:00:00Z"));
}

TEST_F(HotelSystemServiceTest, ReceiptsAndExtrasOfAHotelDay) {
  // Midnight at the start of 10 March on the hotel's clock, written in UTC.
  const QDateTime start = QDateTime(QDate(2024, 3, 9), QTime(22, 0), Qt::UTC);
  // Methods are gathered into groups: pos 50 and card_online 20 make card 70, bank 30 and edfali
  // 10 make other 40. The 500 on agency credit must appear in none of them.
  const std::pair<const char *, double> paid[] = {{"cash", 100},       {"pos", 50},
                                                  {"card_online", 20}, {"bank", 30},
                                                  {"edfali", 10},      {"agency_credit", 500}};
  int n = 0;
  for (const auto &[method, amount] : paid)
    put("hotel_payments", {{"id", newId()},
                           {"provider_id", kHotel},
                           {"stay_id", "s"},
                           {"method", method},
                           {"amount", amount},
                           {"created_at", iso(start.addSecs(60 * n++))}});
  // Just before the day and at its end: not counted.
  put("hotel_payments", {{"id", newId()},
                         {"provider_id", kHotel},
                         {"method", "cash"},
                         {"amount", 7.0},
                         {"created_at", iso(start.addSecs(-60))}});
  put("hotel_payments", {{"id", newId()},
                         {"provider_id", kHotel},
                         {"method", "cash"},
                         {"amount", 9.0},
                         {"created_at", iso(start.addSecs(24 * 3600))}});
  // A charge exactly at the start belongs to the day, while the payment at its end did not: the
  // start is included and the end is not.
  put("hotel_folio_charges",
      {{"id", newId()}, {"provider_id", kHotel}, {"amount", 12.5}, {"created_at", iso(start)}});
  // A charge with a null amount must add nothing, leaving the day's extras at 12.5.
  put("hotel_folio_charges", {{"id", newId()},
                              {"provider_id", kHotel},
                              {"amount", QJsonValue()},
                              {"created_at", iso(start.addSecs(5))}});

  const auto receipts = test::await(HSS::fetchReceiptsByMethod(kHotel, QDate(2024, 3, 10)));
  EXPECT_EQ(receipts, (QMap<QString, double>{{"cash", 100}, {"card", 70}, {"other", 40}}));
  EXPECT_DOUBLE_EQ(test::await(HSS::fetchExtrasForDay(kHotel, QDate(2024, 3, 10))), 12.5);
  // The 7 paid at 21:59 UTC falls in the last minute of 9 March, so it is counted there.
  EXPECT_EQ(test::await(HSS::fetchReceiptsByMethod(kHotel, QDate(2024, 3, 9))),
            (QMap<QString, double>{{"cash", 7}}));
}

TEST_F(HotelSystemServiceTest, PaymentsAndChargesOfAFolio) {
  test::await(HSS::addPayment(kHotel, "s1", "cash", std::nullopt, 100));
  test::await(HSS::addPayment(kHotel, "s1", "agency_credit", QString("ag1"), 40));
  test::await(HSS::addCharge(kHotel, "s1", "minibar", "", 15));
  // This belongs to another folio: fetchCharges("s1") must skip it, while fetchAllCharges counts
  // it.
  test::await(HSS::addCharge(kHotel, "s2", "laundry", "قميص", 5));

  const Rows payments = test::await(HSS::fetchPayments("s1"));
  ASSERT_EQ(payments.size(), 2);
  // Two payments added one after the other can carry the same time, hence less or equal. The time
  // is filled in by the service, as the test passes none.
  EXPECT_LE(payments[0].value("created_at").toString(), payments[1].value("created_at").toString());
  EXPECT_FALSE(payments[0].value("created_at").toString().isEmpty());
  const Rows charges = test::await(HSS::fetchCharges("s1"));
  ASSERT_EQ(charges.size(), 1);
  // The empty note given to addCharge is stored as null.
  EXPECT_TRUE(charges[0].value("note").isNull());
  EXPECT_EQ(test::await(HSS::fetchAllPayments(kHotel)).size(), 2);
  EXPECT_EQ(test::await(HSS::fetchAllCharges(kHotel)).size(), 2);
}

// A computed amount (a nightly rate times nights, a share of a total) is stored
// at the money's precision, thousandths, never as the formula's long fraction.
TEST_F(HotelSystemServiceTest, AmountsAreStoredInThousandths) {
  const double third = 1000.0 / 3, seventh = 11664.0 / 7; // 333.333…, 1666.285714…
  AddStayOptions o;
  o.paid = third;
  const QString id =
      test::await(HSS::addStay(QDate(2024, 7, 1), QDate(2024, 7, 4), "سالم", std::nullopt, kHotel,
                               "t-double", seventh, "internal", "confirmed", o));
  // Compared exactly, not within a tolerance: a remainder beyond the third decimal would fail
  // here.
  EXPECT_EQ(doc("hotel_stays", id).value("total").toDouble(), 1666.286);
  EXPECT_EQ(doc("hotel_stays", id).value("paid").toDouble(), 333.333);
  // The update rounds the amount it is given: 3332.571428… becomes 3332.571. Doubling the total
  // already rounded, 1666.286, would have given 3332.572.
  test::await(HSS::updateStay(id, Row{{"total", 2 * seventh}}));
  EXPECT_EQ(doc("hotel_stays", id).value("total").toDouble(), 3332.571);
  test::await(HSS::addPayment(kHotel, id, "cash", std::nullopt, third));
  // Here too the product is rounded once: 666.666… becomes 666.667, not twice 333.333.
  test::await(HSS::addCharge(kHotel, id, "minibar", "", 2 * third));
  EXPECT_EQ(test::await(HSS::fetchPayments(id)).value(0).value("amount").toDouble(), 333.333);
  EXPECT_EQ(test::await(HSS::fetchCharges(id)).value(0).value("amount").toDouble(), 666.667);
}

TEST_F(HotelSystemServiceTest, BadPaymentsAreRefusedAndNothingIsQueued) {
  const int queued = LocalDb::outboxCount();
  // Each row is one payment to refuse. An empty agency id counts as missing, just like nullopt,
  // and infinity must be caught although it is not negative.
  struct Case {
    const char *method;
    std::optional<QString> agency;
    double amount;
    const char *message; // empty: any
  } cases[] = {
      {"agency_credit", std::nullopt, 10,
       "new row violates check constraint (agency_credit requires agency_id)"},
      {"agency_credit", QString(""), 10, ""},
      {"bitcoin", std::nullopt, 10, "طريقة الدفع غير معروفة."},
      {"cash", std::nullopt, -1, "لا يمكن أن يكون المبلغ سالبًا."},
      {"cash", std::nullopt, std::numeric_limits<double>::infinity(), "المبلغ غير صالح."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.method << " " << c.amount);
    try {
      test::await(HSS::addPayment(kHotel, "s1", c.method, c.agency, c.amount));
      // Reached only if the payment was accepted; without it a missing refusal would pass
      // unnoticed.
      ADD_FAILURE() << c.method << " accepted";
    } catch (const BackendError &e) {
      EXPECT_EQ(e.code, "23514") << c.method;
      // The code is checked for every case, the wording only where the table gives one.
      if (*c.message) {
        EXPECT_EQ(e.message, QString::fromUtf8(c.message));
      }
    }
  }
  // Charges and expenses refuse bad amounts with the same code, and the checks below cover all
  // these attempts together.
  EXPECT_EQ(codeOf(HSS::addCharge(kHotel, "s1", "other", "", -2)), "23514");
  EXPECT_EQ(codeOf(HSS::addExpense(kHotel, "other", "", std::nan(""))), "23514");
  EXPECT_EQ(LocalDb::outboxCount(), queued);
  EXPECT_TRUE(LocalDb::all("hotel_payments").isEmpty());
}

// At 04:00 on the hotel's clock (the device at UTC+9 already at 11:00) an expense is of the
// hotel's business day, the day before.
TEST_F(HotelSystemServiceTest, AnExpenseIsOfTheHotelsDay) {
  // POSIX time zone strings count westward, so "-9" puts the device nine hours ahead of UTC.
  const test::TimeZone device("XST-9");
  // With the day starting at 6, 04:00 still belongs to the previous day. The calendar date is 10
  // June on both the device and the hotel's clock, so only this rule leads to the 9th.
  BusinessClock::setDayStartHour(6);
  BusinessClock::setNowForTests([] { return QDateTime(QDate(2025, 6, 10), QTime(2, 0), Qt::UTC); });
  // Puts the real clock back even when the ASSERT below leaves the test early, so later tests do
  // not run on the fixed time.
  const auto realClock = qScopeGuard([] { BusinessClock::setNowForTests(nullptr); });
  test::await(HSS::addExpense(kHotel, "cleaning", "", 20));
  const QList<Row> rows = LocalDb::all("hotel_expenses");
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value("expense_date").toString(), "2025-06-09");
}

TEST_F(HotelSystemServiceTest, ExpensesOfTheLastNinetyDays) {
  test::await(HSS::addExpense(kHotel, "cleaning", "", 20));
  const Rows added = test::await(HSS::fetchExpenses(kHotel));
  ASSERT_EQ(added.size(), 1);
  EXPECT_TRUE(added[0].value("note").isNull());
  // The expense gets the hotel's business day, which need not be the device's date.
  EXPECT_EQ(added[0].value("expense_date").toString(), sv::d(BusinessClock::today()));

  // The two rows sit on either side of the limit: 90 days ago is still listed, 91 is not. Today's
  // expense comes first, so e90 is at index 1.
  put("hotel_expenses", {{"id", "e90"},
                         {"provider_id", kHotel},
                         {"amount", 1.0},
                         {"expense_date", localDateDaysAgo(90)}});
  put("hotel_expenses", {{"id", "e91"},
                         {"provider_id", kHotel},
                         {"amount", 1.0},
                         {"expense_date", localDateDaysAgo(91)}});
  const Rows rows = test::await(HSS::fetchExpenses(kHotel));
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[1].value("id").toString(), "e90");
}

TEST_F(HotelSystemServiceTest, FrontDeskSwitches) {
  // A hotel without a settings row accepts platform requests but has its front desk off. Null
  // columns, stored next, must read the same way.
  auto s = test::await(HSS::fetchSettings(kHotel));
  EXPECT_TRUE(s.acceptPlatform);
  EXPECT_FALSE(s.enabled);
  put("hotel_system_settings", {{"provider_id", kHotel},
                                {"hotel_name", "فندق"},
                                {"enabled", QJsonValue()},
                                {"accept_platform_requests", QJsonValue()}});
  s = test::await(HSS::fetchSettings(kHotel));
  EXPECT_TRUE(s.acceptPlatform);
  EXPECT_FALSE(s.enabled);

  // Saving must update the existing row: there is still one afterwards, its hotel name is
  // untouched, and the later save decides the switches.
  test::await(HSS::saveSettings(kHotel, false, true));
  test::await(HSS::saveSettings(kHotel, true, true));
  const Rows rows = LocalDb::all("hotel_system_settings");
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value("hotel_name").toString(), "فندق");
  s = test::await(HSS::fetchSettings(kHotel));
  EXPECT_TRUE(s.acceptPlatform);
  EXPECT_TRUE(s.enabled);
}

TEST_F(HotelSystemServiceTest, DayCloseArithmeticAndOneCloseADay) {
  // The difference is the sum of what was counted less the sum of what was expected: 95 + 70 - 170
  // = -5, so a shortage is negative. Methods that were counted at zero but not expected change
  // nothing.
  const struct {
    QMap<QString, double> expected, actual;
    double difference;
  } cases[] = {
      {{{"cash", 100}, {"card", 70}},
       {{"cash", 95}, {"card", 70}, {"wallet", 0}, {"company_transfer", 0}, {"other", 0}},
       -5},
      {{{"cash", 100}}, {{"cash", 100.5}}, 0.5},
      {{}, {}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "difference " << c.difference);
    EXPECT_NEAR(HSS::dayCloseDifference(c.actual, c.expected), c.difference, 1e-9);
  }

  const QDate day(2024, 3, 10);
  EXPECT_FALSE(test::await(HSS::fetchDayClose(kHotel, day)));
  // The counted amounts come before the expected ones; swapped, the stored difference would be +5.
  test::await(HSS::closeDay(cases[0].actual, day, cases[0].expected, kHotel, 12.5, 170, 900));
  const auto closed = test::await(HSS::fetchDayClose(kHotel, day));
  ASSERT_TRUE(closed);
  EXPECT_DOUBLE_EQ(closed->value("difference").toDouble(), -5);
  EXPECT_EQ(closed->value("business_date").toString(), "2024-03-10");
  EXPECT_DOUBLE_EQ(closed->value("expected").toObject().value("card").toDouble(), 70);
  EXPECT_DOUBLE_EQ(closed->value("room_revenue").toDouble(), 900);
  EXPECT_FALSE(closed->value("closed_at").toString().isEmpty());

  // A day can be closed once. The second attempt would have stored a difference of 1, so reading
  // -5 afterwards shows that the first close was not overwritten.
  EXPECT_EQ(codeOf(HSS::closeDay({{"cash", 1}}, day, {}, kHotel, 0, 0, 0)), "23505");
  EXPECT_DOUBLE_EQ(test::await(HSS::fetchDayClose(kHotel, day))->value("difference").toDouble(),
                   -5);
  // Uses the next day, which is still open, so the refusal comes from the negative amount and not
  // from an earlier close.
  EXPECT_EQ(codeOf(HSS::closeDay({{"cash", -1}}, day.addDays(1), {}, kHotel, 0, 0, 0)), "23514");
  EXPECT_TRUE(test::await(HSS::fetchDayClose(kHotel, day.addDays(-1))) == std::nullopt);
}
