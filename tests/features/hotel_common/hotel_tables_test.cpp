#include "features/hotel_common/hotel_tables.h"
#include "offline/table_catalogue.h"

#include <gtest/gtest.h>

// The tables whose writes a desk action makes together and the sync centre may show held
// beside a refused one: each is named in the hotel's words, never by its table.
TEST(HotelTables, TheWritesOfADeskActionAreNamedInTheSyncCentre) {
  registerHotelTables();
  for (const char *table : {"hotel_stays", "hotel_rooms", "hotel_stay_changes", "hotel_stay_guests",
                            "hotel_payments", "hotel_adjustments"}) {
    SCOPED_TRACE(table);
    const QString label = TableCatalogue::rowLabel(QString::fromLatin1(table));
    EXPECT_FALSE(label.isEmpty());
    EXPECT_NE(label, QString::fromLatin1(table));
  }
}
