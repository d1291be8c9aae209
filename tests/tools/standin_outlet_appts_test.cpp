// The stand-in's appointments driven by the program's own outlet service over
// HTTP: the owner books a spa service with a deposit, a second booking at an
// overlapping time is refused, and finishing collects what is left in cash as
// a numbered receipt, the deposit put against it.
#include "platform/backend/standin_fixture.h"

#include "features/outlets/hotel_outlet_service.h"
#include "offline/offline_client.h"
#include "support/qstring_print.h"
#include "test_support.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

// Fixed ids let the seeded rows refer to one another: the outlet and the cash box to the hotel,
// the item to the outlet. The test also picks out the cash box's movements by kBox.
const QString kPid = u"6c1d7b4f-9a4b-4f1e-8e5c-1b5d3f2a8e22"_s;
const QString kSpa = u"1e6f4d2b-3c5a-4f7b-9d8e-0f1a2b3c4d5e"_s;
const QString kBox = u"2f7a5e3c-4d6b-4a8c-8e9f-1a2b3c4d5e6f"_s;

// Seeds a hotel with one reception cash box and one outlet that works by appointment, then sends
// the services' remote calls through the owner's client, which stays with the base fixture.
class OutletApptStandInTest : public test::StandInFixture {
protected:
  void SetUp() override {
    StandInFixture::SetUp();
    // Prices in the tables are in whole units, while the service counts in thousandths: the 120
    // here is read back as 120000. The duration is in minutes and decides which later times clash.
    const QJsonObject seed{
        {"tables",
         QJsonObject{
             {"providers",
              QJsonArray{QJsonObject{{"id", kPid}, {"account_id", ownerId}, {"name", "فندق"}}}},
             {"hotel_treasuries", QJsonArray{QJsonObject{{"id", kBox},
                                                         {"provider_id", kPid},
                                                         {"name", "خزينة الاستقبال"},
                                                         {"kind", "reception"},
                                                         {"active", true}}}},
             {"hotel_outlets", QJsonArray{QJsonObject{{"id", kSpa},
                                                      {"provider_id", kPid},
                                                      {"name", "مركز السبا"},
                                                      {"code", "SPA"},
                                                      {"kind", "appt"},
                                                      {"icon", "🧖"},
                                                      {"active", true}}}},
             {"hotel_outlet_items", QJsonArray{QJsonObject{{"id", "massage"},
                                                           {"provider_id", kPid},
                                                           {"outlet_id", kSpa},
                                                           {"category", "مساج"},
                                                           {"name", "مساج استرخاء"},
                                                           {"price", 120},
                                                           {"duration", 60},
                                                           {"active", true}}}}}}};
    // An empty result means that the seed was accepted. Otherwise SetUp stops here and the test
    // body is skipped.
    ASSERT_TRUE(standIn->seed(seed).isEmpty());
    signInOwner();
    OfflineClient::resetForTests();
    OfflineClient::setOnline([] { return true; });
    // The hook reaches the client through the fixture, so it must not be called after the fixture
    // is gone. TearDown resets it before the base class cleans up.
    OfflineClient::setRemoteRpc(
        [this](QString name, QJsonObject params) { return client->rpc(name, params); });
  }
  void TearDown() override {
    OfflineClient::resetForTests();
    StandInFixture::TearDown();
  }
};

// Follows one appointment from booking to receipt and checks the money at both ends: what the
// receipt says and what reached the cash box.
TEST_F(OutletApptStandInTest, BookThenFinishWithCash) {
  using S = HotelOutletService;
  const QDate day(2026, 12, 15);
  S::ApptAsk ask;
  ask.date = day;
  // Only the item's id is sent. The name, the price and the 60 minutes checked below come from the
  // outlet's menu.
  ask.itemId = u"massage"_s;
  ask.time = u"10:30"_s;
  ask.guest = u"سارة الفيتوري"_s;
  // In thousandths, so this is a deposit of 30 on a price of 120.
  ask.deposit = 30000;
  ask.note = u"زيت اللافندر"_s;
  test::run(S::apptSave(kSpa, ask));

  // An hour's service from 10:30 leaves no room at 11:00.
  S::ApptAsk clash = ask;
  // Only the time and the guest differ from the accepted booking. The first one runs from 10:30 to
  // 11:30, so 11:00 falls inside it.
  clash.time = u"11:00"_s;
  clash.guest = u"زبون آخر"_s;
  // Stays empty if the booking goes through, and the comparison below then fails. The message is
  // taken inside the handler because current_exception() has an exception to return only there.
  QString refused;
  try {
    test::run(S::apptSave(kSpa, clash));
  } catch (...) {
    refused = S::err(std::current_exception());
  }
  EXPECT_EQ(refused, u"يتعارض هذا الموعد مع موعد آخر (10:30)."_s);

  QList<HOAppt> list = test::run(S::appts(kSpa, day));
  // A single entry also shows that the refused booking was not stored.
  ASSERT_EQ(list.size(), 1);
  // A copy and not a reference, because the list is assigned again after the appointment is
  // finished.
  const HOAppt a = list.at(0);
  EXPECT_EQ(a.time, u"10:30"_s);
  EXPECT_EQ(a.item, u"مساج استرخاء"_s);
  EXPECT_EQ(a.status, u"booked"_s);
  EXPECT_EQ(a.duration, 60);
  EXPECT_EQ(a.price, 120000);
  EXPECT_EQ(a.deposit, 30000);
  // The next day is empty, so the list really is filtered by date.
  EXPECT_TRUE(test::run(S::appts(kSpa, day.addDays(1))).isEmpty());

  S::Payment cash;
  // After the deposit, 120000 - 30000 = 90000 is left to pay. Receiving 100000 leaves 10000 over,
  // which lets the checks below tell cash handed over from cash owed.
  cash.received = 100000;
  const HOSale receipt = test::run(S::apptFinish(a.id, cash));
  // The prefix is the outlet's seeded code. The number is the first, so booking the appointment
  // did not use one up.
  EXPECT_EQ(receipt.receiptNo, u"SPA-0001"_s);
  EXPECT_EQ(receipt.kind, u"appt"_s);
  // The total stays the full price. The deposit is shown beside it and is not taken off it.
  EXPECT_EQ(receipt.total, 120000);
  EXPECT_EQ(receipt.depositUsed, 30000);
  EXPECT_EQ(receipt.received, 100000);
  ASSERT_EQ(receipt.lines.size(), 1);
  EXPECT_EQ(receipt.lines.at(0).name, u"مساج استرخاء"_s);
  list = test::run(S::appts(kSpa, day));
  ASSERT_EQ(list.size(), 1);
  // A finished appointment stays in the day's list with a new status.
  EXPECT_EQ(list.at(0).status, u"done"_s);

  // The deposit and the rest reached the reception cash box.
  qint64 in = 0;
  // Amounts are turned into thousandths and rounded, so that a small error in a double cannot drop
  // a unit. Only debits to this box are added: the deposit of 30000 and the remaining 90000 make
  // 120000. The extra 10000 handed over must not count as income.
  for (const QJsonObject &m : standIn->rows(u"hotel_treasury_moves"_s))
    if (m.value("treasury_id"_L1).toString() == kBox) in += qRound64(m.value("debit"_L1).toDouble() * 1000);
  EXPECT_EQ(in, 120000);
}

} // namespace
