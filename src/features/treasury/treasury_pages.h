#pragma once

// Provides the main screen's treasuries section ("tre").
void registerTreasuryPages();
