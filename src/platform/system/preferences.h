#pragma once

#include <QString>
#include <QVariant>

// The per-user key-value preference store of this device.
namespace Preferences {
QVariant value(const QString &key, const QVariant &fallback = {});
// False when the store could not be written.
bool setValue(const QString &key, const QVariant &value);
void remove(const QString &key);
} // namespace Preferences
