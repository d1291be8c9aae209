#pragma once

// Gives the main screen the attendance section ("att"), the shifts section
// ("shf") and the reception shift bar of the front desk's home ("shiftbar").
void registerShiftsPages();
