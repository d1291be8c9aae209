#include "features/folio/folio_pages.h"

#include "core/page_registry.h"
#include "features/folio/day_close_screen.h"

void registerFolioPages() {
  // Each page of the area adds its PageRegistry::provide call here.
  PageRegistry::global().provide(QStringLiteral("dayclose"), makeDayClosePage);
}
