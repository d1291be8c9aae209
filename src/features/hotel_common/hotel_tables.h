#pragma once

// Registers the hotel's tables in the offline layer's table catalogue (keys,
// pull order and windows, sealing, local defaults, generated values,
// constraints, after-write rules) and its permission keys in AccessKeys.
// Called once at start-up before the local store opens; calling it again
// changes nothing.
void registerHotelTables();
