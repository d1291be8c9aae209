#pragma once

#include <qcoro/qcorotask.h>

// An outlet user's attendance, marked by the backend as the desk opens and as
// it is left; the desk waits at most a few seconds and ignores failures.
namespace OutletAttendance {

// The automatic check-in (within 6 s).
QCoro::Task<void> arrive();
// The check-out on leaving the desk (within 5 s).
QCoro::Task<void> leave();

// Gives the desk these two steps.
void install();

} // namespace OutletAttendance
