#pragma once

// Provides the "staff" section (the staff and permissions page).
void registerStaffPages();
