/*
 * Routes label text through the HotelLabels current at each call, so when the profile changes,
 * relabelAll is enough to refresh the wording.
 */
#include "features/hotel_common/hotel_text.h"

#include "core/ui/text.h"
#include "features/hotel_common/hotel_labels.h"
#include "features/hotel_common/hotel_profile.h"

void installHotelText() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  Text::setRelabel([](const QString &text) { return HotelLabels::current().tr(text); });
  QObject::connect(&HotelProfile::notifier(), &HotelProfileNotifier::changed,
                   [] { Text::relabelAll(); });
}
