// An agency's credit ledger on a replica pulled from the stand-in over loopback HTTP: credit
// older than the other financial rows the device keeps still counts against its settlements.
#include "offline/pulled_standin_fixture.h"

#include "features/rates/hotel_contracts_service.h"
#include "features/reports/hotel_report.h"
#include "features/reports/hotel_reports_service.h"
#include "offline/desktop_auth.h"
#include "offline/offline_client.h"
#include "offline/offline_sync.h"
#include "support/builders.h"
#include "test_support.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

const QString kPid = u"0c6f3a8e-5d2b-4e91-8f7a-3b1c9d4e6a20"_s;

class AgencyLedgerStandInTest : public test::PulledStandInFixture {
protected:
  void SetUp() override {
    PulledStandInFixture::SetUp();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto at = [&](int daysAgo) {
      return now.addDays(-daysAgo).toString(Qt::ISODateWithMs);
    };
    const auto credit = [&](const char *id, double amount, int daysAgo) {
      return QJsonObject{{"id", id},           {"provider_id", kPid},   {"stay_id", "s1"},
                         {"method", "agency_credit"}, {"agency_id", "ag1"}, {"amount", amount},
                         {"created_at", at(daysAgo)}, {"updated_at", at(daysAgo)}};
    };
    const QJsonObject seed{
        {"tables",
         QJsonObject{
             {"providers", QJsonArray{QJsonObject{
                               {"id", kPid}, {"account_id", ownerId}, {"name", "فندق"}}}},
             {"hotel_agencies", QJsonArray{QJsonObject{{"id", "ag1"},
                                                       {"provider_id", kPid},
                                                       {"name", "سفريات النور"},
                                                       {"is_active", true},
                                                       {"created_at", at(800)}}}},
             // Credit of a year and a half ago, part of it settled ten days ago, and credit
             // of this week.
             {"hotel_payments", QJsonArray{credit("p-old", 1000, 500), credit("p-new", 200, 5)}},
             {"hotel_agency_settlements", QJsonArray{QJsonObject{{"id", "st1"},
                                                                 {"provider_id", kPid},
                                                                 {"agency_id", "ag1"},
                                                                 {"amount", 300},
                                                                 {"method", "cash"},
                                                                 {"created_at", at(10)},
                                                                 {"updated_at", at(10)}}}}}}};
    ASSERT_TRUE(standIn->seed(seed).isEmpty());
    pullAsOwner(kPid);
    // Offline from here on: the figures come from the replica alone.
    OfflineClient::setOnline([] { return false; });
  }
};

TEST_F(AgencyLedgerStandInTest, OldCreditStillCountsAgainstTheSettlementsOffline) {
  const QList<AgencyLedgerRow> ledger = test::await(HotelReportsService::fetchLedger(kPid));
  ASSERT_EQ(ledger.size(), 1);
  // The settlement pays the oldest credit first: 700 of it is left, with this week's 200.
  EXPECT_DOUBLE_EQ(ledger.at(0).over60, 700);
  EXPECT_DOUBLE_EQ(ledger.at(0).upTo30, 200);
  EXPECT_DOUBLE_EQ(ledger.at(0).total(), 900);
  EXPECT_DOUBLE_EQ(test::await(HotelContractsService::balance(kPid, u"ag1"_s)), 900);
}

} // namespace
