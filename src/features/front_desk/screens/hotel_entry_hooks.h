#pragma once

// Hands the entry screens (login, home shell, sync bar) what they use of the
// hotel screens and the hotel's identity. Called once before start-up.
void installHotelEntryHooks();
