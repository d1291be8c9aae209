// The stand-in's treasuries: the demo hotel's seed read through the program's
// own strict reader, a statement that ends at the balance, and writes refused.
#include "platform/backend/standin_fixture.h"

#include "features/treasury/custody/custody_service.h"
#include "features/treasury/hotel_treasury_service.h"
#include "offline/offline_client.h"
#include "platform/backend/backend_error.h"
#include "test_support.h"

#include <QDate>
#include <QJsonArray>

using TreasuryStandInTest = test::StandInFixture;

TEST_F(TreasuryStandInTest, TheDemoHotelsTreasuriesReadAndWritesAreRefused) {
  const QString pid = QStringLiteral("72ad09ef-f41b-4f34-ae6c-a14d22d140cf");
  ASSERT_TRUE(standIn
                  ->seed({{"demo_hotel",
                           QJsonObject{{"seed", 5}, {"provider_id", pid}, {"owner_id", ownerId}}}})
                  .isEmpty());
  signInOwner();
  OfflineClient::resetForTests();
  OfflineClient::setOnline([] { return true; });
  BackendClient *backend = client.get();
  OfflineClient::setRemoteRpc(
      [backend](QString name, QJsonObject params) { return backend->rpc(name, params); });

  const HTreSummary s = test::await(HotelTreasuryService::summary(pid));
  EXPECT_TRUE(s.accounting && s.enabled && s.isManager && s.canBank);
  QStringList kinds;
  for (const HTre &t : s.treasuries)
    kinds << t.kind;
  EXPECT_EQ(kinds, (QStringList{"reception", "admin", "bank", "custom"}));
  ASSERT_EQ(s.pending.size(), 1);
  EXPECT_EQ(s.transit, 450000);
  EXPECT_TRUE(s.pending.at(0).canRespond && s.pending.at(0).mine);

  const HTre &safe = s.treasuries.at(1);
  const QDate today = QDate::currentDate();
  const HTreLedger month =
      test::await(HotelTreasuryService::ledger(safe.id, today.addDays(-40), today.addDays(1)));
  EXPECT_FALSE(month.rows.isEmpty());
  EXPECT_EQ(month.closing, safe.balance);

  try {
    test::await(HotelTreasuryService::deposit(safe.id, 1000, QStringLiteral("أخرى"), {}));
    ADD_FAILURE() << "the stand-in moved money";
  } catch (const BackendError &e) {
    EXPECT_EQ(e.code, "P0001");
  }
  // Custody reads empty registers, so the demo shows the empty state.
  const QJsonObject advances = test::await(CustodyService::advances(pid));
  EXPECT_EQ(advances.value("custodies"), QJsonValue(QJsonArray{}));
  const QJsonObject assets = test::await(CustodyService::assets(pid));
  EXPECT_EQ(assets.value("assets"), QJsonValue(QJsonArray{}));
  OfflineClient::resetForTests();
}
