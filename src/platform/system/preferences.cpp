/*
 * Keeps preferences in one QSettings object, built on first use and shared by the functions here;
 * changes are synced before the call returns.
 */
#include "platform/system/preferences.h"

#include <QSettings>

namespace Preferences {
namespace {
QSettings &store() {
  // ~/.config/ZentavoVEL/velmora.conf (follows XDG_CONFIG_HOME).
  static QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                            QStringLiteral("ZentavoVEL"), QStringLiteral("velmora"));
  return settings;
}
} // namespace

QVariant value(const QString &key, const QVariant &fallback) {
  return store().value(key, fallback);
}

bool setValue(const QString &key, const QVariant &value) {
  store().setValue(key, value);
  store().sync();
  // Read after the sync, because setValue alone does not show whether the file could be written.
  return store().status() == QSettings::NoError;
}

void remove(const QString &key) {
  store().remove(key);
  store().sync();
}
} // namespace Preferences
