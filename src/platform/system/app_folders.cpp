/*
 * Gives the base folders for per-user data and temporary files, as Qt reports them.
 */
#include "platform/system/app_folders.h"

#include <QDir>
#include <QStandardPaths>

namespace AppFolders {
QString appSupport() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString temp() {
  return QDir::tempPath();
}
} // namespace AppFolders
