#pragma once

// Provides the "staff" section (the staff and permissions page) and the
// "pay" section (payroll and leave).
void registerStaffPages();
