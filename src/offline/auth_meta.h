#pragma once

#include <QString>

#include <optional>

// Meta access for the sign-in data. Secret keys ("users", "rt:", "rtk:") that
// the device cannot seal are kept in memory for this run instead of being
// written in the clear; they read back from memory until the process ends.
namespace AuthMeta {
std::optional<QString> get(const QString &key);
void set(const QString &key, const QString &value);
void remove(const QString &key);
// True when the value lives only in memory because sealing failed.
bool heldInMemory(const QString &key);
void resetForTests();
} // namespace AuthMeta
