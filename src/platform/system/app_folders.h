#pragma once

#include <QString>

namespace AppFolders {
// The per-user application-support folder: $XDG_DATA_HOME, or ~/.local/share.
// The program keeps its own folder inside it.
QString appSupport();
// The system temporary folder.
QString temp();
} // namespace AppFolders
