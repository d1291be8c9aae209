#pragma once

#include "features/stays/desk_controller_fixture.h"

#include "platform/backend/backend_client.h"
#include "support/builders.h"
#include "support/fake_backend.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDateTime>
#include <QTest>

namespace desk {

// The small hotel's desk with a fake backend for the marketplace's direct
// reads, and the helpers the marketplace screens' tests share.
class MarketScreenTest : public ControllerTest {
protected:
  void SetUp() override {
    ControllerTest::SetUp();
    backend = new test::FakeBackend;
    BackendClient::setInstance(backend);
    HsController::syncNowHook = []() -> QCoro::Task<void> { co_return; };
  }
  void TearDown() override {
    settle();
    BackendClient::setInstance(nullptr);
    ControllerTest::TearDown();
  }
  // A marketplace booking in the replica, created `minutesAgo` ago.
  void booking(const QString &id, const QString &status = "pending", int in = 1, int out = 3,
               int minutesAgo = 10, int rooms = 1) {
    Row row = test::bookingRow(id, kHotel, day(in), day(out), status, "سارة");
    row.insert("created_at", iso(QDateTime::currentDateTime().addSecs(-60 * minutesAgo)));
    row.insert("rooms_count", rooms);
    put("bookings", row);
  }
  // Widgets rebuilt with deleteLater are gone once this returns.
  static void settle() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents();
    }
  }
  template <typename T = QAbstractButton> static T *find(QWidget *in, const QString &name) {
    settle();
    return in->findChild<T *>(name);
  }
  static bool click(QWidget *in, const QString &name) {
    auto *b = find<QAbstractButton>(in, name);
    if (!b || !b->isEnabled()) return false;
    b->click();
    return true;
  }

  // The hotel's marketplace wallet: its balance and one approved payout account.
  void wallet(double balance) {
    backend->tables["provider_balances"] = {
        QJsonObject{{"provider_id", kHotel}, {"balance", balance}}};
    backend->tables["provider_bank_accounts"] = {QJsonObject{{"provider_id", kHotel},
                                                             {"bank_name", "مصرف الجمهورية"},
                                                             {"account_number", "001-224"},
                                                             {"is_primary", true}}};
  }

  test::FakeBackend *backend = nullptr;
};

} // namespace desk
