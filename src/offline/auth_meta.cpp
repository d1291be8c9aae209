/*
 * Reads meta values from an in-process map first and from the local database otherwise, so a value
 * the database refused to store still reads back during this run.
 */
#include "offline/auth_meta.h"

#include "offline/local_db.h"

#include <QHash>

namespace {
QHash<QString, QString> g_unsealable;
} // namespace

namespace AuthMeta {
std::optional<QString> get(const QString &key) {
  const auto it = g_unsealable.constFind(key);
  if (it != g_unsealable.constEnd()) return *it;
  return LocalDb::getMeta(key);
}

void set(const QString &key, const QString &value) {
  // A successful write drops the in-memory copy, because get would otherwise go on returning that
  // older value.
  if (LocalDb::setMeta(key, value)) {
    g_unsealable.remove(key);
    return;
  }
  // The older sealed value must not come back once this run ends.
  LocalDb::setMeta(key, std::nullopt);
  g_unsealable.insert(key, value);
}

void remove(const QString &key) {
  g_unsealable.remove(key);
  LocalDb::setMeta(key, std::nullopt);
}

bool heldInMemory(const QString &key) {
  return g_unsealable.contains(key);
}

void resetForTests() {
  g_unsealable.clear();
}
} // namespace AuthMeta
