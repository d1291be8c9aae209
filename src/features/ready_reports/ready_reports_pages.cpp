/*
 * Connects the ready-reports tab to the page registry and to the screen that embeds it. The
 * registered factory makes a tab and either hands it the report found in the page arguments or
 * lets it load one itself. An existing tab can later be given another period without being
 * rebuilt.
 */
#include "features/ready_reports/ready_reports_pages.h"

#include "core/page_registry.h"
#include "features/hotel_common/business_clock.h"
#include "features/ready_reports/screens/ready_reports_tab.h"
#include "features/reports/hotel_metrics_service.h"

void registerReadyReportsPages() {
  PageRegistry::global().provide(
      QStringLiteral("rep.ready"), [](const PageContext &c, QWidget *parent) -> QWidget * {
        auto *tab = new ReadyReportsTab(c.providerId, c.hotelName, parent);
        const QVariant given = c.args.value(QStringLiteral("report"));
        // A missing argument is an invalid QVariant, which cannot be converted, so it leads to the
        // tab's own load as well.
        if (given.canConvert<HotelReport>()) {
          tab->setReport(given.value<HotelReport>());
        } else {
          // Standing alone: this month up to today on the hotel clock.
          const QDate today = BusinessClock::hotelDate();
          // The task is not awaited: the page is returned at once in its loading state and fills
          // itself when the data arrives.
          tab->load(QDate(today.year(), today.month(), 1), today);
        }
        return tab;
      });
}

bool followReadyReports(QWidget *page, const HotelReport &report) {
  // The cast gives null both for a null page and for a widget of another type, so either one
  // answers false.
  auto *tab = qobject_cast<ReadyReportsTab *>(page);
  if (!tab) return false;
  tab->setReport(report);
  return true;
}
