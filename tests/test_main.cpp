#include "test_support.h"

#include "core/ui/wheel_guard.h"
#include "features/accounting/accounting_pages.h"
#include "features/hotel_common/hotel_tables.h"
#include "features/hotel_common/hotel_text.h"
#include "features/locks/locks_pages.h"
#include "features/marketplace/zv_desk.h"
#include "features/outlets/outlet_pages.h"
#include "features/ready_reports/ready_reports_pages.h"
#include "features/rates/direct_pages.h"
#include "features/reports_screen/reports_screen_pages.h"
#include "features/dashboard/dashboard_pages.h"
#include "features/shifts/outlet_attendance.h"
#include "features/shifts/shifts_pages.h"
#include "features/marketplace/marketplace_pages.h"
#include "features/treasury/custody/custody_pages.h"
#include "features/staff/staff_pages.h"
#include "features/treasury/treasury_pages.h"
#include "offline/local_db.h"
#include "platform/crypto/data_protection.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace {

// The names of the process's threads but the caller's.
QStringList otherThreads() {
  QStringList names;
#ifdef Q_OS_LINUX
  const QString self = QString::number(::gettid());
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (tid == self) continue;
    QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
    names << (comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : tid);
  }
#endif
  return names;
}

// Waits until every other thread has ended, within a bound a loaded machine meets; one a test
// left running is named.
void awaitOtherThreadsEnded() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  QStringList left = otherThreads();
  while (!left.isEmpty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    left = otherThreads();
  }
  if (!left.isEmpty())
    std::fprintf(stderr, "threads still running as the test program ends: %s\n",
                 qPrintable(left.join(QStringLiteral(", "))));
}

} // namespace

namespace test {
FreshDb::FreshDb() {
  LocalDb::initAt(folder_.path());
}
FreshDb::~FreshDb() {
  LocalDb::resetForTests();
}
} // namespace test

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Every per-user folder of the run lives in one temporary home; a run a test starts as a
  // second process of the same desk (test::DeskProcess) lives in that test's home.
  QTemporaryDir fresh;
  const QString shared = QString::fromUtf8(qgetenv("VEL_TEST_HOME"));
  const QDir home(shared.isEmpty() ? fresh.path() : shared);
  qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
  qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
  qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
  qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
  qputenv("VEL_TEST_HOME", home.path().toUtf8());
  // The temporary folder too, so that test runs side by side never share a file.
  home.mkpath(QStringLiteral("tmp"));
  qputenv("TMPDIR", home.filePath(QStringLiteral("tmp")).toUtf8());

  auto app = std::make_unique<QApplication>(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  WheelGuard::install(); // as the application's start-up does
  registerHotelTables();
  installHotelText();
  ZvDesk::install();
  OutletAttendance::install();
  registerTreasuryPages();
  registerMarketplacePages();
  registerOutletPages();
  registerStaffPages();
  registerCustodyPages();
  registerAccountingPages();
  registerShiftsPages();
  registerLocksPages();
  registerReadyReportsPages();
  registerDirectSalesPages();
  registerReportsScreenPages();
  registerDashboardPages();
  const int rc = RUN_ALL_TESTS();
  DataProtection::resetForTests();
  // The application stops Qt's own thread pools (painting and image scaling start threads of
  // their own), but their threads are detached and may still be ending when the pools say they
  // are done; the leak check at the process's exit fails when a thread ends under it.
  app.reset();
  awaitOtherThreadsEnded();
  return rc;
}
