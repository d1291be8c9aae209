#include "core/app_start.h"
#include "core/ui/wall_clock.h"
#include "features/account/account_pages.h"
#include "features/accounting/accounting_pages.h"
#include "features/dashboard/dashboard_pages.h"
#include "features/folio/folio_pages.h"
#include "features/front_desk/screens/hotel_entry_hooks.h"
#include "features/hotel_common/business_clock.h"
#include "features/hotel_common/hotel_tables.h"
#include "features/hotel_common/hotel_text.h"
#include "features/locks/locks_pages.h"
#include "features/marketplace/marketplace_pages.h"
#include "features/outlets/outlet_pages.h"
#include "features/rates/direct_pages.h"
#include "features/ready_reports/ready_reports_pages.h"
#include "features/reports_screen/reports_screen_pages.h"
#include "features/shifts/shifts_pages.h"
#include "features/staff/staff_pages.h"
#include "features/treasury/custody/custody_pages.h"
#include "features/treasury/treasury_pages.h"
#include "offline/auto_backup.h"

// The entry the program resolves by name after loading this library.
extern "C" Q_DECL_EXPORT bool velmoraAppMain(VelAppHost *host) {
  if (!host || !host->view) return false;
  registerHotelTables(); // before anything opens the local store
  installHotelText();
  WallClock::set(&BusinessClock::onHotelClock); // the sync bar and centre read the hotel's time
  AutoBackup::setNameClock(&BusinessClock::onHotelClock); // and the backups' names
  installHotelEntryHooks();
  registerAccountPages();
  registerFolioPages();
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
  startApplication(host); // runs on the event loop; not awaited here
  return true;
}
