#pragma once

// Provides the page "dashboard", the owner's landing page the front desk shows
// in its home section.
void registerDashboardPages();
