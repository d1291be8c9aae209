/*
 * Opens the withdrawal dialog for a hotel whose profile currency is EGP and reads its labels and
 * its refusal. The held-funds answer, the balance and the payout account are in place before the
 * screen is built, so its first load finds them.
 */
#include "features/marketplace/market_fixture.h"
#include "features/marketplace/screens/hotel_zv_wallet_screen.h"

#include "core/ui/form_dialog.h"
#include "features/hotel_common/hotel_profile.h"
#include "support/scripted_rpc.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace desk;

namespace {

class WalletTest : public MarketScreenTest {
protected:
  void SetUp() override {
    MarketScreenTest::SetUp();
    rpc.install();
    rpc.reply("get_provider_held_funds", QJsonObject{{"net", 0}, {"count", 0}});
    wallet(1250);
  }
  void TearDown() override {
    // The profile is shared static state: without the reset, the EGP set by a test would reach
    // whichever test runs next.
    HotelProfile::resetForTests();
    MarketScreenTest::TearDown();
  }
  test::ScriptedRpc rpc;
};

// A hotel that keeps its books in another currency than the dinar: the withdrawal
// dialog's figures, its amount field and its refusal all name that one currency.
TEST_F(WalletTest, TheWithdrawalDialogNamesTheHotelsCurrencyAlone) {
  HotelProfile::notifier().setValue(HotelProfileData::defaults().with({{"currency", "EGP"}}));
  HotelZvWalletScreen wallet(kHotel, true, {});
  wallet.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !wallet.loading(); }, 30000));
  auto asking = wallet.withdraw();
  auto *dlg = find<FormDialog>(&wallet, "withdrawDialog");
  ASSERT_NE(dlg, nullptr);
  // One under the minimum of 100, so confirming leaves the dialog there with its problem set.
  // Rejecting it afterwards closes it before the withdrawal is awaited.
  dlg->findChild<QLineEdit *>("amount")->setText("99");
  dlg->confirmButton()->click();
  EXPECT_EQ(dlg->problem(), "الحد الأدنى للسحب 100.00 ج.م");
  QStringList shown;
  for (QLabel *l : dlg->findChildren<QLabel *>())
    shown << l->text();
  EXPECT_TRUE(shown.contains("الرصيد القابل للسحب: 1250.00 ج.م · الحد الأدنى 100.00 ج.م"));
  EXPECT_TRUE(shown.contains("المبلغ (ج.م)")) << shown.join(" | ").toStdString();
  EXPECT_FALSE(shown.join(' ').contains("د.ل")) << shown.join(" | ").toStdString();
  dlg->reject();
  test::await(std::move(asking));
}

} // namespace
