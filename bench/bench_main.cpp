#include "features/hotel_common/hotel_tables.h"
#include "features/locks/locks_pages.h"
#include "features/dashboard/dashboard_pages.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

int main(int argc, char **argv) {
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
  qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
  QApplication app(argc, argv); // documents lay out text; screens are built
  registerHotelTables();
  registerLocksPages();
  registerDashboardPages();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
