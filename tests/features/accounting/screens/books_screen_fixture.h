#pragma once

#include "test_support.h"

#include "support/qstring_print.h"

#include "core/ui/hs_snack_bar.h"
#include "features/accounting/hotel_accounting_service.h"
#include "features/accounting/screens/hotel_accounting_screen.h"
#include "features/hotel_common/hotel_tables.h"
#include "offline/local_db.h"
#include "offline/offline_client.h"
#include "offline/offline_sync.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace books {

inline const QString kHotel = QStringLiteral("h1");

// A hotel whose books started on 1 January 2025, offline, with the user
// allowed to write the books; rows are put straight into the replica.
class BooksScreenTest : public ::testing::Test {
protected:
  void SetUp() override {
    OfflineSync::instance(); // built before the client is reset, as on the desk's tests
    OfflineClient::resetForTests();
    HotelAccountingService::resetForTests();
    OfflineClient::setCurrentUserId([] { return QStringLiteral("u1"); });
    LocalDb::setMeta("u1:perm:acct", "1");
    LocalDb::put("hotel_system_settings", kHotel,
                 {{"provider_id", kHotel}, {"accounting_start", "2025-01-01"}});
  }
  void TearDown() override {
    if (screen) screen->close();
    screen.reset();
    settle();
    OfflineClient::resetForTests();
    registerHotelTables();
  }

  static void account(const QString &id, const QString &code, const QString &name,
                      const QString &type, const QJsonObject &more = {}) {
    Row r{{"id", id}, {"provider_id", kHotel}, {"code", code}, {"name", name}, {"type", type}};
    for (auto it = more.begin(); it != more.end(); ++it)
      r.insert(it.key(), it.value());
    LocalDb::put("hotel_accounts", id, r);
  }
  // An entry of two lines: debit on one account, credit on the other.
  static void entry(const QString &id, const QJsonValue &no, const QString &date,
                    const QString &status, const QString &debitAcc, const QString &creditAcc,
                    double amount, const QString &refType = QStringLiteral("manual"),
                    const QString &description = {}) {
    LocalDb::put("hotel_journal_entries", id,
                 {{"id", id},
                  {"provider_id", kHotel},
                  {"entry_no", no},
                  {"entry_date", date},
                  {"status", status},
                  {"ref_type", refType},
                  {"description", description.isEmpty() ? "قيد " + id : description}});
    LocalDb::put("hotel_journal_lines", id + "-a",
                 {{"id", id + "-a"},
                  {"provider_id", kHotel},
                  {"entry_id", id},
                  {"account_id", debitAcc},
                  {"debit", amount},
                  {"credit", 0}});
    LocalDb::put("hotel_journal_lines", id + "-b",
                 {{"id", id + "-b"},
                  {"provider_id", kHotel},
                  {"entry_id", id},
                  {"account_id", creditAcc},
                  {"debit", 0},
                  {"credit", amount}});
  }

  // The stored row of that id, or an empty one.
  static Row doc(const QString &table, const QString &id) {
    for (const Row &r : LocalDb::all(table))
      if (r.value("id").toString() == id) return r;
    return {};
  }
  // Runs what is queued, widgets put away by a rebuild included.
  static void settle() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  // Waits until no load or action of the screen runs.
  void idle() const {
    settle(); // an awaited dialog resumes its caller from the event loop
    (void)QTest::qWaitFor([&] { return !screen->loading() && !screen->busy(); }, 30000);
    settle();
  }
  HotelAccountingScreen &open(int section, bool owner = true) {
    screen = std::make_unique<HotelAccountingScreen>(kHotel, owner, true, section);
    screen->resize(1100, 900);
    screen->show();
    idle();
    return *screen;
  }
  QString toastText() const {
    HsSnackBar *bar = hs::currentSnackBar(screen.get());
    return bar ? bar->text() : QString();
  }
  template <typename T> T *find(const QString &name) const { return screen->findChild<T *>(name); }

  test::FreshDb db;
  std::unique_ptr<HotelAccountingScreen> screen;
};

} // namespace books
