// The stand-in's sale points driven by the program's own outlet service over
// HTTP: the owner makes an outlet with its own cash box, prices its menu and
// gives a cashier the outlet; the cashier sees it at the selling level and is
// refused the manager's writes, with nothing changed.
#include "standin_rpc_fixture.h"

#include "features/outlets/hotel_outlet_receipt.h"
#include "features/outlets/hotel_outlet_service.h"
#include "features/shifts/hotel_shifts_service.h"
#include "features/staff/hotel_jobs_service.h"
#include "platform/backend/backend_error.h"
#include "platform/print/print_layout.h"
#include "support/qstring_print.h"
#include "test_support.h"

#include <QJsonArray>
#include <QTimeZone>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

// Fixed ids for the hotel and its seeded café, so that rows added by the tests can refer to both.
const QString kPid = u"5b0c6a3e-8f3a-4f0e-9d4b-0a4c2e1f7d11"_s;
const QString kOutlet = u"0d5e3c1a-2b4f-4e6a-8c7d-9e0f1a2b3c4d"_s;

// Starts each test with a café selling one item at 5 and the owner's client in use. Tests add
// further rows with append(), act through the services, and switch user with as().
class OutletStandInTest : public test::StandInRpcFixture {
protected:
  void SetUp() override {
    StandInRpcFixture::SetUp();
    // The "outlet" preset holds the right "out", which a test's cashier gets through a row in
    // hotel_staff_roles. The price of 5 is in whole units and is read through the service as 5000
    // thousandths.
    const QJsonObject seed{
        {"role_presets", QJsonObject{{"manager", QJsonArray{"*"}},
                                     {"outlet", QJsonArray{"out"}}}},
        {"tables",
         QJsonObject{
             {"providers",
              QJsonArray{QJsonObject{{"id", kPid}, {"account_id", ownerId}, {"name", "فندق"}}}},
             {"hotel_outlets", QJsonArray{QJsonObject{{"id", kOutlet},
                                                      {"provider_id", kPid},
                                                      {"name", "مقهى السطح"},
                                                      {"code", "CAFE"},
                                                      {"kind", "items"},
                                                      {"icon", "☕"},
                                                      {"active", true},
                                                      {"mods", QJsonArray{"بدون سكر"}}}}},
             {"hotel_outlet_items",
              QJsonArray{QJsonObject{{"id", "i-1"},
                                     {"provider_id", kPid},
                                     {"outlet_id", kOutlet},
                                     {"category", "قهوة"},
                                     {"name", "قهوة تركية"},
                                     {"price", 5},
                                     {"active", true}}}}}}};
    ASSERT_TRUE(standIn->seed(seed).isEmpty());
    // The owner must be signed in before calls are routed through that client, or the first
    // service call would have no user behind it.
    signInOwner();
    routeAsOwner();
  }
  void TearDown() override {
    StandInRpcFixture::TearDown();
  }
  void append(const char *table, const QJsonObject &row) {
    QList<QJsonObject> rows = standIn->rows(QLatin1String(table));
    rows.append(row);
    standIn->putRows(QLatin1String(table), rows);
  }
  // Runs a task and returns the message the program would show for its failure, or an empty string
  // if it succeeds. A call that wrongly goes through therefore fails the comparison with the
  // expected text.
  static QString errOf(QCoro::Task<void> &&task) {
    try {
      test::run(std::move(task));
    } catch (...) {
      return HotelOutletService::err(std::current_exception());
    }
    return {};
  }
};

// The owner's half builds an outlet, its menu and a cashier's access. The second half repeats
// reads and writes as that cashier, then returns to the owner to see that the refused price change
// left no trace.
TEST_F(OutletStandInTest, OwnerBuildsAnOutletAndACashierSellsThere) {
  using S = HotelOutletService;
  // A new restaurant with a cash box made for it.
  S::OutletEdit rest{std::nullopt, u"مطعم الواحة"_s, u"REST"_s, u"items"_s, u"🍽️"_s,
                     u"#D97706"_s, std::nullopt, u"شكرًا"_s, true, true};
  // No id is given, which makes this a new outlet, and the form asks for a cash box to be made
  // with it.
  const S::Saved saved = test::run(S::saveOutlet(kPid, rest));
  EXPECT_TRUE(saved.treasuryMade);
  HOutletList list = test::run(S::list(kPid));
  // The seeded café comes first and the new outlet second. The check is fatal because the next
  // line refers to index 1.
  ASSERT_EQ(list.outlets.size(), 2);
  EXPECT_TRUE(list.canManageAll);
  const HOutlet &made = list.outlets.at(1);
  EXPECT_EQ(made.id, saved.id);
  EXPECT_EQ(made.level, u"manage"_s);
  // The form gave no cash box, so this name was made from the outlet's own name with the word for
  // box in front.
  EXPECT_EQ(made.treasury, u"صندوق مطعم الواحة"_s);
  EXPECT_EQ(made.footer, u"شكرًا"_s);
  // A second outlet may not take the same receipt code.
  rest.autoTreasury = false;
  // The wrapper turns a task that returns a value into the void task errOf() takes. It captures by
  // reference, which is sound because the lambda lives until the end of this whole expression, and
  // errOf() has finished the task by then.
  EXPECT_EQ(errOf([&]() -> QCoro::Task<void> {
              co_await S::saveOutlet(kPid, rest);
            }()),
            u"رمز الإيصال «REST» مستخدم لنقطة أخرى."_s);

  // The menu: a priced item, then a category gone with its items.
  test::run(S::saveItem(saved.id, {std::nullopt, u"أطباق"_s, u"كسكسي"_s, u"🍲"_s, u""_s, 45500,
                                   std::nullopt, true}));
  // The second item sits alone in its category, so deleting that category must remove exactly one
  // item and leave the first.
  test::run(S::saveItem(saved.id, {std::nullopt, u"حلويات"_s, u"بسبوسة"_s, u""_s, u""_s, 7000,
                                   std::nullopt, true}));
  QList<HOItem> items = test::run(S::items(saved.id));
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items.at(0).price, 45500);
  // The result is the number of items that went with the category.
  EXPECT_EQ(test::run(S::deleteCategory(saved.id, u"حلويات"_s)), 1);
  items = test::run(S::items(saved.id));
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items.at(0).name, u"كسكسي"_s);

  // A cashier of the café: sells there, sees nothing else, may not price items.
  const QString email = u"cashier@example.test"_s;
  const QString cashierId =
      standIn->createUser(email, u"+218920000077"_s, u"Cashier-pass-1"_s, u"cashier"_s);
  // The employee row takes the login's own id, which is how the account and the staff member are
  // matched. The role row below refers to the same id.
  append("provider_employees", {{"id", cashierId},
                                {"provider_id", kPid},
                                {"full_name", "كاشير"},
                                {"is_active", true}});
  append("hotel_staff_roles", {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                               {"provider_id", kPid},
                               {"employee_id", cashierId},
                               {"role", "outlet"}});
  // The role alone names no outlet. This call, made while the owner is still speaking, gives the
  // cashier the café and not the new restaurant.
  test::run(S::staffSet(kOutlet, cashierId, u"cashier"_s));
  const QList<HOEmp> staff = test::run(S::staffList(kPid));
  ASSERT_EQ(staff.size(), 1);
  EXPECT_EQ(staff.at(0).roles.value(kOutlet), u"cashier"_s);

  // The client is owned here and as() gets only a bare pointer, so it must outlive every call made
  // as the cashier. The test goes back to the owner's client before it ends.
  auto cashier = makeClient();
  test::run(cashier->signInWithEmail(email, u"Cashier-pass-1"_s));
  as(cashier.get());
  list = test::run(S::list(kPid));
  // Two outlets exist by now, so one entry shows that the list is cut down to what the cashier was
  // given.
  ASSERT_EQ(list.outlets.size(), 1);
  EXPECT_EQ(list.outlets.at(0).level, u"sell"_s);
  EXPECT_FALSE(list.canManageAll);
  EXPECT_EQ(test::run(S::items(kOutlet)).size(), 1);
  // Names the existing item with a new price of 1000, so a write that slipped through would show
  // in the owner's reading at the end.
  EXPECT_EQ(errOf([]() -> QCoro::Task<void> {
              co_await S::saveItem(kOutlet, {u"i-1"_s, u"قهوة"_s, u"قهوة تركية"_s, u""_s, u""_s,
                                             1000, std::nullopt, true});
            }()),
            u"إدارة هذه النقطة للمدير فقط."_s);
  // An unknown outlet gets its own message, not the one about managers, so the two refusals can be
  // told apart.
  EXPECT_EQ(errOf([]() -> QCoro::Task<void> { co_await S::items(u"nope"_s); }()),
            u"نقطة الخدمة غير موجودة."_s);
  as(client.get());
  // Still 5 units, read as the owner: the refused edit changed nothing.
  EXPECT_EQ(test::run(S::items(kOutlet)).at(0).price, 5000);
}

} // namespace

namespace {

// A sale from the cart to the receipt, the guest's folio and the shift statement: the
// owner opens a shift, charges an in-house guest's room and takes cash; the stored sale
// prints as a room-charge receipt, the charge stands on the stay's folio, the close sums
// the shift by method, and a void takes the charge off the folio again.
TEST_F(OutletStandInTest, SaleFromCartToReceiptFolioAndShift) {
  using S = HotelOutletService;
  // The stay points to the room by id, and the service must bring back the room's number, 101,
  // from the other row. The in_house status marks the guest as one who can be charged.
  append("hotel_rooms", {{"id", "r-101"}, {"provider_id", kPid}, {"room_number", "101"}});
  append("hotel_stays", {{"id", "st-1"}, {"provider_id", kPid}, {"room_id", "r-101"},
                         {"guest_name", "سالم علي"}, {"status", "in_house"}});
  // Opened before any sale, so that both sales below fall within this shift and are counted when
  // it closes.
  const HOShift opened = test::run(S::shiftOpen(kOutlet));
  EXPECT_FALSE(opened.closedAt.has_value());
  const QList<HOStay> stays = test::run(S::inhouse(kPid));
  ASSERT_EQ(stays.size(), 1);
  EXPECT_EQ(stays.at(0).room, u"101"_s);

  S::SaleAsk room;
  room.pay = u"room"_s;
  room.stay = stays.at(0).stayId;
  room.table = u"7"_s;
  // Two at 5000 each make 10000. The chosen note is kept on the line and adds nothing to the
  // price.
  const HOSale sold = test::run(S::sale(kOutlet, {{u"i-1"_s, {u"بدون سكر"_s}, 2}}, room));
  EXPECT_EQ(sold.total, 10000);
  // Read again by id, so the receipt is printed from what was stored and not from the answer to
  // the sale.
  const HOSale stored = test::run(S::saleGet(sold.id));
  ASSERT_EQ(stored.lines.size(), 1);
  EXPECT_EQ(stored.lines.at(0).mods, QStringList{u"بدون سكر"_s});
  const PrintFontPair noto{{u"Noto Sans Arabic"_s, QFont::Bold}, {u"Noto Sans Arabic"_s}};
  const QStringList printed =
      PrintLayout::layout(HotelOutletReceipt::receiptDoc(stored, noto, {})).pages.first().texts();
  // contains() on a string list compares whole entries, so each of these must be printed as a text
  // of its own and not only as part of a longer one.
  for (const QString &w : {u"إيصال — على حساب الغرفة"_s, sold.receiptNo, u"قهوة تركية"_s,
                           u"(بدون سكر)"_s, u"101"_s, u"سالم علي"_s})
    EXPECT_TRUE(printed.contains(w)) << w.toStdString();
  QList<QJsonObject> charges = standIn->rows(u"hotel_folio_charges"_s);
  ASSERT_EQ(charges.size(), 1);
  EXPECT_EQ(charges.at(0).value("stay_id"_L1).toString(), u"st-1"_s);
  // The table holds 10 whole units for the service's 10000 thousandths.
  EXPECT_EQ(charges.at(0).value("amount"_L1).toDouble(), 10.0);

  S::SaleAsk cash;
  // Four times the price of 5000. The shift must count the 5000 earned, not the 20000 handed over.
  cash.received = 20000;
  cash.outside = true; // a walk-in without a name
  test::run(S::sale(kOutlet, {{u"i-1"_s, {}, 1}}, cash));

  // Closing sums the two sales by method: 10000 on the room and 5000 in cash, 15000 together. Only
  // the second was marked as a sale to an outside guest.
  const HOShift closed = test::run(S::shiftClose(kOutlet));
  EXPECT_TRUE(closed.closedAt.has_value());
  EXPECT_EQ(closed.count, 2);
  EXPECT_EQ(closed.room, 10000);
  EXPECT_EQ(closed.roomCount, 1);
  EXPECT_EQ(closed.cash, 5000);
  EXPECT_EQ(closed.outsideCount, 1);
  EXPECT_EQ(closed.total, 15000);

  // Voided after the shift has closed. The charge row disappears, while the sale stays on record
  // with its reason.
  test::run(S::voidSale(sold.id, u"طلب خاطئ"_s));
  EXPECT_TRUE(standIn->rows(u"hotel_folio_charges"_s).isEmpty());
  const HOSale voided = test::run(S::saleGet(sold.id));
  EXPECT_TRUE(voided.isVoid());
  EXPECT_EQ(voided.voidReason, u"طلب خاطئ"_s);
}

// Closes a shift with cash sales only and confirms it with exactly the amount taken, so expected
// and received must match.
TEST_F(OutletStandInTest, AShiftItsCashierClosedIsConfirmedAgainstWhatItTook) {
  using S = HotelOutletService;
  test::run(S::shiftOpen(kOutlet));
  S::SaleAsk cash;
  // 27 at 5 each, which is 135000 in thousandths, the figure confirmed below.
  test::run(S::sale(kOutlet, {{u"i-1"_s, {}, 27}}, cash)); // 135 in cash
  const HOShift closed = test::run(S::shiftClose(kOutlet));
  const HShiftRow confirmed =
      test::run(HotelShiftsService::confirm(closed.id, {{u"cash"_s, 135000}}, {}));
  // The expected amounts hold the cash entry and nothing else, so payment methods that were not
  // used do not appear with a zero.
  EXPECT_EQ(confirmed.expected, (ShiftAmounts{{u"cash"_s, 135000}}));
  EXPECT_EQ(confirmed.diff, 0);
}

// Tries amounts too large or negative at two points, the sale and the shift's confirmation, and
// checks after each that nothing was recorded or settled.
TEST_F(OutletStandInTest, MoneyBeyondItsBoundsIsRefusedAndMovesNothing) {
  using S = HotelOutletService;
  append("hotel_outlet_items", {{"id", "i-gold"},
                                {"provider_id", kPid},
                                {"outlet_id", kOutlet},
                                {"name", "سبيكة"},
                                {"price", 1e12},
                                {"active", true}});
  test::run(S::shiftOpen(kOutlet));
  S::SaleAsk cash;
  // 10000 pieces at 1e12 come to 1e16 units, or 1e19 thousandths, which is more than the roughly
  // 9.22e18 a signed 64-bit integer can hold. The sale must be refused, not stored with a wrapped
  // total.
  const auto sale = test::errorOf<BackendError>(S::sale(kOutlet, {{u"i-gold"_s, {}, 10000}}, cash));
  EXPECT_EQ(sale.code, u"22023"_s);
  EXPECT_TRUE(standIn->rows(u"hotel_outlet_sales"_s).isEmpty());
  EXPECT_TRUE(standIn->rows(u"hotel_treasury_moves"_s).isEmpty());

  // An ordinary sale still works in the same open shift after the refusal, and it gives the shift
  // something to confirm.
  test::run(S::sale(kOutlet, {{u"i-1"_s, {}, 1}}, cash));
  const HOShift closed = test::run(S::shiftClose(kOutlet));
  ShiftAmounts tooMuch;
  // Each entry fits in 64 bits by itself, but 10000 of them at 1e15 add up to 1e19, which does
  // not. The keys differ so that the entries stay separate. This tests the sum and not a single
  // amount.
  for (int i = 0; i < 10000; ++i)
    tooMuch.append({u"svc:%1"_s.arg(i), 1'000'000'000'000'000});
  for (const ShiftAmounts &received : {ShiftAmounts{{u"cash"_s, -5000}}, tooMuch}) {
    EXPECT_EQ(test::errorOf<BackendError>(HotelShiftsService::confirm(closed.id, received, {})).code,
              u"22023"_s);
  }
  const HShiftRow still = test::run(HotelShiftsService::view(closed.id));
  // The shift is still waiting, so neither refused confirmation closed the matter.
  EXPECT_EQ(still.status, u"pending"_s);
}

} // namespace

namespace {

// A cashier's shift against the working hours the owner set: the opening counts the minutes
// late, the close the minutes left to the planned end; with the shift closed, the current
// shift is that last one, for the gate's "last shift" line.
TEST_F(OutletStandInTest, CashierShiftCarriesItsScheduleLatenessAndEarlyLeave) {
  using S = HotelOutletService;
  // The cashier, the access to the café and the working hours are all set up while the owner
  // speaks. Only then does the test switch to the cashier.
  const QString email = u"cashier@example.test"_s;
  const QString cashierId =
      standIn->createUser(email, u"+218920000077"_s, u"Cashier-pass-1"_s, u"cashier"_s);
  append("provider_employees",
         {{"id", cashierId}, {"provider_id", kPid}, {"full_name", "كاشير"}, {"is_active", true}});
  append("hotel_staff_roles", {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                               {"provider_id", kPid},
                               {"employee_id", cashierId},
                               {"role", "outlet"}});
  test::run(S::staffSet(kOutlet, cashierId, u"cashier"_s));
  // Hours that began three hours ago and end in three, on the hotel's clock.
  const QTimeZone hotel(7200);
  QDateTime t0 = QDateTime::currentDateTimeUtc().toTimeZone(hotel);
  // Seconds are dropped because the planned hours are passed as HH:mm. Otherwise the plan kept
  // here and the plan stored would differ by up to a minute.
  t0 = QDateTime(t0.date(), QTime(t0.time().hour(), t0.time().minute()), hotel);
  const QDateTime planEnd = t0.addSecs(3 * 3600);
  // Only the time of day is sent. Run at 22:40, the hours are 19:40 to 01:40, so the end reads as
  // earlier than the start and belongs to the next day. planEnd keeps the full date for the check
  // at the close.
  test::run(HotelJobsService::setHours(kPid, cashierId, t0.addSecs(-3 * 3600).toString(u"HH:mm"_s),
                                       planEnd.toString(u"HH:mm"_s)));

  auto cashier = makeClient();
  test::run(cashier->signInWithEmail(email, u"Cashier-pass-1"_s));
  as(cashier.get());
  // With no shift opened yet there is nothing to return. After the close, the same call returns
  // the closed shift.
  EXPECT_FALSE(test::run(S::shiftCurrent(kOutlet)).has_value());
  const HOShift opened = test::run(S::shiftOpen(kOutlet));
  EXPECT_EQ(opened.schedStart, t0.addSecs(-3 * 3600).toString(u"HH:mm"_s));
  EXPECT_EQ(opened.schedEnd, planEnd.toString(u"HH:mm"_s));
  const QDateTime openedAt = opened.openedAt.toTimeZone(hotel);
  const QDateTime openedMinute(openedAt.date(), QTime(openedAt.time().hour(), openedAt.time().minute()), hotel);
  // The opening time is cut to its minute too, in case the clock moved on since t0 was taken. With
  // t0 at 10:15 and an opening at 10:16:20, the expected lateness is 180 + 1 = 181 minutes.
  EXPECT_EQ(opened.lateMin, 180 + t0.secsTo(openedMinute) / 60);
  // Leaving early is counted only at the close, so an open shift shows zero.
  EXPECT_EQ(opened.earlyMin, 0);

  const HOShift closed = test::run(S::shiftClose(kOutlet));
  ASSERT_TRUE(closed.closedAt.has_value());
  // Whole minutes, with the rest dropped: a close at 10:16:30 against a planned end of 13:15
  // leaves 10710 seconds, which gives 178.
  EXPECT_EQ(closed.earlyMin, closed.closedAt->secsTo(planEnd) / 60);
  EXPECT_GT(closed.earlyMin, 0);
  // Closing must not work the lateness out again from the closing time.
  EXPECT_EQ(closed.lateMin, opened.lateMin);
  const std::optional<HOShift> last = test::run(S::shiftCurrent(kOutlet));
  // Fatal, because the lines below read through the optional.
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->id, opened.id);
  EXPECT_TRUE(last->closedAt.has_value());
  EXPECT_EQ(last->earlyMin, closed.earlyMin);
  // The day's statement carries the same plan.
  const HOShift day = test::run(S::shiftDay(kOutlet));
  EXPECT_EQ(day.schedStart, opened.schedStart);
  EXPECT_EQ(day.lateMin, opened.lateMin);
  EXPECT_EQ(day.earlyMin, closed.earlyMin);
  // The accountant's view of the same shift shows the same schedule.
  as(client.get());
  // Read as the owner and by the shift's id. The times must match what the cashier saw, so both
  // views rest on the same schedule.
  const HShiftRow row = test::run(HotelShiftsService::view(opened.id));
  EXPECT_EQ(row.shift.schedEnd, closed.schedEnd);
  EXPECT_EQ(row.shift.earlyMin, closed.earlyMin);
}

} // namespace
