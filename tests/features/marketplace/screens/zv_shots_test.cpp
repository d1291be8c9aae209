// Pictures of the marketplace screens for a person to look at: written only
// when VEL_SHOTS names a folder.
#include "features/marketplace/screens/hotel_zv_wallet_screen.h"
#include "features/marketplace/screens/zv_booking_popup.h"
#include "features/marketplace/screens/zv_bookings_screen.h"
#include "features/marketplace/market_fixture.h"

#include "core/ui/form_dialog.h"
#include "support/scripted_rpc.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

using namespace desk;

namespace {

// Takes its output folder from the environment and skips each test when there is none, so an
// ordinary run draws nothing. GoogleTest runs TearDown even after a skip in SetUp, so the
// inherited TearDown has to work when the base SetUp never ran.
class MarketShots : public MarketScreenTest {
protected:
  void SetUp() override {
    folder_ = qEnvironmentVariable("VEL_SHOTS");
    // GTEST_SKIP returns from SetUp, so neither the base fixture nor the folder is set up; a
    // variable set to an empty string counts as unset.
    if (folder_.isEmpty()) GTEST_SKIP() << "VEL_SHOTS not set";
    MarketScreenTest::SetUp();
    QDir().mkpath(folder_);
  }
  void shot(QWidget *w, const QString &name) {
    settle();
    // The wait runs the event loop for 50 ms between the two settles, so that late timers and
    // repaints are done before the grab.
    QTest::qWait(50);
    settle();
    w->grab().save(folder_ + "/" + name + ".png");
  }
  QString folder_;
};

// The request popup over the window it opens in, the window dimmed behind it.
TEST_F(MarketShots, PopupOverTheWindow) {
  test::ScriptedRpc rpc;
  // Scripted before init(), because the controller reads its answer window while it loads.
  rpc.refuse("hotel_zv_window_get", "not here");
  rpc.refuse("hotel_metrics_live", "not here");
  booking("B1", "pending", 1, 4, 95);
  // The helper's row is read back, extended and stored whole; this has to come before init() so
  // that the first load sees the added fields.
  Row b1 = doc("bookings", "B1");
  b1.insert("booking_code", "ZV-740101");
  b1.insert("payment_method", "hotel");
  put("bookings", b1);
  init();
  c.commissionRate = 10;
  for (const QSize size : {QSize(1400, 900), QSize(800, 600), QSize(800, 480)}) {
    QWidget window;
    window.setStyleSheet("background:#EEF2F8;");
    window.resize(size);
    window.show();
    ZvBookingPopup p(c, {"b_B1"}, &window);
    p.show();
    settle();
    QTest::qWait(50);
    settle();
    // The popup is a window of its own and is missing from this grab. The picture is therefore
    // built in order: window, half-opaque dark layer, popup on top undimmed.
    QPixmap picture = window.grab();
    QPainter paint(&picture);
    paint.fillRect(picture.rect(), QColor(20, 33, 61, 128));
    // Both geometries are in screen coordinates, so their difference is the popup's place in the
    // picture: a popup at (300, 200) over a window at (100, 50) is drawn at (200, 150).
    paint.drawPixmap(p.geometry().topLeft() - window.geometry().topLeft(), p.grab());
    // The painter lives until the end of the loop body, so it is ended by hand before the pixmap
    // it paints on is saved.
    paint.end();
    picture.save(folder_ + QString("/zv_popup_over_%1x%2.png").arg(size.width()).arg(size.height()));
  }
}

TEST_F(MarketShots, PopupHubAndWallet) {
  test::ScriptedRpc rpc;
  rpc.refuse("hotel_zv_window_get", "not here");
  rpc.refuse("hotel_metrics_live", "not here");
  rpc.reply("hotel_zv_get", QJsonObject{{"provider", QJsonObject{{"status", "active"}, {"accepting", true}}},
                                        {"property", QJsonObject{{"approval", "pending"}}},
                                        {"types", QJsonArray{QJsonObject{{"id", "t"}, {"total", 2}}}}});
  rpc.reply("get_provider_held_funds", QJsonObject{{"net", 270}, {"count", 1}});
  backend->tables["provider_balances"] = {QJsonObject{{"provider_id", kHotel}, {"balance", 820.5}}};
  backend->tables["provider_bank_accounts"] = {
      QJsonObject{{"provider_id", kHotel}, {"bank_name", "مصرف الجمهورية"}, {"account_number", "001-224-778120"}, {"is_primary", true}},
      QJsonObject{{"provider_id", kHotel}, {"bank_name", "مصرف التجارة والتنمية"}, {"account_number", "310-55-90412"}, {"is_primary", false}}};
  // One rejected withdrawal with its reason and one approved with a receipt, so the wallet has
  // both outcomes to draw.
  backend->tables["withdrawal_requests"] = {
      QJsonObject{{"provider_id", kHotel}, {"sequence_number", 2}, {"amount", 1200}, {"bank_name", "مصرف الجمهورية"}, {"account_number", "001-224-778120"}, {"status", "rejected"}, {"rejection_reason", "رقم الحساب لا يطابق اسم الفندق"}, {"requested_at", "2026-11-20T10:00:00Z"}},
      QJsonObject{{"provider_id", kHotel}, {"sequence_number", 1}, {"amount", 4500}, {"bank_name", "مصرف الجمهورية"}, {"account_number", "001-224-778120"}, {"status", "approved"}, {"receipt_path", "r.png"}, {"requested_at", "2026-10-02T10:00:00Z"}}};
  booking("B1", "pending", 1, 4, 95);
  Row b1 = doc("bookings", "B1");
  b1.insert("booking_code", "ZV-740101");
  b1.insert("payment_method", "edfali");
  b1.insert("adults_count", 2);
  b1.insert("children_count", 1);
  put("bookings", b1);
  booking("B2", "confirmed", 2, 4, 300);
  Row b2 = doc("bookings", "B2");
  b2.insert("paid_at", iso(QDateTime::currentDateTime().addSecs(-3600)));
  b2.insert("payment_method", "sadad");
  put("bookings", b2);
  booking("B3", "rejected", 3, 5, 900);
  init();
  c.commissionRate = 10;
  c.access.isOwner = true;

  {
    // Two bookings, so that zvNext has a second one to move to.
    ZvBookingPopup p(c, {"b_B1", "b_B2"});
    p.resize(700, 560);
    p.show();
    shot(&p, "zv_popup_request");
    click(&p, "zvReject");
    click(&p, "zvReason_3");
    shot(&p, "zv_popup_reject");
    // Leaves the reject step before moving on; the next picture is of B2, the paid booking, with a
    // room chosen.
    click(&p, "zvBack");
    click(&p, "zvNext");
    click(&p, "zvRoom_101");
    shot(&p, "zv_popup_paid");
    p.resize(420, 900);
    shot(&p, "zv_popup_narrow");
  }
  ZvBookingsScreen::Options o;
  o.pid = kHotel;
  o.controller = &c;
  o.embedded = false;
  ZvBookingsScreen h(o);
  h.resize(980, 820);
  h.show();
  // The wallet pointer is tested before it is used, as it may still be null while the hub loads.
  // The assert ends the test after 30 seconds rather than saving half-loaded pages.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !h.loading() && h.accepting() && h.wallet() && !h.wallet()->loading(); },
      30000));
  shot(&h, "zv_hub_menu");
  h.showPage(0);
  // The hub takes the bare booking id, while the popup above takes the reservation id with its
  // "b_" prefix.
  h.setOpen(QString("B1"));
  shot(&h, "zv_hub_bookings");
  h.showPage(4);
  shot(&h, "zv_hub_summary");
  h.showPage(1);
  shot(&h, "zv_wallet");
  h.resize(560, 820);
  h.showPage(-1);
  shot(&h, "zv_hub_menu_narrow");
}

} // namespace
