#pragma once

#include "features/locks/hotel_lock_service.h"
#include "offline/desktop_auth.h"
#include "test_support.h"

#include <QFile>
#include <QStringList>

// What the door-lock tests share: encoder scripts and the owner's save.
namespace locktest {

// An executable script of that body in the folder; its path.
inline QString script(const test::TempFolder &folder, const QString &name, const QByteArray &body) {
  const QString path = folder.file(name);
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(body);
  f.close();
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

// The text of a file of the folder (empty when there is none).
inline QString text(const test::TempFolder &folder, const QString &name) {
  QFile f(folder.file(name));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

inline QStringList lines(const test::TempFolder &folder, const QString &name) {
  return text(folder, name).split(u'\n', Qt::SkipEmptyParts);
}

// Saves the settings as the signed-in owner of the device (the save's log row
// must be answered by the caller's backend).
inline void saveAsOwner(const LockCfg &cfg, const QString &pid) {
  LocalUser owner;
  owner.uid = QStringLiteral("owner");
  owner.isOwner = true;
  DesktopAuth::setCurrentUser(owner);
  test::await(HotelLockService::save(cfg, pid));
}

} // namespace locktest
