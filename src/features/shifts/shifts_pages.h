#pragma once

// Gives the main screen the attendance section ("att").
void registerShiftsPages();
