#pragma once

// Provides the main screen's custody section ("cus"). Idempotent.
void registerCustodyPages();
