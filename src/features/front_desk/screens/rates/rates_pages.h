#pragma once

// The pricing and contracts pages, which the settings section opens by the
// ids "pricing" and "contracts".
void registerRatesScreens();
