#include "features/folio/folio_pages.h"

#include "core/page_registry.h"

void registerFolioPages() {
  // Each page of the area adds its PageRegistry::provide call here.
}
