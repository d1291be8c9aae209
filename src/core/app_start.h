#pragma once

#include "runner/app_entry_api.h"

#include <qcoro/qcorotask.h>

// The application's start-up inside the window the program gives it. A damaged
// local database shows the damaged state in the window, with the newest backup
// offered for restoring; any other failure to open it shows a message window
// and ends the program with 1.
QCoro::Task<void> startApplication(VelAppHost *host);
