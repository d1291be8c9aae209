#pragma once

#include "runner/app_entry_api.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

// The program's end as the application sees it. A sync that is sending an action when the
// program is asked to end finishes that action first (OfflineSync::finishForClose), under a
// notice over the window, which then says how many writes wait for the next start. With no
// sync sending, the program ends at once.
namespace AppQuit {

// Answers the program's question before it quits (VelAppHost::beforeQuit); the notice goes over
// the host's view.
void install(VelAppHost *host);
// Finishes what must be finished, then calls done.
QCoro::Task<void> finishThen(std::function<void()> done);
// The application's own ends of the program (an update's installer started, a damaged store
// closed, a store that cannot open): what must be finished is, then the event loop ends with
// the code.
void exit(int code);

// The notice's texts.
inline const QString kFinishing = QStringLiteral("جارٍ إنهاء المزامنة…");
QString leftForNextStart(int writes);

} // namespace AppQuit
