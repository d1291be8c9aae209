#include "features/dashboard/dashboard_pages.h"
#include "features/hotel_common/hotel_tables.h"
#include "features/locks/locks_pages.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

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
  // The windows a benchmark kept for the run go while the application they
  // need is still there (a window's own windows go with it).
  QList<QPointer<QWidget>> left;
  for (QWidget *w : QApplication::topLevelWidgets())
    left.append(w);
  for (const QPointer<QWidget> &w : std::as_const(left))
    if (w && !w->parentWidget()) delete w.data();
  return 0;
}
