/*
 * Checks that a stay list read from a previous list equals one read whole from the store. Tests
 * write rows to the local tables, call HsStayList::read with or without the earlier list, then
 * compare the reservations and ask fromPrevious() which way was taken. Expected sums are worked
 * out again from the whole documents, and a step counter shows that the reads leave the window's
 * connection alone. The last test compares a controller that has just made changes with a new one
 * loaded from the same store.
 */
#include "desk_controller_fixture.h"

#include "features/hotel_common/service_values.h"
#include "features/stays/hs_stay_list.h"
#include "features/stays/hotel_system_service.h"
#include "support/builders.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace desk;

namespace {

// A few stays around today (three arriving the same day, so their order
// comes from the store), their money, a marketplace booking with its stay and
// one without, and what the list must leave out.
class StayListTest : public ControllerTest {
protected:
  void SetUp() override {
    ControllerTest::SetUp();
    a = stay("r101", day(0), day(2));
    b = stay("", day(0), day(1));
    c2 = stay("r102", day(0), day(3), "in_house");
    d = stay("", day(-5), day(-1), "checked_out");
    stay("", day(-90), day(-80), "checked_out"); // left long ago
    stay("", day(1), day(2), "cancelled");
    Row other{{"id", newId()},         {"provider_id", kOtherHotel}, {"check_in", day(0)},
              {"check_out", day(1)},   {"status", "confirmed"},      {"total", 10.0},
              {"room_type_id", "t-x"}, {"guest_name", "غريب"}};
    put("hotel_stays", other);
    put("bookings", booking("bk-1"));
    put("bookings", booking("bk-2"));
    // Linking this stay to bk-1 folds that booking into it, so only bk-2 is listed as a booking of
    // its own, under the id b_bk-2.
    linked = stay("", day(2), day(4));
    Row l = DeskTest::doc("hotel_stays", linked);
    l.insert("booking_id", "bk-1");
    put("hotel_stays", l);
    money("hotel_payments", a, 100);
    money("hotel_folio_charges", a, 25);
    adjustment(c2, "discount", 10);
  }

  static Row booking(const QString &id) {
    return test::bookingRow(id, kHotel, day(2), day(4), "pending", "زبون");
  }
  static void money(const QString &table, const QString &stayId, double amount) {
    put(table, {{"id", newId()},
                {"provider_id", kHotel},
                {"stay_id", stayId},
                {"method", "cash"},
                {"category", "مطعم"},
                {"amount", amount}});
  }
  // The kind decides which sum is lowered: a discount comes off the stay's extras, a refund off
  // what was paid.
  static void adjustment(const QString &stayId, const QString &kind, double amount) {
    put("hotel_adjustments", {{"id", newId()},
                              {"provider_id", kHotel},
                              {"stay_id", stayId},
                              {"kind", kind},
                              {"amount", amount}});
  }
  static void setStay(const QString &id, const QString &column, const QJsonValue &value) {
    Row r = DeskTest::doc("hotel_stays", id);
    r.insert(column, value);
    put("hotel_stays", r);
  }

  // What a read depends on besides the tables. Each call builds a new object, yet a list can still
  // be followed, so bases are matched by content and not by pointer; a changed room number is
  // enough to force a whole read.
  std::shared_ptr<const HsStayList::Basis> basis() const {
    auto b = std::make_shared<HsStayList::Basis>();
    b->providerId = kHotel;
    b->day0 = HsController::today();
    b->localDay = QDate::currentDate();
    b->typeNames = {{"t-double", "مزدوجة"}, {"t-single", "مفردة"}};
    b->roomNumbers = {{"r101", "101"}, {"r102", "102"}, {"r201", "201"}};
    return b;
  }
  std::shared_ptr<const HsStayList> read(std::shared_ptr<const HsStayList> previous) {
    return test::await(HsStayList::read(previous, basis()));
  }

public:
  // Public because the case lambdas reach these through a StayListTest reference, which protected
  // access does not allow from the derived test class. A field named c would hide the fixture's
  // controller.
  QString a, b, c2, d, linked;
};

TEST_F(StayListTest, ReadingAgainOnlyTheTouchedStaysGivesTheWholeRead) {
  // The cases run in this order on one store and each builds on the last, so a moved or new case
  // changes what later ones start from. followed is false for a stay tied to a booking, a booking
  // itself, a replaced table and a large batch of stays; there the list is read whole.
  const struct {
    const char *what;
    std::function<void(StayListTest &)> change;
    bool followed; // read from the previous list rather than whole
  } cases[] = {
      {"nothing written", [](StayListTest &) {}, true},
      {"a payment", [](StayListTest &t) { money("hotel_payments", t.b, 50); }, true},
      {"a charge and a refund",
       [](StayListTest &t) {
         money("hotel_folio_charges", t.d, 12.5);
         adjustment(t.d, "refund", 5);
       },
       true},
      {"a check-in", [](StayListTest &t) { setStay(t.a, "status", "in_house"); }, true},
      {"a new stay arriving with others", [](StayListTest &) { stay("r201", day(0), day(1)); },
       true},
      {"a stay moved earlier", [](StayListTest &t) { setStay(t.b, "check_in", day(-1)); }, true},
      {"a stay without a check-in", [](StayListTest &t) { setStay(t.d, "check_in", {}); }, true},
      {"a cancellation", [](StayListTest &t) { setStay(t.c2, "status", "cancelled"); }, true},
      {"a stay that left long ago", [](StayListTest &t) { setStay(t.a, "check_out", day(-70)); },
       true},
      {"a stay removed", [](StayListTest &t) { LocalDb::remove("hotel_stays", t.b); }, true},
      {"a payment moved to another stay",
       [](StayListTest &t) {
         // Moving a payment concerns two stays: the one that loses it and the one that gains it.
         // Every payment row goes to d here, the 100 first put on a included.
         for (Row p : LocalDb::all("hotel_payments")) {
           p.insert("stay_id", t.d);
           put("hotel_payments", p);
         }
       },
       true},
      {"a write rolled back",
       [](StayListTest &t) {
         // The exception leaves tx, which undoes the write, and is caught here so that the
         // remaining cases run. The next read must not show the undone status and must still
         // follow the previous list.
         try {
           LocalDb::tx([&] {
             setStay(t.d, "status", "in_house");
             throw std::runtime_error("refused");
           });
         } catch (const std::runtime_error &) {
         }
       },
       true},
      {"another hotel's stay",
       [](StayListTest &) {
         Row s{{"id", newId()},       {"provider_id", kOtherHotel}, {"check_in", day(0)},
               {"check_out", day(2)}, {"status", "confirmed"},      {"total", 1.0},
               {"guest_name", "غريب"}};
         put("hotel_stays", s);
       },
       true},
      {"a stay of a marketplace booking",
       [](StayListTest &t) { setStay(t.linked, "status", "in_house"); }, false},
      {"a booking", [](StayListTest &) { put("bookings", booking("bk-3")); }, false},
      {"a table replaced", [](StayListTest &) { LocalDb::replaceTable("hotel_room_closures", {}); },
       false},
      {"many stays at once",
       [](StayListTest &) {
         // 70 new stays in one go are read whole. The arrival days repeat every five, so many
         // stays share a day and their order has to come from the store.
         for (int i = 0; i < 70; ++i)
           stay("", day(i % 5), day(i % 5 + 1));
       },
       false},
  };
  std::shared_ptr<const HsStayList> list = read(nullptr);
  EXPECT_FALSE(list->fromPrevious());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    c.change(*this);
    const auto again = read(list);
    const auto whole = read(nullptr);
    // Stops at the first difference, since a wrong list would be the starting point of the next
    // case.
    ASSERT_EQ(again->reservations, whole->reservations) << c.what;
    EXPECT_EQ(again->fromPrevious(), c.followed) << c.what;
    list = again; // the next case goes on from this one
  }
}

// The sums read only stay_id, kind and amount; they must come out as the
// whole documents gave them, whatever form the amounts take.
TEST_F(StayListTest, SumsEqualWholeDocumentDecoding) {
  const auto row = [](const QString &stayId, const QJsonValue &amount) {
    Row r{{"id", newId()}, {"provider_id", kHotel}, {"stay_id", stayId}, {"method", "cash"}};
    if (!amount.isUndefined()) r.insert("amount", amount);
    return r;
  };
  const struct {
    const char *table;
    Row row;
  } rows[] = {
      {"hotel_payments", row(a, "40.25")},               // amount as text
      {"hotel_payments", row(a, 7)},                     // a whole number
      {"hotel_payments", row(b, QJsonValue())},          // null amount
      {"hotel_payments", row(b, QJsonValue::Undefined)}, // no amount
      {"hotel_folio_charges", row(c2, 1e6 + 0.5)},
      {"hotel_folio_charges", row(d, -3.5)},
      {"hotel_payments", Row{{"id", newId()}, {"provider_id", kOtherHotel}, {"stay_id", a},
                             {"amount", 999}}}, // another hotel's row
      {"hotel_payments", Row{{"id", newId()}, {"provider_id", kHotel}, {"amount", 5}}},
      {"hotel_adjustments", Row{{"id", newId()}, {"provider_id", kHotel}, {"stay_id", d},
                                {"kind", "refund"}, {"amount", "2.5"}}},
      {"hotel_adjustments", Row{{"id", newId()}, {"provider_id", kHotel}, {"stay_id", a},
                                {"kind", "discount"}, {"amount", 4}}},
  };
  for (const auto &r : rows)
    put(r.table, r.row);

  // What the whole documents give.
  const auto sums = [](const char *table, const std::function<bool(const Row &)> &take) {
    // A second way to the same figures, taken from the full rows: those of other hotels and those
    // without a stay_id are skipped, and sv::n turns text, null and missing amounts into numbers.
    QHash<QString, double> out;
    for (const Row &r : LocalDb::all(table))
      if (r.value("provider_id") == kHotel && r.value("stay_id").isString() && take(r))
        out[r.value("stay_id").toString()] += sv::n(r.value("amount"));
    return out;
  };
  const auto all = [](const Row &) { return true; };
  const auto ofKind = [](const char *kind) {
    return [kind](const Row &r) { return r.value("kind") == QLatin1String(kind); };
  };
  const auto charges = sums("hotel_folio_charges", all);
  const auto payments = sums("hotel_payments", all);
  const auto discounts = sums("hotel_adjustments", ofKind("discount"));
  const auto refunds = sums("hotel_adjustments", ofKind("refund"));

  const auto list = read(nullptr);
  int withStay = 0;
  for (const HsReservation &r : list->reservations) {
    if (!r.stayId) continue;
    ++withStay;
    const QString id = *r.stayId;
    const double paidOnStay = sv::n(DeskTest::doc("hotel_stays", id).value("paid"));
    SCOPED_TRACE(id.toStdString());
    // For a, 25 in charges less a discount of 4 gives extras of 21; a refund lowers paid and
    // leaves extras alone.
    EXPECT_DOUBLE_EQ(r.extras, charges.value(id) - discounts.value(id));
    EXPECT_DOUBLE_EQ(r.paid, paidOnStay + payments.value(id) - refunds.value(id));
  }
  // Guards against a loop that checked nothing: the fixture has five stays to list.
  EXPECT_GE(withStay, 4);
  EXPECT_DOUBLE_EQ(payments.value(a), 100 + 40.25 + 7); // the table above is what was read
}

// Years of stays and their money would hold the window: neither a whole read
// nor a read again of the touched stays runs a step on the window's connection.
TEST_F(StayListTest, ReadsApartFromTheWindow) {
  // The steps the window's connection runs during a read.
  const auto windowSteps = [](const std::function<void()> &read) {
    int steps = 0;
    // With a period of 1 SQLite calls the handler at about every step of its virtual machine. The
    // comma expression counts and then returns 0; any other value would interrupt the statement.
    sqlite3_progress_handler(
        LocalDb::db().handle(), 1, [](void *n) { return ++*static_cast<int *>(n), 0; }, &steps);
    read();
    // The handler must go before the lambda returns, as it holds the address of the local counter.
    sqlite3_progress_handler(LocalDb::db().handle(), 0, nullptr, nullptr);
    return steps;
  };
  std::shared_ptr<const HsStayList> whole;
  EXPECT_EQ(windowSteps([&] { whole = read(nullptr); }), 0);
  QStringList ids;
  for (const HsReservation &r : whole->reservations)
    ids << r.id;
  ASSERT_EQ(ids.size(), 6) << ids.join(' ').toStdString();
  EXPECT_EQ(ids.first(), d);
  EXPECT_EQ(ids[4], linked);
  EXPECT_EQ(ids.last(), "b_bk-2");
  const HsReservation &first = whole->reservations[ids.indexOf(a)];
  EXPECT_DOUBLE_EQ(first.extras, 25);
  EXPECT_DOUBLE_EQ(first.paid, sv::n(DeskTest::doc("hotel_stays", a).value("paid")) + 100);

  money("hotel_payments", b, 30);
  std::shared_ptr<const HsStayList> again;
  EXPECT_EQ(windowSteps([&] { again = read(whole); }), 0);
  EXPECT_TRUE(again->fromPrevious());
  // The old list is unchanged by the second read, so its paid sum still serves as the starting
  // figure; the order is the same, so the index fits both.
  EXPECT_DOUBLE_EQ(again->reservations[ids.indexOf(b)].paid,
                   whole->reservations[ids.indexOf(b)].paid + 30);
}

TEST_F(StayListTest, AnotherBasisReadsWhole) {
  const auto list = read(nullptr);
  auto other = std::make_shared<HsStayList::Basis>(*basis());
  // No row changes here, only a room number in the basis. Reservations carried over from the old
  // list could still hold 101.
  other->roomNumbers["r101"] = "105";
  const auto again = test::await(HsStayList::read(list, other));
  EXPECT_FALSE(again->fromPrevious());
  EXPECT_EQ(again->reservations, test::await(HsStayList::read(nullptr, other))->reservations);
}

} // namespace

// The controller after its own writes holds what a fresh load reads.
TEST_F(ControllerTest, ListsAfterOperationsEqualAFreshLoad) {
  stay("r101", day(0), day(2));
  room("r999", "999", "t-double", 9, "reserved");
  const QString arriving = stay("r999", day(0), day(1));
  init();
  HsNewReservation r;
  r.guestName = "سالم";
  r.docType = "passport";
  r.docNumber = "P9";
  r.typeName = "مزدوجة";
  r.total = 300;
  r.payMethod = "cash";
  r.paidNow = 120;
  // Each step builds on the ones before it: check-out is asked by room number, and 999 has a guest
  // to check out because the first step checked one in.
  const struct {
    const char *what;
    std::function<bool()> op;
  } ops[] = {
      {"check-in", [&] { return test::await(c.checkInStay(arriving)); }},
      {"new reservation", [&] { return test::await(c.addReservation(r)); }},
      {"check-out", [&] { return test::await(c.checkOut("999")); }},
      {"expense", [&] { return test::await(c.addExpense("تشغيل", "", 40)); }},
  };
  for (const auto &o : ops) {
    SCOPED_TRACE(o.what);
    ASSERT_TRUE(o.op()) << o.what;
    // A new controller for each step knows just what the store holds, so equality shows that the
    // lists kept in memory and the rows written agree.
    HsController fresh;
    test::await(fresh.init(kHotel));
    EXPECT_EQ(c.reservations, fresh.reservations) << o.what;
    EXPECT_EQ(c.rooms, fresh.rooms) << o.what;
    EXPECT_EQ(c.expenses, fresh.expenses) << o.what;
    EXPECT_EQ(c.metrics, fresh.metrics) << o.what;
  }
}
