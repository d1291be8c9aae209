#pragma once

// Provides the main screen's sections "direct" (the direct-booking page and
// its requests) and "channels" (the channel manager).
void registerDirectSalesPages();
