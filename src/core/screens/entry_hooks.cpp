/*
 * Keeps the one shared set of hooks, built on first use, and wraps two of them so that an unset
 * hook means no toast and a fixed role label.
 */
#include "core/screens/entry_hooks.h"

EntryHooks &entryHooks() {
  static EntryHooks hooks;
  return hooks;
}

namespace entry {
void toast(QWidget *screen, const QString &text, int durationMs) {
  if (screen && entryHooks().toast) entryHooks().toast(screen, text, durationMs);
}

QString roleLabel(const std::optional<QString> &role) {
  if (entryHooks().roleLabel) return entryHooks().roleLabel(role);
  return QStringLiteral("موظف");
}
} // namespace entry
