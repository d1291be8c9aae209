#pragma once

#include <QString>
#include <QStringList>

namespace ProcessLauncher {
// Starts a program detached from this process, without a shell: the arguments
// reach it as they are. False when it could not be started.
bool startDetached(const QString &program, const QStringList &arguments);
} // namespace ProcessLauncher
