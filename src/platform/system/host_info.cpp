/*
 * Asks QSysInfo for the machine's name and system version, trimming surrounding white space.
 */
#include "platform/system/host_info.h"

#include <QSysInfo>

namespace HostInfo {
QString hostName() {
  return QSysInfo::machineHostName().trimmed();
}

QString osVersionText() {
  return QSysInfo::prettyProductName().trimmed();
}
} // namespace HostInfo
