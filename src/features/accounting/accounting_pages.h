#pragma once

// Registers the books page ("books") that the front desk's accounts view
// embeds; idempotent.
void registerAccountingPages();
