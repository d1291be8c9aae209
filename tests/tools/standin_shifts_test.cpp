// The stand-in's cash shifts driven by the program's own service over HTTP: a
// receptionist opens and closes their shift, the accountant's side sees what
// it owes from the payments taken in it, confirms it with a shortfall and
// closes another by force; what the receptionist has no right to is refused.
// The demo hotel shows open, pending and confirmed shifts with differences.
#include "standin_rpc_fixture.h"

#include "features/shifts/hotel_shifts_service.h"
#include "features/shifts/screens/hotel_shifts_screen.h"
#include "platform/backend/backend_error.h"
#include "support/qstring_print.h"
#include "test_support.h"

#include <QJsonArray>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

const QString kPid = u"5b8f0c3e-7a21-4d6b-9f3a-2c1e0d4b6a77"_s;

// The backend dates shifts by the hotel's clock (UTC+2), which a machine on
// another clock reaches a day earlier or later near midnight.
QDate hotelToday() {
  // 7200 seconds are the two hours: 22:30 UTC on the 4th gives the 5th. Starting from UTC keeps
  // the machine's own time zone out of it.
  return QDateTime::currentDateTimeUtc().toOffsetFromUtc(7200).date();
}

class ShiftStandInTest : public test::StandInRpcFixture {
protected:
  // Called from SetUp and not from a constructor, so a derived fixture's override takes effect. It
  // reads ownerId, which the base SetUp must have filled first.
  virtual QJsonObject hotel() const {
    return {{"role_presets", QJsonObject{{"manager", QJsonArray{"*"}},
                                         {"reception", QJsonArray{"res", "ci", "pay"}}}},
            {"tables", QJsonObject{{"providers", QJsonArray{QJsonObject{{"id", kPid},
                                                                        {"account_id", ownerId},
                                                                        {"name", "فندق"}}}}}}};
  }
  void SetUp() override {
    StandInRpcFixture::SetUp();
    ASSERT_TRUE(standIn->seed(hotel()).isEmpty());
    signInOwner();
    routeAsOwner();
  }
  void TearDown() override {
    StandInRpcFixture::TearDown();
  }
  // Takes the table's present rows, adds one and puts the whole list back, so rows added earlier
  // stay in it. No client is involved, so the row must bring every field the test relies on, such
  // as created_by.
  void append(const char *table, const QJsonObject &row) {
    QList<QJsonObject> rows = standIn->rows(QLatin1String(table));
    rows.append(row);
    standIn->putRows(QLatin1String(table), rows);
  }
  // A signed-in receptionist of the hotel.
  std::pair<QString, std::unique_ptr<BackendClient>> receptionist() {
    // The email, telephone and username are fixed, so this is meant to be called once in a test.
    const QString email = u"desk@example.test"_s, password = u"Desk-pass-1"_s;
    const QString id = standIn->createUser(email, u"+218920000009"_s, password, u"desk"_s);
    // The account's id is also the employee's id; the role row below uses it too, which links the
    // session to the "reception" rights of the seed.
    append("provider_employees",
           {{"id", id}, {"provider_id", kPid}, {"full_name", "سالم الورفلي"}, {"is_active", true}});
    append("hotel_staff_roles", {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                 {"provider_id", kPid},
                                 {"employee_id", id},
                                 {"role", "reception"}});
    auto c = makeClient();
    test::run(c->signInWithEmail(email, password));
    return {id, std::move(c)};
  }
  // Stamped with the present moment, so call it between the opening and the closing of the shift
  // it should count in. The author is given by hand because the row does not pass through a
  // signed-in client.
  void payment(const QString &by, double amount, const char *method) {
    append("hotel_payments",
           {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"provider_id", kPid},
            {"stay_id", "st-1"},
            {"method", method},
            {"amount", amount},
            {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
            {"created_by", by}});
  }
  // Runs the task, drops its result and returns the error's code, or an empty string when the call
  // succeeds, so a comparison with a code also fails if nothing was refused. Exceptions of other
  // types pass through.
  template <typename T> static QString codeOf(QCoro::Task<T> &&task) {
    try {
      test::run(std::move(task));
    } catch (const BackendError &e) {
      return e.code;
    }
    return {};
  }
};

TEST_F(ShiftStandInTest, OpenCloseAndConfirmAReceptionShift) {
  auto [deskId, desk] = receptionist();
  const QDate today = hotelToday();
  // as() keeps a bare pointer, so desk must stay alive while the service is called through it.
  as(desk.get());
  EXPECT_FALSE(test::run(HotelShiftsService::receptionCurrent(kPid)));
  const HShiftRow opened = test::run(HotelShiftsService::receptionOpen(kPid));
  EXPECT_EQ(opened.status, u"open"_s);
  EXPECT_EQ(opened.no, 1);
  EXPECT_EQ(test::run(HotelShiftsService::receptionCurrent(kPid))->shift.id, opened.shift.id);

  payment(deskId, 150, "cash");
  payment(deskId, 40, "pos");
  payment(deskId, 999, "agency_credit"); // no money in the drawer
  const HShiftRow closed = test::run(HotelShiftsService::receptionClose(kPid));
  EXPECT_EQ(closed.status, u"pending"_s);
  // The 150 in cash and 40 by card terminal become 150000 and 40000, the latter under the key
  // "svc:pos". The 999 on agency credit has no entry at all, and the total below is 190000.
  EXPECT_EQ(closed.expected, (ShiftAmounts{{u"cash"_s, 150000}, {u"svc:pos"_s, 40000}}));
  EXPECT_EQ(closed.shift.total, 190000);
  // A pending shift is no longer the current one, which is what lets the desk open another further
  // down.
  EXPECT_FALSE(test::run(HotelShiftsService::receptionCurrent(kPid)));
  // The receptionist sees their shift but may not confirm it.
  const HShiftList mine = test::run(HotelShiftsService::list(kPid, today, today));
  EXPECT_FALSE(mine.canAct);
  EXPECT_EQ(mine.shifts.size(), 1);
  // Refused for lack of rights, and the shift must remain pending: the owner confirms this same
  // one below.
  EXPECT_EQ(codeOf(HotelShiftsService::confirm(opened.shift.id, {}, u""_s)), u"42501"_s);

  as(client.get());
  const HShiftList all =
      test::run(HotelShiftsService::list(kPid, today, today, HotelShiftsService::kReceptionId));
  EXPECT_TRUE(all.canAct);
  ASSERT_EQ(all.shifts.size(), 1);
  // The cash and terminal payments only; the agency credit is not listed as a move either.
  EXPECT_EQ(test::run(HotelShiftsService::view(opened.shift.id)).moves.size(), 2);
  // Received is 140000 + 40000 = 180000 against 190000 expected, so the difference is -10000: a
  // shortfall is negative.
  const HShiftRow confirmed = test::run(HotelShiftsService::confirm(
      opened.shift.id, {{u"cash"_s, 140000}, {u"svc:pos"_s, 40000}}, u"نقص عشرة"_s));
  EXPECT_EQ(confirmed.status, u"confirmed"_s);
  EXPECT_EQ(confirmed.diff, -10000);
  EXPECT_EQ(amountOf(confirmed.recv, u"cash"_s), 140000);
  EXPECT_EQ(confirmed.note, u"نقص عشرة"_s);
  EXPECT_TRUE(confirmed.confirmedBy && !confirmed.confirmedBy->isEmpty());
  // The owner has the right to confirm, so this refusal is about the shift's state. P0001 is
  // PostgreSQL's code for an exception raised by a procedure, distinct from the 42501 of missing
  // rights.
  EXPECT_EQ(codeOf(HotelShiftsService::confirm(opened.shift.id, {}, u""_s)), u"P0001"_s);

  // An open shift closed by force waits for its confirmation.
  as(desk.get());
  const HShiftRow second = test::run(HotelShiftsService::receptionOpen(kPid));
  EXPECT_EQ(second.no, 2);
  // Having opened the shift gives the receptionist no right to force it closed.
  EXPECT_EQ(codeOf(HotelShiftsService::forceClose(second.shift.id)), u"42501"_s);
  as(client.get());
  const HShiftRow forced = test::run(HotelShiftsService::forceClose(second.shift.id));
  EXPECT_EQ(forced.status, u"pending"_s);
  EXPECT_TRUE(forced.shift.closedAt);
  EXPECT_TRUE(forced.closedBy);
  // The shift is already pending, so a second forced close fails on its state, not on rights.
  EXPECT_EQ(codeOf(HotelShiftsService::forceClose(second.shift.id)), u"P0001"_s);
}

TEST_F(ShiftStandInTest, CashTheDeskWritesCountsInItsShift) {
  auto [deskId, desk] = receptionist();
  as(desk.get());
  test::run(HotelShiftsService::receptionOpen(kPid));
  // The payment as the program pushes it: its author is not in the row.
  test::run(desk->from(u"hotel_payments"_s)
                .insert(QJsonObject{{"provider_id", kPid},
                                    {"stay_id", "st-1"},
                                    {"method", "cash"},
                                    {"amount", 200}})
                .execute());
  // The expected amounts are already there while the shift is open; nothing has to be closed
  // first.
  const auto current = test::run(HotelShiftsService::receptionCurrent(kPid));
  ASSERT_TRUE(current);
  EXPECT_EQ(current->expected, (ShiftAmounts{{u"cash"_s, 200000}}));
  // The seed has no payments, so the first row is the one just inserted.
  EXPECT_EQ(standIn->rows(u"hotel_payments"_s).at(0).value("created_by").toString(), deskId);
}

class DemoShiftStandInTest : public ShiftStandInTest {
  QJsonObject hotel() const override {
    return {{"demo_hotel", QJsonObject{{"seed", 5}, {"provider_id", kPid}, {"owner_id", ownerId}}}};
  }
};

TEST_F(DemoShiftStandInTest, TheDemoHotelHasOpenPendingAndConfirmedShifts) {
  // The early start date takes in the whole history of the demo hotel, not just today's shifts.
  const HShiftList l =
      test::run(HotelShiftsService::list(kPid, QDate(2020, 1, 1), hotelToday()));
  EXPECT_TRUE(l.canAct);
  QMap<QString, int> byStatus;
  int differences = 0, outlets = 0;
  for (const HShiftRow &r : l.shifts) {
    ++byStatus[r.status];
    // Adds one only when a difference is present and not zero; a shift without one, or one that
    // balanced, adds nothing.
    differences += r.diff && *r.diff != 0;
    // Shifts whose outlet is not the reception's name are counted as those of the sale points.
    outlets += r.shift.outlet != u"الاستقبال"_s;
  }
  EXPECT_GE(byStatus.value(u"open"_s), 2);
  EXPECT_GE(byStatus.value(u"pending"_s), 2);
  EXPECT_GE(byStatus.value(u"confirmed"_s), 4);
  EXPECT_GE(differences, 3);
  EXPECT_GE(outlets, 4);
  for (const HShiftRow &r : l.shifts)
    if (r.status == u"pending"_s && r.shift.outlet != u"الاستقبال"_s) {
      // The shift is fetched again by its id to check its moves in full; the first pending one of
      // a sale point is enough, so the loop ends there.
      const HShiftRow full = test::run(HotelShiftsService::view(r.shift.id));
      EXPECT_EQ(full.moves.size(), 6);
      EXPECT_EQ(full.shift.voided, 1);
      EXPECT_GT(full.expectedTotal(), 0);
      break;
    }
  // With VEL_SHOTS set to a folder, the screen over the demo's shifts.
  if (const QByteArray dir = qgetenv("VEL_SHOTS"); !dir.isEmpty()) {
    HotelShiftsScreen screen(kPid);
    screen.resize(1280, 1000);
    screen.show();
    // Waits up to 20 seconds with the event loop running, so the screen's requests can finish. The
    // short wait after it leaves time for painting before the picture is taken.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.loading(); }, 20000));
    QTest::qWait(100);
    screen.grab().save(QString::fromUtf8(dir) + u"/shifts_demo.png"_s);
  }
}

} // namespace
