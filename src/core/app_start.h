#pragma once

#include "runner/app_entry_api.h"

#include <qcoro/qcorotask.h>

// The application's start-up inside the window the program gives it. A failure
// to open the local database shows a message window and ends the program with 1.
QCoro::Task<void> startApplication(VelAppHost *host);
