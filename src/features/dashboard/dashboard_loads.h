#pragma once

#include "features/dashboard/dashboard_data.h"
#include "features/shifts/shift_records.h"

// What the dashboard keeps of a cash shift.
DashShift dashShiftOf(const HShiftRow &row);

// Starts the six loads of one cycle and returns at once: the treasury
// summary (then the cash box's ledger), the metrics of both ranges, the
// outlet sales of both ranges and the shifts of the last seven days. Each
// result is stored through the cycle as it arrives; a failure leaves the
// values as they were, and one of a load only the backend answers (the
// summary, the ledger, the current outlet sales, the shifts) is marked as
// missed, offline or failed.
void dashStartLoads(const DashCycle &cycle);

// Runs a cycle of the state's present period whenever the state asks for one,
// on the next turn of the event loop.
void dashRunCycles(DashboardState &state);
